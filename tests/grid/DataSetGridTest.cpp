/*
 * Tests DataGrid bound to a db::DataSet over a real query instead of an in-memory table. The
 * fixture points the program folder at a temp dir and creates an encrypted database file holding a
 * sysuser table of three users. It opens a query sorted by user_code and shows a grid named
 * dxDBGrid1, keyed on user_code, inside a window named w_User_Manage1. The tests check masked
 * passwords and check boxes, the current row across requery and locate, and the shared GridMenu's
 * restore-defaults action, which rewrites that window's layout file.
 */
#include "GridWindows.h"
#include "grid/RecordSetModel.h"
#include "grid/ui/GridMenu.h"
#include "grid/ui/GridPreparation.h"
#include "platform/ConnectionString.h"
#include "platform/IniFile.h"
#include "support/TestEnv.h"

#include <QTableView>
#include <gtest/gtest.h>

namespace {

// A window over a query of an encrypted Access stand-in file, as the management
// windows show their tables.
class DataSetGrid : public ::testing::Test {
protected:
    TempDir dir;
    db::Connection connection;
    std::unique_ptr<db::DataSet> users;
    std::unique_ptr<QWidget> window;
    DataGrid *grid = nullptr;

    void SetUp() override
    {
        // The program folder decides where layout files are kept, so pointing it at the temp dir
        // keeps each run's files apart.
        Program::instance().setProgramFolder(dir.path());
        QDir().mkpath(placement());
        const QString file = dir.file("console.mdb");
        db::sqlite::createFile(file, "pw");
        connection.open(connstr::accessClosed(file, "pw"));
        connection.executeBatch(
            "create table sysuser (user_code char(10), user_name varchar(20), user_password varchar(20),"
            " user_enabled bit);"
            "insert into sysuser values ('A01', '张三', 'ABC', 1);"
            "insert into sysuser values ('A02', '李四', null, 0);"
            "insert into sysuser values ('A03', '王五', 'QWERTYUIOPASDFGHJKL', 1);");
        users = std::make_unique<db::DataSet>(&connection);
        users->setCommandText("select * from sysuser order by user_code");
        users->open();

        window = std::make_unique<QWidget>();
        window->setObjectName("w_User_Manage1");
        // The window owns the grid, so grid is a raw pointer that is destroyed together with
        // window.
        grid = new DataGrid(window.get());
        grid->setObjectName("dxDBGrid1");
        grid->setKeyField("user_code");
        grid->setColumns({{.fieldName = "user_code", .caption = "编号"},
                          {.fieldName = "user_name", .caption = "姓名"},
                          {.fieldName = "user_password", .caption = "口令", .editor = GridColumn::Editor::Password},
                          {.fieldName = "user_enabled", .caption = "启用", .editor = GridColumn::Editor::CheckBox}});
        grid->setDataSource(users.get());
        window->resize(500, 300);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // A popup left open by a failing test, such as the grid menu, is closed before the window
        // goes away.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        window.reset();
        // The window, and with it the grid, is destroyed before the data set it shows.
        users.reset();
    }
    QModelIndex cell(int row, int column) { return grid->view()->model()->index(row, column); }
};

}  // namespace

TEST_F(DataSetGrid, ShowsTheQueryWithPasswordsMaskedAndCheckBoxes)
{
    EXPECT_EQ(grid->view()->model()->rowCount(), 3);
    EXPECT_EQ(cell(0, 1).data().toString(), "张三");
    // A fixed row of stars, whatever the length of the value; none for no password.
    EXPECT_EQ(cell(0, 2).data().toString(), "******");
    EXPECT_EQ(cell(1, 2).data().toString(), "");
    EXPECT_EQ(cell(2, 2).data().toString(), "******");
    users->setRecNo(1);
    users->setValue("user_password", QStringLiteral("    "));  // a padded empty column
    // A value of blanks only also counts as no password.
    EXPECT_EQ(cell(1, 2).data().toString(), "");
    EXPECT_EQ(cell(0, 3).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(cell(1, 3).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

TEST_F(DataSetGrid, FollowsTheCurrentRowAcrossARequery)
{
    clickCell(grid->view(), cell(2, 0));
    EXPECT_EQ(users->recNo(), 2);
    EXPECT_EQ(users->text("user_code"), "A03");
    // The new code A00 sorts first and shifts every existing row down by one, and after requery
    // the view must agree with wherever recNo lands.
    connection.execute("insert into sysuser values ('A00', '赵六', null, 0)");
    users->requery();
    EXPECT_EQ(grid->view()->model()->rowCount(), 4);
    EXPECT_EQ(grid->view()->currentIndex().row(), users->recNo());
    EXPECT_EQ(grid->selectedRows(), QList<int>{users->recNo()});
    users->locate("user_code", "A02");
    // After the insert, A02 sits at row 2, and locate moves the view there.
    EXPECT_EQ(grid->view()->currentIndex().row(), 2);
    clickCell(grid->view(), cell(0, 1));
    clickCell(grid->view(), cell(3, 1), Qt::ControlModifier);
    EXPECT_EQ(grid->selectedRows(), (QList<int>{0, 3}));
    // After the Ctrl+click on row 3, the current record is the row clicked last, A03.
    EXPECT_EQ(users->text("user_code"), "A03");
}

TEST_F(DataSetGrid, RestoringDefaultsResetsTheSortSettingsOfTheGridsColumns)
{
    prepareGrids(window.get());
    const QString layoutFile = layoutFileOf("w_User_Manage1");
    IniFile ini(layoutFile);
    const QString section = "dxDBGrid1_SortFields";
    // Seeds the sort section as a saved user choice; old_field names no column of this grid.
    ini.writeStrings(section, {{"DefaultSort", "user_name DESC,user_code"},
                               {"user_code_NO", "2"}, {"user_code_SORT", "1"}, {"user_code_SORTTYPE", ""},
                               {"user_name_NO", "1"}, {"user_name_SORT", "1"}, {"user_name_SORTTYPE", "降序"},
                               {"old_field_NO", "3"}, {"old_field_SORT", "0"}, {"old_field_SORTTYPE", ""}});
    GridMenu *menu = GridMenu::shared();
    QStringList applied;
    // Records each sort text the menu applies and checks that it targets this grid's data set.
    menu->setSortApplier([&](db::DataSet &dataSet, const QString &sort) {
        EXPECT_EQ(&dataSet, users.get());
        applied << sort;
    });
    grid->setColumnWidth(1, 250);

    rightClick(grid->view()->viewport(), QPoint(10, 10));
    ASSERT_TRUE(menu->isVisible());
    EXPECT_TRUE(menu->action(GridMenu::SortDatabase)->isVisible());
    EXPECT_TRUE(menu->action(GridMenu::Filter)->isVisible());
    // For a data-set grid the database sort and the filter are shown, but the in-memory sort is
    // not.
    EXPECT_FALSE(menu->action(GridMenu::SortMemory)->isVisible());
    menu->close();
    menu->action(GridMenu::RestoreDefaults)->trigger();
    // The applier is cleared because the menu is shared and the lambda captures this test's
    // locals.
    menu->setSortApplier({});

    // Restoring defaults brings the 250-pixel width back to 80.
    EXPECT_EQ(grid->columnWidth(1), 80);
    // The saved DefaultSort value is applied exactly as stored.
    EXPECT_EQ(applied, QStringList{"user_name DESC,user_code"});
    // Only the keys of this grid's columns are removed; the old_field keys, which name no column,
    // remain.
    EXPECT_EQ(ini.keys(section), (QStringList{"old_field_NO", "old_field_SORT", "old_field_SORTTYPE"}));
}
