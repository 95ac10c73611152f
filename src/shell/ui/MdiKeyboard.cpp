/*
 * Puts shortcut actions on the main window and an application-wide event filter that watches for a
 * lone Alt. Each shortcut is a QAction owned by the window that runs a lambda. openMenu makes a
 * menu-bar title active, then its first usable entry. The filter only observes and never consumes
 * an event. Any other key, a shortcut override, a click or a deactivation clears m_altAlone; a
 * clean Alt release queues openFirstMenu.
 */
#include "shell/ui/MdiKeyboard.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

MdiKeyboard::MdiKeyboard(QMainWindow *window, QMdiArea *mdi) : QObject(window), m_window(window), m_mdi(mdi)
{
    addKeys(QStringLiteral("Key_MenuBar"), {QKeySequence(Qt::Key_F10)}, [this] { openFirstMenu(); });
    addKeys(QStringLiteral("Key_CloseChild"), {QKeySequence(Qt::CTRL | Qt::Key_F4)},
            [this] { m_mdi->closeActiveSubWindow(); });
    addKeys(QStringLiteral("Key_NextChild"), {QKeySequence(Qt::CTRL | Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::Key_Tab)},
            [this] { m_mdi->activateNextSubWindow(); });
    // Shift+Tab comes as Backtab.
    addKeys(QStringLiteral("Key_PreviousChild"),
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
            [this] { m_mdi->activatePreviousSubWindow(); });
    // The filter sits on the application rather than the window, so key events reach it whichever
    // widget has the focus; the destructor removes it.
    qApp->installEventFilter(this);
}

MdiKeyboard::~MdiKeyboard()
{
    qApp->removeEventFilter(this);
}

QAction *MdiKeyboard::addKeys(const QString &name, const QList<QKeySequence> &keys, std::function<void()> run)
{
    // Parented to the window, so it lives as long as the window does. WindowShortcut keeps the
    // keys from firing while a dialog, a separate window, is active.
    auto *act = new QAction(m_window);
    act->setObjectName(name);
    act->setShortcuts(keys);
    act->setShortcutContext(Qt::WindowShortcut);
    connect(act, &QAction::triggered, this, std::move(run));
    m_window->addAction(act);
    return act;
}

void MdiKeyboard::addMenuLetter(QMenu *menu, char letter)
{
    // Example: 'F' gives the action "Key_Menu_F" bound to Alt+F. Qt::Key values equal uppercase
    // ASCII letters, so the letter must be uppercase.
    addKeys(QStringLiteral("Key_Menu_") + QLatin1Char(letter), {QKeySequence(Qt::ALT | Qt::Key(letter))},
            [this, menu] { openMenu(menu); });
}

void MdiKeyboard::adopt(QMdiSubWindow *child)
{
    // With the system menu's shortcuts cleared, its Ctrl+F4 no longer clashes with Key_CloseChild;
    // a child without a system menu is left as it is.
    if (QMenu *system = child->systemMenu())
        for (QAction *entry : system->actions())
            entry->setShortcuts({});
}

void MdiKeyboard::openMenu(QMenu *menu)
{
    // Making the title active opens its popup; if the menu did not become visible, no entry is
    // made active.
    m_window->menuBar()->setActiveAction(menu->menuAction());
    if (!menu->isVisible())
        return;
    // The first entry that is not a separator and is visible and enabled becomes active; if there
    // is none, the menu stays open with nothing active.
    for (QAction *entry : menu->actions()) {
        if (!entry->isSeparator() && entry->isVisible() && entry->isEnabled()) {
            menu->setActiveAction(entry);
            return;
        }
    }
}

void MdiKeyboard::openFirstMenu()
{
    for (QAction *title : m_window->menuBar()->actions()) {
        if (title->menu() && title->isVisible() && title->isEnabled()) {
            openMenu(title->menu());
            return;
        }
    }
}

bool MdiKeyboard::inWindow(QObject *object) const
{
    auto *widget = qobject_cast<QWidget *>(object);
    return widget && widget->window() == m_window;
}

bool MdiKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    // Alt alone: pressed and released with nothing else between, in the main window
    // itself (an open menu or a dialog takes the keys for its own).
    // A key event comes to the platform window first, then to the widgets: only the
    // widgets' count.
    if (!watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Alt and keypad flags are ignored, since Alt's own press may carry the Alt modifier; Ctrl
        // or Shift with Alt still spoils it.
        const Qt::KeyboardModifiers others = key->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier);
        if (key->key() == Qt::Key_Alt && others == Qt::NoModifier) {
            // Auto-repeat presses keep the state set by the first press.
            if (!key->isAutoRepeat())
                m_altAlone = inWindow(watched) && !QApplication::activePopupWidget();
        } else {
            m_altAlone = false;
        }
        break;
    }
    case QEvent::ShortcutOverride:
        if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Alt)
            m_altAlone = false;
        break;
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Alt && !key->isAutoRepeat() && m_altAlone) {
            m_altAlone = false;
            if (inWindow(watched) && !QApplication::activePopupWidget())
                QMetaObject::invokeMethod(this, &MdiKeyboard::openFirstMenu, Qt::QueuedConnection);
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::WindowDeactivate:
        m_altAlone = false;
        break;
    default:
        break;
    }
    return false;
}
