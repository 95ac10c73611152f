#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

// Where the window opener puts a new child window. "client" is the free area of the
// MDI frame; barsHeight is the part of it that bars take (see Tw_Console_Main).
enum class OpenMode { Layer, Min, Max, Normal, Center };

// "LAYER", "MIN", "MAX", "NORMAL", "CENTER" in any letter case; nullopt for others.
std::optional<OpenMode> parseOpenMode(const QString &text);

// A "layer" window fills the client area, 5 pixels short in width and height.
QRect layerRect(QSize client, int barsHeight);

// A "center" window's top left corner; halves go to the even neighbour.
QPoint centerPosition(QSize client, int barsHeight, QSize window);

// numerator / 2 rounded to the nearest integer, a half going to the even neighbour.
int halveRoundingToEven(int numerator);
