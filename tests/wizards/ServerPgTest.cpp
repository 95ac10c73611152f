// The server-level steps on the private PostgreSQL server.

#include "platform/ConnectionString.h"
#include "platform/PgServer.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Tests skip when no private server is available. Each test gets a tag from the process id and a
// running serial, for example "4321_2", so that the names of its database, login and device are
// unique.
class ServerSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        pg = requirePg();
        if (!pg)
            return;
        master.open(connstr::sqlServerMaster(pg->user, pg->password, pg->dataSource()));
        tag = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    }

    // Cleanup drops everything a test may have created under its tag, whether the test created it
    // or not. Dropping a device that does not exist throws, which is swallowed here.
    void TearDown() override
    {
        if (!pg)
            return;
        db::PgServer server(master);
        server.dropDatabase("steps_" + tag);
        master.execute("drop role if exists " + master.quoteIdentifier("login " + tag));
        try {
            server.dropBackupDevice("dev " + tag);
        } catch (const Error &) {
        }
    }

    // A fresh connection is opened each time, and any Error while opening counts as a failed
    // login.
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

    // The serial is shared by all fixture instances in the process, so successive tests get
    // different tags.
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
    server.addBackupDevice(name, QStringLiteral("/backup/one.bak"));
    // Adding under an existing name replaces the path. The apostrophe in the second path checks
    // that it is quoted.
    server.addBackupDevice(name, QStringLiteral("/backup/it's two.bak"));
    EXPECT_EQ(server.backupDevicePath(name), QStringLiteral("/backup/it's two.bak"));
    server.dropBackupDevice(name);
    EXPECT_EQ(server.backupDevicePath(name), std::nullopt);
}

TEST_F(ServerSteps, LoginGetsItsPasswordAgainAndOwnsTheDatabase)
{
    if (!pg)
        return;
    db::PgServer server(master);
    const QString login = "login " + tag;
    const QString database = "steps_" + tag;
    // Creating an existing login resets its password, so the old password stops working
    // afterwards.
    server.createLogin(login, QStringLiteral("first'pw"));
    EXPECT_TRUE(canLogIn(login, QStringLiteral("first'pw")));
    server.createLogin(login, QStringLiteral("second"));
    EXPECT_FALSE(canLogIn(login, QStringLiteral("first'pw")));
    EXPECT_TRUE(canLogIn(login, QStringLiteral("second")));

    server.createDatabase(database, {QStringLiteral("d.mdf"), 10, QStringLiteral("l.ldf"), 5});
    {
        db::Connection onDatabase(connstr::sqlServer(pg->user, pg->password, database, pg->dataSource()));
        onDatabase.open();
        // The owner change runs on a connection to the new database itself, not on master.
        db::PgServer(onDatabase).changeDatabaseOwner(login);
    }
    db::Connection owner(connstr::sqlServer(login, QStringLiteral("second"), database, pg->dataSource()));
    owner.open();
    EXPECT_NO_THROW(owner.execute(QStringLiteral("create table t (a int)")));

    // Other sessions on a database do not keep it from being dropped.
    server.dropDatabase(database);
    EXPECT_FALSE(canLogIn(login, QStringLiteral("second"), database));
}

TEST_F(ServerSteps, AnAdministratorsPasswordIsNeverChanged)
{
    if (!pg)
        return;
    // Reusing createLogin on the connected administrator must throw and leave its password
    // working.
    EXPECT_THROW(db::PgServer(master).createLogin(pg->user, QStringLiteral("taken over")), Error);
    EXPECT_TRUE(canLogIn(pg->user, pg->password));
}

TEST(ServerNames, OnlyNamesTheServerKeepsWhole)
{
    // A name fits only if it is 1 to 63 bytes in UTF-8. Here 22 three-byte characters come to 66
    // bytes, and an empty name is rejected.
    EXPECT_TRUE(db::PgServer::fitsName(QStringLiteral("rerudodu")));
    EXPECT_TRUE(db::PgServer::fitsName(QString(63, 'a')));
    EXPECT_FALSE(db::PgServer::fitsName(QString(64, 'a')));
    EXPECT_FALSE(db::PgServer::fitsName(QString(22, QChar(0x5e10))));  // 66 bytes in UTF-8
    EXPECT_FALSE(db::PgServer::fitsName(QString()));
}

}  // namespace
