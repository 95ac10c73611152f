/*
 * Tests the console operator management on a database seeded with three operators, each stored
 * with a password verifier. OperatorManager keeps a list over sysuser; add, change and remove
 * write through the program's console connection and then move the list to the row they touched.
 * Checks run before any write and report through the scripted interface, duplicates move the list
 * to the existing row, and failed writes are rolled back. The file also covers creating the first
 * operator in an empty console, the field checks shared with account users, and changing one's own
 * password.
 */
#include "ConsoleFixture.h"

#include "core/Program.h"
#include "operators/Login.h"
#include "operators/NewOperator.h"
#include "operators/OperatorManager.h"
#include "operators/PasswordChange.h"
#include "operators/PasswordVerifier.h"
#include "operators/UserEditValues.h"

using namespace operators;

namespace {

const QString Duplicate = QStringLiteral("对不起，该系统操作员编号已存在!");

class OperatorManagerTest : public ConsoleTest {
protected:
    // Seeds A01, B02 and C03 with verifiers of PA, PB and PC, then opens the console and the list,
    // in that order.
    void SetUp() override
    {
        ConsoleTest::SetUp();
        makeConsoleDatabase();
        addOperator("A01", "甲", PasswordVerifier::make("PA"));
        addOperator("B02", "乙", PasswordVerifier::make("PB"));
        addOperator("C03", "丙", PasswordVerifier::make("PC"));
        openConsole();
        manager.open();
    }

    // Reads every row by index and restores the record number, so the scan leaves the list's
    // position as it was.
    QStringList codes()
    {
        QStringList list;
        auto &l = manager.list();
        const int keep = l.recNo();
        for (int row = 0; row < l.recordCount(); ++row)
            list << l.value(row, l.fieldIndex("user_name")).toString();
        l.setRecNo(keep);
        return list;
    }

    void goTo(const QString &code) { ASSERT_TRUE(manager.list().locate("user_name", code)); }

    OperatorManager manager;
};

}  // namespace

TEST_F(OperatorManagerTest, ListsAllOperatorsByCode)
{
    EXPECT_EQ(manager.list().objectName(), "ADOQuery_user");
    EXPECT_EQ(codes(), QStringList({"A01", "B02", "C03"}));
    EXPECT_GE(manager.list().fieldIndex("user_password"), 0);
    EXPECT_EQ(manager.currentCode(), "A01");
}

TEST_F(OperatorManagerTest, ChineseCodesAreListedInPinyinOrder)
{
    for (const char *code : {"深圳", "北京", "上海", "北京A"})
        manager.add({code, "分店", "PW", "PW"});
    EXPECT_TRUE(ui->messages.empty());
    // Chinese codes sort by pinyin (Beijing, Shanghai, Shenzhen), "北京A" after its prefix, and all
    // of them before the Latin codes.
    EXPECT_EQ(codes(), QStringList({"北京", "北京A", "上海", "深圳", "A01", "B02", "C03"}));
}

TEST_F(OperatorManagerTest, AddStoresAVerifierAndMovesToTheNewOperator)
{
    // Every field is trimmed before it is checked and stored.
    manager.add({" B05 ", " 新人 ", " NEWPW ", " NEWPW "});
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_EQ(codes(), QStringList({"A01", "B02", "B05", "C03"}));
    EXPECT_EQ(manager.currentCode(), "B05");
    EXPECT_EQ(manager.currentFullName(), "新人");
    EXPECT_GT(stored("B05").size(), 10);
    EXPECT_TRUE(PasswordVerifier::verify("NEWPW", stored("B05")));
    // The add leaves no transaction open on either connection.
    EXPECT_FALSE(fixture().inTransaction() || Program::instance().consoleConnection().inTransaction());
}

TEST_F(OperatorManagerTest, AddOfAnExistingCodeIsRefusedAndTheListMovesToIt)
{
    const QString before = stored("B02");
    // The duplicate is refused before any write; the list moves to B02 and its row stays
    // unchanged.
    manager.add({"B02", "冒名", "X", "X"});
    ASSERT_EQ(ui->messageTexts(), QStringList({Duplicate}));
    EXPECT_EQ(ui->messages[0].flags, 48);
    EXPECT_EQ(manager.currentCode(), "B02");
    EXPECT_EQ(manager.currentFullName(), "乙");
    EXPECT_EQ(operatorCount(), 3);
    EXPECT_EQ(stored("B02"), before);
}

TEST_F(OperatorManagerTest, ChangingTheNameOnlyKeepsThePassword)
{
    goTo("B02");
    const QString before = stored("B02");
    // Empty password fields mean "keep", so the stored verifier is not touched.
    manager.change({"B02", "乙改", "", ""});
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_EQ(stored("B02"), before);
    EXPECT_TRUE(PasswordVerifier::verify("PB", stored("B02")));
    EXPECT_EQ(manager.currentCode(), "B02");
    EXPECT_EQ(manager.currentFullName(), "乙改");
}

TEST_F(OperatorManagerTest, ChangingCodeAndPassword)
{
    goTo("B02");
    manager.change({"D04", "丁", "NEW", "NEW"});
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_EQ(codes(), QStringList({"A01", "C03", "D04"}));
    EXPECT_EQ(manager.currentCode(), "D04");
    EXPECT_TRUE(PasswordVerifier::verify("NEW", stored("D04")));
    // The change renames the row rather than adding one: B02 no longer exists.
    EXPECT_TRUE(stored("B02").isNull());
}

TEST_F(OperatorManagerTest, ANewPasswordOfTheLoggedInOperatorIsTheOneConfirmed)
{
    logInAs("B02", "乙");
    goTo("A01");
    // Changing another operator's password, or only one's own name, leaves the confirmed password
    // at PB.
    manager.change({"A01", "甲", "OTHER", "OTHER"});  // another operator's password
    goTo("B02");
    manager.change({"B02", "乙", "", ""});  // the name only
    ui->answerPassword(QStringLiteral("PB"));
    EXPECT_TRUE(confirmOperatorPassword());

    goTo("B02");
    // A new password for the logged-in operator takes effect for confirmations at once, and the
    // old one stops working.
    manager.change({"B02", "乙", "NEW", "NEW"});
    ui->answerPassword(QStringLiteral("NEW"));
    EXPECT_TRUE(confirmOperatorPassword());
    ui->answerPassword(QStringLiteral("PB"));
    EXPECT_FALSE(confirmOperatorPassword());
}

TEST_F(OperatorManagerTest, ChangingToAnExistingCodeIsRefusedAndTheListMovesToIt)
{
    goTo("A01");
    // The list moves to the existing C03, and A01 keeps its code.
    manager.change({"C03", "冒名", "", ""});
    EXPECT_EQ(ui->messageTexts(), QStringList({Duplicate}));
    EXPECT_EQ(manager.currentCode(), "C03");
    EXPECT_EQ(manager.currentFullName(), "丙");
    EXPECT_EQ(codes(), QStringList({"A01", "B02", "C03"}));
}

// The login cuts "[code]name" at the first "]": "A]B" could never log in, and with an
// operator "A" it would be checked against A's password and log in as A.
TEST_F(OperatorManagerTest, CodesWithABracketAreRefusedBeforeAnyWrite)
{
    const QString refused = QStringLiteral("系统操作员编号中不能有\"]\"!");
    // Both the add and the change are refused before writing, and the list stays on B02.
    manager.add({"A01]B", "冒名", "X", "X"});
    goTo("B02");
    manager.change({"]", "乙", "", ""});
    EXPECT_EQ(ui->messageTexts(), QStringList({refused, refused}));
    EXPECT_EQ(codes(), QStringList({"A01", "B02", "C03"}));
    EXPECT_EQ(manager.currentFullName(), "乙");
}

// Starts from a console database with no operators at all.
class FirstOperatorTest : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        makeConsoleDatabase();
        openConsole();
    }
    db::Connection &console() { return Program::instance().consoleConnection(); }
};

TEST_F(FirstOperatorTest, MadeOnlyWhileThereIsNone)
{
    EXPECT_TRUE(NewOperator::noOperators(console()));
    // The trailing argument is true in every call here. The values are trimmed as in
    // OperatorManager::add.
    EXPECT_EQ(NewOperator::add(console(), {" ADMIN ", " 管理员 ", " PW ", " PW "}, true), NewOperator::Result::Added);
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_FALSE(NewOperator::noOperators(console()));
    EXPECT_TRUE(PasswordVerifier::verify("PW", stored("ADMIN")));
    EXPECT_FALSE(console().inTransaction());

    // Another program made one meanwhile: no second operator without a login.
    EXPECT_EQ(NewOperator::add(console(), {"OTHER", "别人", "", ""}, true), NewOperator::Result::NotFirst);
    EXPECT_EQ(ui->messageTexts(), QStringList({"控制台数据库中已有操作员，请以其中一个登录!"}));
    EXPECT_TRUE(stored("OTHER").isNull());
    // With an operator already present, a bad or existing code is still reported as such rather
    // than NotFirst, so those checks come before the count.
    EXPECT_EQ(NewOperator::add(console(), {"A]", "别人", "", ""}, true), NewOperator::Result::BadCode);
    EXPECT_EQ(NewOperator::add(console(), {"ADMIN", "别人", "", ""}, true), NewOperator::Result::CodeExists);
    EXPECT_EQ(operatorCount(), 1);
}

TEST_F(OperatorManagerTest, DeleteKeepsThePositionOfTheList)
{
    struct Case { const char *remove, *after; };
    // The last row leaves the cursor on the new last row; another on the row that followed.
    for (const Case c : {Case{"C03", "B02"}, Case{"A01", "B02"}}) {
        goTo(c.remove);
        // The scripted answer confirms the deletion prompt.
        ui->answerMessages({UiServices::Ok});
        manager.remove();
        EXPECT_EQ(manager.currentCode(), c.after) << c.remove;
        EXPECT_TRUE(stored(c.remove).isNull());
    }
    EXPECT_EQ(ui->messageTexts(), QStringList({"确信删除操作员[(C03)丙]吗?", "确信删除操作员[(A01)甲]吗?"}));
    EXPECT_EQ(ui->messages[0].flags, 33);

    // The middle of three.
    addOperator("E05", "戊", "");
    addOperator("F06", "己", "");
    manager.list().requery();
    goTo("E05");
    manager.remove();
    EXPECT_EQ(manager.currentCode(), "F06");
    EXPECT_EQ(codes(), QStringList({"B02", "F06"}));
}

TEST_F(OperatorManagerTest, DeleteCancelledOrOnAnEmptyList)
{
    goTo("B02");
    // Cancel at the prompt keeps both the row and the position.
    ui->answerMessages({UiServices::Cancel});
    manager.remove();
    EXPECT_EQ(operatorCount(), 3);
    EXPECT_EQ(manager.currentCode(), "B02");

    fixture().execute("delete from sysuser");
    manager.list().requery();
    ui->messages.clear();
    // On an empty list, remove and change do nothing and show no message.
    manager.remove();
    manager.change({"X", "Y", "", ""});
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_EQ(operatorCount(), 0);
}

TEST_F(OperatorManagerTest, FailedWriteIsRolledBackAndReported)
{
    // A trigger refuses every insert.
    fixture().execute("create trigger refuse before insert on sysuser begin select raise(abort, 'refused by test'); end");
    manager.add({"Z09", "某", "", ""});
    ASSERT_EQ(ui->messages.size(), 1u);
    // The failure text, then "\r", then the database's message.
    EXPECT_EQ(ui->lastMessage(), "新增系统操作员失败!\rrefused by test");
    EXPECT_FALSE(Program::instance().consoleConnection().inTransaction());
    EXPECT_EQ(operatorCount(), 3);
}

TEST(UserEditChecks, FirstFailingCheckWins)
{
    // checkUserEdit checks code, then full name, then password, and reports only the first
    // failure. Values are compared trimmed, so " X" matches "X ". The "]" rule applies only to
    // console operators, and there it wins over an empty name and a password mismatch.
    const auto User = UserEditKind::AccountUser;
    const auto Operator = UserEditKind::ConsoleOperator;
    struct Case { UserEditValues values; UserEditKind kind; UserEditField field; const char *message; };
    const Case cases[] = {
        {{"", "", "A", "B"}, User, UserEditField::Code, "请输入系统操作员编号!"},
        {{"  ", "名", "", ""}, Operator, UserEditField::Code, "请输入系统操作员编号!"},
        {{"A", " ", "A", "B"}, User, UserEditField::FullName, "请输入系统操作员名称!"},
        {{"A", "名", "X", "Y"}, User, UserEditField::Password, "校验密码与操作员密码不同!"},
        {{"A", "名", " X", "X "}, User, UserEditField::None, nullptr},
        {{"A", "名", "", ""}, Operator, UserEditField::None, nullptr},
        {{"A]B", "", "X", "Y"}, Operator, UserEditField::Code, "系统操作员编号中不能有\"]\"!"},
        {{"A]B", "名", "", ""}, User, UserEditField::None, nullptr},
    };
    for (const Case &c : cases) {
        // A fresh ScriptedUi for each case keeps one case's messages out of the next.
        ScriptedUi ui;
        EXPECT_EQ(checkUserEdit(c.values, c.kind), c.field) << c.values.code.toStdString();
        if (c.message)
            EXPECT_EQ(ui.messageTexts(), QStringList({QString::fromUtf8(c.message)}));
        else
            EXPECT_TRUE(ui.messages.empty());
    }
}

// Reuses the seeded operators A01, B02 and C03.
class PasswordChangeTest : public OperatorManagerTest {};

TEST_F(PasswordChangeTest, ChecksInOrderThenStoresTheNewPassword)
{
    logInAs("B02", "乙");
    const QString kept = Program::instance().currentOperator.verifier;

    // A mismatch is refused before the old password is looked at.
    EXPECT_EQ(changeOwnPassword("WRONG", "N1", "N2"), PasswordChangeResult::FocusNew);
    EXPECT_EQ(ui->lastMessage(), "新口令与校验新口令输入不匹配!");
    // With the new passwords matching, the wrong old password is refused and the stored verifier
    // is kept.
    EXPECT_EQ(changeOwnPassword("WRONG", "N1", "N1"), PasswordChangeResult::FocusOld);
    EXPECT_EQ(ui->lastMessage(), "用户输入的旧口令不正确!");
    EXPECT_TRUE(PasswordVerifier::verify("PB", stored("B02")));

    // All three passwords are trimmed before they are compared.
    EXPECT_EQ(changeOwnPassword(" PB ", " N1", "N1 "), PasswordChangeResult::Changed);
    EXPECT_EQ(ui->messages.size(), 2u) << "no message on success";
    EXPECT_TRUE(PasswordVerifier::verify("N1", stored("B02")));
    EXPECT_FALSE(Program::instance().consoleConnection().inTransaction());

    // The confirmations before dangerous actions take the new password at once.
    EXPECT_NE(Program::instance().currentOperator.verifier, kept);
    ui->answerPassword(QStringLiteral("N1"));
    EXPECT_TRUE(confirmOperatorPassword());
    ui->answerPassword(QStringLiteral("PB"));
    EXPECT_FALSE(confirmOperatorPassword());
    EXPECT_EQ(ui->lastMessage(), "对不起，请输入正确的操作员口令!");
}

TEST_F(PasswordChangeTest, OperatorThatNoLongerExists)
{
    logInAs("B02", "乙");
    fixture().execute("delete from sysuser where user_name = 'B02'");
    // The new passwords are compared before the row is looked up; a missing row then gives its own
    // message and FocusOld.
    EXPECT_EQ(changeOwnPassword("PB", "N", "X"), PasswordChangeResult::FocusNew);
    EXPECT_EQ(changeOwnPassword("PB", "N", "N"), PasswordChangeResult::FocusOld);
    EXPECT_EQ(ui->messageTexts(), QStringList({"新口令与校验新口令输入不匹配!", "不存在该用户名!"}));
}

TEST_F(PasswordChangeTest, OldPlainPasswordAndEmptyNewPassword)
{
    addOperator("P07", "庚", "OLDPW");
    logInAs("P07", "庚");
    // A plain stored old password is accepted, and an empty new password is stored as a verifier
    // like any other.
    EXPECT_EQ(changeOwnPassword("OLDPW", "", ""), PasswordChangeResult::Changed);
    EXPECT_GT(stored("P07").size(), 10);
    EXPECT_TRUE(PasswordVerifier::verify("", stored("P07")));
}
