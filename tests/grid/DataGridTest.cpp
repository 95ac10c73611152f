/*
 * Exercises DataGrid, the table widget that shows a db::MemTable through its model. The
 * GridOverUsers fixture binds an eight-row user table with the userColumns design, shows the grid
 * and lets pending events run. Each test then drives the grid with clicks and key presses and
 * checks both the view and the record set. The tests cover the default state, keeping the view's
 * current row and the record number in step, multi-row selection, masked and check-box columns,
 * editing, column widths and layouts, a large table, and Chinese sorting.
 */
#include "GridFixtures.h"
#include "grid/RecordSetModel.h"
#include "grid/ui/DataGrid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

struct GridOverUsers : ::testing::Test {
    std::unique_ptr<db::MemTable> users = makeUsers(8);
    std::unique_ptr<DataGrid> grid = std::make_unique<DataGrid>();
    void SetUp() override
    {
        grid->setObjectName("dxDBGrid1");
        grid->setColumns(userColumns());
        grid->setDataSource(users.get());
        grid->resize(500, 300);
        grid->show();
        // Processing events after show lets layout and the first current-row sync finish before
        // any test reads sizes or positions.
        QApplication::processEvents();
    }
    // The grid is destroyed here, while the users table it is bound to still exists.
    void TearDown() override { grid.reset(); }
    QTableView *view() { return grid->view(); }
    // Finds a cell by field name through columnIndex, so the tests do not depend on the column
    // order of userColumns.
    QModelIndex cell(int row, const char *field) { return grid->model()->index(row, grid->columnIndex(field)); }
};

}  // namespace

TEST_F(GridOverUsers, StartsWithDefaults)
{
    EXPECT_EQ(grid->tag(), 0);
    // Tag is also readable as a Qt property and gives the same value as tag().
    EXPECT_EQ(grid->property("Tag").toInt(), 0);
    EXPECT_EQ(grid->popupMenu(), nullptr);
    EXPECT_FALSE(grid->isEditable());
    EXPECT_EQ(grid->columnCount(), 5);
    // Column 1 starts at a width of 100 pixels.
    EXPECT_EQ(view()->horizontalHeader()->sectionSize(1), 100);

    // Declaring the columns again starts from the design.
    grid->moveColumn(4, 0);
    grid->setColumnVisible(1, false);
    grid->setColumns(userColumns());
    EXPECT_EQ(grid->displayPosition(4), 4);
    EXPECT_TRUE(grid->isColumnVisible(1));
}

TEST_F(GridOverUsers, CurrentRowFollowsTheRecordSetBothWays)
{
    EXPECT_EQ(view()->currentIndex().row(), 0);
    // Moving the record set's position moves the view's current index and makes that row the only
    // selected row.
    users->setRecNo(5);
    EXPECT_EQ(view()->currentIndex().row(), 5);
    EXPECT_EQ(grid->selectedRows(), QList<int>{5});

    // The opposite direction: a click or an arrow key in the view sets recNo.
    clickCell(view(), cell(2, "user_name"));
    EXPECT_EQ(users->recNo(), 2);
    EXPECT_EQ(grid->currentRow(), 2);
    pressKey(view(), Qt::Key_Down);
    EXPECT_EQ(users->recNo(), 3);

    // After the current record is deleted, the model shrinks to 7 rows and the view's current row
    // follows wherever recNo now points.
    users->removeCurrent();
    EXPECT_EQ(view()->model()->rowCount(), 7);
    EXPECT_EQ(view()->currentIndex().row(), users->recNo());
}

TEST_F(GridOverUsers, SelectsSeveralRows)
{
    clickCell(view(), cell(1, "user_code"));
    // Ctrl+click adds rows to the selection and also moves the current record to the row clicked
    // last.
    clickCell(view(), cell(3, "user_code"), Qt::ControlModifier);
    clickCell(view(), cell(6, "user_code"), Qt::ControlModifier);
    EXPECT_EQ(grid->selectedRows(), (QList<int>{1, 3, 6}));
    EXPECT_EQ(users->recNo(), 6);
    // Shift+click from row 6 to row 4 adds the range 4 to 6, merged with the earlier rows 1 and 3
    // and returned in ascending order.
    clickCell(view(), cell(4, "user_code"), Qt::ShiftModifier);
    EXPECT_EQ(grid->selectedRows(), (QList<int>{1, 3, 4, 5, 6}));
}

TEST_F(GridOverUsers, ShowsPasswordsAsStarsAndTogglesCheckBoxesWhenEditable)
{
    // The password cell shows a fixed six stars, and the enabled column is a check box whose state
    // comes from CheckStateRole.
    EXPECT_EQ(cell(1, "user_password").data().toString(), "******");
    EXPECT_EQ(cell(1, "user_enabled").data(Qt::CheckStateRole).toInt(), Qt::Checked);

    clickCell(view(), cell(1, "user_enabled"));
    pressKey(view(), Qt::Key_Space);
    EXPECT_EQ(users->value(1, 3), QVariant(1));  // read-only grid

    grid->setEditable(true);
    // Once the grid is editable, the same key toggles field 3 of row 1 from 1 to 0, and the change
    // is written straight to the record set.
    pressKey(view(), Qt::Key_Space);
    EXPECT_EQ(users->value(1, 3), QVariant(0));
}

TEST_F(GridOverUsers, WritesTypedValuesToTheRecordSet)
{
    grid->setEditable(true);
    clickCell(view(), cell(2, "user_name"));
    // F2 opens a QLineEdit editor inside the viewport, and Return commits it.
    pressKey(view(), Qt::Key_F2);
    auto *editor = view()->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText("王五");
    pressKey(editor, Qt::Key_Return);
    QApplication::processEvents();  // the editor commits through a queued call
    // Flushing deferred deletes destroys the closed editor, so the later findChild finds only the
    // new one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(users->value(2, 1).toString(), "王五");

    clickCell(view(), cell(3, "user_password"));  // another row: a click on the selected row edits later
    pressKey(view(), Qt::Key_F2);
    editor = view()->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // The password editor masks its input but holds the real value, unlike the stars shown in the
    // cell.
    EXPECT_EQ(editor->echoMode(), QLineEdit::Password);
    EXPECT_EQ(editor->text(), "SECRET");
}

TEST_F(GridOverUsers, KeepsTheWidthOfAHiddenColumn)
{
    grid->setColumnWidth(1, 150);
    // Hiding keeps the width set before, so columnWidth still reports 150 and showing the column
    // again restores it in the header.
    grid->setColumnVisible(1, false);
    EXPECT_FALSE(grid->isColumnVisible(1));
    EXPECT_EQ(grid->columnWidth(1), 150);
    grid->setColumnVisible(1, true);
    EXPECT_EQ(view()->horizontalHeader()->sectionSize(1), 150);
}

TEST_F(GridOverUsers, AppliesALayoutByColumnNames)
{
    GridLayout layout;
    // Layout entries are matched by field name: gone_field names no column and is skipped, while
    // user_level and user_code move to the front in the listed order.
    layout.columns = {{"user_level", 33, true, Qt::AlignHCenter, Qt::AlignRight},
                      {"gone_field", 10, true, Qt::AlignLeft, Qt::AlignLeft},
                      {"user_code", 44, false, Qt::AlignLeft, Qt::AlignLeft}};
    layout.recordIndicator = true;
    grid->applyLayout(layout);
    EXPECT_EQ(grid->displayPosition(4), 0);
    EXPECT_EQ(grid->displayPosition(0), 1);
    EXPECT_EQ(grid->displayPosition(1), 2);  // not named: keeps its order behind
    EXPECT_EQ(grid->columnWidth(4), 33);
    EXPECT_FALSE(grid->isColumnVisible(0));
    EXPECT_EQ(grid->columnAlignment(4), Qt::AlignHCenter);
    EXPECT_TRUE(grid->isRecordIndicatorVisible());

    // layout() returns all five columns in display order, so the applied entries come first and
    // gone_field is absent.
    GridLayout back = grid->layout();
    ASSERT_EQ(back.columns.size(), 5u);
    EXPECT_EQ(back.columns[0], (GridLayout::Column{"user_level", 33, true, Qt::AlignHCenter, Qt::AlignRight}));
    EXPECT_EQ(back.columns[1], (GridLayout::Column{"user_code", 44, false, Qt::AlignLeft, Qt::AlignLeft}));
}

// The data source is bound only after showing, so the widget count taken first is a baseline, and
// binding must not add child widgets per row.
TEST(DataGridSize, OpensAHundredThousandRowsWithoutAWidgetPerRow)
{
    db::MemTable rows;
    rows.setFields({{"code", db::FieldKind::WideText, 0}, {"amount", db::FieldKind::Float, 0}});
    for (int i = 0; i < 100000; ++i)
        rows.append({QString::number(i), i * 0.5});
    rows.first();
    DataGrid grid;
    grid.setColumns({{.fieldName = "code", .caption = "编号"}, {.fieldName = "amount", .caption = "金额"}});
    grid.resize(600, 400);
    grid.show();
    QApplication::processEvents();
    const auto before = grid.findChildren<QWidget *>().size();
    grid.setDataSource(&rows);
    QApplication::processEvents();
    EXPECT_EQ(grid.view()->model()->rowCount(), 100000);
    rows.setRecNo(99999);
    QApplication::processEvents();
    EXPECT_EQ(grid.view()->currentIndex().row(), 99999);
    // Moving to the last record scrolls the view so that a row near the end sits in the middle of
    // the viewport.
    EXPECT_EQ(grid.view()->rowAt(grid.view()->viewport()->height() / 2) > 99000, true);
    EXPECT_EQ(grid.findChildren<QWidget *>().size(), before);
}

// Chinese texts as users expect them: by pinyin, after a click on the caption and in
// the column filter's value list.
TEST_F(GridOverUsers, ChineseTextsSortByPinyin)
{
    // A duplicated name, names starting with digits and a name starting with a Latin letter test
    // ties and mixed scripts.
    const QStringList names = {"深圳分店", "北京分店", "上海分店", "北京分店", "重庆分店", "Z分店", "10号店", "9号店"};
    for (int row = 0; row < names.size(); ++row) {
        users->setRecNo(row);
        users->setValue("user_name", names[row]);
    }
    const auto shown = [this] {
        QStringList list;
        for (int row = 0; row < view()->model()->rowCount(); ++row)
            list << cell(row, "user_name").data().toString() + ":" + cell(row, "user_level").data().toString();
        return list;
    };
    QHeaderView *header = view()->horizontalHeader();
    // A point 20 pixels into header section 1, the user_name caption.
    const QPoint caption(header->sectionViewportPosition(1) + 20, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, caption);
    // Digits compare as text, so 10号店 comes before 9号店, and the two equal names keep their
    // original row order, 1 before 3.
    EXPECT_EQ(shown(), QStringList({"10号店:6", "9号店:7", "北京分店:1", "北京分店:3", "重庆分店:4", "上海分店:2",
                                    "深圳分店:0", "Z分店:5"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, caption);
    // A second click reverses the order, yet the equal names still keep row 1 before row 3.
    EXPECT_EQ(shown(), QStringList({"Z分店:5", "深圳分店:0", "上海分店:2", "重庆分店:4", "北京分店:1", "北京分店:3",
                                    "9号店:7", "10号店:6"}));
    grid->setColumnFilterEnabled(true);
    // The filter's value list is sorted the same way and holds each distinct name once.
    EXPECT_EQ(grid->columnValues(1),
              QStringList({"10号店", "9号店", "北京分店", "重庆分店", "上海分店", "深圳分店", "Z分店"}));
}
