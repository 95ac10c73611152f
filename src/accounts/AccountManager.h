#pragma once

#include "accounts/AccountConfig.h"
#include "accounts/AccountInitCommand.h"
#include "accounts/AccountWorkspace.h"
#include "core/AccountTable.h"
#include "core/Settings.h"
#include "platform/PgEngine.h"

#include <QString>
#include <functional>
#include <optional>

// The commands of the account manager on its account table and its two connections,
// without any window: they take the dialogs' results and talk to the user through
// UiServices. Every registration change is written to the settings file in the fixed
// order: default account read, account section, name list, default account rule.
class AccountManager {
public:
    AccountManager(AccountTable &table, AccountWorkspace &workspace);

    // The settings file worked on; the program's own unless a test gives another.
    void setSettings(const SettingsFile &settings) { m_settings = settings; }
    const SettingsFile &settings() const { return m_settings; }
    // The operator password confirmation asked before deleting an Access registration
    // and before clearing.
    void setOperatorConfirmation(std::function<bool()> confirm) { m_confirm = std::move(confirm); }
    bool confirmOperator() const { return m_confirm(); }

    AccountTable &table() { return m_table; }
    AccountWorkspace &workspace() { return m_workspace; }

    // Fills the table from the settings file.
    void loadTable();

    // "测试": opens the selected account and finds out whether it is initialised. Also
    // run after a command that replaced the account's data (引入, 升级).
    void testAccount();
    // What the last test of a SQL Server account reached: the server that answered,
    // its encryption, primary or standby. nullopt after a failed test or for Access.
    const std::optional<db::ServerSession> &lastServerSession() const { return m_lastSession; }
    // "localhost,5433 应答：主服务器，加密 TLSv1.3，证书已验证", ...
    static QString serverSessionText(const db::ServerSession &session);

    // "删除": removes the selected registration (and on request an Access file).
    void deleteAccount();

    // "加载", after the dialog ended with OK: registers the database. False when the
    // name is taken.
    bool addAccount(const AccountConfig &config);
    // "修改": what the change dialog opens with, and the change after it ended with OK.
    // False when the name belongs to another account.
    AccountConfig currentConfig() const;
    bool changeAccount(const AccountConfig &config);

    // Where the server branch of "新建" gets the values of the database it made: the
    // wizard in the window, the options of the command line. nullopt when cancelled.
    using ServerAccountSource = std::function<std::optional<NewServerAccount>()>;
    // "新建", after the kind was chosen: name is the trimmed name.
    bool newAccount(const QString &name, bool sqlServer, const ServerAccountSource &serverAccount = {});
    // The Access branch: a copy of the template registered under name.
    bool createAccessAccount(const QString &name);

    // "备份" of the selected account; a recorded backup shows in its row at once. True
    // when a backup was recorded. Compaction and copy failures are thrown as Error.
    // fromStandby: a SQL Server account is read from a standby when one is there.
    bool backupAccount(bool fromStandby = false);

    // "初始化" of the selected account (runAccountInit): showWizard runs on the account
    // connection; the row shows "已初始化" when it committed. True then.
    bool initAccount(const ShowAccountInitWizard &showWizard);

    // "引入" into the selected account (importAccount). After a committed import the
    // account is tested again, so that its row shows what it now holds. True then.
    bool importAccount();

    // "清理" and "压缩" on the selected account.
    bool clearAccount();
    bool compactAccount();

private:
    // defaultUser goes into an Access registration only.
    void registerCurrent(const AccountConfig &config, const QString &defaultUser = QString());

    AccountTable &m_table;
    AccountWorkspace &m_workspace;
    SettingsFile m_settings;
    std::function<bool()> m_confirm;
    std::optional<db::ServerSession> m_lastSession;
};
