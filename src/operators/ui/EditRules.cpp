#include "operators/ui/EditRules.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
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

QHBoxLayout *confirmButtons(QDialog *dialog, QPushButton **ok)
{
    *ok = new QPushButton(QStringLiteral("确信[&O]"), dialog);
    (*ok)->setObjectName(QStringLiteral("BitBtn_ok"));
    auto *cancel = new QPushButton(QStringLiteral("取消[&C]"), dialog);
    cancel->setObjectName(QStringLiteral("BitBtn_cancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(*ok);
    row->addWidget(cancel);
    return row;
}

}  // namespace operators
