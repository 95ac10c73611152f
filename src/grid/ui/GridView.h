#pragma once

// The widgets a data grid is made of besides itself: its table view (incremental search,
// select all, group rows, menus), the editors of its cells and the footer under its rows.

#include "grid/RecordSetModel.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/GridMenu.h"
#include "grid/ui/GroupModel.h"
#include "grid/ui/GroupRows.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>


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

