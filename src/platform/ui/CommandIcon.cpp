#include "platform/ui/CommandIcon.h"

#include <QApplication>
#include <QPixmap>

QIcon commandIcon(const char *themeName, QStyle::StandardPixmap fallback)
{
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(themeName));
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(fallback);
    // Every picture at every size a tool bar asks for: a source that has only smaller
    // pictures would show smaller than its neighbours, with its caption higher.
    QIcon sized;
    for (const int side : {16, 24, 32, 48}) {
        QPixmap picture = icon.pixmap(QSize(side, side));
        if (picture.isNull())
            continue;
        if (picture.width() < side && picture.height() < side)
            picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        sized.addPixmap(picture);
    }
    return sized.isNull() ? icon : sized;
}
