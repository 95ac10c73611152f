#include "core/Settings.h"

#include "core/Program.h"
#include "platform/IniFile.h"

namespace {

const QString AccountSection = QStringLiteral("Account");
const QString SystemConfig = QStringLiteral("SystemConfig");

using Keys = std::vector<std::pair<QString, QString>>;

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

void writeKeys(IniText &ini, const QString &section, const Keys &keys)
{
    for (const auto &[key, value] : keys)
        ini.writeString(section, key, value);
}

// The demo account and every SystemConfig default; FirstRun goes right after
// TemplatePath when the file is being made.
void writeFirstRun(IniText &ini, const QString &root, bool withFirstRun)
{
    const Program &program = Program::instance();
    ini.writeString(AccountSection, QStringLiteral("Name"), account::DemoName);
    ini.writeString(AccountSection, QStringLiteral("Default"), account::DemoName);
    writeKeys(ini, account::DemoName, accessKeys(root + QStringLiteral("database/sample.mdb"), account::DemoDefaultUser));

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

}  // namespace

SettingsFile::SettingsFile(QString path) : m_path(std::move(path)) {}

SettingsFile SettingsFile::ofProgram()
{
    return SettingsFile(Program::instance().settingsPath());
}

bool SettingsFile::exists() const
{
    return IniFile(m_path).exists();
}

void SettingsFile::prepareFor(const QString &executablePath)
{
    const QString folder = Program::programFolderOf(executablePath);
    const QString name = Program::instance().settingsFileName;
    SettingsFile(folder.endsWith(u'/') ? folder + name : folder + u'/' + name)
        .prepare(Program::rootFolderOf(folder));
}

void SettingsFile::prepare(const QString &rootFolder)
{
    IniFile file(m_path);
    // One read and one write, so that a crash never leaves half of the defaults behind.
    if (file.exists()) {
        IniText ini = file.loadForUpdate();
        if (ini.readString(SystemConfig, QStringLiteral("FirstRun"), QStringLiteral("FALSE")).toUpper()
            == QStringLiteral("TRUE"))
            writeFirstRun(ini, rootFolder, false);
        ini.writeString(SystemConfig, QStringLiteral("FirstRun"), QStringLiteral("FALSE"));
        file.save(ini);
    } else {
        IniText ini;
        writeFirstRun(ini, rootFolder, true);
        file.save(ini);
    }
}

QStringList SettingsFile::splitNameList(const QString &list)
{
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
    const IniText ini = file.load();
    for (const QString &name : splitNameList(ini.readString(AccountSection, QStringLiteral("Name")))) {
        AccountRecord a;
        a.name = name;
        a.path = ini.readString(name, QStringLiteral("Data Source"));
        a.lastbackuptime = ini.readString(name, QStringLiteral("LastBackupTime"));
        a.backupfilepath = ini.readString(name, QStringLiteral("BackupFilePath"));
        a.type = ini.readString(name, QStringLiteral("Database"));
        if (a.type == account::SqlServerType) {
            a.server = ini.readString(name, QStringLiteral("Data Source"));
            a.database = ini.readString(name, QStringLiteral("Initial Catalog"));
            a.username = ini.readString(name, QStringLiteral("User ID"));
            a.password = ini.readString(name, QStringLiteral("Password"));
        }
        accounts.push_back(a);
    }
    return accounts;
}

void SettingsFile::writeAccessRegistration(const QString &name, const QString &dataSource,
                                           const QString &defaultUser)
{
    IniFile(m_path).writeStrings(name, accessKeys(dataSource, defaultUser));
}

void SettingsFile::writeSqlServerRegistration(const QString &name, const QString &user, const QString &password,
                                              const QString &catalog, const QString &server)
{
    // The business application connects with these values, so the password stays readable.
    IniFile(m_path).writeStrings(name, {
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
    });
}

void SettingsFile::writeRegistration(const AccountRecord &record)
{
    if (record.type == account::SqlServerType)
        writeSqlServerRegistration(record.name, record.username, record.password, record.database,
                                   record.server);
    else
        writeAccessRegistration(record.name, record.path);
}

void SettingsFile::eraseAccountSection(const QString &name)
{
    IniFile(m_path).eraseSection(name);
}

QString SettingsFile::defaultAccount() const
{
    return IniFile(m_path).readString(AccountSection, QStringLiteral("Default"));
}

void SettingsFile::writeNameList(const QStringList &names, const QString &defaultBefore)
{
    IniFile file(m_path);
    IniText ini = file.loadForUpdate();
    ini.writeString(AccountSection, QStringLiteral("Name"), names.join(u','));
    if (!defaultBefore.isEmpty() && !names.contains(defaultBefore, Qt::CaseInsensitive))
        ini.writeString(AccountSection, QStringLiteral("Default"), QString());
    file.save(ini);
}

void SettingsFile::writeNameList(const QStringList &names)
{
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
    IniFile(m_path).writeStrings(name, {
        {QStringLiteral("LastBackupTime"), time},
        {QStringLiteral("BackupFilePath"), backupFile},
    });
}

QString SettingsFile::backupTimeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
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
