// Console transactions and running numbers on a real console database file.

#include "core/ConsoleTransactions.h"
#include "core/RunningNumber.h"
#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "platform/Error.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QSet>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Messages may come from two threads in the concurrency test.
class SafeUi : public ScriptedUi {
public:
    // Serialises calls into ScriptedUi because its message list is shared when two threads call
    // nextRunningNumber in the concurrency test.
    int showMessage(const QString &text, int flags, const QString &caption) override
    {
        std::lock_guard lock(mutex);
        return ScriptedUi::showMessage(text, flags, caption);
    }
    std::mutex mutex;
};

class ConsoleDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file("console.mdb");
        // Each test gets a new file that holds only sysmaxid: one row per name, with the last
        // number handed out for that name.
        db::sqlite::createFile(path, "quivermantle");
        console.open(connectionString());
        console.execute("create table sysmaxid (m_name varchar(50), m_no integer)");
    }
    // The writer threads use this too, each opening its own connection to the same file.
    QString connectionString() const { return connstr::accessClosed(path, "quivermantle"); }
    int stored(const QString &name)
    {
        db::Params p;
        p.set("n", name);
        auto cursor = console.query("select m_no from sysmaxid where m_name = :n", p);
        // -1 means there is no row for the name, which is what a rolled-back or never-made first
        // insert leaves.
        return cursor->next() ? cursor->value(0).toInt() : -1;
    }

    SafeUi ui;
    TempDir dir;
    QString path;
    db::Connection console;
};

TEST_F(ConsoleDb, TransactionsRollBackAForgottenOneAndIgnoreWhenNoneIsOpen)
{
    commitConsoleTransaction(console);    // nothing open: nothing happens
    rollbackConsoleTransaction(console);
    beginConsoleTransaction(console);
    console.execute("insert into sysmaxid values ('forgotten', 1)");
    beginConsoleTransaction(console);     // rolls the forgotten one back
    console.execute("insert into sysmaxid values ('kept', 1)");
    commitConsoleTransaction(console);
    EXPECT_FALSE(console.inTransaction());
    EXPECT_EQ(stored("forgotten"), -1);
    EXPECT_EQ(stored("kept"), 1);
    beginConsoleTransaction(console);
    console.execute("insert into sysmaxid values ('dropped', 1)");
    rollbackConsoleTransaction(console);
    EXPECT_EQ(stored("dropped"), -1);
}

TEST_F(ConsoleDb, TheTransactionGuardRollsBackAForgottenOneAndWhatIsNotCommitted)
{
    beginConsoleTransaction(console);
    console.execute("insert into sysmaxid values ('forgotten', 1)");
    {
        ConsoleTransaction transaction(console);  // rolls the forgotten one back
        console.execute("insert into sysmaxid values ('kept', 1)");
        transaction.commit();
    }
    EXPECT_FALSE(console.inTransaction());
    // The insert into a missing table throws inside the scope, so commit is never reached and the
    // guard rolls back the 'dropped' row as it is destroyed.
    const auto failing = [&] {
        ConsoleTransaction transaction(console);
        console.execute("insert into sysmaxid values ('dropped', 1)");
        console.execute("insert into nosuch values (1)");
        transaction.commit();
    };
    // After the throw, no transaction may be left open, and only the committed 'kept' row remains.
    EXPECT_THROW(failing(), Error);
    EXPECT_FALSE(console.inTransaction());
    EXPECT_EQ(stored("forgotten"), -1);
    EXPECT_EQ(stored("kept"), 1);
    EXPECT_EQ(stored("dropped"), -1);
}

TEST_F(ConsoleDb, RunningNumbersStartAtOneAndCount)
{
    // The first call for a name creates its row with 1, and each later call adds one to it.
    EXPECT_EQ(nextRunningNumber(console, "systemp", true), 1);
    EXPECT_EQ(stored("systemp"), 1);
    EXPECT_EQ(nextRunningNumber(console, "systemp", true), 2);
    EXPECT_EQ(nextRunningNumber(console, "other", false), 1);
    // without its own transaction the caller's transaction decides
    console.beginTransaction();
    // Inside the caller's transaction the number is 3, but after the rollback the stored value is
    // back at 2.
    EXPECT_EQ(nextRunningNumber(console, "systemp", false), 3);
    console.rollback();
    EXPECT_EQ(stored("systemp"), 2);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ConsoleDb, FailingWriteShowsTheMessageAndGivesZero)
{
    console.execute("insert into sysmaxid values ('systemp', 7)");
    // The trigger lets reads through but aborts every update, so the read succeeds and the
    // increment fails.
    console.execute("create trigger refuse before update on sysmaxid begin select raise(abort, 'no writes'); end");
    // The failed write yields 0 and shows one message: the fixed text, a carriage return, then the
    // trigger's text, with flags 48 and the fixed caption. The stored value stays 7 and no
    // transaction is left open.
    EXPECT_EQ(nextRunningNumber(console, "systemp", true), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("内码操作失败!\rno writes"));
    EXPECT_EQ(ui.messages[0].flags, 48);
    EXPECT_EQ(ui.messages[0].caption, QStringLiteral("系统提示"));
    EXPECT_FALSE(console.inTransaction());
    EXPECT_EQ(stored("systemp"), 7);
}

TEST_F(ConsoleDb, FailingReadReachesTheCaller)
{
    console.execute("drop table sysmaxid");
    // With the table gone the read itself fails, and that error reaches the caller as Error
    // instead of becoming a message and a 0.
    EXPECT_THROW(nextRunningNumber(console, "systemp", true), Error);
    EXPECT_FALSE(console.inTransaction());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ConsoleDb, TwoWritersNeverGetTheSameNumber)
{
    // Runs twice, first with each call in its own transaction and then without one. Conflicting
    // writes may yield 0 only in the second run.
    for (bool own : {true, false}) {
        const QString name = own ? "own" : "callers";
        std::vector<int> numbers[2];
        auto writer = [&](int w) {
            db::Connection c(connectionString());
            c.open();
            for (int i = 0; i < 40; ++i)
                numbers[w].push_back(nextRunningNumber(c, name, own));
        };
        std::thread a(writer, 0);
        std::thread b(writer, 1);
        a.join();
        b.join();
        QSet<int> seen;
        int zeros = 0;
        for (const auto &list : numbers) {
            for (int n : list) {
                if (n == 0) {
                    ++zeros;
                    continue;
                }
                EXPECT_FALSE(seen.contains(n)) << n;
                seen.insert(n);
            }
        }
        // The stored value equals the number of distinct nonzero numbers, so numbering from 1
        // skipped none and gave none out twice.
        EXPECT_EQ(stored(name), int(seen.size()));  // every number handed out once
        if (own) {
            EXPECT_EQ(zeros, 0);
        }
        // The message list builds up across both runs: the first run must add none, and the second
        // run adds exactly one message per 0 it returned.
        EXPECT_EQ(int(ui.messages.size()), own ? 0 : zeros);
    }
}

}  // namespace
