#pragma once

#include <QApplication>

// The program's application object: every event goes through the default error display
// (core/ui/ErrorDisplay.h).
class ConsoleApplication : public QApplication {
    Q_OBJECT
public:
    ConsoleApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
