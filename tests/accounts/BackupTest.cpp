// The backup command on real files: encrypted SQLite files for Access accounts and the
// backup template, the private PostgreSQL server for SQL Server accounts.

#include "accounts/AccountBackup.h"
#include "support/BackupImportFixture.h"
#include "support/PrivateServer.h"
#include "support/TestEnv.h"
#include "core/TableLists.h"
#include "platform/FileSystem.h"

#include <QRegularExpression>
#include <cerrno>
#include <sys/stat.h>

namespace {

// The filter the save dialog must receive, in description|pattern form.
const QString SaveFilter = QStringLiteral("bck Files(*.bck)|*.bck");
// Completion message expected after each successful backup.
const QString Done = QStringLiteral("帐套数据备份完成!");

// Adds helpers for the backup template, damaged files, older backups and listing the backup folder
// to the installed-program fixture.
class Backup : public fixtures::InstalledProgram {
protected:
    // Server-account backups start from this file in the program folder.
    QString templatePath() const { return Program::instance().inProgramFolder("template.mdb"); }

    // The backup template: the account tables with the code tables' rows, one row that
    // no account has, and a table outside the account table list.
    void makeBackupTemplate(const QString &key)
    {
        // Built with the key passed in, so ServerAccountConnectionFailures can give the template a
        // key other than the account password.
        fixtures::makeAccessAccount(templatePath(), fixtures::Content::Template, key);
        db::Connection t(connstr::accessClosed(templatePath(), key));
        t.open();
        // The ZZ row must vanish from a server backup, because listed tables end up equal to the
        // account's rows, while extra_note, outside the list, keeps its 2 rows.
        t.execute("insert into dm_color (code, name) values ('ZZ', '模板颜色')");
        t.execute("create table extra_note (id integer, note varchar(20))");
        t.execute("insert into extra_note (id, note) values (1, 'a')");
        t.execute("insert into extra_note (id, note) values (2, 'b')");
    }

    // Overwrites everything after the first page, so that the file no longer reads.
    static void damage(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Keeps the first 1024 bytes and writes size minus 1024 fill bytes over the rest, so the
        // file keeps its size.
        const qint64 size = file.size();
        file.seek(1024);
        file.write(QByteArray(int(size - 1024), '\x55'));
    }

    // A good backup of an earlier day under the chosen name.
    void writeOlderBackup(const QString &file)
    {
        // Removed first so the older backup is built fresh at that path.
        QFile::remove(file);
        fixtures::makeAccessAccount(file, fixtures::Content::Template);
    }

    QStringList backupFolderFiles() const
    {
        // Hidden files are listed so the dot-prefixed pending files show; sorting by name lets the
        // result be compared with a sorted list.
        return QDir(root.file("backup")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Neither the row nor the account's settings section may hold a backup time or path; the
    // checks expect setting to give "(missing)" for an absent key.
    void expectNotRecorded(const AccountRecord &row, const QString &section)
    {
        EXPECT_TRUE(row.lastbackuptime.isEmpty());
        EXPECT_TRUE(row.backupfilepath.isEmpty());
        EXPECT_EQ(setting(section, "LastBackupTime"), "(missing)");
        EXPECT_EQ(setting(section, "BackupFilePath"), "(missing)");
    }
};

// The proposed name is the account file's base name with .mdb replaced, or the trimmed account
// name for a server account, inside BackupPath or else the backup folder under root. Example: "
// /data/a.mdb.mdb" gives a.bck.mdb, so only the first .mdb is replaced; B.MDB gives B.bck, so the
// match ignores case.
TEST_F(Backup, ProposedFileNames)
{
    const QString base = root.path();
    struct Case {
        QString type, name, path;
        std::optional<QString> backupPath;  // nullopt: no settings file
        QString expected;
    } cases[] = {
        {account::AccessType, "演示帐套", base + "/database/sample.mdb ", base + "/mine", base + "/mine/sample.bck"},
        {account::AccessType, "a", " /data/a.mdb.mdb", base + "/mine", base + "/mine/a.bck.mdb"},
        {account::AccessType, "b", "/data/B.MDB", std::nullopt, base + "/backup/B.bck"},
        {account::SqlServerType, " 总公司 ", "srv", QString(), base + "/backup/总公司.bck"},
        {account::SqlServerType, "分公司", "srv", std::nullopt, base + "/backup/分公司.bck"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Each case starts without a settings file; a BackupPath is written only when the case has
        // one, and the empty one for 总公司 still falls back to the backup folder.
        QFile::remove(Program::instance().settingsPath());
        if (c.backupPath)
            writeSetting("SystemConfig", "BackupPath", *c.backupPath);
        AccountRecord row = accessAccount(c.name, c.path);
        row.type = c.type;

        ScriptedUi ui;  // the dialog is cancelled
        // With the dialog cancelled the command returns false before any message or wait window.
        EXPECT_FALSE(backupAccount(row, ws));
        ASSERT_EQ(ui.fileDialogs.size(), 1u);
        EXPECT_TRUE(ui.fileDialogs[0].save);
        // The dialog opens at the proposed name.
        EXPECT_EQ(ui.fileDialogs[0].startPath, c.expected);
        EXPECT_EQ(ui.fileDialogs[0].filter, SaveFilter);
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_TRUE(ui.waitWindows.empty());
    }
}

TEST_F(Backup, ExistingFileKeptWhenOverwriteRefused)
{
    const QString accountFile = root.file("database/sample.mdb");
    fixtures::makeAccessAccount(accountFile, fixtures::Content::Template);
    const QString chosen = root.file("backup/sample.bck");
    {
        QFile old(chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older backup");
    }
    const QByteArray accountDigest = fixtures::digest(accountFile);
    ws.account.open(connstr::accessClosed(accountFile, password));

    AccountRecord row = accessAccount("演示帐套", accountFile);
    // answerFile supplies the dialog's choice; Cancel answers the overwrite question.
    scripted.answerFile(chosen);
    scripted.answerMessages({UiServices::Cancel});
    EXPECT_FALSE(backupAccount(row, ws));

    ASSERT_EQ(scripted.messages.size(), 1u);
    EXPECT_EQ(scripted.messages[0].text, "该帐套数据备份文件已存在，需要覆盖吗?");
    EXPECT_EQ(scripted.messages[0].flags, UiServices::Question);
    EXPECT_TRUE(scripted.waitWindows.empty());
    // The refused backup leaves the account connection open, unlike a backup that goes ahead.
    EXPECT_TRUE(ws.account.isOpen());
    // digest is compared with a SHA-256 hash of the file's bytes, so the old content is unchanged.
    EXPECT_EQ(fixtures::digest(chosen), QCryptographicHash::hash("an older backup", QCryptographicHash::Sha256));
    EXPECT_EQ(fixtures::digest(accountFile), accountDigest);
    EXPECT_TRUE(row.lastbackuptime.isEmpty());
}

TEST_F(Backup, AccessAccountCompactedCopiedAndRecorded)
{
    const QString accountFile = root.file("database/sample.mdb");
    fixtures::makeAccessAccount(accountFile, fixtures::Content::Initialised);
    {
        // free pages for the compaction to drop
        db::Connection c(connstr::accessClosed(accountFile, password));
        c.open();
        c.execute("create table junk (b blob)");
        // 50 rows of 20000 random bytes, about 1 MB, are dropped again, leaving free pages; the
        // size check below expects at least 500000 bytes to go after compaction.
        c.execute("with recursive n(i) as (select 1 union all select i + 1 from n where i < 50) "
                  "insert into junk select randomblob(20000) from n");
        c.execute("drop table junk");
    }
    const qint64 sizeBefore = QFileInfo(accountFile).size();
    writeSetting("SystemConfig", "BackupPath", root.file("backup"));
    writeSetting("演示帐套", "Data Source", accountFile);

    // The account connection from a test and the second one from an import still hold the file.
    ws.account.open(connstr::accessClosed(accountFile, password));
    ws.second.open(connstr::accessPersisted(accountFile, password));

    // Name and path carry spaces; the settings section 演示帐套 and the file are still used under the
    // trimmed values, as the checks below show.
    AccountRecord row = accessAccount(" 演示帐套 ", accountFile + " ");
    const QString chosen = root.file("backup/sample.bck");
    scripted.answerFile(chosen);
    // before is moved back one second because lastbackuptime keeps whole seconds only; a backup in
    // the same second would otherwise compare earlier.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    EXPECT_TRUE(backupAccount(row, ws));
    const QDateTime after = QDateTime::currentDateTime();

    // The backup leaves both connections closed.
    EXPECT_FALSE(ws.account.isOpen());
    EXPECT_FALSE(ws.second.isOpen());
    EXPECT_LT(QFileInfo(accountFile).size(), sizeBefore - 500000);
    // The backup is a byte-for-byte copy of the compacted account file and opens with the same
    // password.
    EXPECT_EQ(fixtures::digest(chosen), fixtures::digest(accountFile));
    db::Connection copy(connstr::accessClosed(chosen, password));
    copy.open();
    EXPECT_EQ(fixtures::rowCount(copy, "m_mxk"), 2);

    EXPECT_EQ(row.backupfilepath, chosen);
    // The recorded time has the form yyyy-MM-dd HH:mm:ss.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(row.lastbackuptime).hasMatch())
        << row.lastbackuptime.toStdString();
    const QDateTime recorded = QDateTime::fromString(row.lastbackuptime, "yyyy-MM-dd HH:mm:ss");
    EXPECT_TRUE(recorded >= before && recorded <= after);
    EXPECT_EQ(setting("演示帐套", "LastBackupTime"), row.lastbackuptime);
    EXPECT_EQ(setting("演示帐套", "BackupFilePath"), chosen);

    // One Delay wait window with one text line, repainted at least once and closed by the end.
    ASSERT_EQ(scripted.waitWindows.size(), 1u);
    const ScriptedUi::WaitRecord &wait = scripted.waitWindows[0];
    EXPECT_EQ(wait.kind, WaitKind::Delay);
    EXPECT_EQ(wait.texts[0], QStringList{"正在进行帐套数据备份操作，请稍候..."});
    EXPECT_GE(wait.repaints, 1);
    EXPECT_FALSE(wait.open);
    ASSERT_EQ(scripted.messages.size(), 1u);
    EXPECT_EQ(scripted.messages[0].text, Done);
    // The completion message uses the Warning flags and the caption 系统提示.
    EXPECT_EQ(scripted.messages[0].flags, UiServices::Warning);
    EXPECT_EQ(scripted.messages[0].caption, "系统提示");
}

// A backup killed on its way leaves its hidden pending file (and journal); the next
// backup into the folder removes those of its chosen name that no living program holds.
// A new backup is its owner's alone; a replaced one keeps the mode it had.
TEST_F(Backup, PendingFilesLeftBehindGoAndBackupsArePrivate)
{
    const QString accountFile = root.file("database/a.mdb");
    fixtures::makeAccessAccount(accountFile, fixtures::Content::Template);
    const QString chosen = root.file("backup/a.bck");
    // Left-behind names are a leading dot, the chosen file name, eight hex digits, then .tmp or
    // .tmp-journal.
    const QStringList leftBehind = {".a.bck.0000dead.tmp", ".a.bck.0000dead.tmp-journal",
                                    ".a.bck.0000beef.tmp-journal"};
    // Each kept name differs from that pattern in one way: held by a lock, another file name, no
    // hex part, no leading dot, or a further suffix.
    const QStringList kept = {".a.bck.0000f00d.tmp",  // a living backup's
                              ".b.bck.0000dead.tmp", ".a.bck.tmp", "a.bck.0000dead.tmp", ".a.bck.0000dead.tmp.old"};
    for (const QString &name : leftBehind + kept) {
        QFile file(root.file("backup/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("pending");
    }
    // The lock stands for a living program's hold, so the f00d file must survive the clean-up.
    const files::FileLock living(root.file("backup/.a.bck.0000f00d.tmp"));
    // Returns only the permission bits of the file's mode.
    const auto mode = [](const QString &path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_mode & 0777;
    };

    // Under umask 022 a plain new file would be 0644; the backup still comes out 0600. The old
    // umask is restored at the end.
    const mode_t umaskBefore = ::umask(022);
    AccountRecord row = accessAccount("a", accountFile);
    scripted.answerFile(chosen);
    EXPECT_TRUE(backupAccount(row, ws));
    EXPECT_EQ(mode(chosen), 0600u);
    QStringList expected = kept;
    expected << "a.bck";
    expected.sort();
    // The left-behind files are gone, every kept file stays, and a.bck is added.
    EXPECT_EQ(backupFolderFiles(), expected);

    // Mode 0640 is set by hand; the replacing backup must carry it over.
    ASSERT_TRUE(QFile::setPermissions(chosen, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    scripted.answerFile(chosen);
    EXPECT_TRUE(backupAccount(row, ws));  // the question to overwrite is answered OK
    EXPECT_EQ(mode(chosen), 0640u);
    // The second backup leaves no pending file behind.
    EXPECT_EQ(backupFolderFiles(), expected);
    ::umask(umaskBefore);
}

TEST_F(Backup, WithoutSettingsFileOnlyTheRowRecords)
{
    const QString accountFile = root.file("database/a.mdb");
    fixtures::makeAccessAccount(accountFile, fixtures::Content::Template);
    AccountRecord row = accessAccount("a", accountFile);
    const QString chosen = root.file("backup/a.bck");
    scripted.answerFile(chosen);
    EXPECT_TRUE(backupAccount(row, ws));
    EXPECT_EQ(row.backupfilepath, chosen);
    EXPECT_FALSE(row.lastbackuptime.isEmpty());
    // Recording the backup does not create a settings file that was not there.
    EXPECT_FALSE(QFile::exists(Program::instance().settingsPath()));
}

TEST_F(Backup, FileFailingTheIntegrityCheckIsNotRecordedAndTheOlderBackupStays)
{
    const QString accountFile = root.file("database/sample.mdb");
    fixtures::makeAccessAccount(accountFile, fixtures::Content::Initialised);
    writeSetting("演示帐套", "Data Source", accountFile);
    const QString chosen = root.file("backup/sample.bck");
    writeOlderBackup(chosen);
    const QByteArray older = fixtures::digest(chosen);
    // the new file gets damaged on its way to the disk
    scripted.onProcessEvents = [&] {
        for (const QString &file : backupFolderFiles())
            if (file != "sample.bck")
                damage(root.file("backup/" + file));
    };
    AccountRecord row = accessAccount("演示帐套", accountFile);
    scripted.answerFile(chosen);
    // Ok answers the overwrite question, which is the first message.
    scripted.answerMessages({UiServices::Ok});
    EXPECT_FALSE(backupAccount(row, ws));

    const QString prefix = "帐套数据备份文件校验失败!\r";
    ASSERT_EQ(scripted.messages.size(), 2u);
    // The second message is the failure prefix followed by details.
    EXPECT_TRUE(scripted.messages[1].text.startsWith(prefix)) << scripted.messages[1].text.toStdString();
    EXPECT_GT(scripted.messages[1].text.size(), prefix.size());
    ASSERT_EQ(scripted.waitWindows.size(), 1u);
    EXPECT_FALSE(scripted.waitWindows[0].open);
    expectNotRecorded(row, "演示帐套");
    EXPECT_EQ(fixtures::digest(chosen), older);
    // The pending file is removed and the older backup keeps its bytes.
    EXPECT_EQ(backupFolderFiles(), QStringList{"sample.bck"});
}

// The file cannot be written (a read-only or missing folder): the copy's message names
// the file, with the system's words after it; nothing is recorded.
TEST_F(Backup, AFolderThatTakesNoFileNamesTheFile)
{
    const QString accountFile = root.file("database/sample.mdb");
    fixtures::makeAccessAccount(accountFile, fixtures::Content::Template);
    makeBackupTemplate(password);
    // The gone folder is never created, so writing there fails with ENOENT.
    const QString chosen = root.file("gone/sample.bck");
    // Access and server accounts both reach the same copy error.
    for (const QString &type : {account::AccessType, account::SqlServerType}) {
        SCOPED_TRACE(type.toStdString());
        AccountRecord row = accessAccount("演示帐套", accountFile);
        row.type = type;
        ScriptedUi ui;
        ui.answerFile(chosen);
        // The error is thrown to the caller rather than shown as a message, and the wait window is
        // already closed.
        try {
            backupAccount(row, ws);
            ADD_FAILURE() << "no error";
        } catch (const Error &e) {
            // Prefix, the chosen path and the system's text, separated by \r.
            EXPECT_EQ(e.text(), "无法复制文件!\r" + chosen + "\r" + systemErrorText(ENOENT));
        }
        ASSERT_EQ(ui.waitWindows.size(), 1u);
        EXPECT_FALSE(ui.waitWindows[0].open);
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_TRUE(row.lastbackuptime.isEmpty());
    }
}

TEST_F(Backup, CompactionErrorReachesTheCallerWithTheWaitWindowClosed)
{
    const QString missing = root.file("database/missing.mdb");
    // Data Source points at a file that does not exist, so compaction fails.
    writeSetting("gone", "Data Source", missing);
    AccountRecord row = accessAccount("gone", missing);
    const QString chosen = root.file("backup/missing.bck");
    scripted.answerFile(chosen);
    try {
        backupAccount(row, ws);
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        // The compaction's error reaches the caller with its own text.
        EXPECT_EQ(e.text(), "MS Access数据库:\r" + missing + "\r不存在!");
    }
    ASSERT_EQ(scripted.waitWindows.size(), 1u);
    EXPECT_FALSE(scripted.waitWindows[0].open);
    EXPECT_TRUE(scripted.messages.empty());
    // No backup file is created.
    EXPECT_FALSE(QFile::exists(chosen));
    expectNotRecorded(row, "gone");
}

TEST_F(Backup, ServerAccountWithoutBackupTemplate)
{
    AccountRecord row = accessAccount("总公司", "srv");
    row.type = account::SqlServerType;
    const QString chosen = root.file("backup/总公司.bck");
    scripted.answerFile(chosen);
    EXPECT_FALSE(backupAccount(row, ws));
    // The missing template is reported before any wait window opens, and no file is written.
    EXPECT_EQ(scripted.messageTexts(), QStringList{"系统临时数据库不存在，不能进行帐套数据备份工作!"});
    EXPECT_TRUE(scripted.waitWindows.empty());
    EXPECT_FALSE(QFile::exists(chosen));
    EXPECT_FALSE(ws.account.isOpen());
}

TEST_F(Backup, ServerAccountCopiesTheListedTablesIntoTheTemplate)
{
    // requirePg gives nothing when no server is available, and the test then ends without checks.
    auto pg = requirePg();
    if (!pg)
        return;
    const QString database = createPgDatabase("backup");
    // The spaced name is trimmed: the registration, the proposed file name and the settings
    // section all use 总公司.
    AccountRecord row = serverAccount(" 总公司 ", *pg, database);
    db::Connection server(serverConnection(row));
    server.open();
    fixtures::fill(server, fixtures::rowsOf(fixtures::Content::Initialised));
    makeBackupTemplate(password);
    SettingsFile::ofProgram().writeSqlServerRegistration("总公司", pg->user, pg->password, database, pg->dataSource());

    const QString chosen = root.file("backup/总公司.bck");
    scripted.answerFile(chosen);
    EXPECT_TRUE(backupAccount(row, ws));
    EXPECT_EQ(scripted.fileDialogs[0].startPath, chosen);
    EXPECT_EQ(scripted.messageTexts(), QStringList{Done});
    EXPECT_FALSE(ws.account.isOpen());
    EXPECT_FALSE(ws.second.isOpen());

    db::Connection backup(connstr::accessClosed(chosen, password));
    backup.open();
    // The copy must pass SQLite's integrity check.
    EXPECT_EQ(db::sqlite::integrityCheck(backup), "ok");
    int rows = 0;
    // Each listed table must equal the server's content; rows adds up their counts for the final
    // progress text.
    for (const QString &table : tables::accountTables()) {
        EXPECT_EQ(fixtures::content(backup, table), fixtures::content(server, table)) << table.toStdString();
        rows += fixtures::rowCount(server, table);
    }
    // The template's extra_note, outside the table list, survives in the backup.
    EXPECT_EQ(fixtures::rowCount(backup, "extra_note"), 2);

    EXPECT_EQ(row.backupfilepath, chosen);
    EXPECT_EQ(setting("总公司", "BackupFilePath"), chosen);
    EXPECT_EQ(setting("总公司", "LastBackupTime"), row.lastbackuptime);

    ASSERT_EQ(scripted.waitWindows.size(), 1u);
    const ScriptedUi::WaitRecord &progress = scripted.waitWindows[0];
    // A Progress window with a second level; its last second-level text gives the total row count.
    EXPECT_EQ(progress.kind, WaitKind::Progress);
    EXPECT_EQ(progress.texts[0].value(0), "正在备份帐套数据，请稍候...");
    EXPECT_TRUE(progress.secondLevel);
    EXPECT_GE(progress.repaints, 1);
    EXPECT_EQ(progress.texts[1].value(progress.texts[1].size() - 1), QStringLiteral("备份记录%1条").arg(rows));
    EXPECT_FALSE(progress.open);
}

TEST_F(Backup, ServerAccountConnectionFailures)
{
    auto pg = requirePg();
    if (!pg)
        return;
    // The template key differs from the account password, so opening the backup file fails in the
    // second case.
    makeBackupTemplate("another key");
    const QString chosen = root.file("backup/总公司.bck");
    writeSetting("总公司", "Initial Catalog", "x");

    struct Case {
        QString server;
        QString message;
    } cases[] = {
        {"127.0.0.1,1", "帐套数据库联接失败!\r"},   // nobody listens there
        {pg->dataSource(), "备份数据库联接失败!\r"},  // the template has another key
    };
    // Written once before the loop; each case must leave it unchanged.
    writeOlderBackup(chosen);
    const QByteArray older = fixtures::digest(chosen);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        AccountRecord row = serverAccount("总公司", *pg, "postgres");
        row.server = c.server;
        ScriptedUi ui;
        ui.answerFile(chosen);
        // Ok answers the overwrite question, so the failure is the second message.
        ui.answerMessages({UiServices::Ok});
        EXPECT_FALSE(backupAccount(row, ws));
        ASSERT_EQ(ui.messages.size(), 2u);
        // The prefix is followed by the driver's own text.
        EXPECT_TRUE(ui.messages[1].text.startsWith(c.message)) << ui.messages[1].text.toStdString();
        EXPECT_GT(ui.messages[1].text.size(), c.message.size());
        ASSERT_EQ(ui.waitWindows.size(), 1u);
        EXPECT_FALSE(ui.waitWindows[0].open);
        // the older backup stays as it was, and nothing else is left in the folder
        EXPECT_EQ(fixtures::digest(chosen), older);
        EXPECT_EQ(backupFolderFiles(), QStringList{"总公司.bck"});
        expectNotRecorded(row, "总公司");
    }
}

// A backup file that cannot hold every row of the account (a row refused by the
// template) is not a backup: reported, refused, and the older file stays.
TEST_F(Backup, ServerAccountRefusedWhenTheFileHoldsFewerRows)
{
    auto pg = requirePg();
    if (!pg)
        return;
    const QString database = createPgDatabase("backup");
    AccountRecord row = serverAccount("总公司", *pg, database);
    db::Connection server(serverConnection(row));
    server.open();
    fixtures::fill(server, fixtures::rowsOf(fixtures::Content::Initialised));
    // Two rows share a name; the unique index added to the template below refuses the second, so
    // the file holds one row fewer.
    server.execute("insert into dm_color (code, name) values ('Q1', '同名颜色')");
    server.execute("insert into dm_color (code, name) values ('Q2', '同名颜色')");
    makeBackupTemplate(password);
    {
        db::Connection t(connstr::accessClosed(templatePath(), password));
        t.open();
        t.execute("create unique index one_name on dm_color (name)");
    }
    const QString chosen = root.file("backup/总公司.bck");
    writeOlderBackup(chosen);
    const QByteArray older = fixtures::digest(chosen);

    scripted.answerFile(chosen);
    EXPECT_FALSE(backupAccount(row, ws));
    const QStringList messages = scripted.messageTexts();
    // Three messages: the overwrite question, the copy's error, then the count mismatch.
    ASSERT_EQ(messages.size(), 3) << messages.join("|").toStdString();
    EXPECT_TRUE(messages[1].contains("UNIQUE")) << messages[1].toStdString();  // the row, as the copy reports it
    const int rows = fixtures::rowCount(server, "dm_color");
    // Table, account count and backup count; with 5 rows the text reads "dm_color: 帐套5条, 备份4".
    EXPECT_EQ(messages[2], QStringLiteral("帐套数据备份文件校验失败!\rdm_color: 帐套%1条, 备份%2").arg(rows).arg(rows - 1));
    EXPECT_EQ(fixtures::digest(chosen), older);
    EXPECT_EQ(backupFolderFiles(), QStringList{"总公司.bck"});
    expectNotRecorded(row, "总公司");
}

// The server goes away in the middle of the copy: one message with the driver's words,
// nothing recorded, the older backup as it was.
TEST_F(Backup, ServerLostInTheMiddleKeepsTheOlderBackup)
{
    // A private server, so the test can stop it in the middle of the copy.
    PrivateServer own;
    ASSERT_TRUE(own.started());
    AccountRecord row = serverAccount("总公司", own.server, "acct");
    row.database = "acct";
    {
        db::Connection master(connstr::sqlServerMaster(own.server.user, own.server.password, own.server.dataSource()));
        master.open();
        // The account database is created with UTF8 encoding from template0.
        master.execute("create database acct encoding 'UTF8' template template0");
    }
    {
        db::Connection server(serverConnection(row));
        server.open();
        fixtures::fill(server, fixtures::rowsOf(fixtures::Content::Initialised));
    }
    makeBackupTemplate(password);
    SettingsFile::ofProgram().writeSqlServerRegistration("总公司", row.username, row.password, "acct", row.server);
    const QString chosen = root.file("backup/总公司.bck");
    writeOlderBackup(chosen);
    const QByteArray older = fixtures::digest(chosen);

    bool stopped = false;
    scripted.onProcessEvents = [&] {
        // Stops the server once the first progress value reaches 20; stopped keeps it from running
        // twice.
        if (!stopped && !scripted.waitWindows.empty() && scripted.waitWindows[0].value[0] >= 20) {
            stopped = true;
            ASSERT_TRUE(own.stopAtOnce());
        }
    };
    scripted.answerFile(chosen);
    EXPECT_FALSE(backupAccount(row, ws));
    EXPECT_TRUE(stopped);
    const QStringList messages = scripted.messageTexts();
    ASSERT_EQ(messages.size(), 2) << messages.join("|").toStdString();
    // One failure message with the driver's text after the prefix.
    EXPECT_TRUE(messages[1].startsWith("帐套数据备份失败!\r")) << messages[1].toStdString();
    EXPECT_GT(messages[1].size(), QString("帐套数据备份失败!\r").size());
    EXPECT_FALSE(scripted.waitWindows[0].open);
    EXPECT_FALSE(ws.account.isOpen());
    EXPECT_FALSE(ws.second.isOpen());
    // The older backup keeps its bytes and the pending file is gone.
    EXPECT_EQ(fixtures::digest(chosen), older);
    EXPECT_EQ(backupFolderFiles(), QStringList{"总公司.bck"});
    expectNotRecorded(row, "总公司");
}

}  // namespace
