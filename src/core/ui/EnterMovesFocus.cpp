/*
 * Makes Enter or Return in a registered control move the focus, through an event filter installed
 * on each control. The focus goes to a chosen control or, with none, to the next one in tab order.
 * watch() registers a control that moves. hold() registers one that only swallows the key, and
 * only if the control is not registered already. A spin box is registered together with its inner
 * line edits, which receive its keys. enterMovesFocus() makes a filter owned by the field itself.
 */
#include "core/ui/EnterMovesFocus.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace {

// The next control after from, in tab order, that can take the focus now.
QWidget *nextInTabOrder(QWidget *from)
{
    // Skips controls that take no tab focus, are disabled or are hidden in the window; a full
    // round back to from gives null.
    QWidget *next = from->nextInFocusChain();
    while (next && next != from
           && (!(next->focusPolicy() & Qt::TabFocus) || !next->isEnabled() || !next->isVisibleTo(from->window())))
        next = next->nextInFocusChain();
    return next == from ? nullptr : next;
}

}  // namespace

EnterMovesFocus::EnterMovesFocus(QObject *owner) : QObject(owner) {}

void EnterMovesFocus::watch(QWidget *field)
{
    add(field, Move{true, nullptr}, false);
}

void EnterMovesFocus::watch(QWidget *field, QWidget *next)
{
    add(field, Move{true, next}, false);
}

void EnterMovesFocus::hold(QWidget *field)
{
    add(field, Move{false, nullptr}, true);
}

void EnterMovesFocus::add(QWidget *field, const Move &move, bool keepExisting)
{
    QList<QWidget *> targets{field};
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(field))
        for (QLineEdit *inner : spin->findChildren<QLineEdit *>())
            targets << inner;
    for (QWidget *target : targets) {
        // hold() leaves an earlier watch in place, while watch() replaces any earlier entry.
        if (keepExisting && m_moves.contains(target))
            continue;
        m_moves.insert(target, move);
        target->installEventFilter(this);
    }
}

bool EnterMovesFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_moves.contains(watched)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const Move move = m_moves.value(watched);
            // A held control keeps the focus.
            if (move.moves) {
                QWidget *from = static_cast<QWidget *>(watched);
                // A spin box's inner edit moves on from the spin box.
                if (auto *spin = qobject_cast<QAbstractSpinBox *>(from->parentWidget()))
                    from = spin;
                // A chosen target wins; otherwise the next control in tab order, which may be
                // none.
                QWidget *next = move.to ? move.to.data() : nextInTabOrder(from);
                if (next)
                    next->setFocus(Qt::TabFocusReason);
            }
            // The key is consumed in both cases, so the control itself never gets it.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void enterMovesFocus(QWidget *field)
{
    (new EnterMovesFocus(field))->watch(field);
}
