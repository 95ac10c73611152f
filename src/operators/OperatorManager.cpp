/*
 * OperatorManager runs the operator manager's commands over a data set of sysuser on the program's
 * console connection. open must be called before the list holds rows. currentCode and
 * currentFullName read the list's current row, and change and remove act on that row. add hands
 * the work to NewOperator::add. change and remove write in a console transaction, then reopen the
 * list on the affected code or requery it after the delete.
 */
#include "operators/OperatorManager.h"

#include "core/ConsoleTransactions.h"
#include "core/DataSetUtils.h"
#include "core/Program.h"
#include "operators/NewOperator.h"
#include "operators/PasswordVerifier.h"
#include "platform/UiServices.h"

namespace operators {

namespace {

// Shown by change when the new code is held by another operator.
const QString Duplicate = QStringLiteral("对不起，该系统操作员编号已存在!");

db::Connection &console()
{
    return Program::instance().consoleConnection();
}

}  // namespace

OperatorManager::OperatorManager()
    : m_list(&console())
{
    m_list.setObjectName(QStringLiteral("ADOQuery_user"));
    m_list.setCommandText(QStringLiteral("select * from sysuser order by user_name"));
}

void OperatorManager::open()
{
    m_list.open();
}

QString OperatorManager::currentCode() const
{
    return m_list.text(QStringLiteral("user_name"));
}

QString OperatorManager::currentFullName() const
{
    return m_list.text(QStringLiteral("user_fullname"));
}

bool OperatorManager::codeExists(const QString &code)
{
    db::Params p;
    p.set(QStringLiteral("code"), code);
    return console().query(QStringLiteral("select user_name from sysuser where user_name = :code"), p)->next();
}

void OperatorManager::reopenOn(const QString &code)
{
    reopenAndLocate(QStringLiteral("user_name"), code, m_list);
}

void OperatorManager::add(const UserEditValues &raw)
{
    // Trimmed here as well, so that reopenOn looks for the same code that NewOperator::add checked
    // and wrote.
    const UserEditValues values = raw.trimmed();
    switch (NewOperator::add(console(), values)) {
    case NewOperator::Result::Added:
    // A code that already exists also moves the list to that operator.
    case NewOperator::Result::CodeExists:
        reopenOn(values.code);
        break;
    default:
        break;
    }
}

void OperatorManager::change(const UserEditValues &raw)
{
    // Without a current row there is no old code to update.
    if (m_list.isEmpty())
        return;
    const UserEditValues values = raw.trimmed();
    // Read before any reopen; it is the key the update looks for.
    const QString oldCode = currentCode();
    if (!checkOperatorCode(values.code))
        return;
    // A code left unchanged skips this check. For example, keeping "A01" updates that row in
    // place, while changing it to "B02", which another operator holds, shows Duplicate and moves
    // the list to B02.
    if (values.code != oldCode && codeExists(values.code)) {
        showMessage(Duplicate);
        reopenOn(values.code);
        return;
    }
    try {
        db::Params p;
        p.set(QStringLiteral("code"), values.code);
        p.set(QStringLiteral("name"), values.fullName);
        p.set(QStringLiteral("old"), oldCode);
        QString sql = QStringLiteral("update sysuser set user_name = :code, user_fullname = :name");
        // Both password fields left empty keep the stored password.
        QString verifier;
        // Only values.password is turned into the verifier; passwordValid only decides whether a
        // password is written at all.
        if (!values.password.isEmpty() || !values.passwordValid.isEmpty()) {
            verifier = PasswordVerifier::make(values.password);
            sql += QStringLiteral(", user_password = :password");
            p.set(QStringLiteral("password"), verifier);
        }
        sql += QStringLiteral(" where user_name = :old");
        ConsoleTransaction transaction(console());
        console().execute(sql, p);
        transaction.commit();
        // The logged-in operator's own new password is the one his confirmations check.
        CurrentOperator &self = Program::instance().currentOperator;
        // Compared with the old code, since self.code still holds the code from before a rename.
        if (!verifier.isEmpty() && oldCode == self.code)
            self.verifier = verifier;
        // Reopened on the new code so the list follows a renamed row.
        reopenOn(values.code);
    } catch (const Error &e) {
        showMessage(QStringLiteral("修改系统操作员信息失败!\r") + e.text());
    }
}

void OperatorManager::remove()
{
    if (m_list.isEmpty())
        return;
    const QString code = currentCode();
    // For code A01 and name Op the question reads "确信删除操作员[(A01)Op]吗?".
    if (!ask(QStringLiteral("确信删除操作员[(") + code + u')' + currentFullName() + QStringLiteral("]吗?")))
        return;
    try {
        db::Params p;
        p.set(QStringLiteral("code"), code);
        ConsoleTransaction transaction(console());
        console().execute(QStringLiteral("delete from sysuser where user_name = :code"), p);
        transaction.commit();
        requeryAfterDelete(m_list);
    } catch (const Error &e) {
        showMessage(QStringLiteral("删除失败!\r") + e.text());
    }
}

}  // namespace operators
