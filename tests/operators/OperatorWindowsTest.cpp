/*
 * Drives the operator windows through a real console main window. Each test queues handlers with
 * whenModal that fill and click the modal dialogs in the order they appear. It then shows the main
 * window or triggers an action, and checks the messages, the sysuser rows and the window state.
 * The fixture builds a console database with two operators: ADMIN, stored as a made verifier for
 * ADMINPW, and OP1, stored as the plain text PLAIN. Handlers must be queued before the call that
 * opens their dialog. settle() runs between steps so that closed windows are really destroyed
 * before anything is checked.
 */
#include "ConsoleFixture.h"

#include "support/Modal.h"
#include "support/Typing.h"

#include "core/Program.h"
#include "core/ui/WindowRegistry.h"
#include "grid/LayoutFiles.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/GridPreparation.h"
#include "operators/PasswordVerifier.h"
#include "operators/ui/OperatorWindows.h"
#include "operators/ui/Tw_User_Login.h"
#include "operators/ui/Tw_User_Manage.h"
#include "shell/ui/Tw_Console_Main.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace operators;

namespace {

void settle()
{
    // Three rounds, because destroying a window can post further events and deletions that one
    // pass would leave pending.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        // deleteLater deletions are dispatched explicitly so that guards such as QPointer see
        // closed windows as gone right after settle().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void setText(QWidget *dialog, const QString &name, const QString &text)
{
    // Typing key by key, rather than setText, lets the edit's own key handling apply: typing "op2"
    // into the code field gives "OP2", as a test below checks.
    auto *edit = find<QLineEdit>(dialog, name);
    edit->clear();
    typeText(edit, text);
}

// Fills the operator edit dialog and presses 确信.
auto fillEdit(const QString &code, const QString &name, const QString &password, const QString &valid)
{
    // The lambda can be passed to whenModal or called inside another handler. OK is pressed once
    // only, so a refused entry leaves the dialog open for the next fill.
    return [=](QWidget *w) {
        setText(w, "dxEdit_User_Name", code);
        setText(w, "dxEdit_User_FullName", name);
        setText(w, "dxEdit_User_Password", password);
        setText(w, "dxEdit_User_Password_Valid", valid);
        find<QPushButton>(w, "BitBtn_ok")->click();
    };
}

class OperatorWindowsTest : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        // Preparers are cleared first so that registering the operator windows starts from an
        // empty set in every test.
        clearWindowPreparers();
        registerOperatorWindows();
        // The main window's animation, so that its absence is not reported.
        QFile::copy(CONSOLE_SOURCE_DIR "/data/animations/Lantuo.gif", dir.file("Lantuo.gif"));
        // ADMIN and OP1 are listed as grid rows 0 and 1, and several tests count on these two
        // rows.
        makeConsoleDatabase();
        addOperator("ADMIN", "系统管理员", PasswordVerifier::make("ADMINPW"));
        addOperator("OP1", "张三", "PLAIN");
    }

    void TearDown() override
    {
        // Drops handlers that a failing test left unserved, so they cannot answer a later test's
        // dialogs.
        clearModals();
        // The main window goes before settle() so that its deferred deletions also run before the
        // base fixture's teardown.
        main.reset();
        settle();
        ConsoleTest::TearDown();
    }

    // The main window with the console login; loggedIn logs ADMIN in at the first paint.
    Tw_Console_Main &openMain(bool logIn = true)
    {
        main = std::make_unique<Tw_Console_Main>();
        // The login function must be set before show(), because the login runs when the window is
        // first painted.
        main->setLoginFunction(&Tw_User_Login::run);
        // Records programEnding so that tests can tell a cancelled login from a successful one.
        QObject::connect(main.get(), &Tw_Console_Main::programEnding, [this] { ending = true; });
        main->resize(1024, 768);
        // The handler is queued before show(), because the modal login opens during show() and
        // settle(). The combo entries read "[code]full name".
        if (logIn)
            whenModal([](QWidget *w) {
                // The dialog is made active so that the setFocus calls take effect, as Qt applies
                // focus only inside the active window.
                QApplication::setActiveWindow(w);
                auto *name = find<QComboBox>(w, "dxPickEdit_UserName");
                name->setFocus();
                name->setCurrentIndex(name->findText("[ADMIN]系统管理员"));
                find<QLineEdit>(w, "dxEdit_PassWord")->setFocus();
                setText(w, "dxEdit_PassWord", "ADMINPW");
                find<QPushButton>(w, "BitBtn_ok")->click();
            });
        main->show();
        settle();
        return *main;
    }

    Tw_User_Manage *openManager()
    {
        // Opening goes through the menu action, as a user would, and the window found afterwards
        // is returned. A second call is expected to return the same window.
        main->findChild<QAction *>("dxBarButton_UserManage")->trigger();
        settle();
        return openedWindow<Tw_User_Manage>();
    }

    // Held in a unique_ptr so that TearDown can destroy the window at a chosen point, before the
    // final settle().
    std::unique_ptr<Tw_Console_Main> main;
    bool ending = false;
};

}  // namespace

TEST_F(OperatorWindowsTest, CancellingTheFirstLoginEndsTheProgram)
{
    // Identified by class name, because the dialog is reached only through the login function.
    whenModal([](QWidget *w) {
        EXPECT_EQ(w->metaObject()->className(), QByteArray("Tw_User_Login"));
        find<QPushButton>(w, "BitBtn_cancel")->click();
    });
    openMain(false);
    EXPECT_TRUE(allModalsServed());
    EXPECT_TRUE(ending);
    EXPECT_FALSE(main->isVisible());
    // Cancelling shows no message. If one was shown, the last one is printed to explain the
    // failure.
    EXPECT_TRUE(ui->messages.empty()) << ui->lastMessage().toStdString();
    EXPECT_EQ(Program::instance().currentOperator.code, "");
}

// A new installation: the program says that there is no operator, the first one is made
// in the operator edit dialog (its checks apply), and the login follows with it chosen.
TEST_F(OperatorWindowsTest, WithoutOperatorsTheFirstIsMadeBeforeTheLogin)
{
    // An empty sysuser table makes the program ask for a first operator before any login.
    fixture().execute("delete from sysuser");
    whenModal([](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), "系统操作员信息");
        QApplication::setActiveWindow(w);
        // "A]B" is refused because a code may not contain "]". The dialog stays open with the
        // focus back on the code field.
        fillEdit("A]B", "管理员", "PW", "PW")(w);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), find<QLineEdit>(w, "dxEdit_User_Name"));
        // Typed lower case comes out as upper case, so "pw1" and "PW1" match and the stored
        // verifier is for PW1.
        fillEdit("BOSS", "管理员", "pw1", "PW1")(w);
    });
    whenModal([](QWidget *w) {
        EXPECT_EQ(w->metaObject()->className(), QByteArray("Tw_User_Login"));
        QApplication::setActiveWindow(w);
        auto *name = find<QComboBox>(w, "dxPickEdit_UserName");
        // The login lists only the operator just made, already selected, with the focus waiting in
        // the password field.
        EXPECT_EQ(name->count(), 1);
        EXPECT_EQ(name->currentText(), "[BOSS]管理员");
        auto *password = find<QLineEdit>(w, "dxEdit_PassWord");
        EXPECT_EQ(QApplication::focusWidget(), password);
        typeText(password, "PW1");
        auto *ok = find<QPushButton>(w, "BitBtn_ok");
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    });
    openMain(false);
    EXPECT_TRUE(allModalsServed());
    EXPECT_FALSE(ending);
    EXPECT_EQ(ui->messageTexts(),
              QStringList({"控制台数据库中还没有操作员，请先建立第一个操作员!", "系统操作员编号中不能有\"]\"!"}));
    EXPECT_EQ(Program::instance().currentOperator.code, "BOSS");
    EXPECT_EQ(operatorCount(), 1);
    EXPECT_TRUE(PasswordVerifier::verify("PW1", stored("BOSS")));
}

// With the first operator cancelled, the login has an empty list and a disabled OK, so cancel is
// the only way out and it ends the program.
TEST_F(OperatorWindowsTest, CancellingTheFirstOperatorLeavesOnlyCancel)
{
    fixture().execute("delete from sysuser");
    whenModal([](QWidget *w) { find<QPushButton>(w, "BitBtn_cancel")->click(); });
    whenModal([](QWidget *w) {
        EXPECT_EQ(find<QComboBox>(w, "dxPickEdit_UserName")->count(), 0);
        EXPECT_FALSE(find<QPushButton>(w, "BitBtn_ok")->isEnabled());
        find<QPushButton>(w, "BitBtn_cancel")->click();
    });
    openMain(false);
    EXPECT_TRUE(allModalsServed());
    EXPECT_TRUE(ending);
    EXPECT_EQ(operatorCount(), 0);
}

TEST_F(OperatorWindowsTest, FirstPaintLogsInAndNamesTheOperatorOnLogout)
{
    openMain();
    EXPECT_TRUE(allModalsServed());
    EXPECT_FALSE(ending);
    EXPECT_EQ(Program::instance().currentOperator.code, "ADMIN");
    // The logout action is captioned with the logged-in operator's full name.
    EXPECT_EQ(main->findChild<QAction *>("dxBarButton_Logout")->text(), "注销 系统管理员");
    EXPECT_TRUE(Program::instance().consoleConnection().isOpen());
}

TEST_F(OperatorWindowsTest, ManagerOpensOnceWithItsListAndTools)
{
    openMain();
    Tw_User_Manage *manager = openManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->objectName(), "w_User_Manage1");
    EXPECT_EQ(manager->windowTitle(), "控制台操作员管理");
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 1);
    // A second trigger brings back the same window instead of adding an MDI subwindow.
    EXPECT_EQ(openManager(), manager);
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), 1);

    auto *grid = find<DataGrid>(manager, "dxDBGrid1");
    EXPECT_EQ(grid->keyField(), "user_name");
    ASSERT_EQ(grid->columns().size(), 3u);
    const char *expected[][2] = {{"user_name", "操作员编号"}, {"user_fullname", "操作员名称"}, {"user_password", "操作员密码"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(grid->columns()[i].fieldName, expected[i][0]);
        EXPECT_EQ(grid->columns()[i].caption, QString::fromUtf8(expected[i][1]));
        // Every column is read-only: changes go through the edit dialog only.
        EXPECT_TRUE(grid->columns()[i].readOnly);
    }
    EXPECT_EQ(grid->columns()[2].editor, GridColumn::Editor::Password);
    // Two rows, from the two operators the fixture added.
    EXPECT_EQ(grid->dataSource()->recordCount(), 2);

    // Each entry is an object name, its shown text and its tooltip. The object names are kept as
    // they stand.
    const char *buttons[][3] = {{"dxBarLargeButton_New", "新增", "新增控制台操作员"},
                                {"dxBarLargeButton_Modify", "修改", "修改控制台操作员信息"},
                                {"dxBarLargeButton_Filter", "删除", "删除操作员"},
                                {"dxBarLargeButton_Exit", "退出", "退出"}};
    for (const auto &b : buttons) {
        auto *button = find<QToolButton>(manager, b[0]);
        EXPECT_EQ(button->text(), QString::fromUtf8(b[1]));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b[2]));
    }

    // A QPointer becomes null once the object is destroyed, so this checks that 退出 deletes the
    // window rather than only hiding it.
    QPointer<Tw_User_Manage> guard(manager);
    find<QToolButton>(manager, "dxBarLargeButton_Exit")->click();
    settle();
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());
}

// On a fresh installation (no layout file yet) the manager's grid is prepared when it
// first shows; closing the window, by its frame or by 退出, stores the layout and must
// survive the list going away before the grid.
TEST_F(OperatorWindowsTest, ClosingThePreparedManagerStoresItsLayout)
{
    openMain();
    // The placement folder is created here by hand, since this fixture does not go through
    // start-up.
    QDir().mkpath(Program::instance().placementFolder());  // made at start-up
    const QString file = LayoutFiles::layoutFile(Program::instance().placementFolder(), "w_User_Manage1");
    // Both ways of closing are tried. The layout file is removed at the start of each round, so a
    // file found afterwards was written by that close.
    for (bool byFrame : {true, false}) {
        QFile::remove(file);
        Tw_User_Manage *manager = openManager();
        ASSERT_NE(manager, nullptr);
        prepareGrids(manager);  // as the main window's message hook does on activation
        // Preparing the grid is what sets storesLayoutOnDestroy, so the layout is written when the
        // window is destroyed.
        ASSERT_TRUE(find<DataGrid>(manager, "dxDBGrid1")->storesLayoutOnDestroy());
        QPointer<Tw_User_Manage> guard(manager);
        if (byFrame)
            main->mdiArea()->subWindowList().value(0)->close();
        else
            find<QToolButton>(manager, "dxBarLargeButton_Exit")->click();
        settle();
        EXPECT_TRUE(guard.isNull()) << byFrame;
        const auto layout = LayoutFiles::readLayout(file, LayoutFiles::layoutSection("w_User_Manage1", "dxDBGrid1"));
        ASSERT_TRUE(layout.has_value()) << byFrame;
        // The stored layout keeps all three columns.
        EXPECT_EQ(layout->columns.size(), 3u);
    }
}

TEST_F(OperatorWindowsTest, AddChangeAndDeleteThroughTheWindow)
{
    openMain();
    Tw_User_Manage *manager = openManager();
    auto *grid = find<DataGrid>(manager, "dxDBGrid1");
    // Re-read on every call, because the current row changes between the steps.
    auto code = [&] { return manager->manager().currentCode(); };

    // 新增: the edit dialog refuses an empty name and keeps the focus there.
    whenModal([](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), "系统操作员信息");
        QApplication::setActiveWindow(w);
        // "x]" is refused for its "]", and the focus returns to the code field.
        setText(w, "dxEdit_User_Name", "x]");
        find<QPushButton>(w, "BitBtn_ok")->click();
        EXPECT_EQ(QApplication::focusWidget(), find<QLineEdit>(w, "dxEdit_User_Name"));
        setText(w, "dxEdit_User_Name", "op2");
        EXPECT_EQ(find<QLineEdit>(w, "dxEdit_User_Name")->text(), "OP2");
        find<QPushButton>(w, "BitBtn_ok")->click();
        // With the code accepted but the full name empty, OK is refused again and the focus moves
        // to the full-name field.
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), find<QLineEdit>(w, "dxEdit_User_FullName"));
        fillEdit("OP2", "李四", "PW2", "PW2")(w);
    });
    find<QToolButton>(manager, "dxBarLargeButton_New")->click();
    EXPECT_TRUE(allModalsServed());
    EXPECT_EQ(ui->messageTexts(), QStringList({"系统操作员编号中不能有\"]\"!", "请输入系统操作员名称!"}));
    EXPECT_EQ(code(), "OP2");
    // The new operator becomes current as the third row, index 2.
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_TRUE(PasswordVerifier::verify("PW2", stored("OP2")));

    // 新增 of an existing code: refused, the list moves to it.
    whenModal(fillEdit("ADMIN", "又一个", "", ""));
    find<QToolButton>(manager, "dxBarLargeButton_New")->click();
    EXPECT_EQ(ui->lastMessage(), "对不起，该系统操作员编号已存在!");
    EXPECT_EQ(grid->currentRow(), 0);

    // 修改 starts from the current row with empty passwords; a name change keeps the password.
    grid->setCurrentRow(1);
    ASSERT_EQ(code(), "OP1");
    whenModal([](QWidget *w) {
        EXPECT_EQ(find<QLineEdit>(w, "dxEdit_User_Name")->text(), "OP1");
        EXPECT_EQ(find<QLineEdit>(w, "dxEdit_User_FullName")->text(), "张三");
        // The edit dialog never shows a stored password: both password fields start empty.
        EXPECT_EQ(find<QLineEdit>(w, "dxEdit_User_Password")->text(), "");
        setText(w, "dxEdit_User_FullName", "张三丰");
        find<QPushButton>(w, "BitBtn_ok")->click();
    });
    find<QToolButton>(manager, "dxBarLargeButton_Modify")->click();
    // Passwords left empty keep the stored value unchanged, so OP1's plain PLAIN is neither
    // re-hashed nor cleared.
    EXPECT_EQ(stored("OP1"), "PLAIN");
    EXPECT_EQ(manager->manager().currentFullName(), "张三丰");

    // 修改 cancelled changes nothing.
    whenModal([](QWidget *w) {
        setText(w, "dxEdit_User_FullName", "不要");
        find<QPushButton>(w, "BitBtn_cancel")->click();
    });
    find<QToolButton>(manager, "dxBarLargeButton_Modify")->click();
    EXPECT_EQ(manager->manager().currentFullName(), "张三丰");

    // 删除 of the last row: the list stays on the new last row.
    grid->setCurrentRow(2);
    // Queues an Ok answer for the delete confirmation message.
    ui->answerMessages({UiServices::Ok});
    find<QToolButton>(manager, "dxBarLargeButton_Filter")->click();
    EXPECT_EQ(ui->lastMessage(), "确信删除操作员[(OP2)李四]吗?");
    EXPECT_EQ(operatorCount(), 2);
    EXPECT_EQ(code(), "OP1");
    // After the last row is deleted, the list stays on the new last row, OP1 at index 1.
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_TRUE(allModalsServed());
}

TEST_F(OperatorWindowsTest, PasswordChangeDialogFromTheMenu)
{
    openMain();
    // Mismatch first: the dialog stays with the focus on the new password; then done.
    whenModal([](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), "控制台操作员修改口令");
        QApplication::setActiveWindow(w);
        setText(w, "dxEdit_old_password", "ADMINPW");
        setText(w, "dxEdit_new_password", "NEW1");
        setText(w, "dxEdit_retry_new_password", "NEW2");
        find<QPushButton>(w, "BitBtn_ok")->click();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), find<QLineEdit>(w, "dxEdit_new_password"));
        setText(w, "dxEdit_old_password", "WRONG");
        setText(w, "dxEdit_retry_new_password", "NEW1");
        find<QPushButton>(w, "BitBtn_ok")->click();
        EXPECT_EQ(QApplication::focusWidget(), find<QLineEdit>(w, "dxEdit_old_password"));
        setText(w, "dxEdit_old_password", "ADMINPW");
        find<QPushButton>(w, "BitBtn_ok")->click();
    });
    main->findChild<QAction *>("dxBarButton_ModifyPassword")->trigger();
    settle();
    EXPECT_TRUE(allModalsServed());
    EXPECT_EQ(ui->messageTexts(), QStringList({"新口令与校验新口令输入不匹配!", "用户输入的旧口令不正确!"}));
    // The stored value becomes a verifier for NEW1.
    EXPECT_TRUE(PasswordVerifier::verify("NEW1", stored("ADMIN")));

    // Cancel changes nothing.
    const QString before = stored("ADMIN");
    // Escape closes the dialog as a cancel.
    whenModal([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    main->findChild<QAction *>("dxBarButton_ModifyPassword")->trigger();
    settle();
    EXPECT_EQ(stored("ADMIN"), before);
}
