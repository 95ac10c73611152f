// The commands that need every row of a grid over a long query read the rest as they
// go, on both engines: incremental search, select all, export (with progress that can
// be cancelled, leaving no half-written file).

#include "GridFixtures.h"
#include "core/Program.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/GridMenu.h"
#include "grid/ui/GridPreparation.h"
#include "platform/Gbk.h"
#include "support/ScratchDatabase.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using db::Engine;

namespace {

constexpr int Rows = 20000;

class LazyGridCommands : public ::testing::TestWithParam<Engine> {
protected:
    TempDir dir;
    ScriptedUi scripted;
    db::Connection connection;
    std::unique_ptr<db::DataSet> log;
    std::unique_ptr<QWidget> window;
    DataGrid *grid = nullptr;

    void SetUp() override
    {
        Program::instance().setProgramFolder(dir.path());
        QDir().mkpath(Program::instance().placementFolder());
        QDir().mkpath(dir.file("export"));
        ASSERT_TRUE(openScratchDatabase(
            connection, GetParam(), dir, "lazycommands",
            "create table syslog (id integer primary key, s_note varchar(100));"
            "insert into syslog select i, 'note ' || i from generate_series(1, 20000) i",
            "create table syslog (id integer primary key, s_note varchar(100));"
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
            "insert into syslog select i, 'note ' || i from n"));
        log = std::make_unique<db::DataSet>(&connection);
        log->setCommandText("select id, s_note from syslog order by id");
        log->open();
        window = std::make_unique<QWidget>();
        window->setObjectName("w_SysLog_Manage");
        grid = new DataGrid(window.get());
        grid->setObjectName("dxDBGrid1");
        grid->setColumns({{.fieldName = "id", .caption = "编号"}, {.fieldName = "s_note", .caption = "操作内容"}});
        grid->setDataSource(log.get());
        (new QVBoxLayout(window.get()))->addWidget(grid);
        window->resize(500, 300);
        window->show();
        prepareGrids(window.get());
        QApplication::processEvents();
        ASSERT_LT(log->fetchedCount(), 1000);
    }
    void TearDown() override
    {
        window.reset();
        log.reset();
    }

    // Runs a command while the user presses 取消 in the progress window at the given
    // progress call (-1: never); the label texts the window showed.
    QStringList runCancelling(const std::function<void()> &command, int cancelAt)
    {
        QStringList labels;
        int calls = 0;
        QTimer watch;  // runs whenever the command lets events through
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *progress = qobject_cast<QProgressDialog *>(w);
                    progress && progress->objectName() == "ProgressDialog" && !progress->wasCanceled()) {
                    labels << progress->labelText();
                    if (calls++ == cancelAt)
                        progress->cancel();
                }
        });
        watch.start(0);
        command();
        watch.stop();
        // the window goes with its command, whether it ran to the end or not
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_NE(w->objectName(), "ProgressDialog");
        return labels;
    }

    // Exports to text through the menu, the user pressing 取消 in the progress window at
    // the given progress call (-1: never); the label texts the window showed.
    QStringList exportText(const QString &path, int cancelAt)
    {
        return runCancelling(
            [&] {
                scripted.answerFile(path);
                GridMenu *menu = GridMenu::shared();
                menu->popupFor(grid, grid->mapToGlobal(QPoint(20, 40)));
                menu->close();
                menu->action(GridMenu::ExportText)->trigger();
            },
            cancelAt);
    }
};

// The commands that need every row read the rest with a progress window; cancelled, a
// command is given up and the grid stays lazy as it was.
TEST_P(LazyGridCommands, CommandsNeedingEveryRowReadWithProgressAndCancelGivesThemUp)
{
    struct Case {
        const char *name;
        std::function<bool(DataGrid *)> run;  // true when the command took effect
    };
    const std::vector<Case> cases = {
        {"group by a column",
         [](DataGrid *g) {
             g->groupByColumn(1);
             return g->groupModel() != nullptr && g->groupColumns() == QList<int>{1};
         }},
        {"value filter", [](DataGrid *g) {
             g->setColumnFilterEnabled(true);
             g->setColumnValueFilter(0, "7");
             return g->groupModel() != nullptr && g->shownRecords().size() == 1;
         }},
        {"value list", [](DataGrid *g) { return g->columnValues(1, Rows).has_value(); }},
        {"footer count",
         [](DataGrid *g) {
             g->setFooterSummary(0, GridColumn::Summary::Count);
             g->setFooterVisible(true);
             return g->isFooterVisible() && g->footerText(0) == QString::number(Rows);
         }},
        {"incremental search without a match",
         [](DataGrid *g) { return !g->searchIncrementally("x") && !g->dataSource()->canFetchMore(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log->requery();
        ASSERT_LT(log->fetchedCount(), 1000);
        bool done = true;
        const QStringList seen = runCancelling([&] { done = c.run(grid); }, 0);
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_TRUE(seen.first().contains("已读取")) << seen.first().toStdString();
        EXPECT_FALSE(done);
        EXPECT_EQ(grid->footer()->isVisibleTo(grid), grid->isFooterVisible());
        EXPECT_LT(log->fetchedCount(), Rows);
        EXPECT_EQ(grid->groupModel(), nullptr);  // the view shows the rows read, one to one
        EXPECT_EQ(grid->view()->model()->rowCount(), log->fetchedCount());

        runCancelling([&] { done = c.run(grid); }, -1);
        EXPECT_TRUE(done);
        EXPECT_EQ(log->fetchedCount(), Rows);
        // back to the plain lazy grid for the next case
        grid->setGroupPanelVisible(false);
        grid->clearColumnValueFilters();
        grid->setColumnFilterEnabled(false);
        grid->setFooterVisible(false);
    }
}

// A re-read of a grouped grid reads the rest once the data set's own read is over, with
// the same progress window; cancelled, the grid shows the rows read, ungrouped.
TEST_P(LazyGridCommands, AGroupedGridReadsTheRestAfterAReRead)
{
    grid->groupByColumn(1);
    ASSERT_EQ(log->fetchedCount(), Rows);
    for (const int cancelAt : {-1, 0}) {
        SCOPED_TRACE(cancelAt);
        log->close();
        log->open();
        EXPECT_LT(log->fetchedCount(), Rows);  // not from inside the open
        const QStringList seen = runCancelling([] { QApplication::processEvents(); }, cancelAt);
        ASSERT_FALSE(seen.isEmpty());
        if (cancelAt < 0) {
            EXPECT_EQ(log->fetchedCount(), Rows);
            ASSERT_NE(grid->groupModel(), nullptr);
            EXPECT_EQ(grid->groupColumns(), QList<int>{1});
        } else {
            EXPECT_LT(log->fetchedCount(), Rows);
            EXPECT_EQ(grid->groupModel(), nullptr);
            EXPECT_TRUE(grid->groupColumns().isEmpty());
            EXPECT_EQ(grid->view()->model()->rowCount(), log->fetchedCount());
        }
    }
}

TEST_P(LazyGridCommands, IncrementalSearchGoesOnIntoRowsNotReadYet)
{
    grid->setIncrementalSearch(true);
    QApplication::setKeyboardInputInterval(1 << 30);  // the keys below form one search text
    QTableView *view = grid->view();
    view->setFocus();
    QTest::keyClicks(view, "19999");
    EXPECT_EQ(log->value("id").toInt(), 19999);
    EXPECT_GE(log->fetchedCount(), 19999);
    EXPECT_EQ(view->currentIndex().data().toString(), "19999");
    // the highlight goes with the row found, alone
    EXPECT_TRUE(view->selectionModel()->isRowSelected(view->currentIndex().row(), QModelIndex()));
    EXPECT_EQ(grid->selectedRows().size(), 1);

    // a text no row begins with leaves the current row where it is
    QApplication::setKeyboardInputInterval(0);
    QTest::qWait(1);  // the next key starts a new search text
    QApplication::setKeyboardInputInterval(1 << 30);
    QTest::keyClicks(view, "x");
    EXPECT_EQ(log->value("id").toInt(), 19999);
    QApplication::setKeyboardInputInterval(400);
}

TEST_P(LazyGridCommands, SelectAllSelectsEveryRowOfTheQuery)
{
    grid->view()->setFocus();
    pressKey(grid->view(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(log->fetchedCount(), Rows);
    EXPECT_EQ(grid->selectedRows().size(), Rows);
}

TEST_P(LazyGridCommands, ExportReadsTheRestWithProgressAndCancelLeavesTheOldFile)
{
    const QString path = dir.file("export/log.TXT");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    // cancelled while the rows are read: the file as it was, nothing else in the folder
    const QStringList seen = exportText(path, 1);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.first().contains("已读取")) << seen.first().toStdString();
    EXPECT_LT(log->fetchedCount(), Rows);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old\r\n");
    file.close();
    EXPECT_EQ(QDir(dir.file("export")).entryList(QDir::Files), QStringList{"log.TXT"});
    EXPECT_FALSE(scripted.messageTexts().contains("文本文件保存完毕!"));

    // let run: every row of the query
    exportText(path, -1);
    EXPECT_EQ(scripted.lastMessage(), "文本文件保存完毕!");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_EQ(lines.size(), Rows + 1);
    EXPECT_EQ(lines[Rows - 1], "20000\tnote 20000\r");
}

INSTANTIATE_TEST_SUITE_P(Engines, LazyGridCommands, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto &info) { return info.param == Engine::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace

// End, Ctrl+End and the scroll bar dragged to the bottom read to the query's end (with
// the progress window); the highlight goes with the current row, Ctrl or not.
TEST_P(LazyGridCommands, TheEndOfTheListIsTheEndOfTheQuery)
{
    QTableView *view = grid->view();
    QScrollBar *bar = view->verticalScrollBar();
    struct Case {
        const char *name;
        std::function<void()> reach;
        int row;  // the current row after, -1: the last
    };
    const std::vector<Case> cases = {
        {"End", [&] { QTest::keyClick(view, Qt::Key_End); }, -1},
        {"Ctrl+End", [&] { QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier); }, -1},
        {"scroll bar dragged to the bottom",
         [&] {
             bar->setSliderDown(true);
             bar->setValue(bar->maximum());
             QApplication::processEvents();
             EXPECT_LT(log->fetchedCount(), 1000);  // not a chunk at a time while held
             bar->setSliderDown(false);
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log->requery();
        QApplication::processEvents();
        view->setFocus();
        ASSERT_LT(log->fetchedCount(), 1000);
        runCancelling(c.reach, -1);
        EXPECT_EQ(log->fetchedCount(), Rows);
        EXPECT_EQ(grid->currentRow(), c.row < 0 ? Rows - 1 : c.row);
        EXPECT_EQ(grid->selectedRows(), QList<int>{grid->currentRow()});
        if (c.row >= 0) {
            EXPECT_EQ(bar->value(), bar->maximum());
        }
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(grid->currentRow(), 0);
        EXPECT_EQ(grid->selectedRows(), QList<int>{0});
        QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
        EXPECT_EQ(grid->selectedRows(), QList<int>{grid->currentRow()});
    }
    // cancelled, the current row stays
    log->requery();
    QApplication::processEvents();
    runCancelling([&] { QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier); }, 0);
    EXPECT_LT(log->fetchedCount(), Rows);
    EXPECT_EQ(grid->currentRow(), 0);
}

// Grouping a long list read to its end sorts it with the progress window; 取消 gives the
// grouping up and leaves the rows as they were.
TEST_P(LazyGridCommands, GroupingALongListSortsWithProgressAndCancelGivesItUp)
{
    log->fetchAll();
    const QStringList seen = runCancelling([&] { grid->groupByColumn(1); }, 0);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.first().startsWith("正在排序")) << seen.first().toStdString();
    EXPECT_TRUE(grid->groupColumns().isEmpty());
    EXPECT_EQ(grid->groupModel(), nullptr);
    EXPECT_FALSE(grid->isGroupPanelVisible());
    EXPECT_EQ(log->value(0, 0).toInt(), 1);

    runCancelling([&] { grid->groupByColumn(1); }, -1);
    EXPECT_EQ(grid->groupColumns(), QList<int>{1});
    ASSERT_NE(grid->groupModel(), nullptr);
    EXPECT_EQ(log->value(0, 1).toString(), "note 1");
    EXPECT_EQ(log->value(1, 1).toString(), "note 10");
}
