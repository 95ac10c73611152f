// Opening a PostgreSQL connection from a SQL Server connection string: the server and
// its failover partner, encryption and certificate checks, time-outs and keep-alives.

#include "platform/EngineErrors.h"
#include "platform/NetworkWait.h"
#include "platform/PgEngine.h"
#include "platform/PgInternal.h"

#include <QDeadlineTimer>
#include <map>
#include <mutex>
#include <arpa/inet.h>
#include <poll.h>

namespace db {

using namespace pg;

namespace {

std::mutex networkMutex;
ServerNetwork network;

// A file that cannot exist: libpq then reads no password file, client certificate,
// revocation list or (for the modes that do not verify) root certificate from the
// user's home folder.
const char NoFile[] = "/dev/null/console-no-file";

const int DefaultConnectSeconds = 15;

// A value in a libpq connection text: quoted, with backslash and quote escaped.
QByteArray conninfoValue(const QByteArray &value)
{
    QByteArray quoted = "'";
    for (const char c : value) {
        if (c == '\\' || c == '\'')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '\'';
}

struct Endpoint {
    QString host;
    QString port;
};

// "host[,port]" as Data Source and Failover Partner carry it.
Endpoint endpointOf(const QString &text)
{
    Endpoint e;
    e.host = text.trimmed();
    const qsizetype comma = e.host.lastIndexOf(',');
    if (comma >= 0) {
        e.port = e.host.mid(comma + 1).trimmed();
        e.host = e.host.left(comma).trimmed();
    }
    // As SQL Server: no name, "." and "(local)" are the server on this machine.
    if (e.host.isEmpty() || e.host == "." || e.host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        e.host = QStringLiteral("localhost");
    if (e.port.isEmpty())
        e.port = QStringLiteral("5432");
    return e;
}

bool isYes(const QString &value)
{
    return value.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
        || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool isNo(const QString &value)
{
    return value.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0
        || value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

// One connection attempt to one host that failed.
struct Failure {
    Endpoint endpoint;
    bool encryptionStep = false;  // failed while the encryption was negotiated
    bool usedPassword = false;
    QString text;
};

// Connects to one host with the keywords given, within seconds (0: no limit). Null
// with failure filled in when it cannot.
PGconn *connectOnce(const std::vector<std::pair<QByteArray, QByteArray>> &settings, const Endpoint &endpoint,
                    int seconds, Failure &failure)
{
    // The text form: there an empty value stays empty, where the array form would take
    // the environment's.
    QByteArray conninfo;
    for (const auto &[key, value] : settings)
        conninfo += key + '=' + conninfoValue(value) + ' ';

    failure = Failure{endpoint, false, false, QString()};
    PGconn *conn = PQconnectStart(conninfo.constData());
    if (!conn)
        throw Error(QStringLiteral("out of memory"));
    const QDeadlineTimer deadline =
        seconds > 0 ? QDeadlineTimer(std::chrono::seconds(seconds)) : QDeadlineTimer(QDeadlineTimer::Forever);
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    ConnStatusType step = PQstatus(conn);
    while (step != CONNECTION_BAD && polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        pollfd fd{PQsocket(conn), short(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const qint64 left = deadline.remainingTime();
        // A window waiting on the connection is asked between slices whether to go on.
        const qint64 slice = NetworkWait::active() ? (left < 0 ? 100 : std::min<qint64>(left, 100)) : left;
        const int ready = fd.fd < 0 ? 1 : ::poll(&fd, 1, slice < 0 ? -1 : int(std::min<qint64>(slice, 1 << 30)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0 && !NetworkWait::keepWaiting()) {
            PQfinish(conn);
            throw Error(QStringLiteral("联接数据库服务器 %1 (端口 %2) 已取消。").arg(endpoint.host, endpoint.port));
        }
        if (ready == 0 && !deadline.hasExpired())
            continue;
        if (ready == 0) {
            failure.text = QStringLiteral("联接数据库服务器 %1 (端口 %2) 超时：%3 秒内没有回答。")
                               .arg(endpoint.host, endpoint.port)
                               .arg(seconds);
            PQfinish(conn);
            return nullptr;
        }
        step = PQstatus(conn);
        polling = PQconnectPoll(conn);
    }
    if (PQstatus(conn) == CONNECTION_OK)
        return conn;
    failure.encryptionStep = step == CONNECTION_SSL_STARTUP;
    failure.usedPassword = PQconnectionUsedPassword(conn);
    failure.text = trimmedError(PQerrorMessage(conn));
    PQfinish(conn);
    return nullptr;
}

QString failureText(const std::vector<Failure> &failures, bool verifying)
{
    QStringList texts;
    for (const Failure &f : failures)
        texts << f.text;
    const QString joined = texts.join(u'\n');
    for (const Failure &f : failures)
        if (f.encryptionStep)
            return engineerror::postgresEncryption(f.endpoint.host, verifying, joined);
    bool usedPassword = false;
    for (const Failure &f : failures)
        usedPassword = usedPassword || f.usedPassword;
    return engineerror::postgresConnect(usedPassword, joined);
}

}  // namespace

void setServerNetwork(const ServerNetwork &value)
{
    std::lock_guard lock(networkMutex);
    network = value;
}

ServerNetwork serverNetwork()
{
    std::lock_guard lock(networkMutex);
    return network;
}

QString systemRootCertificates()
{
    return QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
}

bool isLocalHost(const QString &host)
{
    if (host.startsWith(u'/') || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, text.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

QByteArray pgSslMode(const QString &encrypt, const QString &trustServerCertificate, const QString &host)
{
    const QString e = encrypt.trimmed();
    const QString t = trustServerCertificate.trimmed();
    if (!t.isEmpty() && !isYes(t) && !isNo(t))
        throw Error(QStringLiteral("连接设置 TrustServerCertificate 的值“%1”不对：应为 yes 或 no。").arg(t));
    const bool trust = isYes(t);
    if (e.compare(QLatin1String("strict"), Qt::CaseInsensitive) == 0)
        return "verify-full";  // strict never trusts a certificate unchecked
    if (isYes(e) || e.compare(QLatin1String("mandatory"), Qt::CaseInsensitive) == 0)
        return trust ? "require" : "verify-full";
    if (isNo(e) || e.compare(QLatin1String("optional"), Qt::CaseInsensitive) == 0)
        return "disable";
    if (!e.isEmpty())
        throw Error(QStringLiteral("连接设置 Encrypt 的值“%1”不对：应为 yes、no 或 strict。").arg(e));
    if (isLocalHost(host))
        return "prefer";
    return trust ? "require" : "verify-full";
}

std::unique_ptr<EngineConnection> openPostgres(const connstr::Settings &settings)
{
    std::vector<Endpoint> endpoints = {endpointOf(settings.value(QStringLiteral("Data Source")))};
    const QString partner = settings.value(QStringLiteral("Failover Partner")).trimmed();
    if (!partner.isEmpty())
        endpoints.push_back(endpointOf(partner));

    QString database = settings.value(QStringLiteral("Initial Catalog"));
    if (database.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0)
        database = QStringLiteral("postgres");
    const QString user = settings.value(QStringLiteral("User ID"));
    // libpq would take the operating system's user and its default database instead.
    if (user.isEmpty())
        throw Error(QStringLiteral("没有指定数据库登录用户名(User ID)，不能联接数据库服务器。"));
    if (database.isEmpty())
        throw Error(QStringLiteral("没有指定数据库名(Initial Catalog)，不能联接数据库服务器。"));

    QString timeoutText = settings.value(QStringLiteral("Connect Timeout")).trimmed();
    if (timeoutText.isEmpty())
        timeoutText = settings.value(QStringLiteral("Connection Timeout")).trimmed();
    int connectSeconds = DefaultConnectSeconds;
    if (!timeoutText.isEmpty()) {
        bool ok = false;
        connectSeconds = timeoutText.toInt(&ok);
        if (!ok || connectSeconds < 0)
            throw Error(QStringLiteral("连接设置 Connect Timeout 的值“%1”不对：应为秒数。").arg(timeoutText));
    }
    const QString intent = settings.value(QStringLiteral("ApplicationIntent")).trimmed();
    const bool readOnly = intent.compare(QLatin1String("ReadOnly"), Qt::CaseInsensitive) == 0;
    if (!intent.isEmpty() && !readOnly && intent.compare(QLatin1String("ReadWrite"), Qt::CaseInsensitive) != 0)
        throw Error(QStringLiteral("连接设置 ApplicationIntent 的值“%1”不对：应为 ReadWrite 或 ReadOnly。").arg(intent));
    const QString encrypt = settings.value(QStringLiteral("Encrypt"));
    const QString trust = settings.value(QStringLiteral("TrustServerCertificate"));
    const ServerNetwork net = serverNetwork();

    // Every setting libpq would otherwise take from the environment (PGHOST, PGUSER,
    // PGPASSWORD, PGSERVICE, PGSSLMODE, ...) or from files in the home folder is given
    // here: what we have, else libpq's built-in default, else empty.
    std::map<QByteArray, QByteArray> ours = {
        {"dbname", database.toUtf8()},
        {"user", user.toUtf8()},
        {"password", settings.value(QStringLiteral("Password")).toUtf8()},
        {"passfile", NoFile},
        {"client_encoding", "UTF8"},
        {"options", "-c DateStyle=ISO,YMD -c IntervalStyle=postgres"},
        {"connect_timeout", QByteArray::number(connectSeconds)},
        {"application_name", "console"},
        {"sslcert", NoFile},
        {"sslkey", NoFile},
        {"sslcrl", NoFile},
        {"keepalives", "1"},
    };
    if (net.lostNetworkSeconds > 0) {
        // keep-alives begin after half the time and give up three probes later
        const int n = net.lostNetworkSeconds;
        ours["keepalives_idle"] = QByteArray::number(std::max(1, n / 2));
        ours["keepalives_interval"] = QByteArray::number(std::max(1, n / 6));
        ours["keepalives_count"] = "3";
        ours["tcp_user_timeout"] = QByteArray::number(qint64(n) * 1000);
    }
    std::vector<std::pair<QByteArray, QByteArray>> base(ours.begin(), ours.end());
    if (PQconninfoOption *defaults = PQconndefaults()) {
        for (const PQconninfoOption *option = defaults; option->keyword; ++option) {
            const QByteArray key = option->keyword;
            if (!option->envvar || ours.count(key) || key == "service" || key == "host" || key == "hostaddr"
                || key == "port" || key == "sslmode" || key == "sslrootcert" || key == "target_session_attrs")
                continue;
            base.emplace_back(key, option->compiled ? QByteArray(option->compiled) : QByteArray());
        }
        PQconninfoFree(defaults);
    }

    // With a failover partner only the primary is taken (the standby that took over
    // when the primary failed); ApplicationIntent=ReadOnly takes a standby first, and
    // any server when none is there.
    QList<QByteArray> passes;
    if (readOnly && endpoints.size() > 1)
        passes = {"standby", "any"};
    else if (endpoints.size() > 1)
        passes = {"read-write"};
    else
        passes = {"any"};

    std::vector<Failure> failures;
    bool verifying = false;
    for (const QByteArray &target : passes) {
        failures.clear();
        for (const Endpoint &endpoint : endpoints) {
            const QByteArray sslMode = pgSslMode(encrypt, trust, endpoint.host);
            const bool verify = sslMode == "verify-full";
            verifying = verifying || verify;
            const QString roots = net.rootCertificates.isEmpty() ? systemRootCertificates() : net.rootCertificates;
            auto attempt = base;
            attempt.emplace_back("host", endpoint.host.toUtf8());
            attempt.emplace_back("hostaddr", QByteArray());
            attempt.emplace_back("port", endpoint.port.toUtf8());
            attempt.emplace_back("sslmode", sslMode);
            attempt.emplace_back("sslrootcert", verify ? roots.toUtf8() : QByteArray(NoFile));
            attempt.emplace_back("target_session_attrs", target);
            Failure failure;
            PGconn *conn = connectOnce(attempt, endpoint, connectSeconds, failure);
            if (!conn) {
                failures.push_back(failure);
                continue;
            }
            PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
            // libpq sends PGDATESTYLE after our options; the program reads dates in ISO form
            if (qEnvironmentVariableIsSet("PGDATESTYLE")) {
                PGresult *set = PQexec(conn, "SET DateStyle TO 'ISO, YMD'");
                PQclear(set);
            }
            return std::make_unique<PgConnection>(conn, verify && PQsslInUse(conn));
        }
    }
    throw Error(failureText(failures, verifying));
}

ServerSession serverSession(Connection &connection)
{
    PgConnection &engine = pgOf(connection);
    engine.settle();
    PGconn *conn = engine.conn();
    ServerSession s;
    s.host = QString::fromUtf8(PQhost(conn));
    s.port = QString::fromUtf8(PQport(conn));
    s.encrypted = PQsslInUse(conn);
    if (s.encrypted)
        s.protocol = QString::fromUtf8(PQsslAttribute(conn, "protocol"));
    s.certificateVerified = s.encrypted && engine.shared().lock()->certificateVerified;
    const char *standby = PQparameterStatus(conn, "in_hot_standby");
    if (standby) {
        s.standby = qstrcmp(standby, "on") == 0;
    } else {
        auto cursor = connection.query(QStringLiteral("select pg_is_in_recovery()"));
        s.standby = cursor->next() && cursor->value(0).toBool();
    }
    return s;
}

}  // namespace db
