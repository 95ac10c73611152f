/*
 * Exercises the settings file that registers accounts. It covers the full file a first start
 * writes and how FirstRun is handled, then the comma-separated name list and the key order of
 * Access and server registrations as they are written and read back. It also covers the default
 * account rule, registry changes made under a lock, names and values the file refuses, quoting,
 * names that are not GBK, read errors and file permissions. Each test works in a fresh TempDir,
 * seeds the file with GBK text or raw bytes, drives SettingsFile, and then checks either exact
 * bytes through readBytes or keys and values through IniFile.
 */
#include "core/Program.h"
#include "core/Settings.h"
#include "platform/Error.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "support/Bytes.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Writes the text as GBK over the file, so a test starts from the bytes the program itself would
// read. A failed open only returns from this helper, as gtest's fatal assertions do, so the
// calling test carries on.
void writeText(const QString &path, const QString &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gbk::encode(text));
}

// The whole settings file of a first start, for the given root folder.
QByteArray firstStartFile(const QString &root)
{
    // The root is joined on directly, so it must end in a slash: root "/opt/lt/" gives "Data
    // Source=/opt/lt/database/sample.mdb". The CRLF line ends and this exact key order are part of
    // every byte comparison against this text.
    const QString text =
        "[Account]\r\n"
        "Name=演示帐套\r\n"
        "Default=演示帐套\r\n"
        "[演示帐套]\r\n"
        "Database=Microsoft Access\r\n"
        "Provider=Microsoft.Jet.OLEDB.4.0\r\n"
        "Persist Security Info=True\r\n"
        "Jet OLEDB:Database Password=\r\n"
        "Data Source=" + root + "database/sample.mdb\r\n"
        "DefaultUser=[DEMO]演示用户\r\n"
        "[SystemConfig]\r\n"
        "BackupPath=" + root + "backup\r\n"
        "ExportPath=" + root + "export\r\n"
        "ImportPath=" + root + "import\r\n"
        "ReportPath=" + root + "report\r\n"
        "TemplatePath=" + root + "system/template.mdb\r\n"
        "FirstRun=FALSE\r\n"
        "RjylShow=TRUE\r\n"
        "InterfaceStyle=WindowsXP\r\n"
        "ScreenSavePicture=" + root + "system/screensave.jpg\r\n"
        "BackGroundPicture=" + root + "system/title_kv.bmp\r\n"
        "BackGroundTileMode=Stretch\r\n"
        "SystemNavigation=TRUE\r\n"
        "AutoYlykh=TRUE\r\n"
        "AutoGenPrice=FALSE\r\n"
        "StockPriceRate=100\r\n"
        "RetailPriceRate=100\r\n"
        "TradePriceRate=100\r\n";
    return gbk::encode(text);
}

// Three registered accounts and a SystemConfig section with the given FirstRun line.
QString threeAccounts(const QString &firstRunLine)
{
    // The FirstRun line sits between BackupPath and TradePriceRate, so a test can see whether an
    // existing key keeps its place. An empty argument leaves FirstRun out altogether.
    return "[Account]\r\nName=A,B,C\r\nDefault=B\r\n"
           "[A]\r\nDatabase=Microsoft Access\r\nData Source=/d/a.mdb\r\n"
           "[B]\r\nDatabase=MSSQL\r\nData Source=srv\r\n"
           "[C]\r\nDatabase=Microsoft Access\r\nData Source=/d/c.mdb\r\n"
           "[SystemConfig]\r\nBackupPath=/old/backup\r\n" + firstRunLine + "TradePriceRate=90\r\n";
}

}  // namespace

TEST(Settings, FirstStartInAnEmptyProgramFolder)
{
    TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("app/console"));
    // prepareFor takes the executable's path. The settings file goes into the executable's folder,
    // and the folder above it, here dir/app/, is the root written into the paths.
    SettingsFile::prepareFor(dir.file("app/console/console"));
    const QString path = dir.file("app/console/ltSystem.Ini");
    EXPECT_EQ(readBytes(path), firstStartFile(dir.path() + "/app/"));
}

TEST(Settings, ProgramFolderBelowTheTopFolder)
{
    // The root is the program folder's parent, with a trailing slash. A trailing slash on the
    // input is ignored, and a folder right below "/" gives "/" itself.
    EXPECT_EQ(Program::rootFolderOf("/console"), "/");
    EXPECT_EQ(Program::rootFolderOf("/opt/lt/console"), "/opt/lt/");
    EXPECT_EQ(Program::rootFolderOf("/opt/lt/console/"), "/opt/lt/");
    EXPECT_EQ(Program::programFolderOf("/console/console"), "/console");

    TempDir dir;
    SettingsFile file(dir.file("ltSystem.Ini"));
    // With root "/" the paths come out as "/database/sample.mdb" without a doubled slash, which
    // matches firstStartFile("/").
    file.prepare(Program::rootFolderOf("/console"));
    EXPECT_EQ(readBytes(file.path()), firstStartFile("/"));
    // The fresh file lists only the demo account, so exactly one record comes back.
    const auto accounts = file.readAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].path, "/database/sample.mdb");
}

TEST(Settings, FirstRunTrueInAnyCaseRegistersTheDemoAccountAgain)
{
    // FirstRun is compared without regard to case, so each of these spellings counts as TRUE.
    for (const QString value : {"TRUE", "true", "True", "tRUE"}) {
        SCOPED_TRACE(value.toStdString());
        TempDir dir;
        SettingsFile file(dir.file("ltSystem.Ini"));
        writeText(file.path(), threeAccounts("FirstRun=" + value + "\r\n"));
        // Preparing replaces the name list and the default with the demo account and appends its
        // section last. Sections A, B and C and their keys stay in the file.
        file.prepare("/r/");

        IniFile ini(file.path());
        EXPECT_EQ(ini.readString("Account", "Name"), QStringLiteral("演示帐套"));
        EXPECT_EQ(ini.readString("Account", "Default"), QStringLiteral("演示帐套"));
        EXPECT_EQ(ini.sections(), QStringList({"Account", "A", "B", "C", "SystemConfig", QStringLiteral("演示帐套")}));
        EXPECT_EQ(ini.readString("B", "Data Source"), "srv");
        EXPECT_EQ(ini.readString(QStringLiteral("演示帐套"), "Data Source"), "/r/database/sample.mdb");
        // Existing keys keep their place; the defaults are written over them.
        EXPECT_EQ(ini.keys("SystemConfig"),
                  QStringList({"BackupPath", "FirstRun", "TradePriceRate", "ExportPath", "ImportPath",
                               "ReportPath", "TemplatePath", "RjylShow", "InterfaceStyle",
                               "ScreenSavePicture", "BackGroundPicture", "BackGroundTileMode",
                               "SystemNavigation", "AutoYlykh", "AutoGenPrice", "StockPriceRate",
                               "RetailPriceRate"}));
        // The run is recorded as done, and the default paths use the root passed to prepare, not
        // the old values.
        EXPECT_EQ(ini.readString("SystemConfig", "FirstRun"), "FALSE");
        EXPECT_EQ(ini.readString("SystemConfig", "BackupPath"), "/r/backup");
        EXPECT_EQ(ini.readString("SystemConfig", "TradePriceRate"), "100");
        // Accounts come from the name list, not from the sections, so four account sections still
        // read as one account.
        EXPECT_EQ(file.readAccounts().size(), 1u);
    }
}

TEST(Settings, FirstRunMissingOrFalseOnlyWritesFirstRun)
{
    struct Case {
        QString line;
        QString after;
    } cases[] = {
        {"", "TradePriceRate=90\r\nFirstRun=FALSE\r\n"},
        {"FirstRun=FALSE\r\n", "FirstRun=FALSE\r\nTradePriceRate=90\r\n"},
        {"FirstRun=no\r\n", "FirstRun=FALSE\r\nTradePriceRate=90\r\n"},
        {"FirstRun=false\r\n", "FirstRun=FALSE\r\nTradePriceRate=90\r\n"},
    };
    // A missing FirstRun is appended at the end of SystemConfig. Any value other than TRUE in some
    // case, such as "no", is overwritten with FALSE in place. Everything else, including
    // TradePriceRate=90, stays byte for byte.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        TempDir dir;
        SettingsFile file(dir.file("ltSystem.Ini"));
        writeText(file.path(), threeAccounts(c.line));
        file.prepare("/r/");
        // The expected text is the same file without a FirstRun line, with the line that should
        // follow inserted where TradePriceRate was.
        QString expected = threeAccounts(QString());
        expected.replace("TradePriceRate=90\r\n", c.after);
        EXPECT_EQ(readBytes(file.path()), gbk::encode(expected));
    }
}

TEST(Settings, NameListScan)
{
    struct Case {
        QString list;
        QStringList names;
    } cases[] = {
        {"A,B", {"A", "B"}},
        {"A,B,", {"A", "B", ""}},
        {"", {}},
        {",", {"", ""}},
        {"A, B ", {"A", " B "}},
        {"演示帐套", {QStringLiteral("演示帐套")}},
    };
    // splitNameList cuts at every comma and neither trims nor drops parts. "A,B," gives three
    // names, the last one empty, and "," gives two empty names. Only a wholly empty list gives no
    // names.
    for (const Case &c : cases)
        EXPECT_EQ(SettingsFile::splitNameList(c.list), c.names) << c.list.toStdString();

    TempDir dir;
    SettingsFile file(dir.file("ltSystem.Ini"));
    // A file that does not exist reads as an empty registry, not as an error.
    EXPECT_TRUE(file.readAccounts().empty());  // no file
    // Such a name is refused now; a list written before still reads as two names.
    EXPECT_THROW(file.writeAccessRegistration("X,Y", "/d/xy.mdb"), Error);
    // writeNameList joins with commas without checking the names, so the single name "X,Y" reads
    // back as X and Y. Neither has a section, so its path is empty.
    file.writeNameList(QStringList{"X,Y"});
    const auto accounts = file.readAccounts();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].name, "X");
    EXPECT_EQ(accounts[1].name, "Y");
    EXPECT_TRUE(accounts[0].path.isEmpty());

    // A trailing empty name leaves a trailing comma, which then reads as a third, empty account.
    file.writeNameList(QStringList{"X,Y", ""});
    EXPECT_EQ(IniFile(file.path()).readString("Account", "Name"), "X,Y,");
    EXPECT_EQ(file.readAccounts().size(), 3u);
    // An empty list still writes the Name key, with an empty value, and that reads as no accounts.
    file.writeNameList(QStringList{});
    EXPECT_TRUE(IniFile(file.path()).keyExists("Account", "Name"));
    EXPECT_TRUE(file.readAccounts().empty());
}

TEST(Settings, RegistrationsInTheirKeyOrderAndReadBack)
{
    TempDir dir;
    SettingsFile file(dir.file("ltSystem.Ini"));
    // The registration calls write only a section. The accounts are listed separately at the
    // writeNameList call below, and until then readAccounts would not return them.
    file.writeAccessRegistration(QStringLiteral("甲"), "/d/jia.mdb");
    file.writeSqlServerRegistration("S", "sa", "p;w=d", "db1", "host,5432");
    file.writeSqlServerRegistration("NoUser", "", "", "db2", "h");
    // Without its User ID key, the account reads back with an empty username, as checked further
    // down.
    IniFile(file.path()).eraseKey("NoUser", "User ID");
    file.writeNameList(QStringList{QStringLiteral("甲"), "S", "NoUser"});
    // The backup time is formatted as "2004-03-05 14:07:09", and the backup keys are appended
    // after the registration keys, giving the twelve keys of S.
    file.writeBackupKeys("S", SettingsFile::backupTimeText(QDateTime(QDate(2004, 3, 5), QTime(14, 7, 9))),
                         "/b/s.bck");

    IniFile ini(file.path());
    EXPECT_EQ(ini.keys(QStringLiteral("甲")),
              QStringList({"Database", "Provider", "Persist Security Info", "Jet OLEDB:Database Password",
                           "Data Source", "DefaultUser"}));
    // The fixed values that follow (provider, prepare flag, translation, packet size) are written
    // by the server registration itself, not passed in by the caller.
    EXPECT_EQ(ini.keys("S"),
              QStringList({"Database", "Provider", "Persist Security Info", "User ID", "Password",
                           "Initial Catalog", "Data Source", "Use Procedure for Prepare", "Auto Translate",
                           "Packet Size", "LastBackupTime", "BackupFilePath"}));
    EXPECT_EQ(ini.readString("S", "Provider"), "SQLOLEDB.1");
    EXPECT_EQ(ini.readString("S", "Use Procedure for Prepare"), "1");
    EXPECT_EQ(ini.readString("S", "Auto Translate"), "True");
    EXPECT_EQ(ini.readString("S", "Packet Size"), "4096");
    EXPECT_EQ(ini.readString(QStringLiteral("甲"), "Persist Security Info"), "True");

    const auto a = file.readAccounts();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].name, QStringLiteral("甲"));
    EXPECT_EQ(a[0].type, account::AccessType);
    EXPECT_EQ(a[0].path, "/d/jia.mdb");
    EXPECT_TRUE(a[0].server.isEmpty() && a[0].username.isEmpty() && a[0].database.isEmpty());
    // For a server account, both server and path carry the Data Source value; the comma and port
    // are kept whole.
    EXPECT_EQ(a[1].type, account::SqlServerType);
    EXPECT_EQ(a[1].server, "host,5432");
    EXPECT_EQ(a[1].path, "host,5432");
    EXPECT_EQ(a[1].database, "db1");
    EXPECT_EQ(a[1].username, "sa");
    EXPECT_EQ(a[1].password, "p;w=d");
    EXPECT_EQ(a[1].lastbackuptime, "2004-03-05 14:07:09");
    EXPECT_EQ(a[1].backupfilepath, "/b/s.bck");
    // Status and init are not kept in the file, so they always read back empty.
    EXPECT_TRUE(a[1].status.isEmpty() && a[1].init.isEmpty());
    EXPECT_TRUE(a[2].username.isEmpty());
    EXPECT_EQ(a[2].database, "db2");

    // Rewriting a section keeps the places of the keys already there.
    file.eraseAccountSection("s");
    // The section is erased even though the name was given in another case. This IniFile object
    // was made before the change and still sees it, so its reads follow the file as it now is.
    EXPECT_FALSE(ini.sectionExists("S"));
    // Writing the record back gives only the ten registration keys: the backup time and path in
    // the record are not written again.
    file.writeRegistration(a[1]);
    EXPECT_EQ(ini.keys("S").size(), 10);
    EXPECT_EQ(ini.readString("S", "Password"), "p;w=d");
}

// The server connection's further settings are keys of the account's section after the
// registration the business application reads, which stays as it was; a setting no
// longer given goes, and "Connection Timeout" is kept as "Connect Timeout".
TEST(Settings, ServerConnectionSettingsFollowTheRegistration)
{
    TempDir dir;
    SettingsFile file(dir.file("ltSystem.Ini"));
    const QStringList registration = {"Database", "Provider", "Persist Security Info", "User ID", "Password",
                                      "Initial Catalog", "Data Source", "Use Procedure for Prepare", "Auto Translate",
                                      "Packet Size"};
    AccountRecord r;
    r.name = "S";
    r.type = account::SqlServerType;
    r.username = "sa";
    r.password = "pw";
    r.database = "db1";
    r.server = "db1.example.com,5432";
    // Options is a semicolon list. Keys that are not part of the registration go after it.
    // "Connection Timeout" is stored as "Connect Timeout" and comes after the other options, and a
    // value containing a comma stays whole.
    r.options = "Connection Timeout=30;Encrypt=strict;Failover Partner=db2.example.com,5433";
    ASSERT_TRUE(file.addAccount(r));
    IniFile ini(file.path());
    EXPECT_EQ(ini.keys("S"), registration + QStringList({"Encrypt", "Failover Partner", "Connect Timeout"}));
    EXPECT_EQ(ini.readString("S", "Failover Partner"), "db2.example.com,5433");
    EXPECT_EQ(ini.readString("S", "Data Source"), "db1.example.com,5432");
    ASSERT_EQ(file.readAccounts().size(), 1u);
    // The options are read back from the extra keys in their order in the section, joined with
    // semicolons.
    EXPECT_EQ(file.readAccounts()[0].options, "Encrypt=strict;Failover Partner=db2.example.com,5433;Connect Timeout=30");

    // another program's "Connection Timeout" reads as Connect Timeout
    ini.eraseKey("S", "Connect Timeout");
    // A "Connection Timeout" key written by another program is read as Connect Timeout.
    ini.writeString("S", "Connection Timeout", "9");
    EXPECT_EQ(file.readAccounts()[0].options, "Encrypt=strict;Failover Partner=db2.example.com,5433;Connect Timeout=9");

    // The sixth argument gives the options. Rewriting removes every extra key that is no longer
    // given, leaving only the registration keys once no options are passed.
    file.writeSqlServerRegistration("S", "sa", "pw", "db1", "db1.example.com,5432", "TrustServerCertificate=yes");
    EXPECT_EQ(ini.keys("S"), registration + QStringList({"TrustServerCertificate"}));
    file.writeSqlServerRegistration("S", "sa", "pw", "db1", "db1.example.com,5432");
    EXPECT_EQ(ini.keys("S"), registration);
    EXPECT_TRUE(file.readAccounts()[0].options.isEmpty());

    r.name = "T";
    r.options = QStringLiteral("Failover Partner=a\nb");
    // A line break in an option value is refused by recordProblem, with a message naming the
    // connection settings.
    EXPECT_TRUE(account::recordProblem(r).contains(QStringLiteral("连接设置"))) << account::recordProblem(r).toStdString();
}

TEST(Settings, DefaultAccountRule)
{
    struct Case {
        QString before;
        QStringList names;
        QString after;
    } cases[] = {
        {"A", {"B", "C"}, ""},          // the default account was removed
        {"B", {"A"}, ""},
        {"A", {"B", "A"}, "A"},         // another one was removed
        {"a", {"A", "B"}, "a"},         // differs only in case
        {QStringLiteral("演示帐套"), {QStringLiteral("演示帐套")}, QStringLiteral("演示帐套")},
        {"", {"A"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        TempDir dir;
        SettingsFile file(dir.file("ltSystem.Ini"));
        writeText(file.path(), "[Account]\r\nName=A,B,C\r\nDefault=" + c.before + "\r\n");
        // writeNameList clears Default when the default name is not in the new list. The
        // comparison ignores case, so "a" survives the list A,B, and an empty default stays empty.
        // The Name key is always the names joined with commas.
        file.writeNameList(c.names);
        EXPECT_EQ(file.defaultAccount(), c.after);
        EXPECT_EQ(IniFile(file.path()).readString("Account", "Name"), c.names.join(","));
    }

    // Default as read before a section was written, as the account manager does it.
    TempDir dir;
    SettingsFile file(dir.file("ltSystem.Ini"));
    writeText(file.path(), "[Account]\r\nName=A\r\nDefault=A\r\n");
    // The second argument of writeNameList is the default to check in place of the one now in the
    // file. "A" is not in {"Z"}, so Default is cleared even though the file meanwhile says Z.
    const QString before = file.defaultAccount();
    IniFile(file.path()).writeString("Account", "Default", "Z");
    file.writeNameList(QStringList{"Z"}, before);
    EXPECT_EQ(file.defaultAccount(), "");
}

// The account commands change the registry as one locked read, change and write of the
// name list as the file holds it.
TEST(Settings, RegistryChangesKeepWhatAnotherProgramChanged)
{
    TempDir dir;
    SettingsFile file(dir.file("ltSystem.Ini"));
    writeText(file.path(), "[Account]\r\nName=A,B,C\r\nDefault=C\r\n[A]\r\nData Source=/d/a.mdb\r\n"
                           "[B]\r\nData Source=/d/b.mdb\r\n[C]\r\nData Source=/d/c.mdb\r\n");
    const auto names = [&] { return IniFile(file.path()).readString("Account", "Name"); };
    const auto record = [](const QString &name) {
        AccountRecord r;
        r.name = name;
        r.type = account::AccessType;
        r.path = "/d/" + name + ".mdb";
        return r;
    };

    // addAccount writes the section and appends the name to the list as it stands in the file, and
    // returns true.
    EXPECT_TRUE(file.addAccount(record("D")));
    EXPECT_EQ(names(), "A,B,C,D");
    EXPECT_EQ(file.readAccounts().back().path, "/d/D.mdb");
    // A name already listed in any case makes addAccount return false without writing. Section
    // lookup ignores case, so "b" still reads B's old data source.
    EXPECT_FALSE(file.addAccount(record("b")));  // listed, in another case: nothing written
    EXPECT_EQ(IniFile(file.path()).readString("b", "Data Source"), "/d/b.mdb");

    // The name is replaced in its place in the list.
    EXPECT_TRUE(file.renameInNameList("B", "B2"));
    EXPECT_EQ(names(), "A,B2,C,D");
    // Renaming to another account's name, in any case, is refused.
    EXPECT_FALSE(file.renameInNameList("A", "c"));
    EXPECT_TRUE(file.renameInNameList("A", "a"));  // its own name in another case
    // When the old name is no longer listed, the new name is appended instead of being refused.
    EXPECT_TRUE(file.renameInNameList("Gone", "E"));  // removed meanwhile: appended
    EXPECT_EQ(names(), "a,B2,C,D,E");
    // nameListed ignores case. A second argument names one entry, matched in any case, that is not
    // counted, so B2 is not reported when b2 is excluded.
    EXPECT_TRUE(file.nameListed("b2"));
    EXPECT_FALSE(file.nameListed("B2", "b2"));

    // Removal matches the name in any case and takes both the list entry and the section. Since C
    // was the default, Default is cleared too.
    file.removeAccount("c");
    EXPECT_EQ(names(), "a,B2,D,E");
    EXPECT_FALSE(IniFile(file.path()).sectionExists("C"));
    EXPECT_EQ(file.defaultAccount(), "");  // the default account went
}

TEST(Settings, SystemConfigReadsAndTheirDefaults)
{
    TempDir dir;
    SettingsFile file(dir.file("ltSystem.Ini"));
    // Without a file, templatePath and sampleDataSource return the text "error". backupPath
    // returns the fallback given to it, which is empty when none is given.
    EXPECT_EQ(file.templatePath(), "error");
    EXPECT_EQ(file.sampleDataSource(), "error");
    EXPECT_EQ(file.backupPath(), "");
    EXPECT_EQ(file.backupPath("/root/backup"), "/root/backup");
    // Lower-case section and key names are still found, because these reads ignore case.
    writeText(file.path(), "[SystemConfig]\r\nBackupPath=/b\r\nTemplatePath=/t.mdb\r\n[sample]\r\ndata source=/s/x.mdb\r\n");
    EXPECT_EQ(file.templatePath(), "/t.mdb");
    EXPECT_EQ(file.sampleDataSource(), "/s/x.mdb");
    EXPECT_EQ(file.backupPath(), "/b");
}

// Names the settings file cannot hold as an account are refused, with a message, before
// anything is written; the same check serves every path that adds or renames one.
TEST(Settings, AccountNamesAndValuesTheFileCannotHold)
{
    // Each bad name is paired with a fragment its message must contain. 101 ASCII characters, or
    // 51 characters of two bytes each in GBK, exceed the 100-byte field; 100 and 50 are accepted
    // below.
    const std::pair<QString, QString> names[] = {
        {"a,b", QStringLiteral("不能含有")},   {"[a", QStringLiteral("不能含有")},
        {"a]", QStringLiteral("不能含有")},    {"a=b", QStringLiteral("不能含有")},
        {"a\rb", QStringLiteral("回车")},      {"a\nb", QStringLiteral("回车")},
        {QString("a") + QChar(0), QStringLiteral("空字符")},
        {"SystemConfig", "SystemConfig"},     {"account", "account"},  {"SAMPLE", "SAMPLE"},
        {QStringLiteral("帐套😀"), "GBK"},
        // wider than the account table's field (100 GBK bytes), which would cut it
        {QString(101, 'n'), "100"},           {QString(51, QChar(0x7532)), "100"},
    };
    TempDir dir;
    SettingsFile file(dir.file("ltSystem.Ini"));
    file.writeAccessRegistration("Old", "/d/old.mdb");
    file.writeNameList(QStringList{"Old"});
    // The bytes are kept so the end of the test can show that no refused call wrote anything.
    const QByteArray before = readBytes(file.path());
    for (const auto &[name, says] : names) {
        SCOPED_TRACE(name.toStdString());
        const QString problem = account::nameProblem(name);
        EXPECT_TRUE(problem.contains(says)) << problem.toStdString();
        // Every refusal message ends with '!'.
        EXPECT_TRUE(problem.endsWith('!'));
        EXPECT_THROW(file.writeAccessRegistration(name, "/d/x.mdb"), Error);
        EXPECT_THROW(file.writeSqlServerRegistration(name, "u", "p", "d", "s"), Error);
    }
    for (const QString &name : {QStringLiteral("甲"), QString("a b;c'd\"e"), QString("Accounts"), QString(100, 'n'),
                                QString(50, QChar(0x7532))})
        EXPECT_TRUE(account::nameProblem(name).isEmpty()) << name.toStdString();

    // Line breaks, NUL and characters outside GBK are refused in every value of every write path,
    // including the backup file path.
    for (const QString &value : {QString("/d/a\nb.mdb"), QString("p\rw"), QString("x") + QChar(0), QStringLiteral("😀")}) {
        SCOPED_TRACE(value.toStdString());
        EXPECT_THROW(file.writeAccessRegistration("New", value), Error);
        EXPECT_THROW(file.writeSqlServerRegistration("New", value, "p", "d", "s"), Error);
        EXPECT_THROW(file.writeSqlServerRegistration("New", "u", value, "d", "s"), Error);
        EXPECT_THROW(file.writeSqlServerRegistration("New", "u", "p", value, "s"), Error);
        EXPECT_THROW(file.writeSqlServerRegistration("New", "u", "p", "d", value), Error);
        EXPECT_THROW(file.writeBackupKeys("Old", "t", value), Error);
        AccountRecord r;
        r.name = "New";
        r.type = account::SqlServerType;
        r.password = value;
        EXPECT_TRUE(account::recordProblem(r).contains(QStringLiteral("用户口令"))) << account::recordProblem(r).toStdString();
        // The message names the password field but never quotes the value itself.
        EXPECT_FALSE(account::recordProblem(r).contains(value));
    }
    // The path is 3 + 94 + 4 = 101 characters; mid(1) drops the leading slash, leaving 100, which
    // is accepted.
    const QString longPath = "/d/" + QString(94, 'p') + ".mdb";
    EXPECT_TRUE(account::pathProblem(longPath.mid(1)).isEmpty());
    EXPECT_TRUE(account::pathProblem(longPath).contains("100")) << account::pathProblem(longPath).toStdString();
    EXPECT_THROW(file.writeAccessRegistration("New", longPath), Error);
    AccountRecord access;
    access.name = "New";
    access.type = account::AccessType;
    access.path = longPath;
    EXPECT_TRUE(account::recordProblem(access).contains(QStringLiteral("帐套路径")));
    EXPECT_EQ(readBytes(file.path()), before);

    // A listed name that is a fixed section only leaves the list: the section stays.
    file.eraseAccountSection("systemconfig");
    // Erasing a name that matches a fixed section, in any case, leaves that section in place.
    EXPECT_TRUE(IniFile(file.path()).sectionExists("Account"));
    file.eraseAccountSection("ACCOUNT");
    EXPECT_EQ(readBytes(file.path()), before);
}

// Values come back as typed, also those the profile API would unquote.
TEST(Settings, QuotedValuesComeBackAsTyped)
{
    TempDir dir;
    SettingsFile file(dir.file("ltSystem.Ini"));
    // Values wrapped in quotes must come back exactly as given, quotes and all.
    file.writeSqlServerRegistration("S", "'sa'", "\"abc\"", "\"d\"", "h");
    file.writeNameList(QStringList{"S"});
    const auto a = file.readAccounts();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].username, "'sa'");
    EXPECT_EQ(a[0].password, "\"abc\"");
    EXPECT_EQ(a[0].database, "\"d\"");
    // A value is stored wrapped in one more pair of double quotes, so stripping the outer pair on
    // reading gives the typed value again.
    EXPECT_TRUE(readBytes(file.path()).contains("\r\nPassword=\"\"abc\"\"\r\n"));
}

// A name saved by another program in another encoding: adding, changing and deleting
// other accounts keep its bytes, and it can itself be deleted.
TEST(Settings, NamesThatAreNotGbkSurviveEveryChange)
{
    TempDir dir;
    SettingsFile file(dir.file("ltSystem.Ini"));
    // The name is UTF-8 bytes followed by a 0xff byte, so it is not GBK text.
    const QByteArray odd = QStringLiteral("帐套").toUtf8() + "\xff";
    {
        QFile f(file.path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Account]\r\nName=" + odd + ",A\r\nDefault=\r\n[" + odd + "]\r\nDatabase=Microsoft Access\r\n"
                "Data Source=/d/odd.mdb\r\n[A]\r\nDatabase=Microsoft Access\r\nData Source=/d/a.mdb\r\n");
    }
    auto accounts = file.readAccounts();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].path, "/d/odd.mdb");
    // oddName is the decoded form of those bytes. Writing it back through the name list, the
    // backup keys and erasing must reproduce or remove exactly the original bytes.
    const QString oddName = accounts[0].name;

    file.writeAccessRegistration("B", "/d/b.mdb");
    file.writeNameList(QStringList{oddName, "A", "B"});
    EXPECT_TRUE(readBytes(file.path()).startsWith("[Account]\r\nName=" + odd + ",A,B\r\n"));
    file.writeBackupKeys(oddName, "2026-01-01 00:00:00", "/b/x.bck");
    EXPECT_TRUE(readBytes(file.path()).contains("[" + odd + "]\r\n"));
    EXPECT_EQ(file.readAccounts()[0].backupfilepath, "/b/x.bck");

    file.eraseAccountSection(oddName);
    file.writeNameList(QStringList{"A", "B"});
    // After erasing its section and leaving it out of the list, none of the odd bytes remain
    // anywhere in the file.
    EXPECT_FALSE(readBytes(file.path()).contains(odd));
    EXPECT_EQ(file.readAccounts().size(), 2u);
}

// A settings file that exists but cannot be read is an error naming the file, not an
// empty registry. (/proc/self/mem fails every read at offset 0, even for root.)
TEST(Settings, UnreadableFileIsAnErrorNamingIt)
{
    TempDir dir;
    const QString path = dir.file("ltSystem.Ini");
    // The settings file is a symbolic link, so it exists but every read of it fails.
    ASSERT_TRUE(QFile::link("/proc/self/mem", path));
    try {
        // readAccounts must throw an Error whose text contains the path, not return an empty list.
        SettingsFile(path).readAccounts();
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(path)) << e.text().toStdString();
    }
}

// The file is made readable by its owner only: it holds server passwords in clear.
TEST(Settings, FileIsMadePrivate)
{
    TempDir dir;
    SettingsFile file(dir.file("console/ltSystem.Ini"));
    QDir().mkpath(dir.file("console"));
    file.prepare(dir.path() + "/");
    // After prepare, neither group nor others may read or write the file, while the owner can
    // still read it.
    EXPECT_EQ(QFile::permissions(file.path()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther), 0);
    EXPECT_TRUE(QFile::permissions(file.path()) & QFileDevice::ReadOwner);
}
