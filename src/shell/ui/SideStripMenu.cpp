/*
 * A menu that reserves a left margin of StripWidth pixels. After the normal menu painting, it
 * paints a 256-band gradient from black to blue there, then the banner at the bottom of the strip.
 */
#include "shell/ui/SideStripMenu.h"

#include <QBitmap>
#include <QPainter>

SideStripMenu::SideStripMenu(const QString &title, QWidget *parent) : QMenu(title, parent)
{
    setContentsMargins(StripWidth, 0, 0, 0);
}

void SideStripMenu::setBanner(const QPixmap &banner)
{
    m_banner = banner;
    // A null pixmap gets no mask; in any other, white pixels become transparent.
    if (!m_banner.isNull())
        m_banner.setMask(m_banner.createMaskFromColor(Qt::white));
}

void SideStripMenu::paintEvent(QPaintEvent *event)
{
    QMenu::paintEvent(event);
    QPainter painter(this);
    const QRect strip(0, 0, StripWidth, height());
    for (int band = 0; band < 256; ++band) {
        // Example: a height of 512 gives each band 2 pixels; below 256, some bands get zero
        // height.
        const int top = strip.height() * band / 256;
        const int bottom = strip.height() * (band + 1) / 256;
        painter.fillRect(QRect(strip.left(), top, strip.width(), bottom - top), QColor(0, 0, band));
    }
    // The banner is drawn only when it is shorter than the menu.
    if (!m_banner.isNull() && strip.height() > m_banner.height())
        painter.drawPixmap((strip.width() - m_banner.width()) / 2, strip.height() - m_banner.height(), m_banner);
}
