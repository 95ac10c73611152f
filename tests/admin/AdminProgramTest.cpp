// console-admin driven as a process, as a timer or a script runs it, on installations
// made by scripts/make-installation and on the private PostgreSQL server.

#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "platform/IniFile.h"
#include "platform/PgServer.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <grp.h>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString Key = QStringLiteral("quivermantle");
const QString Demo = QStringLiteral("演示帐套");
const QString Operator = QStringLiteral("ADMIN");
const QString Password = QStringLiteral("SECRET1");

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
    QString all() const { return out + "\n" + err; }
};

std::ostream &operator<<(std::ostream &os, const Outcome &run)
{
    return os << "exit " << run.exitCode << "\nstdout:\n" << run.out.toStdString() << "\nstderr:\n" << run.err.toStdString();
}

// Starts the program with the given standard input, closes it, and waits up to ten minutes.
// exitCode is -1 when the process cannot start, runs past that limit, or does not exit normally,
// such as when it is killed by a signal. A crash therefore can never pass as status 0.
Outcome runProcess(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables are removed from the child's environment, so a password can reach the program
    // only as a line on standard input, the way the tests type it.
    env.remove("CONSOLE_ACCESS_PASSWORD");
    env.remove("CONSOLE_OPERATOR_PASSWORD");
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {-1, {}, process.errorString()};
    process.write(input);
    // Closing the write side gives the child end-of-file after the given lines. For example, empty
    // input leaves a password prompt with nothing to read, and the add-operator case for that
    // expects status 2.
    process.closeWriteChannel();
    if (!process.waitForFinished(600000))
        return {-1, {}, "did not finish"};
    // Both streams are read only after the exit, which the ten-minute wait allows. Output is
    // decoded as UTF-8, so the Chinese messages compare as QStrings.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Parses each non-empty line of the output as one JSON object. A line that does not parse fails
// the test but still appends an empty object, so list positions match output lines.
QList<QJsonObject> jsonLines(const QString &out)
{
    QList<QJsonObject> objects;
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts)) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        objects.append(document.object());
    }
    return objects;
}

// Returns the first object whose "name" matches, or an empty object. On an empty object,
// value("ok").toBool() is false and value("error") reads as an empty string.
QJsonObject byName(const QList<QJsonObject> &objects, const QString &name)
{
    for (const QJsonObject &o : objects) {
        if (o.value("name").toString() == name)
            return o;
    }
    return {};
}

// Returns -1 when the query yields no row, so a count check fails instead of reading a stale
// value.
qint64 count(db::Connection &connection, const QString &table)
{
    auto cursor = connection.query("select count(*) from " + table);
    return cursor->next() ? cursor->value(0).toLongLong() : -1;
}

// A started process that reads input and ends within ten minutes.
std::unique_ptr<QProcess> startProcess(const QString &program, const QStringList &arguments,
                                       const QByteArray &input = {})
{
    // Unlike runProcess, this does not wait for the start. That lets the concurrency test launch
    // both loops before it waits for either.
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("CONSOLE_ACCESS_PASSWORD");
    env.remove("CONSOLE_OPERATOR_PASSWORD");
    process->setProcessEnvironment(env);
    process->start(program, arguments);
    process->write(input);
    process->closeWriteChannel();
    return process;
}

// Waits with the same ten-minute limit and maps the result the same way as runProcess, for a
// process begun by startProcess.
Outcome finished(QProcess &process)
{
    if (!process.waitForFinished(600000))
        return {-1, {}, "did not finish"};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// A failing stat fails the test and returns the zeroed struct, so mode and inode checks that
// follow also fail rather than crash.
struct stat statOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// SHA-256 of the whole file. An unopenable file gives an empty array, so two unreadable files
// would compare equal.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Each test gets a fresh installation made by make-installation. Every file a test changes, moves
// or deletes belongs to that test alone.
class AdminProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::umask(022);  // as cron and systemd start programs
        // The installation lives at inst inside the fixture's temporary directory.
        root = dir.file("inst");
        // gtest builds the fixture before calling SetUp, so a subclass constructor that clears
        // withOperator is already in effect here. The installation is then made without --operator
        // and --password.
        const QStringList operatorOptions = withOperator ? QStringList{"--operator", Operator, "--password", Password}
                                                         : QStringList{};
        made = runProcess(QStringLiteral(CONSOLE_SOURCE_DIR "/scripts/make-installation"),
                          QStringList{root} + operatorOptions + QStringList{"--build", CONSOLE_BINARY_DIR});
        // A failed ASSERT in SetUp skips the test body, and the failure prints the script's output
        // through operator<<.
        ASSERT_EQ(made.exitCode, 0) << made;
        program = root + "/console/console-admin";
        ASSERT_TRUE(QFileInfo(program).isExecutable());
    }

    // console-admin with the operator's password as the first line of standard input.
    Outcome admin(const QStringList &arguments, const QString &moreInput = QString())
    {
        // Types the fixture's operator password as standard input's first line.
        return adminAs(Password, arguments, moreInput);
    }
    Outcome adminAs(const QString &password, const QStringList &arguments, const QString &moreInput = QString())
    {
        // --operator is appended after the command's own arguments. moreInput follows the password
        // line; new-server, for example, reads the server password and the owner password as lines
        // two and three.
        return runProcess(program, arguments + QStringList{"--operator", Operator},
                          (password + "\n" + moreInput).toUtf8());
    }

    QString settingsPath() const { return root + "/console/ltSystem.Ini"; }
    // Opens the settings file anew on each call, so it sees what the last child process wrote. The
    // failure tests compare the result with an empty QString for keys that should never have been
    // written.
    QString setting(const QString &section, const QString &key) const
    {
        return IniFile(settingsPath()).readString(section, key);
    }
    QString sample() const { return root + "/database/sample.mdb"; }

    // Runs script with bash in a mount namespace of its own, where it may mount a small
    // tmpfs (a disk that fills up) that no other process sees; ROOT, ADMIN and OPERATOR
    // are set for it, and the operator's password is standard input's first line.
    Outcome inPrivateMounts(const QString &script)
    {
        // The three values become single-quoted bash assignments placed before the script, which
        // reads them as $ROOT, $ADMIN and $OPERATOR.
        const QString prelude = QStringLiteral("ROOT='%1'; ADMIN='%2'; OPERATOR='%3'\n").arg(root, program, Operator);
        // unshare -m with private propagation keeps the script's tmpfs mounts out of the test's
        // own view. bash -e stops at the first failing command, so the scripts follow each admin
        // call with "|| echo status $?" to go on and report it.
        return runProcess("unshare", {"-m", "--propagation", "private", "bash", "-euc", prelude + script},
                          (Password + "\n").toUtf8());
    }

    // A second Access account made from the template by new-access.
    void newAccess(const QString &name, const QString &file)
    {
        // ASSERT_EQ inside a void helper returns only from the helper. The calling test continues,
        // and the failure is still recorded.
        const Outcome made = admin({"new-access", name, file});
        ASSERT_EQ(made.exitCode, 0) << made;
    }

    // Cleared only by AdminWithoutOperator's constructor.
    bool withOperator = true;
    // Kept so a test can check what make-installation printed, as the test without an operator
    // does.
    Outcome made;
    TempDir dir;
    QString root;
    QString program;
};

class AdminWithoutOperator : public AdminProgram {
protected:
    AdminWithoutOperator() { withOperator = false; }
};

TEST_F(AdminProgram, UsageHelpAndAuthenticationGiveTheirExitStatus)
{
    // --help for the program and for a single command needs no login and exits 0.
    const Outcome help = runProcess(program, {"--help"});
    EXPECT_EQ(help.exitCode, 0) << help;
    EXPECT_TRUE(help.out.contains("backup NAME | --all")) << help;
    const Outcome commandHelp = runProcess(program, {"backup", "--help"});
    EXPECT_EQ(commandHelp.exitCode, 0) << commandHelp;
    EXPECT_TRUE(commandHelp.out.contains("--keep")) << commandHelp;

    // Each case is a usage error, status 2 with nothing on standard output, even though the
    // password line is supplied. The cases include list without --operator, NAME together with
    // --all, --to with --all, --keep 0, and init without --from.
    const struct {
        QStringList arguments;
        int exitCode;
    } usage[] = {
        {{}, 2},
        {{"frobnicate", "--operator", "ADMIN"}, 2},
        {{"list"}, 2},                                         // no operator
        {{"test", "--operator", "ADMIN"}, 2},                  // neither NAME nor --all
        {{"test", Demo, "--all", "--operator", "ADMIN"}, 2},   // both
        {{"backup", "--all", "--to", "x.bck", "--operator", "ADMIN"}, 2},
        {{"backup", "--all", "--keep", "0", "--operator", "ADMIN"}, 2},
        {{"init", Demo, "--operator", "ADMIN"}, 2},            // no --from
        {{"new-server", "X", "--server", "h", "--operator", "ADMIN"}, 2},
    };
    for (const auto &u : usage) {
        const Outcome run = runProcess(program, u.arguments, (Password + "\n").toUtf8());
        EXPECT_EQ(run.exitCode, u.exitCode) << u.arguments.join(' ').toStdString() << "\n" << run;
        EXPECT_TRUE(run.out.isEmpty()) << run;
    }

    // A wrong password and an unknown operator: the login's own message, status 3.
    const Outcome wrong = adminAs("WRONG", {"list"});
    // Status 3 is reserved for login failures, and the message goes to standard error only.
    EXPECT_EQ(wrong.exitCode, 3) << wrong;
    EXPECT_TRUE(wrong.err.contains("请输入正确的操作员密码!")) << wrong;
    EXPECT_TRUE(wrong.out.isEmpty()) << wrong;
    // An operator code that does not exist fails the same way as a wrong password.
    const Outcome nobody = runProcess(program, {"list", "--operator", "NOBODY"}, (Password + "\n").toUtf8());
    EXPECT_EQ(nobody.exitCode, 3) << nobody;
    // The password is typed in upper case only, as in the login window.
    EXPECT_EQ(adminAs(Password.toLower(), {"list"}).exitCode, 0);

    // An installation without its console database cannot be read.
    QFile::rename(root + "/console/console.mdb", root + "/console/console.mdb.away");
    const Outcome noConsole = admin({"list"});
    // Status 4 means the installation cannot be read, and the message names the missing console
    // database.
    EXPECT_EQ(noConsole.exitCode, 4) << noConsole;
    EXPECT_TRUE(noConsole.err.contains("console.mdb")) << noConsole;
}

// A new installation has no operator: make-installation says how to make the first one,
// add-operator makes it without a login (and only it), later ones need an operator's login.
TEST_F(AdminWithoutOperator, AddOperatorMakesTheFirstOperatorThenNeedsALogin)
{
    // Without an operator, make-installation prints the add-operator command line to use.
    EXPECT_TRUE(made.out.contains("console-admin add-operator CODE --name NAME")) << made;
    // Before any operator exists, a login fails with status 3.
    EXPECT_EQ(runProcess(program, {"list", "--operator", Operator}, (Password + "\n").toUtf8()).exitCode, 3);

    // says is UTF-8 text to find on standard error. An empty says is contained in any output, so
    // the success rows check only the status.
    struct Case {
        QStringList arguments;
        QString input;
        int exitCode;
        const char *says;
    };
    // The rows run in order against one installation. The rows before the lower-case "admin" row
    // are refused while no operator exists. That row makes the first operator, after which CLERK
    // needs a login. The two refused CLERK rows must not create it, or the last row would meet a
    // duplicate code. Status 1 marks refused input, 2 a usage error, and 3 a failed login.
    const Case cases[] = {
        {{"add-operator", "X]Y", "--name", "坏"}, "PW\n", 1, "系统操作员编号中不能有\"]\"!"},
        {{"add-operator", "TOOLONGCODE1", "--name", "长"}, "PW\n", 1, "操作员编号最多 10 个字符!"},
        {{"add-operator", "X", "--name", "某"}, "", 2, "新操作员的口令"},
        {{"add-operator", "X"}, "PW\n", 2, "--name"},
        {{"add-operator", "X", "--name", "某", "--operator", "X"}, "PW\n", 2, "不给 --operator"},
        // The first: the code and the password typed in upper case, as the login types them.
        {{"add-operator", "admin", "--name", "系统管理员"}, Password.toLower() + "\n", 0, ""},
        // Now there is one: another needs a login, and its password is the second line.
        {{"add-operator", "CLERK", "--name", "职员"}, "PW\n", 2, "--operator"},
        {{"add-operator", "CLERK", "--name", "职员", "--operator", Operator}, "WRONG\nPW\n", 3, "请输入正确的操作员密码!"},
        {{"add-operator", "ADMIN", "--name", "又一个", "--operator", Operator}, Password + "\nPW\n", 1, "对不起，该系统操作员编号已存在!"},
        {{"add-operator", "CLERK", "--name", "职员", "--operator", Operator}, Password + "\nclerkpw\n", 0, ""},
    };
    // A run's output is printed with its arguments, so a failing row can be told apart.
    for (const Case &c : cases) {
        const Outcome run = runProcess(program, c.arguments, c.input.toUtf8());
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString() << "\n" << run;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run;
    }

    // Both log in, and so can run every command.
    EXPECT_EQ(admin({"list"}).exitCode, 0);
    // CLERK's password was given as "clerkpw" and is typed here upper-cased, matching the login
    // rule checked in the first test.
    const Outcome clerk = runProcess(program, {"list", "--operator", "CLERK"}, "CLERKPW\n");
    EXPECT_EQ(clerk.exitCode, 0) << clerk;
    // Opening the console database directly counts exactly the two successful add-operator rows;
    // every refused row added nothing.
    db::Connection console(connstr::accessClosed(root + "/console/console.mdb", Key));
    console.open();
    EXPECT_EQ(count(console, "sysuser"), 2);
    auto names = console.query("select user_fullname from sysuser where user_name = 'ADMIN'");
    ASSERT_TRUE(names->next());
    EXPECT_EQ(names->value(0).toString(), "系统管理员");
}

TEST_F(AdminProgram, DestructiveCommandsNeedYesWhenNoOneIsAtTheTerminal)
{
    // The account file's hash is taken before the refused commands, to show afterwards that none
    // of them wrote to it.
    const QByteArray before = fileHash(sample());
    // QProcess gives the program pipes, not a terminal, so each destructive command without --yes
    // must stop with status 2 and mention --yes.
    for (const QStringList &arguments : {QStringList{"clear", Demo}, QStringList{"compact", Demo},
                                         QStringList{"import", Demo, "--from", root + "/system/template.mdb"},
                                         QStringList{"upgrade", Demo, "--from", root + "/database/sample50.mdb"}}) {
        const Outcome run = admin(arguments);
        EXPECT_EQ(run.exitCode, 2) << run;
        EXPECT_TRUE(run.err.contains("--yes")) << run;
    }
    EXPECT_EQ(fileHash(sample()), before) << "the account is untouched";

    // With --yes the clearing runs after the operator password confirmation.
    const Outcome cleared = admin({"clear", Demo, "--yes"});
    EXPECT_EQ(cleared.exitCode, 0) << cleared;
    EXPECT_TRUE(cleared.err.contains("业务数据初始化成功!")) << cleared;
    // Opens the account directly to see that m_mxk was emptied by clear.
    db::Connection account(connstr::accessClosed(sample(), Key));
    account.open();
    EXPECT_EQ(count(account, "m_mxk"), 0);
}

TEST_F(AdminProgram, AccessAccountIsListedTestedBackedUpAndVerified)
{
    // --json prints one object per line, which jsonLines splits; the fresh installation lists only
    // the demo account.
    const Outcome list = admin({"list", "--json"});
    ASSERT_EQ(list.exitCode, 0) << list;
    const QList<QJsonObject> accounts = jsonLines(list.out);
    ASSERT_EQ(accounts.size(), 1) << list;
    EXPECT_EQ(accounts[0].value("name").toString(), Demo);
    EXPECT_EQ(accounts[0].value("kind").toString(), "Microsoft Access");
    EXPECT_EQ(accounts[0].value("database").toString(), sample());

    const Outcome test = admin({"test", Demo});
    EXPECT_EQ(test.exitCode, 0) << test;
    // Result lines are tab-separated: account name, command, result and state.
    EXPECT_TRUE(test.out.startsWith(Demo + "\ttest\t成功\t就绪 已初始化")) << test;

    // The account manager's backup to the proposed file, verified and recorded.
    const Outcome backup = admin({"backup", Demo, "--json"});
    ASSERT_EQ(backup.exitCode, 0) << backup;
    const QJsonObject result = jsonLines(backup.out).value(0);
    // The proposed file is the account's file name with .bck, inside the installation's backup
    // folder.
    const QString file = root + "/backup/sample.bck";
    EXPECT_EQ(result.value("file").toString(), file);
    EXPECT_TRUE(result.value("ok").toBool());
    EXPECT_GT(result.value("rows").toInteger(), 0);
    // A successful backup records its file and time in the account's settings section.
    EXPECT_EQ(setting(Demo, "BackupFilePath"), file);
    // The time must be exactly YYYY-MM-DD HH:MM:SS with two-digit fields.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(setting(Demo, "LastBackupTime"))
                    .hasMatch());
    const Outcome listed = admin({"list"});
    EXPECT_TRUE(listed.out.contains(file)) << listed;

    // With --against, verify compares the backup with the live account and prints one line per
    // table with its row count.
    const Outcome verify = admin({"verify", file, "--against", Demo});
    EXPECT_EQ(verify.exitCode, 0) << verify;
    EXPECT_TRUE(verify.out.contains("info_selfunit\t1")) << verify;
    // 53 newlines means 52 table lines plus the final result line.
    EXPECT_EQ(verify.out.count('\n'), 52 + 1) << "every table of the account and the result line";

    // A row deleted from the account after the backup is caught.
    {
        db::Connection account(connstr::accessClosed(sample(), Key));
        account.open();
        ASSERT_GT(count(account, "info_client"), 0);
        // Deletes exactly one row, the one with the smallest rowid, so the backup and the account
        // now differ in that table only.
        account.execute("delete from info_client where rowid = (select min(rowid) from info_client)");
    }
    const Outcome differs = admin({"verify", file, "--against", Demo, "--json"});
    // A mismatch gives status 1, names the table on standard error, and reports ok false in the
    // JSON line.
    EXPECT_EQ(differs.exitCode, 1) << differs;
    EXPECT_TRUE(differs.err.contains("info_client")) << differs;
    EXPECT_FALSE(jsonLines(differs.out).value(0).value("ok").toBool());

    // 引入 from the backup brings the row back.
    const Outcome restored = admin({"import", Demo, "--from", file, "--yes"});
    EXPECT_EQ(restored.exitCode, 0) << restored;
    EXPECT_TRUE(restored.err.contains("引入完成!")) << restored;
    // After the import, the account matches the backup again.
    EXPECT_EQ(admin({"verify", file, "--against", Demo}).exitCode, 0);

    // A damaged file is not a backup.
    QFile damaged(dir.file("damaged.bck"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' carry no valid database header, so verify without --against must still
    // return 1.
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    EXPECT_EQ(admin({"verify", dir.file("damaged.bck")}).exitCode, 1);
}

TEST_F(AdminProgram, UpgradeRunsTheWindowsCommandFromTheInstalledFiveZeroSample)
{
    // The account's own file is refused as the window refuses it.
    const Outcome own = admin({"upgrade", Demo, "--from", sample(), "--yes"});
    EXPECT_EQ(own.exitCode, 1) << own;
    EXPECT_TRUE(own.err.contains("不能升级帐套自己!")) << own;

    // A missing source file is reported in the result line on standard output, not on standard
    // error.
    const Outcome missing = admin({"upgrade", Demo, "--from", dir.file("none.mdb"), "--yes"});
    EXPECT_EQ(missing.exitCode, 1) << missing;
    EXPECT_TRUE(missing.out.contains("文件不存在: ")) << missing;

    // a record skipped with "升级记录错误!" leaves an upgrade that is not whole
    const QString partial = dir.file("partial50.mdb");
    // The row goes into a copy, so the installed five-zero sample stays intact for the real
    // upgrade below.
    ASSERT_TRUE(QFile::copy(root + "/database/sample50.mdb", partial));
    {
        db::Connection file(connstr::accessClosed(partial, Key));
        file.open();
        file.execute("insert into info_query_model_def (m_id, m_no, m_series) values (2, 'abc', '')");
    }
    const Outcome skipped = admin({"upgrade", Demo, "--from", partial, "--yes"});
    EXPECT_EQ(skipped.exitCode, 1) << skipped;
    // The upgrade runs through but counts the one skipped record, and its result line reports
    // failure with status 1.
    EXPECT_TRUE(skipped.out.contains("失败\t升级完成，但有1条记录未能升级")) << skipped;

    const Outcome upgraded = admin({"upgrade", Demo, "--from", root + "/database/sample50.mdb", "--yes"});
    EXPECT_EQ(upgraded.exitCode, 0) << upgraded;
    EXPECT_TRUE(upgraded.out.startsWith(Demo + "\tupgrade\t成功")) << upgraded;
    // The account is opened directly to check that the upgrade filled m_mxk and to check
    // sysmaxid's exact row count.
    db::Connection account(connstr::accessClosed(sample(), Key));
    account.open();
    EXPECT_GT(count(account, "m_mxk"), 0);
    EXPECT_EQ(count(account, "sysmaxid"), 11);
}

TEST_F(AdminProgram, BackupIntoAReadOnlyFolderFailsAndRecordsNothing)
{
    const QString readOnly = dir.file("readonly");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    // The folder keeps read and search rights for owner and group but has no write right for
    // anyone.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    // Not even root may write there: the run goes without the right to override modes.
    QStringList arguments = {"backup", Demo, "--to", readOnly + "/sample.bck", "--operator", Operator};
    // Running as root, setpriv drops CAP_DAC_OVERRIDE from the bounding set before it runs the
    // program, so the folder's mode applies to the program too. Other users run the program
    // directly.
    Outcome run = geteuid() == 0
                  ? runProcess("setpriv", QStringList{"--bounding-set=-dac_override", "--", program} + arguments,
                               (Password + "\n").toUtf8())
                  : runProcess(program, arguments, (Password + "\n").toUtf8());
    EXPECT_EQ(run.exitCode, 1) << run;
    EXPECT_TRUE(run.out.startsWith(Demo + "\tbackup\t失败\t")) << run;
    EXPECT_TRUE(run.err.contains("备份失败!")) << run;
    // A failed backup leaves no partial or pending file in the folder.
    EXPECT_TRUE(QDir(readOnly).isEmpty());
    // A failed backup records neither a time nor a file.
    EXPECT_EQ(setting(Demo, "LastBackupTime"), QString());
    EXPECT_EQ(setting(Demo, "BackupFilePath"), QString());
}

TEST_F(AdminProgram, BackupAllGoesOnPastAFailingAccountAndKeepsTheNewestDatedFiles)
{
    // Two more accounts are registered. The third loses its database file, so its backup fails on
    // connecting.
    newAccess("第二帐套", root + "/database/second.mdb");
    newAccess("坏帐套", root + "/database/broken.mdb");
    ASSERT_TRUE(QFile::remove(root + "/database/broken.mdb"));
    // Files the program did not name stay whatever they look like.
    const QString foreign = root + "/backup/" + Demo + "-notes.bck";
    const QString older = root + "/backup/" + Demo + "-20000101-000000.bck";
    for (const QString &f : {foreign, older}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    Outcome all;
    // Two rounds, so the second round's dated file must replace the first under --keep 1. Each
    // round exits 1 because of the broken account; the results checked are the last round's.
    for (int round = 0; round < 2; ++round) {
        all = admin({"backup", "--all", "--keep", "1", "--json"});
        EXPECT_EQ(all.exitCode, 1) << all;
    }
    const QList<QJsonObject> results = jsonLines(all.out);
    // The broken account is reported in the result lines without stopping the others.
    ASSERT_EQ(results.size(), 3) << all;
    EXPECT_FALSE(byName(results, "坏帐套").value("ok").toBool());
    EXPECT_TRUE(byName(results, "坏帐套").value("error").toString().startsWith("数据库联接失败!")) << all;
    for (const QString &name : {Demo, QStringLiteral("第二帐套")}) {
        const QJsonObject o = byName(results, name);
        EXPECT_TRUE(o.value("ok").toBool()) << all;
        EXPECT_EQ(o.value("command").toString(), "backup");
        const QString file = o.value("file").toString();
        // The optional -N suffix allows two backups made within the same second.
        EXPECT_TRUE(QRegularExpression("/backup/" + QRegularExpression::escape(name) + "-\\d{8}-\\d{6}(-\\d+)?\\.bck$")
                        .match(file)
                        .hasMatch())
            << file.toStdString();
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(setting(name, "BackupFilePath"), file);
        // The glob name-2*.bck finds every dated backup of the account, and exactly one, the
        // newest, must remain.
        const QStringList dated = QDir(root + "/backup").entryList({name + "-2*.bck"}, QDir::Files);
        EXPECT_EQ(dated, QStringList{QFileInfo(file).fileName()}) << "only the newest dated backup stays";
    }
    EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_FALSE(QFileInfo::exists(older));
    // No time is recorded for the account whose backup failed.
    EXPECT_EQ(setting("坏帐套", "LastBackupTime"), QString());
}

TEST_F(AdminProgram, InitRefusesWhatTheWizardRefuses)
{
    newAccess("新帐套", root + "/database/new.mdb");
    const QString json = dir.file("init.json");
    // ASSERT inside the lambda returns only from it. Truncate makes each write replace the
    // previous case's content.
    auto writeJson = [&](const QByteArray &content) {
        QFile file(json);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    // Each refused file breaks one rule: a seven-digit id, passwords that differ, no area, an
    // unknown key, or text that is not JSON. Each must give status 1 with the matching message.
    const struct {
        QByteArray content;
        QString message;
    } refused[] = {
        {R"({"id": "0000001", "name": "A", "shortName": "A", "address": "A", "userName": "U", "fullName": "F", "area": "X"})",
         "单位编号输入错误(必须为八位编号)!"},
        {R"({"name": "A", "shortName": "A", "address": "A", "userName": "U", "password": "P", "passwordRepeat": "Q", "fullName": "F", "area": "X"})",
         "两次输入的操作员口令不一致!"},
        {R"({"name": "A", "shortName": "A", "address": "A", "userName": "U", "fullName": "F"})", "请输入商品主要销售地区名称!"},
        {R"({"name": "A", "colour": "red"})", "colour"},
        {"not json", "JSON"},
    };
    for (const auto &r : refused) {
        writeJson(r.content);
        const Outcome run = admin({"init", "新帐套", "--from", json});
        EXPECT_EQ(run.exitCode, 1) << run;
        EXPECT_TRUE(run.err.contains(r.message)) << run;
    }
    // A complete file is accepted. firstDay and lastDay are given explicitly as 26 and 25.
    writeJson(R"({"name": "澜拓摩托", "shortName": "澜拓", "address": "长江路88号", "userName": "U1",
                 "password": "P1", "fullName": "张三", "area": "华东", "firstDay": 26, "lastDay": 25})");
    const Outcome done = admin({"init", "新帐套", "--from", json});
    EXPECT_EQ(done.exitCode, 0) << done;
    db::Connection account(connstr::accessClosed(root + "/database/new.mdb", Key));
    account.open();
    // The account now holds one own-unit row and twelve finance-section rows.
    EXPECT_EQ(count(account, "info_selfunit"), 1);
    EXPECT_EQ(count(account, "info_finance_section"), 12);
    // Initialised once: the wizard's command refuses a second time.
    const Outcome again = admin({"init", "新帐套", "--from", json});
    EXPECT_EQ(again.exitCode, 1) << again;
    EXPECT_TRUE(again.err.contains("请先测试帐套再进行初始化操作!")) << again;
}

// Two programs registering accounts at the same time: every name is listed.
TEST_F(AdminProgram, TwoProgramsRegisteringAtOnceLoseNoName)
{
    // Each of the two loops registers 15 accounts, so 31 names are expected with the demo.
    const int each = 15;
    std::unique_ptr<QProcess> loops[2];
    for (int p = 0; p < 2; ++p) {
        // The format fills its placeholders in order: arg(each) fills %1, arg(Password, program)
        // fills %2 and %3, arg(p) fills both %4, and arg(root, Operator) fills %5 and %6. '%s' is
        // left for printf because arg replaces only numbered markers. "|| exit 1" ends a loop at
        // its first failed registration.
        const QString script = QStringLiteral(
            "for i in $(seq %1); do printf '%s\\n' '%2' | '%3' new-access P%4-$i '%5/database/p%4-'$i.mdb"
            " --operator %6 >/dev/null || exit 1; done")
            .arg(each).arg(Password, program).arg(p).arg(root, Operator);
        // Both loops run at the same time, so their registrations interleave.
        loops[p] = startProcess("bash", {"-euc", script});
    }
    QStringList expected = {Demo};
    for (int p = 0; p < 2; ++p) {
        const Outcome loop = finished(*loops[p]);
        EXPECT_EQ(loop.exitCode, 0) << loop;
        for (int i = 1; i <= each; ++i)
            expected << QStringLiteral("P%1-%2").arg(p).arg(i);
    }
    const Outcome list = admin({"list"});
    ASSERT_EQ(list.exitCode, 0) << list;
    QStringList listed;
    // The first tab field of each list line is the account name.
    for (const QString &line : list.out.split('\n', Qt::SkipEmptyParts))
        listed << line.section('\t', 0, 0);
    listed.sort();
    expected.sort();
    // The sorted comparison catches a lost name as well as a duplicated one.
    EXPECT_EQ(listed, expected);
}

// A backup killed on its way leaves its hidden pending file, which the next backup into
// the folder removes; the pending file of a backup still running stays.
TEST_F(AdminProgram, BackupRemovesThePendingFileOfAKilledBackup)
{
    // A pending file whose holder will be killed, so its lock goes away while the file stays.
    const QString killed = root + "/backup/.sample.bck.0badf00d.tmp";
    // A pending file whose holder stays alive and locked through the backup.
    const QString living = root + "/backup/.sample.bck.0000beef.tmp";
    // Each holder makes its pending file, locks it as a running backup does and waits.
    pid_t holders[2];
    for (int h = 0; h < 2; ++h) {
        const QByteArray file = QFile::encodeName(h == 0 ? killed : living);
        const QByteArray journal = file + "-journal";
        // The pipe lets the parent wait until the child has made, filled and locked its files.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        holders[h] = ::fork();
        ASSERT_GE(holders[h], 0);
        if (holders[h] == 0) {
            // O_EXCL makes the child fail rather than reuse a file already present.
            const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
            const int journalFd = ::open(journal.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
            // A lock is taken on the main file only; the journal file is just created next to it.
            // 'y' is sent only if every step succeeded.
            const bool held = fd >= 0 && journalFd >= 0 && ::write(fd, "pending", 7) == 7 && ::flock(fd, LOCK_EX) == 0;
            const char mark = held ? 'y' : 'n';
            (void)::write(ready[1], &mark, 1);
            // The child never returns into the test framework; it sleeps until it is killed.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char mark = 0;
        EXPECT_EQ(::read(ready[0], &mark, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(mark, 'y');
    }
    ::kill(holders[0], SIGKILL);
    ::waitpid(holders[0], nullptr, 0);

    // The backup may remove only the unlocked pair. The locked file and its journal must survive.
    const Outcome backup = admin({"backup", Demo});
    EXPECT_EQ(backup.exitCode, 0) << backup;
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_FALSE(QFileInfo::exists(killed + "-journal"));
    EXPECT_TRUE(QFileInfo::exists(living));
    EXPECT_TRUE(QFileInfo::exists(living + "-journal"));
    ::kill(holders[1], SIGKILL);
    ::waitpid(holders[1], nullptr, 0);
}

// A start that changes nothing leaves the settings file as it is (same inode, same
// time); a temporary of it left by a program that was killed goes.
TEST_F(AdminProgram, StartThatChangesNothingKeepsTheSettingsFile)
{
    // Any later change to the file would show in its inode or its modification time.
    ASSERT_EQ(admin({"list"}).exitCode, 0);  // the first start makes it
    const struct stat before = statOf(settingsPath());
    const QString left = root + "/console/.ltSystem.Ini.0123abcd.tmp";
    {
        QFile file(left);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A leftover temporary in the settings file's naming shape, with some content, which the
        // next start must remove.
        file.write("[Account]\r\n");
    }
    for (const QStringList &arguments : {QStringList{"list"}, QStringList{"test", Demo}})
        ASSERT_EQ(admin(arguments).exitCode, 0);
    const struct stat after = statOf(settingsPath());
    // The same inode shows the file was not replaced by a rename, and the same nanosecond mtime
    // shows it was not rewritten.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_FALSE(QFileInfo::exists(left));
}

// Under the umask of cron and systemd (022) every file holding passwords is made
// readable by its owner only.
TEST_F(AdminProgram, FilesHoldingPasswordsAreTheirOwnersAlone)
{
    // A new account and a backup are made first, so a created account file and a .bck are among
    // the files checked.
    newAccess("新帐套", root + "/database/new.mdb");
    const Outcome backup = admin({"backup", Demo});
    ASSERT_EQ(backup.exitCode, 0) << backup;
    const char *files[] = {"console/console.mdb", "console/template.mdb", "console/ltSystem.Ini",
                           "system/template.mdb", "database/sample.mdb", "database/sample50.mdb",
                           "database/new.mdb", "backup/sample.bck"};
    for (const char *file : files)
        EXPECT_EQ(statOf(root + "/" + file).st_mode & 0777, 0600u) << file;
}

// A site of the package: the program's own files apart, the site given by --site (before or
// after the command), and what the command makes there is the site group's as well.
TEST_F(AdminProgram, SiteGivenByOptionIsWorkedOnAndSharedWithItsGroup)
{
    const QString site = dir.file("site");
    // The test process's own group is used, so the program can work on the site as a member of
    // that group.
    const QString group = QString::fromLocal8Bit(getgrgid(getgid())->gr_name);
    const Outcome laid = runProcess(QStringLiteral(CONSOLE_SOURCE_DIR "/scripts/make-site"),
                                    {site, "--group", group, "--operator", Operator, "--password", Password,
                                     "--build", CONSOLE_BINARY_DIR});
    ASSERT_EQ(laid.exitCode, 0) << laid;
    // The site holds data only; the program and its workbook stay in the installation.
    EXPECT_FALSE(QFileInfo::exists(site + "/console/console-admin"));
    EXPECT_FALSE(QFileInfo::exists(site + "/console/SQL.XLS"));
    // 02770 means setgid on the folder plus full rights for owner and group, so new files take the
    // site's group. The console database is 0660.
    EXPECT_EQ(statOf(site + "/console").st_mode & 07777, 02770u);
    EXPECT_EQ(statOf(site + "/console/console.mdb").st_mode & 0777, 0660u);

    // --site is accepted before the command, and as --site= after it below.
    const Outcome listed = admin({"--site", site, "list"});
    ASSERT_EQ(listed.exitCode, 0) << listed;
    EXPECT_TRUE(listed.out.contains(site + "/database/sample.mdb")) << listed;
    const Outcome backup = admin({"backup", Demo, "--site=" + site});
    ASSERT_EQ(backup.exitCode, 0) << backup;
    // Files the command makes on the site are group-writable, unlike the 0600 files of a plain
    // installation.
    EXPECT_EQ(statOf(site + "/console/ltSystem.Ini").st_mode & 0777, 0660u);
    EXPECT_EQ(statOf(site + "/backup/sample.bck").st_mode & 0777, 0660u);
    EXPECT_FALSE(QFileInfo::exists(root + "/backup/sample.bck"));  // not the program's own installation

    // A site that does not exist gives status 4 and names its console folder.
    const Outcome missing = admin({"list", "--site", dir.file("nosite")});
    EXPECT_EQ(missing.exitCode, 4) << missing;
    EXPECT_TRUE(missing.err.contains(dir.file("nosite") + "/console")) << missing;
}

// Names and files wider than the account table's fields are refused, nothing registered.
TEST_F(AdminProgram, NamesAndFilesTooLongForTheAccountTableAreRefused)
{
    // A folder name of 120 'd' characters makes the account path too long.
    const QString longFolder = root + "/database/" + QString(120, 'd');
    ASSERT_TRUE(QDir().mkpath(longFolder));
    const struct {
        QString name, file, says;
    } cases[] = {
        {QString(101, 'n'), root + "/database/n.mdb", QStringLiteral("帐套名称太长")},
        {QString(51, QChar(0x7532)), root + "/database/n.mdb", QStringLiteral("帐套名称太长")},
        {"long", longFolder + "/long.mdb", QStringLiteral("帐套路径太长")},
    };
    for (const auto &c : cases) {
        const Outcome run = admin({"new-access", c.name, c.file});
        EXPECT_EQ(run.exitCode, 1) << run;
        EXPECT_TRUE(run.err.contains(c.says)) << run;
        EXPECT_FALSE(QFileInfo::exists(c.file));
    }
    // The Account section still names only the demo account.
    EXPECT_EQ(setting("Account", "Name"), Demo);
}

// An access password with blanks at its ends is kept as given: the installation opens
// its own console database with it.
TEST_F(AdminProgram, AccessPasswordWithBlanksAtItsEnds)
{
    // A second installation made with an access password that has a blank at each end.
    const QString other = dir.file("blanks");
    const Outcome made = runProcess(QStringLiteral(CONSOLE_SOURCE_DIR "/scripts/make-installation"),
                                    {other, "--operator", Operator, "--password", Password, "--access-password",
                                     " sp ", "--build", CONSOLE_BINARY_DIR});
    ASSERT_EQ(made.exitCode, 0) << made;
    const Outcome list = runProcess(other + "/console/console-admin", {"list", "--operator", Operator},
                                    (Password + "\n").toUtf8());
    EXPECT_EQ(list.exitCode, 0) << list;
    EXPECT_TRUE(list.out.startsWith(Demo)) << list;
    // The sample opens with the password exactly as given, blanks included.
    db::Connection sample(connstr::accessClosed(other + "/database/sample.mdb", " sp "));
    EXPECT_NO_THROW(sample.open());
}

// A full disk: the message keeps the engine's or the system's first error and names the
// file; nothing is left half done.
TEST_F(AdminProgram, FullDiskIsSaidNamingTheFile)
{
    // dd writes until the disk is full and fails, so "|| true" keeps bash -e going. truncate then
    // frees 64K, leaving just a little free space.
    const QString fill = QStringLiteral(
        "dd if=/dev/zero of=\"$1/fill\" bs=64k 2>/dev/null || true\n"
        "truncate -s -64K \"$1/fill\"\n");
    // The account is copied aside, a 16 MB tmpfs is mounted over the database folder (hiding the
    // original), and the copy is put back before the disk is filled.
    const QString accountOnSmallDisk = QStringLiteral(
        "cp \"$ROOT/database/sample.mdb\" \"$ROOT/sample.saved\"\n"
        "mount -t tmpfs -o size=16m tmpfs \"$ROOT/database\"\n"
        "cp \"$ROOT/sample.saved\" \"$ROOT/database/sample.mdb\"\n"
        "fill \"$ROOT/database\"\n");
    const struct {
        const char *what;
        QString script;
        QStringList says;
    } cases[] = {
        {"backup over an older one",
         "mount -t tmpfs -o size=16m tmpfs \"$ROOT/backup\"\n"
         "cp \"$ROOT/database/sample.mdb\" \"$ROOT/backup/sample.bck\"\n"
         "cp \"$ROOT/backup/sample.bck\" \"$ROOT/older.bck\"\n"
         "fill \"$ROOT/backup\"\n"
         "\"$ADMIN\" backup 演示帐套 --yes --operator \"$OPERATOR\" || echo \"status $?\"\n"
         "cmp -s \"$ROOT/older.bck\" \"$ROOT/backup/sample.bck\" && echo 'older kept'\n"
         "ls -A \"$ROOT/backup\"\n",
         {root + "/backup/sample.bck"}},
        {"clear", accountOnSmallDisk + "\"$ADMIN\" clear 演示帐套 --yes --operator \"$OPERATOR\" || echo \"status $?\"\n",
         {root + "/database/sample.mdb", "database or disk is full"}},
        {"import", accountOnSmallDisk + "\"$ADMIN\" import 演示帐套 --from \"$ROOT/system/template.mdb\" --yes"
                                        " --operator \"$OPERATOR\" || echo \"status $?\"\n",
         {root + "/database/sample.mdb", "database or disk is full"}},
        {"upgrade", "cp \"$ROOT/database/sample50.mdb\" \"$ROOT/sample50.mdb\"\n" + accountOnSmallDisk
                        + "\"$ADMIN\" upgrade 演示帐套 --from \"$ROOT/sample50.mdb\" --yes"
                          " --operator \"$OPERATOR\" || echo \"status $?\"\n"
                          "cmp -s \"$ROOT/sample.saved\" \"$ROOT/database/sample.mdb\" && echo 'account kept'\n",
         {"database or disk is full"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The fill function is defined ahead of each case's script.
        const Outcome run = inPrivateMounts("fill() {\n" + fill + "}\n" + c.script);
        // bash exits 0 because each admin failure is caught by "|| echo", and the program's own
        // status must be 1.
        EXPECT_EQ(run.exitCode, 0) << run;
        EXPECT_TRUE(run.out.contains("status 1")) << run;
        for (const QString &text : c.says)
            EXPECT_TRUE(run.err.contains(text)) << text.toStdString() << "\n" << run;
        // The message must carry the first real error, never a generic one or a later savepoint
        // error.
        for (const char *never : {"Unknown error", "no such savepoint"})
            EXPECT_FALSE(run.err.contains(never)) << run;
        if (QString(c.what) == "upgrade")
            EXPECT_TRUE(run.out.contains("account kept")) << run;
        if (QString(c.what).startsWith("backup")) {
            EXPECT_TRUE(run.out.contains("older kept")) << run;
            EXPECT_TRUE(run.out.endsWith("fill\nsample.bck\n")) << run;
        }
    }
    // The mounts were private, so the real account is untouched and still tests well.
    EXPECT_EQ(admin({"test", Demo}).exitCode, 0);
}

class AdminServerAccount : public AdminProgram {
protected:
    void SetUp() override
    {
        AdminProgram::SetUp();
        // Without a server, each test returns early and passes, and TearDown does nothing.
        pg = requirePg();
        if (!pg)
            return;
        // The process id makes the database, role and device names unique to this run.
        const QString tag = QString::number(QCoreApplication::applicationPid());
        database = "admin_" + tag;
        owner = "admin_owner_" + tag;
        device = "admin_dev_" + tag;
    }
    void TearDown() override
    {
        if (!pg)
            return;
        // Cleanup connects to the server's master database as the server's own user, because the
        // owner role is about to be dropped.
        db::Connection master(connstr::sqlServerMaster(pg->user, pg->password, pg->dataSource()));
        master.open();
        db::PgServer server(master);
        server.dropDatabase(database);
        master.execute("drop role if exists " + master.quoteIdentifier(owner));
        // Dropping the device may fail, for example when new-server never made it, and that error
        // is ignored.
        try {
            server.dropBackupDevice(device);
        } catch (const Error &) {
        }
    }

    const PgServer *pg = nullptr;
    QString database, owner, device;
};

TEST_F(AdminServerAccount, NewServerAccountIsInitialisedTestedBackedUpAndVerified)
{
    if (!pg)
        return;
    const QStringList create = {"new-server", "服务器帐套", "--server", pg->dataSource(), "--admin", pg->user,
                                "--database", database, "--owner", owner, "--device", device,
                                "--device-file", "/var/backups/" + device + ".bak"};
    // Dropping a database of that name first: not without --yes.
    EXPECT_EQ(admin(create, pg->password + "\nOWNERPW\n").exitCode, 2);
    const Outcome made = admin(create + QStringList{"--yes"}, pg->password + "\nOWNERPW\n");
    ASSERT_EQ(made.exitCode, 0) << made;
    EXPECT_TRUE(made.err.contains("执行成功!")) << made;
    // The settings record the database, owner and server for the new account.
    EXPECT_EQ(setting("服务器帐套", "Initial Catalog"), database);
    EXPECT_EQ(setting("服务器帐套", "User ID"), owner);
    EXPECT_EQ(setting("服务器帐套", "Data Source"), pg->dataSource());
    // The name is taken now, in any letter case of it.
    const Outcome twice = admin(create + QStringList{"--yes"}, pg->password + "\nOWNERPW\n");
    EXPECT_EQ(twice.exitCode, 1) << twice;
    EXPECT_TRUE(twice.err.contains("对不起，该帐套名称已存在!")) << twice;

    const Outcome list = admin({"list", "--json"});
    const QJsonObject listed = byName(jsonLines(list.out), "服务器帐套");
    EXPECT_EQ(listed.value("kind").toString(), "MSSQL") << list;
    // For a server account, database is reported as server/database.
    EXPECT_EQ(listed.value("database").toString(), pg->dataSource() + "/" + database) << list;

    const Outcome fresh = admin({"test", "服务器帐套"});
    EXPECT_EQ(fresh.exitCode, 0) << fresh;
    // A new server account tests ready but not yet initialised.
    EXPECT_TRUE(fresh.out.contains("就绪 未初始化")) << fresh;

    const QString json = dir.file("init.json");
    {
        QFile file(json);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"id": "00000001", "name": "澜拓摩托车销售有限公司", "shortName": "澜拓摩托",
                      "address": "长江路88号", "userName": "ADMIN", "password": "PASS1",
                      "fullName": "管理员", "storage": "整车库", "area": "华东"})");
    }
    const Outcome init = admin({"init", "服务器帐套", "--from", json});
    ASSERT_EQ(init.exitCode, 0) << init;

    // --all tests both accounts, and both must now be initialised.
    const Outcome tested = admin({"test", "--all", "--json"});
    EXPECT_EQ(tested.exitCode, 0) << tested;
    const QList<QJsonObject> states = jsonLines(tested.out);
    EXPECT_EQ(states.size(), 2);
    EXPECT_EQ(byName(states, "服务器帐套").value("init").toString(), "已初始化") << tested;
    EXPECT_EQ(byName(states, Demo).value("init").toString(), "已初始化") << tested;

    const QString file = dir.file("server.bck");
    // --to sends the backup outside the backup folder, and that file is what gets recorded.
    const Outcome backup = admin({"backup", "服务器帐套", "--to", file});
    ASSERT_EQ(backup.exitCode, 0) << backup;
    EXPECT_EQ(setting("服务器帐套", "BackupFilePath"), file);
    const Outcome verify = admin({"verify", file, "--against", "服务器帐套"});
    EXPECT_EQ(verify.exitCode, 0) << verify;
    EXPECT_TRUE(verify.out.contains("info_selfunit\t1")) << verify;
    EXPECT_TRUE(verify.out.contains("info_finance_section\t12")) << verify;

    {
        // The owner role made by new-server logs in with the password given on its third input
        // line.
        db::Connection account(connstr::sqlServer(owner, "OWNERPW", database, pg->dataSource()));
        account.open();
        account.execute("delete from dm_storage");
    }
    const Outcome differs = admin({"verify", file, "--against", "服务器帐套"});
    EXPECT_EQ(differs.exitCode, 1) << differs;
    EXPECT_TRUE(differs.err.contains("dm_storage")) << differs;

    // 压缩 is for Access files only.
    const Outcome compact = admin({"compact", "服务器帐套", "--yes"});
    // compact on a server account fails with status 1.
    EXPECT_EQ(compact.exitCode, 1) << compact;

    // The workbook of the installation, and a run of its scripts on the account: the
    // tables exist already, so each failing script is reported and the run fails.
    const Outcome sheets = admin({"sheets", root + "/console/SQL.XLS"});
    EXPECT_EQ(sheets.exitCode, 0) << sheets;
    // Sheet names are listed with a trailing "$", while --sheet takes the plain name.
    EXPECT_TRUE(sheets.out.contains("dm_storage$")) << sheets;
    const Outcome rerun = admin({"run-workbook", "服务器帐套", root + "/console/SQL.XLS", "--sheet", "dm_storage"});
    EXPECT_EQ(rerun.exitCode, 1) << rerun;
    EXPECT_TRUE(rerun.err.contains("执行失败!")) << rerun;
    // An unknown sheet name also gives status 1.
    EXPECT_EQ(admin({"run-workbook", "服务器帐套", root + "/console/SQL.XLS", "--sheet", "nosuch"}).exitCode, 1);
}

}  // namespace
