#pragma once

#include <QIcon>

// The picture of a tool bar button by its object name: a name stands for the same command,
// and so the same picture, in every window. An empty icon for a name without one.
QIcon toolButtonIcon(const char *name);
