#pragma once

#include "platform/RecordSet.h"

#include <QMenu>
#include <QPointer>
#include <functional>
#include <map>

class DataGrid;

// The shared context menu of the data grids, PopupMenu_dxDBGrid. One instance serves
// every prepared grid; each command acts on the grid the menu was opened on. A right
// click on a column caption shows the header menu of that column instead.
//
// Every command is built in; a handler set for a command replaces it, and an empty
// handler disables it.
class GridMenu : public QMenu {
    Q_OBJECT
public:
    enum Command {
        Redo, Undo, Cut, Copy, Paste, Delete, SelectAll,
        SortDatabase, SortMemory, Filter, Print,
        GroupPanel, ExpandCollapseGroups, ColumnFilter, IncrementalSearch, MultiColumnSort,
        RecordIndicator, FooterSummary, LockLeft, LockRight, LockBoth, LoadAllRecords, RestoreDefaults,
        ExportExcel, ExportHtml, ExportXml, ExportText, ExportOther,
    };
    // Header menu commands that need more than the grid has today.
    enum HeaderCommand { SortAscending, SortDescending, GroupByColumn };

    using Handler = std::function<void(DataGrid *grid)>;
    using HeaderHandler = std::function<void(DataGrid *grid, int column)>;
    // Sets a database data set's order from a sort string ("code,name DESC"); none set:
    // DataSetSort::apply.
    using SortApplier = std::function<void(db::DataSet &dataSet, const QString &sortString)>;

    // The one shared menu, created on first use and freed when the program quits.
    static GridMenu *shared();

    explicit GridMenu(QWidget *parent = nullptr);

    QAction *action(Command command) const { return m_actions.at(command); }
    QMenu *editMenu() const { return m_editMenu; }
    QMenu *optionsMenu() const { return m_optionsMenu; }
    QMenu *lockMenu() const { return m_lockMenu; }
    QMenu *exportMenu() const { return m_exportMenu; }

    // Plugs a command in (or replaces a built-in one); an empty handler disables it.
    void setHandler(Command command, Handler handler);
    void setHeaderHandler(HeaderCommand command, HeaderHandler handler);
    void setSortApplier(SortApplier applier) { m_sortApplier = std::move(applier); }

    // The grid the menu was last opened on; null once that grid is gone.
    DataGrid *grid() const { return m_grid; }

    // Opens the menu for a grid as a right click at globalPos does: on a column caption
    // (headerColumn >= 0) the header menu of that column, elsewhere this menu.
    void popupFor(DataGrid *grid, const QPoint &globalPos, int headerColumn = -1);
    // The header menu of one column, built anew each time.
    QMenu *buildHeaderMenu(DataGrid *grid, int column);
    // The footer menu of a column's footer summary (无, 累计值, 最小值, 最大值, 计数值, 平均值).
    // group: the summary of the column in the group footers instead.
    void popupFooterFor(DataGrid *grid, const QPoint &globalPos, int column, bool group = false);
    QMenu *buildFooterMenu(DataGrid *grid, int column, bool group = false);
    QMenu *footerMenu() const { return m_footerMenu; }
    // The last header menu shown, while it is open.
    QMenu *headerMenu() const { return m_headerMenu; }

    // Loads the grid's default layout, and resets its sort settings in the layout file
    // back to the order that was in effect before the last confirmed sort change.
    void restoreDefaults(DataGrid *grid);

private:
    QAction *add(QMenu *menu, Command command, const QString &caption, const QString &hint,
                 const QString &objectName, bool checkable = false);
    void prepareToShow();
    void syncTicks(DataGrid *grid);
    void run(Command command);

    std::map<int, QAction *> m_actions;
    std::map<int, Handler> m_handlers;
    std::map<int, HeaderHandler> m_headerHandlers;
    SortApplier m_sortApplier;
    QMenu *m_editMenu = nullptr;
    QMenu *m_optionsMenu = nullptr;
    QMenu *m_lockMenu = nullptr;
    QMenu *m_exportMenu = nullptr;
    QPointer<DataGrid> m_grid;
    QPointer<QMenu> m_headerMenu;
    QPointer<QMenu> m_footerMenu;
};
