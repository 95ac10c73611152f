// The server-level steps on the private PostgreSQL server.

#include "platform/ConnectionString.h"
#include "platform/PgServer.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Each test opens a master connection and makes a tag from the process id and a serial number, for
// example 4321_1, so the names steps_<tag>, "login <tag>" and "dev <tag>" differ between tests and
// runs.
class ServerSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With no server, pg stays null and every test returns at once without checks.
        pg = requirePg();
        if (!pg)
            return;
        master.open(connstr::sqlServerMaster(pg->user, pg->password, pg->dataSource()));
        tag = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    }

    // Cleanup runs even after a failing test and removes all three names.
    void TearDown() override
    {
        if (!pg)
            return;
        db::PgServer server(master);
        // The database goes before the role, because PostgreSQL refuses to drop a role that still
        // owns a database.
        server.dropDatabase("steps_" + tag);
        // The login's name has a space, so it must be quoted as an identifier.
        master.execute("drop role if exists " + master.quoteIdentifier("login " + tag));
        // Most tests create no device, so an Error from the drop is ignored.
        try {
            server.dropBackupDevice("dev " + tag);
        } catch (const Error &) {
        }
    }

    // true only when the connection opens; any Error counts as false. The database defaults to
    // postgres.
    bool canLogIn(const QString &login, const QString &password, const QString &database = QStringLiteral("postgres"))
    {
        try {
            db::Connection c(connstr::sqlServer(login, password, database, pg->dataSource()));
            c.open();
            return true;
        } catch (const Error &) {
            return false;
        }
    }

    // Shared by all instances of the fixture and raised in each SetUp.
    static inline int serial = 0;
    const PgServer *pg = nullptr;
    db::Connection master;
    QString tag;
};

TEST_F(ServerSteps, BackupDeviceOfTheSameNameIsReplaced)
{
    if (!pg)
        return;
    db::PgServer server(master);
    const QString name = "dev " + tag;
    // A second add with the same name replaces the path. The apostrophe checks that the path is
    // quoted.
    server.addBackupDevice(name, QStringLiteral("/backup/one.bak"));
    server.addBackupDevice(name, QStringLiteral("/backup/it's two.bak"));
    EXPECT_EQ(server.backupDevicePath(name), QStringLiteral("/backup/it's two.bak"));
    server.dropBackupDevice(name);
    // Once the device is dropped, no path is found.
    EXPECT_EQ(server.backupDevicePath(name), std::nullopt);
}

TEST_F(ServerSteps, AnExistingLoginIsKeptOnlyWithItsOwnPasswordAndOwnsTheDatabase)
{
    if (!pg)
        return;
    db::PgServer server(master);
    const QString login = "login " + tag;
    const QString database = "steps_" + tag;
    // The apostrophe in the password checks quoting on the way to the server.
    server.createLogin(login, QStringLiteral("first'pw"));
    EXPECT_TRUE(canLogIn(login, QStringLiteral("first'pw")));
    // the same password again: the login is kept
    EXPECT_NO_THROW(server.createLogin(login, QStringLiteral("first'pw")));
    // another password would break the accounts that use the login: refused with why
    try {
        server.createLogin(login, QStringLiteral("second"));
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        // The message starts with the login's name and a carriage return, followed by the server's
        // own reason.
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("登录用户 %1 已存在，所输入的口令不能登录:\r").arg(login)))
            << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("password authentication failed")) << e.text().toStdString();
    }
    EXPECT_TRUE(canLogIn(login, QStringLiteral("first'pw")));
    EXPECT_FALSE(canLogIn(login, QStringLiteral("second")));

    server.createDatabase(database, {QStringLiteral("d.mdf"), 10, QStringLiteral("l.ldf"), 5});
    {
        db::Connection onDatabase(connstr::sqlServer(pg->user, pg->password, database, pg->dataSource()));
        onDatabase.open();
        // The owner is changed over a connection to the new database itself.
        db::PgServer(onDatabase).changeDatabaseOwner(login);
    }
    {
        // Another program's session (with an open transaction) keeps the database
        // from being dropped: it is never ended.
        db::Connection owner(connstr::sqlServer(login, QStringLiteral("first'pw"), database, pg->dataSource()));
        owner.open();
        owner.execute(QStringLiteral("create table t (a int)"));
        owner.beginTransaction();
        owner.execute(QStringLiteral("insert into t (a) values (1)"));
        // The drop fails while the owner's session holds an open transaction. The commit still
        // succeeds and the count of 1 shows that session was left running.
        EXPECT_THROW(server.dropDatabase(database), Error);
        EXPECT_NO_THROW(owner.commit());
        auto rows = owner.query(QStringLiteral("select count(*) from t"));
        ASSERT_TRUE(rows->next());
        EXPECT_EQ(rows->value(0).toInt(), 1);
    }
    // Once the owner's session has closed at the end of the block, the drop succeeds and the login
    // can no longer reach the database.
    server.dropDatabase(database);
    EXPECT_FALSE(canLogIn(login, QStringLiteral("first'pw"), database));
}

TEST_F(ServerSteps, AnAdministratorsPasswordIsNeverChanged)
{
    if (!pg)
        return;
    // Using the administrator's own name with another password is refused, and the original
    // password still logs in.
    EXPECT_THROW(db::PgServer(master).createLogin(pg->user, QStringLiteral("taken over")), Error);
    EXPECT_TRUE(canLogIn(pg->user, pg->password));
}

// Connections to the server take nothing from the environment: no PG* variable, no
// password file; an empty login or database is refused with a clear message.
TEST(ServerConnection, ReadsNoEnvironment)
{
    const PgServer *pg = requirePg();
    if (!pg)
        return;
    TempDir dir;
    const QString passfile = dir.file("pgpass");
    {
        QFile file(passfile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A line with wildcards matches any host, port, database and user in libpq's password file
        // format.
        file.write(QStringLiteral("*:*:*:*:%1\n").arg(pg->password).toUtf8());
        // libpq ignores a password file that group or others can read, so owner-only permissions
        // make it one that would really be used.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    // Each variable would change the connection if libpq were allowed to read it.
    const std::vector<std::pair<const char *, QByteArray>> environment = {
        {"PGHOST", pg->host.toUtf8()},     {"PGPORT", QByteArray::number(pg->port)},
        {"PGUSER", pg->user.toUtf8()},     {"PGPASSWORD", pg->password.toUtf8()},
        {"PGDATABASE", "postgres"},        {"PGPASSFILE", passfile.toUtf8()},
        {"PGSSLMODE", "require"},          {"PGDATESTYLE", "German"},
        {"PGCONNECT_TIMEOUT", "1"},        {"PGOPTIONS", "-c search_path=nowhere"},
    };
    for (const auto &[name, value] : environment)
        qputenv(name, value);
    // Unsets every variable when the scope ends, including early returns from ASSERT. It unsets
    // them rather than restoring earlier values.
    struct Restore {
        const std::vector<std::pair<const char *, QByteArray>> &names;
        ~Restore()
        {
            for (const auto &item : names)
                qunsetenv(item.first);
        }
    } restore{environment};
    // Returns "opened" or the error's text, so the outcomes can be compared as strings.
    const auto opens = [](const QString &text) -> QString {
        try {
            db::Connection c(text);
            c.open();
            return QStringLiteral("opened");
        } catch (const Error &e) {
            return e.text();
        }
    };
    const QString server = pg->dataSource();
    EXPECT_EQ(opens(connstr::sqlServer(QString(), QString(), QStringLiteral("postgres"), server)),
              QStringLiteral("没有指定数据库登录用户名(User ID)，不能联接数据库服务器。"));
    EXPECT_EQ(opens(connstr::sqlServer(pg->user, pg->password, QString(), server)),
              QStringLiteral("没有指定数据库名(Initial Catalog)，不能联接数据库服务器。"));
    // the password from PGPASSWORD or the password file would log in
    EXPECT_NE(opens(connstr::sqlServer(pg->user, QString(), QStringLiteral("postgres"), server)), "opened");
    // PGSSLMODE=require would fail on a server without SSL; PGOPTIONS and PGDATESTYLE
    // would change how statements and dates read
    {
        db::Connection c(connstr::sqlServer(pg->user, pg->password, QStringLiteral("postgres"), server));
        ASSERT_NO_THROW(c.open());
        auto cursor = c.query(QStringLiteral("select current_setting('search_path') || '|' || "
                                             "to_char(1, '9') || '|' || '2004-03-05'::date::text"));
        ASSERT_TRUE(cursor->next());
        // Expected: the default search_path, to_char's leading sign space in " 1", and an ISO
        // date. PGOPTIONS or PGDATESTYLE=German would change the first or last part.
        EXPECT_EQ(cursor->value(0).toString(), QStringLiteral("\"$user\", public| 1|2004-03-05"));
    }
}

TEST(ServerNames, TheServersOwnDatabasesInAnyCase)
{
    // The match ignores case and surrounding spaces, and treats master as a system name.
    for (const char *name : {"master", "MASTER", "Master", "postgres", "Postgres", "template0", "TEMPLATE1", " master "})
        EXPECT_TRUE(db::PgServer::isSystemDatabase(QString::fromUtf8(name))) << name;
    // Near misses that only contain or extend a system name do not count.
    for (const char *name : {"rerudodu", "master2", "postgres_account", "template"})
        EXPECT_FALSE(db::PgServer::isSystemDatabase(QString::fromUtf8(name))) << name;
}

TEST(ServerNames, OnlyNamesTheServerKeepsWhole)
{
    EXPECT_TRUE(db::PgServer::fitsName(QStringLiteral("rerudodu")));
    // The limit is counted in UTF-8 bytes: 63 fits and 64 does not.
    EXPECT_TRUE(db::PgServer::fitsName(QString(63, 'a')));
    EXPECT_FALSE(db::PgServer::fitsName(QString(64, 'a')));
    // 22 characters of 3 bytes each make 66 bytes, too long even though there are fewer than 63
    // characters.
    EXPECT_FALSE(db::PgServer::fitsName(QString(22, QChar(0x5e10))));  // 66 bytes in UTF-8
    // An empty name never fits.
    EXPECT_FALSE(db::PgServer::fitsName(QString()));
}

}  // namespace
