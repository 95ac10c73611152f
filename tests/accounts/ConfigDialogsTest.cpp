// Loading and changing registrations through their dialogs, and the check on OK.

#include "support/AccountFixtures.h"
#include "WindowDriver.h"
#include "accounts/AccountConfig.h"
#include "accounts/AccountManager.h"
#include "accounts/ui/AccountConfigDialog.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Exercises the account registration rules and commands: checkAccountConfig's checks on required
// entries, characters, lengths and the trial connection; the load and change dialogs, driven by
// whenModal callbacks; and what each command writes to the settings file and the account table.
// Tests queue file, password and message answers on the installation's ui stub, press a window
// button and let the callback fill and confirm the modal dialog, then read sections, keys and
// values back through IniFile. AccountManager is also used without a window, to show the commands
// refuse bad input themselves and re-read the name list from the file.
QString emptyDatabase(const Installation &inst, const QString &name)
{
    const QString path = inst.file("database/" + name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);  // an empty file is an empty database
    return path;
}

// Keys of a section in the order the file holds them; tests compare whole lists, so the order the
// commands write keys in is checked too.
QStringList keysOf(const Installation &inst, const QString &section)
{
    return IniFile(inst.settings().path()).keys(section);
}

// Keys of an Access registration in file order; backup and connection keys, when an account has
// them, are expected after these.
const QStringList accessKeys = {"Database", "Provider", "Persist Security Info", "Jet OLEDB:Database Password",
                                "Data Source", "DefaultUser"};
// Keys of a server registration in file order.
const QStringList serverKeys = {"Database", "Provider", "Persist Security Info", "User ID", "Password",
                                "Initial Catalog", "Data Source", "Use Procedure for Prepare", "Auto Translate",
                                "Packet Size"};

// Builds an Access configuration; sqlServer is left as default-constructed, while serverConfig
// sets it to true.
AccountConfig accessConfig(const QString &name, const QString &path)
{
    AccountConfig c;
    c.name = name;
    c.path = path;
    return c;
}

AccountConfig serverConfig(const QString &name, const QString &server, const QString &database, const QString &user)
{
    AccountConfig c;
    c.sqlServer = true;
    c.name = name;
    c.server = server;
    c.database = database;
    c.user = user;
    return c;
}

}  // namespace

TEST(ConfigCheck, RequiredEntriesAndTrialConnection)
{
    Installation inst;
    const QString good = emptyDatabase(inst, "good.mdb");
    // 4096 bytes of 'x' make a file that exists and is not empty but is no database, so it passes
    // the path checks and fails only at the trial connection.
    const QString notDatabase = inst.file("database/text.mdb");
    {
        QFile f(notDatabase);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(4096, 'x'));
    }
    const QString failed = QStringLiteral("数据库联接失败!\r");
    struct Case {
        AccountConfig config;
        QString message;  // a prefix for the connection failures
        // objectName of the control the check points the dialog's focus to.
        QString focus;
    };
    // Each case breaks one rule: a missing name; an empty, absent or directory path; a file that
    // is no database; for servers each empty field in turn; and a server entry that nothing
    // answers.
    const Case cases[] = {
        {accessConfig("", good), QStringLiteral("请输入帐套名称!"), "dxEdit_AccountName"},
        {accessConfig("a", ""), QStringLiteral("请选择帐套文件路径!"), "dxButtonEdit_AccountPath"},
        {accessConfig("a", inst.file("database/none.mdb")), QStringLiteral("请选择帐套文件路径!"), "dxButtonEdit_AccountPath"},
        {accessConfig("a", inst.file("database")), QStringLiteral("请选择帐套文件路径!"), "dxButtonEdit_AccountPath"},
        {accessConfig("a", notDatabase), failed, "dxButtonEdit_AccountPath"},
        {serverConfig("", "srv", "db", "u"), QStringLiteral("请输入帐套名称!"), "dxEdit_AccountName1"},
        {serverConfig("a", "", "db", "u"), QStringLiteral("请输入数据库服务器名!"), "dxEdit_ServerName"},
        {serverConfig("a", "srv", "", "u"), QStringLiteral("请输入数据库名!"), "dxEdit_DatabaseName"},
        {serverConfig("a", "srv", "db", ""), QStringLiteral("请输入用户名!"), "dxEdit_UserName"},
        {serverConfig("a", "127.0.0.1,1", "db", "u"), failed, "dxEdit_ServerName"},
    };
    // One connection is reused for every case; after each check it must be closed, whether the
    // check failed early, failed to connect or passed.
    db::Connection trial;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString() + " " + c.focus.toStdString());
        const std::optional<ConfigProblem> problem = checkAccountConfig(c.config, trial);
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->message.startsWith(c.message));
        if (c.message == failed) {
            // Something must follow the prefix: the driver's own reason.
            EXPECT_GT(problem->message.size(), failed.size());
        }
        EXPECT_EQ(problem->control, c.focus);
        EXPECT_FALSE(trial.isOpen());
    }
    // The empty file passes every rule and the trial connection, so no problem is returned and the
    // trial is closed again.
    EXPECT_FALSE(checkAccountConfig(accessConfig("a", good), trial));
    EXPECT_FALSE(trial.isOpen());
}

TEST(LoadCommand, RegistersAnAccessFileAfterTheDialogsCheck)
{
    Installation inst;
    inst.registerAccess("old", emptyDatabase(inst, "old.mdb"));
    // The second argument sets the default account; the test later shows that adding an account
    // leaves old as the default.
    inst.writeAccountList({"old"}, "old");
    const QString file = emptyDatabase(inst, "new.mdb");
    const QString notDatabase = inst.file("database/text.mdb");
    {
        QFile f(notDatabase);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(4096, 'x'));
    }
    ManagerWindow w;
    bool checked = false;
    // The callback runs when the next modal dialog opens and drives the load dialog while the
    // press below waits for it to close.
    whenModal([&](QWidget *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("加载帐套"));
        EXPECT_EQ(find<QPushButton>(dialog, "BitBtn_ok")->text(), QStringLiteral("确信[&O]"));
        EXPECT_EQ(find<QPushButton>(dialog, "BitBtn_cancel")->text(), QStringLiteral("取消[&C]"));
        auto *pages = find<QStackedWidget>(dialog, "Notebook1");
        // The server page is shown first; choosing Access switches the stacked page.
        EXPECT_TRUE(find<QRadioButton>(dialog, "RadioButton_SQLServer")->isChecked());
        EXPECT_TRUE(find<QRadioButton>(dialog, "RadioButton_Access")->isEnabled());
        EXPECT_EQ(pages->currentWidget()->objectName(), "SQLServer");
        choose(dialog, "RadioButton_Access");
        EXPECT_EQ(pages->currentWidget()->objectName(), "Access");
        EXPECT_EQ(find<QLineEdit>(dialog, "dxEdit_AccountName")->maxLength(), 100);

        // Enter moves on from the name to the path.
        auto *name = find<QLineEdit>(dialog, "dxEdit_AccountName");
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_EQ(dialog->focusWidget()->objectName(), "dxButtonEdit_AccountPath");
        EXPECT_TRUE(dialog->isVisible());

        // A file that is no database: the message and the dialog stays, focus on the path.
        setText(dialog, "dxEdit_AccountName", QStringLiteral("  新帐套 "));
        inst.ui.answerFile(notDatabase);
        // Triggering the path box's button action opens the file dialog, which returns the queued
        // file and fills the path box.
        find<QLineEdit>(dialog, "dxButtonEdit_AccountPath")->findChild<QAction *>("dxButtonEdit_AccountPath_Button")->trigger();
        EXPECT_EQ(inst.ui.fileDialogs.back().filter, "mdb Files(*.mdb)|*.mdb");
        EXPECT_EQ(find<QLineEdit>(dialog, "dxButtonEdit_AccountPath")->text(), notDatabase);
        // Focus is moved away first so the check's move back to the path box can be seen.
        find<QLineEdit>(dialog, "dxEdit_AccountName")->setFocus();
        click(dialog, "BitBtn_ok");
        EXPECT_TRUE(inst.ui.lastMessage().startsWith(QStringLiteral("数据库联接失败!\r")));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->focusWidget()->objectName(), "dxButtonEdit_AccountPath");

        setText(dialog, "dxButtonEdit_AccountPath", " " + file + " ");
        click(dialog, "BitBtn_ok");
        checked = true;
    });
    w.press("dxBarLargeButton_Add");
    EXPECT_TRUE(checked);
    EXPECT_TRUE(allModalsServed());

    // The new account is appended as record 1 and becomes current.
    ASSERT_EQ(w.table().recordCount(), 2);
    const AccountRecord row = w.table().record(1);
    EXPECT_EQ(w.table().recNo(), 1);
    EXPECT_EQ(row.name, QStringLiteral("新帐套"));
    EXPECT_EQ(row.path, file);
    EXPECT_EQ(row.type, "Microsoft Access");
    EXPECT_EQ(row.status, QStringLiteral("就绪"));
    // init stays empty until the account has been tested.
    EXPECT_EQ(row.init, "");
    EXPECT_EQ(inst.value("Account", "Name"), QStringLiteral("old,新帐套"));
    EXPECT_EQ(inst.value("Account", "Default"), "old");
    EXPECT_EQ(keysOf(inst, QStringLiteral("新帐套")), accessKeys);
    EXPECT_EQ(inst.value(QStringLiteral("新帐套"), "Data Source"), file);
    // Ready but not known to be initialised: backup, compaction, import.
    EXPECT_TRUE(w.button("dxBarLargeButton_Zip")->isEnabled());
    EXPECT_FALSE(w.button("dxBarLargeButton_Init")->isEnabled());
}

TEST(LoadCommand, RefusesANameTakenInAnyCaseAndWritesNothing)
{
    Installation inst;
    const QString file = emptyDatabase(inst, "a.mdb");
    inst.registerAccess("Alpha", file);
    inst.writeAccountList({"Alpha"});
    ManagerWindow w;
    whenModal([&](QWidget *dialog) {
        choose(dialog, "RadioButton_Access");
        // ALPHA differs from the registered Alpha only in case, which is enough for the refusal.
        setText(dialog, "dxEdit_AccountName", "ALPHA");
        setText(dialog, "dxButtonEdit_AccountPath", file);
        click(dialog, "BitBtn_ok");
    });
    w.press("dxBarLargeButton_Add");
    EXPECT_EQ(inst.ui.messageTexts(), QStringList({QStringLiteral("对不起,该帐套名称已存在!")}));
    EXPECT_EQ(w.table().recordCount(), 1);
    // Only Alpha and Account are in the file, so nothing was written for the refused name.
    EXPECT_EQ(inst.sections(), QStringList({"Alpha", "Account"}));

    // Cancel writes nothing either.
    whenModal([&](QWidget *dialog) { click(dialog, "BitBtn_cancel"); });
    w.press("dxBarLargeButton_Add");
    EXPECT_EQ(w.table().recordCount(), 1);
}

// Two programs with the registry read at their start: each change goes to the name list
// as the file holds it, so neither loses what the other registered.
TEST(LoadCommand, TwoManagersKeepEachOthersRegistrations)
{
    Installation inst;
    const QString file = emptyDatabase(inst, "a.mdb");
    inst.registerAccess("old", file);
    inst.registerAccess("other", file);
    inst.writeAccountList({"old", "other"}, "old");
    // Each manager has its own table and workspace; both load the list before either changes it,
    // so each holds a copy the other's changes never reach.
    AccountTable tables[2];
    AccountWorkspace workspaces[2];
    AccountManager first(tables[0], workspaces[0]);
    AccountManager second(tables[1], workspaces[1]);
    first.loadTable();
    second.loadTable();

    EXPECT_TRUE(first.addAccount(accessConfig("X", file)));
    // Y is added by a manager whose table never saw X; the name list in the file keeps both.
    EXPECT_TRUE(second.addAccount(accessConfig("Y", file)));
    EXPECT_FALSE(second.addAccount(accessConfig("x", emptyDatabase(inst, "b.mdb"))));  // listed by the first
    EXPECT_EQ(inst.ui.messageTexts(), QStringList({QStringLiteral("对不起,该帐套名称已存在!")}));
    // The refused second x did not overwrite X's data source.
    EXPECT_EQ(inst.value("X", "Data Source"), file);
    // Renaming Y to Y2 works from the second manager, while renaming it to X is refused because
    // the file lists X.
    EXPECT_TRUE(second.changeAccount(accessConfig("Y2", file)));
    EXPECT_FALSE(second.changeAccount(accessConfig("X", file)));
    first.setOperatorConfirmation([] { return true; });
    inst.ui.answerMessages({1, 2});  // delete, but keep the file
    // first() makes old, the first record, current in the first manager's table.
    tables[0].first();
    first.deleteAccount();  // "old", the default account
    // The file keeps X and Y2 and loses only old; the default is emptied because old was the
    // default account.
    EXPECT_EQ(inst.value("Account", "Name"), "other,X,Y2");
    EXPECT_EQ(inst.value("Account", "Default"), "");
    // The second manager's table is not refreshed by the first's delete: it still lists old, lacks
    // X, and shows its own rename to Y2.
    EXPECT_EQ(tables[1].names(), QStringList({"old", "other", "Y2"}));
}

TEST(LoadCommand, RegistersAServerDatabaseAndCreatesTheSettingsFile)
{
    Installation inst;
    std::unique_ptr<PgAccount> pg = PgAccount::create(Content::Empty);
    if (!pg)
        return;
    ManagerWindow w;
    whenModal([&](QWidget *dialog) {
        setText(dialog, "dxEdit_AccountName1", "srv");
        setText(dialog, "dxEdit_ServerName", pg->server);
        setText(dialog, "dxEdit_DatabaseName", pg->database);
        setText(dialog, "dxEdit_UserName", pg->user);
        // A wrong password fails the trial connection; the dialog stays open with focus on the
        // server name, and the right password then lets OK register.
        setText(dialog, "dxEdit_Password", "wrong");
        EXPECT_EQ(find<QLineEdit>(dialog, "dxEdit_Password")->echoMode(), QLineEdit::Password);
        click(dialog, "BitBtn_ok");
        EXPECT_TRUE(inst.ui.lastMessage().startsWith(QStringLiteral("数据库联接失败!\r")));
        EXPECT_EQ(dialog->focusWidget()->objectName(), "dxEdit_ServerName");
        setText(dialog, "dxEdit_Password", pg->password);
        click(dialog, "BitBtn_ok");
    });
    w.press("dxBarLargeButton_Add");
    ASSERT_EQ(w.table().recordCount(), 1);
    const AccountRecord row = w.table().current();
    // The type column reads MSSQL and the path column holds the server entry.
    EXPECT_EQ(row.type, "MSSQL");
    EXPECT_EQ(row.path, pg->server);
    EXPECT_EQ(row.server, pg->server);
    EXPECT_EQ(row.database, pg->database);
    EXPECT_EQ(row.username, pg->user);
    EXPECT_EQ(row.password, pg->password);
    EXPECT_EQ(row.status, QStringLiteral("就绪"));
    // The account's section is written ahead of the Account list section.
    EXPECT_EQ(inst.sections(), QStringList({"srv", "Account"}));
    EXPECT_EQ(keysOf(inst, "srv"), serverKeys);
    EXPECT_EQ(inst.value("srv", "Password"), pg->password);
    EXPECT_EQ(inst.value("Account", "Name"), "srv");
}

TEST(ChangeCommand, AccessRenameMovesTheSectionWithItsBackupRecord)
{
    Installation inst;
    const QString a = emptyDatabase(inst, "a.mdb");
    const QString moved = emptyDatabase(inst, "moved.mdb");
    inst.registerAccess("x", a);
    // DefaultUser and the backup keys are written to A so the rename can be seen to carry them to
    // B.
    inst.settings().writeAccessRegistration("A", a, QStringLiteral("[01]张三"));
    inst.settings().writeBackupKeys("A", "2004-03-05 14:07:09", "/b/a.bck");
    inst.writeAccountList({"x", "A"}, "A");
    ManagerWindow w;
    w.select(1);
    // init is set by hand so the test can see that the change keeps it.
    w.table().setValue("init", QStringLiteral("未初始化"));
    whenModal([&](QWidget *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("修改帐套配置"));
        EXPECT_EQ(find<QPushButton>(dialog, "BitBtn_ok")->text(), QStringLiteral("确信(&O)"));
        EXPECT_EQ(find<QPushButton>(dialog, "BitBtn_cancel")->text(), QStringLiteral("取消(&C)"));
        EXPECT_TRUE(find<QRadioButton>(dialog, "RadioButton_Access")->isChecked());
        // Both type choices are disabled when changing, so an account keeps its type.
        EXPECT_FALSE(find<QRadioButton>(dialog, "RadioButton_Access")->isEnabled());
        EXPECT_FALSE(find<QRadioButton>(dialog, "RadioButton_SQLServer")->isEnabled());
        EXPECT_EQ(find<QStackedWidget>(dialog, "Notebook1")->currentWidget()->objectName(), "Access");
        EXPECT_EQ(find<QLineEdit>(dialog, "dxEdit_AccountName")->text(), "A");
        EXPECT_EQ(find<QLineEdit>(dialog, "dxButtonEdit_AccountPath")->text(), a);
        setText(dialog, "dxEdit_AccountName", "B");
        setText(dialog, "dxButtonEdit_AccountPath", moved);
        click(dialog, "BitBtn_ok");
    });
    w.press("dxBarLargeButton_Modify");
    EXPECT_TRUE(allModalsServed());
    // A's section is gone, and B is written after Account with the Access keys followed by the
    // backup keys.
    EXPECT_EQ(inst.sections(), QStringList({"x", "Account", "B"}));
    EXPECT_EQ(keysOf(inst, "B"), accessKeys + QStringList({"LastBackupTime", "BackupFilePath"}));
    EXPECT_EQ(inst.value("B", "Data Source"), moved);
    EXPECT_EQ(inst.value("B", "DefaultUser"), QStringLiteral("[01]张三"));
    EXPECT_EQ(inst.value("B", "LastBackupTime"), "2004-03-05 14:07:09");
    EXPECT_EQ(inst.value("B", "BackupFilePath"), "/b/a.bck");
    EXPECT_EQ(inst.value("Account", "Name"), "x,B");
    EXPECT_EQ(inst.value("Account", "Default"), "");  // the default account was renamed
    const AccountRecord row = w.table().current();
    EXPECT_EQ(row.name, "B");
    EXPECT_EQ(row.path, moved);
    EXPECT_EQ(row.status, QStringLiteral("就绪"));
    EXPECT_EQ(row.init, QStringLiteral("未初始化"));
    EXPECT_EQ(row.lastbackuptime, "2004-03-05 14:07:09");

    // An account without a backup gets no backup keys.
    w.select(0);
    whenModal([&](QWidget *dialog) {
        setText(dialog, "dxEdit_AccountName", "y");
        click(dialog, "BitBtn_ok");
    });
    w.press("dxBarLargeButton_Modify");
    EXPECT_EQ(keysOf(inst, "y"), accessKeys);
}

TEST(ChangeCommand, ServerRenameKeepsTheOldSectionUnlistedAndTakesTheBackupRecord)
{
    Installation inst;
    std::unique_ptr<PgAccount> pg = PgAccount::create(Content::Empty);
    if (!pg)
        return;
    // Registered with the password old, which the change below replaces with the working one.
    inst.registerServer("A", pg->user, "old", pg->database, pg->server);
    inst.settings().writeBackupKeys("A", "2004-03-05 14:07:09", "/b/a.bck");
    inst.registerAccess("x", "/x.mdb");
    inst.writeAccountList({"A", "x"}, "x");
    ManagerWindow w;
    whenModal([&](QWidget *dialog) {
        EXPECT_TRUE(find<QRadioButton>(dialog, "RadioButton_SQLServer")->isChecked());
        EXPECT_EQ(find<QStackedWidget>(dialog, "Notebook1")->currentWidget()->objectName(), "SQLServer");
        EXPECT_EQ(find<QLineEdit>(dialog, "dxEdit_AccountName1")->text(), "A");
        EXPECT_EQ(find<QLineEdit>(dialog, "dxEdit_ServerName")->text(), pg->server);
        EXPECT_EQ(find<QLineEdit>(dialog, "dxEdit_DatabaseName")->text(), pg->database);
        EXPECT_EQ(find<QLineEdit>(dialog, "dxEdit_UserName")->text(), pg->user);
        EXPECT_EQ(find<QLineEdit>(dialog, "dxEdit_Password")->text(), "old");
        setText(dialog, "dxEdit_AccountName1", "B");
        setText(dialog, "dxEdit_Password", pg->password);
        click(dialog, "BitBtn_ok");
    });
    w.press("dxBarLargeButton_Modify");
    // Unlike the Access rename, A's section stays in the file with its old password and backup
    // keys; only the name list drops A, with B put in its place ahead of x.
    EXPECT_EQ(inst.sections(), QStringList({"A", "x", "Account", "B"}));
    EXPECT_EQ(inst.value("A", "Password"), "old");
    EXPECT_EQ(inst.value("A", "LastBackupTime"), "2004-03-05 14:07:09");
    EXPECT_EQ(keysOf(inst, "B"), serverKeys + QStringList({"LastBackupTime", "BackupFilePath"}));
    EXPECT_EQ(inst.value("B", "LastBackupTime"), "2004-03-05 14:07:09");
    EXPECT_EQ(inst.value("B", "Password"), pg->password);
    EXPECT_EQ(inst.value("Account", "Name"), "B,x");
    EXPECT_EQ(inst.value("Account", "Default"), "x");
    EXPECT_EQ(w.table().current().password, pg->password);
    EXPECT_EQ(w.table().current().status, QStringLiteral("就绪"));
    EXPECT_TRUE(w.button("dxBarLargeButton_Backup")->isEnabled());

    // The same name again keeps the backup keys of the section.
    whenModal([&](QWidget *dialog) { click(dialog, "BitBtn_ok"); });
    // Keys written to B between queuing the callback and the press must survive an OK that keeps
    // the name.
    inst.settings().writeBackupKeys("B", "2005-01-01 00:00:00", "/b/b.bck");
    w.press("dxBarLargeButton_Modify");
    EXPECT_EQ(inst.value("B", "LastBackupTime"), "2005-01-01 00:00:00");
}

// 联接设置 beside the server's name: the settings the account has, changed in their own
// dialog, kept after the registration; 测试 then says what answered.
TEST(ChangeCommand, ServerConnectionSettingsAreOfferedAndKept)
{
    Installation inst;
    std::unique_ptr<PgAccount> pg = PgAccount::create(Content::Template);
    if (!pg)
        return;
    inst.registerServer("A", *pg);
    // Two options are written straight into A's section: the options dialog must show the timeout,
    // and MultiSubnetFailover, which that dialog does not set, must survive the change.
    IniFile(inst.settings().path()).writeString("A", "Connection Timeout", "7");
    IniFile(inst.settings().path()).writeString("A", "MultiSubnetFailover", "yes");
    inst.writeAccountList({"A"}, "A");
    ManagerWindow w;
    whenModal([&](QWidget *dialog) {
        // A nested callback serves the options dialog that Button_ConnectOptions opens inside the
        // change dialog.
        whenModal([&](QWidget *options) {
            EXPECT_EQ(options->windowTitle(), QStringLiteral("联接设置"));
            EXPECT_EQ(find<QSpinBox>(options, "SpinEdit_ConnectTimeout")->value(), 7);
            // With no Encrypt key in the section, the combo shows the entry whose data is an empty
            // string.
            EXPECT_EQ(find<QComboBox>(options, "ComboBox_Encrypt")->currentData().toString(), "");
            EXPECT_FALSE(find<QCheckBox>(options, "CheckBox_TrustServerCertificate")->isChecked());
            auto *encrypt = find<QComboBox>(options, "ComboBox_Encrypt");
            encrypt->setCurrentIndex(encrypt->findData("no"));
            setText(options, "dxEdit_FailoverPartner", "127.0.0.1,1");
            // A checked ReadOnlyBackup is stored as ApplicationIntent=ReadOnly.
            find<QCheckBox>(options, "CheckBox_ReadOnlyBackup")->setChecked(true);
            click(options, "BitBtn_ok");
        });
        click(dialog, "Button_ConnectOptions");
        click(dialog, "BitBtn_ok");
    });
    w.press("dxBarLargeButton_Modify");
    EXPECT_TRUE(allModalsServed());
    // MultiSubnetFailover keeps its place after the server keys, the options dialog's keys follow,
    // and Connection Timeout is gone, its value 7 now under Connect Timeout.
    EXPECT_EQ(keysOf(inst, "A"), serverKeys + QStringList({"MultiSubnetFailover", "Encrypt", "Failover Partner",
                                                           "ApplicationIntent", "Connect Timeout"}));
    EXPECT_EQ(inst.value("A", "Encrypt"), "no");
    EXPECT_EQ(inst.value("A", "Failover Partner"), "127.0.0.1,1");
    EXPECT_EQ(inst.value("A", "ApplicationIntent"), "ReadOnly");
    EXPECT_EQ(inst.value("A", "Connect Timeout"), "7");
    // The row's options join the settings as key=value pairs separated by semicolons, in this
    // order.
    EXPECT_EQ(w.table().current().options,
              "Encrypt=no;Failover Partner=127.0.0.1,1;MultiSubnetFailover=yes;ApplicationIntent=ReadOnly;Connect Timeout=7");

    w.press("dxBarLargeButton_Connect");
    EXPECT_EQ(w.table().current().status, QStringLiteral("就绪")) << inst.ui.messageTexts().join("|").toStdString();
    EXPECT_EQ(w.table().current().init, QStringLiteral("未初始化"));
    auto *label = w.window->findChild<QLabel *>("Label_Connection");
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->isVisibleTo(w.window));
    // The label shows the account, the server entry and then what answered the test connection.
    EXPECT_EQ(label->text(), "A：" + pg->server + QStringLiteral(" 应答：主服务器，未加密")) << label->text().toStdString();
}

TEST(ChangeCommand, RefusesTheNameOfAnotherAccount)
{
    Installation inst;
    const QString a = emptyDatabase(inst, "a.mdb");
    inst.registerAccess("one", a);
    inst.registerAccess("two", a);
    inst.writeAccountList({"one", "two"});
    ManagerWindow w;
    w.select(1);
    whenModal([&](QWidget *dialog) {
        // ONE matches the other account's name one in another case, so the rename is refused and
        // neither the file nor the table changes.
        setText(dialog, "dxEdit_AccountName", "ONE");
        click(dialog, "BitBtn_ok");
    });
    w.press("dxBarLargeButton_Modify");
    EXPECT_EQ(inst.ui.messageTexts(), QStringList({QStringLiteral("对不起,该帐套名称已存在!")}));
    EXPECT_EQ(inst.sections(), QStringList({"one", "two", "Account"}));
    EXPECT_EQ(w.table().names(), QStringList({"one", "two"}));

    // Its own name in another case is no conflict.
    whenModal([&](QWidget *dialog) {
        setText(dialog, "dxEdit_AccountName", "TWO");
        click(dialog, "BitBtn_ok");
    });
    w.press("dxBarLargeButton_Modify");
    EXPECT_EQ(w.table().names(), QStringList({"one", "TWO"}));
    // The changed case reaches the name list in the file as typed.
    EXPECT_EQ(inst.value("Account", "Name"), "one,TWO");
}

// A name or value the settings file cannot hold is refused by every dialog that names an
// account, with a message and the focus on the box, before any connection is tried.
TEST(ConfigCheck, NamesAndValuesTheSettingsCannotHold)
{
    Installation inst;
    const QString good = emptyDatabase(inst, "good.mdb");
    const QString lineBreak = emptyDatabase(inst, "a\nb.mdb");
    // Wider than the account table's field (100 GBK bytes), which would cut it.
    QDir().mkpath(inst.file("database/" + QString(60, 'd')));
    const QString longPath = emptyDatabase(inst, QString(60, 'd') + "/" + QString(40, 'f') + ".mdb");
    const QString longName(51, QChar(0x7532));  // 102 bytes
    AccountConfig password = serverConfig("a", "127.0.0.1,1", "db", "u");
    // A carriage return in the password is enough; the server entry is one nothing answers, but
    // these rules are checked before any connection.
    password.password = "p\rw";
    // Each case breaks one rule of the settings file: a comma, bracket or = in a name, a reserved
    // section name, a line break, a character with no GBK form, a NUL, or a name or path over the
    // 100-byte limit.
    const struct {
        AccountConfig config;
        QString says;
        QString focus;
    } cases[] = {
        {accessConfig("a,b", good), QStringLiteral("帐套名称不能含有"), "dxEdit_AccountName"},
        {accessConfig("[a]", good), QStringLiteral("帐套名称不能含有"), "dxEdit_AccountName"},
        {accessConfig("SYSTEMCONFIG", good), QStringLiteral("帐套名称不能是"), "dxEdit_AccountName"},
        {accessConfig("a", lineBreak), QStringLiteral("帐套路径不能含有回车"), "dxButtonEdit_AccountPath"},
        {accessConfig(longName, good), QStringLiteral("帐套名称太长"), "dxEdit_AccountName"},
        {accessConfig("a", longPath), QStringLiteral("帐套路径太长"), "dxButtonEdit_AccountPath"},
        {serverConfig(longName, "127.0.0.1,1", "db", "u"), QStringLiteral("帐套名称太长"), "dxEdit_AccountName1"},
        {serverConfig("x=y", "127.0.0.1,1", "db", "u"), QStringLiteral("帐套名称不能含有"), "dxEdit_AccountName1"},
        {serverConfig("Account", "127.0.0.1,1", "db", "u"), QStringLiteral("帐套名称不能是"), "dxEdit_AccountName1"},
        {serverConfig("a", "127.0.0.1,1\n[x]", "db", "u"), QStringLiteral("数据库服务器名不能含有"), "dxEdit_ServerName"},
        {serverConfig("a", "127.0.0.1,1", QStringLiteral("db😀"), "u"), QStringLiteral("数据库名含有GBK"), "dxEdit_DatabaseName"},
        {serverConfig("a", "127.0.0.1,1", "db", QString("u") + QChar(0)), QStringLiteral("用户名不能含有"), "dxEdit_UserName"},
        {password, QStringLiteral("用户口令不能含有"), "dxEdit_Password"},
    };
    db::Connection trial;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says.toStdString());
        const std::optional<ConfigProblem> problem = checkAccountConfig(c.config, trial);
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->message.startsWith(c.says)) << problem->message.toStdString();
        // Focus goes to the box that holds the bad value, the server page's own name box for
        // server accounts.
        EXPECT_EQ(problem->control, c.focus);
    }
}

// The commands refuse such input on their own as well (the command line calls them
// without a dialog): nothing is added to the table or the file.
TEST(LoadCommand, CommandsRefuseWhatTheSettingsCannotHold)
{
    Installation inst;
    const QString file = emptyDatabase(inst, "a.mdb");
    inst.registerAccess("Alpha", file);
    inst.writeAccountList({"Alpha"});
    // The settings file's bytes before the calls; every refusal must leave them exactly the same.
    const QByteArray before = [&] {
        QFile f(inst.settings().path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    AccountTable table;
    AccountWorkspace workspace;
    AccountManager manager(table, workspace);
    manager.loadTable();
    EXPECT_FALSE(manager.addAccount(accessConfig("b,c", file)));
    EXPECT_FALSE(manager.addAccount(accessConfig("SystemConfig", file)));
    AccountConfig server = serverConfig("S", "h", "d", "u");
    server.password = "a\nb";
    EXPECT_FALSE(manager.addAccount(server));
    EXPECT_FALSE(manager.changeAccount(accessConfig("Alpha=2", file)));
    // newAccount is refused here as well; its message is one of the five checked below.
    EXPECT_FALSE(manager.newAccount("sample", false));
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.current().name, "Alpha");
    // Five refused calls give five messages, each about the name or the password.
    EXPECT_EQ(inst.ui.messageTexts().size(), 5);
    for (const QString &message : inst.ui.messageTexts())
        EXPECT_TRUE(message.startsWith(QStringLiteral("帐套名称")) || message.startsWith(QStringLiteral("用户口令")))
            << message.toStdString();
    QFile f(inst.settings().path());
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
}

TEST(NewAccountDialog, RefusesANameTheSettingsCannotHold)
{
    Installation inst;
    ManagerWindow w;
    whenModal([&](QWidget *dialog) {
        // Each name breaks one rule: a comma, the reserved name padded with spaces, a bracket, and
        // 51 two-byte characters over the length limit.
        for (const QString &name : {QString("a,b"), QString(" Account "), QString("x]"), QString(51, QChar(0x7532))}) {
            setText(dialog, "dxEdit_AccountName", name);
            click(dialog, "BitBtn_ok");
            EXPECT_TRUE(inst.ui.lastMessage().startsWith(QStringLiteral("帐套名称不能"))
                        || inst.ui.lastMessage().startsWith(QStringLiteral("帐套名称太长")))
                << inst.ui.lastMessage().toStdString();
            EXPECT_TRUE(dialog->isVisible());
            // After each refusal the dialog stays open and focus returns to the name box.
            EXPECT_EQ(dialog->focusWidget()->objectName(), "dxEdit_AccountName");
        }
        click(dialog, "BitBtn_cancel");
    });
    w.press("dxBarLargeButton_New");
    EXPECT_TRUE(allModalsServed());
    // Four refusals give four messages; the cancel adds none and no account is made.
    EXPECT_EQ(inst.ui.messageTexts().size(), 4);
    EXPECT_EQ(w.table().recordCount(), 0);
}

// An unreadable settings file is said, naming the file, and shows no account.
TEST(ManagerWindowLoad, UnreadableSettingsFileIsSaid)
{
    Installation inst;
    QFile::remove(inst.settings().path());
    ASSERT_TRUE(QFile::link("/proc/self/mem", inst.settings().path()));  // every read fails
    ManagerWindow w;
    EXPECT_EQ(w.table().recordCount(), 0);
    ASSERT_EQ(inst.ui.messageTexts().size(), 1);
    // The message names the settings file's path.
    EXPECT_TRUE(inst.ui.lastMessage().contains(inst.settings().path())) << inst.ui.lastMessage().toStdString();
}
