/*
 * Every event's delivery goes through deliverShowingErrors, which wraps the default
 * QApplication::notify call.
 */
#include "shell/ui/ConsoleApplication.h"

#include "core/ui/ErrorDisplay.h"

ConsoleApplication::ConsoleApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool ConsoleApplication::notify(QObject *receiver, QEvent *event)
{
    return deliverShowingErrors([&] { return QApplication::notify(receiver, event); });
}
