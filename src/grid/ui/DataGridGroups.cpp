// DataGrid: grouping, the column value filter, sorting by columns, summaries, incremental
// search and select all.
#include "grid/ui/DataGrid.h"

#include "grid/LayoutFiles.h"
#include "grid/RecordSetModel.h"
#include "grid/ui/GroupModel.h"
#include "grid/ui/ColumnChooser.h"
#include "grid/ui/ColumnFilterHeader.h"
#include "grid/ui/ColumnLock.h"
#include "grid/ui/GroupRows.h"
#include "grid/ui/GridMenu.h"
#include "grid/ui/GridOutput.h"
#include "grid/RowReading.h"
#include "grid/ui/PopupComponent.h"
#include "grid/ui/GridView.h"
#include "grid/DataSetSort.h"
#include "grid/Summary.h"
#include "platform/TextOrder.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>


// Returns m_groupModel only while the view is actually showing it, so a null result tells callers
// that view rows and record-set rows are the same numbers.
GroupModel *DataGrid::groupModel() const
{
    return m_view->model() == m_groupModel ? m_groupModel : nullptr;
}

int DataGrid::viewRowOf(int recordRow) const
{
    return groupModel() ? m_groupModel->rowOfRecord(recordRow) : recordRow;
}

// The reverse of viewRowOf; under the group model some view rows have no record behind them, which
// searchIncrementally tests for with record >= 0.
int DataGrid::recordRowOf(int viewRow) const
{
    return groupModel() ? m_groupModel->recordRow(viewRow) : viewRow;
}

// The view shows the record set model, or the group model while it filters or groups;
// a grouped or filtered grid holds every row of its data set.
void DataGrid::updateView()
{
    // Stored group columns or value filters count only while the group panel or the column filter
    // is switched on, so hiding either one returns the view to the plain record set model.
    const bool grouped = m_groupPanel && !m_groupColumns.isEmpty();
    const bool filtered = m_columnFilter && !m_valueFilters.isEmpty();
    if (!grouped && !filtered) {
        useModel(m_model);
        return;
    }
    // Grouping and filtering work over every row, so the rows not fetched yet are read first; a
    // cancelled read gives up both.
    if (!readAllRows()) {
        showRowsUngrouped();
        return;
    }
    // One flag per group column, in the same order as m_groupColumns. A group column with no sort
    // entry groups ascending, because nullopt is not equal to DescendingOrder.
    QList<bool> descending;
    for (int c : m_groupColumns)
        descending.append(columnSortOrder(c) == Qt::DescendingOrder);
    // One summary kind per column, indexed by column number; groupSummary falls back to the
    // footer's kind where no group summary was chosen.
    std::vector<GridColumn::Summary> kinds;
    for (int c = 0; c < columnCount(); ++c)
        kinds.push_back(groupSummary(c));
    m_groupModel->setSummaries(std::move(kinds));
    m_groupModel->setFootersVisible(m_footer);
    // When only one of the two is on, the other is handed over empty, so the group model can
    // filter without grouping or group without filtering.
    m_groupModel->setValueFilters(filtered ? m_valueFilters : QMap<int, QString>());
    m_groupModel->setGroupColumns(grouped ? m_groupColumns : QList<int>(), descending);
    useModel(m_groupModel);
    refreshSummaries();
}

// Reading the rows was cancelled: the grouping and the value filter are given up, and
// the view shows the rows read so far one to one.
void DataGrid::showRowsUngrouped()
{
    // The panel caption and the filter buttons are redrawn so they no longer show the grouping or
    // the filters that were dropped.
    m_groupColumns.clear();
    m_valueFilters.clear();
    updateGroupPanel();
    repaintCaptions();
    useModel(m_model);
}

void DataGrid::useModel(QAbstractItemModel *model)
{
    // Switching to the model already shown does nothing, so the header state and the selection are
    // kept.
    if (m_view->model() == model)
        return;
    // A new model resets the header: keep its order, widths and hidden columns.
    QHeaderView *header = m_view->horizontalHeader();
    const QByteArray state = header->saveState();
    // QTableView::setModel creates a new selection model and does not delete the old one, so the
    // old one is deleted here after the switch; connectSelection must come after setModel to hook
    // the new one.
    QItemSelectionModel *old = m_view->selectionModel();
    m_view->setModel(model);
    delete old;
    header->restoreState(state);
    connectSelection();
    followRecordSet();
    m_lock->update();
    refreshSummaries();
}

void DataGrid::expandAllGroups()
{
    if (groupModel())
        m_groupModel->expandAll();
}

void DataGrid::collapseAllGroups()
{
    if (groupModel())
        m_groupModel->collapseAll();
}

// Returns false for anything but a group row of the shown group model, so the caller can treat the
// click in its usual way.
bool DataGrid::toggleGroupRow(int viewRow)
{
    GroupModel *groups = groupModel();
    if (!groups || groups->rowKind(viewRow) != GroupModel::RowKind::Group || viewRow >= groups->rowCount())
        return false;
    groups->setExpanded(viewRow, !groups->isExpanded(viewRow));
    // The group row stays the current row.
    QScopedValueRollback guard(m_syncing, true);
    // m_syncing stays true only while this scope runs. A negative firstVisibleColumn is clamped to
    // column 0.
    const QModelIndex target = groups->index(viewRow, std::max(firstVisibleColumn(), 0));
    m_view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void DataGrid::setGroupSummary(int column, GridColumn::Summary kind)
{
    if (column < 0 || column >= columnCount())
        return;
    // Missing entries are filled with -1, which groupSummary reads as "same as the footer".
    // Example: with 4 columns, setting Sum on column 2 gives [-1, -1, Sum, -1].
    m_groupSummaries.resize(size_t(columnCount()), -1);
    m_groupSummaries[size_t(column)] = int(kind);
    updateView();
}

GridColumn::Summary DataGrid::groupSummary(int column) const
{
    // Example: an entry of -1, or a column past the end of the vector, returns
    // footerSummary(column).
    if (column >= 0 && size_t(column) < m_groupSummaries.size() && m_groupSummaries[size_t(column)] >= 0)
        return GridColumn::Summary(m_groupSummaries[size_t(column)]);
    return footerSummary(column);
}

void DataGrid::showRowMenu(const QModelIndex &index, const QPoint &globalPos)
{
    GroupModel *groups = groupModel();
    // A right click on a group's footer row opens the footer summary menu for that column when the
    // popup menu is a GridMenu; every other case gets the ordinary context menu.
    if (groups && index.isValid() && groups->rowKind(index.row()) == GroupModel::RowKind::Footer) {
        if (auto *menu = qobject_cast<GridMenu *>(m_popupMenu.data())) {
            menu->popupFooterFor(this, globalPos, index.column(), true);
            return;
        }
    }
    showContextMenu(globalPos, -1);
}

void DataGrid::setColumnFilterEnabled(bool on)
{
    // Switching the filter off drops its texts, so switching it back on starts with no column
    // filtered.
    m_columnFilter = on;
    if (!on)
        m_valueFilters.clear();
    repaintCaptions();
    updateView();
}

// The captions show the filter buttons: those of the grid's view and of its locked bands.
void DataGrid::repaintCaptions()
{
    m_view->horizontalHeader()->viewport()->update();
    for (bool left : {true, false})
        if (QTableView *locked = m_lock->view(left))
            locked->horizontalHeader()->viewport()->update();
}

void DataGrid::setColumnValueFilter(int column, const QString &text)
{
    if (column < 0 || column >= columnCount())
        return;
    // Empty text removes the column's filter instead of filtering for empty cells; each column
    // holds at most one filter text.
    if (text.isEmpty())
        m_valueFilters.remove(column);
    else
        m_valueFilters[column] = text;
    repaintCaptions();
    updateView();
}

void DataGrid::clearColumnValueFilters()
{
    m_valueFilters.clear();
    repaintCaptions();
    updateView();
}

std::optional<QStringList> DataGrid::columnValues(int column, int limit) const
{
    // Three outcomes: an out-of-range column gives an empty list, a cancelled read gives nullopt
    // so the caller can tell a cancel from a column with no values, and otherwise the values.
    if (column < 0 || column >= columnCount())
        return QStringList();
    if (!readAllRows())
        return std::nullopt;
    // The rows the other columns' filters let through.
    GroupModel others(m_model);
    QMap<int, QString> filters = m_valueFilters;
    filters.remove(column);
    others.setValueFilters(filters);
    // Each text shown once, in the order of its values (dates by date, numbers by number).
    const int field = m_model->fieldIndex(column);
    QSet<QString> seen;
    std::vector<std::pair<QVariant, QString>> shown;
    bool blank = false;
    for (int record : others.shownRecords()) {
        const QString text = others.cellText(record, column);
        if (text.isEmpty())
            blank = true;
        else if (!seen.contains(text)) {
            seen.insert(text);
            shown.emplace_back(field >= 0 ? m_model->recordSet()->value(record, field) : QVariant(text), text);
        }
    }
    // compareValues decides the order; values that compare equal are ordered by their text.
    std::stable_sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) {
        const int order = DataSetSort::compareValues(a.first, b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    QStringList values;
    // limit caps the distinct non-empty texts; the blank entry is prepended after that, so the
    // list can hold limit + 1 entries. Example: limit 2, texts c, a, b and a blank cell give
    // [blank, a, b].
    for (size_t i = 0; i < shown.size() && int(i) < limit; ++i)
        values.append(shown[i].second);
    if (blank)
        values.prepend(GroupModel::blankText());
    return values;
}

std::vector<int> DataGrid::shownRecords() const
{
    // Only value filters on the shown group model make the records a subset; otherwise every row
    // the record set model holds is returned as 0..rowCount-1, since grouping alone hides no
    // record.
    if (groupModel() && !m_groupModel->valueFilters().isEmpty())
        return m_groupModel->shownRecords();
    std::vector<int> rows(size_t(m_model->rowCount()));
    for (size_t r = 0; r < rows.size(); ++r)
        rows[r] = int(r);
    return rows;
}

bool DataGrid::searchIncrementally(const QString &typed)
{
    // Keys typed within the keyboard interval extend the text searched for.
    if (!m_searchClock.isValid() || m_searchClock.elapsed() > QApplication::keyboardInputInterval())
        m_searchText.clear();
    m_searchClock.restart();
    m_searchText += typed;
    db::RecordSet *records = dataSource();
    // Checked after appending, so the typed text is kept for the next key even when there is
    // nothing to search.
    if (m_searchText.isEmpty() || !records || !records->isOpen() || columnCount() == 0)
        return false;
    const QModelIndex current = m_view->currentIndex();
    // The search runs in the current cell's column, or the first visible one when there is no
    // current cell.
    const int column = current.isValid() ? current.column() : firstVisibleColumn();
    const auto matches = [&](int record) {
        return m_model->data(m_model->index(record, column), Qt::DisplayRole)
            .toString()
            .startsWith(m_searchText, Qt::CaseInsensitive);
    };
    // Every view row is walked once, starting at the current one and wrapping to the top; rows
    // without a record are skipped. The current row is tested first, so text that still matches it
    // keeps the position.
    if (GroupModel *groups = groupModel()) {  // the rows shown, all of them read
        const int count = groups->rowCount();
        const int start = std::max(current.row(), 0);
        for (int i = 0; i < count; ++i) {
            const int record = groups->recordRow((start + i) % count);
            if (record >= 0 && matches(record)) {
                records->setRecNo(record);
                return true;
            }
        }
        return false;
    }
    // From the current row on, reading the rows not read yet as the search reaches them
    // (a progress window comes up when that lasts), then from the top.
    const int start = std::max(records->recNo(), 0);
    tableexport::Progress progress;
    for (int record = start;; ++record) {
        // Past the fetched rows a chunk is fetched; the progress window is created on the first
        // fetch only, and a false return from it (a cancel) ends the search without moving.
        if (record >= records->fetchedCount()) {
            if (!records->canFetchMore())
                break;
            if (!progress)
                progress = GridOutput::progressWindow(window(), QStringLiteral("正在查找,请稍候..."));
            if (!progress(records->fetchedCount(), -1))
                return false;
            // A fetch that brings no rows ends the forward pass, so the loop cannot spin on a
            // source that reports more rows but yields none.
            if (records->fetchMore(RowReading::kChunk) == 0)
                break;
        }
        if (records->hasRow(record) && matches(record)) {
            records->setRecNo(record);
            return true;
        }
    }
    // The wrap-around pass covers only rows before start, which were already fetched.
    for (int record = 0; record < start; ++record)
        if (matches(record)) {
            records->setRecNo(record);
            return true;
        }
    return false;
}

bool DataGrid::selectAllRows()
{
    // Selecting every row needs every row loaded; a cancelled read returns false and leaves the
    // selection as it was.
    if (!readAllRows())
        return false;
    static_cast<GridView *>(m_view)->selectAllLoaded();
    return true;
}

void DataGrid::sortByColumn(int column, Qt::SortOrder order, bool add)
{
    if (column < 0 || column >= columnCount())
        return;
    // The old list is restored when applySort is cancelled, so the grid keeps sorting as it did.
    const QList<std::pair<int, Qt::SortOrder>> before = m_sortColumns;
    // Group columns keep their own direction: only the other columns' sorts are replaced.
    if (!add)
        m_sortColumns.removeIf([this, column](const auto &entry) {
            return entry.first != column && !m_groupColumns.contains(entry.first);
        });
    // Example: sorts [(5,Desc),(2,Asc)] with group column 5; clicking column 3 ascending without
    // add gives [(5,Desc),(3,Asc)], with add [(5,Desc),(2,Asc),(3,Asc)]. A column already listed
    // only changes direction and keeps its place.
    auto found = std::find_if(m_sortColumns.begin(), m_sortColumns.end(),
                              [column](const auto &entry) { return entry.first == column; });
    if (found != m_sortColumns.end())
        found->second = order;
    else
        m_sortColumns.append({column, order});
    if (!applySort()) {
        m_sortColumns = before;
        return;
    }
    // The indicator marks only the clicked column, even when several columns take part in the
    // sort.
    QHeaderView *header = m_view->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, order);
}

std::optional<Qt::SortOrder> DataGrid::columnSortOrder(int column) const
{
    // nullopt means the column is not sorted.
    for (const auto &[c, order] : m_sortColumns)
        if (c == column)
            return order;
    return std::nullopt;
}

bool DataGrid::canGroupBy(int column) const
{
    db::RecordSet *records = dataSource();
    // Grouping needs a data source with a field of the column's name; a column already grouped
    // cannot be added twice.
    return column >= 0 && column < columnCount() && !m_groupColumns.contains(column) && records
        && records->fieldIndex(columns()[size_t(column)].fieldName) >= 0;
}

void DataGrid::groupByColumn(int column)
{
    if (!canGroupBy(column))
        return;
    // Sorted first, grouped once: the groups are made from rows in their order.
    m_groupColumns.append(column);
    // The panel is forced on, because updateView groups only while m_groupPanel is set.
    const bool panel = m_groupPanel;
    m_groupPanel = true;
    // On success applySort has already updated the panel and the view.
    if (applySort())
        return;
    m_groupColumns.removeLast();  // cancelled: the grid as it was
    m_groupPanel = panel;
    updateGroupPanel();
    updateView();
}

bool DataGrid::applySort()
{
    db::RecordSet *records = dataSource();
    // With no data source there is nothing to sort, which counts as success so callers keep their
    // change.
    if (!records)
        return true;
    // Keys list group columns first, outermost first, then the sort columns; each field appears
    // once and columns with no record-set field are skipped. Example: group column 5 descending
    // and sorts [(5,Desc),(3,Asc)] give field 5 descending, then field 3 ascending.
    QList<DataSetSort::Key> keys;
    auto addKey = [&](int column, bool descending) {
        const QString field = columns()[size_t(column)].fieldName;
        if (records->fieldIndex(field) >= 0
            && std::none_of(keys.begin(), keys.end(), [&](const auto &k) { return k.field == field; }))
            keys.append({field, descending});
    };
    for (int c : m_groupColumns)
        addKey(c, columnSortOrder(c) == Qt::DescendingOrder);
    for (const auto &[c, order] : m_sortColumns)
        addKey(c, order == Qt::DescendingOrder);
    // A long sort in memory (grouping a long list) shows the progress window, which can cancel it.
    if (!DataSetSort::apply(*records, DataSetSort::format(keys),
                            GridOutput::progressWindow(window(), QStringLiteral("正在排序,请稍候..."))))
        return false;
    updateGroupPanel();
    updateView();
    return true;
}

void DataGrid::setGroupPanelVisible(bool visible)
{
    m_groupPanel = visible;
    // Hiding the panel ends the grouping.
    if (!visible)
        m_groupColumns.clear();
    updateGroupPanel();
    updateView();
}

void DataGrid::updateGroupPanel()
{
    QStringList captions;
    for (int c : m_groupColumns)
        captions.append(columns()[size_t(c)].caption);
    // Example: group columns captioned A and B show the prefix followed by "A > B".
    m_groupPanelWidget->setText(captions.isEmpty() ? QStringLiteral("拖动列标题到此处以根据该列分组")
                                                   : QStringLiteral("分组: ") + captions.join(QStringLiteral(" > ")));
    m_groupPanelWidget->setVisible(m_groupPanel);
}

bool DataGrid::footerNeedsAllRows() const
{
    // With the footer hidden no summary needs every row.
    if (!m_footer)
        return false;
    for (int c = 0; c < columnCount(); ++c)
        if (footerSummary(c) != GridColumn::Summary::None)
            return true;
    return false;
}

// The footer's figures are over every row: a lazy grid reads the rest first, and gives
// the change up when the user cancels that.
void DataGrid::setFooterVisible(bool visible)
{
    m_footer = visible;
    // m_footer is set before the test because footerNeedsAllRows reads it; a cancelled read leaves
    // the footer off.
    if (footerNeedsAllRows() && !readAllRows())
        m_footer = false;
    m_footerWidget->setVisible(m_footer);
    refreshSummaries();
    updateView();
}

void DataGrid::setFooterSummary(int column, GridColumn::Summary kind)
{
    if (column < 0 || column >= columnCount())
        return;
    // The previous kind is restored if reading the rows is cancelled.
    const GridColumn::Summary before = footerSummary(column);
    m_summaries.resize(size_t(columnCount()), GridColumn::Summary::None);
    m_summaries[size_t(column)] = kind;
    if (footerNeedsAllRows() && !readAllRows())
        m_summaries[size_t(column)] = before;
    refreshSummaries();
    updateView();
}

GridColumn::Summary DataGrid::footerSummary(int column) const
{
    // Choices made on the grid win once m_summaries covers the column; otherwise the column's own
    // default applies, and out-of-range columns get None.
    if (column >= 0 && size_t(column) < m_summaries.size())
        return m_summaries[size_t(column)];
    return column >= 0 && column < columnCount() ? columns()[size_t(column)].footerSummary : GridColumn::Summary::None;
}

QString DataGrid::footerText(int column) const
{
    db::RecordSet *records = dataSource();
    // Empty while more rows can be fetched, since a figure over only part of the rows would not be
    // the total.
    if (!records || records->canFetchMore())  // painted while the rows are read
        return {};
    const GridColumn::Summary kind = footerSummary(column);
    // With value filters active only the shown records are summed; otherwise the whole record set,
    // whatever the grouping.
    if (groupModel() && !m_groupModel->valueFilters().isEmpty())  // the rows shown
        return Summary::text(kind, Summary::compute(kind, *records, m_model->fieldIndex(column), shownRecords()));
    return Summary::text(kind, Summary::compute(kind, *records, m_model->fieldIndex(column)));
}

void DataGrid::refreshSummaries()
{
    // Only schedules a repaint of the footer widget; nothing is computed here.
    m_footerWidget->update();
}

