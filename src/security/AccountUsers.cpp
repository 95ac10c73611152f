/*
 * Maintains the sysuser table over a shared connection. m_list shows every user ordered by code.
 * add, change and remove each check their input, run one statement in its own transaction through
 * write, then read the list again and position it. Codes read from the list may carry a server's
 * padding, so comparisons trim them while WHERE clauses use the value as read.
 */
#include "security/AccountUsers.h"

#include "core/DataSetUtils.h"
#include "platform/Transaction.h"
#include "platform/UiServices.h"

namespace security {

namespace {

// The key column, used both as the parameter name and to locate rows after the list is read again.
const QString Code = QStringLiteral("user_name");

// The parameter names match the placeholders of the insert and update statements.
db::Params userParams(const operators::UserEditValues &v)
{
    db::Params p;
    p.set(QStringLiteral("user_name"), v.code);
    p.set(QStringLiteral("user_fullname"), v.fullName);
    p.set(QStringLiteral("user_password"), v.password);
    return p;
}

}  // namespace

AccountUsers::AccountUsers(db::Connection &connection)
    : m_connection(connection), m_list(&connection)
{
    m_list.setObjectName(QStringLiteral("ADOQuery_user"));
    m_list.setCommandText(QStringLiteral("select * from sysuser order by user_name"));
}

void AccountUsers::open()
{
    m_list.open();
}

QString AccountUsers::currentCode() const
{
    return m_list.text(Code);
}

QString AccountUsers::currentFullName() const
{
    return m_list.text(QStringLiteral("user_fullname"));
}

QString AccountUsers::currentPassword() const
{
    return m_list.text(QStringLiteral("user_password"));
}

bool AccountUsers::codeExists(const QString &code)
{
    db::Params p;
    p.set(Code, code);
    // Queries the table directly rather than the list, so rows written since the list was last
    // read are seen too.
    return m_connection.query(QStringLiteral("select user_name from sysuser where user_name=:user_name"), p)->next();
}

bool AccountUsers::write(const QString &sql, const db::Params &params, const QString &failureText)
{
    try {
        // If execute throws, commit is skipped and the engine's text is shown after failureText.
        db::Transaction transaction(m_connection);
        m_connection.execute(sql, params);
        transaction.commit();
        return true;
    } catch (const Error &e) {
        showMessage(failureText + u'\r' + e.text());
        return false;
    }
}

void AccountUsers::add(const operators::UserEditValues &raw)
{
    // Trimmed before the check, so " A1 " and "A1" count as the same code.
    const operators::UserEditValues values = raw.trimmed();
    if (codeExists(values.code)) {
        showMessage(QStringLiteral("对不起，该系统操作员编号已存在!"));
        // The list moves to the user who already holds the code.
        reopenAndLocate(Code, values.code, m_list);
        return;
    }
    if (write(QStringLiteral("insert into sysuser (user_name,user_fullname,user_password) "
                             "values (:user_name,:user_fullname,:user_password)"),
              userParams(values), QStringLiteral("新增系统操作员失败!")))
        reopenAndLocate(Code, values.code, m_list);
}

void AccountUsers::change(const operators::UserEditValues &raw)
{
    if (m_list.isEmpty())
        return;
    const operators::UserEditValues values = raw.trimmed();
    // A fixed-width code comes back padded from a server; compared with the blanks off,
    // so that keeping the code is never taken for a change to an existing code.
    const QString codeAsRead = currentCode();
    if (values.code != codeAsRead.trimmed() && codeExists(values.code)) {
        showMessage(QStringLiteral("对不起，该系统操作员编号已存在!"));
        reopenAndLocate(Code, values.code, m_list);
        return;
    }
    db::Params p = userParams(values);
    // The old code as read, padding included, selects the row, so it matches the stored value
    // exactly.
    p.set(QStringLiteral("user_name1"), codeAsRead);
    if (write(QStringLiteral("update sysuser set user_name=:user_name, user_fullname=:user_fullname, "
                             "user_password=:user_password where user_name=:user_name1"),
              p, QStringLiteral("修改系统操作员信息失败!")))
        reopenAndLocate(Code, values.code, m_list);
}

void AccountUsers::remove()
{
    if (m_list.isEmpty())
        return;
    const QString code = currentCode();
    // A server pads fixed-width texts; the question shows them as typed.
    if (!ask(QStringLiteral("确信删除操作员[(") + code.trimmed() + u')' + currentFullName().trimmed()
             + QStringLiteral("]吗?")))
        return;
    db::Params p;
    // The code as read, with any padding, matches the stored row.
    p.set(Code, code);
    if (write(QStringLiteral("delete from sysuser where user_name=:user_name"), p, QStringLiteral("删除失败!")))
        requeryAfterDelete(m_list);
}

}  // namespace security
