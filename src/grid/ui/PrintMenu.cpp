/*
 * Gives the item views and text edits that do not belong to a data grid one shared context menu
 * with a single print action. attach() switches each eligible control to custom context menus.
 * Each request records the control with setPopupComponent and pops up the shared menu. The action
 * looks that control up and calls preview(). The preview's paint requests go to printControl,
 * which prints a text edit through its document and an item view through a ViewSource handed to
 * GridOutput::printGrid.
 */
#include "grid/ui/PrintMenu.h"

#include "grid/ui/DataGrid.h"
#include "grid/ui/GridOutput.h"
#include "grid/ui/PopupComponent.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QTextEdit>

namespace PrintMenu {

namespace {

// This is null until shared() first builds the menu, and null again once the menu is deleted at
// quit.
QPointer<QMenu> sharedMenu;

// The rows and columns of an item view's model as the view shows them.
class ViewSource : public tableexport::Source {
public:
    // Columns are named by their index number and captioned by the model's horizontal header text;
    // every column is WideText, so values are exported as display text.
    explicit ViewSource(QAbstractItemView *view) : m_model(view->model())
    {
        for (int c = 0; m_model && c < m_model->columnCount(); ++c)
            m_columns.push_back({QString::number(c), m_model->headerData(c, Qt::Horizontal).toString(),
                                 db::FieldKind::WideText});
        // Tree views: every row at every level, one after another.
        if (m_model)
            collect(QModelIndex());
    }
    const std::vector<tableexport::Column> &columns() const override { return m_columns; }
    int rowCount() override { return int(m_rows.size()); }
    // The value is the display text, the same as text().
    QVariant value(int row, int column) override { return text(row, column); }
    QString text(int row, int column) override
    {
        // Rows keep their column-0 index; the cell is rebuilt in the requested column under the
        // same parent, so tree children read their own columns.
        const QModelIndex first = m_rows[size_t(row)];
        return m_model->index(first.row(), column, first.parent()).data(Qt::DisplayRole).toString();
    }

private:
    // The walk is depth-first with each parent before its children. A row A with children A1 and
    // A2, followed by B, gives A, A1, A2, B.
    void collect(const QModelIndex &parent)
    {
        for (int r = 0; r < m_model->rowCount(parent); ++r) {
            // A persistent index keeps pointing at its row if the model moves rows before
            // printing.
            QPersistentModelIndex index = m_model->index(r, 0, parent);
            m_rows.push_back(index);
            if (m_model->hasChildren(index))
                collect(index);
        }
    }
    QAbstractItemModel *m_model;
    std::vector<tableexport::Column> m_columns;
    std::vector<QPersistentModelIndex> m_rows;
};

// This is true when the widget itself or any of its ancestors is a DataGrid.
bool insideDataGrid(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (qobject_cast<DataGrid *>(w))
            return true;
    return false;
}

}  // namespace

QMenu *shared()
{
    // The menu is built on first use and has no parent, so it is deleted explicitly when the
    // application quits.
    if (!sharedMenu) {
        sharedMenu = new QMenu;
        sharedMenu->setObjectName(QStringLiteral("PopupMenu_Print"));
        QAction *print = sharedMenu->addAction(QStringLiteral("打印"));
        print->setObjectName(QStringLiteral("dxBarButton_Print"));
        print->setStatusTip(QStringLiteral("打印"));
        QObject::connect(print, &QAction::triggered, sharedMenu, [] {
            // The control may have been destroyed since the menu opened; the stored QPointer is
            // then empty and nothing is printed.
            if (QWidget *control = popupComponent(sharedMenu))
                preview(control);
        });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, sharedMenu, [] { delete sharedMenu; });
    }
    return sharedMenu;
}

void attach(QWidget *window)
{
    // Item views are collected first, then text edits; each then passes the same checks.
    QList<QWidget *> controls;
    for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>())
        controls.append(view);
    for (QTextEdit *edit : window->findChildren<QTextEdit *>())
        controls.append(edit);
    for (QWidget *control : controls) {
        // Data grids have the grid menu; controls with a Tag or a menu of their own are left.
        if (insideDataGrid(control) || control->property("Tag").toInt() != 0
            || control->contextMenuPolicy() != Qt::DefaultContextMenu)
            continue;
        control->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(control, &QWidget::customContextMenuRequested, control, [control](const QPoint &pos) {
            QMenu *menu = shared();
            // The control is recorded before the popup so that the action triggered from this
            // popup prints this control and not the one the menu last served.
            setPopupComponent(menu, control);
            menu->popup(control->mapToGlobal(pos));
        });
    }
}

int printControl(QWidget *control, QPrinter &printer)
{
    if (auto *edit = qobject_cast<QTextEdit *>(control)) {
        edit->document()->print(&printer);
        // At least 1 is reported even if the document counts no pages.
        return std::max(1, edit->document()->pageCount());
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(control)) {
        ViewSource source(view);
        // The control's window caption becomes the printed title.
        return GridOutput::printGrid(source, GridOutput::windowCaption(control), printer);
    }
    // Any other widget type prints nothing and reports 0 pages.
    return 0;
}

void preview(QWidget *control)
{
    QPrinter printer(QPrinter::HighResolution);
    GridOutput::setUpPrinter(printer);
    QPrintPreviewDialog dialog(&printer, control->window());
    dialog.setObjectName(QStringLiteral("PrintPreview"));
    dialog.setWindowTitle(QStringLiteral("打印预览"));
    // The target is guarded because the control may be destroyed while the modal preview is open;
    // paint requests then draw nothing.
    QPointer<QWidget> target = control;
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [target](QPrinter *p) {
        if (target)
            printControl(target, *p);
    });
    dialog.exec();
}

}  // namespace PrintMenu
