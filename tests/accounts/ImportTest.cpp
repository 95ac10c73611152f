// The import command on real files and the private PostgreSQL server.

#include "accounts/AccountBackup.h"
#include "accounts/AccountImport.h"
#include "support/BackupImportFixture.h"
#include "support/Bytes.h"
#include "support/PrivateServer.h"
#include "core/TableLists.h"
#include "operators/PasswordVerifier.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

namespace {

// The backups 备份 writes show beside account files.
const QString OpenFilter =
    QStringLiteral("mdb/bck Files(*.mdb;*.bck)|*.mdb;*.bck|mdb Files(*.mdb)|*.mdb|bck Files(*.bck)|*.bck");
// This is the whole confirmation text, with \r line breaks, and it is compared against the first
// message of every import that gets past the file dialog.
const QString Question = QStringLiteral(
    "确信引入数据吗?\r"
    "    帐套数据引入操作将会用所引入的帐套数据覆盖\r"
    "本帐套全部数据，该功能一般用于数据升级操作。\r"
    "    注意：请慎用本功能，一旦操作将删除所有业务\r"
    "数据且不能恢复；切记！切记！。");
const QString Done = QStringLiteral("引入完成!");
// SetUp builds the current operator's verifier from this password, so prompts answered with it
// pass the operator check.
const QString OperatorPassword = QStringLiteral("SECRET");

class Import : public fixtures::InstalledProgram {
protected:
    void SetUp() override
    {
        fixtures::InstalledProgram::SetUp();
        // Every test runs as this operator, so the password check inside importAccount has
        // something to compare against.
        Program::instance().currentOperator = {"ADMIN", "管理员", operators::PasswordVerifier::make(OperatorPassword)};
    }

    // Each account table is mapped to its rows as fixtures::content returns them, so two snapshots
    // compare with == and a mismatch can be reported table by table.
    std::map<QString, QStringList> snapshot(db::Connection &connection)
    {
        std::map<QString, QStringList> tables;
        for (const QString &table : tables::accountTables())
            tables[table] = fixtures::content(connection, table);
        return tables;
    }

    // Changes an account so that a restore has something to undo.
    static void spoil(db::Connection &connection)
    {
        // One delete, one update and one insert, so a restore must bring back removed rows and old
        // values and must drop added rows.
        connection.execute("delete from info_client");
        connection.execute("update info_selfunit set s_name = '改过的单位'");
        connection.execute("insert into dm_color (code, name) values ('ZZ', '新颜色')");
    }

    void expectRestored(db::Connection &connection, const std::map<QString, QStringList> &before)
    {
        // Only the tables in before are checked, and each failure names its table.
        for (const auto &[table, rows] : before)
            EXPECT_EQ(fixtures::content(connection, table), rows) << table.toStdString();
    }

    void expectProgress(const ScriptedUi &ui)
    {
        // An import opens exactly one wait window. Its first text row is the heading, and its
        // second row starts empty and ends on the per-record line. The window must be closed again
        // by the time the import returns.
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
    fixtures::makeAccessAccount(accountFile, fixtures::Content::Template);
    const QString otherFile = root.file("database/other.mdb");
    fixtures::makeAccessAccount(otherFile, fixtures::Content::Template, "another key");
    const QString link = root.file("database/link.mdb");
    ASSERT_TRUE(QFile::link(accountFile, link));
    const QByteArray accountDigest = fixtures::digest(accountFile);
    // This is the connection string of the tested account, opened before each case; it must still
    // be in place afterwards unless the command got as far as opening the source.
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
         {Question, "引入帐套数据库联接失败!\r数据库口令不对，或者这个文件不是帐套数据库。\nfile is encrypted or is not a database"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The connection is reopened every round because the last case leaves it closed.
        ws.account.open(testedConnection);
        ws.second.close();
        AccountRecord row = accessAccount("演示帐套", accountFile);
        row.status = c.status;

        ScriptedUi ui;
        // With no file answered the dialog returns nothing, which is the dialog cancelled case.
        if (!c.file.isEmpty())
            ui.answerFile(c.file);
        ui.answerMessages(c.buttons);
        // std::nullopt leaves the prompt unanswered, which is the prompt cancelled case.
        ui.answerPassword(c.operatorPassword);
        importAccount(row, ws);

        EXPECT_EQ(ui.messageTexts(), c.messages);
        // A prompt comes only after the question. The missing file case shows the question but no
        // prompt, so the file's existence is checked between the two.
        EXPECT_EQ(ui.passwordPrompts, c.messages.size() > 1 ? 1 : 0);
        // Only the last case reaches the source: the account connection is then closed and left
        // holding the source's read-only string.
        EXPECT_EQ(ws.account.isOpen(), !c.sourceTried);
        EXPECT_EQ(ws.account.connectionString(),
                  c.sourceTried ? connstr::accessReadOnly(c.file, password) : testedConnection);
        EXPECT_FALSE(ws.second.isOpen());
        EXPECT_TRUE(ui.waitWindows.empty());
        // The file dialog opens only for a tested account, as an open dialog with the mdb/bck
        // filter.
        if (c.status == account::StatusReady) {
            ASSERT_EQ(ui.fileDialogs.size(), 1u);
            EXPECT_FALSE(ui.fileDialogs[0].save);
            EXPECT_EQ(ui.fileDialogs[0].filter, OpenFilter);
        } else {
            EXPECT_TRUE(ui.fileDialogs.empty());
        }
    }
    ws.account.close();
    // None of the refusals may change the account file's bytes.
    EXPECT_EQ(fixtures::digest(accountFile), accountDigest);
}

// A file that is not a whole account is refused before anything is emptied, with a
// message naming what is missing or what is damaged.
TEST_F(Import, ASourceThatIsNotAnAccountIsRefused)
{
    const QString accountFile = root.file("database/sample.mdb");
    fixtures::makeAccessAccount(accountFile, fixtures::Content::Initialised);
    const QByteArray accountDigest = fixtures::digest(accountFile);

    const QString lacking = root.file("database/lacking.mdb");
    fixtures::makeAccessAccount(lacking, fixtures::Content::Initialised);
    {
        db::Connection source(connstr::accessClosed(lacking, password));
        source.open();
        source.execute("drop table dm_color");
        source.execute("drop table m_mxk");
    }
    const QString empty = root.file("database/empty.mdb");
    {
        QFile file(empty);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString console = root.file("database/console.mdb");  // the console database, picked by mistake
    db::sqlite::createFile(console, password);
    {
        db::Connection c(connstr::accessClosed(console, password));
        c.open();
        c.execute("create table sysuser (user_name char(10) primary key, user_fullname char(20))");
        c.execute("create table sysmaxid (m_name varchar(50), m_no int)");
    }
    const QString damaged = root.file("database/damaged.mdb");
    fixtures::makeAccessAccount(damaged, fixtures::Content::Initialised);
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // This overwrites 200 bytes starting 100 bytes into the file's last 1024; for a 65536-byte
        // file that is bytes 64612 to 64811.
        file.seek(file.size() - 1024 + 100);  // a data page; the schema still reads
        file.write(QByteArray(200, '\x5a'));
    }
    // The console database holds just these two tables, so every other account table is reported
    // missing.
    QStringList allButTwo;
    for (const QString &table : tables::accountTables())
        if (table != "sysuser" && table != "sysmaxid")
            allButTwo << table;

    // For the damaged file only the start of the message is fixed, and the message must carry
    // further text after it.
    struct Case {
        QString file;
        QString message;
        bool startsWith;
    } cases[] = {
        {lacking, "所选文件不是帐套数据库，缺少以下数据表!\rdm_color, m_mxk", false},
        {empty, "所选文件不是帐套数据库，缺少以下数据表!\r" + tables::accountTables().join(", "), false},
        {console, "所选文件不是帐套数据库，缺少以下数据表!\r" + allButTwo.join(", "), false},
        {damaged, "引入帐套数据库已损坏!\r", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        AccountRecord row = accessAccount("演示帐套", accountFile);
        ScriptedUi ui;
        ui.answerFile(c.file);
        ui.answerPassword(OperatorPassword);
        importAccount(row, ws);
        const QStringList messages = ui.messageTexts();
        // Every refusal shows the question and then one message, opens no wait window and leaves
        // the account file's bytes unchanged.
        ASSERT_EQ(messages.size(), 2) << messages.join("|").toStdString();
        EXPECT_EQ(messages[0], Question);
        if (c.startsWith)
            EXPECT_TRUE(messages[1].startsWith(c.message) && messages[1].size() > c.message.size())
                << messages[1].toStdString();
        else
            EXPECT_EQ(messages[1], c.message);
        EXPECT_TRUE(ui.waitWindows.empty());
        EXPECT_FALSE(ws.second.isOpen());
        EXPECT_EQ(fixtures::digest(accountFile), accountDigest);
    }
}

TEST_F(Import, BackupOfAnAccessAccountRestoresIt)
{
    const QString accountFile = root.file("database/sample.mdb");
    fixtures::makeAccessAccount(accountFile, fixtures::Content::Initialised);
    AccountRecord row = accessAccount("演示帐套", accountFile);
    std::map<QString, QStringList> before;
    {
        db::Connection account(connstr::accessClosed(accountFile, password));
        account.open();
        before = snapshot(account);
    }
    const QString backupFile = root.file("backup/sample.bck");
    // The fixture's scripted UI answers the backup's file dialog, while the import's messages are
    // checked on the separate ui below.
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
    // Both workspace connections are closed before the account file is reopened on its own to
    // compare with the snapshot.
    ws.account.close();
    ws.second.close();

    db::Connection account(connstr::accessClosed(accountFile, password));
    account.open();
    expectRestored(account, before);
}

TEST_F(Import, BackupOfAServerAccountRestoresIt)
{
    // Without a reachable PostgreSQL server the test ends here and passes.
    auto pg = requirePg();
    if (!pg)
        return;
    const QString database = createPgDatabase("import");
    AccountRecord row = serverAccount("总公司", *pg, database);
    db::Connection server(serverConnection(row));
    server.open();
    fixtures::fill(server, fixtures::rowsOf(fixtures::Content::Initialised));
    fixtures::makeAccessAccount(Program::instance().inProgramFolder("template.mdb"), fixtures::Content::Template);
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
    // After a server import, the second workspace connection is left on the account's server
    // connection.
    EXPECT_EQ(ws.second.connectionString(), serverConnection(row));
    expectRestored(server, before);
}

// The program is killed (SIGKILL, as a power loss would end it) at random moments of an
// import: the account is always either as before or as after, never between.
TEST_F(Import, DISABLED_ChildImports)
{
    // This runs only as the child that the kill test starts, which puts both paths in the
    // environment; in a normal run it returns at once.
    const QString accountFile = qEnvironmentVariable("CONSOLE_IMPORT_ACCOUNT");
    const QString sourceFile = qEnvironmentVariable("CONSOLE_IMPORT_SOURCE");
    if (accountFile.isEmpty() || sourceFile.isEmpty())
        return;
    AccountRecord row = accessAccount("演示帐套", accountFile);
    scripted.answerFile(sourceFile);
    scripted.answerPassword(OperatorPassword);
    importAccount(row, ws);
    // A failed assertion gives the child a nonzero exit code, which the kill test checks on its
    // uncut run.
    ASSERT_EQ(scripted.messageTexts().value(1), Done);
}

TEST_F(Import, KilledAtAnyMomentTheAccountIsAsBeforeOrAsAfter)
{
    const QString pristine = root.file("database/pristine.mdb");
    fixtures::makeAccessAccount(pristine, fixtures::Content::Template);
    const QString sourceFile = root.file("database/old.mdb");
    fixtures::makeAccessAccount(sourceFile, fixtures::Content::Initialised);
    {
        // enough rows that the import takes a while
        db::Connection source(connstr::accessClosed(sourceFile, password));
        source.open();
        // Rows with ids 1000 to 40000, 39001 in all, are added to the source.
        source.execute("with recursive n(i) as (select 1000 union all select i + 1 from n where i < 40000) "
                       "insert into syslog (id, user_name, s_datetime, s_note) "
                       "select i, 'ADMIN', '2004-03-05 14:07:09', 'note ' || i from n");
    }
    const QString accountFile = root.file("database/account.mdb");
    const auto state = [&] {
        db::Connection account(connstr::accessClosed(accountFile, password));
        account.open();
        return snapshot(account);
    };
    // Every round starts from a copy of the pristine template, with any journal left by the
    // previous kill removed.
    const auto fresh = [&] {
        QFile::remove(accountFile);
        QFile::remove(accountFile + "-journal");
        return QFile::copy(pristine, accountFile);
    };
    const QString childTemp = root.file("tmp");
    ASSERT_TRUE(QDir().mkpath(childTemp));
    const auto child = [&](QProcess &process) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CONSOLE_IMPORT_ACCOUNT", accountFile);
        env.insert("CONSOLE_IMPORT_SOURCE", sourceFile);
        // The child runs offscreen, so it needs no display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // a killed child cannot remove its own temporary folders: they go with ours
        env.insert("TMPDIR", childTemp);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        // The child is this same test binary, filtered to the disabled child test.
        process.start(QCoreApplication::applicationFilePath(),
                      {"--gtest_also_run_disabled_tests", "--gtest_filter=Import.DISABLED_ChildImports"});
        return process.waitForStarted(10000);
    };

    ASSERT_TRUE(fresh());
    const auto before = state();
    QElapsedTimer timer;
    timer.start();
    {
        QProcess whole;
        ASSERT_TRUE(child(whole));
        // One uncut run measures how long an import takes and gives the state after it. That state
        // must differ from before, or the kill rounds would prove nothing.
        ASSERT_TRUE(whole.waitForFinished(120000));
        ASSERT_EQ(whole.exitCode(), 0) << whole.readAll().toStdString();
    }
    const int duration = int(timer.elapsed());
    const auto after = state();
    ASSERT_NE(before, after);

    int asBefore = 0, asAfter = 0, midTransaction = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(fresh());
        QProcess process;
        ASSERT_TRUE(child(process));
        // Even rounds kill at a random moment in [0, duration). Odd rounds first wait for the
        // journal file, for up to 60 s or until the child ends, then kill within a third of the
        // duration, so up to 3000 ms for a 9000 ms run. The max keeps the bound at 1 or more for
        // runs under 3 ms.
        if (round % 2 == 0) {
            // any moment of the run, start-up included
            QThread::msleep(QRandomGenerator::global()->bounded(duration));
        } else {
            // a moment while the account's transaction is open
            QElapsedTimer waited;
            waited.start();
            while (!QFile::exists(accountFile + "-journal") && waited.elapsed() < 60000
                   && process.state() == QProcess::Running)
                QThread::msleep(5);
            QThread::msleep(QRandomGenerator::global()->bounded(std::max(duration / 3, 1)));
        }
        process.kill();
        process.waitForFinished(10000);
        // A journal still beside the file after the kill means the transaction was open, and the
        // state read next must still equal before or after.
        if (QFile::exists(accountFile + "-journal"))
            ++midTransaction;
        const auto now = state();
        if (now == before)
            ++asBefore;
        else if (now == after)
            ++asAfter;
        else
            ADD_FAILURE() << "the account is half imported after a kill";
    }
    // At least one kill must have come while a transaction was open, and all 12 rounds must end in
    // one of the two states.
    EXPECT_GT(midTransaction, 0);
    EXPECT_EQ(asBefore + asAfter, 12);
}

// Between two files the chosen file is attached to the account's connection only while
// the import runs: afterwards, whether the import went through or ended on a damaged
// page of the source, the connection holds the account alone.
TEST_F(Import, TheSourceIsDetachedAfterTheImportWhetherItWentThroughOrNot)
{
    const QString accountFile = root.file("database/account.mdb");
    const QString sourceFile = root.file("database/old.mdb");
    // This lists the names of the databases attached to the second connection; after an import
    // only main may remain.
    const auto schemas = [&] {
        QStringList names;
        auto cursor = ws.second.query("pragma database_list");
        while (cursor->next())
            names << cursor->value(1).toString();
        return names;
    };
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged source" : "sound source");
        ws.account.close();
        ws.second.close();
        QFile::remove(accountFile);
        QFile::remove(sourceFile);
        fixtures::makeAccessAccount(accountFile, fixtures::Content::Template);
        fixtures::makeAccessAccount(sourceFile, fixtures::Content::Initialised);
        {
            // rows enough that the file's second half holds only them
            db::Connection source(connstr::accessClosed(sourceFile, password));
            source.open();
            // This adds ids 1000 to 30000, 29001 rows in all.
            source.execute("with recursive n(i) as (select 1000 union all select i + 1 from n where i < 30000) "
                           "insert into syslog (id, user_name, s_datetime, s_note) "
                           "select i, 'ADMIN', '2004-03-05 14:07:09', 'note ' || i from n");
        }
        QStringList sourceLog;
        std::map<QString, QStringList> before;
        {
            db::Connection source(connstr::accessClosed(sourceFile, password));
            source.open();
            sourceLog = fixtures::content(source, "syslog");
            db::Connection account(connstr::accessClosed(accountFile, password));
            account.open();
            before = snapshot(account);
        }

        ScriptedUi ui;
        bool spoiled = false;
        // In the damaged round, the first time the progress window's first value reaches 1, the
        // second half of the source is overwritten with 0xaa bytes; the spoiled flag makes this
        // happen only once.
        ui.onProcessEvents = [&] {
            if (!damaged || spoiled || ui.waitWindows.empty() || ui.waitWindows[0].value[0] < 1)
                return;
            spoiled = true;
            QFile file(sourceFile);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const qint64 half = file.size() / 2;
            file.seek(half);
            file.write(QByteArray(file.size() - half, '\xaa'));
        };
        ui.answerFile(sourceFile);
        ui.answerPassword(OperatorPassword);
        importAccount(accessAccount("演示帐套", accountFile), ws);

        const QStringList messages = ui.messageTexts();
        ASSERT_EQ(messages.size(), 2) << messages.join("|").toStdString();
        EXPECT_EQ(messages[0], Question);
        ASSERT_TRUE(ws.second.isOpen());
        // Whichever way the import ended, the source is detached and the connection stays open.
        EXPECT_EQ(schemas(), QStringList({"main"}));
        if (damaged) {
            EXPECT_TRUE(spoiled);
            EXPECT_TRUE(messages[1].startsWith("帐套数据引入失败，帐套数据没有改变!\r")) << messages[1].toStdString();
            // A failure must leave the account equal to its snapshot, and a success must carry the
            // source's syslog rows over whole.
            expectRestored(ws.second, before);
        } else {
            EXPECT_EQ(messages[1], Done);
            EXPECT_EQ(fixtures::content(ws.second, "syslog"), sourceLog);
        }
    }
}

// The chosen file is only read: a table the account lacks fails (it is not found in the
// attached source instead), a row that fails stays in the source, and the file's bytes
// are the same after the import.
TEST_F(Import, TheChosenFileIsNeverWritten)
{
    const QString accountFile = root.file("database/account.mdb");
    const QString sourceFile = root.file("database/old.mdb");
    // This puts text into a column of the first client row, which gives a row the import fails on.
    const QString textInNumber = "update info_client set c_choose = '北京市' where rowid = (select min(rowid) from info_client)";
    struct Case {
        const char *what;
        QString accountChange;  // run on the account before the import
        QString sourceChange;   // run on the source before the import
        QString failure;        // the one message between the question and "引入完成!"
    } cases[] = {
        {"account lacks a table", "drop table dm_color", "", "no such table: main.dm_color"},
        {"account lacks the table of a row that fails", "drop table info_client", textInNumber,
         "no such table: main.info_client"},
        {"a row fails", "", textInNumber, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ws.account.close();
        ws.second.close();
        QFile::remove(accountFile);
        QFile::remove(sourceFile);
        fixtures::makeAccessAccount(accountFile, fixtures::Content::Template);
        fixtures::makeAccessAccount(sourceFile, fixtures::Content::Initialised);
        QStringList sourceClients;
        {
            db::Connection account(connstr::accessClosed(accountFile, password));
            account.open();
            if (!c.accountChange.isEmpty())
                account.execute(c.accountChange);
            db::Connection source(connstr::accessClosed(sourceFile, password));
            source.open();
            if (!c.sourceChange.isEmpty())
                source.execute(c.sourceChange);
            sourceClients = fixtures::content(source, "info_client");
        }
        const QByteArray sourceDigest = fixtures::digest(sourceFile);

        ScriptedUi ui;
        ui.answerFile(sourceFile);
        ui.answerPassword(OperatorPassword);
        importAccount(accessAccount("演示帐套", accountFile), ws);

        const QStringList messages = ui.messageTexts();
        // Each case gives exactly three messages: the question, one failure and then Done. So
        // neither a failing table nor a failing row stops the import.
        ASSERT_EQ(messages.size(), 3) << messages.join("|").toStdString();
        EXPECT_EQ(messages[0], Question);
        // For the failing row only the presence of a message is checked, not its wording.
        if (!c.failure.isEmpty())
            EXPECT_EQ(messages[1], c.failure);
        EXPECT_EQ(messages[2], Done);
        ws.account.close();
        ws.second.close();
        // The source's bytes must match the digest taken before the import.
        EXPECT_EQ(fixtures::digest(sourceFile), sourceDigest);
        db::Connection account(connstr::accessClosed(accountFile, password));
        account.open();
        // With the account's tables intact, info_client ends one row short of the source, which is
        // the failing row. With a table dropped, dm_cklx must still be filled, showing that the
        // other tables were imported.
        if (c.accountChange.isEmpty())
            EXPECT_EQ(fixtures::content(account, "info_client").size(), sourceClients.size() - 1);
        else
            EXPECT_FALSE(fixtures::content(account, "dm_cklx").isEmpty());
    }
}

// Another program writes the chosen file while it is imported (it holds the file's
// write lock): the import still goes through, reading what that file held before.
TEST_F(Import, ASourceAnotherProgramWritesIsStillImported)
{
    const QString accountFile = root.file("database/account.mdb");
    fixtures::makeAccessAccount(accountFile, fixtures::Content::Template);
    const QString sourceFile = root.file("database/old.mdb");
    fixtures::makeAccessAccount(sourceFile, fixtures::Content::Initialised);
    db::Connection writer(connstr::accessClosed(sourceFile, password));
    writer.open();
    const QStringList sourceClients = fixtures::content(writer, "info_client");
    // The open transaction holds the source's write lock with every client deleted, and the import
    // must still read the committed rows.
    writer.beginTransaction();
    writer.execute("delete from info_client");

    scripted.answerFile(sourceFile);
    scripted.answerPassword(OperatorPassword);
    importAccount(accessAccount("演示帐套", accountFile), ws);
    // The rollback comes only after the import, so the lock is held throughout.
    writer.rollback();

    EXPECT_EQ(scripted.messageTexts(), QStringList({Question, Done}));
    // This makes sure the comparison below is not between two empty lists.
    EXPECT_FALSE(sourceClients.isEmpty());
    EXPECT_EQ(fixtures::content(ws.second, "info_client"), sourceClients);
}

// The account's server goes away in the middle of the import: one message with the
// driver's words, no "引入完成!", and the account as it was when the server is back.
TEST_F(Import, ServerLostInTheMiddleLeavesTheAccountAsItWas)
{
    PrivateServer own;
    ASSERT_TRUE(own.started());
    // The account lives on a server that this test starts and stops itself.
    AccountRecord row = serverAccount("总公司", own.server, "acct");
    {
        db::Connection master(connstr::sqlServerMaster(own.server.user, own.server.password, own.server.dataSource()));
        master.open();
        master.execute("create database acct encoding 'UTF8' template template0");
    }
    std::map<QString, QStringList> before;
    {
        db::Connection server(serverConnection(row));
        server.open();
        fixtures::fill(server, schema::templateData());
        before = snapshot(server);
    }
    const QString sourceFile = root.file("database/old.mdb");
    fixtures::makeAccessAccount(sourceFile, fixtures::Content::Initialised);

    bool stopped = false;
    scripted.onProcessEvents = [&] {
        // The first time the progress window's first value reaches 30, the server is stopped at
        // once.
        if (!stopped && !scripted.waitWindows.empty() && scripted.waitWindows[0].value[0] >= 30) {
            stopped = true;
            ASSERT_TRUE(own.stopAtOnce());
        }
    };
    scripted.answerFile(sourceFile);
    scripted.answerPassword(OperatorPassword);
    importAccount(row, ws);
    EXPECT_TRUE(stopped);
    const QStringList messages = scripted.messageTexts();
    ASSERT_EQ(messages.size(), 2) << messages.join("|").toStdString();
    EXPECT_EQ(messages[0], Question);
    // The failure message starts with a fixed line and carries the driver's text after it, and the
    // wait window must be closed.
    EXPECT_TRUE(messages[1].startsWith("帐套数据引入失败，帐套数据没有改变!\r")) << messages[1].toStdString();
    EXPECT_FALSE(scripted.waitWindows[0].open);
    ws.account.close();
    ws.second.close();

    // After a restart, the account must equal its snapshot from before the import.
    ASSERT_TRUE(own.startAgain());
    db::Connection server(serverConnection(row));
    server.open();
    expectRestored(server, before);
}

}  // namespace
