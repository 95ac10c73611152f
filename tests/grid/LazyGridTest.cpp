// A grid over a long query shows its first screen from the first rows read and reads
// more as the user scrolls, on both engines.

#include "GridFixtures.h"
#include "grid/DataSetSort.h"
#include "grid/RecordFilter.h"
#include "grid/RecordSetModel.h"
#include "grid/ui/DataGrid.h"
#include "platform/ConnectionString.h"
#include "support/ScratchDatabase.h"
#include "support/TestEnv.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

using db::Engine;

namespace {

// Matches the row count that both setup scripts generate.
constexpr int Rows = 100000;

class LazyGrid : public ::testing::TestWithParam<Engine> {
protected:
    TempDir dir;
    db::Connection connection;
    std::unique_ptr<db::DataSet> log;
    std::unique_ptr<QWidget> window;
    DataGrid *grid = nullptr;

    void SetUp() override
    {
        // The generate_series script suits PostgreSQL and the recursive one SQLite. Each gives ids
        // 1..100000, user names U0..U12 from id mod 13, one more minute per id, and notes whose
        // order differs from the id order. When no database opens, the test is skipped.
        if (!openScratchDatabase(connection, GetParam(), dir, "lazygrid",
                                 "create table syslog (id integer primary key, user_name varchar(10), "
                               "s_datetime timestamp, s_note varchar(100));"
                               "insert into syslog select i, 'U' || (i % 13), "
                               "timestamp '2024-01-01' + i * interval '1 minute', 'note ' || ((i * 7919) % 100003) "
                               "from generate_series(1, 100000) i",
                                 "create table syslog (id integer primary key, user_name varchar(10), "
                                    "s_datetime datetime, s_note varchar(100));"
                                    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000) "
                                    "insert into syslog select i, 'U' || (i % 13), "
                                    "datetime('2024-01-01', '+' || i || ' minutes'), 'note ' || ((i * 7919) % 100003) from n"))
            GTEST_SKIP();
        log = std::make_unique<db::DataSet>(&connection);
        // Newest first: since time grows with id, row r holds id Rows - r, e.g. row 0 holds
        // 100000.
        log->setCommandText("select id, user_name, s_datetime, s_note from syslog order by s_datetime desc");
        log->open();
        window = std::make_unique<QWidget>();
        window->setObjectName("w_SysLog_Manage");
        grid = new DataGrid(window.get());
        grid->setObjectName("dxDBGrid1");
        grid->setColumns({{.fieldName = "id", .caption = "编号"},
                          {.fieldName = "user_name", .caption = "操作员编号"},
                          {.fieldName = "s_datetime", .caption = "操作日期"},
                          {.fieldName = "s_note", .caption = "操作内容"}});
        grid->setDataSource(log.get());
        // A fixed size keeps the first screen, and so the first read, small.
        grid->resize(600, 400);
        window->resize(600, 400);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        log.reset();
    }
    QAbstractItemModel *model() { return grid->view()->model(); }
    // Moving the bar to its maximum asks the model for more rows; processEvents lets that read
    // happen before the caller checks counts.
    void scrollToEnd()
    {
        QScrollBar *bar = grid->view()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QApplication::processEvents();
    }
};

TEST_P(LazyGrid, ReadsOnlyWhatIsShownUntilLoadAllRecords)
{
    const int shown = log->fetchedCount();
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 1000);
    EXPECT_EQ(model()->rowCount(), shown);
    EXPECT_EQ(model()->index(0, 0).data().toInt(), Rows);  // newest first

    // scrolling to the end reads a chunk more, each time
    scrollToEnd();
    const int afterOne = log->fetchedCount();
    EXPECT_GT(afterOne, shown);
    EXPECT_LT(afterOne, 2000);
    scrollToEnd();
    EXPECT_GT(log->fetchedCount(), afterOne);
    EXPECT_EQ(model()->rowCount(), log->fetchedCount());
    // Because ids fall by one per row, the first row of the second chunk holds Rows - afterOne,
    // e.g. 99400 when afterOne is 600.
    EXPECT_EQ(model()->index(afterOne, 0).data().toInt(), Rows - afterOne);

    grid->setLoadAllRecords(true);
    EXPECT_EQ(log->fetchedCount(), Rows);
    EXPECT_EQ(model()->rowCount(), Rows);
    // on, a re-read reads all again, once the re-read itself is over
    log->requery();
    QApplication::processEvents();
    EXPECT_EQ(model()->rowCount(), Rows);
    grid->setLoadAllRecords(false);
    // Once load-all is turned off, a re-read is lazy again and shows only a first chunk.
    log->requery();
    EXPECT_LT(model()->rowCount(), 1000);
}

TEST_P(LazyGrid, ACaptionClickOrdersOnTheEngineAndTheFooterCountsAllRows)
{
    // a click on 操作内容 sorts ascending: the engine's order, read as far as shown
    grid->sortByColumn(3, Qt::AscendingOrder);
    EXPECT_LT(log->fetchedCount(), 1000);
    auto first = connection.query("select s_note from syslog order by s_note limit 3");
    for (int row = 0; row < 3; ++row) {
        ASSERT_TRUE(first->next());
        EXPECT_EQ(model()->index(row, 3).data().toString(), first->value(0).toString());
    }
    first.reset();
    EXPECT_EQ(DataSetSort::sortString(*log), "s_note");
    // the same order as sorting the rows in memory
    std::vector<QString> engineOrder;
    // hasRow reads further as needed, so this loop walks all 100000 rows.
    for (int row = 0; log->hasRow(row); ++row)
        engineOrder.push_back(log->value(row, 3).toString());
    EXPECT_EQ(int(engineOrder.size()), Rows);
    std::vector<QString> memoryOrder = engineOrder;
    // The engine's order must equal QString's code-unit order of the same notes; stable_sort keeps
    // equal notes in engine order.
    std::stable_sort(memoryOrder.begin(), memoryOrder.end());
    EXPECT_EQ(engineOrder, memoryOrder);

    // a footer count needs every row
    log->requery();
    grid->setFooterSummary(0, GridColumn::Summary::Count);
    grid->setFooterVisible(true);
    EXPECT_EQ(grid->footerText(0), QString::number(Rows));
}

TEST_P(LazyGrid, AFilterStreamsTheRowsThroughTheConditions)
{
    // Both "AND" and "and" are used as connectors; a row passes only as U3 with an id above 50000.
    const std::vector<FilterCondition> conditions = {{"AND", "user_name", "=", "U3"}, {"and", "id", ">", "50000"}};
    ASSERT_TRUE(applyRecordFilter(*log, conditions));
    // the same rows as evaluating every row of the whole query
    db::DataSet all(&connection);
    all.setCommandText(log->commandText());
    all.open();
    const RecordFilter filter(conditions);
    // The expected ids come from RecordFilter, evaluated row by row over a second, separately
    // opened data set, in the query's order.
    std::vector<int> expected;
    for (int row = 0; row < all.recordCount(); ++row)
        if (filter.accepts(all, row))
            expected.push_back(all.value(row, 0).toInt());
    std::vector<int> got;
    for (int row = 0; row < log->recordCount(); ++row)
        got.push_back(log->value(row, 0).toInt());
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(got.empty());
}

TEST_P(LazyGrid, TheModelStaysConsistentWhileReadingSortingAndReReading)
{
    // Fatal mode fails at once on any inconsistent signal the model emits during the steps below.
    QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    scrollToEnd();
    grid->sortByColumn(1, Qt::DescendingOrder);
    scrollToEnd();
    log->requery();
    // Forces the rows up to 5000 to be read.
    log->hasRow(5000);
    grid->setLoadAllRecords(true);
    log->close();
    // Closing empties the model; opening again with load-all still on reads every row once events
    // run.
    EXPECT_EQ(model()->rowCount(), 0);
    log->open();
    QApplication::processEvents();
    EXPECT_EQ(model()->rowCount(), Rows);
}

// Names the instantiations Sqlite and Postgres.
INSTANTIATE_TEST_SUITE_P(Engines, LazyGrid, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto &info) { return info.param == Engine::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace
