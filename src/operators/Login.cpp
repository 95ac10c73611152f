#include "operators/Login.h"

#include "core/ConsoleTransactions.h"
#include "core/Program.h"
#include "operators/PasswordVerifier.h"
#include "platform/UiServices.h"

#include <optional>

namespace operators {

namespace Login {

QString codeOf(const QString &entry)
{
    const qsizetype close = entry.indexOf(u']');  // position from 0; the text counts from 1
    return close <= 0 ? QString() : entry.mid(1, close - 1);
}

QString fullNameOf(const QString &entry)
{
    const qsizetype close = entry.indexOf(u']');
    return entry.mid(close + 1);
}

namespace {

// Stores a verifier in place of a plain password of an older installation. A failure
// leaves the plain value, which still logs in; the login goes on without a message.
QString upgradeStored(const QString &code, const QString &password, const QString &stored)
{
    db::Connection &console = Program::instance().consoleConnection();
    try {
        const QString verifier = PasswordVerifier::make(password);
        ConsoleTransaction transaction(console);
        db::Params p;
        p.set(QStringLiteral("password"), verifier);
        p.set(QStringLiteral("code"), code);
        console.execute(QStringLiteral("update sysuser set user_password = :password where user_name = :code"), p);
        transaction.commit();
        return verifier;
    } catch (const Error &) {
        return stored;
    }
}

}  // namespace

bool logIn(const QString &entry, const QString &password)
{
    Program &program = Program::instance();
    const QString code = codeOf(entry);
    const QString typed = password.trimmed();
    program.currentOperator.code = code;

    std::optional<QString> stored;
    try {
        db::Params p;
        p.set(QStringLiteral("code"), code);
        auto row = program.consoleConnection().query(
            QStringLiteral("select user_password from sysuser where user_name = :code"), p);
        if (row->next())
            stored = row->value(0).toString();
    } catch (const Error &) {
        // Nobody is logged in while the password could not be checked.
        program.currentOperator.code.clear();
        throw;
    }

    if (!stored || !PasswordVerifier::verify(typed, *stored)) {
        program.currentOperator.code.clear();
        showMessage(QStringLiteral("请输入正确的操作员密码!"));
        return false;
    }

    program.currentOperator.fullName = fullNameOf(entry);
    program.currentOperator.verifier =
        PasswordVerifier::isLegacy(*stored) ? upgradeStored(code, typed, *stored) : *stored;
    return true;
}

}  // namespace Login

bool confirmOperatorPassword()
{
    const std::optional<QString> typed = ui().askOperatorPassword();
    if (typed && PasswordVerifier::verify(typed->trimmed(), Program::instance().currentOperator.verifier))
        return true;
    showMessage(QStringLiteral("对不起，请输入正确的操作员口令!"));
    return false;
}

}  // namespace operators
