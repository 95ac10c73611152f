/*
 * Checks the operator edit dialog's values in a fixed order and stops at the first failure. It
 * shows that failure's message and names the field that should take the focus.
 */
#include "operators/UserEditValues.h"

#include "platform/UiServices.h"

namespace operators {

bool checkOperatorCode(const QString &code)
{
    if (!code.contains(u']'))
        return true;
    showMessage(QStringLiteral("系统操作员编号中不能有\"]\"!"));
    return false;
}

UserEditField checkUserEdit(const UserEditValues &raw, UserEditKind kind)
{
    // Every check works on trimmed values, so a code or name of only spaces counts as empty.
    const UserEditValues values = raw.trimmed();
    if (values.code.isEmpty()) {
        showMessage(QStringLiteral("请输入系统操作员编号!"));
        return UserEditField::Code;
    }
    if (kind == UserEditKind::ConsoleOperator && !checkOperatorCode(values.code))
        return UserEditField::Code;
    if (values.fullName.isEmpty()) {
        showMessage(QStringLiteral("请输入系统操作员名称!"));
        return UserEditField::FullName;
    }
    // Both password texts are trimmed before they are compared, so an empty password with an empty
    // confirmation passes.
    if (values.password != values.passwordValid) {
        showMessage(QStringLiteral("校验密码与操作员密码不同!"));
        return UserEditField::Password;
    }
    return UserEditField::None;
}

}  // namespace operators
