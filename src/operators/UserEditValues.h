#pragma once

#include <QString>

namespace operators {

// What the operator edit dialog (Tw_User_Edit) returns, also used for account users.
struct UserEditValues {
    QString code;
    QString fullName;
    QString password;
    QString passwordValid;

    UserEditValues trimmed() const
    {
        return {code.trimmed(), fullName.trimmed(), password.trimmed(), passwordValid.trimmed()};
    }
};

// The field the edit dialog puts the focus into after refusing its values.
enum class UserEditField { None, Code, FullName, Password };

// The edit dialog's checks on OK, on the trimmed values: an empty code, an empty name,
// a confirmation that differs from the password. Shows the message of the first that
// fails and returns its field; None when the dialog may close with OK.
UserEditField checkUserEdit(const UserEditValues &values);

}  // namespace operators
