/*
 * Keeps the security window's account list and its one database connection in step. load resets
 * the remembered connection name and refills the list. connectCurrent reopens the connection on
 * the current row and writes the outcome into that row's status and init fields, which
 * rightsEnabled later reads together with the remembered name.
 */
#include "security/AccountSecurity.h"

#include "platform/UiServices.h"

namespace security {

AccountSecurity::AccountSecurity()
{
    m_accounts.setObjectName(QStringLiteral("dxMemData_Account"));
}

void AccountSecurity::load(const SettingsFile &settings)
{
    // Cleared first, so no row of the new list counts as connected until connectCurrent runs.
    m_connectedName.clear();
    m_accounts.load(settings);
}

void AccountSecurity::connectCurrent()
{
    if (m_accounts.isEmpty())
        return;
    AccountRecord row = m_accounts.current();
    // Rows of any other type are left untouched, and the previous connection stays open.
    if (row.type != account::AccessType && row.type != account::SqlServerType)
        return;
    m_connectedName = row.name.trimmed();
    m_connection.close();
    try {
        m_connection.open(accountConnectionString(row));
        // The business application may hold the rows the windows write: a write waits a
        // few seconds for them, then fails with the server's text (SQLite waits likewise).
        if (m_connection.engine() == db::Engine::Postgres)
            m_connection.execute(QStringLiteral("set lock_timeout = '5s'"));
        row.status = account::StatusReady;
        m_accounts.setCurrent(row);
        // Any row in info_selfunit marks the account initialised; an empty table marks it not
        // initialised.
        const bool initialised = m_connection.query(QStringLiteral("select * from info_selfunit"))->next();
        row.init = initialised ? account::Initialised : account::NotInitialised;
        m_accounts.setCurrent(row);
    } catch (const Error &e) {
        m_connection.close();
        row.status = account::StatusFailed;
        row.init.clear();
        m_accounts.setCurrent(row);
        showMessage(QStringLiteral("数据库连接失败!\r") + e.text());
    }
    // The cursor returns to the connected row even after a failure, because the name was recorded
    // before the connection was opened.
    m_accounts.first();
    m_accounts.locate(QStringLiteral("name"), m_connectedName, true);
}

bool AccountSecurity::rightsEnabled() const
{
    if (m_accounts.isEmpty())
        return false;
    const AccountRecord row = m_accounts.current();
    return row.init == account::Initialised && row.status == account::StatusReady && row.name == m_connectedName;
}

}  // namespace security
