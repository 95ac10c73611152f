#pragma once

// The work of the SQL Server account creation wizard, page by page, without its window:
// connect as administrator, create the account database, the backup device and the
// owner login, create the schema from the SQL script workbook as the owner, and fill
// the new tables from the Access template.

#include "core/TableCopy.h"
#include "platform/Db.h"
#include "platform/UiServices.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class SqlWorkbook;

// What the user typed, each text without leading and trailing blanks.
struct ServerAccountInput {
    // page 1
    QString server;
    QString dbaName;
    QString dbaPassword;
    // The further settings of the server connection (Encrypt, Failover Partner, ...;
    // AccountRecord::options), for every connection of the wizard and the account.
    QString options;
    // page 2
    QString database;
    QString dataFile;
    int dataSizeMb = 10;
    QString logFile;
    int logSizeMb = 5;
    // page 3
    QString backupDevice;
    QString backupFile;
    QString owner;
    QString ownerPassword;
    // page 4
    QString workbook;
    // page 5
    QString templateFile;

    // The values a new wizard starts with; the owner password comes from the setting
    // ServerOwnerPassword, the workbook is SQL.XLS in the program folder.
    static ServerAccountInput defaults();
};

// The boxes a page's check can send the user back to.
enum class WizardBox {
    None,
    DatabaseName, DataFile, LogFile, DataSize, LogSize,
    BackupDevice, BackupFile, UserName,
    TemplateFile,
};

// How a page's work ended: done (the wizard goes on) or stopped after a message, with
// the box to put the focus on.
struct PageOutcome {
    bool done = false;
    WizardBox focus = WizardBox::None;
};

// Opens the wizard's own progress bars, shown while the returned object lives.
using GaugeFactory = std::function<std::unique_ptr<WaitWindow>()>;

class ServerAccountCreation {
public:
    ServerAccountCreation();
    ~ServerAccountCreation();

    ServerAccountInput input;

    // How the template account's tables are copied into the new database: the entries
    // are worksheet names, and a table missing from the template is reported and skipped.
    static TableCopyOptions templateCopyOptions();

    // Page 1: connects as administrator to the server's maintenance database.
    bool connectAsAdministrator();
    // Page 2: after the checks and the user's consent, drops the database of that name
    // and creates it anew.
    PageOutcome createDatabase();
    // Page 3: the backup device, the owner login and the database's new owner.
    PageOutcome createDeviceAndOwner();
    // Page 4: connects as the owner and runs every script of the workbook as one batch,
    // counting them on level 0 of the gauge. A failed script is reported and the others
    // still run. False after a message about the workbook box. A failure to connect or
    // to read the workbook is thrown.
    bool createSchema(const GaugeFactory &openGauge);
    // Page 5: copies the template's tables into the new database (tables on level 0,
    // rows and the counter text on level 1). A failure to open the template is thrown.
    PageOutcome fillInitialData(const GaugeFactory &openProgress);

    // Pages 1 to 5 one after the other, for a run without the window (the command line):
    // stops at the first page that stops, after its message. The template is the one of
    // the settings file unless input names one. Failures the pages throw are thrown.
    bool runAllPages(const GaugeFactory &openGauge, const GaugeFactory &openProgress);

    // The workbook's script names, read on page 4 and used as the tables of page 5.
    const QStringList &tables() const { return m_tables; }
    // The template box's text when page 5 is shown: TemplatePath of the settings file.
    static QString templatePathSetting();

    // The box rules: a chosen file gets the extension (".mdf", ".ldf", ".bak") when it
    // does not end in it; leaving the name boxes rewrites the file boxes.
    static QString withExtension(const QString &file, const QString &extension);
    static QString dataFileFor(const QString &dataFile, const QString &database);
    static QString logFileFor(const QString &logFile, const QString &database);
    static QString backupFileFor(const QString &backupFile, const QString &device);

private:
    QString workingOptions() const;
    QString adminOnMaster() const;
    QString adminOnDatabase() const;
    QString ownerOnDatabase() const;
    void changeOwner();

    db::Connection m_server;    // mis_ADOConnection
    db::Connection m_template;  // ADOConnection1
    QStringList m_tables;       // ListBox_Table
};
