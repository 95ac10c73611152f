#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

// Enter or Return in a watched field moves the focus on, as in every edit dialog and
// wizard of the program, instead of pressing the dialog's default button: to the field
// given for it, or else to the next control in tab order that can take the focus. A
// spin box is watched through its inner line edit, where its keys arrive.
class EnterMovesFocus : public QObject {
public:
    explicit EnterMovesFocus(QObject *owner);

    // Enter in field moves to the next control in tab order.
    void watch(QWidget *field);
    // Enter in field moves to next (the next control in tab order when next is null).
    void watch(QWidget *field, QWidget *next);
    // Enter in field does nothing: the focus stays and no button is pressed. A field
    // already watched keeps its move.
    void hold(QWidget *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Move {
        bool moves = true;
        QPointer<QWidget> to;
    };
    void add(QWidget *field, const Move &move, bool keepExisting);

    QHash<QObject *, Move> m_moves;
};

// The same for one field, with a filter of its own.
void enterMovesFocus(QWidget *field);
