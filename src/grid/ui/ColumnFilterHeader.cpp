/*
 * A horizontal header for a DataGrid that adds a filter drop-down to each caption and turns a
 * caption dropped on the grid's group panel into grouping. A left press on a button opens a menu
 * of the column's values and bypasses normal header handling. Any other left press is recorded so
 * that the release can check whether it ended over the group panel. Menu entries set the grid's
 * value filter through a QPointer, so a grid destroyed while a menu is open is left alone.
 */
#include "grid/ui/ColumnFilterHeader.h"

#include "grid/ui/DataGrid.h"

#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QProxyStyle>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace {

// Makes menus scroll instead of spreading a long list over several columns.
class ScrollingMenuStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

ColumnFilterHeader::ColumnFilterHeader(DataGrid *grid, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), m_grid(grid)
{
}

// The label of the first menu entry, which stands for the empty filter value.
QString ColumnFilterHeader::allText()
{
    return QStringLiteral("(全部)");
}

QRect ColumnFilterHeader::buttonRect(int column) const
{
    // The geometry matches the button drawn in paintSection, so clicks hit what is drawn. The side
    // is at most 16 and 4 less than the header height: a 20 px header gives 16, an 18 px one gives
    // 14.
    const int size = std::min(height() - 4, 16);
    const int right = sectionViewportPosition(column) + sectionSize(column);
    return QRect(right - size - 2, (height() - size) / 2, size, size);
}

void ColumnFilterHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The style leaves the painter clipped to nothing: paint the caption on a copy of its state.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    // Sections narrower than 24 px get no button drawn.
    if (!m_grid->isColumnFilterEnabled() || rect.width() < 24)
        return;
    const int size = std::min(rect.height() - 4, 16);
    const QRect button(rect.right() - size - 1, rect.top() + (rect.height() - size) / 2, size, size);
    // Only a non-empty filter counts as filtered, which is why choosing (全部), whose value is
    // empty, clears it.
    const bool filtered = !m_grid->columnValueFilter(logicalIndex).isEmpty();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(button, filtered ? palette().dark() : palette().button());
    painter->setPen(palette().mid().color());
    painter->drawRect(button.adjusted(0, 0, -1, -1));
    QPainterPath arrow;
    const QPointF c = QRectF(button).center();
    // A downward triangle, 8 px wide and 5 px tall, around the button's centre.
    arrow.moveTo(c.x() - 4, c.y() - 2);
    arrow.lineTo(c.x() + 4, c.y() - 2);
    arrow.lineTo(c.x(), c.y() + 3);
    arrow.closeSubpath();
    painter->fillPath(arrow, filtered ? palette().brightText() : palette().buttonText());
    painter->restore();
}

void ColumnFilterHeader::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int column = logicalIndexAt(pos);
    if (event->button() == Qt::LeftButton && m_grid->isColumnFilterEnabled() && column >= 0
        && buttonRect(column).contains(pos)) {
        // The menu opens just below the header at the button's left edge; the press is accepted
        // and not passed to the base class, so no click, sort or drag starts.
        openValueList(column, viewport()->mapToGlobal(QPoint(buttonRect(column).left(), height())));
        event->accept();
        return;
    }
    // Only a left press is remembered for the group-panel drop; any other button clears it.
    m_pressedColumn = event->button() == Qt::LeftButton ? column : -1;
    m_pressedAt = pos;
    QHeaderView::mousePressEvent(event);
}

void ColumnFilterHeader::mouseReleaseEvent(QMouseEvent *event)
{
    // The pressed column is reset here, so every release uses only the press that came right
    // before it.
    const int column = std::exchange(m_pressedColumn, -1);
    const QLabel *panel = m_grid->groupPanel();
    const QPoint global = event->globalPosition().toPoint();
    // Anything but a left release after a left press, inside the visible group panel, is an
    // ordinary release.
    if (event->button() != Qt::LeftButton || column < 0 || !panel->isVisible()
        || !panel->rect().contains(panel->mapFromGlobal(global))) {
        QHeaderView::mouseReleaseEvent(event);
        return;
    }
    // Dropped on the group panel: the header ends its drag where it began, so that the
    // columns keep their order, and the grid groups by the column.
    const QPoint start = viewport()->mapToGlobal(m_pressedAt);
    // A synthetic move back to the press point, with the left button held, followed by a release
    // there, makes the base class finish any section move without displacing the column.
    QMouseEvent back(QEvent::MouseMove, m_pressedAt, start, Qt::NoButton, Qt::LeftButton, event->modifiers());
    QHeaderView::mouseMoveEvent(&back);
    QMouseEvent release(event->type(), m_pressedAt, start, event->button(), event->buttons(), event->modifiers());
    QHeaderView::mouseReleaseEvent(&release);
    m_grid->groupByColumn(column);
}

void ColumnFilterHeader::openValueList(int column, const QPoint &globalPos)
{
    // With no value list for the column, no menu is shown.
    const std::optional<QStringList> values = m_grid->columnValues(column);
    if (!values)
        return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ColumnValueList"));
    // A long list scrolls in one column instead of filling the screen with columns.
    static QProxyStyle *scrolling = [] {
        auto *style = new ScrollingMenuStyle;
        style->setParent(qApp);
        return style;
    }();
    menu->setStyle(scrolling);
    // The menu deletes itself when closed, which turns m_list back to null.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A QActionGroup is exclusive by default, so exactly one entry shows as checked.
    auto *group = new QActionGroup(menu);
    const QString current = m_grid->columnValueFilter(column);
    QPointer<DataGrid> grid = m_grid;
    const auto add = [&](const QString &text, const QString &value) {
        QAction *a = menu->addAction(text);
        a->setCheckable(true);
        a->setChecked(current == value);
        group->addAction(a);
        // The value is captured by copy and the grid through a QPointer, since the action can fire
        // after this function has returned.
        connect(a, &QAction::triggered, menu, [grid, column, value] {
            if (grid)
                grid->setColumnValueFilter(column, value);
        });
    };
    // The empty value means no filter, so this entry is checked while no filter is set.
    add(allText(), QString());
    for (const QString &value : *values)
        add(value, value);
    m_list = menu;
    // popup() does not block; the choice arrives later through the triggered connections.
    menu->popup(globalPos);
}
