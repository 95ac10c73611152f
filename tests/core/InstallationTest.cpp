// Installations made by the built tools: scripts/make-installation and console-maker,
// run as an installer runs them, and the files they leave checked on the database layer.

#include "QStringPrint.h"
#include "core/AccessPasswordSetting.h"
#include "core/Program.h"
#include "core/Schema.h"
#include "dbtools/SqlWorkbook.h"
#include "installation/Installation.h"
#include "operators/ConsoleDatabase.h"
#include "operators/Login.h"
#include "operators/PasswordVerifier.h"
#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"
#include "upgrade/AccountUpgrade.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

using schema::Schema;

namespace {

// The access password used when none is given; openFile uses it by default.
const QString Key = QStringLiteral("quivermantle");

struct Result {
    int exitCode = -1;
    QString output;
};

// Runs a tool with the caller's environment minus the two password variables, so values set where
// the tests run cannot reach the tool. The extra map is applied after that removal and can set
// them again. Output and errors are merged into one text. A crash or a run longer than five
// minutes reports exit code -1, so callers only have to check the exit code.
Result runProcess(const QString &program, const QStringList &arguments, const QMap<QString, QString> &environment = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("CONSOLE_ACCESS_PASSWORD");
    env.remove("CONSOLE_OPERATOR_PASSWORD");
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(300000))
        return {-1, "did not finish: " + process.errorString()};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

Result makeInstallation(const QString &root, const QStringList &options)
{
    // The root comes first, then the options, and --build points the script at the build folder so
    // that it installs the binaries just built.
    return runProcess(QStringLiteral(CONSOLE_SOURCE_DIR "/scripts/make-installation"),
                      QStringList{root} + options + QStringList{"--build", CONSOLE_BINARY_DIR});
}

Result maker(const QStringList &arguments, const QMap<QString, QString> &environment = {})
{
    return runProcess(QStringLiteral(CONSOLE_BINARY_DIR "/src/console-maker"), arguments, environment);
}

// Every file and folder below root, relative, sorted.
QStringList tree(const QString &root)
{
    QStringList entries;
    // Hidden entries are included so that leftovers such as dot-files also appear, and subfolders
    // are listed along with their contents.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    // Sorting makes the comparisons independent of the order in which the iterator visits entries.
    entries.sort();
    return entries;
}

std::unique_ptr<db::Connection> openFile(const QString &path, const QString &key = Key)
{
    // open throws Error on a wrong key, which the tests check with EXPECT_THROW and
    // EXPECT_NO_THROW.
    auto connection = std::make_unique<db::Connection>(connstr::accessClosed(path, key));
    connection->open();
    return connection;
}

int count(db::Connection &connection, const QString &table)
{
    auto cursor = connection.query("select count(*) from " + table);
    // Returns -1 when the count query yields no row.
    return cursor->next() ? cursor->value(0).toInt() : -1;
}

// Counts rows per lower-cased table name, so a count can be looked up under the lower-case names
// used for the files' tables.
QMap<QString, int> rowsPerTable(const std::vector<schema::DataRow> &rows)
{
    QMap<QString, int> counts;
    for (const schema::DataRow &row : rows)
        counts[row.table.toLower()] += 1;
    return counts;
}

QStringList businessTableNames()
{
    // Lower-cased and sorted so the result compares equal to lower() of a database's table list
    // whatever the letter case.
    QStringList names = Schema::business().tableNames();
    for (QString &name : names)
        name = name.toLower();
    names.sort();
    return names;
}

QStringList lower(QStringList names)
{
    for (QString &name : names)
        name = name.toLower();
    return names;
}

// The operator as the login finds it.
void expectOperator(db::Connection &console, const QString &code, const QString &fullName, const QString &password)
{
    db::Params params;
    params.set("user_name", code);
    auto cursor = console.query("select user_fullname, user_password from sysuser where user_name = :user_name", params);
    ASSERT_TRUE(cursor->next()) << code.toStdString();
    EXPECT_EQ(cursor->value(0).toString(), fullName);
    const QString stored = cursor->value(1).toString();
    // The stored value must be a current-form verifier and must not contain the password. It must
    // accept exactly that password and reject the same password with one character added. The
    // contains check is skipped for an empty password, because every string contains the empty
    // string.
    EXPECT_FALSE(operators::PasswordVerifier::isLegacy(stored)) << "a verifier, never the password";
    EXPECT_FALSE(stored.contains(password) && !password.isEmpty());
    EXPECT_TRUE(operators::PasswordVerifier::verify(password, stored));
    EXPECT_FALSE(operators::PasswordVerifier::verify(password + "X", stored));
}

TEST(Installation, MakesTheTreeAndItsDatabases)
{
    TempDir dir;
    const QString root = dir.file("inst");
    // The operator code and password are passed as options, and the script's output must not echo
    // the password.
    const Result made = makeInstallation(root, {"--operator", "ADMIN", "--password", "SECRET1"});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    EXPECT_FALSE(made.output.contains("SECRET1")) << "the password is not shown";

    // The exact list of entries in a new installation; any extra entry, such as a settings file,
    // fails the comparison.
    const QStringList expected = {
        "backup", "console", "console/Lantuo.gif", "console/Placement", "console/ReportPath.ini",
        "console/SQL.XLS", "console/console", "console/console-admin", "console/console.mdb", "console/template.mdb",
        "database", "database/sample.mdb", "database/sample50.mdb", "export", "help", "import", "report", "system",
        "system/template.mdb",
    };
    // The manual's pages are its own; here it is enough that its contents page is there.
    QStringList entries = tree(root);
    const QStringList manual = entries.filter(QRegularExpression(QStringLiteral("^help/")));
    entries.removeIf([](const QString &entry) { return entry.startsWith(QStringLiteral("help/")); });
    EXPECT_EQ(entries, expected);  // no ltSystem.Ini, no console.conf, nothing left over
    EXPECT_TRUE(manual.contains(QStringLiteral("help/index.html")));
    EXPECT_TRUE(manual.contains(QStringLiteral("help/images/main.png")));
    EXPECT_TRUE(QFileInfo(root + "/console/console").isExecutable());
    EXPECT_TRUE(QFileInfo(root + "/console/console-admin").isExecutable());
    // The console database holds the operators' password verifiers: its owner's alone.
    const QFileDevice::Permissions consoleMode = QFile::permissions(root + "/console/console.mdb");
    EXPECT_TRUE(consoleMode & QFileDevice::ReadOwner);
    // No group or other read or write bit may be set on the console database.
    EXPECT_FALSE(consoleMode & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                | QFileDevice::WriteOther));

    {
        auto console = openFile(root + "/console/console.mdb");
        // A new console database holds one operator, the data-dictionary rows generated from the
        // business schema, and no running numbers yet.
        EXPECT_EQ(count(*console, "sysuser"), 1);
        expectOperator(*console, "ADMIN", QStringLiteral("系统管理员"), "SECRET1");
        EXPECT_EQ(count(*console, "datadictionary"), int(schema::dictionaryRows(Schema::business()).size()));
        EXPECT_EQ(count(*console, "sysmaxid"), 0);
    }
    {
        // The program finds its operator there and logs him in.
        ScriptedUi ui;
        // Program is one instance shared across the whole process. The test points it at the new
        // installation, and afterwards resets it and clears the folder so that later tests start
        // clean.
        Program &program = Program::instance();
        program.setProgramFolder(root + "/console");
        ASSERT_TRUE(operators::ConsoleDatabase::open());
        // The login list shows each operator as the code in brackets followed by the full name,
        // and logIn takes that same text.
        EXPECT_EQ(operators::ConsoleDatabase::operatorList(program.consoleConnection()),
                  QStringList{QStringLiteral("[ADMIN]系统管理员")});
        EXPECT_TRUE(operators::Login::logIn(QStringLiteral("[ADMIN]系统管理员"), "SECRET1"));
        EXPECT_EQ(program.currentOperator.code, "ADMIN");
        EXPECT_EQ(ui.messageTexts(), QStringList());
        program.reset();
        program.setProgramFolder({});
    }
    {
        // The console folder's template holds every business table, all of them empty.
        auto backup = openFile(root + "/console/template.mdb");
        EXPECT_EQ(lower(backup->tableNames()), businessTableNames());
        for (const QString &table : businessTableNames())
            EXPECT_EQ(count(*backup, table), 0) << table.toStdString();
    }
    {
        // The account template holds every business table with exactly its template rows, and none
        // in info_selfunit.
        auto accountTemplate = openFile(root + "/system/template.mdb");
        EXPECT_EQ(lower(accountTemplate->tableNames()), businessTableNames());
        const QMap<QString, int> rows = rowsPerTable(schema::templateData());
        EXPECT_FALSE(rows.isEmpty());
        for (const QString &table : businessTableNames())
            EXPECT_EQ(count(*accountTemplate, table), rows.value(table)) << table.toStdString();
        EXPECT_EQ(count(*accountTemplate, "info_selfunit"), 0);
    }
    {
        auto sample = openFile(root + "/database/sample.mdb");
        EXPECT_EQ(count(*sample, "info_selfunit"), 1);
        // The sample's expected count per table is its template rows plus its sample rows; a table
        // with 2 template rows and 3 sample rows must hold 5. The sample also has the one
        // info_selfunit row.
        QMap<QString, int> rows = rowsPerTable(schema::templateData());
        const QMap<QString, int> demo = rowsPerTable(schema::sampleData());
        for (auto it = demo.begin(); it != demo.end(); ++it)
            rows[it.key()] += it.value();
        for (const QString &table : businessTableNames())
            EXPECT_EQ(count(*sample, table), rows.value(table)) << table.toStdString();
    }

    {
        // The 5.0 sample: the tables of edition 5.0 with a few hundred records, which
        // upgrade a copy of the demo account without a failed record.
        auto old = openFile(root + "/database/sample50.mdb");
        QStringList tables = Schema::edition50().tableNames();
        tables.sort();
        // The old sample has exactly the edition-5.0 tables, and their records added together must
        // fall between 301 and 999.
        EXPECT_EQ(lower(old->tableNames()), tables);
        int records = 0;
        for (const QString &table : tables)
            records += count(*old, table);
        EXPECT_GT(records, 300);
        EXPECT_LT(records, 1000);
        // The upgrade writes into a copy, so the installed sample stays as it was made.
        ASSERT_TRUE(QFile::copy(root + "/database/sample.mdb", dir.file("upgraded.mdb")));
        auto account = openFile(dir.file("upgraded.mdb"));
        ScriptedUi ui;
        auto progress = ui.openWaitWindow(WaitKind::Progress);
        // The run must succeed and show only the completion message, which means no record failed.
        EXPECT_TRUE(upgrade::AccountUpgrade(*old, *account, *progress).run());
        EXPECT_EQ(ui.messageTexts(), QStringList{QStringLiteral("系统数据升级完成!")});
        EXPECT_GT(count(*account, "m_mxk"), 30);
    }

    // Every installed database must refuse a key that is close to, but not, the right one, so each
    // file really is encrypted with the key.
    for (const char *file : {"console/console.mdb", "console/template.mdb", "system/template.mdb", "database/sample.mdb",
                             "database/sample50.mdb"}) {
        db::Connection wrongKey(connstr::accessClosed(root + "/" + file, "quivermantlf"));
        EXPECT_THROW(wrongKey.open(), Error) << file;
    }

    // The workbook: one script per table and view, in name order, as generated.
    const std::vector<schema::Sheet> sheets = Schema::business().postgresSheets();
    const SqlWorkbook workbook(root + "/console/SQL.XLS");
    QStringList names;
    for (const schema::Sheet &sheet : sheets)
        names.append(sheet.name + "$");
    // The workbook's script names are the sheet names with "$" appended, in the generated order.
    // The next check shows that this order is case-insensitive name order.
    ASSERT_EQ(workbook.scriptNames(), names);
    QStringList sorted = names;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(names, sorted);
    // The count pins the size of the business schema, so adding a table or view means changing
    // this number.
    EXPECT_EQ(int(sheets.size()), 54);
    for (const schema::Sheet &sheet : sheets) {
        EXPECT_EQ(workbook.scriptText(sheet.name + "$"), sheet.text()) << sheet.name.toStdString();
        // Each script matches its sheet both as a whole and line by line.
        EXPECT_EQ(workbook.lines(sheet.name + "$").size(), sheet.lines.size());
    }
}

TEST(Installation, WorkbookScriptsInListOrderCreateTheSchemaOnTheServer)
{
    const PgServer *pg = requirePg();
    // Without a server this test returns early instead of failing.
    if (!pg)
        return;
    TempDir dir;
    const QString path = dir.file("SQL.XLS");
    // console-maker writes just the workbook to the given path.
    const Result made = maker({"workbook", path});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

    const SqlWorkbook workbook(path);
    db::Connection server(connstr::sqlServer(pg->user, pg->password, createPgDatabase("install"), pg->dataSource()));
    server.open();
    // The scripts run in list order, and each must execute without throwing.
    for (const QString &script : workbook.scriptNames())
        ASSERT_NO_THROW(server.executeBatch(workbook.scriptText(script))) << script.toStdString();
    EXPECT_EQ(lower(server.tableNames()), businessTableNames());
    // Every view must be queryable, and empty, on the new database.
    for (const schema::View &view : Schema::business().views())
        EXPECT_EQ(count(server, view.name), 0) << view.name.toStdString();
}

TEST(Installation, RunAgainReplacesTheProgramAndKeepsTheSettings)
{
    TempDir dir;
    const QString root = dir.file("inst");
    // A key with non-ASCII characters and a space checks that the setting is written and read back
    // intact.
    const QString otherKey = QStringLiteral("K€y 中文");
    // An empty operator password is accepted.
    Result made = makeInstallation(root, {"--operator", "ADMIN", "--password", "", "--access-password", otherKey});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    EXPECT_FALSE(made.output.contains(otherKey));

    const QString config = root + "/console/console.conf";
    // A key that is not the default is kept in console.conf. The mode is masked to the nine
    // permission bits, of which only owner read and write may be set.
    EXPECT_EQ(readAccessPasswordSetting(config), otherKey);
    const auto modeBits = QFileInfo(config).permissions()
                          & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                             | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                             | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    EXPECT_EQ(modeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const char *file : {"console/console.mdb", "console/template.mdb", "system/template.mdb", "database/sample.mdb"})
        EXPECT_NO_THROW(openFile(root + "/" + file, otherKey)) << file;

    // What the program and its users made since.
    auto writeFile = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Files the program and its users make between installs; the second run must keep these and
    // replace only the program.
    writeFile(root + "/console/ltSystem.Ini", "[Account]\r\nName=mine\r\n");
    writeFile(root + "/console/Placement/grid.ini", "layout");
    writeFile(root + "/database/mine.mdb", "account");
    // The program is overwritten with a short text, so the size check after the rerun shows it was
    // replaced.
    writeFile(root + "/console/console", "old program");
    // Emptying info_selfunit in the sample shows that the rerun restores the sample database.
    openFile(root + "/database/sample.mdb", otherKey)->execute("delete from info_selfunit");

    // Again, without the key: the installation's own key applies; a second operator.
    made = makeInstallation(root, {"--operator", "SECOND", "--password", "PW2", "--operator-name", QStringLiteral("第二")});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    {
        auto console = openFile(root + "/console/console.mdb", otherKey);
        expectOperator(*console, "ADMIN", QStringLiteral("系统管理员"), "");
        expectOperator(*console, "SECOND", QStringLiteral("第二"), "PW2");
    }
    EXPECT_EQ(count(*openFile(root + "/database/sample.mdb", otherKey), "info_selfunit"), 1);
    EXPECT_GT(QFileInfo(root + "/console/console").size(), 1000);
    EXPECT_EQ(readAccessPasswordSetting(config), otherKey);
    for (const char *kept : {"console/ltSystem.Ini", "console/Placement/grid.ini", "database/mine.mdb"})
        EXPECT_TRUE(QFileInfo::exists(root + "/" + kept)) << kept;
    // The script leaves none of its own working entries in the tree.
    EXPECT_FALSE(tree(root).join(' ').contains(".make-installation"));

    // Another key would leave the kept console database unreadable: refused, nothing changes.
    const QStringList before = tree(root);
    // A different key is refused, because the kept console database would not open with it. The
    // tree and the setting stay exactly as they were.
    made = makeInstallation(root, {"--access-password", "quivermantle"});
    EXPECT_NE(made.exitCode, 0);
    EXPECT_TRUE(made.output.contains("does not open with this access password")) << made.output.toStdString();
    EXPECT_EQ(tree(root), before);
    EXPECT_EQ(readAccessPasswordSetting(config), otherKey);
}

TEST(Installation, RefusesOperatorsTheLoginCannotTakeAndLeavesNothing)
{
    TempDir dir;
    // Each code and password that the login cannot take, with a phrase the refusal must contain:
    // codes must be upper case, at most 10 characters, without "]" and not empty; passwords must
    // be upper case, at most 10 characters and without blanks.
    const struct {
        QString code;
        QString password;
        QString reason;
    } cases[] = {
        {"admin", "X", "upper case"},
        {"ABCDEFGHIJK", "X", "at most 10"},
        {"A]B", "X", "\"]\""},
        {"", "X", "empty"},
        {"ADMIN", "secret", "upper case"},
        {"ADMIN", "ABCDEFGHIJK", "at most 10"},
        {"ADMIN", " X", "blanks"},
    };
    for (const auto &c : cases) {
        const Result made = maker({"console", dir.file("console.mdb"), "--operator", c.code, "--password", c.password});
        EXPECT_NE(made.exitCode, 0) << c.code.toStdString();
        EXPECT_TRUE(made.output.contains(c.reason)) << made.output.toStdString();
    }
    // An access password containing a semicolon is refused without being echoed.
    const Result badKey = maker({"sample", dir.file("sample.mdb")}, {{"CONSOLE_ACCESS_PASSWORD", "a;b"}});
    EXPECT_NE(badKey.exitCode, 0);
    EXPECT_FALSE(badKey.output.contains("a;b"));
    // None of the refusals above may leave any file behind.
    EXPECT_EQ(tree(dir.path()), QStringList());

    // An existing file is never replaced.
    ASSERT_EQ(maker({"backup-template", dir.file("t.mdb")}).exitCode, 0);
    // A second run on the same path fails with "exists already" and leaves the first file as the
    // only entry.
    const Result again = maker({"backup-template", dir.file("t.mdb")});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.output.contains("exists already")) << again.output.toStdString();
    EXPECT_EQ(tree(dir.path()), QStringList{"t.mdb"});

    // The script refuses before it makes anything.
    const Result script = makeInstallation(dir.file("inst"), {"--operator", "admin", "--password", "X"});
    EXPECT_NE(script.exitCode, 0);
    EXPECT_TRUE(script.output.contains("upper case")) << script.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file("inst")));
}

TEST(Installation, DefaultKeyErasesTheSettingAndKeepsTheRest)
{
    TempDir dir;
    const QString config = dir.file("console.conf");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The settings file uses CRLF line ends and has another section, whose entry must survive the
    // rewrite.
    file.write("[Console]\r\nCalculator=gnome-calculator\r\n[Database]\r\nAccessPassword=old\r\n");
    file.close();
    // Writing the default key removes the AccessPassword entry instead of storing it, and reading
    // still gives the default, so a missing entry means the default.
    writeAccessPasswordSetting(config, DefaultAccessPassword);
    EXPECT_EQ(readAccessPasswordSetting(config), DefaultAccessPassword);
    QFile reread(config);
    ASSERT_TRUE(reread.open(QIODevice::ReadOnly));
    const QByteArray text = reread.readAll();
    EXPECT_TRUE(text.contains("Calculator=gnome-calculator"));
    EXPECT_FALSE(text.contains("AccessPassword"));

    // With the default key and no existing file, nothing is created.
    writeAccessPasswordSetting(dir.file("none.conf"), DefaultAccessPassword);
    EXPECT_FALSE(QFileInfo::exists(dir.file("none.conf")));
}

}  // namespace
