/*
 * Keeps the grid's fixed bands of columns in place over its horizontally scrolling view. Bands
 * hold column ids, and lockLeft, lockRight, lockBoth and setBands set them and the side flags and
 * then call update. update first moves the grid header's sections so the first band starts at the
 * left and the last band ends at the right, then creates, lays out or deletes one LockedView per
 * side. Each LockedView is a child of the grid's view that shares its model and selection model,
 * and its vertical scroll bar is tied to the grid's in both directions. Header moves and resizes,
 * sideways scrolling, column visibility changes and resize, move or layout events of the grid view
 * and its viewport all lead back to update.
 */
#include "grid/ui/ColumnLock.h"

#include "grid/ui/ColumnFilterHeader.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/GroupRows.h"
#include "platform/Error.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

namespace {

// The view of a fixed band: the grid's rows, with the grid's menus and group rows.
class LockedView : public QTableView {
public:
    // m_left decides which side the view paints for: which group-row part it draws and where its
    // edge line goes.
    LockedView(DataGrid *grid, bool left, QWidget *parent) : QTableView(parent), m_grid(grid), m_left(left) {}

protected:
    // Every right click in the band opens the grid's row menu for the cell under the pointer, and
    // accepting the event stops it from reaching the grid view, which is the parent.
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        m_grid->showRowMenu(indexAt(event->pos()), event->globalPos());
        event->accept();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // A left press on a row that toggleGroupRow accepts as a group row opens or closes that
        // group and stops there. Any other press goes on to ordinary selection, which the shared
        // selection model also shows in the grid view.
        if (event->button() == Qt::LeftButton && m_grid->toggleGroupRow(indexAt(event->position().toPoint()).row()))
            return;
        QTableView::mousePressEvent(event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        QTableView::paintEvent(event);
        // Group rows are drawn after the cells so they cover them; the left band draws the Mark
        // part and the right band the Background part.
        GroupRows::paint(this, m_left ? GroupRows::Part::Mark : GroupRows::Part::Background);
        // The edge toward the scrolling columns, on both sides alike.
        QPainter painter(viewport());
        painter.setPen(palette().dark().color());
        // The left band draws on the last pixel column of its viewport and the right band on the
        // first; the one pixel added to the view's width in layoutView leaves room for the left
        // line.
        const int x = m_left ? viewport()->width() - 1 : 0;
        painter.drawLine(x, 0, x, viewport()->height());
    }

private:
    DataGrid *m_grid;
    bool m_left;
};

}  // namespace

// Parented to the grid, so the lock is destroyed with it. The connections go to the header and
// scroll bar the grid's view has at this moment, so the grid must set its own header before it
// creates this object.
ColumnLock::ColumnLock(DataGrid *grid) : QObject(grid), m_grid(grid)
{
    QTableView *view = grid->view();
    QHeaderView *header = view->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, &ColumnLock::update);
    connect(header, &QHeaderView::sectionMoved, this, &ColumnLock::update);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ColumnLock::update);
    connect(grid, &DataGrid::columnVisibilityChanged, this, &ColumnLock::update);
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);  // moves when the record indicator comes or goes
}

QList<int> ColumnLock::shownColumns() const
{
    QHeaderView *header = m_grid->view()->horizontalHeader();
    QList<int> columns;
    // Walks visual positions, so the result holds logical column numbers in display order; header
    // order 2, 0, 1 with column 0 hidden gives [2, 1].
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c))
            columns.append(c);
    }
    return columns;
}

QStringList ColumnLock::idsOf(const QList<int> &columns) const
{
    QStringList ids;
    // Each number must be a valid index into the grid's columns.
    for (int c : columns)
        ids.append(m_grid->columns()[size_t(c)].id());
    return ids;
}

void ColumnLock::lockLeft()
{
    const QList<int> shown = shownColumns();
    if (shown.isEmpty())
        throw Error(QStringLiteral("网格中没有可以锁定的列"));
    // Bands that already exist are kept and only the side flag changes, so lockLeft after
    // lockRight fixes both ends of the same two bands.
    if (m_bands.size() < 2)
        m_bands = {idsOf({shown.first()}), idsOf(shown.mid(1))};
    m_fixedLeft = true;
    update();
}

void ColumnLock::lockRight()
{
    const QList<int> shown = shownColumns();
    if (shown.isEmpty())
        throw Error(QStringLiteral("网格中没有可以锁定的列"));
    if (m_bands.size() < 2)
        m_bands = {idsOf(shown.mid(0, shown.size() - 1)), idsOf({shown.last()})};
    m_fixedRight = true;
    update();
}

void ColumnLock::lockBoth()
{
    const QList<int> shown = shownColumns();
    // The grid's total column count is checked before the visible count, so a grid of two columns
    // returns quietly, while one with more columns but fewer than three visible throws.
    if (m_grid->columnCount() <= 2)
        return;  // two columns or fewer: nothing happens
    if (shown.size() < 3)
        throw Error(QStringLiteral("网格中显示的列少于三列"));
    // Unlike lockLeft and lockRight, this always replaces the bands; shown [4, 0, 2, 1] gives {id
    // 4}, {id 0, id 2}, {id 1}.
    m_bands = {idsOf({shown.first()}), idsOf(shown.mid(1, shown.size() - 2)), idsOf({shown.last()})};
    m_fixedLeft = true;
    m_fixedRight = true;
    update();
}

void ColumnLock::setBands(std::vector<QStringList> bands, bool fixedLeft, bool fixedRight)
{
    // The bands are taken as given; fixedLeft() and fixedRight() still report false while there
    // are fewer than two bands.
    m_bands = std::move(bands);
    m_fixedLeft = fixedLeft;
    m_fixedRight = fixedRight;
    update();
}

QList<int> ColumnLock::fixedColumns(bool left) const
{
    QList<int> columns;
    if (left ? !fixedLeft() : !fixedRight())
        return columns;
    const QStringList &band = left ? m_bands.front() : m_bands.back();
    // Ids match case-insensitively, and the result follows the display order of shownColumns, not
    // the band's order; hidden columns and ids with no column drop out.
    for (int c : shownColumns())
        if (band.contains(m_grid->columns()[size_t(c)].id(), Qt::CaseInsensitive))
            columns.append(c);
    return columns;
}

// Columns sit in the order of their bands: the first band's at the left, the last
// band's at the right.
void ColumnLock::placeBands()
{
    // With fewer than two bands neither side is fixed, and the header stays as the user arranged
    // it.
    if (m_bands.size() < 2)
        return;
    QHeaderView *header = m_grid->view()->horizontalHeader();
    int position = 0;
    // Each column that is found takes the next position from the left, so the band's order is
    // kept; an id with no column is skipped without using up a position.
    for (const QString &id : m_bands.front())
        if (const int c = m_grid->columnIndex(id); c >= 0)
            header->moveSection(header->visualIndex(c), position++);
    int end = header->count() - 1;
    // Walking the last band backwards from the end keeps its order too: band {c, d} puts d last
    // and c just before it.
    for (auto it = m_bands.back().crbegin(); it != m_bands.back().crend(); ++it)
        if (const int c = m_grid->columnIndex(*it); c >= 0)
            header->moveSection(header->visualIndex(c), end--);
}

void ColumnLock::update()
{
    // placeBands and layoutView move header sections, which emits sectionMoved and calls update
    // again; this flag makes those nested calls return at once.
    if (m_updating)
        return;
    m_updating = true;
    placeBands();
    for (bool left : {true, false}) {
        QPointer<QTableView> &view = left ? m_left : m_right;
        if (fixedColumns(left).isEmpty()) {
            // With no fixed column on this side the view is deleted, and the QPointer becomes
            // null, so view() reports that side as not fixed.
            delete view.data();
            continue;
        }
        // The view is created once and only laid out again on later updates.
        if (!view)
            view = makeView(left);
        layoutView(view, left);
    }
    m_updating = false;
}

QTableView *ColumnLock::makeView(bool left)
{
    QTableView *main = m_grid->view();
    // A child of the grid's view rather than of its viewport, so it covers the header too and is
    // placed in the view's coordinates.
    auto *view = new LockedView(m_grid, left, main);
    view->setHorizontalHeader(new ColumnFilterHeader(m_grid, view));  // with the value lists
    view->setObjectName(left ? QStringLiteral("LockedLeft") : QStringLiteral("LockedRight"));
    // Without focus, keyboard input stays with the grid's view.
    view->setFocusPolicy(Qt::NoFocus);
    view->verticalHeader()->hide();
    // There are no scroll bars: the rows scroll with the grid through the link below, and the
    // width is set to fit just the band's columns.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setSelectionBehavior(main->selectionBehavior());
    view->setSelectionMode(main->selectionMode());
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setFrameShape(QFrame::NoFrame);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The same fixed row height as the grid, so the rows line up side by side.
    view->verticalHeader()->setDefaultSectionSize(main->verticalHeader()->defaultSectionSize());
    QHeaderView *header = view->horizontalHeader();
    // Widths come from the grid's header in layoutView; Fixed mode keeps the user from resizing
    // them here.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setHighlightSections(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // Header right clicks and caption clicks are passed to the grid with the logical column, which
    // is the grid's own column number because both views share one model.
    connect(header, &QHeaderView::customContextMenuRequested, view, [this, header](const QPoint &pos) {
        m_grid->showContextMenu(header->viewport()->mapToGlobal(pos), header->logicalIndexAt(pos));
    });
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, view, [this](int column) { m_grid->clickCaption(column); });
    // The link runs in both directions; it does not loop, because a scroll bar emits valueChanged
    // only when its value actually changes.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, main->verticalScrollBar(), &QScrollBar::setValue);
    connect(main->verticalScrollBar(), &QScrollBar::valueChanged, view->verticalScrollBar(), &QScrollBar::setValue);
    view->show();
    return view;
}

int ColumnLock::viewportX(bool left) const
{
    const QList<int> columns = fixedColumns(left);
    if (columns.isEmpty())
        return 0;
    QTableView *main = m_grid->view();
    QHeaderView *header = main->horizontalHeader();
    // The left band always starts at the viewport's left edge.
    if (left)
        return 0;
    int width = 0;
    for (int c : columns)
        width += header->sectionSize(c);
    // At the right edge, or where the band lies when the columns do not fill the view.
    return std::max(0, std::min(main->viewport()->width() - width, header->sectionViewportPosition(columns.first())));
}

void ColumnLock::layoutView(QTableView *view, bool left)
{
    QTableView *main = m_grid->view();
    // The view's own selection model is replaced by the grid's so both select the same rows; after
    // a model change it is set again, and it is also checked on its own in case only the selection
    // model was replaced.
    if (view->model() != main->model()) {
        view->setModel(main->model());
        view->setSelectionModel(main->selectionModel());
    } else if (view->selectionModel() != main->selectionModel()) {
        view->setSelectionModel(main->selectionModel());
    }
    const QList<int> columns = fixedColumns(left);
    QHeaderView *mainHeader = main->horizontalHeader();
    QHeaderView *header = view->horizontalHeader();
    int width = 0;
    // Every model column is visited: only this side's fixed columns stay visible, at the grid's
    // widths, and those widths add up to the view's width.
    for (int c = 0; c < header->count(); ++c) {
        const bool shown = columns.contains(c);
        header->setSectionHidden(c, !shown);
        if (shown) {
            header->resizeSection(c, mainHeader->sectionSize(c));
            width += mainHeader->sectionSize(c);
        }
    }
    // Each fixed column moves to the place it has in the grid's display order.
    for (int i = 0; i < columns.size(); ++i)
        header->moveSection(header->visualIndex(columns[i]), i);
    header->setFixedHeight(mainHeader->height());
    // The grid viewport's own x is added because the viewport moves when the record indicator
    // shows or hides.
    const int x = main->viewport()->x() + viewportX(left);
    // The view starts below the frame so the header rows line up, and its height covers the header
    // and the rows; the extra pixel of width holds the edge line.
    view->setGeometry(x, main->frameWidth(), width + 1, main->viewport()->height() + mainHeader->height());
    // Brings a newly created view level with the grid's scroll position before any linked signal
    // has fired.
    view->verticalScrollBar()->setValue(main->verticalScrollBar()->value());
    // Keeps the band above the grid view's other children.
    view->raise();
}

bool ColumnLock::eventFilter(QObject *watched, QEvent *event)
{
    const bool view = watched == m_grid->view() || watched == m_grid->view()->viewport();
    // update runs, and the event then goes on unchanged; nothing is filtered out.
    if (view && (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::LayoutRequest))
        update();
    return QObject::eventFilter(watched, event);
}
