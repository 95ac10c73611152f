/*
 * Builds a shown window with one DataGrid over a four-row item table on SQLite or PostgreSQL, for
 * tests run once per engine. SetUp creates and fills the table, opens a data set ordered by code,
 * puts the grid on that data set and prepares it. run() drives the shared grid menu against that
 * grid, and layoutFile() and key() read back what the grid stored under the window's and grid's
 * object names. TearDown clears pending modals and destroys the window before the data set.
 */
#pragma once

// A window with one grid over a query of four items, on either engine.

#include "GridFixtures.h"
#include "core/Program.h"
#include "grid/LayoutFiles.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/GridMenu.h"
#include "grid/ui/GridPreparation.h"
#include "platform/ConnectionString.h"
#include "platform/IniFile.h"
#include "support/Modal.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Four items; the names hold 北京, 上海, 北 and nothing.
inline const char *const kRows[][5] = {
    {"A01", "北京", "10", "1.5", "2024-01-02 00:00:00"},
    {"A02", "上海", "20", "2.5", "2024-01-02 10:30:00"},
    {"A03", "北", "30", "3.5", "2024-01-03 00:00:00"},
    {"A04", "", "40", "4.5", "2024-01-04 00:00:00"},
};

// Collects column 0 of every record in record order; over the fixture's data set, ordered by code,
// that gives A01, A02, A03, A04.
inline QStringList codes(const db::RecordSet &records)
{
    QStringList out;
    for (int r = 0; r < records.recordCount(); ++r)
        out << records.value(r, 0).toString();
    return out;
}

// A window with one grid over a query of the items, on either engine.
class ItemGrid : public ::testing::TestWithParam<db::Engine> {
protected:
    TempDir dir;
    ScriptedUi scripted;
    db::Connection connection;
    std::unique_ptr<db::DataSet> items;
    std::unique_ptr<QWidget> window;
    DataGrid *grid = nullptr;

    void SetUp() override
    {
        setUi(&scripted);
        Program::instance().setProgramFolder(dir.path());
        QDir().mkpath(Program::instance().placementFolder());
        QString table;
        // Each engine gets its own column types (float and datetime on SQLite, double precision
        // and timestamp on PostgreSQL), while the insert below is the same for both.
        if (GetParam() == db::Engine::Sqlite) {
            const QString file = dir.file("items.mdb");
            db::sqlite::createFile(file, "pw");
            connection.open(connstr::accessClosed(file, "pw"));
            table = "create table item (code varchar(10), name varchar(20), qty integer, amount float, made datetime)";
        } else {
            const PgServer *pg = requirePg();
            // Without a PostgreSQL server SetUp returns here, leaving items, window and grid
            // unset.
            if (!pg)
                return;
            connection.open(connstr::sqlServer(pg->user, pg->password, createPgDatabase("grid"), pg->dataSource()));
            table = "create table item (code varchar(10), name varchar(20), qty integer, amount double precision,"
                    " made timestamp)";
        }
        connection.execute(table);
        for (const auto &row : kRows) {
            db::Params p;
            p.set("c", row[0]);
            p.set("n", row[1]);
            // Quantities and amounts are bound as numbers, and dates are parsed with the stated
            // format, e.g. "2024-01-02 10:30:00" for A02.
            p.set("q", QString(row[2]).toInt());
            p.set("a", QString(row[3]).toDouble());
            p.set("m", QDateTime::fromString(row[4], "yyyy-MM-dd HH:mm:ss"));
            connection.execute("insert into item values (:c, :n, :q, :a, :m)", p);
        }
        items = std::make_unique<db::DataSet>(&connection);
        items->setCommandText("select * from item order by code");
        items->open();

        window = std::make_unique<QWidget>();
        // The object names pick the layout file (w_Item_Manage1.ini in the placement folder) and
        // the grid's sections, which layoutFile() and key() read.
        window->setObjectName("w_Item_Manage1");
        grid = new DataGrid(window.get());
        grid->setObjectName("dxDBGrid1");
        grid->setColumns({{.fieldName = "code", .caption = "编号"},
                          {.fieldName = "name", .caption = "名称"},
                          {.fieldName = "qty", .caption = "数量"},
                          {.fieldName = "amount", .caption = "金额"},
                          {.fieldName = "made", .caption = "日期"}});
        grid->setDataSource(items.get());
        (new QVBoxLayout(window.get()))->addWidget(grid);
        window->show();
        prepareGrids(window.get());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        clearModals();
        // The window owns the grid, and the grid points at the data set, so the window has to go
        // first.
        window.reset();
        items.reset();
        setUi(nullptr);
    }

    void run(GridMenu::Command command)
    {
        GridMenu *menu = GridMenu::shared();
        menu->popupFor(grid, window->mapToGlobal(QPoint(20, 40)));
        // The popup decides which commands the grid offers, so a command hidden for this grid
        // fails the test here, before it is triggered.
        ASSERT_TRUE(menu->action(command)->isVisible());
        menu->close();
        menu->action(command)->trigger();
        // Every answer queued on scripted must have been used up by the command.
        EXPECT_TRUE(allModalsServed());
    }
    QString layoutFile() const { return LayoutFiles::layoutFile(Program::instance().placementFolder(), "w_Item_Manage1"); }
    // Reads one key of the grid's sort section; "-" comes back when the key is absent.
    QString key(const QString &name) const { return IniFile(layoutFile()).readString("dxDBGrid1_SortFields", name, "-"); }
};


// Names each instantiation after its engine.
inline std::string engineName(const ::testing::TestParamInfo<db::Engine> &info)
{
    return info.param == db::Engine::Sqlite ? "SQLCipher" : "PostgreSQL";
}

}  // namespace
