// An export of a lazy grid over a query passes the rows the grid has not read straight
// from the query to the file, without keeping them: the file must be the one a fully read
// grid gives, on both engines, and a cancel or a failing read must leave no file.

#include "grid/GridExport.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/GridOutput.h"
#include "support/ScratchDatabase.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using db::Engine;
using tableexport::Format;

namespace {

// Must match the 3000 rows both scripts in SetUp insert; fetched counts and line counts are
// checked against it.
constexpr int Rows = 3000;

// Runs every test once per engine, each run with its own scratch database, a dataset over syslog
// and a grid shown in a small window, so the grid reads only part of the query.
class StreamedExport : public ::testing::TestWithParam<Engine> {
protected:
    TempDir dir;
    ScriptedUi scripted;
    db::Connection connection;
    std::unique_ptr<db::DataSet> log;
    std::unique_ptr<QWidget> window;
    // Parented to window, which deletes it; the fixture only borrows the pointer.
    DataGrid *grid = nullptr;

    // Builds one table on the engine under test: the first script uses generate_series and
    // interval, the second a recursive count and datetime, and both give the same 3000 rows. For
    // example, i = 14 has a null user_name, i = 10 has a null amount and user_name '001', and i =
    // 8 has an amount of 1.0.
    void SetUp() override
    {
        // texts in Chinese, NULLs, midnight and other times, fractions; s_note unique
        ASSERT_TRUE(openScratchDatabase(
            connection, GetParam(), dir, "streamedexport",
            "create table syslog (id integer primary key, user_name varchar(10), s_datetime timestamp, "
            "s_note varchar(100), amount float);"
            "insert into syslog select i, case when i % 7 = 0 then null else '00' || (i % 9) end, "
            "timestamp '2024-01-01' + (i * 37) * interval '1 minute', '销售开票 ' || ((i * 7919) % 10007), "
            "case when i % 5 = 0 then null else i / 8.0 end from generate_series(1, 3000) i",
            "create table syslog (id integer primary key, user_name varchar(10), s_datetime timestamp, "
            "s_note varchar(100), amount float);"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
            "insert into syslog select i, case when i % 7 = 0 then null else '00' || (i % 9) end, "
            "datetime('2024-01-01', '+' || (i * 37) || ' minutes'), '销售开票 ' || ((i * 7919) % 10007), "
            "case when i % 5 = 0 then null else i / 8.0 end from n"));
        log = std::make_unique<db::DataSet>(&connection);
        log->setCommandText("select id, user_name, s_datetime, s_note, amount from syslog");
        log->open();
        window = std::make_unique<QWidget>();
        grid = new DataGrid(window.get());
        grid->setColumns({{.fieldName = "id", .caption = "编号"},
                          {.fieldName = "user_name", .caption = "操作员编号"},
                          {.fieldName = "s_datetime", .caption = "操作日期"},
                          {.fieldName = "s_note", .caption = "操作内容"},
                          {.fieldName = "amount", .caption = "金额"}});
        grid->setDataSource(log.get());
        // Hiding id, moving amount to the front and sorting give a layout that both the streamed
        // export and the fully read export must follow for their bytes to match.
        grid->setColumnVisible(0, false);
        grid->moveColumn(4, 0);
        grid->sortByColumn(3, Qt::DescendingOrder);
        window->resize(500, 300);
        window->show();
        // The grid reads its first rows only once it has painted.
        QApplication::processEvents();
        // Precondition for both tests: fewer than 1500 rows are held, so an export has to fetch
        // the rest itself.
        ASSERT_LT(log->fetchedCount(), Rows / 2);
    }
    void TearDown() override
    {
        // The window, and the grid with it, goes before the dataset the grid points at.
        window.reset();
        log.reset();
    }

    // Exports the grid as it stands under a fixed title, so two calls on the same grid state can
    // be compared byte for byte.
    QByteArray exported(Format format)
    {
        GridOutput::GridSource source(grid);
        tableexport::Options options;
        options.title = "syslog";
        return tableexport::bytes(format, source, options);
    }
};

TEST_P(StreamedExport, StreamedFilesEqualThoseOfTheFullyReadGrid)
{
    // a cancel part way through the query's rows: no file, nothing left in the folder
    const QString path = dir.file("out/log.TXT");
    QDir().mkpath(dir.file("out"));
    {
        GridOutput::GridSource source(grid);
        int furthest = 0;
        // The progress callback returns false once done reaches 1000, which stops the write part
        // way; write must then report failure and leave no partial file.
        EXPECT_FALSE(tableexport::write(Format::Text, source, path, {}, [&](int done, int) {
            furthest = done;
            return done < 1000;
        }));
        EXPECT_GE(furthest, 1000);
    }
    EXPECT_TRUE(QDir(dir.file("out")).entryList(QDir::Files).isEmpty());

    // Rows the grid holds after the cancel; none of the five exports below may add to them.
    const int held = log->fetchedCount();
    std::vector<std::pair<Format, QByteArray>> streamed;
    for (Format format : {Format::Text, Format::Csv, Format::Xml, Format::Html, Format::Sql})
        streamed.emplace_back(format, exported(format));
    EXPECT_EQ(log->fetchedCount(), held);  // the grid kept none of the rows written
    // saveToFile gets an empty name, so the file dialog is answered with path through the scripted
    // interface.
    scripted.answerFile(path);
    {
        GridOutput::GridSource source(grid);
        ASSERT_TRUE(GridExport::saveToFile(Format::Text, source, QString(), {}));
    }
    EXPECT_EQ(scripted.lastMessage(), "文本文件保存完毕!");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray streamedFile = file.readAll();

    // the grid reads on after the streams, then exports from what it holds
    log->fetchAll();
    ASSERT_EQ(log->fetchedCount(), Rows);
    const QByteArray text = exported(Format::Text);
    EXPECT_EQ(streamedFile, text);  // GBK, as the fixed export writes it
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), Rows + 1);
    // With id hidden, four columns stay visible, so the first line holds three tabs.
    EXPECT_EQ(lines[0].count('\t'), 3);
    // Each format streamed earlier must equal what the grid now exports from the rows in memory.
    for (const auto &[format, bytes] : streamed)
        EXPECT_EQ(bytes, exported(format)) << int(format);
}

TEST_P(StreamedExport, AFailingReadPartWayGivesTheMessageAndNoFile)
{
    // Throws on the row with id 2500, far past what the grid reads when shown, so the failure
    // comes while the export streams.
    log->setRowFilter([](const std::vector<db::Field> &, const std::vector<QVariant> &row) {
        if (row[0].toInt() == 2500)
            throw Error("第2500行读取失败");
        return true;
    });
    // Reruns the query under the filter; the grid again holds fewer than half of the rows.
    log->requery();
    ASSERT_LT(log->fetchedCount(), Rows / 2);
    const int held = log->fetchedCount();
    QDir().mkpath(dir.file("out"));
    // Answers the save dialog with a path in the still empty out folder.
    scripted.answerFile(dir.file("out/log.TXT"));
    GridOutput::GridSource source(grid);
    EXPECT_FALSE(GridExport::saveToFile(Format::Text, source, QString(), {}));
    // The text of the thrown error reaches the user unchanged as the message.
    EXPECT_EQ(scripted.lastMessage(), "第2500行读取失败");
    EXPECT_TRUE(QDir(dir.file("out")).entryList(QDir::Files).isEmpty());
    // The failed stream left none of its rows behind in the grid.
    EXPECT_EQ(log->fetchedCount(), held);
}

// Names each instantiation after its engine, so failures read as Sqlite or Postgres.
INSTANTIATE_TEST_SUITE_P(Engines, StreamedExport, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto &info) { return info.param == Engine::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace
