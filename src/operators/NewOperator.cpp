/*
 * Adds a console operator to sysuser after checking its code and refusing one that exists, storing
 * a verifier made from the trimmed password inside a console transaction; noOperators tells
 * whether sysuser is still empty. The shown Result tells the caller what happened, and every
 * refusal or failure has already shown its message.
 */
#include "operators/NewOperator.h"

#include "core/ConsoleTransactions.h"
#include "operators/PasswordVerifier.h"
#include "platform/Error.h"
#include "platform/UiServices.h"

namespace operators::NewOperator {

bool noOperators(db::Connection &console)
{
    // True when the query yields no first row.
    return !console.query(QStringLiteral("select user_name from sysuser"))->next();
}

Result add(db::Connection &console, const UserEditValues &raw, bool onlyFirst)
{
    const UserEditValues values = raw.trimmed();
    if (!checkOperatorCode(values.code))
        return Result::BadCode;
    db::Params code;
    code.set(QStringLiteral("code"), values.code);
    // This check and the insert are separate statements; only the onlyFirst condition is tested in
    // the insert itself.
    if (console.query(QStringLiteral("select user_name from sysuser where user_name = :code"), code)->next()) {
        showMessage(QStringLiteral("对不起，该系统操作员编号已存在!"));
        return Result::CodeExists;
    }
    try {
        db::Params p;
        p.set(QStringLiteral("code"), values.code);
        p.set(QStringLiteral("name"), values.fullName);
        p.set(QStringLiteral("password"), PasswordVerifier::make(values.password));
        QString sql = QStringLiteral("insert into sysuser (user_name, user_fullname, user_password) "
                                     "select :code, :name, :password");
        if (onlyFirst)
            sql += QStringLiteral(" where not exists (select user_name from sysuser)");
        ConsoleTransaction transaction(console);
        // A zero count can only come from the onlyFirst condition, when another program wrote the
        // first row after noOperators was checked.
        const int written = console.execute(sql, p);
        transaction.commit();
        if (written == 0) {
            showMessage(QStringLiteral("控制台数据库中已有操作员，请以其中一个登录!"));
            return Result::NotFirst;
        }
        return Result::Added;
    } catch (const Error &e) {
        showMessage(QStringLiteral("新增系统操作员失败!\r") + e.text());
        return Result::Failed;
    }
}

}  // namespace operators::NewOperator
