#pragma once

#include "grid/GridColumn.h"
#include "grid/GridLayout.h"
#include "platform/RecordSet.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QAbstractItemModel;
class QLabel;
class QTableView;
class RecordSetModel;
class ColumnChooser;
class ColumnLock;
class GroupModel;

// The data grid of every list in the program: a table view over a record set, with the
// columns a window declares (see GridColumn). Rows are never copied: the view reads the
// record set through a model, so a grid over 100 000 rows opens as fast as one over ten.
//
// The grid's current row and the record set's current row follow each other both ways;
// several rows can be selected (Ctrl/Shift+click). Edits, where the grid is editable and
// the column is not read-only, change the record set in memory only.
//
// A grid whose Tag is 0 gets its saved layout and the shared grid menu from the grid
// preparation when its window is first activated; a grid with any other Tag is left as
// designed.
class DataGrid : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Tag READ tag WRITE setTag)
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;  // stores the layout when storing is switched on

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Data and columns.
    void setDataSource(db::RecordSet *records);
    db::RecordSet *dataSource() const;
    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn> &columns() const;
    int columnCount() const;
    int columnIndex(const QString &id) const;  // by GridColumn::id(); -1 when none
    // The field that identifies a record (used to find a record again after a re-read).
    void setKeyField(const QString &field) { m_keyField = field; }
    const QString &keyField() const { return m_keyField; }
    // Whether cells can be edited at all (off by default); read-only columns never can.
    void setEditable(bool editable);
    bool isEditable() const;

    // Rows.
    int currentRow() const;  // the record set's current row; -1 when none
    void setCurrentRow(int row);
    QList<int> selectedRows() const;  // ascending; records only, by their record set rows

    // Columns as shown; column numbers are those of columns(), whatever the display order.
    void setColumnVisible(int column, bool visible);
    bool isColumnVisible(int column) const;
    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;  // also of a hidden column: its width when shown
    void moveColumn(int column, int displayPosition);
    int displayPosition(int column) const;
    void setColumnAlignment(int column, Qt::Alignment alignment);
    Qt::Alignment columnAlignment(int column) const;  // in effect: the column's own or by field kind
    void setHeaderAlignment(int column, Qt::Alignment alignment);
    Qt::Alignment headerAlignment(int column) const;
    void bestFitColumn(int column);
    void bestFitAllColumns();

    // View options. The record indicator and incremental search work; the others are
    // switches for the group panel, column filter, footer summaries, multi-column
    // sorting and loading all records that the grid shows and keeps in its layout.
    void setRecordIndicatorVisible(bool visible);
    bool isRecordIndicatorVisible() const;
    void setIncrementalSearch(bool on) { m_incrementalSearch = on; }
    bool incrementalSearch() const { return m_incrementalSearch; }
    // Incremental search (keys typed on the rows): moves to the next row, from the
    // current one, whose cell in the current column begins with the text typed so far
    // (without regard to case); rows not read yet are read as the search reaches them,
    // with a progress window that can cancel when that lasts.
    // False when no row matches.
    bool searchIncrementally(const QString &typed);
    // Ctrl+A: selects every row, reading the rows not read yet first (with a progress
    // window that can cancel: then nothing is selected and false is returned).
    bool selectAllRows();
    void setGroupPanelVisible(bool visible);
    bool isGroupPanelVisible() const { return m_groupPanel; }
    void setColumnFilterEnabled(bool on);
    bool isColumnFilterEnabled() const { return m_columnFilter; }
    void setFooterVisible(bool visible);
    bool isFooterVisible() const { return m_footer; }
    void setMultiColumnSort(bool on) { m_multiSort = on; }
    bool multiColumnSort() const { return m_multiSort; }
    // Off, rows are read as the view needs them; on, all rows at once (now and at every re-read).
    void setLoadAllRecords(bool on);
    // Reads the rows a lazy data set has not read yet, with a progress window that can
    // cancel; false when cancelled (the rows read so far stay read).
    bool readAllRows() const;
    bool loadAllRecords() const { return m_loadAll; }

    // Sorting by columns: the record set's rows are put in order (the current row stays
    // on its record). add keeps the columns sorted so far (Shift+click on a caption when
    // multi-column sorting is on); group columns always sort first.
    void sortByColumn(int column, Qt::SortOrder order, bool add = false);
    // The sort order of a column; nullopt when it does not take part.
    std::optional<Qt::SortOrder> columnSortOrder(int column) const;
    // Grouping: the group columns in order, shown in the group panel. While the group
    // panel shows group columns the view shows group rows (GroupModel) that open and
    // close, with group footers when the footer is shown.
    void groupByColumn(int column);
    const QList<int> &groupColumns() const { return m_groupColumns; }
    bool canGroupBy(int column) const;
    void expandAllGroups();
    void collapseAllGroups();
    // The summary of a column in the group footers: set apart, else the footer's.
    void setGroupSummary(int column, GridColumn::Summary kind);
    GridColumn::Summary groupSummary(int column) const;
    // The rows the view shows when it filters or groups them; null otherwise (the view
    // shows the record set's rows one to one).
    GroupModel *groupModel() const;
    // Opens or closes the group of a row of the view; false when it is not a group row.
    bool toggleGroupRow(int viewRow);
    // The context menu of a cell of the view: on a group footer the footer menu of that
    // group summary, elsewhere the grid's menu.
    void showRowMenu(const QModelIndex &index, const QPoint &globalPos);
    // A click on a column caption: sorts by it, the other way round when it already
    // does; Shift+click adds it when multi-column sorting is on.
    void clickCaption(int column);

    // The per-column value filter (while the column filter is on): a column's cells must
    // show the text (GroupModel::blankText() for empty ones); an empty text clears it.
    void setColumnValueFilter(int column, const QString &text);
    QString columnValueFilter(int column) const { return m_valueFilters.value(column); }
    void clearColumnValueFilters();
    // The texts a column's value list offers: its cells' texts in the rows the other
    // columns' filters let through, sorted, the blank text first when there are empty cells.
    // nullopt when the user cancels reading the rows not read yet.
    std::optional<QStringList> columnValues(int column, int limit = 1000) const;
    // The records the grid shows, in the record set's order: all of them unless filtered.
    std::vector<int> shownRecords() const;
    bool isValueFiltered() const { return m_columnFilter && !m_valueFilters.isEmpty(); }

    // Column locking (ColumnLock.h): 左边列锁定, 右边列锁定, 左右边列锁定.
    ColumnLock *columnLock() const { return m_lock; }

    // Footer summaries of the columns, shown in the footer under the rows.
    void setFooterSummary(int column, GridColumn::Summary kind);
    GridColumn::Summary footerSummary(int column) const;
    // As the footer shows it; empty while rows are still to be read.
    QString footerText(int column) const;
    QWidget *footer() const { return m_footerWidget; }
    QLabel *groupPanel() const { return m_groupPanelWidget; }
    void refreshSummaries();

    // The column chooser: a small window that shows and hides columns.
    void setColumnChooserVisible(bool visible);
    bool isColumnChooserVisible() const;

    // Layout: what is kept in layout files.
    GridLayout layout() const;
    void applyLayout(const GridLayout &layout);
    // Reads the layout from a section of a layout file; false (and nothing changed)
    // when the file or the section does not exist.
    bool loadLayout(const QString &file, const QString &section);
    void saveLayout(const QString &file, const QString &section) const;
    // The grid's own layout file and section, and whether storeLayout() writes there.
    void setLayoutFile(const QString &file) { m_layoutFile = file; }
    const QString &layoutFile() const { return m_layoutFile; }
    void setLayoutSection(const QString &section) { m_layoutSection = section; }
    const QString &layoutSection() const { return m_layoutSection; }
    void setStoreLayoutOnDestroy(bool on) { m_storeLayout = on; }
    bool storesLayoutOnDestroy() const { return m_storeLayout; }
    // Writes the layout into the layout file when storing is on; errors are not shown.
    void storeLayout();

    // The context menu; none by default. The shared grid menu knows the grid it was
    // opened on; any other menu finds it through popupComponent() (PopupComponent.h).
    void setPopupMenu(QMenu *menu);
    QMenu *popupMenu() const { return m_popupMenu; }
    // Opens the context menu as a right click at globalPos would; headerColumn is the
    // column whose caption was clicked, -1 for the rows.
    void showContextMenu(const QPoint &globalPos, int headerColumn = -1);

    QTableView *view() const { return m_view; }
    RecordSetModel *model() const { return m_model; }

signals:
    void columnVisibilityChanged(int column, bool visible);

private:
    void updateView();
    void useModel(QAbstractItemModel *model);
    void connectSelection();
    int viewRowOf(int recordRow) const;
    int recordRowOf(int viewRow) const;
    void followRecordSet();
    int firstVisibleColumn() const;
    bool applySort();  // false when the user cancelled a long sort
    void updateGroupPanel();
    void repaintCaptions();
    bool footerNeedsAllRows() const;
    bool needsAllRows() const;
    void readRestAfterReset();
    void showRowsUngrouped();

    QList<std::pair<int, Qt::SortOrder>> m_sortColumns;
    QList<int> m_groupColumns;
    std::vector<GridColumn::Summary> m_summaries;
    std::vector<int> m_groupSummaries;  // per column, -1: the footer's
    QMap<int, QString> m_valueFilters;
    GroupModel *m_groupModel = nullptr;
    ColumnLock *m_lock = nullptr;
    QWidget *m_footerWidget = nullptr;
    QLabel *m_groupPanelWidget = nullptr;

    QTableView *m_view = nullptr;
    RecordSetModel *m_model = nullptr;
    QPointer<QMenu> m_popupMenu;
    QPointer<ColumnChooser> m_chooser;
    std::vector<int> m_widths;  // per column, kept while a column is hidden
    QString m_keyField;
    QString m_searchText;
    QElapsedTimer m_searchClock;
    QString m_layoutFile;
    QString m_layoutSection;
    int m_tag = 0;
    bool m_storeLayout = false;
    bool m_syncing = false;
    bool m_readPending = false;  // a read of the rest queued after a re-read
    bool m_resortPending = false;  // the sort queued to be put back after a re-read
    bool m_incrementalSearch = false;
    bool m_groupPanel = false;
    bool m_columnFilter = false;
    bool m_footer = false;
    bool m_multiSort = false;
    bool m_loadAll = false;
};
