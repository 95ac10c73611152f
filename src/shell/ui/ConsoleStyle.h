#pragma once

#include <QProxyStyle>

// The program's look over the platform's style: password boxes mask each character with
// "*" (as the grids do), not with the style's own dot.
class ConsoleStyle : public QProxyStyle {
public:
    ConsoleStyle() = default;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};
