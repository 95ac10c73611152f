// 帐套权限管理: the account list, 连接 and the enabling of 帐套权限, and the account users.

#include "SecurityFixture.h"
#include "operators/ui/Tw_User_Edit.h"
#include "platform/IniFile.h"
#include "security/ui/Tw_User_Manage1.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace fixtures;

// The settings file's Account/Name value is split on commas with empty parts kept: "A,,B" gives
// three rows with an empty middle name, "A," gives a trailing empty row, and a null string gives
// none. Rights stay disabled because nothing has been connected.
TEST(AccountSecurity, ListsTheRegisteredNamesAsTheSettingsFileSplitsThem)
{
    struct Case {
        QString list;
        QStringList rows;
    };
    const Case cases[] = {
        {QStringLiteral("A,B"), {"A", "B"}},
        {QStringLiteral("A,,B"), {"A", "", "B"}},
        {QStringLiteral("A,"), {"A", ""}},
        {QString(), {}},
    };
    for (const Case &c : cases) {
        // A fresh Installation per case means the list written next is the only one the window
        // reads when it is built.
        Installation inst;
        IniFile(inst.settings().path()).writeString("Account", "Name", c.list);
        SecurityWindow w;
        QStringList names;
        // Names come from the security model's account list rather than the grid, so the check
        // covers what was parsed.
        for (int r = 0; r < w.window->security().accounts().recordCount(); ++r)
            names << w.row(r).name;
        EXPECT_EQ(names, c.rows) << c.list.toStdString();
        EXPECT_FALSE(w.rightsEnabled());
    }
}

// The parameter picks the engine: false for an Access file account, true for a server account.
class Engines : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(, Engines, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "SqlServer" : "Access"; });

TEST_P(Engines, ConnectingMarksTheRowAndEnablesRightsOnlyOnTheConnectedAccount)
{
    SecuritySetup s(GetParam());
    // SecuritySetup leaves ready false when no server account could be created, so the test ends
    // without failing.
    if (!s.ready)
        return;
    // A second account whose name begins with the connected one stands first, and a third
    // that cannot be reached.
    s.inst.writeAccountList({QStringLiteral("帐套X"), QStringLiteral("帐套"), QStringLiteral("坏帐套")});
    s.inst.registerAccess(QStringLiteral("帐套X"), s.inst.file("database/none.mdb"));
    s.inst.registerAccess(QStringLiteral("坏帐套"), s.inst.file("database/none.mdb"));
    // On either engine the reachable account "帐套" sits at row 1, after "帐套X".
    if (GetParam())
        s.inst.registerServer(QStringLiteral("帐套"), *s.pg);
    else
        s.inst.registerAccess(QStringLiteral("帐套"), s.inst.file("database/a.mdb"));

    SecurityWindow w;
    // connectRow makes the row current before triggering Connect, so the connect acts on that row.
    w.connectRow(1);
    EXPECT_EQ(w.row(1).status, QStringLiteral("就绪"));
    EXPECT_EQ(w.row(1).init, QStringLiteral("已初始化"));
    EXPECT_TRUE(s.inst.ui.messages.empty());
    // The cursor came back to the first name that begins with the connected one.
    EXPECT_EQ(w.window->grid()->currentRow(), 0);
    // Rights follow the current row: with row 0 current they are off, and moving to the connected
    // row 1 turns them on.
    EXPECT_FALSE(w.rightsEnabled());
    w.window->grid()->setCurrentRow(1);
    EXPECT_TRUE(w.rightsEnabled());

    w.connectRow(2);
    EXPECT_EQ(w.row(2).status, QStringLiteral("失败"));
    EXPECT_TRUE(w.row(2).init.isEmpty());
    // Exactly one message appears for the failed connect; its text begins with the failure notice
    // and a carriage return.
    ASSERT_EQ(s.inst.ui.messages.size(), 1u);
    EXPECT_TRUE(s.inst.ui.lastMessage().startsWith(QStringLiteral("数据库连接失败!\r")));
    EXPECT_FALSE(w.rightsEnabled());
    // The earlier account keeps its marks but is no longer the connected one.
    w.window->grid()->setCurrentRow(1);
    EXPECT_FALSE(w.rightsEnabled());
}

TEST_P(Engines, AnUninitialisedAccountIsReadyButKeepsRightsDisabled)
{
    // Content::Template gives an account whose data is not initialised, so the connect succeeds
    // but rights stay off.
    SecuritySetup s(GetParam(), Content::Template);
    if (!s.ready)
        return;
    SecurityWindow w;
    w.connectRow(0);
    EXPECT_EQ(w.row(0).status, QStringLiteral("就绪"));
    EXPECT_EQ(w.row(0).init, QStringLiteral("未初始化"));
    EXPECT_FALSE(w.rightsEnabled());
}

namespace {

// Fills code, full name, password and its confirmation, then presses OK. It is meant to run inside
// a whenModal handler while the user dialog is open.
void fillUserEdit(QWidget *dialog, const QString &code, const QString &name, const QString &password)
{
    find<QLineEdit>(dialog, "dxEdit_User_Name")->setText(code);
    find<QLineEdit>(dialog, "dxEdit_User_FullName")->setText(name);
    find<QLineEdit>(dialog, "dxEdit_User_Password")->setText(password);
    find<QLineEdit>(dialog, "dxEdit_User_Password_Valid")->setText(password);
    find<QPushButton>(dialog, "BitBtn_ok")->click();
}

QString storedPassword(db::Connection &c, const QString &code)
{
    db::Params p;
    p.set("c", code);
    auto row = c.query("select user_password from sysuser where user_name=:c", p);
    // Returns the stored column trimmed, or an empty string when no row matches. Comparing it with
    // the typed text shows the password is kept unencoded.
    return row->next() ? row->value(0).toString().trimmed() : QString();
}

}  // namespace

TEST_P(Engines, AccountUsersAreAddedChangedAndDeletedWithPasswordsAsTheBusinessApplicationReadsThem)
{
    SecuritySetup s(GetParam());
    if (!s.ready)
        return;
    SecurityWindow w;
    w.connectRow(0);
    Tw_User_Manage1 users(w.window->security().connection(), w.window);
    EXPECT_EQ(users.windowTitle(), QStringLiteral("系统操作员管理"));
    // Every named action that is not a separator must carry an icon.
    for (QAction *a : users.findChildren<QAction *>())
        EXPECT_TRUE(a->isSeparator() || a->objectName().isEmpty() || !a->icon().isNull()) << a->objectName().toStdString();
    const auto press = [&](const char *name) { users.findChild<QAction *>(QLatin1String(name))->trigger(); };
    security::AccountUsers &list = users.users();
    ASSERT_EQ(list.list().recordCount(), 3);

    // New: stored unencoded; the list moves to the new user.
    whenModal([](QWidget *d) { fillUserEdit(d, "009", QStringLiteral("赵六"), "SECRET9"); });
    press("dxBarLargeButton_New");
    EXPECT_EQ(storedPassword(s.account(), "009"), QStringLiteral("SECRET9"));
    EXPECT_EQ(list.currentCode().trimmed(), QStringLiteral("009"));

    // A code that exists: refused, nothing inserted, the list on the existing user.
    whenModal([](QWidget *d) { fillUserEdit(d, "002", QStringLiteral("重复"), "X"); });
    press("dxBarLargeButton_New");
    EXPECT_EQ(s.inst.ui.lastMessage(), QStringLiteral("对不起，该系统操作员编号已存在!"));
    // Four rows means the three initial users plus "009", with nothing added for the refused code.
    EXPECT_EQ(rowCount(s.account(), "sysuser"), 4);
    EXPECT_EQ(list.currentCode().trimmed(), QStringLiteral("002"));

    // Change with the code kept: no duplicate check, the row changed in place; the dialog
    // came filled with the stored password.
    const size_t before = s.inst.ui.messages.size();
    QString shownPassword;
    whenModal([&](QWidget *d) {
        shownPassword = find<QLineEdit>(d, "dxEdit_User_Password")->text();
        EXPECT_EQ(find<QLineEdit>(d, "dxEdit_User_Password")->echoMode(), QLineEdit::Password);
        fillUserEdit(d, "002", QStringLiteral("李红红"), "NEWPW");
    });
    press("dxBarLargeButton_Modify");
    EXPECT_EQ(s.inst.ui.messages.size(), before);
    EXPECT_EQ(storedPassword(s.account(), "002"), QStringLiteral("NEWPW"));
    EXPECT_EQ(list.currentFullName().trimmed(), QStringLiteral("李红红"));

    // Change to another user's code: refused.
    whenModal([](QWidget *d) { fillUserEdit(d, "001", QStringLiteral("李红"), "NEWPW"); });
    press("dxBarLargeButton_Modify");
    EXPECT_EQ(s.inst.ui.lastMessage(), QStringLiteral("对不起，该系统操作员编号已存在!"));
    // Exactly one "002" row remains, so the refused change altered nothing.
    EXPECT_EQ(rowCount(s.account(), "sysuser", "user_name='002'"), 1);

    // Delete: the question names code and name; the user's rights stay.
    s.account().execute("insert into sysuserstorage (user_name, code) values ('009', '01')");
    list.list().locate("user_name", "009");
    // The confirmation question is answered Ok in advance.
    s.inst.ui.answerMessages({UiServices::Ok});
    // Deleting is bound to the action named dxBarLargeButton_Filter.
    press("dxBarLargeButton_Filter");
    EXPECT_EQ(s.inst.ui.lastMessage(), QStringLiteral("确信删除操作员[(009)赵六]吗?"));
    EXPECT_EQ(rowCount(s.account(), "sysuser"), 3);
    EXPECT_EQ(rowCount(s.account(), "sysuserstorage", "user_name='009'"), 1);
    // Confirms every queued modal handler was used, so no dialog step was skipped.
    EXPECT_TRUE(allModalsServed());
}
