/*
 * Tests program startup and the folder and site lookups that feed it. prepareProgram takes the
 * executable path, a callback that receives each error text and, optionally, a site folder; it
 * then sets the shared Program singleton and makes the settings file and the Placement folder.
 * Because Program::instance() persists across tests, dirtyProgramValues first sets values that
 * differ from startup's, so each start is shown to reset them. The Program and Site tests check
 * path derivation, the optional console.conf, and how a site folder is found from an option or a
 * setting file.
 */
#include "core/Program.h"
#include "core/Site.h"
#include "core/Startup.h"
#include "platform/Error.h"
#include "support/Bytes.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Collects each error text that prepareProgram reports. run passes no site, so the program folder
// is the executable's folder.
struct Start {
    QStringList errors;
    void run(const QString &executable)
    {
        prepareProgram(executable, [this](const QString &text) { errors << text; });
    }
};

// Sets fields to values a start must reset, so a passing check cannot come from an earlier test's
// state.
void dirtyProgramValues()
{
    Program &p = Program::instance();
    p.currentOperator = {"OP", "Name", "verifier"};
    p.permissions.gridExport = false;
    p.exportFolder = "/x";
    p.reportPathFile = "/somewhere/ReportPath.ini";
    p.earliestDate = QDate(2000, 1, 1);
    p.backgroundTileMode = "Tile";
}

// The report path file is passed in because a failed start leaves it empty while every other field
// is still reset.
void expectInitialValues(const QString &reportPathFile)
{
    const Program &p = Program::instance();
    EXPECT_TRUE(p.currentOperator.code.isEmpty() && p.currentOperator.fullName.isEmpty()
                && p.currentOperator.verifier.isEmpty());
    EXPECT_TRUE(p.permissions.gridExport && p.permissions.gridPrint && p.permissions.reportDesign
                && p.permissions.reportLoad);
    EXPECT_TRUE(p.exportFolder.isEmpty());
    EXPECT_EQ(p.earliestDate, QDate(1900, 1, 1));
    EXPECT_EQ(p.settingsFileName, "ltSystem.Ini");
    EXPECT_EQ(p.backgroundTileMode, "Stretch");
    EXPECT_EQ(p.reportPathFile, reportPathFile);
}

}  // namespace

TEST(Startup, FirstAndSecondStart)
{
    TempDir dir;
    const QString folder = dir.path() + "/console";
    ASSERT_TRUE(QDir().mkpath(folder));
    dirtyProgramValues();

    Start start;
    // The executable is folder/console, so the program folder is folder and the root is the folder
    // above it.
    start.run(folder + "/console");
    EXPECT_TRUE(start.errors.isEmpty()) << start.errors.join("|").toStdString();
    expectInitialValues(folder + "/ReportPath.ini");
    EXPECT_EQ(Program::instance().programFolder(), folder);
    EXPECT_EQ(Program::instance().rootFolder(), dir.path() + "/");
    // Preparing the program does not open the console database connection.
    EXPECT_FALSE(Program::instance().consoleConnection().isOpen());
    EXPECT_TRUE(QFileInfo(folder + "/Placement").isDir());
    const QByteArray settings = readBytes(folder + "/ltSystem.Ini");
    EXPECT_TRUE(settings.contains("Data Source=" + dir.path().toUtf8() + "/database/sample.mdb\r\n"));

    // The second start finds the layout folder there and changes nothing else.
    start.run(folder + "/console");
    EXPECT_TRUE(start.errors.isEmpty()) << start.errors.join("|").toStdString();
    // The second start leaves the settings file byte for byte as the first one wrote it.
    EXPECT_EQ(readBytes(folder + "/ltSystem.Ini"), settings);
    EXPECT_TRUE(QFileInfo(folder + "/Placement").isDir());
    expectInitialValues(folder + "/ReportPath.ini");
}

TEST(Startup, UnwritableProgramFolderIsReportedAndStartGoesOn)
{
    TempDir dir;
    // A read-only folder stops only an ordinary user; a folder below a plain file cannot
    // be written by anyone.
    QStringList folders;
    ASSERT_TRUE(QFile(dir.file("plain")).open(QIODevice::WriteOnly));
    folders << dir.file("plain/console");
    // Root ignores permission bits, so the read-only folder is tested only for an ordinary user.
    if (geteuid() != 0) {
        ASSERT_TRUE(QDir().mkpath(dir.file("ro/console")));
        ASSERT_TRUE(QFile::setPermissions(dir.file("ro/console"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        folders << dir.file("ro/console");
    }
    for (const QString &folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        dirtyProgramValues();
        Start start;
        start.run(folder + "/console");
        // The failure is reported once through the callback, and prepareProgram returns instead of
        // throwing.
        ASSERT_EQ(start.errors.size(), 1);
        EXPECT_FALSE(start.errors[0].isEmpty());
        expectInitialValues(QString());  // the steps after the failure are skipped
        EXPECT_FALSE(QFileInfo::exists(folder + "/Placement"));
        EXPECT_FALSE(QFileInfo::exists(folder + "/ltSystem.Ini"));
        EXPECT_EQ(Program::instance().programFolder(), folder);
    }
    // Write permission is given back so that the temporary folder can be removed.
    if (geteuid() != 0)
        QFile::setPermissions(dir.file("ro/console"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(Startup, PlacementThatCannotBeMadeIsIgnored)
{
    TempDir dir;
    // A plain file named Placement keeps the folder from being made. This is not reported, and the
    // start still sets the report path.
    ASSERT_TRUE(QFile(dir.file("Placement")).open(QIODevice::WriteOnly));  // a file in the way
    Start start;
    start.run(dir.file("console"));
    EXPECT_TRUE(start.errors.isEmpty());
    EXPECT_EQ(Program::instance().reportPathFile, dir.file("ReportPath.ini"));
}

TEST(Program, OwnConfiguration)
{
    TempDir dir;
    Program &p = Program::instance();
    // The trailing slash is dropped, and the other paths are built inside that folder.
    p.setProgramFolder(dir.path() + "/");
    EXPECT_EQ(p.programFolder(), dir.path());
    EXPECT_EQ(p.configPath(), dir.file("console.conf"));
    EXPECT_EQ(p.settingsPath(), dir.file("ltSystem.Ini"));
    EXPECT_EQ(p.consoleDatabasePath(), dir.file("console.mdb"));
    EXPECT_EQ(p.placementFolder(), dir.file("Placement"));
    // Without console.conf, accessPassword and config return their defaults.
    EXPECT_EQ(p.accessPassword(), "quivermantle");
    EXPECT_EQ(p.config("Calculator", "galculator"), "galculator");

    QFile f(p.configPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Section and key names are read without regard to case, and spaces around '=' are trimmed.
    f.write("[Database]\nAccessPassword = s3cret\n[Console]\nCalculator=kcalc\n");
    f.close();
    EXPECT_EQ(p.accessPassword(), "s3cret");
    EXPECT_EQ(p.config("calculator", "galculator"), "kcalc");

    // With "/" as the program folder, paths do not get a doubled slash, and the root stays "/".
    p.setProgramFolder("/");
    EXPECT_EQ(p.settingsPath(), "/ltSystem.Ini");
    EXPECT_EQ(p.rootFolder(), "/");
}

TEST(Site, FolderFromOptionOrTheSettingOfAnOptInstallation)
{
    TempDir dir;
    // The lookup is given the two base folders, so the test can stand in for /opt and /etc/opt
    // inside a temporary folder.
    SiteLookup lookup{dir.path() + "/opt", dir.path() + "/etc/opt"};
    const QString installed = dir.path() + "/opt/lantuo-console/console/console";
    const QString setting = dir.path() + "/etc/opt/lantuo-console/site.conf";
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/etc/opt/lantuo-console"));
    // An executable inside opt/<name>/ maps to etc/opt/<name>/site.conf; an executable outside
    // opt, or directly in it, has no setting file.
    EXPECT_EQ(lookup.settingFileFor(installed), setting);
    EXPECT_EQ(lookup.settingFileFor(dir.path() + "/build/src/console"), "");
    EXPECT_EQ(lookup.settingFileFor(dir.path() + "/opt/console"), "");  // not inside a folder of /opt

    // No setting: no site, unless the option names one.
    EXPECT_EQ(lookup.folderFor(installed, ""), "");
    // A site named by the option is used even without a setting file, with its trailing slash
    // dropped.
    EXPECT_EQ(lookup.folderFor(installed, "/srv/second/"), "/srv/second");

    struct Case {
        const char *text;
        const char *folder;  // nullptr: refused with a message naming the setting file
    } cases[] = {
        {"[Site]\nFolder=/var/opt/lantuo-console\n", "/var/opt/lantuo-console"},
        {"# comment\n; comment\n[Site]\n  folder = /srv/站点一/ \n", "/srv/站点一"},
        {"[Site]\n", nullptr},
        {"[Site]\nFolder=relative/site\n", nullptr},
    };
    // The Folder key is matched in any case, and surrounding spaces and a trailing slash are
    // removed. A missing key or a relative folder throws an Error naming the setting file.
    for (const Case &c : cases) {
        writeBytes(setting, QByteArray(c.text));
        if (c.folder) {
            EXPECT_EQ(lookup.folderFor(installed, ""), QString::fromUtf8(c.folder)) << c.text;
            EXPECT_EQ(lookup.folderFor(dir.path() + "/build/src/console", ""), "");  // a build ignores it
        } else {
            try {
                lookup.folderFor(installed, "");
                ADD_FAILURE() << c.text;
            } catch (const Error &e) {
                EXPECT_TRUE(e.text().contains(setting)) << e.text().toStdString();
            }
        }
    }
    // The option is taken both as a separate argument and in "--site=" form; any other arguments
    // give an empty string.
    EXPECT_EQ(siteOption({"console", "--site", "/srv/a"}), "/srv/a");
    EXPECT_EQ(siteOption({"console", "--site=/srv/b"}), "/srv/b");
    EXPECT_EQ(siteOption({"console", "-style", "x"}), "");
}

TEST(Site, StartOnASiteKeepsTheProgramFilesByTheExecutableAndSharesWithTheGroup)
{
    TempDir dir;
    const QString site = dir.path() + "/site";
    const QString executable = dir.path() + "/opt/lantuo-console/console/console";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(executable).path()));

    Start missing;  // a site not made yet
    // When the site's console folder does not exist, the start reports one error naming it and
    // creates nothing, not even the site folder.
    prepareProgram(executable, [&](const QString &text) { missing.errors << text; }, site);
    ASSERT_EQ(missing.errors.size(), 1);
    EXPECT_TRUE(missing.errors[0].contains(site + "/console")) << missing.errors[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(site));

    ASSERT_TRUE(QDir().mkpath(site + "/console"));
    Start start;
    prepareProgram(executable, [&](const QString &text) { start.errors << text; }, site);
    EXPECT_TRUE(start.errors.isEmpty()) << start.errors.join("|").toStdString();
    const Program &p = Program::instance();
    // The program folder and the root come from the site, while the program files folder and its
    // root come from the executable.
    EXPECT_EQ(p.programFolder(), site + "/console");
    EXPECT_EQ(p.rootFolder(), site + "/");
    EXPECT_EQ(p.programFilesFolder(), QFileInfo(executable).path());
    EXPECT_EQ(p.programFilesRoot(), dir.path() + "/opt/lantuo-console/");
    EXPECT_EQ(p.reportPathFile, site + "/console/ReportPath.ini");
    // The settings file names the site's folders, and the operators of the group may write it.
    const QByteArray settings = readBytes(site + "/console/ltSystem.Ini");
    EXPECT_TRUE(settings.contains((site + "/system/template.mdb").toUtf8())) << settings.toStdString();
    // 0x0077 masks the group and other bits; only group read and write may be set, so the group's
    // operators can change the file.
    EXPECT_EQ(QFileInfo(site + "/console/ltSystem.Ini").permissions() & 0x0077, QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    EXPECT_TRUE(QFileInfo(site + "/console/Placement").isDir());
}
