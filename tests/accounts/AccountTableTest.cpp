/*
 * Checks AccountTable, the in-memory list of account rows, and the free function commandStates.
 * The first test builds settings through the Installation fixture, loads them and reads rows back
 * by index; a second load after the settings file is removed must empty the table. The other tests
 * append rows directly, to check that each text field is cut to a width counted in GBK bytes, that
 * findName ignores case and can take a start index, and that the six command flags follow a
 * record's type, status and init.
 */
#include "support/AccountFixtures.h"
#include "core/AccountTable.h"
#include "platform/Gbk.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace fixtures;

TEST(AccountTable, LoadsTheRegisteredAccountsInListOrderUntested)
{
    Installation inst;
    // The list order B, 演示帐套, A is not sorted, so the names check below shows that load keeps the
    // list's order rather than sorting.
    inst.writeAccountList({"B", QStringLiteral("演示帐套"), "A"}, "A");
    inst.registerAccess("A", "/x/a.mdb");
    inst.registerAccess(QStringLiteral("演示帐套"), "/x/sample.mdb");
    // B is a server account; its record shows that path takes the server value srv and database
    // takes lt.
    inst.registerServer("B", "sa", "secret", "lt", "srv");
    // Only A gets backup keys, so only record 2 is expected to carry lastbackuptime and
    // backupfilepath.
    inst.settings().writeBackupKeys("A", "2004-03-05 14:07:09", "/b/a.bck");

    AccountTable table;
    table.load(inst.settings());
    ASSERT_EQ(table.recordCount(), 3);
    EXPECT_EQ(table.names(), QStringList({"B", QStringLiteral("演示帐套"), "A"}));
    // After load the cursor is on the first row.
    EXPECT_EQ(table.recNo(), 0);
    const AccountRecord b = table.record(0);
    EXPECT_EQ(b.type, "MSSQL");
    EXPECT_EQ(b.path, "srv");
    EXPECT_EQ(b.server, "srv");
    EXPECT_EQ(b.database, "lt");
    EXPECT_EQ(b.username, "sa");
    EXPECT_EQ(b.password, "secret");
    // Load fills neither status nor init, so both stay empty.
    EXPECT_EQ(b.status, "");
    EXPECT_EQ(b.init, "");
    const AccountRecord a = table.record(2);
    EXPECT_EQ(a.type, "Microsoft Access");
    EXPECT_EQ(a.username, "");
    EXPECT_EQ(a.lastbackuptime, "2004-03-05 14:07:09");
    EXPECT_EQ(a.backupfilepath, "/b/a.bck");

    // A missing settings file leaves the table empty.
    QFile::remove(inst.settings().path());
    // Reloading the same table must drop the three earlier rows, not keep them beside an empty
    // load.
    table.load(inst.settings());
    EXPECT_TRUE(table.isEmpty());
    // On an empty table current() gives a default record with an empty name.
    EXPECT_EQ(table.current().name, "");
}

TEST(AccountTable, ValuesAreCutToTheirWidthInGbkBytes)
{
    AccountTable table;
    AccountRecord r;
    // 60 characters of 2 bytes each make 120 bytes; the expected 50 characters are 100 bytes, so
    // the name is cut at a character boundary.
    r.name = QString(60, QChar(0x5E10));  // 帐: two bytes each, 120 bytes
    r.password = "abcdefghijklmnopqrstuvwxy";  // 25 bytes
    r.status = QStringLiteral("就绪就绪");
    r.init = QStringLiteral("未初始化");
    r.server = QStringLiteral("服务器服务器服务器服务器");  // 24 bytes
    table.append(r);
    // With one appended row, current() reads back what append stored after cutting.
    const AccountRecord stored = table.current();
    EXPECT_EQ(stored.name, QString(50, QChar(0x5E10)));
    // 25 ASCII bytes become 20.
    EXPECT_EQ(stored.password, "abcdefghijklmnopqrst");
    // Four 2-byte characters (8 bytes) keep only the first two (4 bytes); init below keeps all 8
    // bytes.
    EXPECT_EQ(stored.status, QStringLiteral("就绪"));
    EXPECT_EQ(stored.init, QStringLiteral("未初始化"));  // exactly 8 bytes
    EXPECT_EQ(stored.server, QStringLiteral("服务器服务器服务器服"));

    // setValue writes a field by name into the current row with the same cut: 101 ASCII bytes
    // become 100.
    table.setValue("backupfilepath", QString(101, 'x'));
    EXPECT_EQ(gbk::byteLength(table.current().backupfilepath), 100);
}

TEST(AccountTable, NamesAreFoundWithoutRegardToCase)
{
    AccountTable table;
    for (const char *name : {"Alpha", "beta"}) {
        AccountRecord r;
        r.name = name;
        table.append(r);
    }
    // findName returns the index of the first case-insensitive match, or -1 when nothing matches.
    EXPECT_EQ(table.findName("ALPHA"), 0);
    EXPECT_EQ(table.findName("Beta"), 1);
    // Starting at 1 finds nothing even though beta is at index 1, so the search begins after the
    // given index.
    EXPECT_EQ(table.findName("Beta", 1), -1);
    EXPECT_EQ(table.findName("gamma"), -1);
}

TEST(AccountTable, EnablingRule)
{
    // One case per row of the table below: type, status and init, with the six expected flags in
    // the order given by the comment.
    struct Case {
        const char *type;
        QString status;
        QString init;
        CommandStates expected;
    };
    // Without the ready status every flag is off; zip is on only for the Access type; init needs
    // the not-initialised value and clear the initialised one; an empty init turns off both;
    // "other" gets only backup, import and update.
    const QString ready = QStringLiteral("就绪"), failed = QStringLiteral("失败");
    const QString notInit = QStringLiteral("未初始化"), init = QStringLiteral("已初始化");
    // backup, zip, init, clear, import, update
    const Case cases[] = {
        {"Microsoft Access", "", "", {false, false, false, false, false, false}},
        {"Microsoft Access", failed, "", {false, false, false, false, false, false}},
        {"Microsoft Access", ready, notInit, {true, true, true, false, true, true}},
        {"Microsoft Access", ready, init, {true, true, false, true, true, true}},
        {"Microsoft Access", ready, "", {true, true, false, false, true, true}},
        {"MSSQL", ready, init, {true, false, false, true, true, true}},
        {"MSSQL", ready, notInit, {true, false, true, false, true, true}},
        {"MSSQL", ready, "", {true, false, false, false, true, true}},
        {"MSSQL", failed, "", {false, false, false, false, false, false}},
        {"other", ready, "", {true, false, false, false, true, true}},
    };
    for (const Case &c : cases) {
        AccountRecord r;
        r.type = c.type;
        r.status = c.status;
        r.init = c.init;
        // The streamed text names the failing case.
        EXPECT_EQ(commandStates(r), c.expected) << c.type << " " << c.status.toStdString() << " " << c.init.toStdString();
    }
    // A default record gives all six flags off, equal to a default CommandStates.
    EXPECT_EQ(commandStates(AccountRecord{}), CommandStates{});
}
