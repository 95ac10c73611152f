#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

// The program-wide places through which windows meet without knowing each other:
// how to make each window class the main window opens, the open window of each class
// (its program-wide reference), and the preparers that the main window's message hook
// runs for every window of the program the first time it becomes active.

// Makes a new window of one class; owner is the main window.
using WindowFactory = std::function<QWidget *(QWidget *owner)>;

// Registers how to make a window class (its exact class name, e.g. "Tw_AccountManage").
// Children of the MDI frame are shown through the window opener; a factory that returns
// a QDialog for a modal entry is run modally and freed afterwards.
void registerWindowClass(const QString &className, WindowFactory create);
WindowFactory windowFactory(const QString &className);

// The program-wide reference of a window class: the window the opener showed last,
// nullptr once it is gone.
QWidget *openedWindow(const QString &className);
void setOpenedWindow(const QString &className, QWidget *window);

template <class T>
T *openedWindow()
{
    return qobject_cast<T *>(openedWindow(QString::fromLatin1(T::staticMetaObject.className())));
}

// Preparers run once per window instance, in the order they were added.
using WindowPreparer = std::function<void(QWidget *window)>;
void addWindowPreparer(WindowPreparer preparer);
const std::vector<WindowPreparer> &windowPreparers();
void clearWindowPreparers();  // for tests
