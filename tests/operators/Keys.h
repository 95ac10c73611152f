/*
 * Sends a key press and its release synchronously to one widget, and types a string as one such
 * pair per character, with the character carried as the event text.
 */
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

// Keyboard input as a user gives it, delivered straight to a control.
inline void pressKey(QWidget *widget, int key, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

inline void typeText(QWidget *widget, const QString &text)
{
    for (QChar ch : text) {
        const bool ascii = ch.unicode() < 128;
        // Letters are upper-cased to pick the key, so 'b' gives Qt::Key_B with text "b". ASCII
        // digits map from Qt::Key_0, and anything else is Qt::Key_unknown and relies on its text
        // alone.
        const int key = ascii && ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - 'A')
                      : ascii && ch.isDigit() ? Qt::Key_0 + (ch.unicode() - '0')
                                     : Qt::Key_unknown;
        pressKey(widget, key, QString(ch));
    }
}
