// "新建": the kind dialog, the new Access account's file and the server wizard's result.

#include "support/AccountFixtures.h"
#include "WindowDriver.h"
#include "accounts/AccountManager.h"
#include "accounts/AccountWorkspace.h"
#include "accounts/ui/Tw_AccountSQLServerCreate.h"
#include "platform/IniFile.h"
#include "support/Bytes.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// A settings file with one account "old" (the default), the template and the SAMPLE
// data source.
void prepare(Installation &inst, bool withTemplate = true, bool withSample = true)
{
    inst.registerAccess("old", inst.file("database/old.mdb"));
    inst.writeAccountList({"old"}, "old");
    // The settings file is reopened by path to add the template location and, when asked, the
    // SAMPLE data source.
    IniFile ini(inst.settings().path());
    ini.writeString("SystemConfig", "TemplatePath", inst.file("system/template.mdb"));
    if (withSample)
        ini.writeString("SAMPLE", "Data Source", inst.file("database/sample.mdb"));
    if (withTemplate) {
        QFile t(inst.file("system/template.mdb"));
        t.open(QIODevice::WriteOnly);
        // The length is given because the literal holds a NUL. "template bytes" is 14 characters,
        // plus \0\1\2 makes 17. A length taken up to the first NUL would stop at 14.
        t.write("template bytes\0\1\2", 17);
    }
}

// Presses 新建 and answers the kind dialog.
void pressNew(ManagerWindow &w, const QString &name, bool access)
{
    // Access is chosen only when asked. Otherwise the dialog keeps its default, SQL Server, which
    // the KindDialog test checks is checked at first.
    whenModal([=](QWidget *dialog) {
        setText(dialog, "dxEdit_AccountName", name);
        if (access)
            choose(dialog, "RadioButton_Access");
        click(dialog, "BitBtn_ok");
    });
    w.press("dxBarLargeButton_New");
    // Fails when the kind dialog never appeared.
    EXPECT_TRUE(allModalsServed());
}

}  // namespace

TEST(NewAccount, KindDialog)
{
    Installation inst;
    prepare(inst);
    ManagerWindow w;
    whenModal([&](QWidget *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择帐套数据库类型"));
        // The dialog opens with SQL Server chosen, Access still selectable, and names limited to
        // 100 characters.
        EXPECT_TRUE(find<QRadioButton>(dialog, "RadioButton_SQLServer")->isChecked());
        EXPECT_TRUE(find<QRadioButton>(dialog, "RadioButton_Access")->isEnabled());
        EXPECT_EQ(find<QLineEdit>(dialog, "dxEdit_AccountName")->maxLength(), 100);
        EXPECT_EQ(find<QPushButton>(dialog, "BitBtn_ok")->text(), QStringLiteral("确信[&O]"));
        EXPECT_EQ(find<QPushButton>(dialog, "BitBtn_cancel")->text(), QStringLiteral("取消[&C]"));
        // A name of spaces counts as empty. The refusal is shown and the dialog stays open, so it
        // is then cancelled by hand.
        setText(dialog, "dxEdit_AccountName", "   ");
        click(dialog, "BitBtn_ok");
        EXPECT_EQ(inst.ui.lastMessage(), QStringLiteral("请输入帐套名称!"));
        EXPECT_TRUE(dialog->isVisible());
        click(dialog, "BitBtn_cancel");
    });
    w.press("dxBarLargeButton_New");
    EXPECT_TRUE(allModalsServed());
    // Only the refusal was shown, and no file dialog opened.
    EXPECT_EQ(inst.ui.messageTexts().size(), 1);
    EXPECT_TRUE(inst.ui.fileDialogs.empty());
}

TEST(NewAccount, AccessFileNameRules)
{
    struct Case {
        const char *chosen;   // relative to the root
        const char *created;  // relative to the root
    };
    // A name without an extension gets .mdb. An .mdb in any case is kept as typed. Any other
    // extension gets .mdb appended, so new.txt becomes new.txt.mdb.
    const Case cases[] = {
        {"database/new", "database/new.mdb"},
        {"database/new.mdb", "database/new.mdb"},
        {"database/NEW.MDB", "database/NEW.MDB"},
        {"database/new.Mdb", "database/new.Mdb"},
        {"database/new.txt", "database/new.txt.mdb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        // Each case has its own installation, so a file created by one case cannot collide with
        // the next.
        Installation inst;
        prepare(inst);
        ManagerWindow w;
        inst.ui.answerFile(inst.file(c.chosen));
        // The name is given with spaces around it and is expected trimmed to 新帐套, in the row and
        // in the proposed file name.
        pressNew(w, QStringLiteral(" 新帐套 "), true);

        ASSERT_EQ(inst.ui.fileDialogs.size(), 1u);
        // The proposal is a save dialog starting at the trimmed name plus .mdb in the database
        // folder, filtered to .mdb files.
        EXPECT_TRUE(inst.ui.fileDialogs[0].save);
        EXPECT_EQ(inst.ui.fileDialogs[0].startPath, inst.file(QStringLiteral("database/新帐套.mdb")));
        EXPECT_EQ(inst.ui.fileDialogs[0].filter, "mdb Files(*.mdb)|*.mdb");
        const QString created = inst.file(c.created);
        // The new file is a byte-for-byte copy of the 17-byte template.
        EXPECT_EQ(readBytes(created), readBytes(inst.file("system/template.mdb")));
        ASSERT_EQ(w.table().recordCount(), 2);
        const AccountRecord row = w.table().current();
        EXPECT_EQ(w.table().recNo(), 1);
        EXPECT_EQ(row.name, QStringLiteral("新帐套"));
        EXPECT_EQ(row.path, created);
        EXPECT_EQ(row.type, "Microsoft Access");
        EXPECT_EQ(row.status, QStringLiteral("就绪"));
        EXPECT_EQ(row.init, QStringLiteral("未初始化"));
        EXPECT_EQ(inst.value(QStringLiteral("新帐套"), "Data Source"), created);
        EXPECT_EQ(inst.value(QStringLiteral("新帐套"), "DefaultUser"), "");
        // The new name is appended after "old" with a comma, and the default stays "old".
        EXPECT_EQ(inst.value("Account", "Name"), QStringLiteral("old,新帐套"));
        EXPECT_EQ(inst.value("Account", "Default"), "old");
        // A file copied from the template counts as tested and not initialised. So Init, Backup,
        // Zip and Import are on and Clear is off.
        QStringList enabled = w.enabledButtons();
        for (const char *name : {"dxBarLargeButton_Init", "dxBarLargeButton_Backup", "dxBarLargeButton_Zip",
                                 "dxBarLargeButton_Import"})
            EXPECT_TRUE(enabled.contains(name)) << name;
        EXPECT_FALSE(enabled.contains("dxBarLargeButton_Clear"));
    }
}

TEST(NewAccount, RefusalsBeforeAnythingIsCopied)
{
    const QString templateMissing = QStringLiteral("对不起，模板数据库文件不存在，您不能新建帐套!");
    {
        // A name already registered, in any case: before any dialog.
        Installation inst;
        prepare(inst);
        ManagerWindow w;
        // "OLD" and "Old" both match "old". The name check ignores case and is made in both
        // branches before any file dialog.
        pressNew(w, "OLD", true);
        pressNew(w, "Old", false);
        EXPECT_EQ(inst.ui.messageTexts(),
                  QStringList({QStringLiteral("对不起，该帐套名称已存在!"), QStringLiteral("对不起，该帐套名称已存在!")}));
        EXPECT_TRUE(inst.ui.fileDialogs.empty());
    }
    {
        // The chosen file exists.
        Installation inst;
        prepare(inst);
        QFile existing(inst.file("database/taken.mdb"));
        existing.open(QIODevice::WriteOnly);
        existing.write("mine");
        existing.close();
        ManagerWindow w;
        // "taken" without an extension becomes taken.mdb, which already exists. The file keeps its
        // bytes, no row is added and no section is written.
        inst.ui.answerFile(inst.file("database/taken"));
        pressNew(w, "n", true);
        EXPECT_EQ(inst.ui.messageTexts(), QStringList({QStringLiteral("对不起，该帐套文件已存在，请重新输入帐套文件名!")}));
        EXPECT_EQ(readBytes(existing.fileName()), "mine");
        EXPECT_EQ(w.table().recordCount(), 1);
        EXPECT_FALSE(inst.sections().contains("n"));
    }
    {
        // No template file; no TemplatePath key at all.
        for (bool key : {true, false}) {
            Installation inst;
            prepare(inst, false);
            if (!key)
                IniFile(inst.settings().path()).eraseKey("SystemConfig", "TemplatePath");
            ManagerWindow w;
            pressNew(w, "n", true);
            EXPECT_EQ(inst.ui.messageTexts(), QStringList({templateMissing}));
            EXPECT_TRUE(inst.ui.fileDialogs.empty());
        }
    }
    {
        // The save dialog cancelled; without a SAMPLE section the proposal lies in the
        // installation's database folder, not in the root of the file system.
        Installation inst;
        // No SAMPLE section is written.
        prepare(inst, true, false);
        ManagerWindow w;
        pressNew(w, "n", true);
        ASSERT_EQ(inst.ui.fileDialogs.size(), 1u);
        EXPECT_EQ(inst.ui.fileDialogs[0].startPath, inst.file("database/n.mdb"));
        // Cancelling the save dialog adds no row.
        EXPECT_EQ(w.table().recordCount(), 1);
    }
    {
        // Without the settings file the Access branch does nothing at all.
        Installation inst;
        ManagerWindow w;
        // No prepare call: there is no settings file, and the branch must not create one either.
        pressNew(w, "n", true);
        EXPECT_TRUE(inst.ui.messages.empty());
        EXPECT_TRUE(inst.ui.fileDialogs.empty());
        EXPECT_FALSE(QFile::exists(inst.settings().path()));
    }
}

TEST(NewAccount, ServerBranchOpensTheWizardOwnedByTheWindow)
{
    Installation inst;
    ManagerWindow w;  // no settings file yet

    // Cancelled: nothing registered.
    QWidget *owner = nullptr;
    bool isWizard = false;
    // Two handlers are queued in order. The first answers the kind dialog, left on SQL Server; the
    // second the wizard.
    whenModal([](QWidget *dialog) {
        setText(dialog, "dxEdit_AccountName", "srv");
        click(dialog, "BitBtn_ok");
    });
    whenModal([&](QWidget *wizard) {
        // Type and parent are recorded here and checked after the press returns.
        isWizard = qobject_cast<Tw_AccountSQLServerCreate *>(wizard) != nullptr;
        owner = wizard->parentWidget();
        click(wizard, "Button_cancel");
    });
    w.press("dxBarLargeButton_New");
    EXPECT_TRUE(allModalsServed());
    EXPECT_TRUE(isWizard);
    EXPECT_EQ(owner, w.window.data());
    // A cancelled wizard leaves the table empty, shows nothing and creates no settings file.
    EXPECT_TRUE(w.table().isEmpty());
    EXPECT_TRUE(inst.ui.messages.empty());
    EXPECT_FALSE(QFile::exists(inst.settings().path()));
}

TEST(NewAccount, ServerAccountFromTheWizardsValues)
{
    Installation inst;  // no settings file yet: the server branch creates it
    // The manager is driven without a window, and the table is loaded before any newAccount call.
    AccountTable table;
    AccountWorkspace workspace;
    AccountManager manager(table, workspace);
    manager.loadTable();

    // Without a wizard function the server branch refuses with a message and adds nothing.
    EXPECT_FALSE(manager.newAccount("srv", true));
    EXPECT_EQ(inst.ui.messageTexts(), QStringList({QStringLiteral("对不起，SQL Server帐套创建向导尚未提供!")}));
    EXPECT_TRUE(table.isEmpty());

    // Cancelled: nothing registered.
    EXPECT_FALSE(manager.newAccount("srv", true, [] { return std::optional<NewServerAccount>(); }));
    EXPECT_TRUE(table.isEmpty());
    EXPECT_FALSE(QFile::exists(inst.settings().path()));

    // The four values are server, database, user and password, each padded with spaces. They are
    // stored trimmed, and the server text becomes both the path and the server.
    EXPECT_TRUE(manager.newAccount("srv", true, [] {
        return std::optional<NewServerAccount>(NewServerAccount{" host,5432 ", " lt ", " owner ", " secret "});
    }));
    ASSERT_EQ(table.recordCount(), 1);
    const AccountRecord row = table.current();
    EXPECT_EQ(row.name, "srv");
    EXPECT_EQ(row.path, "host,5432");
    EXPECT_EQ(row.server, "host,5432");
    EXPECT_EQ(row.database, "lt");
    EXPECT_EQ(row.username, "owner");
    EXPECT_EQ(row.password, "secret");
    EXPECT_EQ(row.type, "MSSQL");
    EXPECT_EQ(row.status, QStringLiteral("就绪"));
    // The row is ready but its init text stays empty until 测试.
    EXPECT_EQ(row.init, "");
    EXPECT_EQ(inst.value("srv", "User ID"), "owner");
    EXPECT_EQ(inst.value("srv", "Password"), "secret");
    EXPECT_EQ(inst.value("srv", "Initial Catalog"), "lt");
    EXPECT_EQ(inst.value("srv", "Data Source"), "host,5432");
    // The settings file was created by this branch, so the list holds only the new name.
    EXPECT_EQ(inst.value("Account", "Name"), "srv");
}
