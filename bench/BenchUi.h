#pragma once

// What the benchmarks stand on: a wait window that shows nothing, and user-interface
// services that answer every question with OK and print the first few messages.

#include "platform/UiServices.h"

#include <QCoreApplication>
#include <cstdio>

class SilentWindow : public WaitWindow {
public:
    void setText(int, const QString &) override {}
    void setRange(int, int) override {}
    void setValue(int level, int value) override { m_value[level] = value; }
    int value(int level) const override { return m_value[level]; }
    void showSecondLevel() override {}
    void repaint() override { ++repaints; }
    int repaints = 0;

private:
    int m_value[2] = {0, 0};
};

class BenchUi : public UiServices {
public:
    // A message that is expected (a command's success) and neither printed nor counted.
    QString expected;
    int messages = 0;

    int showMessage(const QString &text, int, const QString &) override
    {
        if (text != expected && ++messages <= 5)
            std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return Ok;
    }
    QString getOpenFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString getSaveFileName(const QString &, const QString &, const QString &, const QString &) override { return {}; }
    bool printerSetup() override { return false; }
    bool openUrl(const QString &) override { return false; }
    int startProgram(const QString &) override { return 2; }
    std::optional<QString> askOperatorPassword() override { return std::nullopt; }
    std::unique_ptr<WaitWindow> openWaitWindow(WaitKind) override { return std::make_unique<SilentWindow>(); }
    // BENCH_NO_EVENTS measures a command without letting window messages through.
    void processEvents() override
    {
        if (!qEnvironmentVariableIsSet("BENCH_NO_EVENTS"))
            QCoreApplication::processEvents();
    }
};
