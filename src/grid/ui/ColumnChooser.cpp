/*
 * A tool window that mirrors a grid's column visibility as a list of check boxes, one per column
 * in display order. Ticking an item calls the grid's setColumnVisible. The grid's
 * columnVisibilityChanged signal then rebuilds the list through refresh, and m_filling stops that
 * rebuild from being sent back to the grid.
 */
#include "grid/ui/ColumnChooser.h"

#include "grid/ui/DataGrid.h"

#include <QListWidget>
#include <QVBoxLayout>

ColumnChooser::ColumnChooser(DataGrid *grid)
    : QWidget(grid, Qt::Tool), m_grid(grid), m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("ColumnChooser"));
    setWindowTitle(QStringLiteral("列选择器"));
    m_list->setObjectName(QStringLiteral("ListWidget_Columns"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(2, 2, 2, 2);
    box->addWidget(m_list);
    resize(180, 240);
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // New items get their check state during refresh, which emits itemChanged; without this
        // guard each rebuild would write visibility back to the grid.
        if (!m_filling)
            m_grid->setColumnVisible(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
    });
    connect(grid, &DataGrid::columnVisibilityChanged, this, &ColumnChooser::refresh);
    refresh();
}

void ColumnChooser::refresh()
{
    m_filling = true;
    m_list->clear();
    // In display order, as the user sees the columns.
    std::vector<int> order(size_t(m_grid->columnCount()));
    // This assumes displayPosition maps the columns one-to-one onto 0..count-1.
    for (int c = 0; c < m_grid->columnCount(); ++c)
        order[size_t(m_grid->displayPosition(c))] = c;
    for (int c : order) {
        auto *item = new QListWidgetItem(m_grid->columns()[size_t(c)].caption, m_list);
        // The logical index is stored on the item, so a tick maps back to the right column
        // whatever the display order.
        item->setData(Qt::UserRole, c);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(m_grid->isColumnVisible(c) ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
}
