/*
 * Lets the logged-in operator change his own password. The checks run in order: the new password
 * must match its retry, the operator's row must exist, and the old password must verify. Only then
 * is a verifier of the new password written in a console transaction and kept in currentOperator.
 * The result tells the dialog which field to focus or whether to close.
 */
#include "operators/PasswordChange.h"

#include "core/ConsoleTransactions.h"
#include "core/Program.h"
#include "operators/PasswordVerifier.h"
#include "platform/UiServices.h"

namespace operators {

PasswordChangeResult changeOwnPassword(const QString &oldPassword, const QString &newPassword,
                                       const QString &retryPassword)
{
    const QString oldTyped = oldPassword.trimmed();
    const QString newTyped = newPassword.trimmed();
    // Compared after trimming, so "abc " and "abc" match.
    if (newTyped != retryPassword.trimmed()) {
        showMessage(QStringLiteral("新口令与校验新口令输入不匹配!"));
        return PasswordChangeResult::FocusNew;
    }

    Program &program = Program::instance();
    db::Connection &console = program.consoleConnection();
    db::Params who;
    who.set(QStringLiteral("code"), program.currentOperator.code);
    auto row = console.query(QStringLiteral("select * from sysuser where user_name = :code"), who);
    if (!row->next()) {
        showMessage(QStringLiteral("不存在该用户名!"));
        return PasswordChangeResult::FocusOld;
    }
    // The column is found by name, ignoring case, because the query selects every column.
    int column = 0;
    const auto &fields = row->fields();
    while (column < int(fields.size()) && fields[column].name.compare(u"user_password", Qt::CaseInsensitive) != 0)
        ++column;
    // With no such column, stored is empty, which verify treats as a plain password, so only an
    // empty old password would pass.
    const QString stored = column < int(fields.size()) ? row->value(column).toString() : QString();
    // The result set is released before the update.
    row.reset();
    if (!PasswordVerifier::verify(oldTyped, stored)) {
        showMessage(QStringLiteral("用户输入的旧口令不正确!"));
        return PasswordChangeResult::FocusOld;
    }

    try {
        // Made inside the try so that a failure here is reported like a failed write.
        const QString verifier = PasswordVerifier::make(newTyped);
        db::Params p;
        p.set(QStringLiteral("password"), verifier);
        p.set(QStringLiteral("code"), program.currentOperator.code);
        ConsoleTransaction transaction(console);
        console.execute(QStringLiteral("update sysuser set user_password = :password where user_name = :code"), p);
        transaction.commit();
        // The confirmations before dangerous actions check the new password from now on.
        program.currentOperator.verifier = verifier;
        return PasswordChangeResult::Changed;
    } catch (const Error &e) {
        showMessage(QStringLiteral("用户口令修改失败!\r") + e.text());
        return PasswordChangeResult::Failed;
    }
}

}  // namespace operators
