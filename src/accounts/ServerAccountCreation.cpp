/*
 * Carries out the server account wizard's pages against the database server, either one page at a
 * time from the window or all of them in turn through runAllPages. The pages share m_server: page
 * 1 opens it as administrator on master, page 3 moves it to the new database to change the owner
 * and then back, and page 4 reopens it as the owner, and page 5 copies the template over that
 * connection. Page 4 also fills m_tables, which page 5 copies, so the pages must run in order.
 * Every connection string takes the user's options through workingOptions.
 */
#include "accounts/ServerAccountCreation.h"

#include "core/TableCopy.h"
#include "core/Program.h"
#include "core/Settings.h"
#include "dbtools/SqlWorkbook.h"
#include "platform/ConnectionString.h"
#include "platform/Error.h"
#include "platform/PgServer.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The settings and later connections carry the names inside connection strings: a name
// that such a string cannot hold unchanged (a ";", a leading quote) is refused before
// anything is made with it.
bool carriedByConnectionString(const QString &user, const QString &password, const QString &database)
{
    // Builds a connection string with a placeholder server and parses it back. The names pass only
    // when all three values come back unchanged, and a string the parser rejects counts as not
    // carried.
    try {
        const connstr::Settings settings =
            connstr::parse(connstr::sqlServer(user, password, database, QStringLiteral("server")));
        return settings.value(QStringLiteral("User ID")) == user && settings.value(QStringLiteral("Password")) == password
            && settings.value(QStringLiteral("Initial Catalog")) == database;
    } catch (const Error &) {
        return false;
    }
}

// The folder part of a file box's text with its separator; empty when there is none.
QString folderWithSeparator(const QString &file)
{
    // The later of the last backslash and the last slash ends the folder: "D:\data/x.mdf" gives
    // "D:\data/", while "x.mdf" gives empty because both indexes are -1.
    const qsizetype at = std::max(file.lastIndexOf('\\'), file.lastIndexOf('/'));
    return at < 0 ? QString() : file.left(at + 1);
}

}  // namespace

ServerAccountInput ServerAccountInput::defaults()
{
    // The page sizes keep the struct's defaults (10 MB data, 5 MB log); the server, administrator
    // and template start empty.
    ServerAccountInput input;
    input.database = QStringLiteral("rerudodu");
    // File names without a folder: the server keeps them in its own data folder. (A Windows
    // server's folders mean nothing on the database server this program speaks to.)
    input.dataFile = QStringLiteral("rerudodu_data.mdf");
    input.logFile = QStringLiteral("rerudodu_log.ldf");
    input.backupDevice = QStringLiteral("varorudo");
    input.backupFile = QStringLiteral("varorudo.bak");
    input.owner = QStringLiteral("dododiroz");
    input.ownerPassword = Program::instance().config(QStringLiteral("ServerOwnerPassword"), QStringLiteral("wol582"));
    input.workbook = Program::instance().inProgramFilesFolder(QStringLiteral("SQL.XLS"));
    return input;
}

ServerAccountCreation::ServerAccountCreation() = default;
ServerAccountCreation::~ServerAccountCreation() = default;

QString ServerAccountCreation::adminOnMaster() const
{
    // The administrator's place between pages: page 1 opens it, and pages 3 and 3's failure path
    // return to it.
    return connstr::sqlServerMaster(input.dbaName, input.dbaPassword, input.server, workingOptions());
}

QString ServerAccountCreation::adminOnDatabase() const
{
    return connstr::sqlServer(input.dbaName, input.dbaPassword, input.database, input.server, workingOptions());
}

QString ServerAccountCreation::workingOptions() const
{
    // the wizard builds the database on the primary
    return connstr::withServerOption(input.options, QStringLiteral("ApplicationIntent"), {});
}

QString ServerAccountCreation::ownerOnDatabase() const
{
    // The owner's connection, opened from page 4 on so that the scripts and the template rows run
    // as the owner login.
    return connstr::sqlServer(input.owner, input.ownerPassword, input.database, input.server, workingOptions());
}

bool ServerAccountCreation::connectAsAdministrator()
{
    auto wait = ui().openWaitWindow(WaitKind::Animate);
    wait->setText(0, QStringLiteral("正在连接后台数据库，请稍候..."));
    wait->repaint();
    try {
        // Closing first lets the page run again on a connection that is already open.
        m_server.close();
        m_server.open(adminOnMaster());
    } catch (const Error &e) {
        // The wait window is dropped before the message so that it does not stay up behind it.
        wait.reset();
        showMessage(QStringLiteral("数据库连接失败，请检查SQL server安装过程及配置!") + '\r' + e.text());
        return false;
    }
    return true;
}

PageOutcome ServerAccountCreation::createDatabase()
{
    // The checks run in this order, and the first missing value stops the page with its message
    // and focus box; a size of 0 counts as missing. For example, an empty log file together with a
    // zero data size stops on LogFile.
    const struct {
        bool missing;
        const char *message;
        WizardBox box;
    } checks[] = {
        {input.database.isEmpty(), "请输入数据库名!", WizardBox::DatabaseName},
        {input.dataFile.isEmpty(), "请输入数据库数据设备所对应的物理文件名!", WizardBox::DataFile},
        {input.logFile.isEmpty(), "请输入数据库日志设备所对应的物理文件名!", WizardBox::LogFile},
        {input.dataSizeMb == 0, "请输入数据库数据设备大小(MB)!", WizardBox::DataSize},
        {input.logSizeMb == 0, "请输入数据库日志设备大小(MB)!", WizardBox::LogSize},
    };
    for (const auto &check : checks) {
        if (check.missing) {
            showMessage(QString::fromUtf8(check.message));
            return {false, check.box};
        }
    }
    // Later connections take "master" for the maintenance database: the server's own
    // databases would receive the owner and the account's tables.
    if (db::PgServer::isSystemDatabase(input.database)) {
        showMessage(QStringLiteral("数据库名不能是数据库服务器的系统数据库(master、postgres、template0、template1)!"));
        return {false, WizardBox::DatabaseName};
    }
    // Declining returns the default outcome: not done, with no focus box.
    if (!ask(QStringLiteral("使用该初始化程序将首先删除原同名数据库,确信吗?")))
        return {};

    const QString failed = QStringLiteral("数据库创建失败，请检查SQL Server安装过程及配置!");
    // A name the server cannot take, or values a connection string would alter, end the page with
    // the general message before anything is dropped.
    if (!db::PgServer::fitsName(input.database)
        || !carriedByConnectionString(input.dbaName, input.dbaPassword, input.database)) {
        showMessage(failed);
        return {};
    }
    try {
        db::PgServer(m_server).dropDatabase(input.database);
    } catch (const Error &) {
        // nothing to drop, or a database in use: then the creation fails
    }
    auto wait = ui().openWaitWindow(WaitKind::Animate);
    wait->setText(0, QStringLiteral("正在创建数据库设备及数据库，请稍候..."));
    wait->repaint();
    try {
        // The database is created from page 2's two file names and sizes, after the drop above.
        db::PgServer(m_server).createDatabase(
            input.database, {input.dataFile, input.dataSizeMb, input.logFile, input.logSizeMb});
    } catch (const Error &) {
        wait.reset();
        showMessage(failed);
        return {};
    }
    return {true};
}

PageOutcome ServerAccountCreation::createDeviceAndOwner()
{
    // The page's steps run in this order: drop and re-add the backup device, create the login,
    // change the owner. Each failure ends the page, and the later steps are not tried.
    const struct {
        bool missing;
        const char *message;
        WizardBox box;
    } checks[] = {
        {input.backupDevice.isEmpty(), "请输入数据库备份设备所对应的逻辑名!", WizardBox::BackupDevice},
        {input.backupFile.isEmpty(), "请输入数据库备份设备所对应的物理文件名!", WizardBox::BackupFile},
        {input.owner.isEmpty(), "请输入数据库用户注册名!", WizardBox::UserName},
    };
    for (const auto &check : checks) {
        if (check.missing) {
            showMessage(QString::fromUtf8(check.message));
            return {false, check.box};
        }
    }
    try {
        db::PgServer(m_server).dropBackupDevice(input.backupDevice);
    } catch (const Error &) {
        // there may be nothing to drop
    }
    auto wait = ui().openWaitWindow(WaitKind::Animate);
    wait->setText(0, QStringLiteral("正在建立数据库备份设备，请稍候..."));
    wait->repaint();
    // Used for every failure after the wait window opens: closes it, shows the message, and yields
    // not done with no focus.
    auto fail = [&wait](const QString &message) {
        wait.reset();
        showMessage(message);
        return PageOutcome{};
    };
    try {
        db::PgServer(m_server).addBackupDevice(input.backupDevice, input.backupFile);
    } catch (const Error &) {
        return fail(QStringLiteral("备份设备创建失败,请检查SQL Server安装过程及配置!"));
    }
    try {
        // Refusing here, before createLogin, sends the Error to the catch below, so its text
        // follows the general message.
        if (!db::PgServer::fitsName(input.owner)
            || !carriedByConnectionString(input.owner, input.ownerPassword, input.database))
            throw Error(QStringLiteral("登录用户名或口令不能用于数据库联接。"));
        db::PgServer(m_server).createLogin(input.owner, input.ownerPassword);
    } catch (const Error &e) {
        return fail(QStringLiteral("澜拓数据库所有者用户创建失败,请检查SQL Server安装过程及配置!") + '\r' + e.text());
    }
    try {
        changeOwner();
    } catch (const Error &) {
        // a later run of this page works on the maintenance database again
        try {
            // Reopening may itself fail; that failure is ignored and only the message is shown.
            m_server.close();
            m_server.open(adminOnMaster());
        } catch (const Error &) {
        }
        return fail(QStringLiteral("澜拓数据库所有者变更失败,请检查SQL Server安装过程及配置!"));
    }
    return {true};
}

void ServerAccountCreation::changeOwner()
{
    // Ownership is changed as administrator while connected to the new database. Any failure
    // propagates to the caller, possibly with m_server left on the database.
    m_server.close();
    m_server.open(adminOnDatabase());
    db::PgServer(m_server).changeDatabaseOwner(input.owner);
    m_server.close();
    m_server.open(adminOnMaster());
}

bool ServerAccountCreation::createSchema(const GaugeFactory &openGauge)
{
    // The owner connection opens before the workbook checks, so a failure to connect throws even
    // when the workbook box is empty.
    m_server.close();
    m_server.open(ownerOnDatabase());
    if (input.workbook.isEmpty()) {
        showMessage(QStringLiteral("请选择SQL源文件!"));
        return false;
    }
    if (!QFile::exists(input.workbook)) {
        showMessage(QStringLiteral("SQL源文件不存在!"));
        return false;
    }
    const SqlWorkbook book(input.workbook);
    // The script names are stored before any script runs; fillInitialData later copies exactly
    // these tables.
    m_tables = book.scriptNames();
    {
        // The gauge lives only in this block, so it is gone before the final message.
        std::unique_ptr<WaitWindow> gauge = openGauge();
        gauge->setRange(0, int(m_tables.size()));
        gauge->setValue(0, 0);
        for (const QString &name : m_tables) {
            const QString script = book.scriptText(name);  // a faulty workbook ends the page
            try {
                m_server.executeBatch(script);
            } catch (const Error &e) {
                // A failed script still advances the gauge, and the page still ends with the
                // success message.
                showMessage(QStringLiteral("执行失败!") + '\r' + e.text());
            }
            gauge->setValue(0, gauge->value(0) + 1);
            gauge->repaint();
        }
    }
    showMessage(QStringLiteral("执行成功!"));
    return true;
}

bool ServerAccountCreation::runAllPages(const GaugeFactory &openGauge, const GaugeFactory &openProgress)
{
    // Short-circuit order: each page runs only when the one before finished, and a stopped page's
    // focus box is discarded.
    if (!connectAsAdministrator() || !createDatabase().done || !createDeviceAndOwner().done
        || !createSchema(openGauge))
        return false;
    // A template named in input wins over the settings file's TemplatePath.
    if (input.templateFile.isEmpty())
        input.templateFile = templatePathSetting();
    return fillInitialData(openProgress).done;
}

QString ServerAccountCreation::templatePathSetting()
{
    return SettingsFile::ofProgram().templatePath();
}

PageOutcome ServerAccountCreation::fillInitialData(const GaugeFactory &openProgress)
{
    // An empty path, or one that is not a regular file such as a folder, stops the page with the
    // focus on the template box.
    if (input.templateFile.isEmpty() || !QFileInfo(input.templateFile).isFile()) {
        showMessage(QStringLiteral("系统初始数据模板文件不存在!"));
        return {false, WizardBox::TemplateFile};
    }
    // The progress window opens before the template, so it covers the whole copy and goes away
    // when the function returns.
    std::unique_ptr<WaitWindow> progress = openProgress();
    m_template.close();
    // Closing first lets the page run again.
    m_template.open(connstr::accessPersisted(input.templateFile, Program::instance().accessPassword()));
    // Copies the tables in m_tables from the template into the new database over the owner's
    // connection.
    TableCopy(m_template, m_server, templateCopyOptions()).run(m_tables, *progress);
    return {true};
}

QString ServerAccountCreation::withExtension(const QString &file, const QString &extension)
{
    // Compares the lowercase form, so the extension must be passed in lower case: "A.MDF" with
    // ".mdf" stays, and "a" becomes "a.mdf".
    return file.toLower().endsWith(extension) ? file : file + extension;
}

QString ServerAccountCreation::dataFileFor(const QString &dataFile, const QString &database)
{
    // Keeps the box's folder and rebuilds the name from the database: "D:\db\old_data.mdf" with
    // database "shop" gives "D:\db\shop_data.mdf".
    return folderWithSeparator(dataFile) + database + QStringLiteral("_data.mdf");
}

QString ServerAccountCreation::logFileFor(const QString &logFile, const QString &database)
{
    // The same rule as the data file: "old_log.ldf" with database "shop" gives "shop_log.ldf".
    return folderWithSeparator(logFile) + database + QStringLiteral("_log.ldf");
}

QString ServerAccountCreation::backupFileFor(const QString &backupFile, const QString &device)
{
    // A file without a folder stays without one: the server's own folder.
    return folderWithSeparator(backupFile) + device + QStringLiteral(".bak");
}

TableCopyOptions ServerAccountCreation::templateCopyOptions()
{
    // Only these three options are set; the rest keep their default member values.
    return {.counterPrefix = QStringLiteral("正在建立系统初始数据，请稍候..."),
            .tableOf = &TableCopy::tableOfWorksheet,
            .missingSourceSkipped = true};
}
