/*
 * Builds one shared context menu for data grids, plus header and footer menus made fresh for each
 * click. add() creates each command's action disabled and routes its trigger to run(); setHandler
 * enables it. run() calls the handler for the grid that popupFor or popupFooterFor last stored in
 * m_grid, then resyncs the check marks from that grid. Before each showing, prepareToShow
 * refreshes the ticks and the expand/collapse label. It also shows the sort and filter items that
 * fit the data source, and applies the export and print permissions. Header and footer menus are
 * parented to the grid and deleted on close, and their actions check through QPointer that the
 * grid still exists.
 */
#include "grid/ui/GridMenu.h"

#include "core/Program.h"
#include "grid/LayoutFiles.h"
#include "grid/ui/ColumnLock.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/EditActions.h"
#include "grid/DataSetSort.h"
#include "grid/ui/GridCommands.h"
#include "grid/ui/GridOutput.h"
#include "grid/ui/ExportDialog.h"
#include "grid/Summary.h"
#include "platform/Error.h"
#include "platform/UiServices.h"
#include "grid/ui/PopupComponent.h"

#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QTableView>

namespace {

// The expand/collapse action's text alternates between these two strings, and its handler picks
// the action by comparing against kExpandAll.
const QString kExpandAll = QStringLiteral("分组全部展开");
const QString kCollapseAll = QStringLiteral("分组全部收缩");

// Anything outside the edit commands falls to SelectAll. Only Redo..SelectAll reach this from the
// loop below.
EditAction editActionOf(int command)
{
    switch (command) {
    case GridMenu::Redo: return EditAction::Redo;
    case GridMenu::Undo: return EditAction::Undo;
    case GridMenu::Cut: return EditAction::Cut;
    case GridMenu::Copy: return EditAction::Copy;
    case GridMenu::Paste: return EditAction::Paste;
    case GridMenu::Delete: return EditAction::Delete;
    default: return EditAction::SelectAll;
    }
}

// The QPointer turns null once the menu is deleted, so shared() then builds a new one.
QPointer<GridMenu> sharedMenu;

}  // namespace

GridMenu *GridMenu::shared()
{
    // Created lazily and without a parent, so only the aboutToQuit connection frees it.
    if (!sharedMenu) {
        sharedMenu = new GridMenu;
        // Freed while the application still runs: widgets must not outlive it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, sharedMenu, [] { delete sharedMenu; });
    }
    return sharedMenu;
}

GridMenu::GridMenu(QWidget *parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("PopupMenu_dxDBGrid"));

    m_editMenu = addMenu(QStringLiteral("编辑"));
    m_editMenu->setObjectName(QStringLiteral("dxBarSubItem_Edit"));
    add(m_editMenu, Redo, QStringLiteral("重复"), QStringLiteral("重复"), "dxBarButton_Redo")
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Y")));
    add(m_editMenu, Undo, QStringLiteral("撤消"), QStringLiteral("撤消最后一步操作"), "dxBarButton_Undo")
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    m_editMenu->addSeparator();
    add(m_editMenu, Cut, QStringLiteral("剪切"), QStringLiteral("剪切选择的内容至剪贴板"), "dxBarButton_Cut")
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    add(m_editMenu, Copy, QStringLiteral("复制"), QStringLiteral("复制选择的内容到剪贴板"), "dxBarButton_Copy")
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    add(m_editMenu, Paste, QStringLiteral("粘贴"), QStringLiteral("粘贴剪贴板内容"), "dxBarButton_Paste")
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    add(m_editMenu, Delete, QStringLiteral("删除"), QStringLiteral("删除选择的内容"), "dxBarButton_Delete")
        ->setShortcut(QKeySequence(Qt::Key_Delete));
    m_editMenu->addSeparator();
    add(m_editMenu, SelectAll, QStringLiteral("全选"), QStringLiteral("选择全部内容"), "dxBarButton_SelectAll")
        ->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    for (QAction *a : m_editMenu->actions())
        a->setShortcutContext(Qt::WidgetShortcut);  // shown only; the main window owns the keys

    addSeparator();
    // Both sort items share a caption. prepareToShow makes at most one of them visible, depending
    // on whether the source is a data set or a memory table.
    add(this, SortDatabase, QStringLiteral("数据集排序"), QStringLiteral("ADO数据集排序"), "dxBarButton_SortAdo");
    add(this, SortMemory, QStringLiteral("数据集排序"), QStringLiteral("内存表数据集排序"), "dxBarButton_SortMem");
    add(this, Filter, QStringLiteral("数据集过滤"), QStringLiteral("数据集过滤"), "dxBarButton_Filter");
    add(this, Print, QStringLiteral("数据打印"), QStringLiteral("根据网格形式打印报表"), "dxBarButton_Print");

    m_optionsMenu = addMenu(QStringLiteral("功能设置"));
    m_optionsMenu->setObjectName(QStringLiteral("dxBarSubItem_Options"));
    m_optionsMenu->menuAction()->setStatusTip(QStringLiteral("设置网络功能选项"));
    add(m_optionsMenu, GroupPanel, QStringLiteral("设置分组查询"), QStringLiteral("可以对网格进行分组查询"),
        "dxBarButton_GroupPanel", true);
    add(m_optionsMenu, ExpandCollapseGroups, QStringLiteral("分组全部展开/收缩"), QStringLiteral("分组全部展开/收缩"),
        "dxBarButton_ExpandCollapse");
    add(m_optionsMenu, ColumnFilter, QStringLiteral("设置筛选功能"), QStringLiteral("可以对网格按列进行筛选操作"),
        "dxBarButton_ColumnFilter", true);
    add(m_optionsMenu, IncrementalSearch, QStringLiteral("设置自动检索功能"),
        QStringLiteral("可以对网格中的数据进行检索"), "dxBarButton_IncSearch", true);
    add(m_optionsMenu, MultiColumnSort, QStringLiteral("设置多列排序功能"),
        QStringLiteral("设置后可以用[Shift+点击标题栏]实现多列排序"), "dxBarButton_MultiSort", true);
    add(m_optionsMenu, RecordIndicator, QStringLiteral("显示记录指示器"), QStringLiteral("显示记录指示器"),
        "dxBarButton_Indicator", true);
    add(m_optionsMenu, FooterSummary, QStringLiteral("显示网格脚注摘要"), QStringLiteral("显示网格脚注摘要"),
        "dxBarButton_Footer", true);
    m_lockMenu = m_optionsMenu->addMenu(QStringLiteral("设置列锁定功能"));
    m_lockMenu->setObjectName(QStringLiteral("dxBarSubItem_Lock"));
    m_lockMenu->menuAction()->setStatusTip(QStringLiteral("将网格中第一列或最后一列锁定"));
    add(m_lockMenu, LockLeft, QStringLiteral("左边列锁定"), QStringLiteral("左边一列锁定"), "dxBarButton_LockLeft");
    add(m_lockMenu, LockRight, QStringLiteral("右边列锁定"), QStringLiteral("右边一列锁定"), "dxBarButton_LockRight");
    m_lockMenu->addSeparator();
    add(m_lockMenu, LockBoth, QStringLiteral("左右边列锁定"), QStringLiteral("左右边列锁定"), "dxBarButton_LockBoth");
    m_optionsMenu->addSeparator();
    add(m_optionsMenu, LoadAllRecords, QStringLiteral("载入全部数据"), QStringLiteral("载入全部数据"),
        "dxBarButton_LoadAll", true);
    m_optionsMenu->addSeparator();
    add(m_optionsMenu, RestoreDefaults, QStringLiteral("恢复默认设置"), QStringLiteral("恢复默认设置"),
        "dxBarButton_RestoreDefault");

    m_exportMenu = addMenu(QStringLiteral("数据导出"));
    m_exportMenu->setObjectName(QStringLiteral("dxBarSubItem_Export"));
    add(m_exportMenu, ExportExcel, QStringLiteral("另存为Excel文件"), QStringLiteral("保存为Excel文件"),
        "dxBarButton_ExportExcel");
    add(m_exportMenu, ExportHtml, QStringLiteral("另存为HTML文件"), QStringLiteral("保存为HTML文件"),
        "dxBarButton_ExportHtml");
    add(m_exportMenu, ExportXml, QStringLiteral("另存为XML文件"), QStringLiteral("另存为XML文件"),
        "dxBarButton_ExportXml");
    add(m_exportMenu, ExportText, QStringLiteral("另存为文本文件"), QStringLiteral("另存为文本文件"),
        "dxBarButton_ExportText");
    m_exportMenu->addSeparator();
    add(m_exportMenu, ExportOther, QStringLiteral("导出为其他格式..."), QStringLiteral("导出为其他格式..."),
        "dxBarButton_ExportOther");

    // The loop assumes Redo..SelectAll are consecutive in Command. Each edit command acts on the
    // focused widget, or on the grid's view when nothing has focus.
    for (int c = Redo; c <= SelectAll; ++c)
        setHandler(Command(c), [c](DataGrid *grid) {
            QWidget *focus = QApplication::focusWidget();
            applyEditAction(editActionOf(c), focus ? focus : static_cast<QWidget *>(grid->view()));
        });
    setHandler(IncrementalSearch, [](DataGrid *grid) { grid->setIncrementalSearch(!grid->incrementalSearch()); });
    setHandler(RecordIndicator,
               [](DataGrid *grid) { grid->setRecordIndicatorVisible(!grid->isRecordIndicatorVisible()); });
    setHandler(RestoreDefaults, [this](DataGrid *grid) { restoreDefaults(grid); });
    setHandler(SortDatabase, GridCommands::sortDataSet);
    setHandler(SortMemory, GridCommands::sortMemTable);
    setHandler(Filter, GridCommands::filterDataSet);
    setHandler(Print, GridOutput::previewGrid);
    setHandler(ExportExcel, [](DataGrid *grid) { GridOutput::saveGrid(grid, tableexport::Format::Excel); });
    setHandler(ExportHtml, [](DataGrid *grid) { GridOutput::saveGrid(grid, tableexport::Format::Html); });
    setHandler(ExportXml, [](DataGrid *grid) { GridOutput::saveGrid(grid, tableexport::Format::Xml); });
    setHandler(ExportText, [](DataGrid *grid) { GridOutput::saveGrid(grid, tableexport::Format::Text); });
    setHandler(ExportOther, exportOther);
    setHandler(GroupPanel, [](DataGrid *grid) { grid->setGroupPanelVisible(!grid->isGroupPanelVisible()); });
    setHandler(ExpandCollapseGroups, [this](DataGrid *grid) {
        // The label was flipped in prepareToShow before the menu appeared, so the text shown when
        // clicked decides between expanding and collapsing.
        if (action(ExpandCollapseGroups)->text() == kExpandAll)
            grid->expandAllGroups();
        else
            grid->collapseAllGroups();
    });
    // Loading all records is switched on before the column filter is toggled. Turning the filter
    // off leaves that load on.
    setHandler(ColumnFilter, [](DataGrid *grid) {
        auto wait = ui().openWaitWindow(WaitKind::Delay);
        wait->setText(0, QStringLiteral("正在载入数据,请稍候..."));
        wait->repaint();
        grid->setLoadAllRecords(true);
        grid->setColumnFilterEnabled(!grid->isColumnFilterEnabled());
        grid->update();
    });
    // Builds a handler from a ColumnLock member. An Error shows its own text, and any other
    // std::exception shows what() decoded as local 8-bit, both after "设置出错!" and a carriage
    // return. Exceptions not derived from std::exception pass through.
    const auto lockCommand = [](void (ColumnLock::*lock)()) {
        return [lock](DataGrid *grid) {
            try {
                (grid->columnLock()->*lock)();
            } catch (const std::exception &e) {
                const auto *error = dynamic_cast<const Error *>(&e);
                showMessage(QStringLiteral("设置出错!\r") + (error ? error->text() : QString::fromLocal8Bit(e.what())));
            }
        };
    };
    setHandler(LockLeft, lockCommand(&ColumnLock::lockLeft));
    setHandler(LockRight, lockCommand(&ColumnLock::lockRight));
    setHandler(LockBoth, lockCommand(&ColumnLock::lockBoth));
    setHandler(MultiColumnSort, [](DataGrid *grid) { grid->setMultiColumnSort(!grid->multiColumnSort()); });
    setHandler(FooterSummary, [](DataGrid *grid) { grid->setFooterVisible(!grid->isFooterVisible()); });
    // Switching load-all off also hides the footer. Switching it on shows the wait window first.
    setHandler(LoadAllRecords, [](DataGrid *grid) {
        // The tick as the menu opened is the grid's state (a check item flips on its own).
        if (grid->loadAllRecords()) {
            grid->setLoadAllRecords(false);
            grid->setFooterVisible(false);
        } else {
            auto wait = ui().openWaitWindow(WaitKind::Delay);
            wait->setText(0, QStringLiteral("正在载入数据,请稍候..."));
            wait->repaint();
            grid->setLoadAllRecords(true);
        }
        grid->update();
    });
    auto sortHeader = [](Qt::SortOrder order) {
        return [order](DataGrid *grid, int column) { grid->sortByColumn(column, order, false); };
    };
    // The header sort commands pass the clicked column and a fixed order to sortByColumn.
    setHeaderHandler(SortAscending, sortHeader(Qt::AscendingOrder));
    setHeaderHandler(SortDescending, sortHeader(Qt::DescendingOrder));
    setHeaderHandler(GroupByColumn, [](DataGrid *grid, int column) { grid->groupByColumn(column); });

    // Runs before every showing, so visibility and ticks always follow the current grid.
    connect(this, &QMenu::aboutToShow, this, &GridMenu::prepareToShow);
}

QAction *GridMenu::add(QMenu *menu, Command command, const QString &caption, const QString &hint,
                       const QString &objectName, bool checkable)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(objectName);
    action->setStatusTip(hint);
    action->setCheckable(checkable);
    // Disabled until setHandler supplies a handler. A second add for the same command replaces the
    // stored action.
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, [this, command] { run(command); });
    m_actions[command] = action;
    return action;
}

void GridMenu::setHandler(Command command, Handler handler)
{
    // An empty handler disables the action. at() throws for a command never added, so each command
    // needs add() before setHandler.
    m_actions.at(command)->setEnabled(bool(handler));
    m_handlers[command] = std::move(handler);
}

void GridMenu::setHeaderHandler(HeaderCommand command, HeaderHandler handler)
{
    m_headerHandlers[command] = std::move(handler);
}

void GridMenu::run(Command command)
{
    auto found = m_handlers.find(command);
    // Without a current grid or a handler, a click does nothing.
    if (!m_grid || found == m_handlers.end() || !found->second)
        return;
    // The QPointer notices if the grid is destroyed during the handler, and syncTicks is skipped
    // in that case.
    QPointer<DataGrid> grid = m_grid;
    found->second(grid);
    if (grid)
        syncTicks(grid);
}

void GridMenu::popupFor(DataGrid *grid, const QPoint &globalPos, int headerColumn)
{
    m_grid = grid;
    setPopupComponent(this, grid);
    // An out-of-range header column falls through to the main menu. The header menu is rebuilt for
    // each click and deletes itself when closed.
    if (headerColumn >= 0 && headerColumn < grid->columnCount()) {
        QMenu *menu = buildHeaderMenu(grid, headerColumn);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        m_headerMenu = menu;
        menu->popup(globalPos);
        return;
    }
    popup(globalPos);
}

void GridMenu::prepareToShow()
{
    DataGrid *grid = m_grid;
    if (!grid)
        return;
    syncTicks(grid);

    QAction *expand = action(ExpandCollapseGroups);
    expand->setVisible(grid->isGroupPanelVisible());
    if (grid->isGroupPanelVisible()) {
        // The label alternates on each showing. The initial "分组全部展开/收缩" is not kExpandAll, so the
        // first showing reads 分组全部展开 and the next reads 分组全部收缩. When the group panel is hidden,
        // the item is hidden and the label is kept.
        expand->setText(expand->text() != kExpandAll ? kExpandAll : kCollapseAll);
        expand->setStatusTip(expand->text());
    }

    db::RecordSet *records = grid->dataSource();
    auto *dataSet = qobject_cast<db::DataSet *>(records);
    auto *table = qobject_cast<db::MemTable *>(records);
    // The database sort and filter need an open db::DataSet, and the memory sort needs an open
    // db::MemTable. For other sources all three are hidden.
    action(SortDatabase)->setVisible(dataSet && dataSet->isOpen());
    action(Filter)->setVisible(dataSet && dataSet->isOpen());
    action(SortMemory)->setVisible(table && table->isOpen());

    // The whole export submenu and the print item follow the program's permission flags.
    const PermissionFlags &flags = Program::instance().permissions;
    m_exportMenu->menuAction()->setVisible(flags.gridExport);
    action(Print)->setVisible(flags.gridPrint);
}

// A checkable action flips its own tick when clicked, so run() calls this after each handler to
// reset every tick to the grid's real state.
void GridMenu::syncTicks(DataGrid *grid)
{
    action(GroupPanel)->setChecked(grid->isGroupPanelVisible());
    action(ColumnFilter)->setChecked(grid->isColumnFilterEnabled());
    action(IncrementalSearch)->setChecked(grid->incrementalSearch());
    action(MultiColumnSort)->setChecked(grid->multiColumnSort());
    action(RecordIndicator)->setChecked(grid->isRecordIndicatorVisible());
    action(FooterSummary)->setChecked(grid->isFooterVisible());
    action(LoadAllRecords)->setChecked(grid->loadAllRecords());
}

QMenu *GridMenu::buildHeaderMenu(DataGrid *grid, int column)
{
    auto *menu = new QMenu(grid);
    menu->setObjectName(QStringLiteral("HeaderMenu"));
    QPointer<DataGrid> target = grid;
    // An item is enabled only if a header handler is registered. The handler is looked up again
    // through operator[] when the item is clicked.
    auto handled = [this, target, column](HeaderCommand command, QAction *action) {
        auto found = m_headerHandlers.find(command);
        bool available = found != m_headerHandlers.end() && found->second;
        action->setEnabled(available);
        if (available)
            connect(action, &QAction::triggered, this, [this, target, column, command] {
                if (target)
                    m_headerHandlers[command](target, column);
            });
    };
    auto onGrid = [target](std::function<void(DataGrid *)> act) {
        return [target, act] {
            if (target)
                act(target);
        };
    };

    QAction *ascending = menu->addAction(QStringLiteral("升序排序"));
    QAction *descending = menu->addAction(QStringLiteral("降序排序"));
    for (QAction *a : {ascending, descending}) {
        a->setCheckable(true);
        // The sort items are shown only when all records are loaded.
        a->setVisible(grid->loadAllRecords());
    }
    handled(SortAscending, ascending);
    handled(SortDescending, descending);
    ascending->setChecked(grid->columnSortOrder(column) == Qt::AscendingOrder);
    descending->setChecked(grid->columnSortOrder(column) == Qt::DescendingOrder);
    menu->addSeparator();
    QAction *group = menu->addAction(QStringLiteral("根据该列分组"));
    handled(GroupByColumn, group);
    // Grouping needs both a registered handler and a column the grid can group by.
    group->setEnabled(group->isEnabled() && grid->canGroupBy(column));
    connect(menu->addAction(QStringLiteral("移去该列")), &QAction::triggered, menu,
            onGrid([column](DataGrid *g) { g->setColumnVisible(column, false); }));
    QAction *chooser = menu->addAction(QStringLiteral("列选择器..."));
    chooser->setCheckable(true);
    chooser->setChecked(grid->isColumnChooserVisible());
    connect(chooser, &QAction::triggered, menu,
            onGrid([](DataGrid *g) { g->setColumnChooserVisible(!g->isColumnChooserVisible()); }));
    menu->addSeparator();

    struct Choice { const char *caption; Qt::Alignment alignment; };
    const Choice choices[] = {{"左对齐", Qt::AlignLeft}, {"右对齐", Qt::AlignRight}, {"居中对齐", Qt::AlignHCenter}};
    auto alignmentMenu = [&](const QString &title, Qt::Alignment current,
                             void (DataGrid::*set)(int, Qt::Alignment)) {
        QMenu *sub = menu->addMenu(title);
        // A QActionGroup is exclusive by default, so at most one alignment shows a tick.
        auto *group = new QActionGroup(sub);
        for (const Choice &choice : choices) {
            QAction *a = sub->addAction(QString::fromUtf8(choice.caption));
            a->setCheckable(true);
            // The comparison is exact, so an alignment carrying extra flags, such as
            // AlignLeft|AlignVCenter, ticks none of the three.
            a->setChecked(current == choice.alignment);
            group->addAction(a);
            Qt::Alignment alignment = choice.alignment;
            connect(a, &QAction::triggered, menu,
                    onGrid([set, column, alignment](DataGrid *g) { (g->*set)(column, alignment); }));
        }
    };
    alignmentMenu(QStringLiteral("记录对齐方式"), grid->columnAlignment(column), &DataGrid::setColumnAlignment);
    alignmentMenu(QStringLiteral("标题对齐方式"), grid->headerAlignment(column), &DataGrid::setHeaderAlignment);
    connect(menu->addAction(QStringLiteral("增加列宽")), &QAction::triggered, menu,
            onGrid([column](DataGrid *g) { g->setColumnWidth(column, g->columnWidth(column) + 10); }));
    connect(menu->addAction(QStringLiteral("最适当的列宽")), &QAction::triggered, menu,
            onGrid([column](DataGrid *g) { g->bestFitColumn(column); }));
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("最适当的列宽(全部列)")), &QAction::triggered, menu,
            onGrid([](DataGrid *g) { g->bestFitAllColumns(); }));
    return menu;
}

void GridMenu::popupFooterFor(DataGrid *grid, const QPoint &globalPos, int column, bool group)
{
    // column must be a valid index into the grid's columns, because buildFooterMenu reads
    // columns()[column] without a check.
    m_grid = grid;
    QMenu *menu = buildFooterMenu(grid, column, group);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_footerMenu = menu;
    menu->popup(globalPos);
}

QMenu *GridMenu::buildFooterMenu(DataGrid *grid, int column, bool groupSummary)
{
    using S = GridColumn::Summary;
    auto *menu = new QMenu(grid);
    menu->setObjectName(QStringLiteral("FooterMenu"));
    auto *group = new QActionGroup(menu);
    db::RecordSet *records = grid->dataSource();
    // Without a data source, or when the column's field is not in it, the kind is Unknown.
    // Summary::allowed then decides which items stay enabled.
    const int field = records ? records->fieldIndex(grid->columns()[size_t(column)].fieldName) : -1;
    const db::FieldKind kind = field >= 0 ? records->fields()[size_t(field)].kind : db::FieldKind::Unknown;
    const std::pair<const char *, S> items[] = {{"无[None]", S::None}, {"累计值[Sum]", S::Sum},
                                                {"最小值[Min]", S::Min}, {"最大值[Max]", S::Max},
                                                {"计数值[Count]", S::Count}, {"平均值[Avg]", S::Avg}};
    QPointer<DataGrid> target = grid;
    for (const auto &[caption, summary] : items) {
        QAction *a = menu->addAction(QString::fromUtf8(caption));
        a->setCheckable(true);
        // The tick comes from the group summary or the footer summary of this column, according to
        // the caller's flag.
        a->setChecked((groupSummary ? grid->groupSummary(column) : grid->footerSummary(column)) == summary);
        a->setEnabled(Summary::allowed(summary, kind));
        group->addAction(a);
        const S chosen = summary;
        // The chosen summary and the flag are captured by value. A click after the grid is gone
        // does nothing.
        connect(a, &QAction::triggered, menu, [target, column, chosen, groupSummary] {
            if (!target)
                return;
            if (groupSummary)
                target->setGroupSummary(column, chosen);
            else
                target->setFooterSummary(column, chosen);
        });
    }
    menu->addSeparator();
    return menu;
}

void GridMenu::restoreDefaults(DataGrid *grid)
{
    const QString file = grid->layoutFile();
    // The code below swaps the last four characters for ".ini". A name shorter than four
    // characters does nothing, and the default layout is not loaded either.
    if (file.size() < 4)
        return;
    // The default layout is reloaded into the grid's current section before the data-set checks,
    // so the layout is restored even when the sort part is skipped.
    grid->loadLayout(LayoutFiles::defaultLayoutFileOf(file), grid->layoutSection());

    auto *dataSet = qobject_cast<db::DataSet *>(grid->dataSource());
    // Example: "orders.lay" becomes "orders.ini". This assumes a three-letter extension after a
    // dot.
    const QString layoutFile = file.left(file.size() - 4) + QStringLiteral(".ini");
    if (!dataSet || !dataSet->isOpen() || !QFile::exists(layoutFile))
        return;
    const QString gridName = grid->objectName();
    // A sort applier, when set, replaces DataSetSort::apply. Without a stored default sort, the
    // current sort is left as it is.
    if (std::optional<QString> sort = LayoutFiles::defaultSort(layoutFile, gridName); sort) {
        if (m_sortApplier)
            m_sortApplier(*dataSet, *sort);
        else
            DataSetSort::apply(*dataSet, *sort);
    }
    QStringList fields;
    for (const GridColumn &c : grid->columns())
        if (!c.fieldName.isEmpty())
            fields.append(c.fieldName);
    // The sort keys of every field the grid binds are then removed from the ini file under the
    // grid's object name.
    LayoutFiles::removeSortKeys(layoutFile, gridName, fields);
}
