// The transaction and savepoint guards on both engines.

#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "platform/Error.h"
#include "platform/Transaction.h"
#include "support/TestEnv.h"

#include <QThread>
#include <gtest/gtest.h>

using db::Engine;

namespace {

// Runs every TEST_P on both engines; SetUp gives each test an open connection and an empty pairs
// table, and skips the Postgres run when requirePg returns null.
class TransactionGuard : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (GetParam() == Engine::Postgres) {
            const PgServer *pg = requirePg();
            if (!pg)
                GTEST_SKIP();
            // The static is initialised once per process, so every Postgres test shares one
            // database; that is why the table is dropped before it is created again, while the
            // Sqlite branch makes a fresh file in this test's own dir.
            static QString database = createPgDatabase("transaction");
            connectionString = connstr::sqlServer(pg->user, pg->password, database, pg->dataSource());
            connection.open(connectionString);
            connection.execute("drop table if exists pairs");
        } else {
            const QString path = dir.file("guard.mdb");
            db::sqlite::createFile(path, "secret");
            connectionString = connstr::accessClosed(path, "secret");
            connection.open(connectionString);
        }
        connection.execute("create table pairs (k varchar(10), v integer)");
    }

    // Counts through a second connection, so the number reflects what has been committed rather
    // than the uncommitted work of connection's own open transaction.
    int rows()
    {
        db::Connection other(connectionString);
        other.open();
        auto cursor = other.query("select count(*) from pairs");
        cursor->next();
        return cursor->value(0).toInt();
    }

    // Declared before connection, so it is destroyed after it: members are destroyed in reverse
    // order, and for Sqlite the database file stays in place until the connection has gone.
    TempDir dir;
    QString connectionString;
    db::Connection connection;
};

// Each block leaves the guard a different way, and after each one rows() must still be 1, the
// single committed row.
TEST_P(TransactionGuard, CommitKeepsTheWorkAndLeavingWithoutItRollsBack)
{
    {
        db::Transaction transaction(connection);
        EXPECT_TRUE(connection.inTransaction());
        connection.execute("insert into pairs (k, v) values ('kept', 1)");
        transaction.commit();
        EXPECT_FALSE(transaction.isActive());
    }
    EXPECT_EQ(rows(), 1);

    const auto failing = [&] {
        db::Transaction transaction(connection);
        connection.execute("insert into pairs (k, v) values ('gone', 2)");
        connection.execute("insert into nosuch (k) values ('x')");
        transaction.commit();
    };
    // The second insert throws, so commit is never reached; the guard's destructor rolls back
    // during unwinding and takes the 'gone' row with it.
    EXPECT_THROW(failing(), Error);
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_EQ(rows(), 1);

    const auto refused = [&] {  // a return without commit
        db::Transaction transaction(connection);
        connection.execute("insert into pairs (k, v) values ('gone', 3)");
        return false;
    };
    // Leaving the scope by an ordinary return, with no exception, rolls back just the same.
    EXPECT_FALSE(refused());
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_EQ(rows(), 1);

    // With std::defer_lock the guard starts nothing until begin is called, as the check on the
    // next line shows.
    db::Transaction later(connection, std::defer_lock);
    EXPECT_FALSE(connection.inTransaction());
    later.begin();
    connection.execute("insert into pairs (k, v) values ('gone', 4)");
    later.rollback();
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_EQ(rows(), 1);
}

// Inside one transaction a failed savepoint rolls back only to itself: 'a' before it and 'c' in a
// later savepoint of the same name survive and 'b' is gone, so the commit leaves two rows.
TEST_P(TransactionGuard, ASavepointNotReleasedUndoesOnlyItsOwnWork)
{
    db::Transaction transaction(connection);
    connection.execute("insert into pairs (k, v) values ('a', 1)");
    const auto failing = [&] {
        db::Savepoint table(connection, "table_rows");
        connection.execute("insert into pairs (k, v) values ('b', 2)");
        connection.execute("insert into nosuch (k) values ('x')");
        table.release();
    };
    EXPECT_THROW(failing(), Error);
    {
        // Reusing the name after the failed savepoint's destructor shows that the name is free
        // again and the outer transaction is still usable.
        db::Savepoint table(connection, "table_rows");
        connection.execute("insert into pairs (k, v) values ('c', 3)");
        table.release();
    }
    EXPECT_TRUE(connection.inTransaction());
    transaction.commit();
    EXPECT_EQ(rows(), 2);
    auto cursor = connection.query("select count(*) from pairs where k = 'b'");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->value(0).toInt(), 0);
}

// Both guards' destructors run against a closed connection; neither may throw, and the count of 0
// shows the open insert was not kept.
TEST_P(TransactionGuard, AClosedConnectionUnderTheGuardDoesNotThrow)
{
    const auto closedUnder = [&] {
        db::Transaction transaction(connection);
        db::Savepoint savepoint(connection, "inner");
        connection.execute("insert into pairs (k, v) values ('gone', 1)");
        connection.close();
    };
    EXPECT_NO_THROW(closedUnder());
    EXPECT_EQ(rows(), 0);
}

// The server ends the session while the guard is open: the rollback fails (the program
// has not noticed the loss yet) and the guard swallows it.
TEST(TransactionGuardOnServer, ALostConnectionInTheDestructorDoesNotThrow)
{
    const PgServer *pg = requirePg();
    if (!pg)
        GTEST_SKIP();
    const QString database = createPgDatabase("transaction_lost");
    const QString text = connstr::sqlServer(pg->user, pg->password, database, pg->dataSource());
    db::Connection connection(text);
    connection.open();
    connection.execute("create table pairs (k varchar(10), v integer)");
    // The server process serving this session, so the admin connection below can end exactly that
    // one.
    auto pid = connection.query("select pg_backend_pid()");
    ASSERT_TRUE(pid->next());
    const int backend = pid->value(0).toInt();
    // The cursor is let go before the session is ended.
    pid.reset();

    const auto lost = [&] {
        db::Transaction transaction(connection);
        db::Savepoint savepoint(connection, "inner");
        connection.execute("insert into pairs (k, v) values ('gone', 1)");
        db::Connection admin(text);
        admin.open();
        db::Params p;
        p.set("pid", backend);
        // Ends the session from a second connection while connection still believes it is inside
        // the transaction and the savepoint.
        admin.query("select pg_terminate_backend(:pid)", p)->next();
        // pg_terminate_backend only signals the process; this polls up to 100 times at 20 ms,
        // about two seconds, until it leaves pg_stat_activity, so the guards' destructors meet a
        // session that is really gone.
        for (int i = 0; i < 100; ++i) {  // until the backend has gone
            db::Params q;
            q.set("pid", backend);
            auto alive = admin.query("select count(*) from pg_stat_activity where pid = :pid", q);
            if (alive->next() && alive->value(0).toInt() == 0)
                break;
            QThread::msleep(20);
        }
        EXPECT_TRUE(connection.inTransaction());  // not noticed yet
    };
    EXPECT_NO_THROW(lost());

    // A new connection is needed because the old session is dead; the server discarded the
    // uncommitted insert, so the table must be empty.
    db::Connection check(text);
    check.open();
    auto cursor = check.query("select count(*) from pairs");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->value(0).toInt(), 0);
}

// The name generator gives readable test suffixes, Sqlite and Postgres, instead of parameter
// indexes.
INSTANTIATE_TEST_SUITE_P(Engines, TransactionGuard, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto &info) { return info.param == Engine::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace
