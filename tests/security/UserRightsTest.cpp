// 系统操作员权限管理: default rights, the function tree and its storing, storages and
// the deny lists, on the security connection of both engines.

#include "SecurityFixture.h"
#include "security/ui/Tw_User_Security_Manage.h"

#include <QTabWidget>
#include <QTreeWidget>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Each test runs once per engine. SetUp connects row 0 of the security window and requires rights
// management to be enabled before any test opens the rights window.
class Rights : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        setup = std::make_unique<SecuritySetup>(GetParam());
        if (!setup->ready)
            GTEST_SKIP();
        window = std::make_unique<SecurityWindow>();
        window->connectRow(0);
        ASSERT_TRUE(window->rightsEnabled());
    }
    void TearDown() override
    {
        window.reset();
        setup.reset();
    }
    // Each call builds a new rights window on the security window's connection, so a test can
    // change tables before opening one.
    std::unique_ptr<Tw_User_Security_Manage> open()
    {
        return std::make_unique<Tw_User_Security_Manage>(window->window->security().connection(), window->window);
    }
    // Counts the user's rows in sysusersecurity, narrowed by the extra condition; the default 1=1
    // keeps all of them.
    int rights(const QString &user, const QString &where = "1=1")
    {
        return rowCount(setup->account(), "sysusersecurity", "user_name='" + user + "' and " + where);
    }
    db::Connection &account() { return setup->account(); }
    TestUi &ui() { return setup->inst.ui; }

    std::unique_ptr<SecuritySetup> setup;
    std::unique_ptr<SecurityWindow> window;
};

INSTANTIATE_TEST_SUITE_P(, Rights, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "SqlServer" : "Access"; });

// Searches every level of the tree for an exact caption and returns the first match, or null when
// no item has it.
QTreeWidgetItem *findItem(QTreeWidget *tree, const QString &caption)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

}  // namespace

TEST_P(Rights, DefaultRightsAreCreatedOnceWhenAUserIsFirstShown)
{
    // The number of function items is the number of rights a user gets by default.
    const int functions = rowCount(account(), "sysfuncitems");
    ASSERT_GT(functions, 10);
    auto w = open();
    EXPECT_EQ(w->pages()->currentIndex(), 0);
    EXPECT_EQ(w->pages()->count(), 6);
    for (QToolBar *bar : w->findChildren<QToolBar *>())
        for (QAction *a : bar->actions())
            EXPECT_TRUE(a->isSeparator() || !a->icon().isNull()) << a->objectName().toStdString();
    // The first user got every function, enabled and shown; the others nothing yet.
    EXPECT_EQ(rights("001"), functions);
    // The window shows user 001 first, and every default right of 001 is created both enabled and
    // shown.
    EXPECT_EQ(rights("001", "funcenabled=1 and funcvisibled=1"), functions);
    EXPECT_EQ(rights("002"), 0);

    // A function added later is not given to a user who has rights already.
    account().execute("insert into sysfuncitems (id, description, itemname, itemclass, parentid) "
                      "values (99999, '新功能', 'x', 'y', 0)");
    // Locating 002 creates its defaults only now, so function 99999 is included and 002 has one
    // more right than the count taken earlier. Locating 001 again adds nothing, since 001 already
    // had rights.
    w->rights().users().locate("user_name", "002");
    EXPECT_EQ(rights("002"), functions + 1);
    w->rights().users().locate("user_name", "001");
    EXPECT_EQ(rights("001"), functions);
}

TEST_P(Rights, TheTreeNestsByParentAndChangesAreStoredOnLeavingTheRowTheUserAndTheWindow)
{
    auto w = open();
    QTreeWidget *tree = w->functionTree();
    QTreeWidgetItem *base = findItem(tree, QStringLiteral("基础资料"));
    QTreeWidgetItem *storage = findItem(tree, QStringLiteral("仓库代码"));
    ASSERT_TRUE(base && storage);
    EXPECT_EQ(base->parent(), nullptr);
    // The nesting follows parent ids, so 仓库代码 sits under a top-level 基础资料.
    EXPECT_EQ(storage->parent(), base);

    // Cleared in the tree: nothing written until the cursor leaves the row.
    tree->setCurrentItem(storage);
    // Column 1 holds the enabled flag and column 2 the visible flag of a right.
    storage->setCheckState(1, Qt::Unchecked);
    EXPECT_EQ(rights("001", "funcid=102 and funcenabled=0"), 0);
    tree->setCurrentItem(base);
    // Moving the current item writes the pending change of function 102, and leaves its visible
    // flag set.
    EXPECT_EQ(rights("001", "funcid=102 and funcenabled=0 and funcvisibled=1"), 1);

    // Changing the user stores the pending change of the one before.
    storage = findItem(tree, QStringLiteral("仓库代码"));
    storage->setCheckState(2, Qt::Unchecked);
    // Locating 003 first writes 001's pending visible flag, then loads 003's rights into the tree.
    w->rights().users().locate("user_name", "003");
    EXPECT_EQ(rights("001", "funcid=102 and funcvisibled=0"), 1);
    EXPECT_EQ(w->rights().functionsUser().trimmed(), QStringLiteral("003"));

    // Closing stores what is pending.
    findItem(tree, QStringLiteral("基础资料"))->setCheckState(1, Qt::Unchecked);
    // reject closes the window and writes the pending change for 003, after which exactly one of
    // 003's rights is disabled.
    w->reject();
    EXPECT_EQ(rights("003", "funcid=1 and funcenabled=0"), 1);
    EXPECT_EQ(rights("003", "funcenabled=0"), 1);
}

TEST_P(Rights, StoragesAreAddedOnceAndRemovedAfterTheQuestion)
{
    auto w = open();
    security::UserRights &r = w->rights();
    ASSERT_EQ(r.storages().recordCount(), 2);  // 001 manages both
    r.addStorage("01");
    EXPECT_EQ(ui().lastMessage(), QStringLiteral("该仓库已存在!"));
    EXPECT_EQ(rowCount(account(), "sysuserstorage", "user_name='001'"), 2);

    // Cancel answers the first removal and Ok the second, so the first removal changes nothing.
    ui().answerMessages({UiServices::Cancel, UiServices::Ok});
    r.removeStorage();
    EXPECT_EQ(ui().lastMessage(), QStringLiteral("确信删除吗?"));
    EXPECT_EQ(r.storages().recordCount(), 2);
    r.removeStorage();
    EXPECT_EQ(r.storages().recordCount(), 1);
    EXPECT_EQ(rowCount(account(), "sysuserstorage", "user_name='001'"), 1);

    // User 002 starts with no storages, and adding 02 gives one, whose name is read from the
    // storage table.
    r.users().locate("user_name", "002");
    EXPECT_EQ(r.storages().recordCount(), 0);
    r.addStorage("02");
    EXPECT_EQ(r.storages().recordCount(), 1);
    EXPECT_EQ(r.storages().text("name"), QStringLiteral("二号库"));
}

TEST_P(Rights, DenyListsNumberRowsFromTheConsoleCounterInsideTheAccountTransaction)
{
    auto w = open();
    security::UserRights &r = w->rights();
    // Lists 0 and 2 for 001 and list 0 for 002 add three rows to systemp, and list 0's two rows
    // are stored under DataExport.
    r.addToDenyList(0);
    r.addToDenyList(2);
    r.users().locate("user_name", "002");
    r.addToDenyList(0);
    EXPECT_EQ(r.denyList(0).recordCount(), 2);
    EXPECT_EQ(r.denyList(2).recordCount(), 1);
    EXPECT_EQ(rowCount(account(), "systemp", "t_name='DataExport'"), 2);
    // Numbered 1, 2, 3 by the console database's "systemp" counter.
    auto ids = account().query("select t_id from systemp order by t_id");
    QList<int> numbers;
    while (ids->next())
        numbers << ids->value(0).toInt();
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3}));
    // The counter lives in the console database, not in the account, and ends at the last number
    // given out.
    auto counter = Program::instance().consoleConnection().query("select m_no from sysmaxid where m_name='systemp'");
    ASSERT_TRUE(counter->next());
    EXPECT_EQ(counter->value(0).toInt(), 3);

    // The same user twice: refused, nothing written, no number taken.
    r.addToDenyList(0);
    EXPECT_EQ(ui().lastMessage(), QStringLiteral("该操作员已存在!"));
    // The refused duplicate leaves the row count at three.
    EXPECT_EQ(rowCount(account(), "systemp"), 3);

    // Removed without a question; a row naming no user is not listed.
    const size_t messages = ui().messages.size();
    // The first row of list 0 is removed, and no message is shown.
    r.denyList(0).first();
    r.removeFromDenyList(0);
    EXPECT_EQ(ui().messages.size(), messages);
    EXPECT_EQ(r.denyList(0).recordCount(), 1);
    // A list-1 row naming a user who does not exist is left out when the list is re-read.
    account().execute("insert into systemp (t_id, t_name, t_string) values (77, 'GridPrint', 'NOBODY')");
    r.denyList(1).requery();
    EXPECT_EQ(r.denyList(1).recordCount(), 0);
}

TEST_P(Rights, AWriteThatFailsIsRolledBackAndReported)
{
    auto w = open();
    // The insert fails inside its transaction (a trigger refuses it, on each engine's terms).
    if (GetParam()) {
        account().execute("create function refuse() returns trigger language plpgsql as "
                          "$$ begin raise exception 'storage locked'; end $$");
        account().execute("create trigger refuse before insert on sysuserstorage for each row execute function refuse()");
    } else {
        account().execute("create trigger refuse before insert on sysuserstorage "
                          "begin select raise(abort, 'storage locked'); end");
    }
    w->rights().users().locate("user_name", "002");
    // The failed insert shows the fixed heading and the engine's text, writes nothing, keeps the
    // storage list empty and leaves no transaction open.
    w->rights().addStorage("02");
    EXPECT_TRUE(ui().lastMessage().startsWith(QStringLiteral("新增操作员管理仓库失败!\r"))) << ui().lastMessage().toStdString();
    EXPECT_TRUE(ui().lastMessage().contains("storage locked"));
    EXPECT_EQ(rowCount(account(), "sysuserstorage", "user_name='002'"), 0);
    EXPECT_EQ(w->rights().storages().recordCount(), 0);
    EXPECT_FALSE(window->window->security().connection().inTransaction());
}

TEST_P(Rights, AUserWhoseStoragesCannotBeReadGetsNoneOfThePreviousUsersRights)
{
    // The file account: a server holds the table the window reads until the window closes.
    if (GetParam())
        return;
    auto w = open();
    ASSERT_GT(w->functionTree()->topLevelItemCount(), 0);
    // Dropping dm_storage makes reading the next user's storages fail, while the function tree
    // still loads.
    account().execute("drop table dm_storage");
    w->rights().users().locate("user_name", "003");
    // The message is the engine's own text, so only its presence is checked.
    EXPECT_FALSE(ui().lastMessage().isEmpty());  // the engine's text
    EXPECT_FALSE(w->rights().storages().isOpen());
    EXPECT_EQ(w->rights().functionsUser().trimmed(), QStringLiteral("003"));
    // The tree shows the new user's rights, and a tick goes to him.
    QTreeWidgetItem *base = findItem(w->functionTree(), QStringLiteral("基础资料"));
    ASSERT_TRUE(base);
    base->setCheckState(1, Qt::Unchecked);
    w->reject();
    // The tick is stored for 003, and 001 keeps every right enabled.
    EXPECT_EQ(rights("003", "funcid=1 and funcenabled=0"), 1);
    EXPECT_EQ(rights("001", "funcenabled=0"), 0);
}
