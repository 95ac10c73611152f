/*
 * Keeps the account registry and the program-wide defaults in a shared INI file. The account
 * checks refuse names and values before any write, and SettingsFile reads or changes sections
 * through IniFile. Every change opens the file through shared(). A change of several keys runs
 * inside one update callback, which returns whether to write. Registry changes go through
 * changeRegistry. It reads the name list and Default first, lets the change edit them, writes the
 * list back, and empties Default when that account is no longer listed.
 */
#include "core/Settings.h"

#include "core/Program.h"
#include "platform/ConnectionString.h"
#include "platform/Error.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/Values.h"

#include <algorithm>

namespace {

// Section names of the file. fixedSections adds SAMPLE to these two.
const QString AccountSection = QStringLiteral("Account");
const QString SystemConfig = QStringLiteral("SystemConfig");

using Keys = std::vector<std::pair<QString, QString>>;

// The Access registration keys in their fixed order. The same list serves the demo account, new
// accounts and re-registrations.
Keys accessKeys(const QString &dataSource, const QString &defaultUser)
{
    return {
        {QStringLiteral("Database"), account::AccessType},
        {QStringLiteral("Provider"), QStringLiteral("Microsoft.Jet.OLEDB.4.0")},
        {QStringLiteral("Persist Security Info"), QStringLiteral("True")},
        // The key stays empty: Access files are opened with the program's password setting.
        {QStringLiteral("Jet OLEDB:Database Password"), QString()},
        {QStringLiteral("Data Source"), dataSource},
        {QStringLiteral("DefaultUser"), defaultUser},
    };
}

Keys sqlServerKeys(const QString &user, const QString &password, const QString &catalog, const QString &server)
{
    // The business application connects with these values, so the password stays readable.
    return {
        {QStringLiteral("Database"), account::SqlServerType},
        {QStringLiteral("Provider"), QStringLiteral("SQLOLEDB.1")},
        {QStringLiteral("Persist Security Info"), QStringLiteral("True")},
        {QStringLiteral("User ID"), user},
        {QStringLiteral("Password"), password},
        {QStringLiteral("Initial Catalog"), catalog},
        {QStringLiteral("Data Source"), server},
        {QStringLiteral("Use Procedure for Prepare"), QStringLiteral("1")},
        {QStringLiteral("Auto Translate"), QStringLiteral("True")},
        {QStringLiteral("Packet Size"), QStringLiteral("4096")},
    };
}

// Chooses the key list by type. Any type other than the SQL Server one is written as Access, from
// path, with no default user.
Keys registrationKeys(const AccountRecord &record)
{
    if (record.type == account::SqlServerType)
        return sqlServerKeys(record.username, record.password, record.database, record.server);
    return accessKeys(record.path, QString());
}

// Whether names holds name (in any case), not counting entries that are except.
bool listHolds(const QStringList &names, const QString &name, const QString &except = QString())
{
    // Example: names {"A","b"}, name "B", except "b". The only match equals except, so the result
    // is false. renameInNameList relies on this to let a name change only its case.
    for (const QString &n : names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0
            && (except.isEmpty() || n.compare(except, Qt::CaseInsensitive) != 0))
            return true;
    }
    return false;
}

void writeKeys(IniText &ini, const QString &section, const Keys &keys)
{
    for (const auto &[key, value] : keys)
        ini.writeString(section, key, value);
}

// The server connection's further settings after the fixed keys, each as a key of its
// own (the business application ignores keys it does not know); those options lacks go.
void writeServerOptions(IniText &ini, const QString &section, const QString &options)
{
    // options is parsed, cut down by serverOptionsOf to the server settings, then parsed again
    // into a lookup. Each known key is written, or erased when empty, so a setting left from an
    // earlier registration goes.
    const connstr::Settings values = connstr::parse(connstr::serverOptionsOf(connstr::parse(options)));
    for (const QString &key : connstr::serverOptionKeys()) {
        const QString value = values.value(key);
        if (value.isEmpty())
            ini.eraseKey(section, key);
        else
            ini.writeString(section, key, value);
    }
    ini.eraseKey(section, QStringLiteral("Connection Timeout"));  // kept as Connect Timeout
}

// The further settings an account's section holds, as a connection string's keys.
QString serverOptionsIn(const IniText &ini, const QString &section)
{
    connstr::Settings values;
    // Connection Timeout is read as well, even though writeServerOptions erases it. A section that
    // still holds it therefore passes it to serverOptionsOf.
    for (const QString &key : connstr::serverOptionKeys() + QStringList{QStringLiteral("Connection Timeout")})
        values.set(key, ini.readString(section, key));
    return connstr::serverOptionsOf(values);
}

// The demo account and every SystemConfig default; FirstRun goes right after
// TemplatePath when the file is being made.
void writeFirstRun(IniText &ini, const QString &root, bool withFirstRun)
{
    // Writes the demo name as both Account/Name and Default, with Access keys pointing at
    // database/sample.mdb. root must end in "/", because every path here is joined to it without a
    // separator.
    const Program &program = Program::instance();
    ini.writeString(AccountSection, QStringLiteral("Name"), account::DemoName);
    ini.writeString(AccountSection, QStringLiteral("Default"), account::DemoName);
    writeKeys(ini, account::DemoName, accessKeys(root + QStringLiteral("database/sample.mdb"), account::DemoDefaultUser));

    // The keys are gathered into one list and written in that order. With withFirstRun, FirstRun
    // lands between TemplatePath and RjylShow.
    Keys config = {
        {QStringLiteral("BackupPath"), root + QStringLiteral("backup")},
        {QStringLiteral("ExportPath"), root + QStringLiteral("export")},
        {QStringLiteral("ImportPath"), root + QStringLiteral("import")},
        {QStringLiteral("ReportPath"), root + QStringLiteral("report")},
        {QStringLiteral("TemplatePath"), root + QStringLiteral("system/template.mdb")},
    };
    if (withFirstRun)
        config.push_back({QStringLiteral("FirstRun"), QStringLiteral("FALSE")});
    const Keys rest = {
        {QStringLiteral("RjylShow"), QStringLiteral("TRUE")},
        {QStringLiteral("InterfaceStyle"), QStringLiteral("WindowsXP")},
        {QStringLiteral("ScreenSavePicture"), root + QStringLiteral("system/") + program.screenSavePicture},
        {QStringLiteral("BackGroundPicture"), root + QStringLiteral("system/") + program.backgroundPicture},
        {QStringLiteral("BackGroundTileMode"), program.backgroundTileMode},
        {QStringLiteral("SystemNavigation"), QStringLiteral("TRUE")},
        {QStringLiteral("AutoYlykh"), QStringLiteral("TRUE")},
        {QStringLiteral("AutoGenPrice"), QStringLiteral("FALSE")},
        {QStringLiteral("StockPriceRate"), QStringLiteral("100")},
        {QStringLiteral("RetailPriceRate"), QStringLiteral("100")},
        {QStringLiteral("TradePriceRate"), QStringLiteral("100")},
    };
    config.insert(config.end(), rest.begin(), rest.end());
    writeKeys(ini, SystemConfig, config);
}

// Turns a checker's message into an Error. An empty message means the input passed.
void throwIfProblem(const QString &problem)
{
    if (!problem.isEmpty())
        throw Error(problem);
}

}  // namespace

// Callers compare against this list trimmed and ignoring case, so " sample" counts as SAMPLE.
const QStringList &account::fixedSections()
{
    static const QStringList sections = {AccountSection, SystemConfig, QStringLiteral("SAMPLE")};
    return sections;
}

QString account::nameProblem(const QString &name)
{
    // The checks run in a fixed order and the first problem found is returned. The order is: line
    // breaks or NUL, separator characters, fixed section names, GBK encoding, then width.
    if (!IniText::lineProblem(name).isEmpty())
        return QStringLiteral("帐套名称不能含有回车、换行或空字符!");
    for (const QChar c : name) {
        if (c == u',' || c == u'[' || c == u']' || c == u'=')
            return QStringLiteral("帐套名称不能含有“,”“[”“]”“=”等字符!");
    }
    if (fixedSections().contains(name.trimmed(), Qt::CaseInsensitive))
        return QStringLiteral("帐套名称不能是“%1”!").arg(name.trimmed());
    const std::optional<QByteArray> bytes = gbk::tryEncode(name);
    if (!bytes)
        return QStringLiteral("帐套名称含有GBK字符集不能表示的字符!");
    // The width is counted in GBK bytes, where a Chinese character takes two. So 50 such
    // characters take 100 bytes and pass, while 51 take 102 and are refused.
    if (bytes->size() > NameWidth)
        return QStringLiteral("帐套名称太长: 最多%1个字节(一个汉字占两个字节), 现有%2个字节!")
            .arg(NameWidth).arg(bytes->size());
    return {};
}

QString account::pathProblem(const QString &path)
{
    const QString label = QStringLiteral("帐套路径");
    if (QString problem = valueProblem(label, path); !problem.isEmpty())
        return problem;
    // valueProblem above has already refused text that GBK cannot encode, so the optional holds a
    // value here.
    const qsizetype size = gbk::tryEncode(path)->size();
    if (size > PathWidth)
        return QStringLiteral("%1太长: 最多%2个字节(一个汉字占两个字节), 现有%3个字节!").arg(label).arg(PathWidth).arg(size);
    return {};
}

QString account::valueProblem(const QString &label, const QString &value)
{
    if (!IniText::lineProblem(value).isEmpty())
        return QStringLiteral("%1不能含有回车、换行或空字符!").arg(label);
    if (!gbk::tryEncode(value))
        return QStringLiteral("%1含有GBK字符集不能表示的字符!").arg(label);
    return {};
}

QString account::recordProblem(const AccountRecord &r)
{
    if (QString problem = nameProblem(r.name); !problem.isEmpty())
        return problem;
    // An Access record has only its name and path checked. Its server fields are not looked at.
    if (r.type != SqlServerType)
        return pathProblem(r.path);
    const std::pair<QString, QString> values[] = {{QStringLiteral("数据库服务器名"), r.server},
                                                  {QStringLiteral("数据库名"), r.database},
                                                  {QStringLiteral("用户名"), r.username},
                                                  {QStringLiteral("用户口令"), r.password},
                                                  {QStringLiteral("连接设置"), r.options}};
    // The first value with a problem decides the message, and its label names the field.
    for (const auto &[label, value] : values) {
        if (QString problem = valueProblem(label, value); !problem.isEmpty())
            return problem;
    }
    return {};
}

SettingsFile::SettingsFile(QString path) : m_path(std::move(path)) {}

SettingsFile SettingsFile::ofProgram()
{
    return SettingsFile(Program::instance().settingsPath());
}

bool SettingsFile::exists() const
{
    return IniFile(m_path).exists();
}

namespace {

// The settings file as every writer opens it: locked while changed, private when made.
IniFile shared(const QString &path)
{
    return IniFile(path, true);
}

}  // namespace

void SettingsFile::prepareFor(const QString &executablePath)
{
    // The folder and the file name are joined with exactly one "/", whether or not the folder ends
    // in one.
    const QString folder = Program::programFolderOf(executablePath);
    const QString name = Program::instance().settingsFileName;
    SettingsFile(folder.endsWith(u'/') ? folder + name : folder + u'/' + name)
        .prepare(Program::rootFolderOf(folder));
}

void SettingsFile::prepare(const QString &rootFolder)
{
    // One read and one write, so that a crash never leaves half of the defaults behind.
    shared(m_path).update([&](IniText &ini) {
        // Existence is tested inside the update. A missing file gets the defaults with FirstRun
        // already placed, and the callback returns before FirstRun is written a second time.
        if (!IniFile(m_path).exists()) {
            writeFirstRun(ini, rootFolder, true);
            return true;
        }
        // An existing file has its defaults rewritten only when FirstRun reads TRUE, in any case.
        // A missing FirstRun reads as FALSE, so nothing is redone. Either way, FirstRun is then
        // set to FALSE.
        if (ini.readString(SystemConfig, QStringLiteral("FirstRun"), QStringLiteral("FALSE")).toUpper()
            == QStringLiteral("TRUE"))
            writeFirstRun(ini, rootFolder, false);
        ini.writeString(SystemConfig, QStringLiteral("FirstRun"), QStringLiteral("FALSE"));
        return true;
    });
}

QStringList SettingsFile::splitNameList(const QString &list)
{
    // Without this guard, splitting an empty text would give one empty name.
    if (list.isEmpty())
        return {};
    return list.split(u',');
}

std::vector<AccountRecord> SettingsFile::readAccounts() const
{
    std::vector<AccountRecord> accounts;
    IniFile file(m_path);
    if (!file.exists())
        return accounts;
    const IniText ini = file.loadForUpdate();
    for (const QString &name : splitNameList(ini.readString(AccountSection, QStringLiteral("Name")))) {
        AccountRecord a;
        a.name = name;
        // Data Source is read into path for every type. For SQL Server the same key is also the
        // server, so path then holds the server name too.
        a.path = ini.readString(name, QStringLiteral("Data Source"));
        a.lastbackuptime = ini.readString(name, QStringLiteral("LastBackupTime"));
        a.backupfilepath = ini.readString(name, QStringLiteral("BackupFilePath"));
        a.type = ini.readString(name, QStringLiteral("Database"));
        if (a.type == account::SqlServerType) {
            a.server = ini.readString(name, QStringLiteral("Data Source"));
            a.database = ini.readString(name, QStringLiteral("Initial Catalog"));
            a.username = ini.readString(name, QStringLiteral("User ID"));
            a.password = ini.readString(name, QStringLiteral("Password"));
            a.options = serverOptionsIn(ini, name);
        }
        accounts.push_back(a);
    }
    return accounts;
}

void SettingsFile::writeAccessRegistration(const QString &name, const QString &dataSource,
                                           const QString &defaultUser)
{
    // Both checks run before the file is opened, so a refused value leaves the file untouched.
    throwIfProblem(account::nameProblem(name));
    throwIfProblem(account::pathProblem(dataSource));
    shared(m_path).writeStrings(name, accessKeys(dataSource, defaultUser));
}

void SettingsFile::writeSqlServerRegistration(const QString &name, const QString &user, const QString &password,
                                              const QString &catalog, const QString &server, const QString &options)
{
    // A record is built only so that recordProblem checks the name and all five server values in
    // one place. Its empty path is not checked, because the type is SQL Server.
    AccountRecord record;
    record.name = name;
    record.type = account::SqlServerType;
    record.username = user;
    record.password = password;
    record.database = catalog;
    record.server = server;
    record.options = options;
    throwIfProblem(account::recordProblem(record));
    // The fixed keys and the option keys are written inside one update, so they land in the same
    // write.
    shared(m_path).update([&](IniText &ini) {
        writeKeys(ini, name, sqlServerKeys(user, password, catalog, server));
        writeServerOptions(ini, name, options);
        return true;
    });
}

void SettingsFile::writeRegistration(const AccountRecord &record)
{
    // The Access branch passes no default user, so DefaultUser is written empty.
    if (record.type == account::SqlServerType)
        writeSqlServerRegistration(record.name, record.username, record.password, record.database,
                                   record.server, record.options);
    else
        writeAccessRegistration(record.name, record.path);
}

void SettingsFile::eraseAccountSection(const QString &name)
{
    // A fixed section is never an account's, whatever the name list says: such a name
    // only leaves the list.
    if (account::fixedSections().contains(name.trimmed(), Qt::CaseInsensitive))
        return;
    shared(m_path).eraseSection(name);
}

void SettingsFile::changeRegistry(const std::function<bool(IniText &, QStringList &)> &change)
{
    shared(m_path).update([&](IniText &ini) {
        // Default is read before change runs. The rule then compares against the value the file
        // held at the start, not one the change may have written.
        const QString defaultBefore = ini.readString(AccountSection, QStringLiteral("Default"));
        QStringList names = splitNameList(ini.readString(AccountSection, QStringLiteral("Name")));
        // A false return is handed on to update, and the list and Default are not written back.
        if (!change(ini, names))
            return false;
        ini.writeString(AccountSection, QStringLiteral("Name"), names.join(u','));
        // Example: Default is "Shop" and the list has lost "shop". No entry matches in any case,
        // so Default is emptied. An empty Default is left as it is.
        if (!defaultBefore.isEmpty() && !names.contains(defaultBefore, Qt::CaseInsensitive))
            ini.writeString(AccountSection, QStringLiteral("Default"), QString());
        return true;
    });
}

bool SettingsFile::addAccount(const AccountRecord &record)
{
    // The record is checked before the file is touched, so a refused record throws with nothing
    // read or written.
    throwIfProblem(account::recordProblem(record));
    bool added = false;
    changeRegistry([&](IniText &ini, QStringList &names) {
        // A name already listed, in any case, returns false, so added stays false and nothing is
        // written.
        if (listHolds(names, record.name))
            return false;
        writeKeys(ini, record.name, registrationKeys(record));
        if (record.type == account::SqlServerType)
            writeServerOptions(ini, record.name, record.options);
        names << record.name;
        added = true;
        return true;
    });
    return added;
}

void SettingsFile::removeAccount(const QString &name)
{
    changeRegistry([&](IniText &ini, QStringList &names) {
        // A fixed section's name, trimmed and in any case, only leaves the list, and its section
        // stays.
        if (!account::fixedSections().contains(name.trimmed(), Qt::CaseInsensitive))
            ini.eraseSection(name);
        // Every matching entry is removed, not just the first. An entry that differs only by
        // surrounding spaces stays, because this comparison does not trim.
        names.removeIf([&](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
        return true;
    });
}

bool SettingsFile::renameInNameList(const QString &oldName, const QString &newName)
{
    throwIfProblem(account::nameProblem(newName));
    bool renamed = false;
    changeRegistry([&](IniText &, QStringList &names) {
        // Example: list {"A","B"}, renaming "A" to "b". "B" matches "b" and is not "A", so the
        // rename is refused. Renaming "A" to "a" passes, because the only match is the except
        // entry.
        if (listHolds(names, newName, oldName))
            return false;
        // Only the first entry matching oldName, in any case, is replaced.
        const auto at = std::find_if(names.begin(), names.end(),
                                     [&](const QString &n) { return n.compare(oldName, Qt::CaseInsensitive) == 0; });
        if (at != names.end())
            *at = newName;
        else
            names << newName;
        renamed = true;
        return true;
    });
    return renamed;
}

bool SettingsFile::nameListed(const QString &name, const QString &except) const
{
    return listHolds(splitNameList(IniFile(m_path).readString(AccountSection, QStringLiteral("Name"))), name, except);
}

QString SettingsFile::defaultAccount() const
{
    return IniFile(m_path).readString(AccountSection, QStringLiteral("Default"));
}

void SettingsFile::writeNameList(const QStringList &names, const QString &defaultBefore)
{
    // Applies the same Default rule as changeRegistry, but defaultBefore comes from the caller.
    // names replaces whatever list the file holds at this moment.
    shared(m_path).update([&](IniText &ini) {
        ini.writeString(AccountSection, QStringLiteral("Name"), names.join(u','));
        if (!defaultBefore.isEmpty() && !names.contains(defaultBefore, Qt::CaseInsensitive))
            ini.writeString(AccountSection, QStringLiteral("Default"), QString());
        return true;
    });
}

void SettingsFile::writeNameList(const QStringList &names)
{
    // Default is read through its own open of the file, before the update begins.
    writeNameList(names, defaultAccount());
}

void SettingsFile::writeNameList(const std::vector<AccountRecord> &accounts)
{
    QStringList names;
    for (const AccountRecord &a : accounts)
        names << a.name;
    writeNameList(names);
}

void SettingsFile::writeBackupKeys(const QString &name, const QString &time, const QString &backupFile)
{
    // Only the backup path is checked. The name and the time are written as given.
    throwIfProblem(account::valueProblem(QStringLiteral("备份文件路径"), backupFile));
    shared(m_path).writeStrings(name, {
        {QStringLiteral("LastBackupTime"), time},
        {QStringLiteral("BackupFilePath"), backupFile},
    });
}

QString SettingsFile::backupTimeText(const QDateTime &time)
{
    return db::dateTimeSecondsText(time);
}

QString SettingsFile::backupPath(const QString &defaultValue) const
{
    return IniFile(m_path).readString(SystemConfig, QStringLiteral("BackupPath"), defaultValue);
}

QString SettingsFile::templatePath() const
{
    return IniFile(m_path).readString(SystemConfig, QStringLiteral("TemplatePath"), QStringLiteral("error"));
}

QString SettingsFile::sampleDataSource() const
{
    return IniFile(m_path).readString(QStringLiteral("SAMPLE"), QStringLiteral("Data Source"),
                                      QStringLiteral("error"));
}
