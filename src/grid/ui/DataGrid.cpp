// The data grid's making, its data and rows and its menus. Grouping, filtering, sorting,
// summaries and search are in DataGridGroups.cpp, the columns as shown and the layout in
// DataGridLayout.cpp.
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

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>


DataGrid::DataGrid(QWidget *parent)
    : QWidget(parent), m_view(new GridView(this)), m_model(new RecordSetModel(this))
{
    // The group panel, the view and the footer are stacked top to bottom with no margins or
    // spacing; the panel and the footer start hidden.
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    m_groupPanelWidget = new QLabel(this);
    m_groupPanelWidget->setObjectName(QStringLiteral("GroupPanel"));
    m_groupPanelWidget->setContentsMargins(6, 4, 6, 4);
    m_groupPanelWidget->hide();
    box->addWidget(m_groupPanelWidget);
    box->addWidget(m_view);
    m_footerWidget = new FooterBar(this);
    m_footerWidget->hide();
    box->addWidget(m_footerWidget);

    m_view->setObjectName(QStringLiteral("view"));
    m_view->setHorizontalHeader(new ColumnFilterHeader(this, m_view));
    m_view->setModel(m_model);
    // The group model wraps the record model; the view shows it only while rows are filtered or
    // grouped.
    m_groupModel = new GroupModel(m_model, this);
    m_view->setItemDelegate(new GridDelegate(m_model, m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->setCornerButtonEnabled(false);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height is the font's height plus six pixels, and Fixed mode keeps every row at that
    // height.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->verticalHeader()->setSectionsClickable(false);
    m_view->verticalHeader()->hide();

    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // Widths from a layout file stay as saved: Qt's own minimum follows the font, and is
    // wider with the Chinese desktop's.
    header->setMinimumSectionSize(8);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint &pos) {
        int column = header->logicalIndexAt(pos);
        showContextMenu(header->viewport()->mapToGlobal(pos), column);
    });
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // A hidden section reports size 0, which is not stored, so m_widths keeps the width to
        // restore when the column is shown again.
        if (size > 0 && size_t(column) < m_widths.size())
            m_widths[size_t(column)] = size;
        m_footerWidget->update();
    });
    // The footer is drawn under the columns, so it repaints whenever they move or scroll sideways.
    connect(header, &QHeaderView::sectionMoved, m_footerWidget, qOverload<>(&QWidget::update));
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footerWidget, qOverload<>(&QWidget::update));
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, &DataGrid::clickCaption);

    // Passes the view's current row to the record set; followRecordSet handles the opposite
    // direction.
    connectSelection();
    // The record set tells about a new current row after the model has reset itself,
    // since the model connected first.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { followRecordSet(); });
    connect(m_groupModel, &QAbstractItemModel::modelReset, this, [this] {
        followRecordSet();
        refreshSummaries();
    });
    // Created last because its constructor connects to the header, scroll bar and viewport the
    // view has now, so the filter header must already be set.
    m_lock = new ColumnLock(this);
}

void DataGrid::clickCaption(int column)
{
    // Shift adds this column to the sort only while multi-column sorting is on; otherwise the sort
    // starts again from this column.
    const bool add = m_multiSort && (QApplication::keyboardModifiers() & Qt::ShiftModifier);
    std::optional<Qt::SortOrder> current = columnSortOrder(column);
    // A column that is not sorted yet, or is sorted descending, becomes ascending; an ascending
    // one becomes descending.
    sortByColumn(column, current == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder, add);
}

void DataGrid::connectSelection()
{
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                db::RecordSet *records = m_model->recordSet();
                const int record = current.isValid() ? recordRowOf(current.row()) : -1;
                // A view row with no record (negative from recordRowOf), a record that is already
                // current, or a change made while m_syncing is set is not passed on.
                if (m_syncing || !records || record < 0 || record == records->recNo())
                    return;
                // m_syncing stays set while the record set moves, so its currentChanged signal
                // does not call followRecordSet back into the view; the rollback clears the flag
                // on return.
                QScopedValueRollback guard(m_syncing, true);
                records->setRecNo(record);
            });
}

void DataGrid::setDataSource(db::RecordSet *records)
{
    // Only the old record set's connections to this grid are cut.
    if (db::RecordSet *old = m_model->recordSet())
        disconnect(old, nullptr, this, nullptr);
    m_model->setRecordSet(records);
    if (records) {
        connect(records, &db::RecordSet::currentChanged, this, [this] {
            if (!m_syncing)
                followRecordSet();
        });
        connect(records, &db::RecordSet::reset, this, [this] {
            followRecordSet();
            refreshSummaries();
            // A re-read (another filter, a new record, a refresh) brings the rows in the
            // query's order: the sort in effect is put back once the read is over.
            if (!m_resortPending) {
                // The flag lets several resets in one pass queue just one resort.
                m_resortPending = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_resortPending = false;
                        if (db::RecordSet *records = dataSource())
                            DataSetSort::reapply(*records);
                    },
                    Qt::QueuedConnection);
            }
            // Groups, filters and footer figures need every row: read once the data
            // set's own read is over, not from inside it.
            if (needsAllRows() && !m_readPending) {
                // Likewise only one read of the remaining rows is queued, and it runs after the
                // record set's own read has returned.
                m_readPending = true;
                QMetaObject::invokeMethod(this, &DataGrid::readRestAfterReset, Qt::QueuedConnection);
            }
        });
        // An edit of a single row can change the footer and group figures.
        connect(records, &db::RecordSet::rowChanged, this, &DataGrid::refreshSummaries);
    }
    // With load-all on, the whole set is read at once; whether the read was cancelled is not used
    // here.
    if (records && m_loadAll)
        readAllRows();
    followRecordSet();
}

void DataGrid::setLoadAllRecords(bool on)
{
    m_loadAll = on;
    // Turning the option off reads nothing more and leaves the rows already read in place.
    if (on)
        readAllRows();
}

bool DataGrid::needsAllRows() const
{
    // The group model needs every row to group and filter, and so does a footer whose figures
    // count all rows.
    return m_loadAll || m_view->model() == m_groupModel || footerNeedsAllRows();
}

void DataGrid::readRestAfterReset()
{
    // The flag is cleared first so a later reset can queue another read; the checks are repeated
    // because the state can change between queueing and running.
    m_readPending = false;
    db::RecordSet *records = dataSource();
    if (!needsAllRows() || !records || !records->isOpen() || !records->canFetchMore())
        return;
    // the rows read so far are shown one to one until every row is in, then grouped once
    const bool grouped = m_view->model() == m_groupModel;
    if (grouped)
        useModel(m_model);
    if (readAllRows()) {
        if (grouped)
            updateView();
        return;
    }
    // After a cancelled read the view stays ungrouped, and a footer that needs every row is
    // hidden, since it would count only some of them.
    if (grouped)
        showRowsUngrouped();
    if (footerNeedsAllRows())
        setFooterVisible(false);
    followRecordSet();
}

bool DataGrid::readAllRows() const
{
    db::RecordSet *records = dataSource();
    // True when there is nothing left to read, which includes having no open record set.
    if (!records || !records->isOpen() || !records->canFetchMore())
        return true;
    // The group model pauses only while the view is not showing it; the scope guard resumes it
    // both on return and if the read throws.
    const bool pause = m_view->model() != m_groupModel;  // no view needs it meanwhile
    if (pause)
        m_groupModel->setPaused(true);
    const auto resume = qScopeGuard([&] {
        if (pause)
            m_groupModel->setPaused(false);
    });
    return RowReading::readAll(*records,
                               GridOutput::progressWindow(window(), QStringLiteral("正在载入数据,请稍候...")));
}

db::RecordSet *DataGrid::dataSource() const
{
    return m_model->recordSet();
}

void DataGrid::setColumns(std::vector<GridColumn> columns)
{
    // Column numbers change: groups, filters and group summaries start again.
    m_groupColumns.clear();
    m_valueFilters.clear();
    m_groupSummaries.clear();
    // The view goes back to the plain model before the columns change.
    useModel(m_model);
    QHeaderView *header = m_view->horizontalHeader();
    m_widths.clear();
    for (const GridColumn &c : columns)
        m_widths.push_back(c.width > 0 ? c.width : header->defaultSectionSize());
    m_model->setColumns(std::move(columns));
    // The header keeps moved sections across a model reset: put each back in its place.
    for (int c = 0; c < columnCount(); ++c) {
        // Logical column c moves to visual position c in ascending order, which leaves the columns
        // in declaration order; width and visibility come from the column list.
        header->moveSection(header->visualIndex(c), c);
        header->resizeSection(c, m_widths[size_t(c)]);
        header->setSectionHidden(c, !m_model->column(c).visible);
    }
    followRecordSet();
}

const std::vector<GridColumn> &DataGrid::columns() const
{
    return m_model->columns();
}

int DataGrid::columnCount() const
{
    return m_model->columnCount();
}

int DataGrid::columnIndex(const QString &id) const
{
    return m_model->columnIndex(id);
}

void DataGrid::setEditable(bool editable)
{
    m_model->setEditable(editable);
    // When editable, editing starts on a double click, the platform's edit key or a click on a
    // cell that is already selected.
    m_view->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                           | QAbstractItemView::SelectedClicked
                                     : QAbstractItemView::NoEditTriggers);
}

bool DataGrid::isEditable() const
{
    return m_model->isEditable();
}

int DataGrid::currentRow() const
{
    db::RecordSet *records = m_model->recordSet();
    // Reads the record set's position directly; the view's current row is not consulted.
    return records ? records->recNo() : -1;
}

void DataGrid::setCurrentRow(int row)
{
    if (db::RecordSet *records = m_model->recordSet())
        records->setRecNo(row);
}

QList<int> DataGrid::selectedRows() const
{
    QList<int> rows;
    const QItemSelection selection = m_view->selectionModel()->selection();
    // Each selected range is expanded row by row and mapped to record rows; rows that map to no
    // record are skipped.
    for (const QItemSelectionRange &range : selection)
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (const int record = recordRowOf(row); record >= 0)
                rows.append(record);
    // Sorting and dropping repeats lists each record once in ascending order; for example, ranges
    // mapping to records 7–8 and 2–3 give [2, 3, 7, 8].
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Moves the view's current row to the record set's, selecting that row alone.
void DataGrid::followRecordSet()
{
    db::RecordSet *records = m_model->recordSet();
    int record = records ? records->recNo() : -1;
    // Nothing happens when there is no current record, when the record lies beyond the rows the
    // model has, or when there are no columns.
    if (record < 0 || record >= m_model->rowCount() || m_model->columnCount() == 0)
        return;
    const int row = viewRowOf(record);
    // A negative view row means the view shows no row for this record.
    if (row < 0)
        return;
    QModelIndex current = m_view->currentIndex();
    // When the view is already on that row the selection is left alone, so a multi-row selection
    // survives.
    if (current.isValid() && current.row() == row)
        return;
    // The current column is kept when there is one, and otherwise the first visible column is
    // used; the max keeps the index from going negative.
    int column = current.isValid() ? current.column() : firstVisibleColumn();
    QModelIndex target = m_view->model()->index(row, std::max(column, 0));
    // Set during the move so the currentRowChanged handler does not push the row back into the
    // record set.
    QScopedValueRollback guard(m_syncing, true);
    m_view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(target);
}

int DataGrid::firstVisibleColumn() const
{
    QHeaderView *header = m_view->horizontalHeader();
    // Searches in display order and returns column 0 when every column is hidden.
    for (int v = 0; v < header->count(); ++v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            return header->logicalIndex(v);
    return 0;
}

DataGrid::~DataGrid()
{
    storeLayout();
}

void DataGrid::setPopupMenu(QMenu *menu)
{
    m_popupMenu = menu;
}

void DataGrid::showContextMenu(const QPoint &globalPos, int headerColumn)
{
    // Without a menu a right click does nothing.
    if (!m_popupMenu)
        return;
    // The shared grid menu is told which grid and which caption it opened on; any other menu gets
    // this grid recorded through setPopupComponent before it pops up.
    if (auto *shared = qobject_cast<GridMenu *>(m_popupMenu.data())) {
        shared->popupFor(this, globalPos, headerColumn);
        return;
    }
    setPopupComponent(m_popupMenu, this);
    m_popupMenu->popup(globalPos);
}

