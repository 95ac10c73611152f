#pragma once

#include <QObject>

class QWidget;

// Makes Enter in the given edit boxes move the focus to the next control, as in every
// edit dialog of the program (the dialog's default button is not pressed).
class EnterMovesFocus : public QObject {
public:
    explicit EnterMovesFocus(QWidget *dialog);
    void watch(QWidget *edit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
