#pragma once

#include "platform/UiServices.h"

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;

// The three wait windows that long commands show while they work. They carry no logic:
// their callers drive them through the WaitWindow interface (createWaitWindow).

// Two progress bars with a text line each; the second pair stays hidden until asked for.
class Tw_message : public QDialog {
    Q_OBJECT
public:
    explicit Tw_message(QWidget *parent = nullptr);
    QLabel *Animate1;
    QProgressBar *Gauge;
    QLabel *Label_mess;
    QProgressBar *Gauge1;
    QLabel *Label_mess1;
};

// One message in a sunken panel with a small animation in its top left corner.
class Tw_message_delay : public QDialog {
    Q_OBJECT
public:
    explicit Tw_message_delay(QWidget *parent = nullptr);
    QLabel *Panel_mess;
    QLabel *Animate1;
};

// One message in a sunken panel with an animation at its left.
class Tw_Progress_Animate : public QDialog {
    Q_OBJECT
public:
    explicit Tw_Progress_Animate(QWidget *parent = nullptr);
    QLabel *Panel_mess;
    QLabel *Animate1;
};

// Shows the wait window of the kind; it stays open until the returned object is freed.
std::unique_ptr<WaitWindow> createWaitWindow(WaitKind kind);
