#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class IniText;

// Values of the account records and registrations that both programs read.
namespace account {
inline const QString AccessType = QStringLiteral("Microsoft Access");
inline const QString SqlServerType = QStringLiteral("MSSQL");
inline const QString StatusReady = QStringLiteral("就绪");
inline const QString StatusFailed = QStringLiteral("失败");
inline const QString NotInitialised = QStringLiteral("未初始化");
inline const QString Initialised = QStringLiteral("已初始化");
inline const QString DemoName = QStringLiteral("演示帐套");
inline const QString DemoDefaultUser = QStringLiteral("[DEMO]演示用户");
}  // namespace account

// One registered account as the account manager and the security window list it.
// status and init are filled by the account test, not read from the file.
struct AccountRecord {
    QString name;
    QString path;
    QString type;
    QString status;
    QString init;
    QString username;
    QString password;
    QString database;
    QString server;
    QString lastbackuptime;
    QString backupfilepath;
    // SQL Server: the further settings of the server connection kept in the account's
    // section (Encrypt, Failover Partner, ...; connstr::serverOptionKeys()), as
    // "key=value;key=value". Empty for Access.
    QString options;
};

// What the settings file can hold, checked before anything changes, by every path that
// adds, renames or registers an account (the dialogs, the commands, the command line).
// Each returns the message to show, or an empty text when the input is fine.
namespace account {
// The widths (GBK bytes) of the account table's name and path fields: a longer value
// would be cut there, so it is refused.
inline constexpr int NameWidth = 100;
inline constexpr int PathWidth = 100;
// An account name is a section of the settings file and an item of the name list: it
// must not hold the list's separator ",", "[", "]" or "=", a line break or NUL, nor a
// character GBK cannot hold, must not be a fixed section of the file (any case) and must
// fit NameWidth.
QString nameProblem(const QString &name);
// An Access account's file: a registration value that fits PathWidth.
QString pathProblem(const QString &path);
// A registration value (label is how the dialogs call it, "帐套路径", ...): no line
// break or NUL, and every character must have a GBK form.
QString valueProblem(const QString &label, const QString &value);
// The name and every value a registration of record writes.
QString recordProblem(const AccountRecord &record);
// The sections of the settings file that are not accounts.
const QStringList &fixedSections();
}  // namespace account

// The settings file ltSystem.Ini shared with the business application: the account
// registry, the program-wide defaults and the first-run preparation. Every operation
// opens the file and closes it again; every change holds the file's lock (see IniFile),
// and the file is made readable by its owner only (it holds server passwords in clear).
// Writes refuse names and values the checks above refuse, before anything changes.
class SettingsFile {
public:
    explicit SettingsFile(QString path);
    // The settings file in the program folder.
    static SettingsFile ofProgram();
    const QString &path() const { return m_path; }
    bool exists() const;

    // The preparation at every start, for the program file at executablePath: creates
    // the file with the demo account and the defaults, or redoes that when FirstRun is
    // "TRUE" in any case; afterwards FirstRun is "FALSE".
    static void prepareFor(const QString &executablePath);
    // The same on this file, with the root folder given (ending in "/").
    void prepare(const QString &rootFolder);

    // One record per name of Account/Name, in list order; empty when the file is missing.
    // Throws Error naming the file when it exists but cannot be read.
    std::vector<AccountRecord> readAccounts() const;
    // The registered name list split at every comma; names are not trimmed, an empty
    // list gives no name and a comma at the end one empty name.
    static QStringList splitNameList(const QString &list);

    // The registration keys in their fixed order into the account's section.
    void writeAccessRegistration(const QString &name, const QString &dataSource,
                                 const QString &defaultUser = QString());
    // The server connection's further settings (options) follow the fixed keys; a
    // setting options lacks is removed from the section.
    void writeSqlServerRegistration(const QString &name, const QString &user, const QString &password,
                                    const QString &catalog, const QString &server,
                                    const QString &options = QString());
    // By the record's type: path for Access; username, password, database, server and
    // options for SQL Server.
    void writeRegistration(const AccountRecord &record);
    void eraseAccountSection(const QString &name);

    // Registry changes of the account commands. Each is one locked read, change and write
    // of the file, so that the names another program registered or removed since this one
    // read the list are kept; each applies the default account rule with Default as the
    // file held it at the start.
    // Writes the record's registration keys (by its type) and appends its name to the
    // list. False, writing nothing, when the list holds the name already (in any case).
    bool addAccount(const AccountRecord &record);
    // Erases the account's section (never a fixed one) and takes every entry of the name
    // (in any case) out of the list.
    void removeAccount(const QString &name);
    // The entry oldName of the list becomes newName in its place (appended when the list
    // lacks oldName). False, writing nothing, when another entry holds newName.
    bool renameInNameList(const QString &oldName, const QString &newName);
    // Whether the name list holds name (in any case) other than as except.
    bool nameListed(const QString &name, const QString &except = QString()) const;

    QString defaultAccount() const;
    // Writes Account/Name (the names joined by ","), then empties Account/Default when it
    // names none of them (compared without regard to case). defaultBefore is Default as
    // read before the change began; the overloads without it read it here first.
    void writeNameList(const QStringList &names, const QString &defaultBefore);
    void writeNameList(const QStringList &names);
    void writeNameList(const std::vector<AccountRecord> &accounts);

    // LastBackupTime and BackupFilePath of the account's section.
    void writeBackupKeys(const QString &name, const QString &time, const QString &backupFile);
    static QString backupTimeText(const QDateTime &time);  // "yyyy-mm-dd hh:mm:ss"

    QString backupPath(const QString &defaultValue = QString()) const;  // SystemConfig/BackupPath
    QString templatePath() const;      // SystemConfig/TemplatePath, "error" when missing
    QString sampleDataSource() const;  // SAMPLE/Data Source, "error" when missing

private:
    // One locked change of the registry: change gets the file's text and its name list
    // and returns whether to write them; the list is written back and the default
    // account rule applied.
    void changeRegistry(const std::function<bool(IniText &, QStringList &)> &change);

    QString m_path;
};
