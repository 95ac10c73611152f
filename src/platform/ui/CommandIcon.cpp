#include "platform/ui/CommandIcon.h"

#include <QApplication>

QIcon commandIcon(const char *themeName, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName), QApplication::style()->standardIcon(fallback));
}
