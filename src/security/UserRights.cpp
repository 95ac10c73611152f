/*
 * Edits one business user's rights on the account connection: the storages the user manages,
 * membership of four deny lists kept in systemp, and enabled and visible flags for each function
 * in sysusersecurity. m_users supplies the current user. open and userChanged read that user's
 * storages, give a user with no function rows a full set of enabled rows, and load the functions
 * into m_functions. setRight changes only that copy in memory, and storeRights writes the marked
 * rows in one transaction before userChanged switches users. Storage and deny-list edits each run
 * in their own transaction through write, and deny-list numbers come from the console connection.
 */
#include "security/UserRights.h"

#include "core/RunningNumber.h"
#include "platform/Transaction.h"
#include "platform/UiServices.h"

namespace security {

// Built once on first use. The order fixes the index used by m_deny, addToDenyList and
// removeFromDenyList, so the valid indexes are 0 to 3. Each name is the t_name value stored in
// systemp.
const std::array<DenyList, 4> &denyLists()
{
    static const std::array<DenyList, 4> lists = {{
        {QStringLiteral("不允许数据导出"), QStringLiteral("DataExport")},
        {QStringLiteral("不允许数据网格打印"), QStringLiteral("GridPrint")},
        {QStringLiteral("不允许报表模板设计"), QStringLiteral("ReportDesign")},
        {QStringLiteral("不允许报表模板装入"), QStringLiteral("ReportLoad")},
    }};
    return lists;
}

UserRights::UserRights(db::Connection &account, db::Connection &console)
    : m_account(account), m_console(console), m_users(&account), m_storages(&account)
{
    m_users.setObjectName(QStringLiteral("ADOQuery_user"));
    m_users.setCommandText(QStringLiteral("select user_name,user_fullname from sysuser order by user_name"));
    m_storages.setObjectName(QStringLiteral("ADOQuery_storage"));
    m_storages.setCommandText(QStringLiteral(
        "select sysuserstorage.code, dm_storage.name, sysuserstorage.user_name from sysuserstorage, dm_storage "
        "where sysuserstorage.code=dm_storage.code and sysuserstorage.user_name=:user_name "
        "order by sysuserstorage.code"));
    // Each list's name is put into its statement's text, so every deny list reads only its own
    // rows, joined to sysuser for the full name.
    for (int i = 0; i < 4; ++i) {
        m_deny[i].setConnection(&account);
        m_deny[i].setCommandText(QStringLiteral("select t_id, t_name, t_string, user_name, user_fullname "
                                                "from systemp, sysuser where t_string=user_name and t_name='")
                                 + denyLists()[i].name + QStringLiteral("' order by t_string"));
    }
}

QString UserRights::currentUser() const
{
    // A server pads the fixed-width code; the rights tables hold it as typed.
    return m_users.text(QStringLiteral("user_name")).trimmed();
}

void UserRights::open()
{
    m_users.open();
    // The storages parameter is bound to the user the list shows after opening.
    m_storages.params().set(QStringLiteral("user_name"), currentUser());
    m_storages.open();
    for (db::DataSet &list : m_deny)
        list.open();
    // Default rights are created before readFunctions, so a user who had none shows a full set at
    // once.
    if (!m_users.isEmpty())
        createDefaultRights(currentUser());
    readFunctions();
}

void UserRights::userChanged()
{
    // The new user is shown even when the previous one's changes could not be stored, or
    // its storages cannot be read; the failures are reported afterwards. Nothing of the
    // previous user stays shown, so that no tick is written to him.
    QStringList failures;
    // Each of the three steps has its own try, so a failure in one does not stop the next. The
    // collected texts are thrown together, separated by carriage returns.
    try {
        storeRights();
    } catch (const Error &e) {
        failures << e.text();
    }
    const QString user = currentUser();
    // Cleared and reassigned before anything is read, so later ticks can only go to the new user,
    // even when reading fails.
    m_functions.clear();
    m_functionsUser = user;
    try {
        m_storages.params().set(QStringLiteral("user_name"), user);
        m_storages.requery();  // a failed read leaves the list closed
    } catch (const Error &e) {
        failures << e.text();
    }
    try {
        if (!m_users.isEmpty())
            createDefaultRights(user);
        readFunctions();
    } catch (const Error &e) {
        m_functions.clear();
        failures << e.text();
    }
    if (!failures.isEmpty())
        throw Error(failures.join(u'\r'));
}

bool UserRights::createDefaultRights(const QString &user)
{
    try {
        db::Params p;
        p.set(QStringLiteral("user_name"), user);
        // Any existing row for the user means the rights were already created: nothing is added
        // and false is returned.
        if (m_account.query(QStringLiteral("select funcid from sysusersecurity where user_name=:user_name"), p)->next())
            return false;
        std::vector<int> ids;
        auto all = m_account.query(QStringLiteral("select id from sysfuncitems order by id"));
        while (all->next())
            ids.push_back(all->value(0).toInt());
        // The reading cursor is released before the transaction and the inserts begin.
        all.reset();
        db::Transaction transaction(m_account);
        auto insert = m_account.prepare(QStringLiteral(
            "insert into sysusersecurity (user_name,funcid,funcenabled,funcvisibled) "
            "values (:user_name,:funcid,:funcenabled,:funcvisibled)"));
        for (int id : ids) {
            // Binds by position, in the order of the placeholders. Every function starts enabled
            // and visible (1).
            insert->bind(0, user);
            insert->bind(1, id);
            insert->bind(2, 1);
            insert->bind(3, 1);
            insert->execute();
        }
        insert.reset();
        transaction.commit();
        return true;
    } catch (const Error &) {
        return false;
    }
}

void UserRights::readFunctions()
{
    m_functions.clear();
    // m_functionsUser records whose rights are held in memory, so storeRights writes to that user
    // even after m_users has moved.
    m_functionsUser = currentUser();
    if (m_users.isEmpty())
        return;
    db::Params p;
    p.set(QStringLiteral("user_name"), m_functionsUser);
    auto rows = m_account.query(
        QStringLiteral("select user_name, id, funcid, description, itemname, itemclass, parentid, funcenabled, "
                       "funcvisibled from sysusersecurity, sysfuncitems where sysusersecurity.funcid=sysfuncitems.id "
                       "and sysusersecurity.user_name=:user_name"),
        p);
    while (rows->next()) {
        FunctionRight f;
        // Columns are read by position: 1 is sysfuncitems.id, and columns 0 and 2 are not read.
        f.id = rows->value(1).toInt();
        f.description = rows->value(3).toString();
        f.itemName = rows->value(4).toString();
        f.itemClass = rows->value(5).toString();
        f.parentId = rows->value(6).toInt();
        // Only the value 1 counts as true; 0 and any other value count as false.
        f.enabled = rows->value(7).toInt() == 1;
        f.visible = rows->value(8).toInt() == 1;
        m_functions.push_back(std::move(f));
    }
}

void UserRights::setRight(int index, bool enabled, bool visible)
{
    // at() throws std::out_of_range for an index outside m_functions.
    FunctionRight &f = m_functions.at(index);
    // Setting the flags to what they already are leaves the row unmarked, so it is not written.
    if (f.enabled == enabled && f.visible == visible)
        return;
    f.enabled = enabled;
    f.visible = visible;
    f.changed = true;
}

bool UserRights::hasPendingRights() const
{
    for (const FunctionRight &f : m_functions)
        if (f.changed)
            return true;
    return false;
}

void UserRights::storeRights()
{
    // No transaction is opened when nothing has changed.
    if (!hasPendingRights())
        return;
    {
        db::Transaction transaction(m_account);
        auto update = m_account.prepare(QStringLiteral(
            "update sysusersecurity set funcenabled=:funcenabled, funcvisibled=:funcvisibled "
            "where user_name=:user_name and funcid=:funcid"));
        for (const FunctionRight &f : m_functions) {
            if (!f.changed)
                continue;
            update->bind(0, f.enabled ? 1 : 0);
            update->bind(1, f.visible ? 1 : 0);
            update->bind(2, m_functionsUser);
            update->bind(3, f.id);
            update->execute();
        }
        update.reset();
        transaction.commit();
    }
    // Reached only after the commit. If any statement throws, the marks stay and the changes
    // remain pending.
    for (FunctionRight &f : m_functions)
        f.changed = false;
}

bool UserRights::write(const std::function<bool()> &statements, const QString &failureText)
{
    try {
        db::Transaction transaction(m_account);
        // statements returns false to refuse without an exception; the transaction is then rolled
        // back and write shows no message of its own.
        if (!statements()) {  // refused; its message was shown
            transaction.rollback();
            return false;
        }
        transaction.commit();
        return true;
    } catch (const Error &e) {
        showMessage(failureText + u'\r' + e.text());
        return false;
    }
}

void UserRights::addStorage(const QString &code)
{
    if (m_users.isEmpty())
        return;
    db::Params p;
    p.set(QStringLiteral("user_name"), currentUser());
    p.set(QStringLiteral("code"), code);
    // A storage that is already assigned to the user is refused before anything is written.
    if (m_account.query(QStringLiteral("select * from sysuserstorage where user_name=:user_name and code=:code"), p)
            ->next()) {
        showMessage(QStringLiteral("该仓库已存在!"));
        return;
    }
    if (write([&] { m_account.execute(QStringLiteral("insert into sysuserstorage (user_name,code) values (:user_name,:code)"), p); return true; },
              QStringLiteral("新增操作员管理仓库失败!")))
        m_storages.requery();
}

void UserRights::removeStorage()
{
    if (m_users.isEmpty() || m_storages.isEmpty())
        return;
    if (!ask(QStringLiteral("确信删除吗?")))
        return;
    db::Params p;
    // The row's own user and code, as read, identify the record to delete.
    p.set(QStringLiteral("user_name"), m_storages.text(QStringLiteral("user_name")));
    p.set(QStringLiteral("code"), m_storages.text(QStringLiteral("code")));
    if (write([&] { m_account.execute(QStringLiteral("delete from sysuserstorage where user_name=:user_name and code=:code"), p); return true; },
              QStringLiteral("删除失败!")))
        m_storages.requery();
}

// index must be 0 to 3, the positions in denyLists().
void UserRights::addToDenyList(int index)
{
    if (m_users.isEmpty())
        return;
    db::Params p;
    p.set(QStringLiteral("t_name"), denyLists()[index].name);
    p.set(QStringLiteral("user_name"), currentUser());
    if (m_account.query(QStringLiteral("select t_id from systemp where t_name=:t_name and t_string=:user_name"), p)->next()) {
        showMessage(QStringLiteral("该操作员已存在!"));
        return;
    }
    const bool written = write(
        [&] {
            // The number is taken once the account's transaction is open; the counter
            // itself lives in the console database.
            const int id = nextRunningNumber(m_console, QStringLiteral("systemp"), false);
            // A number of zero or less refuses the insert, and the account transaction is rolled
            // back.
            if (id <= 0)
                return false;
            db::Params row;
            row.set(QStringLiteral("t_id"), id);
            row.set(QStringLiteral("t_name"), denyLists()[index].name);
            row.set(QStringLiteral("t_string"), currentUser());
            m_account.execute(QStringLiteral("insert into systemp (t_id,t_name,t_string) values (:t_id,:t_name,:t_string)"),
                              row);
            return true;
        },
        QStringLiteral("设置失败!"));
    if (written)
        m_deny[index].requery();
}

void UserRights::removeFromDenyList(int index)
{
    db::DataSet &list = m_deny[index];
    if (list.isEmpty())
        return;
    db::Params p;
    // Deletes by the t_id of the list's current row, so only that entry is removed.
    p.set(QStringLiteral("t_id"), list.value(QStringLiteral("t_id")));
    if (write([&] { m_account.execute(QStringLiteral("delete from systemp where t_id=:t_id"), p); return true; },
              QStringLiteral("删除失败!")))
        list.requery();
}

}  // namespace security
