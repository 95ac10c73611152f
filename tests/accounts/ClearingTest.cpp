// "清理" and "压缩" on real account files and on a real server database.

#include "support/AccountFixtures.h"
#include "WindowDriver.h"
#include "accounts/AccountClearing.h"
#include "core/Program.h"
#include "core/Schema.h"
#include "core/TableLists.h"
#include "platform/ConnectionString.h"
#include "platform/DateTimes.h"

#include <QDate>
#include <QFile>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Drives the account manager window through its clearing and compaction commands against account
// files built by the fixtures and, when one can be created, a server database. Each test builds an
// Installation, opens a ManagerWindow, presses Connect first because clearing refuses an untested
// account, queues answers on the installation's ui stub and then presses the command. The snapshot
// and expectCleared helpers read the database directly, so the tests judge the data itself and not
// only the messages. The two question texts are compared whole, so a change to their wording or
// their \r breaks must be made here as well.
const QString clearingQuestion = QStringLiteral(
    "确信对该帐套进行业务数据初始化操作吗?\r"
    "    可能您仅仅是试用本帐套，但又不想删除车型资料、\r"
    "供应商、客户信息等资料，只想删除库存、销售等业务数\r"
    "据，那么您可以使用本功能。\r"
    "    注意：请慎用本功能，一旦操作将删除所有业务数据\r"
    "且不能恢复；切记！切记！。");

const QString compactionQuestion = QStringLiteral(
    "确信压缩该帐套吗?\r"
    "    注：该功能清除帐套数据库的冗余数据，经常使用\r"
    "该功能可以提高系统性能。\r"
    "    使用本功能之前建议先进行帐套备份操作。");

// Opens account files with the access password the Program instance holds, so the tests read the
// same files the window works on.
QString accessString(const QString &path)
{
    return connstr::accessClosed(path, Program::instance().accessPassword());
}

// Counts of the rows clearing touches, to see that a failed clearing kept them all.
struct Snapshot {
    // One row count per table from tables::clearTables, in that list's order, so two snapshots
    // compare element by element.
    std::vector<int> clearTables;
    int sysmaxid = 0;
    int clients = 0;
    // The opening value from info_selfunit, which a successful clearing resets; the failure tests
    // compare it to show it stayed as it was.
    db::Currency beginFph;
    // Defaulted equality compares every field, so EXPECT_EQ on two snapshots fails when any count
    // or the opening value moved.
    friend bool operator==(const Snapshot &, const Snapshot &) = default;
};

// withSyslog false leaves syslog out of the counts, for tests in which that table has been dropped
// or renamed away.
Snapshot snapshot(db::Connection &c, bool withSyslog = true)
{
    Snapshot s;
    for (const QString &t : tables::clearTables())
        if (withSyslog || t != "syslog")
            s.clearTables.push_back(rowCount(c, t));
    s.sysmaxid = rowCount(c, "sysmaxid");
    s.clients = rowCount(c, "info_client", "c_balance <> 0");
    // Only the first row is read and next() is not checked, so this relies on the fixture account
    // having a row in info_selfunit.
    auto cursor = c.query("select s_beginfph from info_selfunit");
    cursor->next();
    s.beginFph = cursor->value(0).value<db::Currency>();
    return s;
}

// The state a successful clearing must leave: every listed business table empty, the client and
// server rows kept at the counts taken before, but with zero balances and the fixed base date, the
// opening value reset, and the listed running numbers removed from sysmaxid.
void expectCleared(db::Connection &c, int clientRows, int serverRows)
{
    for (const QString &t : tables::clearTables())
        EXPECT_EQ(rowCount(c, t), 0) << t.toStdString();
    EXPECT_EQ(rowCount(c, "info_client"), clientRows);
    EXPECT_EQ(rowCount(c, "info_server"), serverRows);
    auto cursor = c.query("select c_balance, c_date from info_client");
    while (cursor->next()) {
        EXPECT_EQ(cursor->value(0).value<db::Currency>(), db::Currency());
        EXPECT_EQ(cursor->value(1).toDateTime(), db::dateTime(QDate(1900, 1, 1), QTime(0, 0)));
    }
    cursor = c.query("select s_balance, s_date from info_server");
    while (cursor->next()) {
        EXPECT_EQ(cursor->value(0).value<db::Currency>(), db::Currency());
        EXPECT_EQ(cursor->value(1).toDateTime(), db::dateTime(QDate(1900, 1, 1), QTime(0, 0)));
    }
    cursor = c.query("select s_beginfph from info_selfunit");
    ASSERT_TRUE(cursor->next());
    // fromScaled gets the current year times 10^8 times 10^4; the year is widened to qint64 first
    // because the product, about 2×10^15 for a four-digit year, does not fit in 32 bits.
    EXPECT_EQ(cursor->value(0).value<db::Currency>(),
              db::Currency::fromScaled(qint64(QDate::currentDate().year()) * 100000000 * 10000));
    // Each running number the clearing resets must be gone, while the info_moto_all row checked
    // after the loop must stay, so a clearing that emptied the whole sysmaxid table fails here.
    for (const QString &name : tables::clearedRunningNumbers()) {
        db::Params p;
        p.set("m_name", name);
        auto left = c.query("select count(*) from sysmaxid where m_name=:m_name", p);
        left->next();
        EXPECT_EQ(left->value(0).toInt(), 0) << name.toStdString();
    }
    EXPECT_EQ(rowCount(c, "sysmaxid", "m_name = 'info_moto_all'"), 1);
}

// Tests the first account of the window and clears it with the operator's password.
void testAndClear(Installation &inst, ManagerWindow &w)
{
    // Connect tests the account, and init must read as initialised before clearing goes on;
    // messages are emptied so callers see only the clearing's own, and the operator password is
    // queued before the press because the command asks for it.
    w.press("dxBarLargeButton_Connect");
    ASSERT_EQ(w.table().current().init, QStringLiteral("已初始化"));
    inst.ui.messages.clear();
    inst.ui.answerPassword(QStringLiteral("PW"));
    w.press("dxBarLargeButton_Clear");
}

}  // namespace

TEST(Clearing, AccessAccountInOneTransactionThenCompacted)
{
    Installation inst;
    const QString path = inst.onlyAccessAccount("demo", "sample.mdb", Content::Initialised);
    int clients = 0, servers = 0;
    {
        db::Connection c(accessString(path));
        c.open();
        clients = rowCount(c, "info_client");
        servers = rowCount(c, "info_server");
        ASSERT_GT(rowCount(c, "info_client", "c_balance <> 0"), 0);
    }
    ManagerWindow w;
    QStringList disabledDuringQuestion;
    // The stub calls this for each message; it records the disabled buttons at the first message
    // that finds any, so the check below shows that every command was held off while the clearing
    // ran.
    inst.ui.onMessage = [&](const QString &) {
        if (disabledDuringQuestion.isEmpty())
            for (const QString &name : buttonNames())
                if (!w.button(name)->isEnabled())
                    disabledDuringQuestion << name;
    };
    testAndClear(inst, w);
    // Reset so later messages no longer run a lambda that captures this test's locals.
    inst.ui.onMessage = {};

    EXPECT_EQ(inst.ui.messageTexts(), QStringList({clearingQuestion, QStringLiteral("业务数据初始化成功!")}));
    EXPECT_EQ(inst.ui.messages[0].flags, 33);
    EXPECT_EQ(inst.ui.messages[1].flags, 48);
    ASSERT_EQ(inst.ui.waitWindows.size(), 1u);
    EXPECT_EQ(inst.ui.waitWindows[0].kind, WaitKind::Delay);
    EXPECT_EQ(inst.ui.waitWindows[0].texts[0], QStringList({QStringLiteral("正在进行业务数据初始化操作，请稍候...")}));
    EXPECT_FALSE(inst.ui.waitWindows[0].open);
    // While the command ran every command of the window was held off.
    EXPECT_EQ(disabledDuringQuestion, buttonNames());
    EXPECT_TRUE(w.button("dxBarLargeButton_Clear")->isEnabled());
    EXPECT_EQ(w.table().current().init, QStringLiteral("已初始化"));
    // The window must have released the file once clearing and its compaction are over.
    EXPECT_FALSE(db::sqlite::isFileOpen(path));

    db::Connection c(accessString(path));
    c.open();
    expectCleared(c, clients, servers);
    // An integrity check of ok shows the compacted file is still a sound database.
    EXPECT_EQ(db::sqlite::integrityCheck(c), "ok");
}

TEST(Clearing, AMissingTableRollsEverythingBack)
{
    Installation inst;
    const QString path = inst.file("database/sample.mdb");
    makeAccessAccount(path, Content::Initialised);
    Snapshot before;
    {
        db::Connection c(accessString(path));
        c.open();
        // Dropping syslog makes the clearing fail partway; the snapshot taken without syslog must
        // match afterwards, so every earlier deletion has to be rolled back, not just the failing
        // one.
        c.execute("drop table syslog");
        before = snapshot(c, false);
    }
    inst.registerAccess("demo", path);
    inst.writeAccountList({"demo"});
    ManagerWindow w;
    testAndClear(inst, w);
    ASSERT_EQ(inst.ui.messages.size(), 2u);
    // The failure message starts with a fixed prefix and carries the engine's text, which names
    // the missing table.
    EXPECT_TRUE(inst.ui.messages[1].text.startsWith(QStringLiteral("操作失败!\r")));
    EXPECT_TRUE(inst.ui.messages[1].text.contains("syslog"));
    EXPECT_FALSE(inst.ui.waitWindows.at(0).open);
    db::Connection c(accessString(path));
    c.open();
    EXPECT_EQ(snapshot(c, false), before);
}

TEST(Clearing, ServerAccountBothWays)
{
    Installation inst;
    std::unique_ptr<PgAccount> pg = PgAccount::create(Content::Initialised);
    // When no server account can be created, the test ends here and counts as passed.
    if (!pg)
        return;
    inst.registerServer("pg", *pg);
    inst.writeAccountList({"pg"});
    db::Connection c(pg->connectionString());
    c.open();
    const int clients = rowCount(c, "info_client");
    const int servers = rowCount(c, "info_server");

    // Without syslog nothing changes.
    c.execute("alter table syslog rename to syslog_kept");
    const Snapshot before = snapshot(c, false);
    ManagerWindow w;
    testAndClear(inst, w);
    ASSERT_EQ(inst.ui.messages.size(), 2u);
    EXPECT_TRUE(inst.ui.messages[1].text.startsWith(QStringLiteral("操作失败!\r")));
    // c stays open through the command, so the same connection sees that the failed run left every
    // count and the opening value unchanged.
    EXPECT_EQ(snapshot(c, false), before);

    // With syslog restored, a second press in the same window succeeds; the account is still
    // tested, so only the password needs queuing.
    c.execute("alter table syslog_kept rename to syslog");
    inst.ui.messages.clear();
    inst.ui.answerPassword(QStringLiteral("PW"));
    w.press("dxBarLargeButton_Clear");
    EXPECT_EQ(inst.ui.messageTexts(), QStringList({clearingQuestion, QStringLiteral("业务数据初始化成功!")}));
    expectCleared(c, clients, servers);
}

TEST(Clearing, RefusalsChangeNothing)
{
    Installation inst;
    const QString path = inst.onlyAccessAccount("demo", "sample.mdb", Content::Initialised);
    ManagerWindow w;

    // Never tested: the command refuses (its button is disabled as well).
    EXPECT_FALSE(w.button("dxBarLargeButton_Clear")->isEnabled());
    // Calling clearAccount directly, past the disabled button, must also refuse and give the "test
    // first" message.
    EXPECT_FALSE(w.window->manager().clearAccount());
    EXPECT_EQ(inst.ui.messageTexts(), QStringList({QStringLiteral("请先测试帐套再进行业务数据初始化操作!")}));

    w.press("dxBarLargeButton_Connect");
    inst.ui.messages.clear();
    // A wrong password ends the command at the password message; the next press has the right
    // password but answer 2 to the question, so it stops there and no wait window opens.
    inst.ui.answerPassword(QStringLiteral("WRONG"));
    w.press("dxBarLargeButton_Clear");
    inst.ui.answerPassword(QStringLiteral("PW"));
    inst.ui.answerMessages({2});
    w.press("dxBarLargeButton_Clear");
    EXPECT_EQ(inst.ui.messageTexts(), QStringList({QStringLiteral("对不起，请输入正确的操作员口令!"), clearingQuestion}));
    EXPECT_TRUE(inst.ui.waitWindows.empty());

    // The file gone after the test: the connection failure.
    QFile::rename(path, path + ".away");
    inst.ui.messages.clear();
    inst.ui.answerPassword(QStringLiteral("PW"));
    w.press("dxBarLargeButton_Clear");
    ASSERT_EQ(inst.ui.messages.size(), 2u);
    EXPECT_TRUE(inst.ui.messages[1].text.startsWith(QStringLiteral("数据库联接失败!\r")));
    EXPECT_FALSE(inst.ui.waitWindows.at(0).open);
    // The file is put back and read directly to show the failed connection left its rows in place.
    QFile::rename(path + ".away", path);
    db::Connection c(accessString(path));
    c.open();
    EXPECT_GT(rowCount(c, "m_mxk"), 0);
}

TEST(Compaction, MessagesAndAFileHeldOpen)
{
    Installation inst;
    const QString path = inst.onlyAccessAccount("demo", "sample.mdb", Content::Initialised);
    ManagerWindow w;
    w.press("dxBarLargeButton_Connect");
    ASSERT_TRUE(w.button("dxBarLargeButton_Zip")->isEnabled());
    inst.ui.messages.clear();

    // Answer 2 declines the question: only the question shows and no wait window opens; the next
    // press has no queued answer and the compaction runs.
    inst.ui.answerMessages({2});
    w.press("dxBarLargeButton_Zip");
    EXPECT_EQ(inst.ui.messageTexts(), QStringList({compactionQuestion}));
    EXPECT_TRUE(inst.ui.waitWindows.empty());

    inst.ui.messages.clear();
    w.press("dxBarLargeButton_Zip");
    EXPECT_EQ(inst.ui.messageTexts(), QStringList({compactionQuestion, QStringLiteral("帐套压缩完成!")}));
    ASSERT_EQ(inst.ui.waitWindows.size(), 1u);
    EXPECT_EQ(inst.ui.waitWindows[0].kind, WaitKind::Delay);
    EXPECT_EQ(inst.ui.waitWindows[0].texts[0], QStringList({QStringLiteral("正在压缩帐套，请稍候...")}));
    EXPECT_FALSE(inst.ui.waitWindows[0].open);
    {
        db::Connection c(accessString(path));
        c.open();
        EXPECT_GT(rowCount(c, "m_mxk"), 0);
    }

    // Another program holds the file open: the compaction goes on in place.
    db::Connection holder(accessString(path));
    holder.open();
    inst.ui.messages.clear();
    w.press("dxBarLargeButton_Zip");
    EXPECT_EQ(inst.ui.messageTexts(), QStringList({compactionQuestion, QStringLiteral("帐套压缩完成!")}));
    // holder's rows are still readable through its own open connection after the compaction done
    // in place.
    EXPECT_GT(rowCount(holder, "m_mxk"), 0);

    // While it writes, the compaction's own error with the engine's words; the file stays
    // and the other program's rows with it.
    holder.beginTransaction();
    holder.execute("delete from m_mxk");
    // The file's bytes while holder's uncommitted delete is pending; the failed compaction must
    // leave them exactly as they were.
    const QByteArray bytes = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    inst.ui.messages.clear();
    w.press("dxBarLargeButton_Zip");
    ASSERT_EQ(inst.ui.messages.size(), 2u);
    // The message names the file and ends, after a \n, with the engine's own text for the lock.
    EXPECT_EQ(inst.ui.messages[1].text,
              QStringLiteral("无法修复和压缩MS Access 2000 数据库:\r") + path + QStringLiteral("\r数据库文件正被另一个程序使用，请稍后再试。\ndatabase is locked"));
    EXPECT_FALSE(inst.ui.waitWindows.back().open);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), bytes);
    // Committing after the failure shows holder's transaction outlived the compaction attempt.
    holder.commit();
    EXPECT_EQ(rowCount(holder, "m_mxk"), 0);
    EXPECT_TRUE(w.button("dxBarLargeButton_Zip")->isEnabled());
    // After the error the window leaves its busy state and enables the command again.
    EXPECT_FALSE(w.window->isBusy());
}

// 清理 right after 引入 in the same window: the import leaves both connections open on
// the file; the clearing and its compaction still succeed.
TEST(Clearing, RightAfterAnImportInTheSameWindow)
{
    Installation inst;
    const QString path = inst.file("database/sample.mdb");
    makeAccessAccount(path, Content::Initialised);
    const QString source = inst.file("database/old.mdb");
    makeAccessAccount(source, Content::Initialised);
    inst.registerAccess("demo", path);
    inst.writeAccountList({"demo"});
    ManagerWindow w;
    w.press("dxBarLargeButton_Connect");
    inst.ui.messages.clear();
    // The import asks for a source file and the operator password; both are queued before the
    // press.
    inst.ui.answerFile(source);
    inst.ui.answerPassword(QStringLiteral("PW"));
    w.press("dxBarLargeButton_Import");
    // value(1) is the second message, read without going out of range; on failure every message is
    // printed joined by |.
    ASSERT_EQ(inst.ui.messageTexts().value(1), QStringLiteral("引入完成!")) << inst.ui.messageTexts().join("|").toStdString();

    testAndClear(inst, w);
    EXPECT_EQ(inst.ui.messageTexts(), QStringList({clearingQuestion, QStringLiteral("业务数据初始化成功!")}));
    db::Connection c(accessString(path));
    c.open();
    for (const QString &t : tables::clearTables())
        EXPECT_EQ(rowCount(c, t), 0) << t.toStdString();
}
