// The import command on real files and the private PostgreSQL server.

#include "accounts/AccountBackup.h"
#include "accounts/AccountImport.h"
#include "BackupImportFixture.h"
#include "core/TableLists.h"
#include "operators/PasswordVerifier.h"

namespace {

const QString OpenFilter = QStringLiteral("mdb Files(*.mdb)|*.mdb");
const QString Question = QStringLiteral(
    "确信引入数据吗?\r"
    "    帐套数据引入操作将会用所引入的帐套数据覆盖\r"
    "本帐套全部数据，该功能一般用于数据升级操作。\r"
    "    注意：请慎用本功能，一旦操作将删除所有业务\r"
    "数据且不能恢复；切记！切记！。");
const QString Done = QStringLiteral("引入完成!");
const QString OperatorPassword = QStringLiteral("SECRET");

class Import : public fixture::Installation {
protected:
    void SetUp() override
    {
        fixture::Installation::SetUp();
        Program::instance().currentOperator = {"ADMIN", "管理员", operators::PasswordVerifier::make(OperatorPassword)};
    }

    std::map<QString, QStringList> snapshot(db::Connection &connection)
    {
        std::map<QString, QStringList> tables;
        for (const QString &table : tables::accountTables())
            tables[table] = fixture::content(connection, table);
        return tables;
    }

    // Changes an account so that a restore has something to undo.
    static void spoil(db::Connection &connection)
    {
        connection.execute("delete from info_client");
        connection.execute("update info_selfunit set s_name = '改过的单位'");
        connection.execute("insert into dm_color (code, name) values ('ZZ', '新颜色')");
    }

    void expectRestored(db::Connection &connection, const std::map<QString, QStringList> &before)
    {
        for (const auto &[table, rows] : before)
            EXPECT_EQ(fixture::content(connection, table), rows) << table.toStdString();
    }

    void expectProgress(const ScriptedUi &ui)
    {
        ASSERT_EQ(ui.waitWindows.size(), 1u);
        const ScriptedUi::WaitRecord &progress = ui.waitWindows[0];
        EXPECT_EQ(progress.kind, WaitKind::Progress);
        EXPECT_EQ(progress.texts[0].value(0), "正在引入帐套数据，请稍候...");
        EXPECT_EQ(progress.texts[1].value(0), "");
        EXPECT_TRUE(progress.texts[1].last().startsWith("引入数据记录"));
        EXPECT_TRUE(progress.secondLevel);
        EXPECT_FALSE(progress.open);
    }
};

TEST_F(Import, RefusedBeforeAnythingIsOpened)
{
    const QString accountFile = root.file("database/sample.mdb");
    fixture::makeAccessFile(accountFile, fixture::Rows::Template);
    const QString otherFile = root.file("database/other.mdb");
    fixture::makeAccessFile(otherFile, fixture::Rows::Template, "another key");
    const QString link = root.file("database/link.mdb");
    ASSERT_TRUE(QFile::link(accountFile, link));
    const QByteArray accountDigest = fixture::digest(accountFile);
    const QString testedConnection = connstr::accessClosed(accountFile, password);

    struct Case {
        const char *what;
        QString status, file;
        std::initializer_list<int> buttons;
        std::optional<QString> operatorPassword;
        QStringList messages;  // the question is shown where the command gets that far
        bool sourceTried;      // the account connection was closed for the source
    } cases[] = {
        {"untested", "", otherFile, {}, std::nullopt, {"请先测试帐套再进行数据引入操作!"}, false},
        {"failed test", account::StatusFailed, otherFile, {}, std::nullopt, {"请先测试帐套再进行数据引入操作!"}, false},
        {"dialog cancelled", account::StatusReady, "", {}, std::nullopt, {}, false},
        {"own file in upper case", account::StatusReady, " " + accountFile.toUpper() + " ", {}, std::nullopt,
         {"不能引入帐套自己!"}, false},
        {"own file through a link", account::StatusReady, link, {}, std::nullopt, {"不能引入帐套自己!"}, false},
        {"question cancelled", account::StatusReady, otherFile, {UiServices::Cancel}, std::nullopt, {Question}, false},
        {"missing file", account::StatusReady, root.file("database/none.mdb"), {}, std::nullopt, {Question}, false},
        {"prompt cancelled", account::StatusReady, otherFile, {}, std::nullopt,
         {Question, "对不起，请输入正确的操作员口令!"}, false},
        {"wrong operator password", account::StatusReady, otherFile, {}, QString("WRONG"),
         {Question, "对不起，请输入正确的操作员口令!"}, false},
        {"source with another key", account::StatusReady, otherFile, {}, OperatorPassword,
         {Question, "引入帐套数据库联接失败!\rfile is encrypted or is not a database"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ws.account.open(testedConnection);
        ws.second.close();
        AccountRecord row = accessAccount("演示帐套", accountFile);
        row.status = c.status;

        ScriptedUi ui;
        if (!c.file.isEmpty())
            ui.answerFile(c.file);
        ui.answerMessages(c.buttons);
        ui.answerPassword(c.operatorPassword);
        importAccount(row, ws);

        EXPECT_EQ(ui.messageTexts(), c.messages);
        EXPECT_EQ(ui.passwordPrompts, c.messages.size() > 1 ? 1 : 0);
        EXPECT_EQ(ws.account.isOpen(), !c.sourceTried);
        EXPECT_EQ(ws.account.connectionString(),
                  c.sourceTried ? connstr::accessPersisted(c.file, password) : testedConnection);
        EXPECT_FALSE(ws.second.isOpen());
        EXPECT_TRUE(ui.waitWindows.empty());
        if (c.status == account::StatusReady) {
            ASSERT_EQ(ui.fileDialogs.size(), 1u);
            EXPECT_FALSE(ui.fileDialogs[0].save);
            EXPECT_EQ(ui.fileDialogs[0].filter, OpenFilter);
        } else {
            EXPECT_TRUE(ui.fileDialogs.empty());
        }
    }
    ws.account.close();
    EXPECT_EQ(fixture::digest(accountFile), accountDigest);
}

TEST_F(Import, SourceLackingTablesEmptiesThemAndImportsTheRest)
{
    const QString accountFile = root.file("database/sample.mdb");
    fixture::makeAccessFile(accountFile, fixture::Rows::Sample);
    const QString sourceFile = root.file("database/old.mdb");
    fixture::makeAccessFile(sourceFile, fixture::Rows::Sample);
    std::map<QString, QStringList> expected;
    {
        db::Connection source(connstr::accessClosed(sourceFile, password));
        source.open();
        source.execute("drop table dm_color");
        source.execute("drop table m_mxk");
        source.execute("update info_selfunit set s_name = '旧帐套单位'");
        for (const QString &table : tables::accountTables()) {
            if (table != "dm_color" && table != "m_mxk")
                expected[table] = fixture::content(source, table);
        }
    }

    AccountRecord row = accessAccount("演示帐套", accountFile);
    scripted.answerFile(sourceFile);
    scripted.answerPassword(OperatorPassword);
    importAccount(row, ws);

    const QStringList messages = scripted.messageTexts();
    ASSERT_GE(messages.size(), 4);
    EXPECT_EQ(messages.first(), Question);
    EXPECT_TRUE(messages.filter("dm_color").size() == 1) << messages.join("\n").toStdString();
    EXPECT_TRUE(messages.filter("m_mxk").size() == 1) << messages.join("\n").toStdString();
    EXPECT_EQ(messages.last(), Done);
    expectProgress(scripted);

    // both connections stay open: the source on the account connection
    EXPECT_TRUE(ws.account.isOpen());
    EXPECT_EQ(ws.account.connectionString(), connstr::accessPersisted(sourceFile, password));
    EXPECT_TRUE(ws.second.isOpen());
    EXPECT_EQ(ws.second.connectionString(), connstr::accessPersisted(accountFile, password));
    ws.account.close();
    ws.second.close();

    db::Connection account(connstr::accessClosed(accountFile, password));
    account.open();
    EXPECT_EQ(fixture::rowCount(account, "dm_color"), 0);
    EXPECT_EQ(fixture::rowCount(account, "m_mxk"), 0);
    expectRestored(account, expected);
}

TEST_F(Import, BackupOfAnAccessAccountRestoresIt)
{
    const QString accountFile = root.file("database/sample.mdb");
    fixture::makeAccessFile(accountFile, fixture::Rows::Sample);
    AccountRecord row = accessAccount("演示帐套", accountFile);
    std::map<QString, QStringList> before;
    {
        db::Connection account(connstr::accessClosed(accountFile, password));
        account.open();
        before = snapshot(account);
    }
    const QString backupFile = root.file("backup/sample.bck");
    scripted.answerFile(backupFile);
    ASSERT_TRUE(backupAccount(row, ws));
    {
        db::Connection account(connstr::accessClosed(accountFile, password));
        account.open();
        spoil(account);
    }

    ScriptedUi ui;
    ui.answerFile(backupFile);
    ui.answerPassword(OperatorPassword);
    importAccount(row, ws);
    EXPECT_EQ(ui.messageTexts(), QStringList({Question, Done}));
    expectProgress(ui);
    ws.account.close();
    ws.second.close();

    db::Connection account(connstr::accessClosed(accountFile, password));
    account.open();
    expectRestored(account, before);
}

TEST_F(Import, BackupOfAServerAccountRestoresIt)
{
    auto pg = requirePg();
    if (!pg)
        return;
    const QString database = createPgDatabase("import");
    AccountRecord row = serverAccount("总公司", *pg, database);
    db::Connection server(serverConnection(row));
    server.open();
    fixture::fill(server, fixture::sampleRows());
    fixture::makeAccessFile(Program::instance().inProgramFolder("template.mdb"), fixture::Rows::Template);
    const std::map<QString, QStringList> before = snapshot(server);

    const QString backupFile = root.file("backup/总公司.bck");
    scripted.answerFile(backupFile);
    ASSERT_TRUE(backupAccount(row, ws));
    spoil(server);

    ScriptedUi ui;
    ui.answerFile(backupFile);
    ui.answerPassword(OperatorPassword);
    importAccount(row, ws);
    EXPECT_EQ(ui.messageTexts(), QStringList({Question, Done}));
    expectProgress(ui);
    EXPECT_EQ(ws.second.connectionString(), serverConnection(row));
    expectRestored(server, before);
}

}  // namespace
