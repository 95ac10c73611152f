// The account manager window as the operator sees it: its tool bar and grid, the
// account test and the enabling of the commands.

#include "support/AccountFixtures.h"
#include "WindowDriver.h"
#include "core/Program.h"
#include "core/ui/WindowRegistry.h"
#include "grid/LayoutFiles.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/GridPreparation.h"
#include "platform/ConnectionString.h"
#include "shell/ui/Tw_Console_Main.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace fixtures;

// Each button in the table has four fields. name is the action's object name, caption is its text
// and hint is its tool tip. separatorBefore says whether one or more separator actions stand
// between this button and the one before it.
TEST(ManagerWindow, ToolBarAndGridAsDesigned)
{
    Installation inst;
    // The second argument is the default account, as NewAccountTest's prepare and its
    // Account/Default check show; the window is built only after this row is written, and the
    // grid's row 0 is checked at the end to hold it.
    inst.writeAccountList({QStringLiteral("演示帐套")}, QStringLiteral("演示帐套"));
    inst.registerAccess(QStringLiteral("演示帐套"), inst.file("database/sample.mdb"));
    // The window is created after the settings exist, so the one account is already in its table
    // when the tool bar and grid are inspected.
    ManagerWindow w;
    EXPECT_EQ(w.window->windowTitle(), QStringLiteral("帐套管理"));

    // Buttons in order, with a separator before 测试, 备份, 初始化, 升级 and 退出.
    struct Button {
        // The object name is compared with QAction::objectName, so it must match the name given to
        // the action, not the caption.
        const char *name;
        QString caption, hint;
        // This is true for 测试, 备份, 初始化, 升级 and 退出, as the table below lists.
        bool separatorBefore;
    };
    // The loop walks the bar's actions in this order, so a button added here must sit at the same
    // place on the bar, or every later row fails.
    const Button buttons[] = {
        {"dxBarLargeButton_New", QStringLiteral("新建"), QStringLiteral("新建帐套"), false},
        {"dxBarLargeButton_Modify", QStringLiteral("修改"), QStringLiteral("修改帐套配置"), false},
        {"dxBarLargeButton_Filter", QStringLiteral("删除"), QStringLiteral("删除帐套"), false},
        {"dxBarLargeButton_Add", QStringLiteral("加载"), QStringLiteral("加载帐套"), false},
        {"dxBarLargeButton_Connect", QStringLiteral("测试"), QStringLiteral("测试帐套状态与初始化情况"), true},
        {"dxBarLargeButton_Backup", QStringLiteral("备份"), QStringLiteral("备份"), true},
        {"dxBarLargeButton_Zip", QStringLiteral("压缩"), QStringLiteral("压缩帐套"), false},
        {"dxBarLargeButton_Init", QStringLiteral("初始化"), QStringLiteral("帐套初始化"), true},
        {"dxBarLargeButton_Clear", QStringLiteral("清理"), QStringLiteral("业务数据初始化"), false},
        {"dxBarLargeButton_Import", QStringLiteral("引入"), QStringLiteral("引入其他帐套数据"), false},
        {"dxBarLargeButton_Update", QStringLiteral("升级"), QStringLiteral("5.0版帐套升级"), true},
        {"dxBarLargeButton_Exit", QStringLiteral("退出"), QStringLiteral("退出"), true},
    };
    auto *bar = w.window->findChild<QToolBar *>();
    ASSERT_NE(bar, nullptr);
    // The bar is expected to be fixed in place.
    EXPECT_FALSE(bar->isMovable());
    QList<QAction *> actions = bar->actions();
    // at indexes the bar's action list. Before each expected button, any run of separators is
    // skipped and counted as one. Separators after the last button are never looked at.
    int at = 0;
    for (const Button &b : buttons) {
        bool separator = false;
        while (at < actions.size() && actions[at]->isSeparator()) {
            separator = true;
            ++at;
        }
        // This stops the test before indexing past the end when the bar has fewer real actions
        // than the table. For example, a bar missing 退出 stops at that row.
        ASSERT_LT(at, actions.size());
        QAction *a = actions[at++];
        EXPECT_EQ(a->objectName(), b.name);
        EXPECT_EQ(a->text(), b.caption) << b.name;
        EXPECT_EQ(a->toolTip(), b.hint) << b.name;
        // Example: between 加载 (index 3 in the table) and 测试 there is a separator, so separator
        // turns true during the skip and must equal true here. Between 新建 and 修改 there is none, so
        // it stays false.
        EXPECT_EQ(separator, b.separatorBefore) << b.name;
    }
    // The update command exists as an action but is hidden. The next check accepts either no tool
    // button for it or a hidden one.
    EXPECT_FALSE(w.button("dxBarLargeButton_Update")->isVisible());
    auto *updateButton = qobject_cast<QToolButton *>(bar->widgetForAction(w.button("dxBarLargeButton_Update")));
    EXPECT_TRUE(!updateButton || !updateButton->isVisible());
    // Only the exit button's widget is required to be shown.
    EXPECT_TRUE(bar->widgetForAction(w.button("dxBarLargeButton_Exit"))->isVisible());

    // One untested row: only the always-enabled commands.
    EXPECT_EQ(w.enabledButtons(), alwaysEnabled());

    // Grid columns in order; only the backup file path takes typing.
    QAbstractItemModel *model = w.window->grid()->view()->model();
    // Seven captions in grid order. Index 6, the backup file path, is the only column whose cells
    // may be edited.
    const QStringList captions = {QStringLiteral("帐套名称"), QStringLiteral("帐套文件路径"), QStringLiteral("数据库类型"),
                                  QStringLiteral("帐套状态"), QStringLiteral("初始化"), QStringLiteral("最后备份时间"),
                                  QStringLiteral("备份文件路径")};
    // A column count that differs from the seven captions stops the test before the header loop
    // reads past either end.
    ASSERT_EQ(model->columnCount(), captions.size());
    for (int c = 0; c < captions.size(); ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), captions[c]);
        // Only row 0 is checked, and c == 6 is true only for the last column. So the six other
        // columns must lack ItemIsEditable.
        EXPECT_EQ(bool(model->flags(model->index(0, c)) & Qt::ItemIsEditable), c == 6) << c;
    }
    // Row 0, column 0 shows the registered account's name.
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("演示帐套"));
}

TEST(ManagerWindow, EnablingAfterTheAccountTest)
{
    Installation inst;
    // When no account can be created on the server, create yields null and the test ends at once.
    // gtest then counts it as passed with nothing checked.
    std::unique_ptr<PgAccount> pgReady = PgAccount::create(Content::Initialised);
    if (!pgReady)
        return;
    // A login password of 25 bytes is cut to 20 in the table; the test then logs in with
    // the cut password, which is the one the server knows here.
    std::unique_ptr<PgAccount> pgLong = PgAccount::create(Content::Template, "abcdefghijklmnopqrstUVWXY");

    // The template content is expected to test as 未初始化 and the initialised content as 已初始化.
    makeAccessAccount(inst.file("database/template.mdb"), Content::Template);
    makeAccessAccount(inst.file("database/sample.mdb"), Content::Initialised);
    {
        // A file under another key does not open.
        const QString other = inst.file("database/other.mdb");
        // The file is made under a key other than the program's, so testing that account is
        // expected to fail.
        db::sqlite::createFile(other, "another key");
    }
    // missing.mdb is never created, so its test must report 失败.
    inst.registerAccess("missing", inst.file("database/missing.mdb"));
    inst.registerAccess("template", inst.file("database/template.mdb"));
    inst.registerAccess("demo", inst.file("database/sample.mdb"));
    inst.registerAccess("otherkey", inst.file("database/other.mdb"));
    inst.registerServer("pg", *pgReady);
    // This uses the ready account's user, database and server with the password "wrong", so only
    // the login fails.
    inst.registerServer("pgwrong", pgReady->user, "wrong", pgReady->database, pgReady->server);
    inst.registerServer("pglong", *pgLong);
    // The list order gives the grid's row order, and the cases array follows it index by index.
    // Row 0 is missing and row 6 is pglong, which is read back after the loop.
    inst.writeAccountList({"missing", "template", "demo", "otherkey", "pg", "pgwrong", "pglong"});

    // status and init are the grid texts expected after 测试. alsoEnabled lists the buttons enabled
    // beyond alwaysEnabled(). failureShown says whether exactly one failure box is expected.
    struct Case {
        const char *name;
        QString status;
        QString init;
        QStringList alsoEnabled;
        bool failureShown;
    };
    const QString ready = QStringLiteral("就绪");
    // Access rows also enable Zip and server rows do not. Initialised rows enable Clear and
    // uninitialised rows enable Init instead. Failed rows enable nothing more.
    const Case cases[] = {
        {"missing", QStringLiteral("失败"), "", {}, true},
        {"template", ready, QStringLiteral("未初始化"),
         {"dxBarLargeButton_Backup", "dxBarLargeButton_Zip", "dxBarLargeButton_Init", "dxBarLargeButton_Import"}, false},
        {"demo", ready, QStringLiteral("已初始化"),
         {"dxBarLargeButton_Backup", "dxBarLargeButton_Zip", "dxBarLargeButton_Clear", "dxBarLargeButton_Import"}, false},
        {"otherkey", QStringLiteral("失败"), "", {}, true},
        {"pg", ready, QStringLiteral("已初始化"),
         {"dxBarLargeButton_Backup", "dxBarLargeButton_Clear", "dxBarLargeButton_Import"}, false},
        {"pgwrong", QStringLiteral("失败"), "", {}, true},
        {"pglong", ready, QStringLiteral("未初始化"),
         {"dxBarLargeButton_Backup", "dxBarLargeButton_Init", "dxBarLargeButton_Import"}, false},
    };

    ManagerWindow w;
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const Case &c = cases[row];
        SCOPED_TRACE(c.name);
        // Selecting a row, even right after a row that enabled more, must fall back to the
        // always-enabled set until that row is tested.
        w.select(row);
        EXPECT_EQ(w.enabledButtons(), alwaysEnabled());
        // Clearing the messages here means each row's message count is its own, not the sum of
        // earlier rows.
        inst.ui.messages.clear();
        w.press("dxBarLargeButton_Connect");
        EXPECT_EQ(w.table().current().status, c.status);
        EXPECT_EQ(w.table().current().init, c.init);
        QStringList expected = alwaysEnabled();
        expected += c.alsoEnabled;
        QStringList enabled = w.enabledButtons();
        enabled.removeAll("dxBarLargeButton_Update");  // enabled with backup, never shown
        // Both lists are sorted so only the set of enabled buttons matters, not the order in which
        // they were enabled.
        enabled.sort();
        expected.sort();
        EXPECT_EQ(enabled, expected);
        if (c.failureShown) {
            ASSERT_EQ(inst.ui.messages.size(), 1u);
            // The text must begin with the failure heading and its \r, and the next check requires
            // more text after it.
            EXPECT_TRUE(inst.ui.messages[0].text.startsWith(QStringLiteral("数据库联接失败!\r")));
            EXPECT_GT(inst.ui.messages[0].text.size(), QStringLiteral("数据库联接失败!\r").size());
            EXPECT_EQ(inst.ui.messages[0].flags, 48);
            EXPECT_EQ(inst.ui.messages[0].caption, QStringLiteral("系统提示"));
        } else {
            EXPECT_TRUE(inst.ui.messages.empty());
        }
        // 测试 is expected to leave the workspace's account closed after success and after failure
        // alike.
        EXPECT_FALSE(w.window->workspace().account.isOpen());
    }
    // Row 6 is pglong: its 25-character password is stored as its first 20 characters.
    EXPECT_EQ(w.table().record(6).password, "abcdefghijklmnopqrst");

    // Moving back to a tested row applies the rule for that row.
    w.select(2);
    // Row 2 is demo, tested as initialised, so Clear comes back on when it is selected again
    // without a new test.
    EXPECT_TRUE(w.button("dxBarLargeButton_Clear")->isEnabled());
    w.select(0);
    // Row 0 failed its test, so selecting it again shows only the always-enabled commands.
    EXPECT_EQ(w.enabledButtons(), alwaysEnabled());
}

TEST(ManagerWindow, CommandsOnAnEmptyTableDoNothing)
{
    Installation inst;
    ManagerWindow w;  // no settings file
    EXPECT_TRUE(w.table().isEmpty());
    // 修改, 删除 (object name dxBarLargeButton_Filter) and 测试 all need a current row. With none, each
    // press must neither show a message nor ask for a password.
    for (const char *name : {"dxBarLargeButton_Modify", "dxBarLargeButton_Filter", "dxBarLargeButton_Connect"})
        w.press(name);
    EXPECT_TRUE(inst.ui.messages.empty());
    EXPECT_EQ(inst.ui.passwordPrompts, 0);
}

TEST(ManagerWindow, OneMdiChildThatExitDestroys)
{
    Installation inst;
    // The factory makes the window the main window opens by class name. It is reset to an empty
    // function at the end, so later tests do not see it.
    registerWindowClass(QStringLiteral("Tw_AccountManage"), [](QWidget *owner) { return new Tw_AccountManage(owner); });
    {
        // main lives in its own scope, so it is destroyed before the registration is cleared.
        Tw_Console_Main main;
        main.resize(1024, 768);
        main.show();
        QApplication::processEvents();
        // openWindow must yield a Tw_AccountManage; a null cast result stops the test.
        auto *first = qobject_cast<Tw_AccountManage *>(main.openWindow(QStringLiteral("Tw_AccountManage"), "layer"));
        ASSERT_NE(first, nullptr);
        // A second open returns the same window rather than a second MDI child.
        EXPECT_EQ(main.openWindow(QStringLiteral("Tw_AccountManage"), "layer"), first);
        EXPECT_EQ(openedWindow<Tw_AccountManage>(), first);
        ASSERT_EQ(main.mdiArea()->subWindowList().size(), 1);
        EXPECT_EQ(main.mdiArea()->subWindowList()[0]->windowTitle(), QStringLiteral("帐套管理"));

        // The QPointer turns null once the window is deleted, which is how the closing is
        // observed.
        QPointer<Tw_AccountManage> window(first);
        window->findChild<QAction *>("dxBarLargeButton_Exit")->trigger();
        // Deletions queued with deleteLater are not run by processEvents alone here. So each round
        // sends the DeferredDelete events explicitly, and three rounds let a deletion that queues
        // another one finish.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(window.isNull());
        EXPECT_TRUE(main.mdiArea()->subWindowList().isEmpty());
        // After the exit, the MDI area is empty and openedWindow finds no manager window.
        EXPECT_EQ(openedWindow<Tw_AccountManage>(), nullptr);
    }
    registerWindowClass(QStringLiteral("Tw_AccountManage"), {});
}

// A fresh installation has no layout file: the prepared grid stores one when the window
// is closed, although the account list goes before the grid when the window is freed.
TEST(ManagerWindow, ClosingThePreparedWindowStoresTheGridLayout)
{
    Installation inst;
    inst.writeAccountList({QStringLiteral("演示帐套")}, QStringLiteral("演示帐套"));
    inst.registerAccess(QStringLiteral("演示帐套"), inst.file("database/sample.mdb"));
    QDir().mkpath(Program::instance().placementFolder());  // made at start-up
    // The layout file name comes from the placement folder and the window name w_AccountManage1.
    // It must not exist yet, or the check below would prove nothing.
    const QString file = LayoutFiles::layoutFile(Program::instance().placementFolder(), "w_AccountManage1");
    ASSERT_FALSE(QFile::exists(file));
    {
        ManagerWindow w;
        prepareGrids(w.window);  // as the main window's message hook does on activation
        // Closing starts the teardown. The rounds below run the queued deletions, and the null
        // pointer then shows the window was freed.
        w.window->close();
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(w.window.isNull());
    }
    // The section is keyed by the window name and the grid name dxDBGrid_Account.
    const auto layout = LayoutFiles::readLayout(file, LayoutFiles::layoutSection("w_AccountManage1", "dxDBGrid_Account"));
    ASSERT_TRUE(layout.has_value());
    // One stored column for each of the grid's seven columns.
    EXPECT_EQ(layout->columns.size(), 7u);
}

TEST(ManagerWindow, InitialisationThroughTheWizard)
{
    Installation inst;
    // A single Access account with template content, so 测试 will find it not initialised. The path
    // is reopened at the end.
    const QString path = inst.onlyAccessAccount("new", "new.mdb", Content::Template);
    ManagerWindow w;
    // Init becomes enabled only once 测试 has shown 未初始化.
    w.press("dxBarLargeButton_Connect");
    ASSERT_TRUE(w.button("dxBarLargeButton_Init")->isEnabled());

    // Cancelled: nothing changes.
    whenModal([](QWidget *wizard) { click(wizard, "Button3"); });
    w.press("dxBarLargeButton_Init");
    // allModalsServed confirms the queued handler really ran, so the cancel path was taken.
    EXPECT_TRUE(allModalsServed());
    EXPECT_EQ(w.table().current().init, QStringLiteral("未初始化"));

    // Each Button_down moves one page. The two loops only count clicks: two after the user page
    // and three after the area page. If the wizard is still shown after the last click, Button3
    // closes it so the press can return.
    whenModal([](QWidget *wizard) {
        EXPECT_EQ(wizard->windowTitle(), QStringLiteral("新帐套初始化向导"));
        click(wizard, "Button_down");
        setText(wizard, "dxEdit_Name", QStringLiteral("澜拓摩托车销售有限公司"));
        setText(wizard, "dxEdit_Short", QStringLiteral("澜拓"));
        setText(wizard, "dxEdit_Addr", QStringLiteral("长江路88号"));
        click(wizard, "Button_down");
        setText(wizard, "dxEdit_UserName", "001");
        setText(wizard, "dxEdit_FullName", QStringLiteral("管理员"));
        for (int page = 3; page <= 4; ++page)
            click(wizard, "Button_down");
        setText(wizard, "dxEdit_Area", QStringLiteral("本地"));
        for (int page = 5; page <= 7; ++page)
            click(wizard, "Button_down");
        if (wizard->isVisible())
            click(wizard, "Button3");
    });
    w.press("dxBarLargeButton_Init");
    EXPECT_TRUE(allModalsServed());
    // Any message means the initialisation reported something. The last one is printed when this
    // fails.
    EXPECT_TRUE(inst.ui.messages.empty()) << inst.ui.lastMessage().toStdString();
    EXPECT_EQ(w.table().current().init, QStringLiteral("已初始化"));
    // After initialisation the Init and Clear states swap without a new 测试.
    EXPECT_FALSE(w.button("dxBarLargeButton_Init")->isEnabled());
    EXPECT_TRUE(w.button("dxBarLargeButton_Clear")->isEnabled());
    EXPECT_FALSE(w.window->workspace().account.isOpen());
    // The file is opened on its own with the program's Access password, to see the company row
    // written by the wizard.
    db::Connection c(connstr::accessClosed(path, Program::instance().accessPassword()));
    c.open();
    EXPECT_EQ(rowCount(c, "info_selfunit"), 1);
}

TEST(ManagerWindow, BackupAndImportHoldTheWindowOff)
{
    Installation inst;
    const QString path = inst.onlyAccessAccount("acc", "acc.mdb", Content::Template);
    ManagerWindow w;
    w.press("dxBarLargeButton_Connect");
    ASSERT_TRUE(w.button("dxBarLargeButton_Backup")->isEnabled());

    QStringList enabledDuringMessages;
    // The callback runs while each message box is up. It records the buttons enabled at that
    // moment, and the list must stay empty, so every command is off while backup or import shows
    // its message.
    inst.ui.onMessage = [&](const QString &) { enabledDuringMessages += w.enabledButtons(); };

    // The backup's time and file show in the row at once.
    const QString backup = inst.file("backup/acc.bck");
    // The next file dialog returns this path.
    inst.ui.answerFile(backup);
    w.press("dxBarLargeButton_Backup");
    EXPECT_EQ(inst.ui.lastMessage(), QStringLiteral("帐套数据备份完成!"));
    const AccountRecord row = w.table().current();
    EXPECT_EQ(row.backupfilepath, backup);
    EXPECT_EQ(row.lastbackuptime, inst.value("acc", "LastBackupTime"));
    // The time shown in the row is the same 19-character text stored under the account's
    // LastBackupTime key.
    EXPECT_EQ(row.lastbackuptime.size(), 19);
    EXPECT_TRUE(QFile::exists(backup));

    // The import is reached from its button.
    inst.ui.answerFile(path);
    w.press("dxBarLargeButton_Import");
    // Choosing the account's own file as the import source is refused.
    EXPECT_EQ(inst.ui.lastMessage(), QStringLiteral("不能引入帐套自己!"));

    EXPECT_TRUE(enabledDuringMessages.isEmpty()) << enabledDuringMessages.join(',').toStdString();
    inst.ui.onMessage = {};
    // Once the messages are done, the commands are enabled again.
    EXPECT_TRUE(w.button("dxBarLargeButton_Import")->isEnabled());
    EXPECT_TRUE(w.button("dxBarLargeButton_New")->isEnabled());
}

TEST(ManagerWindow, ImportReadsTheAccountsStateAgain)
{
    Installation inst;
    inst.onlyAccessAccount("acc", "acc.mdb", Content::Template);
    // One source with initialised content and one with template content.
    const QString initialised = inst.file("database/other.mdb");
    makeAccessAccount(initialised, Content::Initialised);
    const QString empty = inst.file("database/empty.mdb");
    makeAccessAccount(empty, Content::Template);
    ManagerWindow w;
    w.press("dxBarLargeButton_Connect");
    ASSERT_EQ(w.table().current().init, QStringLiteral("未初始化"));

    // source is the file to import and init the expected text afterwards. initEnabled is the
    // expected Init state; Clear is expected to be the opposite.
    struct Case {
        QString source, init;
        bool initEnabled;
    } cases[] = {
        {initialised, QStringLiteral("已初始化"), false},
        {empty, QStringLiteral("未初始化"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        inst.ui.answerFile(c.source);
        // PW is queued as the answer to the next password prompt.
        inst.ui.answerPassword(QStringLiteral("PW"));
        w.press("dxBarLargeButton_Import");
        EXPECT_EQ(inst.ui.lastMessage(), QStringLiteral("引入完成!"));
        EXPECT_EQ(w.table().current().init, c.init);
        EXPECT_EQ(w.table().current().status, QStringLiteral("就绪"));
        EXPECT_EQ(w.button("dxBarLargeButton_Init")->isEnabled(), c.initEnabled);
        EXPECT_EQ(w.button("dxBarLargeButton_Clear")->isEnabled(), !c.initEnabled);
    }
}
