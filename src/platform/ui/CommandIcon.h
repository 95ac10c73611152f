#pragma once

#include <QIcon>
#include <QStyle>

// The icon of a tool bar command: the desktop theme's icon of that name when the machine
// has one, else the style's own picture for it; at every tool bar size alike.
QIcon commandIcon(const char *themeName, QStyle::StandardPixmap fallback);
