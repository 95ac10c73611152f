/*
 * Drives the operator login end to end against a real console database. It covers the splitting of
 * "[code]name" entries, the dialog's list, focus and field rules, and the upgrade of plain stored
 * passwords to verifiers. It also covers the reports for a missing or wrongly keyed database, the
 * widening of a narrow password column when the console opens, and the password prompt used before
 * dangerous actions. Dialog tests act through the widgets found by object name, with messages and
 * answers captured by the scripted interface.
 */
#include "ConsoleFixture.h"

#include "support/Modal.h"
#include "support/Typing.h"

#include "core/Program.h"
#include "operators/ConsoleDatabase.h"
#include "operators/Login.h"
#include "operators/PasswordVerifier.h"
#include "operators/ui/Tw_PasswordValid.h"
#include "operators/ui/Tw_User_Login.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace operators;

namespace {

const QString WrongPassword = QStringLiteral("请输入正确的操作员密码!");
const QString WrongConfirmation = QStringLiteral("对不起，请输入正确的操作员口令!");

CurrentOperator &current()
{
    return Program::instance().currentOperator;
}

// Chooses entry in the login dialog, types password and presses 登录 as a user would.
void logInThroughDialog(Tw_User_Login &dialog, const QString &entry, const QString &password)
{
    auto *name = find<QComboBox>(&dialog, "dxPickEdit_UserName");
    auto *edit = find<QLineEdit>(&dialog, "dxEdit_PassWord");
    QApplication::setActiveWindow(&dialog);
    name->setFocus();
    name->setCurrentIndex(name->findText(entry));
    edit->setFocus();  // leaving the name field enables 登录
    edit->clear();
    typeText(edit, password);
    find<QPushButton>(&dialog, "BitBtn_ok")->click();
}

}  // namespace

TEST(LoginEntry, CodeAndFullName)
{
    struct Case { const char *entry, *code, *name; };
    // The code is the text before the first "]" with the leading "[" dropped, and the name is what
    // follows that "]". Without any "]" the code is empty and the whole entry is the name, and a
    // later "]" stays in the name, as "[A]B]C" shows.
    const Case cases[] = {
        {"[ADMIN]系统管理员", "ADMIN", "系统管理员"},
        {"[A]", "A", ""},
        {"[]无编号", "", "无编号"},
        {"]X", "", "X"},
        {"ADMIN", "", "ADMIN"},
        {"", "", ""},
        {"[A]B]C", "A", "B]C"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Login::codeOf(QString::fromUtf8(c.entry)), QString::fromUtf8(c.code)) << c.entry;
        EXPECT_EQ(Login::fullNameOf(QString::fromUtf8(c.entry)), QString::fromUtf8(c.name)) << c.entry;
    }
}

TEST_F(ConsoleTest, LoginDialogListsOperatorsAndEnablesOkOnLeavingTheName)
{
    makeConsoleDatabase();
    addOperator("ZED", "最后", "");
    addOperator("ADMIN", "系统管理员", "");

    Tw_User_Login dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "系统操作员登录");
    auto *name = find<QComboBox>(&dialog, "dxPickEdit_UserName");
    auto *ok = find<QPushButton>(&dialog, "BitBtn_ok");
    auto *password = find<QLineEdit>(&dialog, "dxEdit_PassWord");
    auto *cancel = find<QPushButton>(&dialog, "BitBtn_cancel");
    EXPECT_EQ(ok->text(), "登录[&L]");
    EXPECT_EQ(ok->toolTip(), "确信");
    EXPECT_EQ(cancel->text(), "取消[&C]");
    EXPECT_EQ(cancel->toolTip(), "取消");

    // Operators are listed by code, so ADMIN comes before ZED although it was added second, and
    // nothing is chosen at first.
    ASSERT_EQ(name->count(), 2);
    EXPECT_EQ(name->itemText(0), "[ADMIN]系统管理员");
    EXPECT_EQ(name->itemText(1), "[ZED]最后");
    EXPECT_EQ(name->currentText(), "");
    EXPECT_FALSE(ok->isEnabled());

    QApplication::setActiveWindow(&dialog);
    name->setFocus();
    // Leaving the name field with nothing chosen keeps 登录 disabled.
    password->setFocus();  // left empty
    EXPECT_FALSE(ok->isEnabled());
    name->setFocus();
    name->setCurrentIndex(0);
    EXPECT_FALSE(ok->isEnabled()) << "only leaving the field decides";
    password->setFocus();
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(ui->messages.empty());
}

TEST_F(ConsoleTest, LoginFieldsTakeUpperCaseAndEnterMovesOn)
{
    makeConsoleDatabase();
    addOperator("ADMIN", "系统管理员", "");
    Tw_User_Login dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    auto *name = find<QComboBox>(&dialog, "dxPickEdit_UserName");
    auto *password = find<QLineEdit>(&dialog, "dxEdit_PassWord");

    name->setFocus();
    name->setCurrentIndex(0);
    // Return in the name field moves focus on and does not close the dialog.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), password);
    EXPECT_TRUE(dialog.isVisible());

    typeText(password, "abc123xyz789");
    // The field upper-cases input and stops at 10 characters, so the 12 typed leave "ABC123XYZ7".
    EXPECT_EQ(password->text(), "ABC123XYZ7");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::keyClick(password, Qt::Key_Return);
    // Return in the password field moves focus to the 登录 button and does not submit.
    EXPECT_EQ(QApplication::focusWidget(), find<QPushButton>(&dialog, "BitBtn_ok"));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ConsoleTest, EmptyStoredPasswordLogsInWithEmptyField)
{
    makeConsoleDatabase();
    addOperator("ADMIN", "系统管理员", "");

    // Held through QPointer because the dialog deletes itself; a plain pointer would dangle once
    // it closes.
    QPointer<Tw_User_Login> dialog = new Tw_User_Login;
    dialog->show();
    logInThroughDialog(*dialog, "[ADMIN]系统管理员", "");
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(current().code, "ADMIN");
    EXPECT_EQ(current().fullName, "系统管理员");
    // The empty plain value is replaced by a verifier of the empty password.
    EXPECT_GT(stored("ADMIN").size(), 10);
    EXPECT_EQ(current().verifier, stored("ADMIN"));
    EXPECT_TRUE(PasswordVerifier::verify("", stored("ADMIN")));
    // The dialog's deletion is deferred, so the event loop has to run before the pointer turns
    // null.
    QApplication::processEvents();
    EXPECT_TRUE(dialog.isNull()) << "the dialog frees itself when closed";
}

TEST_F(ConsoleTest, PlainPasswordIsUpgradedAtFirstLoginAndStillWorks)
{
    makeConsoleDatabase();
    addOperator("OP1", "张三", "SECRET");

    ASSERT_TRUE(ConsoleDatabase::open());
    // Surrounding spaces in the typed password are ignored.
    ASSERT_TRUE(Login::logIn("[OP1]张三", "  SECRET "));
    const QString upgraded = stored("OP1");
    EXPECT_GT(upgraded.size(), 10);
    EXPECT_TRUE(PasswordVerifier::verify("SECRET", upgraded));
    EXPECT_EQ(current().verifier, upgraded);

    // Clears the logged-in state so the second login starts as a fresh one.
    current() = {};
    ASSERT_TRUE(ConsoleDatabase::open());
    ASSERT_TRUE(Login::logIn("[OP1]张三", "SECRET"));
    EXPECT_EQ(stored("OP1"), upgraded) << "a verifier is kept as it is";
    EXPECT_EQ(current().verifier, upgraded);
    EXPECT_FALSE(Login::logIn("[OP1]张三", "SECRET2"));
    // Only the wrong password produced a message; both successful logins were silent.
    EXPECT_TRUE(ui->messages.size() == 1 && ui->lastMessage() == WrongPassword);
}

TEST_F(ConsoleTest, FailedLoginClearsTheCodeAndKeepsTheDialogOpen)
{
    makeConsoleDatabase();
    addOperator("OP1", "张三", PasswordVerifier::make("RIGHT"));
    // Sets a previous operator whose code the failed login must clear.
    current() = {"OLD", "前一位", "kept"};

    Tw_User_Login dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    logInThroughDialog(dialog, "[OP1]张三", "WRONG");
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(ui->messages[0].text, WrongPassword);
    EXPECT_EQ(ui->messages[0].flags, 48);
    EXPECT_EQ(ui->messages[0].caption, "系统提示");
    EXPECT_EQ(current().code, "");
    // Only the code is cleared; the previous full name stays as it was.
    EXPECT_EQ(current().fullName, "前一位");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), find<QLineEdit>(&dialog, "dxEdit_PassWord"));

    // Trying again without limit.
    logInThroughDialog(dialog, "[OP1]张三", "RIGHT");
    EXPECT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(current().code, "OP1");
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ConsoleTest, UnknownCodeIsRefused)
{
    makeConsoleDatabase();
    addOperator("OP1", "张三", "");
    ASSERT_TRUE(ConsoleDatabase::open());
    EXPECT_FALSE(Login::logIn("[NOBODY]张三", ""));
    // An entry without "]" gives an empty code, which matches no operator and is refused with the
    // same message.
    EXPECT_FALSE(Login::logIn("OP1", ""));  // no "]": empty code
    EXPECT_EQ(ui->messageTexts(), QStringList({WrongPassword, WrongPassword}));
    EXPECT_EQ(current().code, "");
}

TEST_F(ConsoleTest, MissingConsoleDatabaseOffersOnlyCancel)
{
    // No console database was made in this test, so the dialog opens on an empty list without any
    // message.
    Tw_User_Login dialog;
    EXPECT_EQ(find<QComboBox>(&dialog, "dxPickEdit_UserName")->count(), 0);
    EXPECT_FALSE(find<QPushButton>(&dialog, "BitBtn_ok")->isEnabled());
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_FALSE(Program::instance().consoleConnection().isOpen());
}

TEST_F(ConsoleTest, ConsoleDatabaseUnderAnotherKeyIsReported)
{
    db::sqlite::createFile(Program::instance().consoleDatabasePath(), "another key");
    Tw_User_Login dialog;
    EXPECT_EQ(find<QComboBox>(&dialog, "dxPickEdit_UserName")->count(), 0);
    ASSERT_EQ(ui->messages.size(), 1u);
    // The failure text is followed by "\r" and the error detail, hence the check on the prefix and
    // on the extra length.
    EXPECT_TRUE(ui->messages[0].text.startsWith("控制台数据库联接失败!\r")) << ui->messages[0].text.toStdString();
    EXPECT_GT(ui->messages[0].text.size(), QString("控制台数据库联接失败!\r").size());
    EXPECT_EQ(ui->messages[0].flags, 48);
    EXPECT_FALSE(Program::instance().consoleConnection().isOpen());
}

TEST_F(ConsoleTest, CancelEndsTheDialogWithCancel)
{
    makeConsoleDatabase();
    addOperator("OP1", "张三", "");
    auto *dialog = new Tw_User_Login;
    // The zero timer fires once exec runs its modal loop, which makes the dialog the active modal
    // widget.
    QTimer::singleShot(0, [] { find<QPushButton>(QApplication::activeModalWidget(), "BitBtn_cancel")->click(); });
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
    EXPECT_EQ(current().code, "");

    // whenModal answers the next modal window, and allModalsServed confirms that it was shown.
    whenModal([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_FALSE(Tw_User_Login::run(nullptr));
    EXPECT_TRUE(allModalsServed());
}

TEST_F(ConsoleTest, NarrowPasswordColumnIsWidenedKeepingRows)
{
    makeConsoleDatabase(/*narrow=*/true);
    addOperator("OP1", "张三", "SECRET");
    addOperator("OP2", "李四", "");
    auto sizeOf = [&] {
        for (const db::Field &f : fixture().tableFields("sysuser"))
            if (f.name.compare("user_password", Qt::CaseInsensitive) == 0)
                return f.size;
        return -1;
    };
    ASSERT_EQ(sizeOf(), 10);

    ASSERT_TRUE(ConsoleDatabase::open());
    // The fixture connection is closed so that the next call reopens it and reads the table as
    // rebuilt by open.
    fixture().close();  // sees the rebuilt table afresh
    EXPECT_EQ(sizeOf(), PasswordVerifier::ColumnWidth);
    EXPECT_EQ(operatorCount(), 2);
    EXPECT_EQ(stored("OP1"), "SECRET");
    EXPECT_EQ(stored("OP2"), "");
    // The key survives the rebuild.
    EXPECT_THROW(addOperator("OP1", "重复", ""), Error);

    // A second open finds nothing to do.
    ASSERT_TRUE(ConsoleDatabase::open());
    EXPECT_EQ(operatorCount(), 2);
    ASSERT_TRUE(Login::logIn("[OP1]张三", "SECRET"));
    // The plain password kept through the rebuild is upgraded to a verifier at login.
    EXPECT_GT(stored("OP1").size(), 10);
}

TEST(WidenedDefinition, RaisesOnlyANarrowDeclaredWidth)
{
    struct Case { const char *in, *out; };
    // widenedTableDefinition returns the definition with the user_password width raised to the
    // given width, and an empty string when there is nothing to raise. That covers widths already
    // at or above it, a type with no width, and a table without the column. Quotes, brackets,
    // spaces and letter case around the column are accepted.
    const Case cases[] = {
        {"CREATE TABLE sysuser (user_name varchar(10), user_password varchar(10))",
         "CREATE TABLE sysuser (user_name varchar(10), user_password varchar(128))"},
        {"CREATE TABLE \"sysuser\" (\"user_password\" TEXT ( 10 ) NULL, x int)",
         "CREATE TABLE \"sysuser\" (\"user_password\" TEXT ( 128 ) NULL, x int)"},
        {"create table sysuser ([USER_PASSWORD] nvarchar(50))", "create table sysuser ([USER_PASSWORD] nvarchar(128))"},
        {"create table sysuser (user_password varchar(128))", ""},
        {"create table sysuser (user_password varchar(200))", ""},
        {"create table sysuser (user_password text)", ""},
        {"create table sysuser (user_name varchar(10))", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConsoleDatabase::widenedTableDefinition(c.in, 128), QString(c.out)) << c.in;
}

TEST_F(ConsoleTest, OperatorPasswordConfirmation)
{
    makeConsoleDatabase();
    addOperator("OP1", "张三", PasswordVerifier::make("RIGHT"));
    openConsole();
    logInAs("OP1", "张三");

    // The prompt's answer is trimmed, so " RIGHT " passes.
    ui->answerPassword(QString(" RIGHT "));
    EXPECT_TRUE(confirmOperatorPassword());
    EXPECT_TRUE(ui->messages.empty());

    ui->answerPassword(QString("WRONG"));
    EXPECT_FALSE(confirmOperatorPassword());
    // A cancelled prompt counts as a wrong answer and shows the same message.
    ui->answerPassword(std::nullopt);
    EXPECT_FALSE(confirmOperatorPassword());
    EXPECT_EQ(ui->messageTexts(), QStringList({WrongConfirmation, WrongConfirmation}));
    EXPECT_EQ(ui->messages[0].flags, 48);
    // One prompt for each of the three calls, whatever the answer.
    EXPECT_EQ(ui->passwordPrompts, 3);
}

TEST(PasswordValidDialog, AsksAndReturnsTheTypedText)
{
    whenModal([](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), "请输入操作员口令");
        auto *edit = find<QLineEdit>(w, "dxEdit_Password");
        typeText(edit, "secret12345");
        // Unlike the login field, this one keeps all eleven characters.
        EXPECT_EQ(edit->text(), "SECRET12345") << "upper case, no length limit";
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(find<QPushButton>(w, "BitBtn_ok")->text(), "确信[&O]");
        QTest::keyClick(edit, Qt::Key_Return);  // the default button
    });
    EXPECT_EQ(Tw_PasswordValid::ask(), std::optional<QString>("SECRET12345"));

    whenModal([](QWidget *w) { find<QPushButton>(w, "BitBtn_cancel")->click(); });
    // Both cancel and Escape give no value rather than an empty string.
    EXPECT_EQ(Tw_PasswordValid::ask(), std::nullopt);
    whenModal([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(Tw_PasswordValid::ask(), std::nullopt);
    EXPECT_TRUE(allModalsServed());
}
