// The SQL Server account creation wizard, driven as a user drives it, against the
// private PostgreSQL server (its window alone: ServerAccountWizardWindowTest.cpp). Over
// 600 lines: every test here runs on the one server fixture below, which a split would
// have to move into a header of its own for no other user.

#include "accounts/AccountWorkspace.h"
#include "accounts/ui/Tw_AccountSQLServerCreate.h"
#include "core/Program.h"
#include "core/Schema.h"
#include "core/SchemaInstall.h"
#include "dbtools/SqlWorkbook.h"
#include "platform/ConnectionString.h"
#include "platform/IniFile.h"
#include "platform/PgServer.h"
#include "support/AccountFixtures.h"
#include "support/Bytes.h"
#include "support/Modal.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using schema::Schema;

// ---- fixtures made by code

QString masterString(const PgServer &pg)
{
    // Builds the administrator connection string from the fixture server's user, password and data
    // source. TearDown, databaseExists and the closing checks each open a fresh connection through
    // it instead of sharing one.
    return connstr::sqlServerMaster(pg.user, pg.password, pg.dataSource());
}

// Turns each PostgreSQL sheet of the business schema into a workbook script (name, lines,
// remarks). SetUp writes these into SQL.XLS, so page 4 of the wizard runs the same SQL the schema
// defines.
QList<SqlWorkbook::Script> businessScripts()
{
    QList<SqlWorkbook::Script> scripts;
    for (const schema::Sheet &sheet : Schema::business().postgresSheets())
        scripts.append({sheet.name, sheet.lines, sheet.remarks});
    return scripts;
}

// The Access template of a new account: every table, the template rows.
const QString &templateFile()
{
    // Function-local statics: the directory and the file are made once per test process, on the
    // first call. Every test shares that one template, and later calls return the same path
    // without rebuilding it. The password passed here is the one later connections use to open the
    // file.
    static TempDir dir;
    static const QString path = [] {
        const QString file = dir.file(QStringLiteral("template.mdb"));
        fixtures::makeAccessAccount(file, fixtures::Content::Template, QStringLiteral("quivermantle"));
        return file;
    }();
    return path;
}

// Reads the first column of the first row without checking next(); count(*) returns exactly one
// row, so the read always has a row.
int count(db::Connection &c, const QString &table)
{
    auto cursor = c.query("select count(*) from " + table);
    cursor->next();
    return cursor->value(0).toInt();
}

// Binds the single :name parameter and returns an empty string when no row comes back.
// databaseExists relies on that empty result to mean the database is absent.
QString scalar(db::Connection &c, const QString &sql, const QString &name)
{
    db::Params params;
    params.set(QStringLiteral("name"), name);
    auto cursor = c.query(sql, params);
    return cursor->next() ? cursor->value(0).toString() : QString();
}

void click(QWidget *window, const char *button)
{
    // Looks the button up by object name and clicks it, which emits clicked just as a user's press
    // would.
    find<QPushButton>(window, QString::fromLatin1(button))->click();
}

void type(QWidget *window, const char *box, const QString &text)
{
    // Sets the text directly, so no focus events happen. That is why toPage4 follows some boxes
    // with leave().
    find<QLineEdit>(window, QString::fromLatin1(box))->setText(text);
}

void leave(QWidget *box)
{
    // Sends a synthetic FocusOut so the wizard's handling for leaving that box runs as it would
    // after a real Tab. toPage4 does this after the database name and after the backup device
    // name.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(box, &out);
}

// The names one run of the wizard uses.
struct Names {
    // database and owner are the names typed on pages 2 and 3, password is the owner login's
    // password, and device is the backup device name typed on page 3.
    QString database;
    QString owner;
    QString password;
    QString device;
};

// Each test gets its own TempDir as program folder, holding ltSystem.Ini with TemplatePath and a
// SQL.XLS workbook. pg is null when no server is available, and every test then returns at once.
class ServerWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        Program::instance().setProgramFolder(dir.path());
        setIni(QStringLiteral("TemplatePath"), templateFile());
        SqlWorkbook::write(dir.file(QStringLiteral("SQL.XLS")), businessScripts());
        // Called last, after the folder, ini and workbook are in place. When no server is found
        // the tests still pass, without checking anything.
        pg = requirePg();
    }

    void TearDown() override
    {
        // Runs before the pg check, so queued modal handlers are cleared even when no server was
        // found.
        clearModals();
        if (!pg)
            return;
        // Cleans up every name that names() registered. That includes names whose objects were
        // never created, hence "if exists" on each drop.
        db::Connection master(masterString(*pg));
        master.open();
        db::PgServer server(master);
        for (const QString &name : databases)
            master.execute("drop database if exists " + master.quoteIdentifier(name) + " with (force)");
        for (const QString &role : roles)
            master.execute("drop role if exists " + master.quoteIdentifier(role));
        for (const QString &device : devices) {
            try {
                // Throws Error for a device that was never made. The error is swallowed so that
                // the remaining devices are still dropped.
                server.dropBackupDevice(device);
            } catch (const Error &) {
            }
        }
    }

    void setIni(const QString &key, const QString &value)
    {
        // Writes the key under the SystemConfig section of the ltSystem.Ini in the program folder
        // set in SetUp.
        IniFile(dir.file(QStringLiteral("ltSystem.Ini"))).writeString(QStringLiteral("SystemConfig"), key, value);
    }

    // Unique names, removed from the server when the test ends.
    Names names(const QString &database = QString(), const QString &owner = QString())
    {
        // serial counts across all tests in the process. Combined with the process id, it keeps
        // names unique between tests and between test processes sharing one server. Example: pid
        // 4242 on the third call gives acct_4242_3, own_4242_3, pw-4242_3 and dev_4242_3.
        static int serial = 0;
        const QString tag = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        // A passed database or owner replaces the generated name but is still registered for
        // cleanup. AnExistingOwnerWithAnotherPasswordIsRefused passes the first run's owner, so
        // that role is listed twice, and the second drop does nothing because of "if exists".
        Names n{database.isEmpty() ? "acct_" + tag : database, owner.isEmpty() ? "own_" + tag : owner,
                "pw-" + tag, "dev_" + tag};
        databases << n.database;
        roles << n.owner;
        devices << n.device;
        return n;
    }

    void fillPage1(QWidget *w, const QString &password = QString())
    {
        // Page 1 takes the server name, the administrator and the password. A non-empty password
        // argument replaces the real one, as in WrongAdministratorPasswordKeepsPageOne.
        type(w, "dxEdit_Server_Name", pg->dataSource());
        type(w, "dxEdit_DBA_Name", pg->user);
        type(w, "dxEdit_DBA_Password", password.isEmpty() ? pg->password : password);
    }

    // Pages 1 to 3 with the names; true when page 4 is reached.
    bool toPage4(QWidget *w, const Names &n)
    {
        // Stops at the first page that does not advance and leaves the wizard there, so the caller
        // can check currentPage and ui.lastMessage. Page 2's button creates the database and page
        // 3's creates the owner login.
        auto *wizard = qobject_cast<Tw_AccountSQLServerCreate *>(w);
        fillPage1(w);
        click(w, "Button_down");
        if (wizard->currentPage() != 2)
            return false;
        type(w, "dxEdit_Database_Name", n.database);
        leave(wizard->dxEdit_Database_Name);
        click(w, "Button_down");
        if (wizard->currentPage() != 3)
            return false;
        type(w, "dxEdit_Backup_Device_Name", n.device);
        leave(wizard->dxEdit_Backup_Device_Name);
        type(w, "dxEdit_UserName", n.owner);
        type(w, "dxEdit_Password", n.password);
        click(w, "Button_down");
        return wizard->currentPage() == 4;
    }

    // The whole run, ended with 完成; the values the account manager gets.
    std::optional<NewServerAccount> runWizard(const Names &n)
    {
        whenModal([&](QWidget *w) {
            auto *wizard = qobject_cast<Tw_AccountSQLServerCreate *>(w);
            closeAfter(w);
            // An ASSERT here returns only from the lambda. closeAfter, already queued, still
            // closes the window.
            ASSERT_TRUE(toPage4(w, n)) << ui.lastMessage().toStdString();
            // Page 4's button runs the workbook scripts. Page 5 shows TemplatePath as the default
            // template file.
            click(w, "Button_down");
            ASSERT_EQ(wizard->currentPage(), 5) << ui.lastMessage().toStdString();
            EXPECT_EQ(wizard->dxButtonEdit_FileName->text(), templateFile());
            click(w, "Button_down");
            ASSERT_EQ(wizard->currentPage(), 6) << ui.lastMessage().toStdString();
            // On the last page the forward button's caption changes and back is disabled. The
            // final click finishes the wizard.
            EXPECT_EQ(wizard->Button_down->text(), QStringLiteral("完成"));
            EXPECT_FALSE(wizard->Button_up->isEnabled());
            click(w, "Button_down");
        });
        // whenModal's handler runs once the wizard's modal window opens, and this call blocks
        // until the window closes. A wizard closed by reject gives an empty optional.
        return runServerAccountWizard(nullptr);
    }

    // Whatever a test's actions did, the wizard ends after them (a failed expectation
    // must not leave the modal window open).
    static void closeAfter(QWidget *w)
    {
        // A zero-delay timer fires only after the handler returns and the modal loop runs again.
        // It rejects the window only if it is still visible, so a wizard that already finished is
        // left alone. With w as context, the timer is dropped if the window is destroyed first.
        QTimer::singleShot(0, w, [w] {
            if (w->isVisible())
                static_cast<QDialog *>(w)->reject();
        });
    }

    db::Connection ownerConnection(const Names &n)
    {
        // Connects as the new owner to the new database, which proves the login and its password.
        // The connection is returned unopened.
        return db::Connection(connstr::sqlServer(n.owner, n.password, n.database, pg->dataSource()));
    }

    bool databaseExists(const QString &name)
    {
        db::Connection master(masterString(*pg));
        master.open();
        // Matches the exact name in pg_database. An empty result from scalar means there is no
        // such database.
        return !scalar(master, QStringLiteral("select datname from pg_database where datname = :name"), name).isEmpty();
    }

    ScriptedUi ui;
    TempDir dir;
    const PgServer *pg = nullptr;
    QStringList databases, roles, devices;
};

// ---- the whole road

TEST_F(ServerWizard, WholeRunCreatesDatabaseOwnerSchemaAndTemplateData)
{
    // Without a server the test returns at once and passes with no checks made.
    if (!pg)
        return;
    const Names n = names();
    const std::optional<NewServerAccount> result = runWizard(n);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->server, pg->dataSource());
    EXPECT_EQ(result->database, n.database);
    EXPECT_EQ(result->user, n.owner);
    EXPECT_EQ(result->password, n.password);
    // The only message: the scripts ran.
    EXPECT_EQ(ui.messageTexts(), QStringList({QStringLiteral("使用该初始化程序将首先删除原同名数据库,确信吗?"),
                                              QStringLiteral("执行成功!")}));
    // The first message is the question asked before the old database is dropped. Its flags must
    // be Question so that it offers a choice.
    EXPECT_EQ(ui.messages.front().flags, UiServices::Question);

    // The owner logs in, owns the database and the tables it made.
    db::Connection owner(connstr::sqlServer(n.owner, n.password, n.database, pg->dataSource()));
    // Opening as the owner proves the login and its typed password work against the new database.
    ASSERT_NO_THROW(owner.open());
    EXPECT_EQ(scalar(owner, QStringLiteral("select pg_get_userbyid(datdba)::text from pg_database where datname = :name"),
                     n.database),
              n.owner);
    // dm_cklx owned by the new login shows that the scripts ran as the owner, not as the
    // administrator.
    EXPECT_EQ(scalar(owner, QStringLiteral("select tableowner::text from pg_tables where tablename = :name"),
                     QStringLiteral("dm_cklx")),
              n.owner);
    const QStringList tables = owner.tableNames();
    for (const schema::Table &t : Schema::business().tables())
        EXPECT_TRUE(tables.contains(t.name)) << t.name.toStdString();

    // Every template row arrived.
    db::Connection source(connstr::accessClosed(templateFile(), QStringLiteral("quivermantle")));
    source.open();
    int rows = 0;
    // Compares row counts table by table with the Access template. The total must be above zero,
    // so the comparison cannot pass on an empty template.
    for (const schema::Table &t : Schema::business().tables()) {
        EXPECT_EQ(count(owner, t.name), count(source, t.name)) << t.name.toStdString();
        rows += count(source, t.name);
    }
    EXPECT_GT(rows, 0);

    // The backup device and the files the database was asked for are kept on the server.
    db::Connection master(masterString(*pg));
    master.open();
    db::PgServer server(master);
    // The device path is the device name plus ".bak", e.g. dev_4242_1 gives dev_4242_1.bak. The
    // comment records the page-2 file names and sizes, which this run left at 10 MB and 5 MB.
    EXPECT_EQ(server.backupDevicePath(n.device), n.device + ".bak");
    EXPECT_EQ(server.databaseComment(n.database),
              QStringLiteral("数据文件: %1_data.mdf (10MB); 日志文件: %1_log.ldf (5MB)")
                  .arg(n.database));
}

TEST_F(ServerWizard, SecondRunWithTheSameNamesRebuildsTheDatabase)
{
    if (!pg)
        return;
    Names n = names();
    ASSERT_TRUE(runWizard(n));
    {
        db::Connection owner = ownerConnection(n);
        owner.open();
        owner.execute(QStringLiteral("create table left_over (a int)"));
    }
    // Clears the messages so that only the second run's messages are compared.
    ui.messages.clear();
    ASSERT_TRUE(runWizard(n));  // the existing login logs in with the typed password
    EXPECT_EQ(ui.messageTexts(), QStringList({QStringLiteral("使用该初始化程序将首先删除原同名数据库,确信吗?"),
                                              QStringLiteral("执行成功!")}));
    db::Connection owner = ownerConnection(n);
    ASSERT_NO_THROW(owner.open());
    // The missing left_over table proves the database was dropped and rebuilt, not reused.
    EXPECT_FALSE(owner.tableNames().contains(QStringLiteral("left_over")));
    db::Connection source(connstr::accessClosed(templateFile(), QStringLiteral("quivermantle")));
    source.open();
    EXPECT_EQ(count(owner, QStringLiteral("dm_cklx")), count(source, QStringLiteral("dm_cklx")));
}

// A second account for the same owner login with another password would break the
// first account: page 3 refuses with the reason, and the login keeps its password.
TEST_F(ServerWizard, AnExistingOwnerWithAnotherPasswordIsRefused)
{
    if (!pg)
        return;
    const Names first = names();
    ASSERT_TRUE(runWizard(first));
    // Reuses the first owner with a new database and another password, which must be refused at
    // page 3.
    Names second = names(QString(), first.owner);
    second.password = QStringLiteral("另一个口令");
    ui.messages.clear();
    whenModal([&](QWidget *w) {
        auto *wizard = qobject_cast<Tw_AccountSQLServerCreate *>(w);
        closeAfter(w);
        EXPECT_FALSE(toPage4(w, second));
        EXPECT_EQ(wizard->currentPage(), 3);
        // The page's failure text is followed by a carriage return and the reason, which names the
        // existing login.
        const QString start = QStringLiteral("澜拓数据库所有者用户创建失败,请检查SQL Server安装过程及配置!\r登录用户 %1 已存在")
                                  .arg(first.owner);
        EXPECT_TRUE(ui.lastMessage().startsWith(start)) << ui.lastMessage().toStdString();
    });
    runServerAccountWizard(nullptr);
    // Confirms the handler actually ran, so the expectations inside it were checked.
    EXPECT_TRUE(allModalsServed());
    db::Connection owner = ownerConnection(first);
    // The first account still opens with its original password, so the refused run left the login
    // unchanged.
    EXPECT_NO_THROW(owner.open());
}

// Page 2 never ends other sessions: a database in use (another live account) stays,
// and the page fails with its message. The server's own databases are refused.
TEST_F(ServerWizard, PageTwoHarmsNoOtherDatabase)
{
    if (!pg)
        return;
    const Names live = names();
    ASSERT_TRUE(runWizard(live));
    db::Connection business = ownerConnection(live);
    business.open();
    // The uncommitted insert keeps a live session in that database throughout all the cases below.
    business.beginTransaction();
    business.execute(QStringLiteral("insert into dm_color (code, name) values ('QQ', '未提交')"));

    // The in-use database fails with the creation message. The system names are refused whatever
    // their case, as Master and TEMPLATE1 show.
    struct Case {
        QString database;
        QString message;
    } cases[] = {
        {live.database, QStringLiteral("数据库创建失败，请检查SQL Server安装过程及配置!")},
        {QStringLiteral("Master"), QStringLiteral("数据库名不能是数据库服务器的系统数据库(master、postgres、template0、template1)!")},
        {QStringLiteral("postgres"), QStringLiteral("数据库名不能是数据库服务器的系统数据库(master、postgres、template0、template1)!")},
        {QStringLiteral("TEMPLATE1"), QStringLiteral("数据库名不能是数据库服务器的系统数据库(master、postgres、template0、template1)!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.database.toStdString());
        ui.messages.clear();
        whenModal([&](QWidget *w) {
            auto *wizard = qobject_cast<Tw_AccountSQLServerCreate *>(w);
            closeAfter(w);
            fillPage1(w);
            click(w, "Button_down");
            ASSERT_EQ(wizard->currentPage(), 2);
            type(w, "dxEdit_Database_Name", c.database);
            click(w, "Button_down");
            EXPECT_EQ(wizard->currentPage(), 2);
            EXPECT_EQ(ui.lastMessage(), c.message);
        });
        runServerAccountWizard(nullptr);
        EXPECT_TRUE(allModalsServed());
    }
    // the business session lives on and commits
    EXPECT_NO_THROW(business.commit());
    EXPECT_EQ(scalar(business, QStringLiteral("select name from dm_color where code = :name"), QStringLiteral("QQ")),
              QStringLiteral("未提交"));
}

// ---- page by page

TEST_F(ServerWizard, WrongAdministratorPasswordKeepsPageOne)
{
    if (!pg)
        return;
    whenModal([&](QWidget *w) {
        closeAfter(w);
        fillPage1(w, QStringLiteral("not-the-password"));
        click(w, "Button_down");
        EXPECT_EQ(qobject_cast<Tw_AccountSQLServerCreate *>(w)->currentPage(), 1);
    });
    // The window closed by reject, so the wizard returns nothing.
    EXPECT_FALSE(runServerAccountWizard(nullptr));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.lastMessage().startsWith(QStringLiteral("数据库连接失败，请检查SQL server安装过程及配置!\r")));
    // Longer than the prefix, so the connection error's reason follows the carriage return.
    EXPECT_GT(ui.lastMessage().size(), QStringLiteral("数据库连接失败，请检查SQL server安装过程及配置!\r").size());
    EXPECT_EQ(ui.messages.back().flags, UiServices::Warning);
    EXPECT_EQ(ui.messages.back().caption, QStringLiteral("系统提示"));
    // Exactly one animated wait window showed the connecting text, and it was closed again
    // afterwards.
    ASSERT_EQ(ui.waitWindows.size(), 1u);
    EXPECT_EQ(ui.waitWindows[0].kind, WaitKind::Animate);
    EXPECT_EQ(ui.waitWindows[0].texts[0], QStringList{QStringLiteral("正在连接后台数据库，请稍候...")});
    EXPECT_FALSE(ui.waitWindows[0].open);
}

TEST_F(ServerWizard, PageTwoChecksItsBoxesInOrder)
{
    if (!pg)
        return;
    const Names n = names();
    // The cases follow page order. Each one breaks one box while every earlier box was set right
    // by the previous case, so each click must report exactly that box. A box of blanks counts as
    // empty.
    struct Case {
        const char *box;
        QString wrong;  // the size boxes take the number
        QString right;
        QString message;
    } cases[] = {
        {"dxEdit_Database_Name", QString(), n.database, QStringLiteral("请输入数据库名!")},
        {"dxButtonEdit_Data_Device_PhysName", QStringLiteral("  "), QStringLiteral("d.mdf"),
         QStringLiteral("请输入数据库数据设备所对应的物理文件名!")},
        {"dxButtonEdit_Log_Device_PhysName", QString(), QStringLiteral("l.ldf"),
         QStringLiteral("请输入数据库日志设备所对应的物理文件名!")},
        {"SpinEdit_data_device", QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("请输入数据库数据设备大小(MB)!")},
        {"SpinEdit_log_device", QStringLiteral("0"), QStringLiteral("7"), QStringLiteral("请输入数据库日志设备大小(MB)!")},
    };
    // Spin boxes take the case text as a number, and every other box is a line edit.
    auto set = [](QWidget *box, const QString &text) {
        if (auto *spin = qobject_cast<QSpinBox *>(box))
            spin->setValue(text.toInt());
        else
            static_cast<QLineEdit *>(box)->setText(text);
    };
    whenModal([&](QWidget *w) {
        auto *wizard = qobject_cast<Tw_AccountSQLServerCreate *>(w);
        closeAfter(w);
        fillPage1(w);
        click(w, "Button_down");
        ASSERT_EQ(wizard->currentPage(), 2);
        EXPECT_TRUE(wizard->Button_up->isEnabled());
        for (const Case &c : cases) {
            QWidget *box = find<QWidget>(w, QString::fromLatin1(c.box));
            set(box, c.wrong);
            ui.messages.clear();
            click(w, "Button_down");
            EXPECT_EQ(ui.messageTexts(), QStringList{c.message}) << c.box;
            EXPECT_EQ(wizard->currentPage(), 2);
            // A refused box also receives the focus.
            EXPECT_EQ(wizard->focusWidget(), box) << c.box;
            set(box, c.right);
        }
        // The question answered with Cancel: nothing is dropped or made.
        ui.messages.clear();
        // Queues Cancel as the answer to the next message box, so the drop question is declined.
        ui.answerMessages({UiServices::Cancel});
        click(w, "Button_down");
        EXPECT_EQ(ui.messageTexts(), QStringList{QStringLiteral("使用该初始化程序将首先删除原同名数据库,确信吗?")});
        EXPECT_EQ(wizard->currentPage(), 2);
        // "<上一步" goes back from page 2 only.
        click(w, "Button_up");
        EXPECT_EQ(wizard->currentPage(), 1);
        click(w, "Button_up");
        EXPECT_EQ(wizard->currentPage(), 1);
    });
    runServerAccountWizard(nullptr);
    EXPECT_TRUE(allModalsServed());
    // Declining the question left no database behind.
    EXPECT_FALSE(databaseExists(n.database));
}

// Names are quoted, never pasted into statements, and quoted in connection strings:
// names with blanks, quotes or ";" all work and harm nothing else.
TEST_F(ServerWizard, NamesWithBlanksAndQuotesWorkOrFailWithThePageMessage)
{
    if (!pg)
        return;
    // names() adds no serial to names that are passed in, so the process id alone keeps these
    // names distinct across processes.
    const QString pid = QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
    struct Case {
        QString database;
        QString owner;
        int page;         // where the wizard is after page 3's button
        QString message;  // the last message there
    } cases[] = {
        {"my account" + pid, "my owner" + pid, 4, QString()},
        {"it's" + pid, "o'wner\"x" + pid, 4, QString()},
        {"Mixed\"Case" + pid, QString(), 4, QString()},
        {"x; drop database postgres" + pid, QString(), 4, QString()},
        {QString(), "y; drop role postgres" + pid, 4, QString()},
    };
    for (const Case &c : cases) {
        // An empty field in a case falls back to the generated name.
        const Names n = names(c.database, c.owner);
        ui.messages.clear();
        whenModal([&](QWidget *w) {
            auto *wizard = qobject_cast<Tw_AccountSQLServerCreate *>(w);
            closeAfter(w);
            toPage4(w, n);
            EXPECT_EQ(wizard->currentPage(), c.page) << ui.lastMessage().toStdString();
            // A case stopping at page 2 compares the whole message. One stopping at page 3
            // compares only the text before the reason.
            if (c.page == 2) {
                EXPECT_EQ(ui.lastMessage(), c.message);
                return;
            }
            if (c.page == 3) {  // the login's message is followed by the reason
                EXPECT_TRUE(ui.lastMessage().startsWith(c.message + "\r")) << ui.lastMessage().toStdString();
                return;
            }
            // Page 4's scripts must also run against the oddly named database and owner.
            click(w, "Button_down");
            EXPECT_EQ(wizard->currentPage(), 5) << ui.lastMessage().toStdString();
        });
        runServerAccountWizard(nullptr);
        // The database exists from page 3 on, because page 2's button creates it.
        EXPECT_EQ(databaseExists(n.database), c.page >= 3) << n.database.toStdString();
        if (c.page == 4) {
            db::Connection owner = ownerConnection(n);
            ASSERT_NO_THROW(owner.open()) << n.database.toStdString();
            EXPECT_TRUE(owner.tableNames().contains(QStringLiteral("dm_cklx")));
        }
    }
    // The administrator and the maintenance database are untouched.
    db::Connection master(masterString(*pg));
    ASSERT_NO_THROW(master.open());
    // The administrator role still exists after the owner names that contained drop statements.
    EXPECT_EQ(scalar(master, QStringLiteral("select rolname::text from pg_roles where rolname = :name"), pg->user), pg->user);
}

// A failed script is reported and the rest still run; a sheet named like a view is run
// on page 4 and left out on page 5.
TEST_F(ServerWizard, FailedScriptIsReportedAndViewSheetsAreNotFilled)
{
    if (!pg)
        return;
    // Four sheets: one multi-line table, one misspelled statement, one plain table and one view.
    // Together they exercise a failure and a view.
    SqlWorkbook::write(dir.file(QStringLiteral("SQL.XLS")),
                       {{QStringLiteral("a_ok"), {QStringLiteral("create table a_ok ("), QStringLiteral("  code varchar(10)"),
                                                  QStringLiteral(")")},
                         {}},
                        {QStringLiteral("b_bad"), {QStringLiteral("create tabel b_bad (code int)")}, {}},
                        {QStringLiteral("c_ok"), {QStringLiteral("create table c_ok (code int)")}, {}},
                        {QStringLiteral("xyzview"), {QStringLiteral("create view xyzview as select code from a_ok")}, {}}});
    TempDir templates;
    const QString small = templates.file(QStringLiteral("small.mdb"));
    // The template holds a_ok with 2 rows, c_ok with 1 row and a view, and has no b_bad table.
    db::sqlite::createFile(small, QStringLiteral("quivermantle"));
    {
        db::Connection t(connstr::accessClosed(small, QStringLiteral("quivermantle")));
        t.open();
        t.executeBatch(QStringLiteral("create table a_ok (code varchar(10)); insert into a_ok values ('x'), ('y');"
                                      "create table c_ok (code int); insert into c_ok values (1);"
                                      "create view xyzview as select code from a_ok;"));
    }
    setIni(QStringLiteral("TemplatePath"), small);

    const Names n = names();
    whenModal([&](QWidget *w) {
        auto *wizard = qobject_cast<Tw_AccountSQLServerCreate *>(w);
        closeAfter(w);
        ASSERT_TRUE(toPage4(w, n));
        ui.messages.clear();
        click(w, "Button_down");
        ASSERT_EQ(wizard->currentPage(), 5);
        // One failure message quotes the bad statement, and the success message still follows, so
        // the scripts after b_bad ran.
        ASSERT_EQ(ui.messages.size(), 2u);
        EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("执行失败!\r")));
        EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("tabel")));
        EXPECT_EQ(ui.messages[1].text, QStringLiteral("执行成功!"));
        EXPECT_TRUE(wizard->Gauge_CreateTable->isHidden());
        // The gauge is hidden once the run ends, and stands at 4, one step for each of the four
        // sheets.
        EXPECT_EQ(wizard->Gauge_CreateTable->value(), 4);
        QStringList listed;
        for (int i = 0; i < wizard->ListBox_Table->count(); ++i)
            listed << wizard->ListBox_Table->item(i)->text();
        // Every sheet is listed with a trailing "$", the failed one included.
        EXPECT_EQ(listed, QStringList({"a_ok$", "b_bad$", "c_ok$", "xyzview$"}));

        ui.messages.clear();
        click(w, "Button_down");
        EXPECT_EQ(wizard->currentPage(), 6);
        // b_bad is missing on both sides: its failure is the only message
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("b_bad")));
        // Page 5's gauge also has one step for each listed sheet, so it reaches 4.
        EXPECT_EQ(wizard->Gauge_Data->maximum(), 4);
        EXPECT_EQ(wizard->Gauge_Data->value(), 4);
        EXPECT_FALSE(wizard->Label_data->isHidden());  // its page is no longer shown
        EXPECT_EQ(wizard->Label_data->text(), QStringLiteral("正在建立系统初始数据，请稍候...3"));
        click(w, "Button_down");
    });
    ASSERT_TRUE(runServerAccountWizard(nullptr));
    db::Connection owner = ownerConnection(n);
    owner.open();
    EXPECT_EQ(count(owner, QStringLiteral("a_ok")), 2);
    EXPECT_EQ(count(owner, QStringLiteral("c_ok")), 1);
    // The view returns a_ok's 2 rows, which shows it was created by its script and not filled from
    // the template.
    EXPECT_EQ(count(owner, QStringLiteral("xyzview")), 2);
}

TEST_F(ServerWizard, MissingWorkbookAndTemplateKeepTheirPages)
{
    if (!pg)
        return;
    setIni(QStringLiteral("TemplatePath"), QString());
    IniFile(dir.file(QStringLiteral("ltSystem.Ini"))).writeString(QStringLiteral("Other"), QStringLiteral("x"), QStringLiteral("y"));
    const Names n = names();
    whenModal([&](QWidget *w) {
        auto *wizard = qobject_cast<Tw_AccountSQLServerCreate *>(w);
        closeAfter(w);
        ASSERT_TRUE(toPage4(w, n));
        ui.messages.clear();
        // A box of blanks, a missing file and finally the real workbook are tried in turn. Only
        // the last one leaves page 4.
        type(w, "dxButtonEdit_Excel", QStringLiteral("  "));
        click(w, "Button_down");
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("请选择SQL源文件!"));
        type(w, "dxButtonEdit_Excel", dir.file(QStringLiteral("NONE.XLS")));
        click(w, "Button_down");
        EXPECT_EQ(ui.lastMessage(), QStringLiteral("SQL源文件不存在!"));
        EXPECT_EQ(wizard->currentPage(), 4);
        type(w, "dxButtonEdit_Excel", dir.file(QStringLiteral("SQL.XLS")));
        click(w, "Button_down");
        ASSERT_EQ(wizard->currentPage(), 5);
        EXPECT_EQ(wizard->dxButtonEdit_FileName->text(), QString());  // an empty TemplatePath
        ui.messages.clear();
        // The empty TemplatePath leaves page 5 with the not-found message and the focus in the
        // file box.
        click(w, "Button_down");
        EXPECT_EQ(ui.messageTexts(), QStringList{QStringLiteral("系统初始数据模板文件不存在!")});
        EXPECT_EQ(wizard->currentPage(), 5);
        EXPECT_EQ(wizard->focusWidget(), wizard->dxButtonEdit_FileName);
        // The template button puts the chosen file into the box.
        ui.answerFile(templateFile());
        find<QAction>(w, QStringLiteral("dxButtonEdit_FileName_Button"))->trigger();
        EXPECT_EQ(ui.fileDialogs.back().filter, QStringLiteral("mdb Files(*.mdb)|*.mdb"));
        EXPECT_EQ(wizard->dxButtonEdit_FileName->text(), templateFile());
    });
    // The wizard never finished, so it returns nothing.
    EXPECT_FALSE(runServerAccountWizard(nullptr));
    EXPECT_TRUE(allModalsServed());
}

// While page 5 copies, a further "下一步>" does nothing and "取消" closes the wizard
// when the copy has ended.
TEST_F(ServerWizard, PageFiveCannotBeEnteredTwiceAndCancelWaitsForIt)
{
    if (!pg)
        return;
    const Names n = names();
    bool inside = false, reentered = false, pressed = false;
    Tw_AccountSQLServerCreate *wizard = nullptr;
    // The hook runs while the wizard processes events during page 5's copy. It presses forward and
    // cancel only once; inside marks a nested call.
    ui.onProcessEvents = [&] {
        if (!wizard || wizard->currentPage() != 5 || pressed)
            return;
        if (inside)
            reentered = true;
        inside = true;
        pressed = true;
        wizard->Button_down->click();
        wizard->Button_cancel->click();
        // Cancel during the copy must not close the window yet.
        EXPECT_TRUE(wizard->isVisible());
        inside = false;
    };
    whenModal([&](QWidget *w) {
        wizard = qobject_cast<Tw_AccountSQLServerCreate *>(w);
        closeAfter(w);
        ASSERT_TRUE(toPage4(w, n));
        click(w, "Button_down");
        ASSERT_EQ(wizard->currentPage(), 5);
        click(w, "Button_down");
        // Once the copy ends the wizard moves to page 6, and the earlier Cancel then closes it.
        EXPECT_EQ(wizard->currentPage(), 6);
        EXPECT_FALSE(wizard->isVisible());
    });
    EXPECT_FALSE(runServerAccountWizard(nullptr));
    ui.onProcessEvents = nullptr;
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(reentered);
    db::Connection owner = ownerConnection(n);
    owner.open();
    db::Connection source(connstr::accessClosed(templateFile(), QStringLiteral("quivermantle")));
    source.open();
    // All of dm_cklx's rows arrived, so the copy ran to the end despite Cancel.
    EXPECT_EQ(count(owner, QStringLiteral("dm_cklx")), count(source, QStringLiteral("dm_cklx")));
}

}  // namespace
