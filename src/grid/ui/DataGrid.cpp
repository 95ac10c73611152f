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
#include "grid/DataSetSort.h"
#include "grid/Summary.h"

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

namespace {

// The table view of a grid: incremental search only when the grid has it switched on,
// and the context menu through the grid.
class GridView : public QTableView {
public:
    explicit GridView(DataGrid *grid) : QTableView(grid), m_grid(grid) {}

    void keyboardSearch(const QString &search) override
    {
        if (m_grid->incrementalSearch())
            m_grid->searchIncrementally(search);
    }
    void selectAll() override { m_grid->selectAllRows(); }
    void selectAllLoaded() { QTableView::selectAll(); }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        m_grid->showRowMenu(indexAt(event->pos()), event->globalPos());
        event->accept();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_grid->toggleGroupRow(indexAt(event->position().toPoint()).row())) {
            setFocus();
            return;
        }
        QTableView::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // + and - (or the right and left arrows) open and close the group of a group row.
        auto *groups = qobject_cast<GroupModel *>(model());
        const int row = currentIndex().row();
        if (groups && groups->rowKind(row) == GroupModel::RowKind::Group) {
            const int key = event->key();
            if (key == Qt::Key_Plus || key == Qt::Key_Right || key == Qt::Key_Minus || key == Qt::Key_Left) {
                const bool open = key == Qt::Key_Plus || key == Qt::Key_Right;
                if (groups->isExpanded(row) != open)
                    m_grid->toggleGroupRow(row);
                return;
            }
        }
        QTableView::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        QTableView::paintEvent(event);
        GroupRows::paint(this);
    }

private:
    DataGrid *m_grid;
};

// Editors by column kind: a masked line for passwords, a drop-down for pick lists, the
// usual line edit (the model gives every value as text) for the rest.
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(RecordSetModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        const GridColumn &c = m_model->column(index.column());
        if (c.editor == GridColumn::Editor::PickList) {
            auto *box = new QComboBox(parent);
            box->addItems(c.pickList);
            return box;
        }
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && c.editor == GridColumn::Editor::Password)
            line->setEchoMode(QLineEdit::Password);
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString()));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            model->setData(index, box->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    RecordSetModel *m_model;
};

// The footer under the rows: one cell per column, lined up with the captions.
class FooterBar : public QWidget {
public:
    explicit FooterBar(DataGrid *grid) : QWidget(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("Footer"));
        setFixedHeight(fontMetrics().height() + 8);
    }

    int columnAt(int x) const
    {
        QHeaderView *header = m_grid->view()->horizontalHeader();
        for (bool left : {true, false}) {
            int start = m_grid->columnLock()->viewportX(left) + offset();
            for (int c : m_grid->columnLock()->fixedColumns(left)) {
                if (x >= start && x < start + header->sectionSize(c))
                    return c;
                start += header->sectionSize(c);
            }
        }
        return header->logicalIndexAt(x - offset());
    }

protected:
    int offset() const
    {
        QTableView *view = m_grid->view();
        return view->viewport()->geometry().left() + view->frameWidth() * 0;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QHeaderView *header = m_grid->view()->horizontalHeader();
        painter.fillRect(rect(), palette().window());
        const auto drawCell = [&](int c, int x) {
            QRect cell(x + offset(), 0, header->sectionSize(c), height() - 1);
            painter.fillRect(cell, palette().window());
            painter.drawRect(cell);
            painter.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | m_grid->columnAlignment(c),
                             m_grid->footerText(c));
        };
        for (int c = 0; c < m_grid->columnCount(); ++c)
            if (!header->isSectionHidden(c))
                drawCell(c, header->sectionViewportPosition(c));
        // The cells of locked columns stay under them.
        for (bool left : {true, false}) {
            int x = m_grid->columnLock()->viewportX(left);
            for (int c : m_grid->columnLock()->fixedColumns(left)) {
                drawCell(c, x);
                x += header->sectionSize(c);
            }
        }
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        const int column = columnAt(event->pos().x());
        if (auto *menu = qobject_cast<GridMenu *>(m_grid->popupMenu()); menu && column >= 0)
            menu->popupFooterFor(m_grid, event->globalPos(), column);
        event->accept();
    }

private:
    DataGrid *m_grid;
};

}  // namespace

DataGrid::DataGrid(QWidget *parent)
    : QWidget(parent), m_view(new GridView(this)), m_model(new RecordSetModel(this))
{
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
    m_groupModel = new GroupModel(m_model, this);
    m_view->setItemDelegate(new GridDelegate(m_model, m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->setCornerButtonEnabled(false);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->verticalHeader()->setSectionsClickable(false);
    m_view->verticalHeader()->hide();

    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint &pos) {
        int column = header->logicalIndexAt(pos);
        showContextMenu(header->viewport()->mapToGlobal(pos), column);
    });
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (size > 0 && size_t(column) < m_widths.size())
            m_widths[size_t(column)] = size;
        m_footerWidget->update();
    });
    connect(header, &QHeaderView::sectionMoved, m_footerWidget, qOverload<>(&QWidget::update));
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footerWidget, qOverload<>(&QWidget::update));
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, &DataGrid::clickCaption);

    connectSelection();
    // The record set tells about a new current row after the model has reset itself,
    // since the model connected first.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { followRecordSet(); });
    connect(m_groupModel, &QAbstractItemModel::modelReset, this, [this] {
        followRecordSet();
        refreshSummaries();
    });
    m_lock = new ColumnLock(this);
}

void DataGrid::clickCaption(int column)
{
    const bool add = m_multiSort && (QApplication::keyboardModifiers() & Qt::ShiftModifier);
    std::optional<Qt::SortOrder> current = columnSortOrder(column);
    sortByColumn(column, current == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder, add);
}

void DataGrid::connectSelection()
{
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                db::RecordSet *records = m_model->recordSet();
                const int record = current.isValid() ? recordRowOf(current.row()) : -1;
                if (m_syncing || !records || record < 0 || record == records->recNo())
                    return;
                QScopedValueRollback guard(m_syncing, true);
                records->setRecNo(record);
            });
}

GroupModel *DataGrid::groupModel() const
{
    return m_view->model() == m_groupModel ? m_groupModel : nullptr;
}

int DataGrid::viewRowOf(int recordRow) const
{
    return groupModel() ? m_groupModel->rowOfRecord(recordRow) : recordRow;
}

int DataGrid::recordRowOf(int viewRow) const
{
    return groupModel() ? m_groupModel->recordRow(viewRow) : viewRow;
}

// The view shows the record set model, or the group model while it filters or groups;
// a grouped or filtered grid holds every row of its data set.
void DataGrid::updateView()
{
    const bool grouped = m_groupPanel && !m_groupColumns.isEmpty();
    const bool filtered = m_columnFilter && !m_valueFilters.isEmpty();
    if (!grouped && !filtered) {
        useModel(m_model);
        return;
    }
    if (db::RecordSet *records = dataSource())
        records->fetchAll();
    QList<bool> descending;
    for (int c : m_groupColumns)
        descending.append(columnSortOrder(c) == Qt::DescendingOrder);
    std::vector<GridColumn::Summary> kinds;
    for (int c = 0; c < columnCount(); ++c)
        kinds.push_back(groupSummary(c));
    m_groupModel->setSummaries(std::move(kinds));
    m_groupModel->setFootersVisible(m_footer);
    m_groupModel->setValueFilters(filtered ? m_valueFilters : QMap<int, QString>());
    m_groupModel->setGroupColumns(grouped ? m_groupColumns : QList<int>(), descending);
    useModel(m_groupModel);
    refreshSummaries();
}

void DataGrid::useModel(QAbstractItemModel *model)
{
    if (m_view->model() == model)
        return;
    // A new model resets the header: keep its order, widths and hidden columns.
    QHeaderView *header = m_view->horizontalHeader();
    const QByteArray state = header->saveState();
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

bool DataGrid::toggleGroupRow(int viewRow)
{
    GroupModel *groups = groupModel();
    if (!groups || groups->rowKind(viewRow) != GroupModel::RowKind::Group || viewRow >= groups->rowCount())
        return false;
    groups->setExpanded(viewRow, !groups->isExpanded(viewRow));
    // The group row stays the current row.
    QScopedValueRollback guard(m_syncing, true);
    const QModelIndex target = groups->index(viewRow, std::max(firstVisibleColumn(), 0));
    m_view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void DataGrid::setGroupSummary(int column, GridColumn::Summary kind)
{
    if (column < 0 || column >= columnCount())
        return;
    m_groupSummaries.resize(size_t(columnCount()), -1);
    m_groupSummaries[size_t(column)] = int(kind);
    updateView();
}

GridColumn::Summary DataGrid::groupSummary(int column) const
{
    if (column >= 0 && size_t(column) < m_groupSummaries.size() && m_groupSummaries[size_t(column)] >= 0)
        return GridColumn::Summary(m_groupSummaries[size_t(column)]);
    return footerSummary(column);
}

void DataGrid::showRowMenu(const QModelIndex &index, const QPoint &globalPos)
{
    GroupModel *groups = groupModel();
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

QStringList DataGrid::columnValues(int column, int limit) const
{
    if (column < 0 || column >= columnCount())
        return {};
    if (db::RecordSet *records = dataSource())
        records->fetchAll();
    // The rows the other columns' filters let through.
    GroupModel others(m_model);
    QMap<int, QString> filters = m_valueFilters;
    filters.remove(column);
    others.setValueFilters(filters);
    QSet<QString> seen;
    QStringList values;
    bool blank = false;
    for (int record : others.shownRecords()) {
        const QString text = others.cellText(record, column);
        if (text.isEmpty())
            blank = true;
        else if (!seen.contains(text)) {
            seen.insert(text);
            values.append(text);
        }
    }
    const bool numbers = m_model->cellAlignment(column) & Qt::AlignRight;
    std::sort(values.begin(), values.end(), [numbers](const QString &a, const QString &b) {
        if (numbers) {
            bool okA = false, okB = false;
            const double x = a.toDouble(&okA), y = b.toDouble(&okB);
            if (okA && okB && x != y)
                return x < y;
        }
        return a < b;
    });
    if (values.size() > limit)
        values = values.mid(0, limit);
    if (blank)
        values.prepend(GroupModel::blankText());
    return values;
}

std::vector<int> DataGrid::shownRecords() const
{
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
    if (m_searchText.isEmpty() || !records || !records->isOpen() || columnCount() == 0)
        return false;
    const QModelIndex current = m_view->currentIndex();
    const int column = current.isValid() ? current.column() : firstVisibleColumn();
    const auto matches = [&](int record) {
        return m_model->data(m_model->index(record, column), Qt::DisplayRole)
            .toString()
            .startsWith(m_searchText, Qt::CaseInsensitive);
    };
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
    // From the current row on, reading the rows not read yet as the search reaches them,
    // then from the top.
    const int start = std::max(records->recNo(), 0);
    for (int record = start; records->hasRow(record); ++record)
        if (matches(record)) {
            records->setRecNo(record);
            return true;
        }
    for (int record = 0; record < start; ++record)
        if (matches(record)) {
            records->setRecNo(record);
            return true;
        }
    return false;
}

bool DataGrid::selectAllRows()
{
    db::RecordSet *records = dataSource();
    if (records && records->isOpen() && records->canFetchMore()) {
        const bool read = RowReading::readAll(
            *records, GridOutput::progressWindow(window(), QStringLiteral("正在载入数据,请稍候...")));
        if (!read)
            return false;
    }
    static_cast<GridView *>(m_view)->selectAllLoaded();
    return true;
}

DataGrid::~DataGrid()
{
    storeLayout();
}

void DataGrid::sortByColumn(int column, Qt::SortOrder order, bool add)
{
    if (column < 0 || column >= columnCount())
        return;
    if (!add)
        m_sortColumns.clear();
    auto found = std::find_if(m_sortColumns.begin(), m_sortColumns.end(),
                              [column](const auto &entry) { return entry.first == column; });
    if (found != m_sortColumns.end())
        found->second = order;
    else
        m_sortColumns.append({column, order});
    QHeaderView *header = m_view->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(m_sortColumns.first().first, m_sortColumns.first().second);
    applySort();
}

std::optional<Qt::SortOrder> DataGrid::columnSortOrder(int column) const
{
    for (const auto &[c, order] : m_sortColumns)
        if (c == column)
            return order;
    return std::nullopt;
}

bool DataGrid::canGroupBy(int column) const
{
    db::RecordSet *records = dataSource();
    return column >= 0 && column < columnCount() && !m_groupColumns.contains(column) && records
        && records->fieldIndex(columns()[size_t(column)].fieldName) >= 0;
}

void DataGrid::groupByColumn(int column)
{
    if (!canGroupBy(column))
        return;
    m_groupColumns.append(column);
    setGroupPanelVisible(true);
    applySort();
}

void DataGrid::applySort()
{
    db::RecordSet *records = dataSource();
    if (!records)
        return;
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
    if (!keys.isEmpty())
        DataSetSort::apply(*records, DataSetSort::format(keys));
    updateGroupPanel();
    updateView();
}

void DataGrid::setGroupPanelVisible(bool visible)
{
    m_groupPanel = visible;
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
    m_groupPanelWidget->setText(captions.isEmpty() ? QStringLiteral("拖动列标题到此处以根据该列分组")
                                                   : QStringLiteral("分组: ") + captions.join(QStringLiteral(" > ")));
    m_groupPanelWidget->setVisible(m_groupPanel);
}

void DataGrid::setFooterVisible(bool visible)
{
    m_footer = visible;
    m_footerWidget->setVisible(visible);
    refreshSummaries();
    updateView();
}

void DataGrid::setFooterSummary(int column, GridColumn::Summary kind)
{
    if (column < 0 || column >= columnCount())
        return;
    m_summaries.resize(size_t(columnCount()), GridColumn::Summary::None);
    m_summaries[size_t(column)] = kind;
    refreshSummaries();
    updateView();
}

GridColumn::Summary DataGrid::footerSummary(int column) const
{
    if (column >= 0 && size_t(column) < m_summaries.size())
        return m_summaries[size_t(column)];
    return column >= 0 && column < columnCount() ? columns()[size_t(column)].footerSummary : GridColumn::Summary::None;
}

QString DataGrid::footerText(int column) const
{
    db::RecordSet *records = dataSource();
    if (!records)
        return {};
    const GridColumn::Summary kind = footerSummary(column);
    if (groupModel() && !m_groupModel->valueFilters().isEmpty())  // the rows shown
        return Summary::text(kind, Summary::compute(kind, *records, m_model->fieldIndex(column), shownRecords()));
    return Summary::text(kind, Summary::compute(kind, *records, m_model->fieldIndex(column)));
}

void DataGrid::refreshSummaries()
{
    m_footerWidget->update();
}

void DataGrid::setDataSource(db::RecordSet *records)
{
    if (db::RecordSet *old = m_model->recordSet())
        disconnect(old, nullptr, this, nullptr);
    m_model->setRecordSet(records);
    if (records) {
        connect(records, &db::RecordSet::currentChanged, this, [this] {
            if (!m_syncing)
                followRecordSet();
        });
        connect(records, &db::RecordSet::reset, this, [this] {
            if (m_loadAll || m_view->model() == m_groupModel)  // groups and filters need every row
                m_model->recordSet()->fetchAll();
            followRecordSet();
            refreshSummaries();
        });
        connect(records, &db::RecordSet::rowChanged, this, &DataGrid::refreshSummaries);
    }
    if (records && m_loadAll)
        records->fetchAll();
    followRecordSet();
}

void DataGrid::setLoadAllRecords(bool on)
{
    m_loadAll = on;
    if (db::RecordSet *records = dataSource(); records && on)
        records->fetchAll();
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
    useModel(m_model);
    QHeaderView *header = m_view->horizontalHeader();
    m_widths.clear();
    for (const GridColumn &c : columns)
        m_widths.push_back(c.width > 0 ? c.width : header->defaultSectionSize());
    m_model->setColumns(std::move(columns));
    // The header keeps moved sections across a model reset: put each back in its place.
    for (int c = 0; c < columnCount(); ++c) {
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
    for (const QItemSelectionRange &range : selection)
        for (int row = range.top(); row <= range.bottom(); ++row)
            if (const int record = recordRowOf(row); record >= 0)
                rows.append(record);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Moves the view's current row to the record set's, selecting that row alone.
void DataGrid::followRecordSet()
{
    db::RecordSet *records = m_model->recordSet();
    int record = records ? records->recNo() : -1;
    if (record < 0 || record >= m_model->rowCount() || m_model->columnCount() == 0)
        return;
    const int row = viewRowOf(record);
    if (row < 0)
        return;
    QModelIndex current = m_view->currentIndex();
    if (current.isValid() && current.row() == row)
        return;
    int column = current.isValid() ? current.column() : firstVisibleColumn();
    QModelIndex target = m_view->model()->index(row, std::max(column, 0));
    QScopedValueRollback guard(m_syncing, true);
    m_view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(target);
}

int DataGrid::firstVisibleColumn() const
{
    QHeaderView *header = m_view->horizontalHeader();
    for (int v = 0; v < header->count(); ++v)
        if (!header->isSectionHidden(header->logicalIndex(v)))
            return header->logicalIndex(v);
    return 0;
}

void DataGrid::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= columnCount() || isColumnVisible(column) == visible)
        return;
    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionHidden(column, !visible);
    if (visible)
        header->resizeSection(column, m_widths[size_t(column)]);
    emit columnVisibilityChanged(column, visible);
}

bool DataGrid::isColumnVisible(int column) const
{
    return !m_view->horizontalHeader()->isSectionHidden(column);
}

void DataGrid::setColumnWidth(int column, int width)
{
    if (column < 0 || column >= columnCount() || width <= 0)
        return;
    m_widths[size_t(column)] = width;
    if (isColumnVisible(column))
        m_view->horizontalHeader()->resizeSection(column, width);
}

int DataGrid::columnWidth(int column) const
{
    if (column < 0 || size_t(column) >= m_widths.size())
        return 0;
    return m_widths[size_t(column)];
}

void DataGrid::moveColumn(int column, int displayPosition)
{
    QHeaderView *header = m_view->horizontalHeader();
    if (column < 0 || column >= columnCount())
        return;
    header->moveSection(header->visualIndex(column), std::clamp(displayPosition, 0, columnCount() - 1));
}

int DataGrid::displayPosition(int column) const
{
    return m_view->horizontalHeader()->visualIndex(column);
}

void DataGrid::setColumnAlignment(int column, Qt::Alignment alignment)
{
    if (column >= 0 && column < columnCount())
        m_model->setCellAlignment(column, alignment & Qt::AlignHorizontal_Mask);
}

Qt::Alignment DataGrid::columnAlignment(int column) const
{
    return m_model->cellAlignment(column);
}

void DataGrid::setHeaderAlignment(int column, Qt::Alignment alignment)
{
    if (column >= 0 && column < columnCount())
        m_model->setHeaderAlignment(column, alignment & Qt::AlignHorizontal_Mask);
}

Qt::Alignment DataGrid::headerAlignment(int column) const
{
    Qt::Alignment a = m_model->column(column).headerAlignment & Qt::AlignHorizontal_Mask;
    return a ? a : Qt::AlignLeft;
}

void DataGrid::bestFitColumn(int column)
{
    if (column < 0 || column >= columnCount() || !isColumnVisible(column))
        return;
    // Looks at the caption and the rows on screen, not at every row of a long list.
    m_view->resizeColumnToContents(column);
}

void DataGrid::bestFitAllColumns()
{
    for (int c = 0; c < columnCount(); ++c)
        bestFitColumn(c);
}

void DataGrid::setRecordIndicatorVisible(bool visible)
{
    m_view->verticalHeader()->setVisible(visible);
}

bool DataGrid::isRecordIndicatorVisible() const
{
    return !m_view->verticalHeader()->isHidden();
}

void DataGrid::setColumnChooserVisible(bool visible)
{
    if (visible) {
        if (!m_chooser)
            m_chooser = new ColumnChooser(this);
        m_chooser->refresh();
        m_chooser->show();
        m_chooser->raise();
    } else if (m_chooser) {
        m_chooser->hide();
    }
}

bool DataGrid::isColumnChooserVisible() const
{
    return m_chooser && m_chooser->isVisible();
}

GridLayout DataGrid::layout() const
{
    GridLayout layout;
    QHeaderView *header = m_view->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        int c = header->logicalIndex(v);
        layout.columns.push_back({columns()[size_t(c)].id(), columnWidth(c), isColumnVisible(c),
                                  columnAlignment(c), headerAlignment(c)});
    }
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() >= 0
        && header->sortIndicatorSection() < columnCount()) {
        layout.sortColumn = columns()[size_t(header->sortIndicatorSection())].id();
        layout.sortDescending = header->sortIndicatorOrder() == Qt::DescendingOrder;
    }
    layout.groupPanel = m_groupPanel;
    for (int c : m_groupColumns)
        layout.groupColumns.append(columns()[size_t(c)].id());
    for (int c = 0; c < columnCount(); ++c)
        if (footerSummary(c) != GridColumn::Summary::None)
            layout.footerSummaries.emplace_back(columns()[size_t(c)].id(), int(footerSummary(c)));
    for (int c = 0; c < columnCount() && size_t(c) < m_groupSummaries.size(); ++c)
        if (m_groupSummaries[size_t(c)] >= 0)
            layout.groupSummaries.emplace_back(columns()[size_t(c)].id(), m_groupSummaries[size_t(c)]);
    layout.bands = m_lock->bands();
    layout.fixedLeft = m_lock->fixedLeft();
    layout.fixedRight = m_lock->fixedRight();
    layout.loadAll = m_loadAll;
    layout.columnFilter = m_columnFilter;
    for (auto it = m_valueFilters.cbegin(); it != m_valueFilters.cend(); ++it)
        layout.valueFilters.emplace_back(columns()[size_t(it.key())].id(), it.value());
    layout.footer = m_footer;
    layout.incrementalSearch = m_incrementalSearch;
    layout.recordIndicator = isRecordIndicatorVisible();
    layout.multiSort = m_multiSort;
    return layout;
}

void DataGrid::applyLayout(const GridLayout &layout)
{
    // Columns the layout names come first, in its order; the others keep their order
    // behind them. Names the grid does not know are passed over.
    QHeaderView *header = m_view->horizontalHeader();
    m_lock->setBands({}, false, false);  // the layout's bands follow its column order
    std::vector<bool> placed(size_t(columnCount()), false);
    int position = 0;
    for (const GridLayout::Column &entry : layout.columns) {
        int c = columnIndex(entry.id);
        if (c < 0 || placed[size_t(c)])
            continue;
        placed[size_t(c)] = true;
        header->moveSection(header->visualIndex(c), position++);
        setColumnWidth(c, entry.width);
        setColumnVisible(c, entry.visible);
        setColumnAlignment(c, entry.alignment);
        setHeaderAlignment(c, entry.headerAlignment);
    }
    if (header->isSortIndicatorShown()) {
        int c = layout.sortColumn.isEmpty() ? -1 : columnIndex(layout.sortColumn);
        header->setSortIndicator(c, layout.sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    setGroupPanelVisible(layout.groupPanel);
    for (const QString &id : layout.groupColumns)
        if (int c = columnIndex(id); c >= 0 && layout.groupPanel && !m_groupColumns.contains(c))
            m_groupColumns.append(c);
    m_summaries.assign(size_t(columnCount()), GridColumn::Summary::None);
    for (const auto &[id, kind] : layout.footerSummaries)
        if (int c = columnIndex(id); c >= 0)
            m_summaries[size_t(c)] = GridColumn::Summary(kind);
    m_groupSummaries.assign(size_t(columnCount()), -1);
    for (const auto &[id, kind] : layout.groupSummaries)
        if (int c = columnIndex(id); c >= 0)
            m_groupSummaries[size_t(c)] = kind;
    setLoadAllRecords(layout.loadAll);
    m_columnFilter = layout.columnFilter;
    m_valueFilters.clear();
    if (m_columnFilter)
        for (const auto &[id, text] : layout.valueFilters)
            if (int c = columnIndex(id); c >= 0)
                m_valueFilters[c] = text;
    repaintCaptions();
    m_lock->setBands(layout.bands, layout.fixedLeft, layout.fixedRight);
    setFooterVisible(layout.footer);
    if (!m_groupColumns.isEmpty())
        applySort();
    m_incrementalSearch = layout.incrementalSearch;
    setRecordIndicatorVisible(layout.recordIndicator);
    m_multiSort = layout.multiSort;
    if (m_chooser)
        m_chooser->refresh();
}

bool DataGrid::loadLayout(const QString &file, const QString &section)
{
    std::optional<GridLayout> layout = LayoutFiles::readLayout(file, section);
    if (!layout)
        return false;
    applyLayout(*layout);
    return true;
}

void DataGrid::saveLayout(const QString &file, const QString &section) const
{
    LayoutFiles::writeLayout(file, section, layout());
}

void DataGrid::storeLayout()
{
    if (!m_storeLayout || m_layoutFile.isEmpty() || m_layoutSection.isEmpty())
        return;
    try {
        saveLayout(m_layoutFile, m_layoutSection);
    } catch (const std::exception &e) {
        // Runs while windows close; a layout that cannot be kept is not worth a message.
        qWarning("grid layout not stored in %s: %s", qPrintable(m_layoutFile), e.what());
    }
}

void DataGrid::setPopupMenu(QMenu *menu)
{
    m_popupMenu = menu;
}

void DataGrid::showContextMenu(const QPoint &globalPos, int headerColumn)
{
    if (!m_popupMenu)
        return;
    if (auto *shared = qobject_cast<GridMenu *>(m_popupMenu.data())) {
        shared->popupFor(this, globalPos, headerColumn);
        return;
    }
    setPopupComponent(m_popupMenu, this);
    m_popupMenu->popup(globalPos);
}
