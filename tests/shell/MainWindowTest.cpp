/*
 * Drives the program's multiple-document main window through Google Test, with real Qt widgets,
 * key clicks and named actions. Each test gets a temporary program folder holding the animation
 * file, no logged-in operator and no window preparers, then opens a fresh main window through
 * open(). Message boxes, started programs and opened URLs go to the scripted UI object, which the
 * tests queue answers into beforehand and read back afterwards. Window factories and preparers are
 * global registrations, so a test that adds one removes it before ending. Most steps whose effect
 * is posted or deferred are followed by settle() before anything is checked.
 */
#include "core/Program.h"
#include "core/ui/WindowRegistry.h"
#include "dbtools/ui/Tw_ShowSQL.h"
#include "operators/ui/Tw_Modify_Password.h"
#include "operators/ui/Tw_User_Login.h"
#include "shell/ui/Tw_AboutBox.h"
#include "shell/ui/DesktopCommands.h"
#include "shell/ui/Tw_Console_Main.h"
#include "support/Modal.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMovie>
#include <QPointer>
#include <QRegularExpression>
#include <QStatusTipEvent>
#include <QTest>
#include <gtest/gtest.h>

// A child window class of the program, as the management windows are.
class Tw_ShellTestChild : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// A top-level dialog of the program.
class Tw_ShellTestDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
};

namespace {

// Runs posted events, then delivers deferred deletions explicitly, because processEvents() does
// not run deleteLater() requests. Three rounds let events posted while handling earlier ones, such
// as a close that schedules a deletion, finish too.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class MainWindowTest : public ::testing::Test {
protected:
    // The program folder is a "console" subfolder, so files a test puts directly in the temporary
    // directory, such as help/, sit one level above it.
    void SetUp() override
    {
        QDir(dir.path()).mkpath(QStringLiteral("console"));
        const QString folder = dir.file(QStringLiteral("console"));
        Program::instance().setProgramFolder(folder);
        // The main window loads this animation when it opens; the animation test deletes or
        // corrupts this copy to reach the failure paths.
        QFile::copy(QStringLiteral(CONSOLE_SOURCE_DIR "/data/animations/Lantuo.gif"), folder + "/Lantuo.gif");
        // Clearing the operator makes each test start logged out, which decides whether exit and
        // close ask a question.
        Program::instance().currentOperator = {};
        clearWindowPreparers();
    }

    // The window is destroyed while the scripted UI and the temporary folder still exist. The
    // final settle() completes deletions it scheduled before the next test starts.
    void TearDown() override
    {
        main.reset();
        Program::instance().currentOperator = {};
        clearWindowPreparers();
        settle();
    }

    // The login function must be set before show(), because the window runs it at its first paint.
    // The fixed size keeps the geometry expectations below reproducible.
    Tw_Console_Main &open(Tw_Console_Main::LoginFunction login = {})
    {
        // Assigning a new window destroys any earlier one, which lets a test call open() more than
        // once.
        main = std::make_unique<Tw_Console_Main>();
        main->setLoginFunction(std::move(login));
        main->resize(1024, 768);
        main->show();
        settle();
        return *main;
    }

    // Throwing names the missing action in the failure message, instead of crashing on a null
    // pointer.
    QAction *action(const QString &name) const
    {
        auto *act = main->findChild<QAction *>(name);
        if (!act)
            throw std::runtime_error(("no action named " + name).toStdString());
        return act;
    }
    void press(const QString &name) { action(name)->trigger(); }
    // Reads the text of one of the status bar labels by its object name.
    QString field(const QString &name) const { return main->findChild<QLabel *>(name)->text(); }

    // Sets the operator directly, without a dialog, as a successful login would leave it.
    static void logIn(const QString &code, const QString &name)
    {
        Program::instance().currentOperator.code = code;
        Program::instance().currentOperator.fullName = name;
    }

    // Members are destroyed in reverse order: first the window (if TearDown has not already reset
    // it), then the temporary folder, and the scripted UI last.
    ScriptedUi scripted;
    TempDir dir;
    std::unique_ptr<Tw_Console_Main> main;
};

// Mode names match regardless of case ("LaYeR" and "layer"). A second request for an open class
// returns the existing instance and restores it.
TEST_F(MainWindowTest, OpenerKeepsOneInstanceAndRestoresAMinimisedOne)
{
    Tw_Console_Main &w = open();
    auto *first = w.openWindow<Tw_ShellTestChild>(QStringLiteral("LaYeR"));
    ASSERT_NE(first, nullptr);
    QMdiSubWindow *sub = w.mdiArea()->subWindowList().value(0);
    ASSERT_NE(sub, nullptr);
    const QSize client = w.mdiArea()->viewport()->size();
    // In layer mode the child fills the client area less 5 pixels. For example, a 1000x700
    // viewport gives a 995x695 frame at the origin.
    EXPECT_EQ(sub->geometry(), QRect(0, 0, client.width() - 5, client.height() - 5));

    sub->showMinimized();
    settle();
    // Reopening while minimised must not create a second subwindow; it un-minimises and activates
    // the first one.
    auto *second = w.openWindow<Tw_ShellTestChild>(QStringLiteral("layer"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(w.mdiArea()->subWindowList().size(), 1);
    EXPECT_FALSE(sub->isMinimized());
    EXPECT_EQ(w.mdiArea()->activeSubWindow(), sub);
    EXPECT_EQ(openedWindow<Tw_ShellTestChild>(), first);

    // After the frame closes and its deletion is delivered, the global lookup no longer finds the
    // class.
    sub->close();
    settle();
    EXPECT_EQ(openedWindow<Tw_ShellTestChild>(), nullptr);
}

// The factory form of openWindow sets the child's size, so the expected position can be computed
// from it.
TEST_F(MainWindowTest, CenterModePlacesTheWindowInTheMiddle)
{
    Tw_Console_Main &w = open();
    w.openWindow(QStringLiteral("Tw_ShellTestChild"), QStringLiteral("center"), [](QWidget *owner) {
        auto *child = new Tw_ShellTestChild(owner);
        child->resize(200, 100);
        return child;
    });
    QMdiSubWindow *sub = w.mdiArea()->subWindowList().value(0);
    const QSize client = w.mdiArea()->viewport()->size();
    const QSize size = sub->size();
    // Center mode keeps the same 5-pixel margin. With a 1000x700 viewport and a 210x130 frame:
    // left = (1000 - 210 - 5) / 2 = 392.5. The 0.5 tolerance accepts rounding either way.
    const double left = (client.width() - size.width() - 5) / 2.0;
    const double top = (client.height() - size.height() - 5) / 2.0;
    EXPECT_LE(std::abs(sub->x() - left), 0.5);
    EXPECT_LE(std::abs(sub->y() - top), 0.5);
}

// These five entries are disabled with no child, enabled once one is open, and disabled again
// after close-all.
TEST_F(MainWindowTest, WindowActionsNeedAnOpenChild)
{
    Tw_Console_Main &w = open();
    const QStringList names = {"dxBarButton_CloseAll", "dxBarButton_Maximize", "dxBarButton_Close",
                               "dxBarButton_Cascade", "dxBarLargeButton_Close"};
    for (const QString &name : names)
        EXPECT_FALSE(action(name)->isEnabled()) << name.toStdString();

    w.openWindow<Tw_ShellTestChild>(QStringLiteral("normal"));
    settle();
    for (const QString &name : names)
        EXPECT_TRUE(action(name)->isEnabled()) << name.toStdString();

    press(QStringLiteral("dxBarButton_CloseAll"));
    settle();
    EXPECT_TRUE(w.mdiArea()->subWindowList().isEmpty());
    for (const QString &name : names)
        EXPECT_FALSE(action(name)->isEnabled()) << name.toStdString();
}

// The children are only 120x80, so the size checks show that cascade enlarges them rather than
// keeping their own size.
TEST_F(MainWindowTest, CascadeKeepsTheWindowsLargeAndInside)
{
    Tw_Console_Main &w = open();
    for (const char *name : {"Tw_First", "Tw_Second", "Tw_Third"})
        w.openWindow(QString::fromLatin1(name), QStringLiteral("normal"), [](QWidget *owner) {
            auto *child = new Tw_ShellTestChild(owner);
            child->resize(120, 80);
            return child;
        });
    settle();
    press(QStringLiteral("dxBarButton_Cascade"));
    settle();
    const QRect area(QPoint(0, 0), w.mdiArea()->viewport()->size());
    const QList<QMdiSubWindow *> subs = w.mdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(subs.size(), 3);
    for (qsizetype i = 0; i < subs.size(); ++i) {
        EXPECT_TRUE(area.contains(subs[i]->geometry())) << i;
        // Integer division: a 1000-pixel-wide viewport needs frames at least 666 pixels wide.
        EXPECT_GE(subs[i]->width(), area.width() * 2 / 3) << i;
        EXPECT_GE(subs[i]->height(), area.height() * 2 / 3) << i;
        if (i > 0) {
            // Each frame in creation order must sit lower than the one before it, which is what
            // makes the arrangement a cascade.
            EXPECT_GT(subs[i]->pos().y(), subs[i - 1]->pos().y()) << i;
        }
    }
    // After cascading, the last-created child is the active one.
    EXPECT_EQ(w.mdiArea()->activeSubWindow(), subs.last());
}

// The keyboard of a Windows MDI program: F10 or Alt alone opens the menu bar, Alt and a
// letter one of its menus, each with its first usable entry active; Ctrl+F4 closes the
// active child, Ctrl+F6 and Ctrl+Tab move to the next one, with Shift to the previous.
TEST_F(MainWindowTest, KeyboardReachesTheMenusAndTheChildren)
{
    // The window is made active because Qt fires shortcuts and menu mnemonics only for the active
    // window.
    Tw_Console_Main &w = open();
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    settle();
    auto *bar = w.menuBar();
    // The titles keep their captions.
    QStringList titles;
    for (QAction *title : bar->actions())
        titles << title->text();
    // Checks the top-level menu titles and their order.
    EXPECT_EQ(titles, QStringList({"系统", "编辑", "控制台管理", "窗口", "帮助"}));

    // Each case gives a way to open a menu, the object name of the menu that must appear, and the
    // entry that must be highlighted first.
    struct MenuCase {
        const char *what;
        std::function<void()> keys;
        const char *menu, *entry;
    };
    const MenuCase menus[] = {
        {"F10", [&] { QTest::keyClick(&w, Qt::Key_F10); }, "dxBarSubItem_System", "dxBarButton_PrinterSetup"},
        {"Alt alone",
         [&] {
             // The press carries the Alt modifier and the release carries none, matching the
             // events a real lone Alt keystroke produces.
             QTest::keyPress(&w, Qt::Key_Alt, Qt::AltModifier);
             QTest::keyRelease(&w, Qt::Key_Alt, Qt::NoModifier);
         },
         "dxBarSubItem_System", "dxBarButton_PrinterSetup"},
        {"Alt+E", [&] { QTest::keyClick(&w, Qt::Key_E, Qt::AltModifier); }, "dxBarSubItem_Edit", "dxBarButton_Redo"},
        {"Alt+C", [&] { QTest::keyClick(&w, Qt::Key_C, Qt::AltModifier); }, "dxBarSubItem_Console", "dxBarButton_UserManage"},
        {"Alt+H", [&] { QTest::keyClick(&w, Qt::Key_H, Qt::AltModifier); }, "dxBarSubItem_Help", "dxBarButton_Help"},
    };
    // Only 操作员管理 of 控制台管理 has a window class here; 关闭 and 关闭全部 need a child.
    registerWindowClass(QStringLiteral("Tw_User_Manage"), [](QWidget *owner) { return new Tw_ShellTestChild(owner); });
    // Enabled states are not refreshed by registration alone. Without this call the
    // user-management entry would stay disabled and would not be the first usable entry of its
    // menu.
    w.updateActions();
    for (const MenuCase &c : menus) {
        c.keys();
        settle();
        // Each case is checked on a visible menu that is also the bar's active item. The menu is
        // closed afterwards, so the next case starts from a closed bar.
        auto *menu = w.findChild<QMenu *>(QString::fromLatin1(c.menu));
        ASSERT_NE(menu, nullptr) << c.what;
        EXPECT_TRUE(menu->isVisible()) << c.what;
        EXPECT_EQ(bar->activeAction(), menu->menuAction()) << c.what;
        ASSERT_NE(menu->activeAction(), nullptr) << c.what;
        EXPECT_EQ(menu->activeAction()->objectName(), c.entry) << c.what;
        menu->close();
        settle();
    }
    // Registering an empty factory removes the class again, so later tests see it without a
    // window.
    registerWindowClass(QStringLiteral("Tw_User_Manage"), {});

    // Alt with another key between is no Alt alone.
    QTest::keyPress(&w, Qt::Key_Alt, Qt::AltModifier);
    // A key between the Alt press and its release cancels the lone-Alt behaviour, so no menu popup
    // may be open afterwards.
    QTest::keyClick(&w, Qt::Key_X, Qt::AltModifier);
    QTest::keyRelease(&w, Qt::Key_Alt, Qt::NoModifier);
    settle();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // A newly opened child becomes the active one, so reading the active subwindow right after
    // each open records the frames in creation order.
    QList<QMdiSubWindow *> subs;
    for (const char *name : {"Tw_First", "Tw_Second", "Tw_Third"}) {
        w.openWindow(QString::fromLatin1(name), QStringLiteral("normal"), [](QWidget *owner) {
            auto *child = new Tw_ShellTestChild(owner);
            // Strong focus lets the child hold the keyboard focus, so later key clicks reach it
            // the way typed keys would.
            child->setFocusPolicy(Qt::StrongFocus);
            return child;
        });
        subs << w.mdiArea()->activeSubWindow();
    }
    settle();
    ASSERT_EQ(w.mdiArea()->activeSubWindow(), subs[2]);
    struct ChildCase {
        QKeyCombination key;
        int active;
    };
    // Traced from the third child (index 2): Ctrl+F6 wraps to 0, Ctrl+Tab moves to 1,
    // Ctrl+Shift+F6 goes back to 0, and Ctrl+Shift+Backtab wraps back to 2. Qt reports Shift+Tab
    // as Backtab.
    const ChildCase moves[] = {
        {Qt::CTRL | Qt::Key_F6, 0},
        {Qt::CTRL | Qt::Key_Tab, 1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_F6, 0},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, 2},
    };
    for (const ChildCase &c : moves) {
        // Keys are sent to the focused widget, as the keyboard would send them, with the main
        // window as the fallback.
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
        QTest::keyClick(focus, c.key.key(), c.key.keyboardModifiers());
        settle();
        EXPECT_EQ(w.mdiArea()->activeSubWindow(), subs[c.active]) << QKeySequence(c.key).toString().toStdString();
    }
    // After the moves the third child is active again, so Ctrl+F4 must close exactly that one.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_F4, Qt::ControlModifier);
    settle();
    EXPECT_EQ(w.mdiArea()->subWindowList().size(), 2);
    EXPECT_FALSE(w.mdiArea()->subWindowList().contains(subs[2]));
}

// The entry stays disabled until a factory exists and updateActions() re-evaluates it.
TEST_F(MainWindowTest, WindowsWithoutAFactoryCannotBeChosen)
{
    open();
    EXPECT_FALSE(action(QStringLiteral("dxBarButton_AccountManage"))->isEnabled());
    registerWindowClass(QStringLiteral("Tw_AccountManage"), [](QWidget *owner) { return new Tw_ShellTestChild(owner); });
    main->updateActions();
    EXPECT_TRUE(action(QStringLiteral("dxBarButton_AccountManage"))->isEnabled());
    registerWindowClass(QStringLiteral("Tw_AccountManage"), {});
}

// With nobody logged in, exit hides the window without a message. Once logged in, exit asks;
// Cancel keeps the window shown.
TEST_F(MainWindowTest, ExitAsksOnlyWhileSomeoneIsLoggedIn)
{
    open();
    press(QStringLiteral("dxBarButton_Exit"));
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(scripted.messages.empty());

    open();
    logIn(QStringLiteral("01"), QStringLiteral("张三"));
    // The answer is queued before the action, because the question is asked inside the triggered
    // action.
    scripted.answerMessages({UiServices::Cancel});
    press(QStringLiteral("dxBarButton_Exit"));
    EXPECT_TRUE(main->isVisible());
    ASSERT_EQ(scripted.messages.size(), 1u);
    EXPECT_EQ(scripted.messages[0].text, QStringLiteral("确信退出本系统吗?"));
    EXPECT_EQ(scripted.messages[0].flags, UiServices::Question);
    EXPECT_EQ(scripted.messages[0].caption, QStringLiteral("系统提示"));

    scripted.answerMessages({UiServices::Ok});
    // Closing the window goes through the same question; the Ok answer lets it hide, and a second
    // message is recorded.
    main->close();  // closing the window asks too
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(scripted.messages.size(), 2u);
}

// The login function receives the main window as parent and runs once, even after further
// repaints. The logout entry's text and status tip then carry the operator's name.
TEST_F(MainWindowTest, LoginRunsAtFirstPaintAndNamesTheLogoutEntry)
{
    int logins = 0;
    open([&](QWidget *parent) {
        EXPECT_EQ(parent, main.get());
        ++logins;
        logIn(QStringLiteral("01"), QStringLiteral("张三"));
        return true;
    });
    // repaint() paints synchronously, so the first-paint login has certainly run by the time
    // settle() returns.
    main->repaint();
    settle();
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(action(QStringLiteral("dxBarButton_Logout"))->text(), QStringLiteral("注销 张三"));
    EXPECT_EQ(action(QStringLiteral("dxBarButton_Logout"))->statusTip(), QStringLiteral("注销 张三"));
    EXPECT_TRUE(main->isVisible());
}

// The window is built by hand so the programEnding connection exists before show(). The login runs
// at the first paint after show(), so connecting later would miss the signal.
TEST_F(MainWindowTest, CancelledFirstLoginEndsTheProgramWithoutAQuestion)
{
    bool ending = false;
    main = std::make_unique<Tw_Console_Main>();
    QObject::connect(main.get(), &Tw_Console_Main::programEnding, [&] { ending = true; });
    main->setLoginFunction([](QWidget *) { return false; });
    main->show();
    settle();
    EXPECT_TRUE(ending);
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(scripted.messages.empty());
}

// Cancelling the logout question runs no login. Confirming it runs the login, whose false result
// hides the window. Only two messages appear, both logout questions, so this ending asks no exit
// question.
TEST_F(MainWindowTest, LogoutAsksThenACancelledLoginEndsTheProgram)
{
    logIn(QStringLiteral("01"), QStringLiteral("张三"));
    int logins = 0;
    open([&](QWidget *) {
        ++logins;
        return false;
    });

    scripted.answerMessages({UiServices::Cancel});
    press(QStringLiteral("dxBarButton_Logout"));
    EXPECT_EQ(logins, 0);
    EXPECT_TRUE(main->isVisible());
    ASSERT_EQ(scripted.messages.size(), 1u);
    EXPECT_EQ(scripted.messages[0].text, QStringLiteral("确信注销[张三]吗?"));
    EXPECT_EQ(scripted.messages[0].flags, UiServices::Question);

    scripted.answerMessages({UiServices::Ok});
    // Both logout entries behave the same; the large one is used for the confirmed case.
    press(QStringLiteral("dxBarLargeButton_Logout"));
    EXPECT_EQ(logins, 1);
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(scripted.messages.size(), 2u);  // no exit question
}

// While the login dialog is up, the main window keeps repainting (clock, animation):
// the dialog must keep the focus where the user typed, at the first login and after 注销.
TEST_F(MainWindowTest, RepaintsDuringTheLoginLeaveTheFocusInThePasswordBox)
{
    // The same login function serves the first login and the one after logout, so the failure
    // message reports the login count to tell the two apart.
    int logins = 0;
    open([&](QWidget *parent) {
        ++logins;
        auto *dialog = new Tw_User_Login(parent);
        dialog->show();
        // Brought forward before it is first activated: the focus still goes to its first box.
        main->repaint();
        settle();
        dialog->activateWindow();
        settle();
        EXPECT_EQ(QApplication::focusWidget(), dialog->findChild<QWidget *>(QStringLiteral("dxPickEdit_UserName")));
        auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("dxEdit_PassWord"));
        password->setFocus();
        settle();
        // A repaint of the window and of the MDI viewport follows each typed letter, and after
        // each one the focus must still be in the password box. The box must end up holding all
        // three letters.
        for (const QString &key : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
            QTest::keyClicks(QApplication::focusWidget(), key);
            main->repaint();
            main->mdiArea()->viewport()->repaint();
            settle();
            EXPECT_EQ(QApplication::focusWidget(), password) << logins;
        }
        EXPECT_EQ(password->text(), QStringLiteral("ABC"));
        // The dialog is removed before returning success, so no dialog outlives the login call.
        delete dialog;
        logIn(QStringLiteral("01"), QStringLiteral("张三"));
        return true;
    });
    main->repaint();
    settle();
    ASSERT_EQ(logins, 1);

    // A confirmed logout runs the same function a second time, and its success keeps the window
    // shown.
    scripted.answerMessages({UiServices::Ok});
    press(QStringLiteral("dxBarButton_Logout"));
    EXPECT_EQ(logins, 2);
    EXPECT_TRUE(main->isVisible());
}

// Each window is listed and passed to the preparers once, the main window itself is never listed,
// and deleted or closed windows drop out of the list.
TEST_F(MainWindowTest, HookListsAndPreparesEachWindowOnceAndPrunesClosedOnes)
{
    QList<QWidget *> prepared;
    addWindowPreparer([&](QWidget *window) { prepared << window; });
    Tw_Console_Main &w = open();
    EXPECT_TRUE(w.seenWindows().isEmpty());  // the main window itself is never listed

    QWidget *child = w.openWindow(QStringLiteral("Tw_ShellTestChild"), QStringLiteral("layer"), [](QWidget *owner) {
        auto *window = new Tw_ShellTestChild(owner);
        window->setWindowTitle(QStringLiteral("子窗口"));
        return window;
    });
    settle();
    EXPECT_EQ(w.seenWindows(), QList<QWidget *>{child});

    // A parentless dialog is still listed, so the list is not limited to children of the main
    // window.
    auto *dialog = new Tw_ShellTestDialog;
    dialog->setWindowTitle(QStringLiteral("对话框"));
    dialog->show();
    dialog->activateWindow();
    settle();
    // Activating the main window and then the dialog again must not list or prepare the dialog
    // twice.
    w.activateWindow();
    settle();
    dialog->activateWindow();
    settle();
    EXPECT_EQ(w.seenWindows(), (QList<QWidget *>{child, dialog}));
    EXPECT_EQ(prepared, (QList<QWidget *>{child, dialog}));

    // The window list names them and marks the active child.
    w.activateWindow();
    settle();
    auto *list = find<QMenu>(&w, QStringLiteral("dxBarListItem_CurrentWindow"));
    // Emitting aboutToShow fills the window list without showing the popup.
    emit list->aboutToShow();
    // The list has two entries: the first is the child under its title, checked as active; the
    // second is unchecked.
    ASSERT_EQ(list->actions().size(), 2);
    EXPECT_EQ(list->actions()[0]->text(), QStringLiteral("子窗口"));
    EXPECT_TRUE(list->actions()[0]->isChecked());
    EXPECT_FALSE(list->actions()[1]->isChecked());

    delete dialog;
    w.mdiArea()->subWindowList().value(0)->close();
    settle();
    EXPECT_TRUE(w.seenWindows().isEmpty());

    // A new instance of the same class is prepared anew.
    QWidget *again = w.openWindow<Tw_ShellTestChild>(QStringLiteral("layer"));
    settle();
    EXPECT_EQ(w.seenWindows(), QList<QWidget *>{again});
    EXPECT_EQ(prepared.size(), 3);
}

// The edit entries act on whichever control has the focus, here a line edit inside the child.
TEST_F(MainWindowTest, EditEntriesActOnTheFocusedControl)
{
    Tw_Console_Main &w = open();
    QWidget *child = w.openWindow<Tw_ShellTestChild>(QStringLiteral("normal"));
    auto *edit = new QLineEdit(QStringLiteral("abcdef"), child);
    edit->show();
    edit->setFocus();
    settle();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    // Selecting one character from position 1 picks "b", so Delete leaves "acdef"; undo restores
    // the original text, and select-all then selects the whole text.
    edit->setSelection(1, 2);
    press(QStringLiteral("dxBarButton_Delete"));
    EXPECT_EQ(edit->text(), QStringLiteral("adef"));
    press(QStringLiteral("dxBarLargeButton_Undo"));
    EXPECT_EQ(edit->text(), QStringLiteral("abcdef"));
    press(QStringLiteral("dxBarButton_SelectAll"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("abcdef"));
}

TEST_F(MainWindowTest, StatusFieldsShowTimeLocksOperatorAndHint)
{
    logIn(QStringLiteral("01"), QStringLiteral("李四"));
    open();
    // sendEvent delivers the status tip synchronously; it ends up in the hint field.
    QStatusTipEvent tip(QStringLiteral("提示文字"));
    QApplication::sendEvent(main.get(), &tip);
    main->updateStatus();

    EXPECT_EQ(field(QStringLiteral("StatusField_Operator")), QStringLiteral("操作员:李四"));
    EXPECT_EQ(field(QStringLiteral("StatusField_Hint")), QStringLiteral("提示文字"));
    // The date and time field must hold the long locale date, a space, and then the time as
    // HH:MM:SS.
    const QString stamp = field(QStringLiteral("StatusField_DateTime"));
    EXPECT_TRUE(stamp.startsWith(QLocale().toString(QDate::currentDate(), QLocale::LongFormat) + " "))
        << stamp.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(" \\d\\d:\\d\\d:\\d\\d$")).match(stamp).hasMatch());
    // The offscreen platform cannot tell the lock states.
    EXPECT_EQ(field(QStringLiteral("StatusField_Caps")), QString());
    EXPECT_EQ(field(QStringLiteral("StatusField_Num")), QString());
    EXPECT_EQ(field(QStringLiteral("StatusField_Scroll")), QString());

    // The long date with the time and a long operator name are shown whole.
    logIn(QStringLiteral("01"), QStringLiteral("华东区摩托车销售有限公司仓库管理员"));
    main->updateStatus();
    settle();
    for (const char *name : {"StatusField_DateTime", "StatusField_Operator"}) {
        auto *label = main->findChild<QLabel *>(QString::fromLatin1(name));
        // Each label's contents area must be at least as wide as its text, and the label at least
        // 150 pixels wide.
        EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text())) << name;
        EXPECT_GE(label->width(), 150) << name;
    }
}

TEST_F(MainWindowTest, FailedProgramStartsShowTheirTexts)
{
    open();
    // The table pairs each start result with the text the error message must show; results with an
    // empty text must show no message at all.
    const std::pair<int, QString> cases[] = {
        {2, QStringLiteral("指定文件没找到")},
        {3, QStringLiteral("指定路径没找到")},
        {11, QStringLiteral("该程序非一个合法的Win32.EXE程序).")},
        {desktop::OutOfMemory, QStringLiteral("程序超出内存")},
        {5, QString()},
        {0, QString()},
    };
    // Messages are cleared each round, so the count applies to one press.
    for (const auto &[code, text] : cases) {
        scripted.messages.clear();
        scripted.setStartProgramResult(code);
        press(QStringLiteral("dxBarLargeButton_Calculator"));
        if (text.isEmpty()) {
            EXPECT_TRUE(scripted.messages.empty()) << code;
            continue;
        }
        ASSERT_EQ(scripted.messages.size(), 1u) << code;
        EXPECT_EQ(scripted.messages[0].text, text);
        EXPECT_EQ(scripted.messages[0].caption, QStringLiteral("错误"));
        // Error messages use the error caption and no flags.
        EXPECT_EQ(scripted.messages[0].flags, 0);
    }
    press(QStringLiteral("dxBarButton_SetTime"));
    // Every press records a start, whatever result the program start reports: six calculator
    // starts, one per case, then the date-and-time command.
    EXPECT_EQ(scripted.startedPrograms,
              QStringList({"gnome-calculator", "gnome-calculator", "gnome-calculator", "gnome-calculator",
                           "gnome-calculator", "gnome-calculator", "gnome-control-center datetime"}));
}

// Without the help file nothing is opened. Once an empty file exists under help/, both help
// entries open it as a file URL.
TEST_F(MainWindowTest, HelpOpensTheHelpFileOnlyWhenItExists)
{
    open();
    press(QStringLiteral("dxBarButton_Help"));
    EXPECT_TRUE(scripted.openedUrls.isEmpty());

    // The help folder sits beside the console folder, under the root the program derives from it.
    QDir(dir.path()).mkpath(QStringLiteral("help"));
    QFile file(dir.file(QStringLiteral("help/help.chm")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    press(QStringLiteral("dxBarLargeButton_Help"));
    EXPECT_EQ(scripted.openedUrls,
              QStringList{QStringLiteral("file://") + QDir(dir.path()).absolutePath() + "/help/help.chm"});
}

// Without the help file the manual opens: 系统帮助 and F1 outside a window with a page of
// its own at its contents, F1 in a window at that window's page (the window that opened a
// dialog without a page decides), the contents when that page is missing.
TEST_F(MainWindowTest, F1OpensTheManualsPageOfTheWindow)
{
    // The expected order, traced: the two help entries and F1 on the main window give index. F1 in
    // the SQL window, on the menu bar and on its frame give database. The help entry gives index.
    // The password dialog gives operators.html#password. An about box over the SQL window gives
    // database, and one over the main window gives index. After database.html is removed, F1 in
    // the SQL window falls back to index.
    Tw_Console_Main &w = open();
    const QString manual = QDir(dir.path()).absolutePath() + "/help/";
    QDir().mkpath(manual);
    for (const char *page : {"index.html", "database.html", "operators.html"}) {
        QFile file(manual + page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const auto url = [&](const QString &page) { return QStringLiteral("file://") + manual + page; };
    // F1 goes to the window's focused control when it has one, otherwise to the window itself.
    const auto f1 = [](QWidget *window) {
        QWidget *target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(target, Qt::Key_F1);
    };
    // Some dialogs free themselves when closed.
    const auto inModal = [&](QDialog *dialog) {
        QPointer<QDialog> guard(dialog);
        whenModal([&](QWidget *modal) {
            f1(modal);
            static_cast<QDialog *>(modal)->reject();
        });
        dialog->exec();
        settle();
        delete guard.data();
    };

    press(QStringLiteral("dxBarButton_Help"));
    press(QStringLiteral("dxBarLargeButton_Help"));
    f1(&w);

    auto *sql = w.openWindow<Tw_ShowSQL>(QStringLiteral("layer"));
    settle();
    f1(sql);
    QTest::keyClick(w.menuBar(), Qt::Key_F1);  // outside the children: for the active child
    QTest::keyClick(sql->parentWidget(), Qt::Key_F1);  // the child's frame, while none of its controls has the focus
    press(QStringLiteral("dxBarButton_Help"));  // the menu opens the contents, whatever window is active

    inModal(new Tw_Modify_Password(&w));
    // A dialog of a window with a page, without a page of its own.
    inModal(new Tw_AboutBox(sql));
    inModal(new Tw_AboutBox(&w));

    QFile::remove(manual + "database.html");
    f1(sql);

    // Every callback queued with whenModal must have run, or some F1 press never happened.
    EXPECT_TRUE(allModalsServed());
    QStringList pages = scripted.openedUrls;
    // Removing the common URL prefix leaves page names, so the expected sequence reads as one
    // line.
    for (QString &page : pages)
        page.remove(url({}));
    EXPECT_EQ(pages.join(' ').toStdString(),
              "index.html index.html index.html database.html database.html database.html index.html "
              "operators.html#password database.html index.html index.html");
    EXPECT_EQ(scripted.openedUrls.value(0), url("index.html"));
}

// Every page F1 names is a page of the manual that is installed.
TEST_F(MainWindowTest, EveryWindowsPageIsInTheManual)
{
    // For "operators.html#password", section('#', 0, 0) gives the file "operators.html" and
    // section('#', 1) gives "password", which the file must contain as an id attribute. A page
    // without '#' gives an empty part, so only the file is checked.
    for (const auto &[windowClass, page] : desktop::helpPages()) {
        EXPECT_TRUE(windowClass.startsWith("Tw_")) << windowClass.toStdString();
        QFile file(QStringLiteral(CONSOLE_SOURCE_DIR "/data/help/") + page.section('#', 0, 0));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        const QString part = page.section('#', 1);
        if (!part.isEmpty()) {
            EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("id=\"%1\"").arg(part)))
                << page.toStdString();
        }
        EXPECT_EQ(desktop::helpPageOf(windowClass), page);
    }
    // A class may have a page without being open, and a class with no page gets an empty string.
    EXPECT_EQ(desktop::helpPageOf(QStringLiteral("Tw_AccountManage")), QStringLiteral("accounts.html"));
    EXPECT_TRUE(desktop::helpPageOf(QStringLiteral("Tw_AboutBox")).isEmpty());
}

// With the animation present, the label plays it and no message appears. A missing file leaves no
// movie and one message naming the file. An unreadable file adds a message but still opens the
// window.
TEST_F(MainWindowTest, AnimationPlaysOrItsFailureIsShownOnce)
{
    open();
    EXPECT_NE(find<QLabel>(main.get(), QStringLiteral("Animate"))->movie(), nullptr);
    EXPECT_TRUE(scripted.messages.empty());
    // The window is destroyed before its animation file is removed or overwritten.
    main.reset();

    const QString path = Program::instance().programFolder() + "/Lantuo.gif";
    QFile::remove(path);
    open();
    EXPECT_EQ(find<QLabel>(main.get(), QStringLiteral("Animate"))->movie(), nullptr);
    ASSERT_EQ(scripted.messages.size(), 1u);
    EXPECT_TRUE(scripted.messages[0].text.contains(QStringLiteral("Lantuo.gif")));
    main.reset();

    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an animation");
    broken.close();
    open();
    // Messages are not cleared between opens, so the count of two includes the missing-file
    // message.
    EXPECT_EQ(scripted.messages.size(), 2u);
    EXPECT_TRUE(main->isVisible());
}

}  // namespace

#include "MainWindowTest.moc"
