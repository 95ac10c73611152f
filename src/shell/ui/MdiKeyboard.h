#pragma once

#include <QObject>
#include <functional>

class QAction;
class QKeySequence;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

// The keyboard of a Windows MDI program on the main window. F10, and Alt pressed and
// released alone, open the menu bar at its first menu; Alt with a menu's letter opens that
// menu (the letters are not shown: the titles keep their captions); a menu opened so has
// its first entry active, and the arrow keys, Enter and the entries' own letters go on
// from there. Ctrl+F4 closes the active child window; Ctrl+F6 and Ctrl+Tab activate the
// next child window, with Shift the previous one. None of them reaches into the program's
// dialogs, which are windows of their own.
class MdiKeyboard : public QObject {
    Q_OBJECT
public:
    MdiKeyboard(QMainWindow *window, QMdiArea *mdi);
    ~MdiKeyboard() override;

    // Alt + letter opens menu, a menu of the window's menu bar.
    void addMenuLetter(QMenu *menu, char letter);
    // Opens menu from the menu bar with its first entry active, as the keyboard does.
    void openMenu(QMenu *menu);
    // A new child window: the keys of its frame's system menu go, so that Ctrl+F4 is ours
    // alone (with two children open, their menus' Ctrl+F4 made the key ambiguous, and it
    // closed nothing).
    void adopt(QMdiSubWindow *child);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *addKeys(const QString &name, const QList<QKeySequence> &keys, std::function<void()> run);
    void openFirstMenu();
    bool inWindow(QObject *object) const;

    QMainWindow *m_window;
    QMdiArea *m_mdi;
    bool m_altAlone = false;  // Alt is down and no other key or button came since
};
