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

// Whose values the edit dialog holds: a console operator's code must also suit the login.
enum class UserEditKind { AccountUser, ConsoleOperator };

// The edit dialog's checks on OK, on the trimmed values: an empty code, for a console
// operator a code the login cannot take, an empty name, a confirmation that differs from
// the password. Shows the message of the first that fails and returns its field; None
// when the dialog may close with OK.
UserEditField checkUserEdit(const UserEditValues &values, UserEditKind kind = UserEditKind::AccountUser);

// A console operator's code holds no "]": the login list entry "[code]name" is cut at the
// first "]", so such an operator could never log in (and "A]B" would log in as "A").
// False after the message 系统操作员编号中不能有"]"!
bool checkOperatorCode(const QString &code);

}  // namespace operators
