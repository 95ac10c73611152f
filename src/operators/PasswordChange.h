#pragma once

#include <QString>

namespace operators {

// What the password change dialog does after its OK.
enum class PasswordChangeResult {
    Changed,     // stored; the dialog closes
    FocusNew,    // refused; focus the new password field
    FocusOld,    // refused; focus the old password field
    Failed,      // the write failed and was reported; the dialog stays as it is
};

// The logged-in operator changes his own password (values trimmed here): the two new
// passwords must match, the operator must exist and the old password must verify; then
// a verifier of the new one is stored and kept for the operator's confirmations.
PasswordChangeResult changeOwnPassword(const QString &oldPassword, const QString &newPassword,
                                       const QString &retryPassword);

}  // namespace operators
