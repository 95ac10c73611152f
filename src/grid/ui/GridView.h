#pragma once

// The widgets a data grid is made of besides itself: its table view (incremental search,
// select all, group rows, menus), the editors of its cells and the footer under its rows.

#include "grid/RecordSetModel.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/GridMenu.h"
#include "grid/ui/GroupModel.h"
#include "grid/ui/ColumnLock.h"
#include "grid/ui/GroupRows.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>


// The table view of a grid: incremental search only when the grid has it switched on,
// and the context menu through the grid.
class GridView : public QTableView {
public:
    explicit GridView(DataGrid *grid) : QTableView(grid), m_grid(grid)
    {
        connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
            QScrollBar *bar = verticalScrollBar();
            if (bar->value() == bar->maximum() && m_grid->readAllRows())
                scrollToBottom();
        });
    }

    void keyboardSearch(const QString &search) override
    {
        if (m_grid->incrementalSearch())
            m_grid->searchIncrementally(search);
    }
    void selectAll() override { m_grid->selectAllRows(); }
    void selectAllLoaded() { QTableView::selectAll(); }

protected:
    // Ctrl with a key that moves the current row would leave the highlight behind (that
    // is for moving through a multiple selection): the highlight goes with the row.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index, const QEvent *event) const override
    {
        if (event && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<const QKeyEvent *>(event);
            if (key->modifiers() == Qt::ControlModifier && isRowMove(key->key()))
                return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
        }
        return QTableView::selectionCommand(index, event);
    }
    static bool isRowMove(int key)
    {
        return key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Up || key == Qt::Key_Down
            || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    }
    // The end of a lazy grid's list is the end of the query: dragging the scroll bar to the
    // bottom reads the rest when the thumb is let go there (not 256 rows at a time while it
    // is held), as End and Ctrl+End do.
    void verticalScrollbarValueChanged(int value) override
    {
        if (verticalScrollBar()->isSliderDown() && value == verticalScrollBar()->maximum())
            return;
        QTableView::verticalScrollbarValueChanged(value);
    }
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
        // Home and End (with Ctrl or without) go to the first and last row: the rows are
        // the grid's unit, not the cells of one row. A lazy grid reads to the end first.
        const int key = event->key();
        const auto mods = event->modifiers() & ~Qt::KeypadModifier;
        if ((key == Qt::Key_Home || key == Qt::Key_End) && (mods == Qt::NoModifier || mods == Qt::ControlModifier)) {
            if (key == Qt::Key_End && !m_grid->readAllRows())
                return;
            const int rows = model()->rowCount();
            if (rows > 0) {
                const QModelIndex current = currentIndex();
                const QModelIndex target =
                    model()->index(key == Qt::Key_End ? rows - 1 : 0, current.isValid() ? current.column() : 0);
                selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect
                                                              | QItemSelectionModel::Rows);
                scrollTo(target);
            }
            return;
        }
        QTableView::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        QTableView::paintEvent(event);
        // The caption keeps clear of the fixed bands over the view.
        QTableView *left = m_grid->columnLock()->view(true);
        QTableView *right = m_grid->columnLock()->view(false);
        const int from = left ? left->width() : 0;
        const int to = right ? right->x() - viewport()->x() : viewport()->width();
        GroupRows::paint(this, left ? GroupRows::Part::Caption : GroupRows::Part::MarkAndCaption, from, to);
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

