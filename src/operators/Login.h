#pragma once

#include <QString>

namespace operators {

// Logging in against sysuser on the console connection.
namespace Login {

// The code and the full name of a login list entry "[CODE]name". The code is the text
// from the second character up to the first "]" (empty when there is no "]" or it comes
// first); the full name is what follows that "]".
QString codeOf(const QString &entry);
QString fullNameOf(const QString &entry);

// Logs in the operator of entry with the typed password (trimmed here). On success the
// current operator is set and a plain password stored by an older installation is
// replaced by a verifier of the same password. Otherwise the current operator's code is
// cleared and "请输入正确的操作员密码!" shown; false. A database error while reading the
// password clears the code too and reaches the caller as Error.
bool logIn(const QString &entry, const QString &password);

}  // namespace Login

// Asks the logged-in operator for his password again (Tw_PasswordValid) before a
// dangerous action. False, after "对不起，请输入正确的操作员口令!", when the prompt is
// cancelled or the password does not verify against the verifier kept at login.
bool confirmOperatorPassword();

}  // namespace operators
