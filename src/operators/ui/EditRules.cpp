#include "operators/ui/EditRules.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

namespace operators {

namespace {

class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

class EnterToNext : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto *widget = static_cast<QWidget *>(watched);
                QWidget *next = widget->nextInFocusChain();
                while (next && next != widget && !(next->isEnabled() && next->isVisible()
                                                   && (next->focusPolicy() & Qt::TabFocus)))
                    next = next->nextInFocusChain();
                if (next)
                    next->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        return false;
    }
};

}  // namespace

void makeUpperCase(QLineEdit *edit, int maxLength)
{
    edit->setValidator(new UpperCaseValidator(edit));
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
}

void makePasswordEdit(QLineEdit *edit, int maxLength)
{
    makeUpperCase(edit, maxLength);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'
}

void enterMovesFocus(QWidget *field)
{
    field->installEventFilter(new EnterToNext(field));
}

}  // namespace operators
