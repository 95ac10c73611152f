// Server accounts on a network: encryption and its certificate check, a standby that
// takes over, backups read from the standby, and a server that never answers. On a
// private primary with a streaming standby that accept only TLS, with certificates for
// "localhost" from a test CA (tests/support/pg-tls-pair), started once for this program.

#include "accounts/AccountBackup.h"
#include "accounts/AccountImport.h"
#include "core/AccountTable.h"
#include "core/TableLists.h"
#include "operators/PasswordVerifier.h"
#include "platform/PgEngine.h"
#include "support/BackupImportFixture.h"
#include "support/SilentServer.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace {

const QString Script = QStringLiteral(CONSOLE_SOURCE_DIR "/tests/support/pg-tls-pair");

// The pair, started by the first test that needs it and stopped when the program ends,
// whatever the tests did (a watchdog stops it too when the program dies).
class TlsPair : public ::testing::Environment {
public:
    static TlsPair &get()
    {
        static TlsPair *pair = [] {
            auto *p = new TlsPair;
            ::testing::AddGlobalTestEnvironment(p);
            p->start();
            return p;
        }();
        return *pair;
    }

    void TearDown() override
    {
        if (m_started)
            run({QStringLiteral("stop"), m_dir.path()});
        m_started = false;
    }

    bool started() const { return m_started; }
    bool promote() { return run({QStringLiteral("promote"), m_dir.path()}); }

    QString primary() const { return QStringLiteral("localhost,%1").arg(m_primaryPort); }
    QString standby() const { return QStringLiteral("localhost,%1").arg(m_standbyPort); }
    QString primaryByAddress() const { return QStringLiteral("127.0.0.1,%1").arg(m_primaryPort); }
    QString ca() const { return m_dir.file(QStringLiteral("ca.crt")); }
    QString user() const { return m_user; }
    QString password() const { return m_password; }

    QString master(const QString &server, const QString &options) const
    {
        return connstr::sqlServerMaster(m_user, m_password, server, options);
    }

private:
    void start()
    {
        m_started = run({QStringLiteral("start"), m_dir.path()});
        QFile env(m_dir.file(QStringLiteral("env")));
        if (!m_started || !env.open(QIODevice::ReadOnly)) {
            m_started = false;
            return;
        }
        for (const QString &line : QString::fromUtf8(env.readAll()).split('\n')) {
            const QString key = line.section('=', 0, 0);
            const QString value = line.section('=', 1);
            if (key == "PAIR_PRIMARY_PORT")
                m_primaryPort = value.toInt();
            else if (key == "PAIR_STANDBY_PORT")
                m_standbyPort = value.toInt();
            else if (key == "PAIR_USER")
                m_user = value;
            else if (key == "PAIR_PASSWORD")
                m_password = value;
        }
        // Stops the pair when this program dies before its end.
        QProcess::startDetached(QStringLiteral("bash"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 2; done; '%2' stop '%3'")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(Script, m_dir.path())});
    }

    static bool run(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(Script, arguments);
        if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            ADD_FAILURE() << "pg-tls-pair " << arguments.join(' ').toStdString() << ": "
                          << process.readAll().toStdString();
            return false;
        }
        return true;
    }

    TempDir m_dir;
    bool m_started = false;
    int m_primaryPort = 0;
    int m_standbyPort = 0;
    QString m_user;
    QString m_password;
};

class ServerNetwork : public fixtures::InstalledProgram {
protected:
    void SetUp() override
    {
        fixtures::InstalledProgram::SetUp();
        ASSERT_TRUE(pair.started());
        db::ServerNetwork network;
        network.rootCertificates = pair.ca();
        db::setServerNetwork(network);
    }
    void TearDown() override
    {
        db::setServerNetwork({});
        fixtures::InstalledProgram::TearDown();
    }

    // The error opening text gives; empty when it opened.
    static QString openError(const QString &text)
    {
        try {
            db::Connection c(text);
            c.open();
            return {};
        } catch (const Error &e) {
            return e.text();
        }
    }

    static db::ServerSession session(const QString &text)
    {
        db::Connection c(text);
        c.open();
        return db::serverSession(c);
    }

    // A database on the primary holding an initialised account, there on the standby too.
    AccountRecord replicatedAccount(const QString &name, const QString &database, const QString &options)
    {
        {
            db::Connection master(pair.master(pair.primary(), options));
            master.open();
            master.execute("drop database if exists " + database);
            master.execute("create database " + database + " encoding 'UTF8' template template0");
        }
        AccountRecord row;
        row.name = name;
        row.type = account::SqlServerType;
        row.status = account::StatusReady;
        row.init = account::Initialised;
        row.username = pair.user();
        row.password = pair.password();
        row.database = database;
        row.server = pair.primary();
        row.path = row.server;
        row.options = options;
        db::Connection account(accountConnectionString(row));
        account.open();
        fixtures::fill(account, fixtures::rowsOf(fixtures::Content::Initialised));
        waitForStandby(account);
        return row;
    }

    // Until the standby has replayed everything the primary wrote so far.
    void waitForStandby(db::Connection &primary)
    {
        auto lsn = primary.query("select pg_current_wal_lsn()::text");
        ASSERT_TRUE(lsn->next());
        const QString target = lsn->value(0).toString();
        lsn.reset();
        db::Connection standby(pair.master(pair.standby(), "Encrypt=yes"));
        standby.open();
        db::Params params;
        params.set("target", target);
        for (int i = 0; i < 300; ++i) {
            auto done = standby.query("select pg_last_wal_replay_lsn() >= cast(:target as text)::pg_lsn", params);
            if (done->next() && done->value(0).toBool())
                return;
            QThread::msleep(50);
        }
        FAIL() << "the standby did not catch up";
    }

    std::map<QString, QStringList> tablesOf(const QString &file)
    {
        db::Connection backup(connstr::accessClosed(file, password));
        backup.open();
        std::map<QString, QStringList> tables;
        for (const QString &table : tables::accountTables())
            tables[table] = fixtures::content(backup, table);
        return tables;
    }

    TlsPair &pair = TlsPair::get();
};

TEST_F(ServerNetwork, EncryptionIsVerifiedRefusedOrTrustedAsAsked)
{
    // verified: the certificate names localhost and comes from the configured CA
    const db::ServerSession verified = session(pair.master(pair.primary(), "Encrypt=yes"));
    EXPECT_EQ(verified.host, "localhost");
    EXPECT_EQ(verified.port, pair.primary().section(',', 1));
    EXPECT_TRUE(verified.encrypted);
    EXPECT_TRUE(verified.protocol.startsWith("TLSv1")) << verified.protocol.toStdString();
    EXPECT_TRUE(verified.certificateVerified);
    EXPECT_FALSE(verified.standby);

    // Encrypt not given, a server on this machine: encrypted when the server offers it,
    // without a check
    const db::ServerSession local = session(pair.master(pair.primaryByAddress(), {}));
    EXPECT_TRUE(local.encrypted);
    EXPECT_FALSE(local.certificateVerified);

    // trusted without a check
    const db::ServerSession trusted =
        session(pair.master(pair.primaryByAddress(), "Encrypt=yes;TrustServerCertificate=yes"));
    EXPECT_TRUE(trusted.encrypted);
    EXPECT_FALSE(trusted.certificateVerified);

    // a certificate for another name: refused, with the server's name, the rule, the
    // setting that changes it and libpq's reason
    for (const QString &options : {QStringLiteral("Encrypt=yes"), QStringLiteral("Encrypt=strict;TrustServerCertificate=yes")}) {
        const QString error = openError(pair.master(pair.primaryByAddress(), options));
        const QStringList lines = error.split('\n');
        ASSERT_GE(lines.size(), 3) << error.toStdString();
        EXPECT_TRUE(lines[0].startsWith("与数据库服务器 127.0.0.1 的加密联接没有建立：服务器的证书没有通过验证"))
            << error.toStdString();
        EXPECT_TRUE(lines[1].contains("TrustServerCertificate=yes")) << error.toStdString();
        EXPECT_TRUE(lines[1].contains("ServerRootCertificates")) << error.toStdString();
        EXPECT_TRUE(error.contains("127.0.0.1", Qt::CaseInsensitive));
        EXPECT_FALSE(error.contains(pair.password()));
    }

    // a certificate from a CA the system does not trust: refused as well
    db::setServerNetwork({});
    const QString untrusted = openError(pair.master(pair.primary(), "Encrypt=yes"));
    EXPECT_TRUE(untrusted.startsWith("与数据库服务器 localhost 的加密联接没有建立")) << untrusted.toStdString();

    // Encrypt=no to a server that takes only encrypted connections
    const QString refused = openError(pair.master(pair.primary(), "Encrypt=no"));
    EXPECT_TRUE(refused.startsWith("联接不上数据库服务器")) << refused.toStdString();
    EXPECT_GT(refused.split('\n').size(), 1);
}

TEST_F(ServerNetwork, FailoverPartnerTakesThePrimaryAndReadOnlyIntentTheStandby)
{
    // the standby named first: with its partner only the primary is taken
    const db::ServerSession primary = session(pair.master(pair.standby(), "Encrypt=yes;Failover Partner=" + pair.primary()));
    EXPECT_EQ(primary.port, pair.primary().section(',', 1));
    EXPECT_FALSE(primary.standby);
    // alone, the standby answers as it is
    EXPECT_TRUE(session(pair.master(pair.standby(), "Encrypt=yes")).standby);
    // ApplicationIntent=ReadOnly: the standby first
    const db::ServerSession standby = session(pair.master(
        pair.primary(), "Encrypt=yes;ApplicationIntent=ReadOnly;MultiSubnetFailover=yes;Failover Partner=" + pair.standby()));
    EXPECT_EQ(standby.port, pair.standby().section(',', 1));
    EXPECT_TRUE(standby.standby);
    EXPECT_TRUE(standby.certificateVerified);
}

// A process that takes the connection and never answers: the connection ends with a
// message after Connect Timeout, and a failover partner is tried then.
TEST_F(ServerNetwork, AServerThatNeverAnswersEndsWithinTheTimeout)
{
    SilentServer server;
    const QString silent = server.address();

    QElapsedTimer timer;
    timer.start();
    const QString error = openError(pair.master(silent, "Encrypt=yes;Connect Timeout=2"));
    EXPECT_LT(timer.elapsed(), 12000);  // well before the default 15 seconds
    EXPECT_TRUE(error.startsWith("联接不上数据库服务器")) << error.toStdString();
    EXPECT_TRUE(error.contains("超时")) << error.toStdString();

    const db::ServerSession partner =
        session(pair.master(silent, "Encrypt=yes;Connection Timeout=1;Failover Partner=" + pair.primary()));
    EXPECT_EQ(partner.port, pair.primary().section(',', 1));
}

// The backup read from the standby holds what one read from the primary holds, and its
// snapshot and row-count check hold there.
TEST_F(ServerNetwork, BackupFromTheStandbyEqualsBackupFromThePrimary)
{
    AccountRecord row = replicatedAccount("总公司", "netbackup", "Encrypt=yes;Failover Partner=" + pair.standby());
    fixtures::makeAccessAccount(Program::instance().inProgramFolder("template.mdb"), fixtures::Content::Template);

    const QString fromPrimary = root.file("backup/primary.bck");
    scripted.answerFile(fromPrimary);
    ASSERT_TRUE(backupAccount(row, ws)) << scripted.messageTexts().join('|').toStdString();

    // read from the standby: the standby serves the connection while the copy runs
    const QString fromStandby = root.file("backup/standby.bck");
    bool onStandby = false;
    scripted.onProcessEvents = [&] {
        if (!onStandby && ws.account.isOpen())
            onStandby = db::serverSession(ws.account).standby;
    };
    scripted.answerFile(fromStandby);
    ASSERT_TRUE(backupAccount(row, ws, true)) << scripted.messageTexts().join('|').toStdString();
    EXPECT_TRUE(onStandby);
    EXPECT_EQ(tablesOf(fromStandby), tablesOf(fromPrimary));
    EXPECT_EQ(row.backupfilepath, fromStandby);

    // the account's own ApplicationIntent=ReadOnly does the same
    onStandby = false;
    row.options = connstr::withServerOption(row.options, "ApplicationIntent", "ReadOnly");
    const QString byIntent = root.file("backup/intent.bck");
    scripted.answerFile(byIntent);
    ASSERT_TRUE(backupAccount(row, ws)) << scripted.messageTexts().join('|').toStdString();
    EXPECT_TRUE(onStandby);
    EXPECT_EQ(tablesOf(byIntent), tablesOf(fromPrimary));
    // every other command works on the primary
    EXPECT_FALSE(accountConnectionString(row).contains("ApplicationIntent"));
}

// Last of this program: the standby takes over (promoted, the old primary stopped); the
// next backup and import find the new primary through the failover partner.
TEST_F(ServerNetwork, AfterFailoverBackupAndImportWorkOnTheNewPrimary)
{
    AccountRecord row = replicatedAccount("总公司", "netfailover", "Encrypt=yes;Failover Partner=" + pair.standby());
    fixtures::makeAccessAccount(Program::instance().inProgramFolder("template.mdb"), fixtures::Content::Template);
    const std::map<QString, QStringList> before = [&] {
        db::Connection account(accountConnectionString(row));
        account.open();
        std::map<QString, QStringList> tables;
        for (const QString &table : tables::accountTables())
            tables[table] = fixtures::content(account, table);
        return tables;
    }();

    ASSERT_TRUE(pair.promote());

    const QString chosen = root.file("backup/after.bck");
    scripted.answerFile(chosen);
    ASSERT_TRUE(backupAccount(row, ws)) << scripted.messageTexts().join('|').toStdString();
    EXPECT_EQ(tablesOf(chosen), before);

    db::Connection account(accountConnectionString(row));
    account.open();
    const db::ServerSession now = db::serverSession(account);
    EXPECT_EQ(now.port, pair.standby().section(',', 1));
    EXPECT_FALSE(now.standby);
    account.execute("delete from info_client");

    Program::instance().currentOperator = {"ADMIN", "管理员", operators::PasswordVerifier::make("SECRET")};
    ScriptedUi ui;
    ui.answerFile(chosen);
    ui.answerPassword("SECRET");
    EXPECT_TRUE(importAccount(row, ws)) << ui.messageTexts().join('|').toStdString();
    for (const auto &[table, rows] : before)
        EXPECT_EQ(fixtures::content(account, table), rows) << table.toStdString();
}

}  // namespace
