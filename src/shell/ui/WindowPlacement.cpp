/*
 * Parses the words that choose how a child window opens and computes the layer rectangle and the
 * centred position inside the frame's client area, minus bars and a 5 pixel margin.
 */
#include "shell/ui/WindowPlacement.h"

std::optional<OpenMode> parseOpenMode(const QString &text)
{
    const QString mode = text.toUpper();
    if (mode == QLatin1String("LAYER"))
        return OpenMode::Layer;
    if (mode == QLatin1String("MIN"))
        return OpenMode::Min;
    if (mode == QLatin1String("MAX"))
        return OpenMode::Max;
    if (mode == QLatin1String("NORMAL"))
        return OpenMode::Normal;
    if (mode == QLatin1String("CENTER"))
        return OpenMode::Center;
    return std::nullopt;
}

QRect layerRect(QSize client, int barsHeight)
{
    return QRect(0, 0, client.width() - 5, client.height() - barsHeight - 5);
}

// For example, 7 gives half 3, which is odd, so the result is 4; -7 gives -4; 5 gives 2; 6 gives
// 3.
int halveRoundingToEven(int numerator)
{
    int half = numerator / 2;  // truncates toward zero
    if (numerator % 2 == 0)
        return half;
    // Exactly between half and its neighbour away from zero: take the even one.
    int away = numerator > 0 ? half + 1 : half - 1;
    // Of the two neighbours, 3 and 4 or -3 and -4, the even one is kept.
    return half % 2 == 0 ? half : away;
}

QPoint centerPosition(QSize client, int barsHeight, QSize window)
{
    // For example, a client of 800 by 600 with 50 for bars and a window of 300 by 200 gives x =
    // 495 / 2 = 248 and y = 345 / 2 = 172.
    return QPoint(halveRoundingToEven(client.width() - window.width() - 5),
                  halveRoundingToEven(client.height() - barsHeight - window.height() - 5));
}
