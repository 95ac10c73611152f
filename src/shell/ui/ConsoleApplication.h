#pragma once

#include <QApplication>
#include <functional>

// The application's default error display: an error that a command does not catch
// ends that command and its text alone is shown; the window stays open.
void showDefaultError(const QString &text);

// Runs one delivery of an event; an Error or std::exception that escapes it is shown
// by the default error display and the event counts as not handled.
bool deliverShowingErrors(const std::function<bool()> &deliver);

// The program's application object: every event goes through the default error display.
class ConsoleApplication : public QApplication {
    Q_OBJECT
public:
    ConsoleApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
