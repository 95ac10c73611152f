/*
 * Drives the grid's shared context menu, its header and footer menus, the column filter and the
 * column locks as a user would, through right clicks, caption clicks and drags on a TwoGridWindow.
 * Before each test the fixture points the program folder at a temporary directory, installs the
 * scripted UI, resets permissions and prepares both grids. GridMenu::shared returns one menu that
 * serves both grids, so its ticks and visible entries are recomputed each time it opens on a grid.
 * openOn must come before choose, which finds an entry by caption anywhere in the menu tree. The
 * data gives user i 级别 i, and 启用 0 when i is a multiple of 3.
 */
#include "GridWindows.h"
#include "grid/ui/GroupModel.h"
#include "grid/ui/ColumnFilterHeader.h"
#include "grid/ui/ColumnLock.h"
#include "grid/ui/GridMenu.h"
#include "grid/ui/GridOutput.h"
#include "grid/ui/GridPreparation.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Captions of a menu in order, "—" for separators, submenus in brackets, with hints.
QStringList entries(QMenu *menu)
{
    // Recurses into submenus, so the result mirrors the whole tree in one list; hints come from
    // the status tips.
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            out << "—";
            continue;
        }
        QString entry = a->text();
        if (!a->statusTip().isEmpty())
            entry += " (" + a->statusTip() + ")";
        if (a->menu())
            entry += " [" + entries(a->menu()).join(", ") + "]";
        out << entry;
    }
    return out;
}

QAction *byText(QMenu *menu, const QString &text)
{
    // Searches in action order, descending into each submenu where it appears, and returns the
    // first caption match or nullptr.
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction *inner = byText(a->menu(), text))
                return inner;
    }
    return nullptr;
}

class GridMenuTest : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedUi scripted;
    std::unique_ptr<TwoGridWindow> window;
    GridMenu *menu = nullptr;

    void SetUp() override
    {
        // The program folder and the scripted UI are set before the window is built, so the
        // window's preparation already sees them.
        Program::instance().setProgramFolder(dir.path());
        setUi(&scripted);
        // Default permission flags for each test; ShowsTheEntriesThatFitTheGridsDataSet switches
        // two of them off.
        Program::instance().permissions = PermissionFlags{};
        QDir().mkpath(placement());
        window = std::make_unique<TwoGridWindow>();
        window->show();
        prepareGrids(window.get());
        // Lets pending show and layout events run before the first click.
        QApplication::processEvents();
        menu = GridMenu::shared();
    }
    void TearDown() override
    {
        // Closes a menu left open by the test before the window goes, so no popup outlives it.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        window.reset();
        // The window is destroyed before the scripted UI is removed.
        setUi(nullptr);
    }

    // A right click on the grid's rows; the shared menu opens on the grid.
    void openOn(DataGrid *grid)
    {
        // A right click at (10, 10) in the rows. An ASSERT failure here ends only this helper; the
        // test goes on and fails its later checks.
        rightClick(grid->view()->viewport(), QPoint(10, 10));
        ASSERT_TRUE(menu->isVisible());
        ASSERT_EQ(menu->grid(), grid);
    }
    void choose(const QString &caption)
    {
        // A missing or disabled entry fails the test. The menu is closed before the trigger, so
        // the command runs with no popup open.
        QAction *a = byText(menu, caption);
        ASSERT_NE(a, nullptr) << caption.toStdString();
        ASSERT_TRUE(a->isEnabled()) << caption.toStdString();
        menu->close();
        a->trigger();
    }
    // A right click on the caption of a column; the header menu opens.
    QMenu *openHeaderMenu(DataGrid *grid, int column)
    {
        QHeaderView *header = grid->view()->horizontalHeader();
        // Five pixels into the column's section, so the event hits that column even after columns
        // move.
        QPoint pos(header->sectionViewportPosition(column) + 5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, header->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(header->viewport(), &event);
        // The header menu is separate from the shared menu and is kept by it.
        return menu->headerMenu();
    }
};

}  // namespace

TEST_F(GridMenuTest, OffersItsEntriesInOrderWithTheirHints)
{
    // In the expected list the two 数据集排序 entries differ only by their hints.
    EXPECT_EQ(menu->objectName(), "PopupMenu_dxDBGrid");
    const QStringList expected = {
        "编辑 [重复 (重复), 撤消 (撤消最后一步操作), —, 剪切 (剪切选择的内容至剪贴板), "
        "复制 (复制选择的内容到剪贴板), 粘贴 (粘贴剪贴板内容), 删除 (删除选择的内容), —, 全选 (选择全部内容)]",
        "—",
        "数据集排序 (ADO数据集排序)",
        "数据集排序 (内存表数据集排序)",
        "数据集过滤 (数据集过滤)",
        "数据打印 (根据网格形式打印报表)",
        "功能设置 (设置网络功能选项) [设置分组查询 (可以对网格进行分组查询), 分组全部展开/收缩 (分组全部展开/收缩), "
        "设置筛选功能 (可以对网格按列进行筛选操作), 设置自动检索功能 (可以对网格中的数据进行检索), "
        "设置多列排序功能 (设置后可以用[Shift+点击标题栏]实现多列排序), 显示记录指示器 (显示记录指示器), "
        "显示网格脚注摘要 (显示网格脚注摘要), 设置列锁定功能 (将网格中第一列或最后一列锁定) [左边列锁定 (左边一列锁定), "
        "右边列锁定 (右边一列锁定), —, 左右边列锁定 (左右边列锁定)], —, 载入全部数据 (载入全部数据), —, "
        "恢复默认设置 (恢复默认设置)]",
        "数据导出 [另存为Excel文件 (保存为Excel文件), 另存为HTML文件 (保存为HTML文件), 另存为XML文件 (另存为XML文件), "
        "另存为文本文件 (另存为文本文件), —, 导出为其他格式... (导出为其他格式...)]",
    };
    EXPECT_EQ(entries(menu), expected);
    EXPECT_EQ(menu->action(GridMenu::Copy)->shortcut(), QKeySequence("Ctrl+C"));
}

TEST_F(GridMenuTest, ShowsTheEntriesThatFitTheGridsDataSet)
{
    openOn(window->grid1);  // a memory table
    // A memory table offers only the memory-table sort; database sort and filter stay hidden.
    EXPECT_TRUE(menu->action(GridMenu::SortMemory)->isVisible());
    EXPECT_FALSE(menu->action(GridMenu::SortDatabase)->isVisible());
    EXPECT_FALSE(menu->action(GridMenu::Filter)->isVisible());
    EXPECT_TRUE(menu->exportMenu()->menuAction()->isVisible());
    EXPECT_TRUE(menu->action(GridMenu::Print)->isVisible());
    menu->close();

    // With the export and print permissions off and a closed data set, no sort, export or print
    // entry shows.
    Program::instance().permissions.gridExport = false;
    Program::instance().permissions.gridPrint = false;
    db::DataSet closed;
    window->grid2->setDataSource(&closed);
    openOn(window->grid2);
    EXPECT_FALSE(menu->action(GridMenu::SortMemory)->isVisible());
    EXPECT_FALSE(menu->action(GridMenu::SortDatabase)->isVisible());
    EXPECT_FALSE(menu->exportMenu()->menuAction()->isVisible());
    EXPECT_FALSE(menu->action(GridMenu::Print)->isVisible());
    menu->close();
    // grid2 outlives the local data set, so it must not keep a pointer to it.
    window->grid2->setDataSource(nullptr);
}

TEST_F(GridMenuTest, TicksFollowTheGridAndTheBuiltInSwitchesWork)
{
    openOn(window->grid1);
    EXPECT_FALSE(menu->action(GridMenu::RecordIndicator)->isChecked());
    // Each chosen switch is read back through the grid's own getters.
    choose("显示记录指示器");
    EXPECT_TRUE(window->grid1->isRecordIndicatorVisible());
    choose("设置自动检索功能");
    EXPECT_TRUE(window->grid1->incrementalSearch());

    openOn(window->grid2);  // ticks are the other grid's
    EXPECT_FALSE(menu->action(GridMenu::RecordIndicator)->isChecked());
    EXPECT_FALSE(menu->action(GridMenu::IncrementalSearch)->isChecked());
    menu->close();
    openOn(window->grid1);
    // Back on grid1 its ticks return, because the menu reads them from the grid at every opening.
    EXPECT_TRUE(menu->action(GridMenu::RecordIndicator)->isChecked());
    EXPECT_TRUE(menu->action(GridMenu::IncrementalSearch)->isChecked());
    choose("设置分组查询");
    EXPECT_TRUE(window->grid1->isGroupPanelVisible());
    EXPECT_TRUE(window->grid1->groupPanel()->isVisible());
    EXPECT_TRUE(menu->action(GridMenu::GroupPanel)->isChecked());
    window->grid1->setGroupPanelVisible(false);  // the group caption stays as it was
    choose("设置多列排序功能");
    EXPECT_TRUE(window->grid1->multiColumnSort());
    choose("显示网格脚注摘要");
    EXPECT_TRUE(window->grid1->footer()->isVisible());
    openOn(window->grid1);
    EXPECT_TRUE(menu->action(GridMenu::FooterSummary)->isChecked());
    EXPECT_FALSE(menu->action(GridMenu::LoadAllRecords)->isChecked());
    choose("载入全部数据");
    EXPECT_TRUE(window->grid1->loadAllRecords());
    openOn(window->grid1);
    choose("载入全部数据");  // off again: the footer goes too
    EXPECT_FALSE(window->grid1->loadAllRecords());
    EXPECT_FALSE(window->grid1->isFooterVisible());
}

TEST_F(GridMenuTest, HeaderSortingGroupingAndFooterSummaries)
{
    DataGrid *grid = window->grid1;
    // User names in record order, read from field 1 of the shared table, so they reflect the data
    // set's own sort.
    auto names = [&] {
        QStringList out;
        for (int r = 0; r < window->users->recordCount(); ++r)
            out << window->users->value(r, 1).toString();
        return out;
    };
    // A caption click sorts; a second click turns the order round.
    QHeaderView *header = grid->view()->horizontalHeader();
    // Press and release on the section at half the header's height, as a caption click.
    auto click = [&](int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QPoint pos(header->sectionViewportPosition(column) + 5, header->height() / 2);
        sendMouse(header->viewport(), QEvent::MouseButtonPress, pos, Qt::LeftButton, modifiers);
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        sendMouse(header->viewport(), QEvent::MouseButtonRelease, pos, Qt::LeftButton, modifiers);
        QApplication::restoreOverrideCursor();
    };
    // Sorted descending by 姓名 first, so one click turning the order round puts 用户0 first.
    grid->sortByColumn(1, Qt::DescendingOrder);
    EXPECT_EQ(names().first(), "用户5");
    click(1);
    EXPECT_EQ(names().first(), "用户0");
    // Multi-column: enabled (用户 1,4 have 1; 0,3 have 0 ...), then 级别 descending inside.
    grid->setMultiColumnSort(true);
    // 启用 ascending, then 级别 descending added as a second key. Users 3 and 0 have 启用 0 and come
    // first by level; the rest follow by levels 5, 4, 2 and 1.
    grid->sortByColumn(3, Qt::AscendingOrder);
    grid->sortByColumn(4, Qt::DescendingOrder, true);
    EXPECT_EQ(names(), (QStringList{"用户3", "用户0", "用户5", "用户4", "用户2", "用户1"}));

    // The header menu: sort entries only with load all records, ticked by the grid.
    grid->setLoadAllRecords(true);
    QMenu *headerMenu = menu->buildHeaderMenu(grid, 4);
    // 降序排序 is ticked because 级别 is currently sorted descending.
    EXPECT_TRUE(byText(headerMenu, "降序排序")->isChecked());
    EXPECT_TRUE(byText(headerMenu, "降序排序")->isVisible());
    // Ascending on 级别 alone orders users 0 to 5, so the 启用 key is dropped.
    byText(headerMenu, "升序排序")->trigger();
    EXPECT_EQ(names(), (QStringList{"用户0", "用户1", "用户2", "用户3", "用户4", "用户5"}));
    byText(headerMenu, "根据该列分组")->trigger();
    EXPECT_EQ(grid->groupColumns(), QList<int>{4});
    EXPECT_TRUE(grid->groupPanel()->text().contains("级别"));
    delete headerMenu;
    headerMenu = menu->buildHeaderMenu(grid, 4);
    EXPECT_FALSE(byText(headerMenu, "根据该列分组")->isEnabled());  // already grouped
    delete headerMenu;

    // Footer menu: kinds by field kind; the footer shows the summary.
    QMenu *footer = menu->buildFooterMenu(grid, 4);
    // A number column offers every kind; the menu ends with a separator.
    EXPECT_EQ(entries(footer), (QStringList{"无[None]", "累计值[Sum]", "最小值[Min]", "最大值[Max]", "计数值[Count]",
                                            "平均值[Avg]", "—"}));
    EXPECT_TRUE(byText(footer, "无[None]")->isChecked());
    byText(footer, "累计值[Sum]")->trigger();
    // Sum of 级别 over six users: 0+1+2+3+4+5 = 15.
    EXPECT_EQ(grid->footerText(4), "15");
    delete footer;
    footer = menu->buildFooterMenu(grid, 1);  // a text column: no sum, min, max, avg
    EXPECT_FALSE(byText(footer, "累计值[Sum]")->isEnabled());
    EXPECT_FALSE(byText(footer, "最大值[Max]")->isEnabled());
    EXPECT_TRUE(byText(footer, "计数值[Count]")->isEnabled());
    byText(footer, "计数值[Count]")->trigger();
    // Count works on a text column: six records.
    EXPECT_EQ(grid->footerText(1), "6");
    delete footer;
    grid->setFooterSummary(4, GridColumn::Summary::Avg);
    // Average of 级别: 15 / 6 = 2.5.
    EXPECT_EQ(grid->footerText(4), "2.5");

    // All of it is kept in the layout.
    grid->setFooterVisible(true);
    // The layout names columns by field and stores two footer summaries, on 级别 and 姓名.
    const GridLayout layout = grid->layout();
    EXPECT_EQ(layout.groupColumns, QStringList{"user_level"});
    EXPECT_EQ(layout.footerSummaries.size(), 2u);
    EXPECT_TRUE(layout.loadAll);
    // Round trip through toEntries with a lookup that matches keys exactly; a missing key gives an
    // empty string.
    auto restored = GridLayout::fromEntries([&](const QString &key) {
        for (const auto &[k, v] : layout.toEntries())
            if (k == key)
                return v;
        return QString();
    });
    ASSERT_TRUE(restored);
    EXPECT_EQ(*restored, layout);
}

TEST_F(GridMenuTest, CaptionDraggedOntoTheGroupPanelGroupsByItsColumn)
{
    DataGrid *grid = window->grid1;
    grid->setLoadAllRecords(true);
    QHeaderView *header = grid->view()->horizontalHeader();
    // Logical indices in visual order, used to prove that drags onto the group panel leave the
    // column order alone.
    auto visualOrder = [&] {
        QStringList out;
        for (int v = 0; v < header->count(); ++v)
            out << QString::number(header->logicalIndex(v));
        return out;
    };
    // Presses on the caption, moves to the centre of the target mapped into the header's viewport,
    // and releases there.
    auto drag = [&](int column, QWidget *target) {
        const QPoint from(header->sectionViewportPosition(column) + 5, header->height() / 2);
        const QPoint to = header->viewport()->mapFromGlobal(target->mapToGlobal(target->rect().center()));
        sendMouse(header->viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton);
        QTest::mouseMove(header->viewport(), to);
        sendMouse(header->viewport(), QEvent::MouseButtonRelease, to, Qt::LeftButton);
    };
    drag(4, grid->groupPanel());  // the panel is hidden: no group (the column may move)
    EXPECT_TRUE(grid->groupColumns().isEmpty());
    // The order is taken after the first drag, since that drag may have moved the column.
    const QStringList order = visualOrder();

    grid->setGroupPanelVisible(true);
    QApplication::processEvents();
    drag(4, grid->groupPanel());
    EXPECT_EQ(grid->groupColumns(), QList<int>{4});
    EXPECT_TRUE(grid->groupPanel()->text().contains("级别"));
    // A second column adds an inner group level after the first.
    drag(1, grid->groupPanel());
    EXPECT_EQ(grid->groupColumns(), (QList<int>{4, 1}));
    EXPECT_EQ(visualOrder(), order);  // the columns kept their places
    drag(2, grid->view()->viewport());  // dropped on the rows: no group
    EXPECT_EQ(grid->groupColumns(), (QList<int>{4, 1}));
}

TEST_F(GridMenuTest, AlternatesTheGroupCaptionWhileTheGroupPanelShows)
{
    openOn(window->grid1);
    // Without a group panel, the expand/collapse entry is hidden.
    EXPECT_FALSE(menu->action(GridMenu::ExpandCollapseGroups)->isVisible());
    menu->close();
    window->grid1->setGroupPanelVisible(true);
    QStringList captions;
    for (int i = 0; i < 3; ++i) {
        openOn(window->grid1);
        EXPECT_TRUE(menu->action(GridMenu::ExpandCollapseGroups)->isVisible());
        captions << menu->action(GridMenu::ExpandCollapseGroups)->text();
        menu->close();
    }
    // The caption alternates at each opening, starting with expand; the hint keeps the expand
    // text.
    EXPECT_EQ(captions, (QStringList{"分组全部展开", "分组全部收缩", "分组全部展开"}));
    EXPECT_EQ(menu->action(GridMenu::ExpandCollapseGroups)->statusTip(), "分组全部展开");
}

TEST_F(GridMenuTest, EditsTheFocusedEditor)
{
    // A line edit on the window takes the focus; the edit entries must act on it and not on the
    // grid.
    auto *edit = new QLineEdit("甲乙丙", window.get());
    edit->show();
    window->activateWindow();
    edit->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    openOn(window->grid1);
    edit->setFocus();  // the right click moved the focus to the grid
    choose("全选");
    EXPECT_EQ(edit->selectedText(), "甲乙丙");
    openOn(window->grid1);
    edit->setFocus();
    choose("剪切");
    // Cut empties the edit and puts its text on the clipboard.
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "甲乙丙");
    openOn(window->grid1);
    edit->setFocus();
    choose("粘贴");
    EXPECT_EQ(edit->text(), "甲乙丙");
    // Selects the first character so that 删除 removes only that one.
    edit->setSelection(0, 1);
    openOn(window->grid1);
    edit->setFocus();
    choose("删除");
    EXPECT_EQ(edit->text(), "乙丙");
    openOn(window->grid1);
    edit->setFocus();
    // Undo brings back the text as it was before the delete.
    choose("撤消");
    EXPECT_EQ(edit->text(), "甲乙丙");
}

TEST_F(GridMenuTest, CopiesAndSelectsTheGridsRows)
{
    window->activateWindow();
    DataGrid *grid = window->grid2;
    grid->view()->setFocus();
    openOn(grid);
    choose("全选");
    // Select all marks every row of grid2, all three of them.
    EXPECT_EQ(grid->selectedRows(), (QList<int>{0, 1, 2}));
    grid->moveColumn(1, 0);
    openOn(grid);
    choose("复制");
    // After the move, the copy gives values in visual order, tab between columns and a plain line
    // feed between rows, with none after the last row.
    EXPECT_EQ(QApplication::clipboard()->text(), "0\tU00000\n1\tU00001\n2\tU00002");
}

TEST_F(GridMenuTest, HeaderMenuWorksOnTheClickedColumn)
{
    DataGrid *grid = window->grid1;
    QMenu *header = openHeaderMenu(grid, 1);
    ASSERT_NE(header, nullptr);
    // Right clicking column 1's caption opens the header menu, not the shared menu.
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(byText(header, "升序排序")->isVisible());  // load all records is off
    EXPECT_FALSE(byText(header, "降序排序")->isVisible());
    QStringList captions;
    for (QAction *a : header->actions())
        captions << (a->isSeparator() ? "—" : a->text());
    EXPECT_EQ(captions, (QStringList{"升序排序", "降序排序", "—", "根据该列分组", "移去该列", "列选择器...", "—",
                                     "记录对齐方式", "标题对齐方式", "增加列宽", "最适当的列宽", "—",
                                     "最适当的列宽(全部列)"}));
    // Entry 7 is the record-alignment submenu and entry 8 the caption-alignment one; the text
    // column 1 starts left-aligned.
    EXPECT_TRUE(byText(header->actions()[7]->menu(), "左对齐")->isChecked());
    byText(header, "增加列宽")->trigger();
    // One widening step on the clicked column gives a width of 110.
    EXPECT_EQ(grid->columnWidth(1), 110);
    byText(header->actions()[7]->menu(), "居中对齐")->trigger();
    EXPECT_EQ(grid->columnAlignment(1), Qt::AlignHCenter);
    byText(header->actions()[8]->menu(), "右对齐")->trigger();
    EXPECT_EQ(grid->headerAlignment(1), Qt::AlignRight);
    byText(header, "列选择器...")->trigger();
    EXPECT_TRUE(grid->isColumnChooserVisible());
    byText(header, "移去该列")->trigger();
    EXPECT_FALSE(grid->isColumnVisible(1));
    header->close();

    grid->setLoadAllRecords(true);
    header = openHeaderMenu(grid, 4);
    EXPECT_TRUE(byText(header, "升序排序")->isVisible());
    // Ticked because the column chooser opened earlier is still showing.
    EXPECT_TRUE(byText(header, "列选择器...")->isChecked());
    EXPECT_TRUE(byText(header->actions()[7]->menu(), "右对齐")->isChecked());  // a number column
    header->close();
}

TEST_F(GridMenuTest, RestoresTheDefaultLayout)
{
    DataGrid *grid = window->grid1;
    // The designed layout before any change, compared again after the restore.
    const GridLayout designed = grid->layout();
    grid->moveColumn(3, 0);
    grid->setColumnWidth(1, 222);
    grid->setColumnVisible(0, false);
    grid->setRecordIndicatorVisible(true);
    openOn(grid);
    choose("恢复默认设置");
    EXPECT_EQ(grid->layout(), designed);
    openOn(grid);
    // The restore also hid the record indicator, so its entry is no longer ticked.
    EXPECT_FALSE(menu->action(GridMenu::RecordIndicator)->isChecked());
    menu->close();

    // Without a default layout file nothing changes.
    QFile::remove(defaultFileOf("w_Test_Manage1"));
    grid->setColumnWidth(1, 99);
    openOn(grid);
    choose("恢复默认设置");
    // The width stays 99 because no default file is left to restore from.
    EXPECT_EQ(grid->columnWidth(1), 99);
}

namespace {

// The rows the view shows: group captions, "footer:<sum of 级别>" for group footers, and
// the names of records.
QStringList shownRows(DataGrid *grid)
{
    QStringList rows;
    QAbstractItemModel *model = grid->view()->model();
    GroupModel *groups = grid->groupModel();
    for (int r = 0; r < model->rowCount(); ++r) {
        // Rows are told apart only when a group model exists; otherwise each row is a record,
        // shown by 姓名 in column 1.
        if (groups && groups->rowKind(r) == GroupModel::RowKind::Group)
            rows << groups->caption(r);
        else if (groups && groups->rowKind(r) == GroupModel::RowKind::Footer)
            rows << "footer:" + model->index(r, 4).data().toString();
        else
            rows << model->index(r, 1).data().toString();
    }
    return rows;
}

QPoint rowCenter(DataGrid *grid, int row)
{
    // The centre of the row's cell in column 1, where clicks land.
    return grid->view()->visualRect(grid->view()->model()->index(row, 1)).center();
}

}  // namespace

TEST_F(GridMenuTest, GroupRowsOpenAndCloseWithTheirFootersSums)
{
    DataGrid *grid = window->grid1;
    // 启用 is 0 for users 0 and 3, 1 for the others; 级别 is the user's number.
    QMenu *header = openHeaderMenu(grid, 3);
    byText(header, "根据该列分组")->trigger();
    header->close();
    ASSERT_NE(grid->groupModel(), nullptr);
    EXPECT_EQ(shownRows(grid), (QStringList{"启用: 0 (2)", "启用: 1 (4)"}));  // closed at first

    // Group footers need a summary on 级别 and the footer switched on.
    grid->setFooterSummary(4, GridColumn::Summary::Sum);
    openOn(grid);
    choose("显示网格脚注摘要");
    // The caption alternates at every opening of the menu; the entry does what it reads.
    const auto chooseGroupEntry = [&](const QString &caption) {
        // At most two openings are needed, since the caption alternates; choose's return ends the
        // lambda once the wanted caption shows.
        for (int i = 0; i < 2; ++i) {
            openOn(grid);
            if (menu->action(GridMenu::ExpandCollapseGroups)->text() == caption)
                return choose(caption);
            menu->close();
        }
        ADD_FAILURE() << "no " << caption.toStdString();
    };
    chooseGroupEntry("分组全部展开");
    // Group 0 holds users 0 and 3 (level sum 0+3 = 3) and group 1 holds users 1, 2, 4 and 5 (sum
    // 12); the grid footer sums all to 15.
    EXPECT_EQ(shownRows(grid), (QStringList{"启用: 0 (2)", "用户0", "用户3", "footer:3", "启用: 1 (4)", "用户1", "用户2",
                                            "用户4", "用户5", "footer:12"}));
    EXPECT_EQ(grid->footerText(4), "15");
    chooseGroupEntry("分组全部收缩");
    EXPECT_EQ(shownRows(grid), (QStringList{"启用: 0 (2)", "启用: 1 (4)"}));

    // A click on a group row opens it; a click on a record makes it the current record.
    QWidget *viewport = grid->view()->viewport();
    // Row 1 is the second group's caption, and clicking it opens only that group.
    sendMouse(viewport, QEvent::MouseButtonPress, rowCenter(grid, 1), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, rowCenter(grid, 1), Qt::LeftButton);
    EXPECT_EQ(shownRows(grid), (QStringList{"启用: 0 (2)", "启用: 1 (4)", "用户1", "用户2", "用户4", "用户5", "footer:12"}));
    // View row 4 is 用户4, which is record 4 in the grouped order 0, 3, 1, 2, 4, 5.
    clickCell(grid->view(), grid->view()->model()->index(4, 1));
    EXPECT_EQ(window->users->recNo(), 4);
    EXPECT_EQ(grid->currentRow(), 4);
    // Shift extends the selection from row 4 to row 5.
    clickCell(grid->view(), grid->view()->model()->index(5, 1), Qt::ShiftModifier);
    EXPECT_EQ(grid->selectedRows(), (QList<int>{4, 5}));
    // The current record moved into a closed group: its group row becomes the current row.
    // (Grouping ordered the records by 启用: 用户0, 用户3, then the others.)
    window->users->setRecNo(1);
    // Record 1 is 用户3, inside the closed first group, so view row 0 becomes current.
    EXPECT_EQ(grid->view()->currentIndex().row(), 0);

    // A group footer's menu sets the group summary; the grid footer keeps its own.
    rightClick(viewport, grid->view()->visualRect(grid->view()->model()->index(6, 4)).center());
    QMenu *footer = menu->footerMenu();
    ASSERT_NE(footer, nullptr);
    EXPECT_TRUE(byText(footer, "累计值[Sum]")->isChecked());
    byText(footer, "最大值[Max]")->trigger();
    footer->close();
    // The max of levels 1, 2, 4 and 5 is 5, while the grid footer stays at the sum 15.
    EXPECT_EQ(shownRows(grid).last(), "footer:5");
    EXPECT_EQ(grid->footerText(4), "15");

    // A second group column: groups inside groups; the layout keeps both and the summary.
    grid->groupByColumn(1);
    grid->expandAllGroups();
    // Two 启用 groups and six 姓名 groups, one per user since all names differ.
    EXPECT_EQ(grid->groupModel()->groupCount(), 2 + 6);
    EXPECT_EQ(grid->groupModel()->level(1), 1);
    EXPECT_EQ(grid->groupModel()->caption(1), "姓名: 用户0 (1)");
    const GridLayout layout = grid->layout();
    EXPECT_EQ(layout.groupColumns, (QStringList{"user_enabled", "user_name"}));
    // The group summary is stored under its field name; applying the layout to grid2 gives back
    // Max.
    EXPECT_EQ(layout.groupSummaries, (std::vector<std::pair<QString, int>>{{"user_level", 3}}));
    window->grid2->setColumns(userColumns());
    window->grid2->setDataSource(window->users.get());
    // grid2 first gets the same columns and data, so the field names in the layout can be matched.
    window->grid2->applyLayout(layout);
    EXPECT_EQ(window->grid2->groupColumns(), (QList<int>{3, 1}));
    EXPECT_EQ(window->grid2->groupSummary(4), GridColumn::Summary::Max);

    // Without the group panel the rows are the records again.
    openOn(grid);
    // Switching the group panel off drops the group model.
    choose("设置分组查询");
    EXPECT_EQ(grid->groupModel(), nullptr);
    EXPECT_EQ(grid->view()->model()->rowCount(), 6);
    // Once rows and records coincide again, the current view row is the current record.
    EXPECT_EQ(grid->view()->currentIndex().row(), window->users->recNo());
}

TEST_F(GridMenuTest, TheColumnFilterListsAColumnsValuesAndKeepsTheChosenOnes)
{
    DataGrid *grid = window->grid1;
    openOn(grid);
    choose("设置筛选功能");
    EXPECT_TRUE(grid->isColumnFilterEnabled());
    // Turning the filter on also turns on load all records.
    EXPECT_TRUE(grid->loadAllRecords());
    openOn(grid);
    EXPECT_TRUE(menu->action(GridMenu::ColumnFilter)->isChecked());
    menu->close();

    // The distinct values of 启用, sorted.
    EXPECT_EQ(grid->columnValues(3), (QStringList{"0", "1"}));
    EXPECT_EQ(grid->columnValues(2), (QStringList{"(空白)", "******"}));  // as shown: masked
    // The caption's button opens the value list; choosing a value keeps its rows.
    auto *header = static_cast<ColumnFilterHeader *>(grid->view()->horizontalHeader());
    // The centre of the filter button on the 启用 caption.
    const QPoint button = header->buttonRect(3).center();
    sendMouse(header->viewport(), QEvent::MouseButtonPress, button, Qt::LeftButton);
    sendMouse(header->viewport(), QEvent::MouseButtonRelease, button, Qt::LeftButton);
    QMenu *list = header->valueList();
    ASSERT_NE(list, nullptr);
    // The list starts with (全部), followed by the distinct values.
    EXPECT_EQ(entries(list), (QStringList{"(全部)", "0", "1"}));
    byText(list, "1")->trigger();
    list->close();
    // Keeping 启用 = 1 leaves users 1, 2, 4 and 5.
    EXPECT_EQ(shownRows(grid), (QStringList{"用户1", "用户2", "用户4", "用户5"}));
    grid->setFooterSummary(4, GridColumn::Summary::Sum);
    EXPECT_EQ(grid->footerText(4), "12");  // of the rows shown
    // The export source sees only the filtered rows as well.
    EXPECT_EQ(GridOutput::GridSource(grid).rowCount(), 4);
    // Another column's list offers the values of the rows shown.
    EXPECT_EQ(grid->columnValues(1), (QStringList{"用户1", "用户2", "用户4", "用户5"}));
    // (空白) selects an empty password; of users 1, 2, 4 and 5 only 2 and 4 have none.
    grid->setColumnValueFilter(2, "(空白)");
    EXPECT_EQ(shownRows(grid), (QStringList{"用户2", "用户4"}));
    // An empty value clears the 启用 filter, so users 0, 2 and 4, whose passwords are empty, show.
    grid->setColumnValueFilter(3, "");  // (全部)
    EXPECT_EQ(shownRows(grid), (QStringList{"用户0", "用户2", "用户4"}));
    // Switched off, every row comes back.
    openOn(grid);
    choose("设置筛选功能");
    EXPECT_FALSE(grid->isColumnFilterEnabled());
    // With the filter off, all six rows return.
    EXPECT_EQ(grid->view()->model()->rowCount(), 6);
    EXPECT_EQ(grid->groupModel(), nullptr);
}

TEST_F(GridMenuTest, LockingCommandsFixBandsAtTheEdgesAndTheLayoutKeepsThem)
{
    DataGrid *grid = window->grid1;
    ColumnLock *lock = grid->columnLock();
    grid->moveColumn(1, 0);  // 姓名 shown first
    openOn(grid);
    choose("左边列锁定");
    // The left lock makes the first visible column a band of its own and puts the rest in a second
    // band, named by field.
    EXPECT_EQ(lock->bands(), (std::vector<QStringList>{{"user_name"},
                                                       {"user_code", "user_password", "user_enabled", "user_level"}}));
    EXPECT_TRUE(lock->fixedLeft());
    EXPECT_FALSE(lock->fixedRight());
    ASSERT_NE(lock->view(true), nullptr);
    // fixedColumns returns logical indices: 姓名 is column 1 even though it is shown first.
    EXPECT_EQ(lock->fixedColumns(true), QList<int>{1});
    EXPECT_EQ(lock->view(true)->width(), 100 + 1);
    EXPECT_TRUE(lock->view(true)->isVisible());
    // The locked column stays while the others scroll under it.
    grid->view()->horizontalScrollBar()->setValue(grid->view()->horizontalScrollBar()->maximum());
    // Scrolled to the far right, the fixed view's viewport still starts at x 0.
    EXPECT_EQ(lock->viewportX(true), 0);
    // Two bands already: 右边列锁定 fixes the last band as it is.
    openOn(grid);
    choose("右边列锁定");
    EXPECT_EQ(lock->bands().size(), 2u);
    EXPECT_TRUE(lock->fixedRight());
    // The right side takes the whole second band: logical columns 0, 2, 3 and 4.
    EXPECT_EQ(lock->fixedColumns(false), (QList<int>{0, 2, 3, 4}));

    // The layout file keeps the bands; the window opened again has them.
    window->close();
    // The layout is stored after the window closes and then read as text from the layout file.
    grid->storeLayout();
    const QString text = fileText(layoutFileOf("w_Test_Manage1"));
    // Semicolons separate bands and bars separate the columns within a band.
    EXPECT_TRUE(text.contains("Bands=user_name;user_code|user_password|user_enabled|user_level")) << text.toStdString();
    EXPECT_TRUE(text.contains("FixedLeft=1"));
    EXPECT_TRUE(text.contains("FixedRight=1"));
    // A fresh window, built and prepared as in SetUp, must read the stored bands back.
    window = std::make_unique<TwoGridWindow>();
    window->show();
    prepareGrids(window.get());
    grid = window->grid1;
    lock = grid->columnLock();
    EXPECT_EQ(lock->bands().size(), 2u);
    EXPECT_EQ(lock->fixedColumns(true), QList<int>{1});

    // 恢复默认设置 unlocks; 右边列锁定 alone fixes the last column.
    openOn(grid);
    choose("恢复默认设置");
    // No bands remain, and the left fixed view is gone.
    EXPECT_TRUE(lock->bands().empty());
    EXPECT_EQ(lock->view(true), nullptr);
    openOn(grid);
    choose("右边列锁定");
    // On its own, the right lock fixes only the last column, 4.
    EXPECT_EQ(lock->fixedColumns(false), QList<int>{4});
    EXPECT_FALSE(lock->fixedLeft());
    // 左右边列锁定: the first and the last column, the rest between.
    openOn(grid);
    choose("左右边列锁定");
    // Both sides on five columns give three bands: the first column, the middle three and the
    // last.
    EXPECT_EQ(lock->bands(), (std::vector<QStringList>{{"user_code"},
                                                       {"user_name", "user_password", "user_enabled"},
                                                       {"user_level"}}));
    EXPECT_EQ(lock->fixedColumns(true), QList<int>{0});
    EXPECT_EQ(lock->fixedColumns(false), QList<int>{4});

    // On two columns 左右边列锁定 does nothing.
    openOn(window->grid2);
    choose("左右边列锁定");
    EXPECT_TRUE(window->grid2->columnLock()->bands().empty());
    // Nothing changes and no message is shown either.
    EXPECT_EQ(scripted.messages.size(), 0u);
    // A grid without a column to lock says so.
    for (int c = 0; c < 2; ++c)
        window->grid2->setColumnVisible(c, false);
    openOn(window->grid2);
    choose("左边列锁定");
    // With both grid2 columns hidden the lock reports an error, a CR separating its two lines, and
    // creates no bands.
    EXPECT_EQ(scripted.lastMessage(), "设置出错!\r网格中没有可以锁定的列");
    EXPECT_TRUE(window->grid2->columnLock()->bands().empty());
}

TEST_F(GridMenuTest, TheColumnFilterDrawsAButtonOnEveryCaption)
{
    DataGrid *grid = window->grid1;
    auto *header = static_cast<ColumnFilterHeader *>(grid->view()->horizontalHeader());
    // Renders the header viewport and tells whether the pixel is darker than mid-grey.
    const auto darkAt = [&](const QPoint &p) {
        const QImage image = header->viewport()->grab().toImage();
        return qGray(image.pixel(p)) < 128;
    };
    // One pixel above the centre of column 1's button, which turns dark only once the filter is
    // on.
    const QPoint arrow = header->buttonRect(1).center() + QPoint(0, -1);
    EXPECT_FALSE(darkAt(arrow));
    grid->setColumnFilterEnabled(true);
    EXPECT_TRUE(darkAt(arrow));
}

// A column's value list holds its values in their kind's order and scrolls in one column.
TEST(ColumnValueList, ValuesInTheirKindsOrderInOneScrollingColumn)
{
    db::MemTable t;
    t.setFields({{"day", db::FieldKind::DateTime, 8}, {"qty", db::FieldKind::Integer, 4},
                 {"name", db::FieldKind::WideText, 10}});
    // 300 records: 60 distinct days from 1 September, quantities 300 down to 1, and names n0 to
    // n2.
    for (int i = 0; i < 300; ++i)
        t.append({QDateTime(QDate(2024, 9, 1).addDays(i % 60), QTime(8, 0)), 300 - i, QString("n%1").arg(i % 3)});
    QWidget window;
    auto *grid = new DataGrid(&window);
    grid->setColumns({{.fieldName = "day", .caption = "日期", .dateTimeFormat = "M月d日"},
                      {.fieldName = "qty", .caption = "数量"},
                      {.fieldName = "name", .caption = "名称"}});
    grid->setDataSource(&t);
    (new QVBoxLayout(&window))->addWidget(grid);
    window.resize(400, 300);
    window.show();
    grid->setColumnFilterEnabled(true);
    struct Case {
        int column;
        QStringList first;
    };
    // Each kind starts in its own order; quantities run 1, 2, 3 numerically, where text order
    // would put 10 and 100 right after 1.
    const Case cases[] = {
        {0, {"9月1日", "9月2日"}},
        {1, {"1", "2", "3"}},
        {2, {"n0", "n1", "n2"}},
    };
    for (const Case &c : cases) {
        const std::optional<QStringList> values = grid->columnValues(c.column);
        ASSERT_TRUE(values);
        EXPECT_EQ(values->mid(0, c.first.size()), c.first) << c.column;
    }
    const QStringList days = *grid->columnValues(0);
    // Days are ordered by date, not by their shown text, so 9月30日 comes before 10月1日.
    EXPECT_LT(days.indexOf("10月1日"), days.indexOf("10月10日"));
    EXPECT_LT(days.indexOf("9月30日"), days.indexOf("10月1日"));

    auto *header = static_cast<ColumnFilterHeader *>(grid->view()->horizontalHeader());
    header->openValueList(1, window.mapToGlobal(QPoint(0, 0)));
    QMenu *list = header->valueList();
    ASSERT_NE(list, nullptr);
    // 301 entries: (全部) plus the 300 distinct quantities.
    EXPECT_EQ(list->actions().size(), 301);
    const QRect screen = list->screen()->availableGeometry();
    EXPECT_LE(list->height(), screen.height());
    // Narrower than a third of the screen, so the 300 values are laid out in a single column.
    EXPECT_LT(list->width(), screen.width() / 3);  // one column, not six
    list->close();
    grid->setDataSource(nullptr);
}

// Each lock comes back when the window opens again.
TEST_F(GridMenuTest, EveryLockComesBackWhenTheWindowOpensAgain)
{
    // Each case names a lock command and the logical columns fixed on the left and on the right
    // afterwards.
    struct Case {
        const char *command;
        QList<int> left, right;
    };
    const Case cases[] = {
        {"左边列锁定", {0}, {}},
        {"右边列锁定", {}, {4}},
        {"左右边列锁定", {0}, {4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        openOn(window->grid1);
        // Restoring first makes each case start with no locks.
        choose("恢复默认设置");
        openOn(window->grid1);
        choose(c.command);
        // The window is closed and rebuilt as in SetUp, so only what was stored on closing can
        // bring the lock back.
        window->close();
        window.reset();
        window = std::make_unique<TwoGridWindow>();
        window->show();
        prepareGrids(window.get());
        QApplication::processEvents();
        ColumnLock *lock = window->grid1->columnLock();
        EXPECT_EQ(lock->fixedColumns(true), c.left);
        EXPECT_EQ(lock->fixedColumns(false), c.right);
        // A fixed view exists on a side exactly when that side has fixed columns.
        EXPECT_EQ(lock->view(true) != nullptr, !c.left.isEmpty());
        EXPECT_EQ(lock->view(false) != nullptr, !c.right.isEmpty());
    }
}
