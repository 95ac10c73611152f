// The road of a new SQL Server account through the account manager, as an operator
// takes it: 新建 → SQL Server → the creation wizard → registered → 测试 (not
// initialised) → 初始化 → 备份 → 清理, on the private PostgreSQL server.

#include "accounts/ui/Tw_AccountManage.h"
#include "accounts/ui/Tw_AccountSQLServerCreate.h"
#include "core/Program.h"
#include "core/Schema.h"
#include "core/SchemaInstall.h"
#include "dbtools/SqlWorkbook.h"
#include "operators/PasswordVerifier.h"
#include "platform/ConnectionString.h"
#include "platform/IniFile.h"
#include "platform/PgServer.h"
#include "support/Bytes.h"
#include "support/Modal.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

using schema::Schema;

// Used both to create the account files and to open the backup file later.
const QString AccessPassword = QStringLiteral("quivermantle");

// An account file with every table; with the template rows when asked.
void makeAccountFile(const QString &path, bool withTemplateRows)
{
    // The file is created under the key, opened and given every business table. Template rows are
    // added only when asked.
    db::sqlite::createFile(path, AccessPassword);
    db::Connection c(connstr::accessClosed(path, AccessPassword));
    c.open();
    schema::createTables(c, Schema::business());
    if (withTemplateRows)
        schema::insertRows(c, Schema::business(), schema::templateData());
}

// count(*) always yields one row, so one next() reaches the value.
int count(db::Connection &c, const QString &table)
{
    auto cursor = c.query("select count(*) from " + table);
    cursor->next();
    return cursor->value(0).toInt();
}

void setText(QWidget *w, const char *name, const QString &text)
{
    // Object names are Latin-1; find looks the child up by that name.
    find<QLineEdit>(w, QString::fromLatin1(name))->setText(text);
}

void click(QWidget *w, const char *name)
{
    find<QPushButton>(w, QString::fromLatin1(name))->click();
}

// A modal window the actions leave open (a failed expectation) is closed afterwards, so
// that the command under test returns.
void whenWindow(std::function<void(QWidget *)> act)
{
    whenModal([act = std::move(act)](QWidget *w) {
        // The QPointer turns null if act deleted the window, so reject is never called on a freed
        // widget.
        QPointer<QWidget> window(w);
        act(w);
        // A failed ASSERT inside act returns from it at once with the window still shown.
        // Rejecting it ends the modal call so the command under test returns.
        if (window && window->isVisible())
            static_cast<QDialog *>(w)->reject();
    });
}

class ServerAccountRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a server, SetUp stops here and each test returns at its start.
        pg = requirePg();
        if (!pg)
            return;
        QDir(root.path()).mkpath(QStringLiteral("console"));
        QDir(root.path()).mkpath(QStringLiteral("system"));
        QDir(root.path()).mkpath(QStringLiteral("backup"));
        Program::instance().setProgramFolder(root.file(QStringLiteral("console")));
        // The operator's password is PW, which the 清理 step answers.
        Program::instance().currentOperator = {QStringLiteral("ADMIN"), QStringLiteral("管理员"),
                                               operators::PasswordVerifier::make(QStringLiteral("PW"))};

        // Every PostgreSQL sheet of the business schema is written into SQL.XLS in the program
        // folder.
        QList<SqlWorkbook::Script> scripts;
        for (const schema::Sheet &sheet : Schema::business().postgresSheets())
            scripts.append({sheet.name, sheet.lines, sheet.remarks});
        SqlWorkbook::write(Program::instance().inProgramFolder(QStringLiteral("SQL.XLS")), scripts);
        templateFile = root.file(QStringLiteral("system/template.mdb"));
        // The template with rows is at system/template.mdb and registered as TemplatePath. A
        // second one without rows is template.mdb in the program folder.
        makeAccountFile(templateFile, true);
        makeAccountFile(Program::instance().inProgramFolder(QStringLiteral("template.mdb")), false);
        IniFile(Program::instance().settingsPath())
            .writeString(QStringLiteral("SystemConfig"), QStringLiteral("TemplatePath"), templateFile);

        // The process id makes the database and role names unique per run, and TearDown drops
        // them.
        const QString tag = QStringLiteral("%1").arg(QCoreApplication::applicationPid());
        database = "road_" + tag;
        owner = "road_owner_" + tag;
    }

    void TearDown() override
    {
        // Leftover handlers are cleared so they cannot answer a window in another test.
        clearModals();
        Program::instance().currentOperator = {};
        if (!pg)
            return;
        db::Connection master(connstr::sqlServerMaster(pg->user, pg->password, pg->dataSource()));
        master.open();
        db::PgServer server(master);
        // The force option lets the drop go through even if the account connection is still open.
        master.execute("drop database if exists " + master.quoteIdentifier(database) + " with (force)");
        master.execute("drop role if exists " + master.quoteIdentifier(owner));
        try {
            // An Error from dropping this device is ignored, so TearDown finishes either way.
            server.dropBackupDevice(QStringLiteral("varorudo"));
        } catch (const Error &) {
        }
    }

    QAction *button(Tw_AccountManage &w, const char *name)
    {
        auto *action = w.findChild<QAction *>(QString::fromLatin1(name));
        // Throwing turns a missing button into a reported exception instead of a null dereference.
        if (!action)
            throw std::runtime_error(std::string("no button ") + name);
        return action;
    }

    ScriptedUi ui;
    TempDir root;
    const PgServer *pg = nullptr;
    QString templateFile;
    QString database;
    QString owner;
};

TEST_F(ServerAccountRoad, NewServerAccountIsTestedInitialisedBackedUpAndCleared)
{
    if (!pg)
        return;
    Tw_AccountManage manager;
    manager.show();

    // 新建: the name and SQL Server, then the wizard's six pages.
    whenWindow([&](QWidget *dialog) {
        // The name has spaces around it, and the row is later expected to hold it trimmed.
        setText(dialog, "dxEdit_AccountName", QStringLiteral(" 摩托车帐套 "));
        EXPECT_TRUE(find<QRadioButton>(dialog, QStringLiteral("RadioButton_SQLServer"))->isChecked());
        click(dialog, "BitBtn_ok");
    });
    whenWindow([&](QWidget *w) {
        // A wrong title returns from the handler at once, and whenWindow then rejects the window.
        ASSERT_EQ(w->windowTitle(), QStringLiteral("SQl Server帐套数据库创建程序"));
        auto *wizard = qobject_cast<Tw_AccountSQLServerCreate *>(w);
        setText(w, "dxEdit_Server_Name", pg->dataSource());
        setText(w, "dxEdit_DBA_Name", pg->user);
        setText(w, "dxEdit_DBA_Password", pg->password);
        click(w, "Button_down");
        setText(w, "dxEdit_Database_Name", database);
        click(w, "Button_down");
        setText(w, "dxEdit_UserName", owner);
        click(w, "Button_down");
        click(w, "Button_down");
        click(w, "Button_down");
        // Five clicks from the first page must reach page 6. The last message is printed when they
        // did not.
        ASSERT_EQ(wizard->currentPage(), 6) << ui.lastMessage().toStdString();
        click(w, "Button_down");
    });
    button(manager, "dxBarLargeButton_New")->trigger();
    ASSERT_TRUE(allModalsServed());
    // The wizard first asks to confirm dropping a database of the same name, then reports success.
    EXPECT_EQ(ui.messageTexts(), QStringList({QStringLiteral("使用该初始化程序将首先删除原同名数据库,确信吗?"),
                                              QStringLiteral("执行成功!")}));

    // Registered as ready, not yet known to be initialised.
    AccountTable &table = manager.accountTable();
    ASSERT_EQ(table.recordCount(), 1);
    AccountRecord row = table.current();
    EXPECT_EQ(row.name, QStringLiteral("摩托车帐套"));
    EXPECT_EQ(row.type, QStringLiteral("MSSQL"));
    EXPECT_EQ(row.status, QStringLiteral("就绪"));
    EXPECT_EQ(row.init, QString());
    EXPECT_EQ(row.server, pg->dataSource());
    EXPECT_EQ(row.path, pg->dataSource());
    EXPECT_EQ(row.database, database);
    EXPECT_EQ(row.username, owner);
    // The wizard was given no owner password, yet the row holds this fixed one. The account is
    // also opened with it below.
    EXPECT_EQ(row.password, QStringLiteral("wol582"));
    IniFile ini(Program::instance().settingsPath());
    EXPECT_EQ(ini.readString(QStringLiteral("摩托车帐套"), QStringLiteral("Initial Catalog")), database);
    EXPECT_EQ(ini.readString(QStringLiteral("摩托车帐套"), QStringLiteral("User ID")), owner);
    EXPECT_EQ(ini.readString(QStringLiteral("Account"), QStringLiteral("Name")), QStringLiteral("摩托车帐套"));
    // Init stays off until 测试 has shown the database as not initialised.
    EXPECT_FALSE(button(manager, "dxBarLargeButton_Init")->isEnabled());

    // 测试: the new database opens and is not initialised.
    ui.messages.clear();
    button(manager, "dxBarLargeButton_Connect")->trigger();
    EXPECT_TRUE(ui.messages.empty()) << ui.lastMessage().toStdString();
    EXPECT_EQ(table.current().init, QStringLiteral("未初始化"));
    ASSERT_TRUE(button(manager, "dxBarLargeButton_Init")->isEnabled());
    EXPECT_FALSE(button(manager, "dxBarLargeButton_Clear")->isEnabled());

    // 初始化: the company, the first user, storage, sales area and periods.
    whenWindow([&](QWidget *w) {
        // Pages in order: company, first user with the password entered twice, storage, sales
        // area, then three clicks that end with 完成.
        click(w, "Button_down");
        setText(w, "dxEdit_Name", QStringLiteral("澜拓摩托车销售有限公司"));
        setText(w, "dxEdit_Short", QStringLiteral("澜拓摩托"));
        setText(w, "dxEdit_Addr", QStringLiteral("长江路88号"));
        click(w, "Button_down");
        setText(w, "dxEdit_UserName", QStringLiteral("ADMIN"));
        setText(w, "dxEdit_Password", QStringLiteral("PASS1"));
        setText(w, "dxEdit_Password1", QStringLiteral("PASS1"));
        setText(w, "dxEdit_FullName", QStringLiteral("管理员"));
        click(w, "Button_down");
        setText(w, "dxEdit_Storage", QStringLiteral("整车库"));
        click(w, "Button_down");
        setText(w, "dxEdit_Area", QStringLiteral("华东"));
        click(w, "Button_down");
        click(w, "Button_down");
        click(w, "Button_down");  // 完成
    });
    ui.messages.clear();
    button(manager, "dxBarLargeButton_Init")->trigger();
    ASSERT_TRUE(allModalsServed());
    EXPECT_EQ(table.current().init, QStringLiteral("已初始化")) << ui.lastMessage().toStdString();
    // Logging in as the owner shows the wizard wrote exactly one company row.
    db::Connection account(connstr::sqlServer(owner, QStringLiteral("wol582"), database, pg->dataSource()));
    account.open();
    EXPECT_EQ(count(account, QStringLiteral("info_selfunit")), 1);
    ui.messages.clear();
    // A second 测试 reads the new state, which enables Clear and Backup.
    button(manager, "dxBarLargeButton_Connect")->trigger();
    EXPECT_EQ(table.current().init, QStringLiteral("已初始化"));
    ASSERT_TRUE(button(manager, "dxBarLargeButton_Clear")->isEnabled());
    ASSERT_TRUE(button(manager, "dxBarLargeButton_Backup")->isEnabled());

    // 备份: every table into a new backup file.
    const QString backupFile = root.file(QStringLiteral("backup/road.bck"));
    ui.answerFile(backupFile);
    ui.messages.clear();
    button(manager, "dxBarLargeButton_Backup")->trigger();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("帐套数据备份完成!"));
    ASSERT_TRUE(QFileInfo::exists(backupFile));
    EXPECT_EQ(table.current().backupfilepath, backupFile);
    {
        // The backup is opened like an Access file with the same password. Its row counts must
        // equal the account's for the company, user and warehouse-type tables.
        db::Connection backup(connstr::accessClosed(backupFile, AccessPassword));
        backup.open();
        EXPECT_EQ(count(backup, QStringLiteral("info_selfunit")), 1);
        EXPECT_EQ(count(backup, QStringLiteral("sysuser")), count(account, QStringLiteral("sysuser")));
        EXPECT_EQ(count(backup, QStringLiteral("dm_cklx")), count(account, QStringLiteral("dm_cklx")));
    }

    // 清理: with the operator's password, the business data goes, the company stays.
    account.execute(QStringLiteral("insert into syslog (id, user_name, s_note) values (1, 'ADMIN', 'road')"));
    ASSERT_EQ(count(account, QStringLiteral("syslog")), 1);
    ui.messages.clear();
    // PW matches the operator's verifier set in SetUp.
    ui.answerPassword(QStringLiteral("PW"));
    button(manager, "dxBarLargeButton_Clear")->trigger();
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("业务数据初始化成功!"));
    EXPECT_EQ(count(account, QStringLiteral("syslog")), 0);
    // The company row survives the clearing.
    EXPECT_EQ(count(account, QStringLiteral("info_selfunit")), 1);
}

}  // namespace
