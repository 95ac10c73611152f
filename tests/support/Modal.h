#pragma once

#include <QWidget>
#include <functional>

// Drives a modal window that the code under test is about to open: once the window is
// the active modal widget, the callback runs with it (fill its controls, press its
// buttons). Call before the action that opens the window; several calls queue up and
// are served in order, one per modal window.
void whenModal(std::function<void(QWidget *)> act);

// True when no queued modal action is left (every expected window appeared).
bool allModalsServed();
void clearModals();

// Finds a child by object name and type; fails the test when it is missing.
template <typename T>
T *find(QWidget *root, const QString &name)
{
    T *child = root->findChild<T *>(name);
    if (!child)
        throw std::runtime_error(("no control named " + name).toStdString());
    return child;
}
