/*
 * Runs an edit command on the focused widget. applyEditAction handles the controls it knows. For
 * any other control, keyOf maps the action to its standard key, and sendKey delivers a synthetic
 * press and then a release to that widget.
 */
#include "shell/ui/EditCommands.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace {

// Sends a standard key to a widget, as if the user had pressed it there.
void sendKey(QWidget *widget, QKeySequence::StandardKey key)
{
    // A standard key with no binding on this platform gives an empty sequence, and then nothing is
    // sent.
    const QKeySequence sequence(key);
    if (sequence.isEmpty())
        return;
    // Only the first combination of the binding is sent, so a multi-stroke binding would arrive
    // cut short.
    const QKeyCombination combination = sequence[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

QKeySequence::StandardKey keyOf(EditAction action)
{
    switch (action) {
    case EditAction::Redo: return QKeySequence::Redo;
    case EditAction::Undo: return QKeySequence::Undo;
    case EditAction::Cut: return QKeySequence::Cut;
    case EditAction::Copy: return QKeySequence::Copy;
    case EditAction::Paste: return QKeySequence::Paste;
    case EditAction::Delete: return QKeySequence::Delete;
    case EditAction::SelectAll: return QKeySequence::SelectAll;
    }
    return QKeySequence::UnknownKey;
}

}  // namespace

void editFocusedControl(EditAction action)
{
    // With no focused widget, for example while another application is active, the command does
    // nothing.
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    if (!applyEditAction(action, focus))
        sendKey(focus, keyOf(action));
}
