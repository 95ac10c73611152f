/*
 * Sets up line edits so that codes are upper-cased and length-capped, and password fields also
 * mask what is typed.
 */
#include "operators/ui/EditRules.h"

#include <QLineEdit>
#include <QValidator>

namespace operators {

namespace {

class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // The validator rewrites the text in place and accepts every input, so it only changes
        // case and never refuses a character.
        input = input.toUpper();
        return Acceptable;
    }
};

}  // namespace

void makeUpperCase(QLineEdit *edit, int maxLength)
{
    edit->setValidator(new UpperCaseValidator(edit));
    // A zero or negative maxLength leaves the edit's existing limit untouched.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
}

void makePasswordEdit(QLineEdit *edit, int maxLength)
{
    makeUpperCase(edit, maxLength);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'
}

}  // namespace operators
