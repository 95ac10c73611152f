/*
 * Runs the server-level steps for a new account database on PostgreSQL through one borrowed
 * Connection, which the constructor accepts only when it is open and on the Postgres engine. Names
 * go through quoteIdentifier, comments and passwords through quoteLiteral, and lookups bind a
 * :name parameter. Backup devices live in a table that addBackupDevice creates on first use.
 * createLogin either makes a new role or, for an existing one, proves the password by opening a
 * second connection with it. changeDatabaseOwner reads the database name from its own connection,
 * so it must run on a connection to that database.
 */
#include "platform/PgServer.h"

#include "platform/ConnectionString.h"
#include "platform/PgEngine.h"

namespace db {

namespace {

// The device list table's name, pasted unquoted into statements; addBackupDevice creates it and
// backupDevicePath probes for it.
const QString DeviceTable = QStringLiteral("console_backup_devices");

}  // namespace

PgServer::PgServer(Connection &connection) : m_connection(connection)
{
    if (!connection.isOpen() || connection.engine() != Engine::Postgres)
        throw Error(QStringLiteral("数据库连接没有打开，或者不是 SQL Server 数据库连接。"));
}

bool PgServer::fitsName(const QString &name)
{
    // Counts UTF-8 bytes, not characters: a 22-character Chinese name is 66 bytes and fails
    // against MaxNameBytes of 63, while 63 ASCII letters pass. A name holding a NUL fails too.
    return !name.isEmpty() && !name.contains(QChar(0)) && name.toUtf8().size() <= MaxNameBytes;
}

bool PgServer::isSystemDatabase(const QString &name)
{
    static const QStringList names = {QStringLiteral("master"), QStringLiteral("postgres"),
                                      QStringLiteral("template0"), QStringLiteral("template1")};
    // Trims before comparing, so " Postgres " matches as well.
    return names.contains(name.trimmed(), Qt::CaseInsensitive);
}

void PgServer::dropDatabase(const QString &name)
{
    // Never ends other sessions: a database in use (another account's, open in the
    // business application) makes the drop fail.
    m_connection.execute("drop database if exists " + m_connection.quoteIdentifier(name));
}

void PgServer::createDatabase(const QString &name, const DatabaseFiles &files)
{
    const QString quoted = m_connection.quoteIdentifier(name);
    // PostgreSQL accepts an encoding that differs from the template's only when template0 is the
    // template, so it is named explicitly.
    m_connection.execute("create database " + quoted + " encoding 'UTF8' template template0");
    const QString comment = QStringLiteral("数据文件: %1 (%2MB); 日志文件: %3 (%4MB)")
                                .arg(files.dataFile)
                                .arg(files.dataSizeMb)
                                .arg(files.logFile)
                                .arg(files.logSizeMb);
    // The comment is set by a second statement after the database exists; a failure here leaves
    // the database created without its comment.
    m_connection.execute("comment on database " + quoted + " is " + m_connection.quoteLiteral(comment));
}

QString PgServer::databaseComment(const QString &name)
{
    Params params;
    params.set(QStringLiteral("name"), name);
    auto cursor = m_connection.query(
        QStringLiteral("select shobj_description(oid, 'pg_database') from pg_database where datname = :name"), params);
    // A name with no database gives an empty string, as does a database without a comment.
    return cursor->next() ? cursor->value(0).toString() : QString();
}

void PgServer::dropBackupDevice(const QString &name)
{
    Params params;
    params.set(QStringLiteral("name"), name);
    // Deleting a name that is not listed affects no row and raises no error.
    m_connection.execute("delete from " + DeviceTable + " where name = :name", params);
}

void PgServer::addBackupDevice(const QString &name, const QString &path)
{
    m_connection.execute("create table if not exists " + DeviceTable
                         + " (name text primary key, path text not null)");
    Params params;
    params.set(QStringLiteral("name"), name);
    params.set(QStringLiteral("path"), path);
    // An existing row of that name keeps its name and takes the new path.
    m_connection.execute("insert into " + DeviceTable + " (name, path) values (:name, :path) "
                             "on conflict (name) do update set path = excluded.path",
                         params);
}

std::optional<QString> PgServer::backupDevicePath(const QString &name)
{
    Params params;
    params.set(QStringLiteral("name"), name);
    // to_regclass yields NULL rather than an error when the table is absent, so a lookup before
    // any device was added returns nullopt.
    auto exists = m_connection.query("select to_regclass('" + DeviceTable + "') is not null");
    if (!exists->next() || !exists->value(0).toBool())
        return std::nullopt;
    // Releases the first result before the second query runs on the same connection.
    exists.reset();
    auto cursor = m_connection.query("select path from " + DeviceTable + " where name = :name", params);
    if (!cursor->next())
        return std::nullopt;
    return cursor->value(0).toString();
}

void PgServer::createLogin(const QString &name, const QString &password)
{
    Params params;
    params.set(QStringLiteral("name"), name);
    {
        auto cursor = m_connection.query(QStringLiteral("select rolsuper from pg_roles where rolname = :name"), params);
        if (cursor->next()) {
            // A superuser is refused as owner even when the password would log in.
            if (cursor->value(0).toBool())
                throw Error(QStringLiteral("登录用户 %1 是数据库服务器的管理员，不能作为帐套数据库的所有者。").arg(name));
            // The lookup's cursor is released before the trial login runs.
            cursor.reset();
            checkExistingLogin(name, password);
            return;
        }
    }
    const QString role = m_connection.quoteIdentifier(name);
    // The password passes through pgEncryptPassword together with the role name, and CREATE ROLE
    // carries the quoted result.
    const QString secret = m_connection.quoteLiteral(pgEncryptPassword(m_connection, name, password));
    m_connection.execute("create role " + role + " login password " + secret);
}

void PgServer::checkExistingLogin(const QString &name, const QString &password)
{
    // Other accounts may use the login with its own password, which must stay: the
    // login is kept when the password logs in, and refused otherwise.
    const connstr::Settings settings = connstr::parse(m_connection.connectionString());
    // The host comes from the current connection string's Data Source key, and its other server
    // options carry over to the trial connection.
    const QString server = settings.value(QStringLiteral("Data Source"));
    Connection trial;
    try {
        trial.open(connstr::sqlServerMaster(name, password, server, connstr::serverOptionsOf(settings)));
    } catch (const Error &e) {
        // The server's own message follows the login name after a carriage return.
        throw Error(QStringLiteral("登录用户 %1 已存在，所输入的口令不能登录:").arg(name) + QChar(u'\r') + e.text());
    }
}

void PgServer::changeDatabaseOwner(const QString &login)
{
    QString database;
    {
        // Reads which database this connection is on; with no row the name stays empty.
        auto cursor = m_connection.query(QStringLiteral("select current_database()::text"));
        if (cursor->next())
            database = cursor->value(0).toString();
    }
    const QString role = m_connection.quoteIdentifier(login);
    m_connection.execute("alter database " + m_connection.quoteIdentifier(database) + " owner to " + role);
    // The grant covers schema public in this connection's database, on top of ownership of the
    // database.
    m_connection.execute("grant all on schema public to " + role);
}

}  // namespace db
