/*
 * Carries out the account manager's commands on the selected row of the AccountTable, using the
 * AccountWorkspace's two connections and the program's settings file. Most commands return at once
 * on an empty table, act on a copy of the current row through a free function or the settings
 * file, and then write the outcome back into the table's fields. Registrations go to the settings
 * file before the table, so a new row appears in the table only after the file accepted it.
 * testAccount is what sets a row's status and init state, and importAccount runs it again
 * afterwards.
 */
#include "accounts/AccountManager.h"

#include "accounts/AccountBackup.h"
#include "accounts/AccountClearing.h"
#include "accounts/AccountCompaction.h"
#include "accounts/AccountImport.h"
#include "core/FileUtils.h"
#include "core/Program.h"
#include "operators/Login.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

namespace {

// Shows what the settings file cannot hold; true when there was something.
bool refused(const QString &problem)
{
    if (problem.isEmpty())
        return false;
    showMessage(problem);
    return true;
}

// The folder part of a path, without the separator; empty when there is none.
QString folderPart(const QString &path)
{
    // lastIndexOf gives -1 when a separator is absent, so either separator works: "C:\db\a.mdb"
    // gives "C:\db", and "a.mdb" gives an empty folder.
    const qsizetype at = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return at < 0 ? QString() : path.left(at);
}

}  // namespace

AccountManager::AccountManager(AccountTable &table, AccountWorkspace &workspace)
    : m_table(table), m_workspace(workspace), m_settings(SettingsFile::ofProgram()),
      m_confirm(operators::confirmOperatorPassword)
{
}

void AccountManager::loadTable()
{
    try {
        m_table.load(m_settings);
    } catch (const Error &e) {
        // An unreadable settings file is not an empty registry: say so.
        m_table.clear();
        showMessage(QStringLiteral("读取帐套配置失败!") + QChar(u'\r') + e.text());
    }
}

void AccountManager::testAccount()
{
    if (m_table.isEmpty())
        return;
    const QString connection = accountConnectionString(m_table.current());
    // An empty connection string ends the test without touching status or init.
    if (connection.isEmpty())
        return;
    db::Connection &c = m_workspace.account;
    // The session is reset first, so a failed or non-Postgres test leaves no session from an
    // earlier row.
    m_lastSession.reset();
    try {
        c.close();
        c.open(connection);
        // Status is Ready as soon as the open succeeds; a failing query afterwards overwrites it
        // with StatusFailed.
        m_table.setValue(QStringLiteral("status"), account::StatusReady);
        if (c.engine() == db::Engine::Postgres)
            m_lastSession = db::serverSession(c);
        bool initialised = false;
        {
            // A single row in info_selfunit, which writeAccountInit writes, counts as initialised.
            // The cursor is scoped so that it is released before the connection closes.
            std::unique_ptr<db::Cursor> rows = c.query(QStringLiteral("select * from info_selfunit"));
            initialised = rows->next();
        }
        m_table.setValue(QStringLiteral("init"), initialised ? account::Initialised : account::NotInitialised);
        c.close();
    } catch (const Error &e) {
        c.close();
        m_lastSession.reset();
        showMessage(connectionFailedText(e.text()));
        m_table.setValue(QStringLiteral("status"), account::StatusFailed);
        // An empty init makes runAccountInit refuse the account until a later test succeeds.
        m_table.setValue(QStringLiteral("init"), QString());
    }
}

QString AccountManager::serverSessionText(const db::ServerSession &s)
{
    // For host h and port p on the main server without encryption, the text is "h,p 应答：主服务器，未加密".
    // An encrypted session adds the protocol and whether the certificate was verified.
    QString text = QStringLiteral("%1,%2 应答：%3，").arg(s.host, s.port, s.standby ? QStringLiteral("备用服务器(只读)")
                                                                              : QStringLiteral("主服务器"));
    if (!s.encrypted)
        return text + QStringLiteral("未加密");
    return text + QStringLiteral("加密 %1，%2").arg(s.protocol, s.certificateVerified ? QStringLiteral("证书已验证")
                                                                                   : QStringLiteral("证书未验证"));
}

void AccountManager::deleteAccount()
{
    if (m_table.isEmpty())
        return;
    const AccountRecord row = m_table.current();
    // Only accounts that are not SQL Server need the operator password and are offered deletion of
    // their file. For SQL Server only the registration goes, and the database is left as it is.
    if (row.type != account::SqlServerType) {
        if (!confirmOperator())
            return;
        if (!ask(QStringLiteral("确信删除吗?")))
            return;
        if (ask(QStringLiteral("需要同时删除帐套文件吗?")) && QFileInfo::exists(row.path))
            QFile::remove(row.path);  // a file that cannot be removed stays; the registration goes
    } else if (!ask(QStringLiteral("确信删除吗?"))) {
        return;
    }
    // Without a settings file the row also stays in the table.
    if (!m_settings.exists())
        return;
    m_settings.removeAccount(row.name);
    m_table.removeCurrent();
    m_table.first();
}

void AccountManager::registerCurrent(const AccountConfig &config, const QString &defaultUser)
{
    // The name comes from the current row, so callers set the row first. An Access registration
    // keeps defaultUser; a SQL Server registration has none.
    const QString name = m_table.current().name;
    if (config.sqlServer)
        m_settings.writeSqlServerRegistration(name, config.user, config.password, config.database, config.server,
                                              config.options);
    else
        m_settings.writeAccessRegistration(name, config.path, defaultUser);
}

bool AccountManager::addAccount(const AccountConfig &config)
{
    // The table is checked first, then recordProblem. Then settings addAccount returns false when
    // the file already holds the name, for example one registered by another program.
    if (m_table.findName(config.name) >= 0) {
        showMessage(QStringLiteral("对不起,该帐套名称已存在!"));
        return false;
    }
    AccountRecord row;
    row.name = config.name;
    row.status = account::StatusReady;
    if (config.sqlServer) {
        // For SQL Server, path holds the server name, as in changeAccount and newAccount.
        row.path = config.server;
        row.type = account::SqlServerType;
        row.server = config.server;
        row.database = config.database;
        row.username = config.user;
        row.password = config.password;
        row.options = config.options;
    } else {
        row.path = config.path;
        row.type = account::AccessType;
    }
    if (refused(account::recordProblem(row)))
        return false;
    if (!m_settings.addAccount(row)) {
        showMessage(QStringLiteral("对不起,该帐套名称已存在!"));
        return false;
    }
    m_table.append(row);
    return true;
}

AccountConfig AccountManager::currentConfig() const
{
    const AccountRecord row = m_table.current();
    AccountConfig config;
    config.name = row.name;
    // Any type other than Access is treated as SQL Server.
    if (row.type == account::AccessType) {
        config.path = row.path;
    } else {
        config.sqlServer = true;
        config.server = row.server;
        config.database = row.database;
        config.user = row.username;
        config.password = row.password;
        config.options = row.options;
    }
    return config;
}

bool AccountManager::changeAccount(const AccountConfig &config)
{
    if (m_table.isEmpty())
        return false;
    // Two rows with one name would share one account section.
    if (m_table.findName(config.name, m_table.recNo()) >= 0) {
        showMessage(QStringLiteral("对不起,该帐套名称已存在!"));
        return false;
    }
    AccountRecord row = m_table.current();
    const QString oldName = row.name;
    if (!config.sqlServer) {
        row.name = config.name;
        row.path = config.path;
        row.type = account::AccessType;
    } else {
        // The old section stays in the file, no longer listed, when the name changed.
        row.name = config.name;
        row.path = config.server;
        row.type = account::SqlServerType;
        row.server = config.server;
        row.database = config.database;
        row.username = config.user;
        row.password = config.password;
        row.options = config.options;
    }
    // A changed row counts as ready again, whatever its last test gave.
    row.status = account::StatusReady;
    if (refused(account::recordProblem(row)))
        return false;
    // Another program may have registered the name since the table was read.
    if (m_settings.nameListed(config.name, oldName)) {
        showMessage(QStringLiteral("对不起,该帐套名称已存在!"));
        return false;
    }
    // The registration keys are written anew; the backup record and the default user of
    // the old section go with the account to its new name.
    const IniFile file(m_settings.path());
    // These keys are read before the old section is erased. They therefore survive even for an
    // Access account whose name stays the same, where the section is erased and rewritten.
    const QString defaultUser = file.readString(oldName, QStringLiteral("DefaultUser"));
    const QString backupTime = file.readString(oldName, QStringLiteral("LastBackupTime"));
    const QString backupFile = file.readString(oldName, QStringLiteral("BackupFilePath"));
    if (!config.sqlServer)
        m_settings.eraseAccountSection(oldName);
    // The row is set first because registerCurrent and the backup keys take the new name from the
    // current row.
    m_table.setCurrent(row);
    registerCurrent(config, defaultUser);
    if (!backupTime.isEmpty() || !backupFile.isEmpty())
        m_settings.writeBackupKeys(m_table.current().name, backupTime, backupFile);
    m_settings.renameInNameList(oldName, row.name);
    return true;
}

bool AccountManager::newAccount(const QString &name, bool sqlServer, const ServerAccountSource &serverAccount)
{
    if (refused(account::nameProblem(name)))
        return false;
    if (m_table.findName(name) >= 0) {
        showMessage(QStringLiteral("对不起，该帐套名称已存在!"));
        return false;
    }
    if (!sqlServer)
        return createAccessAccount(name);

    // An empty function means there is no SQL Server creation wizard. An empty result from it ends
    // the command silently.
    if (!serverAccount) {
        showMessage(QStringLiteral("对不起，SQL Server帐套创建向导尚未提供!"));
        return false;
    }
    const std::optional<NewServerAccount> created = serverAccount();
    if (!created)
        return false;
    AccountRecord row;
    row.name = name;
    // Every entry is trimmed except options, which are kept as returned.
    row.server = created->server.trimmed();
    row.database = created->database.trimmed();
    row.username = created->user.trimmed();
    row.password = created->password.trimmed();
    row.options = created->options;
    row.path = row.server;
    row.type = account::SqlServerType;
    row.status = account::StatusReady;
    if (refused(account::recordProblem(row)))
        return false;
    if (!m_settings.addAccount(row)) {
        showMessage(QStringLiteral("对不起，该帐套名称已存在!"));
        return false;
    }
    m_table.append(row);
    return true;
}

bool AccountManager::createAccessAccount(const QString &name)
{
    if (refused(account::nameProblem(name)))
        return false;
    // Without a settings file the command ends with no message.
    if (!m_settings.exists())
        return false;
    const QString templateFile = m_settings.templatePath();
    const QString sample = m_settings.sampleDataSource();
    if (!QFileInfo(templateFile).isFile()) {
        showMessage(QStringLiteral("对不起，模板数据库文件不存在，您不能新建帐套!"));
        return false;
    }
    // Without a sample account to point at, the accounts belong in the installation's
    // database folder, not in the root of the file system.
    QString folder = folderPart(sample);
    if (folder.isEmpty())
        folder = Program::instance().rootFolder() + QStringLiteral("database");
    // For example, a sample at "D:\data\x.mdb" and the name "a" propose "D:\data/a.mdb".
    const QString proposal = folder + u'/' + name + QStringLiteral(".mdb");
    QString file = ui().getSaveFileName(QString(), proposal, QStringLiteral("mdb Files(*.mdb)|*.mdb"), QString());
    if (file.isEmpty())
        return false;
    // The comparison ignores case: "a.MDB" is kept, "a" becomes "a.mdb" and "a.txt" becomes
    // "a.txt.mdb".
    if (file.right(4).toUpper() != QStringLiteral(".MDB"))
        file += QStringLiteral(".mdb");
    // An existing file is refused, so the template never replaces a file.
    if (QFileInfo::exists(file)) {
        showMessage(QStringLiteral("对不起，该帐套文件已存在，请重新输入帐套文件名!"));
        return false;
    }
    AccountRecord row;
    row.name = name;
    row.path = file;
    row.type = account::AccessType;
    row.status = account::StatusReady;
    row.init = account::NotInitialised;
    // The row is checked before the copy, so a refused row leaves no file behind.
    if (refused(account::recordProblem(row)))
        return false;
    copyFile(templateFile, file);
    bool added = false;
    try {
        added = m_settings.addAccount(row);
    } catch (...) {
        QFile::remove(file);  // the copy of the template is nobody's yet
        throw;
    }
    if (!added) {
        // Another program registered the name since the table was read.
        QFile::remove(file);
        showMessage(QStringLiteral("对不起，该帐套名称已存在!"));
        return false;
    }
    m_table.append(row);
    return true;
}

bool AccountManager::backupAccount(bool fromStandby)
{
    if (m_table.isEmpty())
        return false;
    AccountRecord row = m_table.current();
    // ::backupAccount names the free function, not this member. The backup time and file written
    // back are the values it leaves in row.
    if (!::backupAccount(row, m_workspace, fromStandby))
        return false;
    m_table.setValue(QStringLiteral("lastbackuptime"), row.lastbackuptime);
    m_table.setValue(QStringLiteral("backupfilepath"), row.backupfilepath);
    return true;
}

bool AccountManager::initAccount(const ShowAccountInitWizard &showWizard)
{
    if (m_table.isEmpty())
        return false;
    if (!runAccountInit(m_table.current(), m_workspace.account, Program::instance().accessPassword(), showWizard))
        return false;
    // runAccountInit leaves the init state to the caller, and it is set here only on success.
    m_table.setValue(QStringLiteral("init"), account::Initialised);
    return true;
}

bool AccountManager::importAccount()
{
    if (m_table.isEmpty())
        return false;
    // The import leaves the account connection on the chosen file; testAccount closes it before
    // reopening the connection on the account itself.
    if (!::importAccount(m_table.current(), m_workspace))
        return false;
    // The imported data decide whether the account is initialised now.
    testAccount();
    return true;
}

bool AccountManager::clearAccount()
{
    // An empty table has no initialised account: the clearing refuses with its message.
    // An import leaves the second connection on the file; the compaction after the
    // clearing must find the window's connections closed.
    m_workspace.second.close();
    // The current calendar year is the year at which clearing restarts the invoice numbering.
    return ::clearAccount(m_table.current(), m_workspace.account, m_confirm, QDate::currentDate().year());
}

bool AccountManager::compactAccount()
{
    if (m_table.isEmpty())
        return false;
    // Connections of this window still on the file would make the compaction fail.
    m_workspace.account.close();
    m_workspace.second.close();
    // ::compactAccount asks for confirmation itself and returns false when the operator declines.
    return ::compactAccount(m_table.current());
}
