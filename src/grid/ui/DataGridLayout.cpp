// DataGrid: the columns as shown (order, widths, alignment), the record indicator, the
// column chooser and the layout kept in layout files.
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


void DataGrid::setColumnVisible(int column, bool visible)
{
    // Nothing happens when the column is already in the asked state, so columnVisibilityChanged is
    // emitted only for real changes.
    if (column < 0 || column >= columnCount() || isColumnVisible(column) == visible)
        return;
    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionHidden(column, !visible);
    // Showing a column again applies its width from m_widths, which keeps that width while the
    // column is hidden.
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
    // Widths are stored even for hidden columns and applied when they are shown; zero or negative
    // widths are ignored.
    if (column < 0 || column >= columnCount() || width <= 0)
        return;
    m_widths[size_t(column)] = width;
    if (isColumnVisible(column))
        m_view->horizontalHeader()->resizeSection(column, width);
}

int DataGrid::columnWidth(int column) const
{
    // Columns beyond m_widths report width 0.
    if (column < 0 || size_t(column) >= m_widths.size())
        return 0;
    return m_widths[size_t(column)];
}

void DataGrid::moveColumn(int column, int displayPosition)
{
    QHeaderView *header = m_view->horizontalHeader();
    if (column < 0 || column >= columnCount())
        return;
    // column is a logical index and the position a visual one, clamped to 0..columnCount - 1;
    // moving a column to 99 in a 5-column grid puts it last.
    header->moveSection(header->visualIndex(column), std::clamp(displayPosition, 0, columnCount() - 1));
}

int DataGrid::displayPosition(int column) const
{
    return m_view->horizontalHeader()->visualIndex(column);
}

void DataGrid::setColumnAlignment(int column, Qt::Alignment alignment)
{
    // Only the horizontal part is kept. Example: AlignRight | AlignVCenter stores AlignRight.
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
    // A column with no horizontal flag stored reports AlignLeft.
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
    // isHidden reflects only explicit hiding, so the answer is right even before the grid itself
    // is shown.
    return !m_view->verticalHeader()->isHidden();
}

void DataGrid::setColumnChooserVisible(bool visible)
{
    if (visible) {
        // The chooser is created on first use and kept; each showing refreshes it so it lists the
        // current columns.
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
    // Columns are walked in visual order and keyed by id rather than number, so applyLayout
    // restores the displayed order by matching ids through columnIndex.
    for (int v = 0; v < header->count(); ++v) {
        int c = header->logicalIndex(v);
        layout.columns.push_back({columns()[size_t(c)].id(), columnWidth(c), isColumnVisible(c),
                                  columnAlignment(c), headerAlignment(c)});
    }
    for (const auto &[c, order] : m_sortColumns)
        layout.sortColumns.emplace_back(columns()[size_t(c)].id(), order == Qt::DescendingOrder);
    layout.groupPanel = m_groupPanel;
    for (int c : m_groupColumns)
        layout.groupColumns.append(columns()[size_t(c)].id());
    for (int c = 0; c < columnCount(); ++c)
        if (footerSummary(c) != GridColumn::Summary::None)
            layout.footerSummaries.emplace_back(columns()[size_t(c)].id(), int(footerSummary(c)));
    // Only explicit group summaries are saved; -1 entries, which follow the footer, are left out.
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
    // Example: grid columns A, B, C, D and a layout listing C, X, A put C first and A second, skip
    // X, and leave B and D behind them. placed makes a repeated id count only once.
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
    QList<std::pair<int, Qt::SortOrder>> sortColumns;
    for (const auto &[id, descending] : layout.sortColumns)
        if (int c = columnIndex(id); c >= 0)
            sortColumns.append({c, descending ? Qt::DescendingOrder : Qt::AscendingOrder});
    // setGroupPanelVisible clears the group columns when the panel is off, so group columns are
    // taken only when the layout shows the panel. They are appended directly and take effect
    // through applySort below.
    setGroupPanelVisible(layout.groupPanel);
    for (const QString &id : layout.groupColumns)
        if (int c = columnIndex(id); c >= 0 && layout.groupPanel && !m_groupColumns.contains(c))
            m_groupColumns.append(c);
    // assign rather than resize: summaries the layout does not name become None, not the column's
    // default.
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
    // Value filters are restored only when the layout has the column filter on.
    if (m_columnFilter)
        for (const auto &[id, text] : layout.valueFilters)
            if (int c = columnIndex(id); c >= 0)
                m_valueFilters[c] = text;
    repaintCaptions();
    m_lock->setBands(layout.bands, layout.fixedLeft, layout.fixedRight);
    setFooterVisible(layout.footer);
    // The rows follow the layout's sort, back to the query's order when it drops one.
    const bool sortChanged = sortColumns != m_sortColumns;
    m_sortColumns = sortColumns;
    header->setSortIndicatorShown(!m_sortColumns.isEmpty());
    if (!m_sortColumns.isEmpty())
        header->setSortIndicator(m_sortColumns.last().first, m_sortColumns.last().second);
    if (!m_groupColumns.isEmpty() || sortChanged)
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
    // An unreadable layout returns false and leaves the grid unchanged.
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
    // Runs only when storing is enabled and both the file and the section are named.
    if (!m_storeLayout || m_layoutFile.isEmpty() || m_layoutSection.isEmpty())
        return;
    try {
        saveLayout(m_layoutFile, m_layoutSection);
    } catch (const std::exception &e) {
        // Runs while windows close; a layout that cannot be kept is not worth a message.
        qWarning("grid layout not stored in %s: %s", qPrintable(m_layoutFile), e.what());
    }
}

