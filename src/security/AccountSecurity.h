#pragma once

#include "core/AccountTable.h"
#include "platform/Db.h"

#include <QString>

namespace security {

// The account security window's state without its widgets: its own account list read
// from the settings file, the security connection and the account it was last connected
// to. The account users, rights and system log windows run every statement on this
// connection.
class AccountSecurity {
public:
    AccountSecurity();

    AccountTable &accounts() { return m_accounts; }
    db::Connection &connection() { return m_connection; }
    const QString &connectedName() const { return m_connectedName; }

    // Forgets the connected account and fills the list again (nothing when the file is
    // missing); the first row becomes current.
    void load(const SettingsFile &settings);

    // 连接 on the current row: opens the security connection on it, marks the row ready
    // or failed and initialised or not, then returns the cursor to the connected account
    // (first row that begins with its name, without regard to case). A failure is shown
    // as "数据库连接失败!" with the engine's text.
    void connectCurrent();

    // Whether 帐套权限 is enabled on the current row: only on the account connected last,
    // when it answered and is initialised.
    bool rightsEnabled() const;

private:
    AccountTable m_accounts;
    db::Connection m_connection;
    QString m_connectedName;
};

}  // namespace security
