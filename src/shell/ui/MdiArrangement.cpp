#include "shell/ui/MdiArrangement.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <algorithm>

namespace {

QList<QMdiSubWindow *> tileable(QMdiArea *area)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *sub : area->subWindowList(QMdiArea::CreationOrder))
        if (!sub->isHidden() && !sub->isMinimized())
            windows << sub;
    return windows;
}

}  // namespace

void cascadeWindows(QMdiArea *mdi)
{
    // Each window one title bar down and right of the one before, all of one size that
    // leaves the last one inside the area. (Qt's own cascade shrinks every window to its
    // smallest size.)
    const QList<QMdiSubWindow *> windows = tileable(mdi);
    if (windows.isEmpty())
        return;
    const QSize area = mdi->viewport()->size();
    const int step = mdi->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4;
    const int offsets = int(windows.size()) - 1;
    const QSize size(std::max(area.width() - step * offsets, area.width() * 2 / 3),
                     std::max(area.height() - step * offsets, area.height() * 2 / 3));
    int at = 0;
    for (QMdiSubWindow *sub : windows) {
        // Start again at the top left rather than push a window out of the area.
        if (at > 0 && (at + size.width() > area.width() || at + size.height() > area.height()))
            at = 0;
        sub->showNormal();
        sub->setGeometry(QRect(QPoint(at, at), size.expandedTo(sub->minimumSize())));
        sub->raise();
        at += step;
    }
    mdi->setActiveSubWindow(windows.last());
}

void tileWindowsVertically(QMdiArea *mdi)
{
    const QList<QMdiSubWindow *> windows = tileable(mdi);
    const QSize area = mdi->viewport()->size();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const int left = int(area.width() * i / windows.size());
        const int right = int(area.width() * (i + 1) / windows.size());
        windows[i]->showNormal();
        windows[i]->setGeometry(left, 0, right - left, area.height());
    }
}

void tileWindowsHorizontally(QMdiArea *mdi)
{
    const QList<QMdiSubWindow *> windows = tileable(mdi);
    const QSize area = mdi->viewport()->size();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const int top = int(area.height() * i / windows.size());
        const int bottom = int(area.height() * (i + 1) / windows.size());
        windows[i]->showNormal();
        windows[i]->setGeometry(0, top, area.width(), bottom - top);
    }
}

void arrangeMinimisedWindows(QMdiArea *mdi)
{
    // Minimised children in rows along the bottom edge, left to right.
    const QSize area = mdi->viewport()->size();
    int x = 0;
    int y = area.height();
    for (QMdiSubWindow *sub : mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (sub->isHidden() || !sub->isMinimized())
            continue;
        const QSize size = sub->size();
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        if (x == 0 && y == area.height())
            y -= size.height();
        sub->move(x, y);
        x += size.width();
    }
}
