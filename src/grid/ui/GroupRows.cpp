/*
 * Paints the group rows of a GroupModel over a QTableView's viewport, on top of the cells the view
 * has already drawn. It walks only the rows visible between the top and bottom edges of the
 * viewport. For each row whose kind is Group, it fills a band and draws a rule under it. Unless
 * only the background is asked for, it then draws the open/closed mark, the caption or both in
 * bold, kept between captionLeft and captionRight.
 */
#include "grid/ui/GroupRows.h"

#include "grid/ui/GroupModel.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>

namespace GroupRows {

void paint(QTableView *view, Part part, int captionLeft, int captionRight)
{
    auto *groups = qobject_cast<GroupModel *>(view->model());
    if (!groups || groups->rowCount() == 0)
        return;
    QWidget *viewport = view->viewport();
    // rowAt gives -1 where no row lies. An empty top means nothing is visible; an empty bottom
    // means the rows end above the viewport's bottom, so painting runs to the model's last row.
    int first = view->rowAt(0);
    int last = view->rowAt(viewport->height() - 1);
    if (first < 0)
        return;
    if (last < 0)
        last = groups->rowCount() - 1;
    QPainter painter(viewport);
    // The band stops at the right edge of the columns. For example, a header length of 600
    // scrolled by 100 in an 800-wide viewport gives 500.
    const int width = std::min(viewport->width(), view->horizontalHeader()->length() - view->horizontalHeader()->offset());
    if (captionRight < 0)
        captionRight = viewport->width();
    QFont font = view->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    for (int row = first; row <= last; ++row) {
        if (groups->rowKind(row) != GroupModel::RowKind::Group)
            continue;
        const QRect rect(0, view->rowViewportPosition(row), std::max(width, 0), view->rowHeight(row));
        const bool selected = view->selectionModel() && view->selectionModel()->isRowSelected(row, QModelIndex());
        // The bottom pixel is left out of the fill so that the rule drawn next is not covered;
        // selected rows take the palette highlight.
        painter.fillRect(rect.adjusted(0, 0, 0, -1), selected ? view->palette().highlight() : QBrush(QColor(0xE8, 0xE8, 0xE8)));
        painter.setPen(view->palette().mid().color());
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        if (part == Part::Background)
            continue;
        painter.setFont(font);
        painter.setPen(selected ? view->palette().highlightedText().color() : view->palette().text().color());
        // Each level indents by 16 after a base of 4; level 2 gives 36.
        const int indent = 4 + groups->level(row) * 16;
        const QString mark = groups->isExpanded(row) ? QStringLiteral("▼ ") : QStringLiteral("▶ ");
        QString text;
        // This default left edge serves Part::Caption, whose text starts 4 pixels right of
        // captionLeft.
        int left = captionLeft + 4;
        switch (part) {
        // The mark alone is placed from the viewport's left edge by its indent, ignoring
        // captionLeft.
        case Part::Mark: text = mark; left = indent; break;
        case Part::Caption: text = groups->caption(row); break;
        default: text = mark + groups->caption(row); left = captionLeft + indent; break;
        }
        // The width is clamped at 0; with captionRight 300 and left 40 it is 256, and text that
        // does not fit loses its middle.
        const QRect area(left, rect.top(), std::max(captionRight - 4 - left, 0), rect.height());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideMiddle, area.width()));
    }
}

}  // namespace GroupRows
