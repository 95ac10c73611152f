// A data set over a long query reads its rows as they are needed, on both engines.

#include "platform/ConnectionString.h"
#include "platform/Error.h"
#include "platform/RecordSet.h"
#include "support/ScratchDatabase.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>

using db::Engine;

namespace {

constexpr int Rows = 100000;

// A table "log" of Rows rows: id 1..Rows, grp = id % 7 (NULL for every 1000th), a text
// that does not sort as the ids do, and a time stamp.
class LazyDataSet : public ::testing::TestWithParam<Engine> {
protected:
    TempDir dir;
    db::Connection connection;

    void SetUp() override
    {
        if (!openScratchDatabase(connection, GetParam(), dir, "lazy",
                                 "create table log (id integer primary key, grp integer, note varchar(20), stamp timestamp);"
                    "insert into log select i, case when i % 1000 = 0 then null else i % 7 end, "
                    "'n' || ((i * 7919) % 100003), timestamp '2024-01-01' + i * interval '1 minute' "
                    "from generate_series(1, 100000) i",
                                 "create table log (id integer primary key, grp integer, note varchar(20), stamp datetime);"
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000) "
                "insert into log select i, case when i % 1000 = 0 then null else i % 7 end, "
                "'n' || ((i * 7919) % 100003), datetime('2024-01-01', '+' || i || ' minutes') from n"))
            GTEST_SKIP();
    }

    std::unique_ptr<db::DataSet> openLog(const QString &sql = "select id, grp, note, stamp from log order by id")
    {
        auto data = std::make_unique<db::DataSet>(&connection);
        data->setCommandText(sql);
        data->open();
        return data;
    }
};

TEST_P(LazyDataSet, ReadsAChunkAtOpenAndTheRestAsNeeded)
{
    auto data = openLog();
    EXPECT_TRUE(data->isOpen());
    EXPECT_LT(data->fetchedCount(), 1000);
    EXPECT_GT(data->fetchedCount(), 0);
    EXPECT_TRUE(data->canFetchMore());
    EXPECT_FALSE(data->isEmpty());
    EXPECT_EQ(data->value("id").toInt(), 1);

    // walking on reads on; hasRow and setRecNo read as far as they need
    const int before = data->fetchedCount();
    for (int i = 0; i < before + 10; ++i)
        data->next();
    EXPECT_EQ(data->value("id").toInt(), before + 11);
    EXPECT_LT(data->fetchedCount(), before + 1000);
    EXPECT_TRUE(data->hasRow(5000));
    EXPECT_LT(data->fetchedCount(), 10000);
    data->setRecNo(7000);
    EXPECT_EQ(data->value("id").toInt(), 7001);
    EXPECT_TRUE(data->locate("note", "n1234"));  // a prefix found further on
    EXPECT_TRUE(data->text("note").startsWith("n1234"));

    // the whole count reads the rest
    EXPECT_EQ(data->recordCount(), Rows);
    EXPECT_FALSE(data->canFetchMore());
    data->last();
    EXPECT_EQ(data->value("id").toInt(), Rows);
    data->next();
    EXPECT_TRUE(data->eof());
}

TEST_P(LazyDataSet, AStatementOnTheSameConnectionWhileTheCursorIsOpen)
{
    auto data = openLog();
    auto second = openLog("select id from log where id > :from order by id");
    second->params().set("from", Rows - 300);
    second->requery();
    const int held = data->fetchedCount();

    // a count, a change in a transaction, a prepared statement, all while both read
    auto count = connection.query("select count(*) from log");
    ASSERT_TRUE(count->next());
    EXPECT_EQ(count->value(0).toInt(), Rows);
    count.reset();
    connection.beginTransaction();
    EXPECT_TRUE(connection.inTransaction());
    EXPECT_EQ(connection.execute("update log set note = 'changed' where id = :id", [] {
        db::Params p;
        p.set("id", Rows);
        return p;
    }()), 1);
    connection.commit();
    EXPECT_FALSE(connection.inTransaction());
    // the rows already held did not grow by the statements
    EXPECT_EQ(data->fetchedCount(), held);

    EXPECT_TRUE(data->hasRow(held + 500));
    EXPECT_EQ(data->value(held + 500, 0).toInt(), held + 501);
    EXPECT_EQ(second->recordCount(), 300);
    EXPECT_EQ(second->value(299, 0).toInt(), Rows);

    // and inside the caller's transaction, whose rollback a data set outlives
    connection.beginTransaction();
    auto inside = openLog("select id from log where id <= 1000 order by id");
    connection.execute("delete from log where id = 1");
    connection.rollback();
    EXPECT_EQ(inside->recordCount(), 1000);
    EXPECT_EQ(data->recordCount(), Rows);
    EXPECT_EQ(connection.query("select count(*) from log")->next(), true);
}

// Far into a long read (on PostgreSQL the next batch is then asked for ahead), other
// statements, a transaction and a data set dropped half way leave the rows in order.
TEST_P(LazyDataSet, StatementsBetweenTheBatchesOfALongRead)
{
    auto data = openLog();
    ASSERT_TRUE(data->hasRow(40000));
    auto other = openLog();
    ASSERT_TRUE(other->hasRow(40000));
    EXPECT_FALSE(connection.inTransaction());
    connection.beginTransaction();
    EXPECT_TRUE(connection.inTransaction());
    EXPECT_EQ(connection.execute("update log set note = 'between batches' where id = 60000"), 1);
    auto count = connection.query("select count(*) from log where note = 'between batches'");
    ASSERT_TRUE(count->next());
    EXPECT_EQ(count->value(0).toInt(), 1);
    count.reset();
    connection.rollback();
    EXPECT_FALSE(connection.inTransaction());
    other.reset();
    EXPECT_EQ(connection.execute("update log set grp = grp where id = 2"), 1);

    ASSERT_EQ(data->recordCount(), Rows);
    for (int row = 0; row < Rows; ++row)
        ASSERT_EQ(data->value(row, 0).toInt(), row + 1) << "row " << row;
}

TEST_P(LazyDataSet, RequeryAndCloseHalfWay)
{
    auto data = openLog();
    ASSERT_TRUE(data->hasRow(3000));
    data->requery();
    EXPECT_LT(data->fetchedCount(), 1000);
    EXPECT_EQ(data->value("id").toInt(), 1);
    EXPECT_TRUE(data->canFetchMore());
    data->close();
    EXPECT_FALSE(data->isOpen());
    EXPECT_FALSE(data->canFetchMore());
    EXPECT_EQ(data->recordCount(), 0);
    // the connection is free: a statement, then the same data set again
    EXPECT_EQ(connection.execute("update log set grp = grp where id = 2"), 1);
    data->open();
    EXPECT_EQ(data->recordCount(), Rows);
    // a data set destroyed half way
    auto dropped = openLog();
    dropped.reset();
    EXPECT_EQ(connection.execute("update log set grp = grp where id = 3"), 1);
}

TEST_P(LazyDataSet, AnEngineOrderGivesTheOrderOfTheRowsSortedInMemory)
{
    // grp (with NULLs) ascending then note descending; and a text order alone
    const std::vector<std::vector<std::pair<QString, bool>>> orders = {
        {{"grp", false}, {"note", true}},
        {{"note", false}},
        {{"stamp", true}},
    };
    for (const auto &keys : orders) {
        auto inMemory = openLog();
        inMemory->fetchAll();
        inMemory->sortRows([&](const std::vector<QVariant> &a, const std::vector<QVariant> &b) {
            for (const auto &[name, descending] : keys) {
                const int c = inMemory->fieldIndex(name);
                const bool nullA = a[size_t(c)].isNull(), nullB = b[size_t(c)].isNull();
                int order = nullA || nullB ? int(!nullA) - int(!nullB)
                                           : (QVariant::compare(a[size_t(c)], b[size_t(c)]) == QPartialOrdering::Less ? -1
                                              : QVariant::compare(a[size_t(c)], b[size_t(c)]) == QPartialOrdering::Greater ? 1
                                                                                                                    : 0);
                if (order != 0)
                    return descending ? order > 0 : order < 0;
            }
            return a[0].toInt() < b[0].toInt();
        });
        auto onEngine = openLog();
        ASSERT_TRUE(onEngine->orderOnEngine(keys));
        EXPECT_LT(onEngine->fetchedCount(), 1000);  // ordered without reading every row here
        EXPECT_EQ(onEngine->recNo(), 0);
        ASSERT_EQ(onEngine->recordCount(), Rows);
        // rows equal in every key may come in any order: compare the keys
        for (int row = 0; row < Rows; row += 1) {
            for (const auto &[name, descending] : keys) {
                const int c = onEngine->fieldIndex(name);
                ASSERT_EQ(onEngine->value(row, c), inMemory->value(row, c)) << name.toStdString() << " row " << row;
            }
        }
        // a requery keeps the order
        onEngine->requery();
        EXPECT_EQ(onEngine->value(0, onEngine->fieldIndex(keys[0].first)), inMemory->value(0, inMemory->fieldIndex(keys[0].first)));
    }

    // what the engine cannot order stays to the caller: a name not in the result, a
    // duplicated name, values changed in memory
    auto data = openLog();
    EXPECT_FALSE(data->orderOnEngine({{"nosuch", false}}));
    auto twice = openLog("select id, id as ID, note from log");
    EXPECT_FALSE(twice->orderOnEngine({{"id", false}}));
    data->setValue("note", "edited");
    EXPECT_FALSE(data->orderOnEngine({{"note", false}}));
    EXPECT_EQ(data->text("note"), "edited");
    // a name that needs quoting is quoted, not spliced
    auto odd = openLog("select id, note as \"a\"\"b; drop table log\" from log");
    EXPECT_TRUE(odd->orderOnEngine({{"a\"b; drop table log", true}}));
    EXPECT_EQ(odd->recordCount(), Rows);
}

// The query's own order, moved outside the one asked for, still orders the rows equal in
// it, as a stable sort in memory would; with a prefilter too.
TEST_P(LazyDataSet, TheQuerysOwnOrderOrdersTheRowsEqualInTheOneAskedFor)
{
    const QString sql = "select log.id, log.grp, log.note as n, log.stamp from log order by log.stamp desc";
    for (const QString &where : {QString(), QString("n like 'n1%'")}) {
        auto inMemory = openLog(sql);
        if (!where.isEmpty()) {
            inMemory->setPrefilter(where, {});
            inMemory->requery();
        }
        inMemory->fetchAll();
        std::vector<int> expected;
        for (int row = 0; row < inMemory->recordCount(); ++row)
            expected.push_back(row);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const QVariant ga = inMemory->value(a, 1), gb = inMemory->value(b, 1);
            return gb.isNull() ? false : ga.isNull() || ga.toInt() < gb.toInt();
        });

        auto onEngine = openLog(sql);
        onEngine->setPrefilter(where, {});
        onEngine->requery();
        ASSERT_TRUE(onEngine->orderOnEngine({{"grp", false}}));
        ASSERT_EQ(onEngine->recordCount(), int(expected.size()));
        for (size_t row = 0; row < expected.size(); ++row)
            ASSERT_EQ(onEngine->value(int(row), 0), inMemory->value(expected[row], 0)) << "row " << row;
        // back to no order: the query's own again
        ASSERT_TRUE(onEngine->orderOnEngine({}));
        onEngine->requery();
        EXPECT_EQ(onEngine->value(0, 0), inMemory->value(0, 0));
    }
}

TEST_P(LazyDataSet, AFilterKeepsTheRowsItAcceptsAsTheyAreRead)
{
    auto data = std::make_unique<db::DataSet>(&connection);
    data->setCommandText("select id, grp, note from log order by id");
    int evaluated = 0;
    data->setRowFilter([&](const std::vector<db::Field> &, const std::vector<QVariant> &row) {
        ++evaluated;
        return row[1].toInt() == 3 && row[0].toInt() % 2 == 0;
    });
    data->open();
    data->setRowFilter({});  // the next read would take all rows; these rows keep it
    EXPECT_LT(evaluated, 5000);  // a screen's worth, not all rows
    EXPECT_EQ(data->value("grp").toInt(), 3);
    const int all = data->recordCount();
    EXPECT_EQ(evaluated, Rows);
    int expected = 0;
    for (int id = 1; id <= Rows; ++id)
        expected += id % 1000 != 0 && id % 7 == 3 && id % 2 == 0;
    EXPECT_EQ(all, expected);
    for (int row = 0; row < all; row += 97)
        EXPECT_EQ(data->value(row, 1).toInt(), 3);
    data->requery();
    EXPECT_EQ(data->recordCount(), Rows);

    // a filter that throws on a later row: the error reaches the reader, what was read stays
    data->setRowFilter([](const std::vector<db::Field> &, const std::vector<QVariant> &row) {
        if (row[0].toInt() == 20000)
            throw Error("bad value");
        return true;
    });
    data->requery();
    data->setRowFilter({});
    EXPECT_THROW(data->recordCount(), Error);
    EXPECT_LT(data->fetchedCount(), 20000);
    EXPECT_FALSE(data->canFetchMore());
}

// A long read stopped part-way leaves the rest to be read as before, from the right row,
// with the row filter kept; read to its end, it gives every row once.
TEST_P(LazyDataSet, ALongReadStoppedPartWayReadsOnFromWhereItStopped)
{
    auto data = std::make_unique<db::DataSet>(&connection);
    data->setCommandText("select id, grp, note from log order by note, id");
    data->setRowFilter([](const std::vector<db::Field> &, const std::vector<QVariant> &row) {
        return row[0].toInt() % 3 != 0;
    });
    data->open();
    db::DataSet whole(&connection);
    whole.setCommandText(data->commandText());
    whole.open();
    std::vector<int> expected;
    for (int row = 0; whole.hasRow(row); ++row)
        if (whole.value(row, 0).toInt() % 3 != 0)
            expected.push_back(whole.value(row, 0).toInt());
    whole.close();

    for (int stopAfter : {2, 0}) {  // chunks read before the stop; 0: to the end
        SCOPED_TRACE(stopAfter);
        data->requery();
        data->beginLongRead();
        for (int chunk = 0; data->canFetchMore() && (stopAfter == 0 || chunk < stopAfter); ++chunk)
            data->fetchMore(2000);
        data->endLongRead();
        if (stopAfter > 0) {
            EXPECT_TRUE(data->canFetchMore());
            EXPECT_TRUE(data->hasRow(data->fetchedCount()));  // reads on by pages
        }
        std::vector<int> got;
        for (int row = 0; data->hasRow(row); ++row)
            got.push_back(data->value(row, 0).toInt());
        EXPECT_EQ(got, expected);
    }
}

// A condition the engine applies first: the filter sees only the rows it keeps, also on
// the pages read later and after an order on the engine; one the engine refuses is left out.
TEST_P(LazyDataSet, APrefilterSiftsOnTheEngineForEveryRowRead)
{
    auto data = std::make_unique<db::DataSet>(&connection);
    data->setCommandText("select id, grp, note from log order by id");
    int evaluated = 0;
    auto even = [&](const std::vector<db::Field> &, const std::vector<QVariant> &row) {
        ++evaluated;
        return row[0].toInt() % 2 == 0;
    };
    db::Params params;
    params.set("console_filter_1", 3);
    data->setRowFilter(even);
    data->setPrefilter("grp = :console_filter_1", params);
    data->open();
    data->setRowFilter({});
    data->setPrefilter({}, {});
    EXPECT_EQ(data->activePrefilter(), "grp = :console_filter_1");
    int expected = 0;
    for (int id = 1; id <= Rows; ++id)
        expected += id % 1000 != 0 && id % 7 == 3 && id % 2 == 0;
    EXPECT_EQ(data->recordCount(), expected);
    EXPECT_LT(evaluated, Rows / 5);  // only the rows the engine kept
    for (int row = 0; row < expected; row += 97) {
        EXPECT_EQ(data->value(row, 1).toInt(), 3);
        EXPECT_EQ(data->value(row, 0).toInt() % 2, 0);
    }
    ASSERT_TRUE(data->orderOnEngine({{"note", true}}));
    EXPECT_EQ(data->recordCount(), expected);
    EXPECT_EQ(data->value(0, 1).toInt(), 3);
    data->requery();  // all rows again, in the engine's order
    EXPECT_TRUE(data->activePrefilter().isEmpty());
    EXPECT_EQ(data->recordCount(), Rows);

    data->setRowFilter(even);
    data->setPrefilter("no_such_column = 1", {});
    data->requery();
    data->setRowFilter({});
    data->setPrefilter({}, {});
    EXPECT_TRUE(data->activePrefilter().isEmpty());
    EXPECT_EQ(data->recordCount(), Rows / 2);
}

// Another program writing the same file while a grid has rows still to read: the write
// goes through at once (an unfinished read would hold the file's lock), and the rows read
// later still follow on from the first screen.
TEST_P(LazyDataSet, AnotherConnectionWritesWhileRowsAreStillToBeRead)
{
    auto data = openLog("select id, note from log where id <= 5000 order by id");
    ASSERT_TRUE(data->canFetchMore());
    const int before = data->fetchedCount();

    db::Connection other(connection.connectionString());
    other.open();
    if (GetParam() == Engine::Sqlite)
        other.execute("pragma busy_timeout = 200");  // a held lock fails fast instead of after 10 s
    other.execute("update log set note = 'changed' where id = 9999");
    other.execute("insert into log (id, grp, note) values (200001, 1, 'new')");

    data->fetchAll();
    ASSERT_EQ(data->recordCount(), 5000);
    for (int row = 0; row < 5000; row += 997)
        EXPECT_EQ(data->value(row, 0).toInt(), row + 1) << "row " << row;
    EXPECT_GT(data->fetchedCount(), before);
    other.execute("delete from log where id = 200001");
    other.execute("update log set note = 'n' || ((9999 * 7919) % 100003) where id = 9999");
}

INSTANTIATE_TEST_SUITE_P(Engines, LazyDataSet, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto &info) { return info.param == Engine::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace
