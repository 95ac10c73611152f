/*
 * Adds a console operator from the command line. It reads the password from standard input, asking
 * a second time at a terminal. Code, name and password are upper-cased, trimmed and checked
 * against the edit dialog's rules and the field widths. The operator is then written through
 * NewOperator inside the session's measured run. Whether this is the first operator depends on
 * whether Program's current operator code is empty. That choice picks the missing-input message,
 * is passed to NewOperator::add and picks the success text.
 */
#include "admin/OperatorCommands.h"

#include "core/Program.h"
#include "operators/NewOperator.h"
#include "platform/Error.h"
#include "platform/Terminal.h"

namespace {

// What the operator edit dialog's fields take: upper case (code and password), at most
// 10 characters (20 for the name). Shows what is too long; false then.
bool fitsTheFields(const operators::UserEditValues &values)
{
    // Pairs each text with its width and label so that one loop checks all three. The first field
    // that is too long is reported and ends the check. For example, an 11-character code shows
    // "操作员编号最多 10 个字符!" and gives false. The length is QString::size(), counted in UTF-16 units.
    const struct {
        const QString &text;
        int width;
        const char *what;
    } fields[] = {{values.code, 10, "操作员编号"}, {values.fullName, 20, "操作员名称"}, {values.password, 10, "操作员密码"}};
    for (const auto &field : fields) {
        if (field.text.size() > field.width) {
            showMessage(QStringLiteral("%1最多 %2 个字符!").arg(QString::fromUtf8(field.what)).arg(field.width));
            return false;
        }
    }
    return true;
}

}  // namespace

int OperatorCommands::addOperator()
{
    const AdminRequest &request = m_session.request();
    // An empty code means no operator is logged in. That case selects the "first line" message
    // below instead of the "second line" one.
    const bool first = Program::instance().currentOperator.code.isEmpty();
    const std::optional<QString> password = AdminSession::readSecretLine(QStringLiteral("新操作员口令: "));
    if (!password) {
        CommandLineUi::say(first ? QStringLiteral("标准输入的第一行须是新操作员的口令。")
                                 : QStringLiteral("标准输入的第二行须是新操作员的口令。"));
        return adminexit::Usage;
    }
    // Off a terminal the single line read serves as both password and repeat. At a terminal a
    // second line is read, and if it is missing the repeat becomes an empty string through
    // value_or.
    std::optional<QString> again = password;
    if (terminal::stdinIsTerminal())
        again = AdminSession::readSecretLine(QStringLiteral("再输入新口令: "));

    // The edit dialog's fields type upper case.
    const operators::UserEditValues values = operators::UserEditValues{
        request.arguments.value(0).toUpper(), request.operatorName, password->toUpper(), again.value_or(QString()).toUpper()}
                                                 .trimmed();
    // The name is set before the measured run, so the report carries the code even when the checks
    // fail.
    AdminResult result;
    result.name = values.code;
    return m_session.measured(result, [&](AdminResult &r) {
        // When either check fails, the lambda returns with r.ok still false and nothing is
        // written.
        if (operators::checkUserEdit(values, operators::UserEditKind::ConsoleOperator) != operators::UserEditField::None
            || !fitsTheFields(values))
            return;
        try {
            // ok is true only for Result::Added. Any other result leaves ok false with no message
            // here.
            r.ok = operators::NewOperator::add(Program::instance().consoleConnection(), values, first)
                   == operators::NewOperator::Result::Added;
        } catch (const Error &e) {
            showMessage(QStringLiteral("新增系统操作员失败!\r") + e.text());
        }
        if (r.ok)
            r.text = first ? QStringLiteral("第一个操作员已建立") : QStringLiteral("操作员已新增");
    });
}
