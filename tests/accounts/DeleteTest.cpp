// Deleting a registration: the questions, the account file and the default account.

#include "support/AccountFixtures.h"
#include "WindowDriver.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Three accounts: two Access files and one on a server; "a" is the default.
void registerThree(Installation &inst)
{
    // Each Access account gets an empty file on disk, so the delete cases can check afterwards
    // whether that file survives.
    for (const char *name : {"a", "b"}) {
        QFile f(inst.file(QStringLiteral("database/%1.mdb").arg(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        inst.registerAccess(name, f.fileName());
    }
    inst.registerServer("s", "sa", "pw", "lt", "srv");
    // The order a, b, s fixes the table rows 0, 1 and 2 that the cases select.
    inst.writeAccountList({"a", "b", "s"}, "a");
}

}  // namespace

TEST(Delete, AccessAccountWithOrWithoutItsFile)
{
    // Answers are the buttons given to the two questions in turn: {1, 2} confirms the delete but
    // keeps the file, and {1, 1} removes the file as well.
    struct Case {
        const char *account;
        int row;
        std::initializer_list<int> answers;  // 确信删除吗?, 需要同时删除帐套文件吗?
        bool fileKept;
        QString defaultAfter;
    };
    const Case cases[] = {
        {"a", 0, {1, 2}, true, ""},   // the default account: Default emptied
        {"b", 1, {1, 1}, false, "a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.account);
        Installation inst;
        registerThree(inst);
        const QString file = inst.file(QStringLiteral("database/%1.mdb").arg(c.account));
        ManagerWindow w;
        w.select(c.row);
        // The password prompt is answered once, and both Access cases expect exactly one prompt
        // and both questions, even when the file is kept.
        inst.ui.answerPassword(QStringLiteral("PW"));
        inst.ui.answerMessages(c.answers);
        w.press("dxBarLargeButton_Filter");

        EXPECT_EQ(inst.ui.passwordPrompts, 1);
        EXPECT_EQ(inst.ui.messageTexts(), QStringList({QStringLiteral("确信删除吗?"), QStringLiteral("需要同时删除帐套文件吗?")}));
        EXPECT_EQ(inst.ui.messages[0].flags, 33);
        EXPECT_EQ(QFile::exists(file), c.fileKept);
        EXPECT_FALSE(inst.sections().contains(c.account));
        // The remaining names keep their order: deleting "b" turns "a,b,s" into "a,s", which must
        // match both the Name key and the table rows.
        QStringList rest = {"a", "b", "s"};
        rest.removeAll(c.account);
        EXPECT_EQ(inst.value("Account", "Name"), rest.join(','));
        EXPECT_EQ(inst.value("Account", "Default"), c.defaultAfter);
        EXPECT_EQ(w.table().names(), rest);
        // After the delete the table is expected back on its first record.
        EXPECT_EQ(w.table().recNo(), 0);
    }
}

TEST(Delete, ServerAccountAsksOnceAndEmptiesTheDefault)
{
    Installation inst;
    registerThree(inst);
    // Deleting "s" still empties a Default written as "S", so the match against the deleted name
    // ignores case.
    inst.writeAccountList({"a", "b", "s"}, "S");  // Default differs only in case
    ManagerWindow w;
    w.select(2);
    w.press("dxBarLargeButton_Filter");
    // A server account is deleted with no password prompt, and only the delete question is shown;
    // there is no question about a file.
    EXPECT_EQ(inst.ui.passwordPrompts, 0);
    EXPECT_EQ(inst.ui.messageTexts(), QStringList({QStringLiteral("确信删除吗?")}));
    EXPECT_EQ(inst.value("Account", "Name"), "a,b");
    EXPECT_EQ(inst.value("Account", "Default"), "");
    EXPECT_FALSE(inst.sections().contains("s"));
}

TEST(Delete, RefusalsChangeNothing)
{
    Installation inst;
    registerThree(inst);
    // These are the settings file's bytes before any refusal, and every refusal below must leave
    // them identical.
    const QByteArray before = [&] {
        QFile f(inst.settings().path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ManagerWindow w;

    // A wrong operator password: nothing asked further.
    inst.ui.answerPassword(QStringLiteral("WRONG"));
    w.press("dxBarLargeButton_Filter");
    EXPECT_EQ(inst.ui.messageTexts(), QStringList({QStringLiteral("对不起，请输入正确的操作员口令!")}));
    // A cancelled password prompt, then Cancel on the question.
    w.press("dxBarLargeButton_Filter");
    // With the right password, Cancel on the delete question stops before the file question is
    // asked.
    inst.ui.answerPassword(QStringLiteral("PW"));
    inst.ui.answerMessages({2});
    w.press("dxBarLargeButton_Filter");
    // Row 2 is the server account, which asks no password, so only the question is queued and
    // cancelled.
    w.select(2);
    inst.ui.answerMessages({2});
    w.press("dxBarLargeButton_Filter");

    // The cancelled prompt shows the same message as a wrong password, which gives the two
    // identical first entries.
    EXPECT_EQ(inst.ui.messageTexts(),
              QStringList({QStringLiteral("对不起，请输入正确的操作员口令!"), QStringLiteral("对不起，请输入正确的操作员口令!"),
                           QStringLiteral("确信删除吗?"), QStringLiteral("确信删除吗?")}));
    QFile f(inst.settings().path());
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
    // All three rows and the Access file are still there.
    EXPECT_EQ(w.table().recordCount(), 3);
    EXPECT_TRUE(QFile::exists(inst.file("database/a.mdb")));
}

TEST(Delete, WithoutSettingsFileOnlyTheFileGoes)
{
    Installation inst;
    registerThree(inst);
    ManagerWindow w;
    // The settings file is removed after the window is built, so the table still lists three
    // accounts.
    QFile::remove(inst.settings().path());
    inst.ui.answerPassword(QStringLiteral("PW"));
    w.press("dxBarLargeButton_Filter");  // OK to both questions
    EXPECT_FALSE(QFile::exists(inst.file("database/a.mdb")));
    // The account file still goes, but without a settings file nothing is rewritten: the table
    // keeps its three rows and no settings file is created.
    EXPECT_EQ(w.table().recordCount(), 3);
    EXPECT_FALSE(QFile::exists(inst.settings().path()));
}
