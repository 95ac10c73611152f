#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

// Types text into widget as a user does, one key event per character, so that validators
// and key handlers see it. QTest's own keyClicks takes only ASCII; other characters
// arrive as a key without a key code, as an input method delivers them. Test programs
// that include this link Qt6::Test.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClick(widget, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}
