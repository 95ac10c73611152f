/*
 * Installs itself as an event filter on the edit boxes given to watch() and turns a Return or
 * Enter key press in them into a move to the next control. The key press is swallowed, so it never
 * reaches the dialog's default button.
 */
#include "accounts/ui/EnterMovesFocus.h"

#include <QKeyEvent>
#include <QWidget>

EnterMovesFocus::EnterMovesFocus(QWidget *dialog) : QObject(dialog) {}

void EnterMovesFocus::watch(QWidget *edit)
{
    edit->installEventFilter(this);
}

// Looks for a control that takes Tab focus, is enabled and is visible, following
// nextInFocusChain(). If the chain comes back to the edit itself, the edit keeps the focus. Every
// other event goes to QObject's filter unchanged.
bool EnterMovesFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            auto *edit = static_cast<QWidget *>(watched);
            // The next control that can take the focus, in tab order.
            QWidget *next = edit->nextInFocusChain();
            while (next && next != edit && (!(next->focusPolicy() & Qt::TabFocus) || !next->isEnabled()
                                            || !next->isVisibleTo(edit->window())))
                next = next->nextInFocusChain();
            if (next)
                next->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
