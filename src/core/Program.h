#pragma once

#include "platform/Db.h"

#include <QDate>
#include <QString>

// Who is logged in. An empty code means nobody is.
struct CurrentOperator {
    QString code;
    QString fullName;
    QString verifier;
};

struct PermissionFlags {
    bool gridExport = true;
    bool gridPrint = true;
    bool reportDesign = true;
    bool reportLoad = true;
};

// The program-wide values of one run, set once at start (only the current operator
// changes later), and the console connection that the console database is opened on.
class Program {
public:
    static Program &instance();

    // Sets every value to its initial value and closes the console connection.
    void reset();

    // The folder of the running executable, without a trailing separator. Tests point
    // it elsewhere with setProgramFolder.
    QString programFolder() const;
    void setProgramFolder(const QString &folder);
    // The program folder's parent, ending in a separator ("/" for a folder below "/").
    QString rootFolder() const;
    // The same rules for any path: the folder of an executable, the root of a program folder.
    static QString programFolderOf(const QString &executablePath);
    static QString rootFolderOf(const QString &programFolder);
    QString settingsPath() const;   // program folder + "/ltSystem.Ini"
    QString placementFolder() const;  // program folder + "/Placement"
    QString consoleDatabasePath() const;  // program folder + "/console.mdb"
    QString inProgramFolder(const QString &name) const;  // program folder + "/" + name

    // Where the program's own read-only files are (SQL.XLS, Lantuo.gif): the program folder
    // unless set apart. An installed package sets it to the folder of the executable, apart
    // from the site that holds the settings and the databases.
    QString programFilesFolder() const;
    void setProgramFilesFolder(const QString &folder);
    QString inProgramFilesFolder(const QString &name) const;  // program files folder + "/" + name
    // The program files folder's parent, ending in a separator; holds help/.
    QString programFilesRoot() const;

    // The program's own configuration file (not shared with the business application):
    // program folder + "/console.conf". Holds the Access database password setting and
    // the desktop settings (calculator, home page, ...).
    QString configPath() const;
    // The Access database password setting of this installation (core/AccessPasswordSetting.h).
    QString accessPassword() const;
    // Other settings of console.conf, with their defaults when missing.
    QString config(const QString &key, const QString &defaultValue) const;

    QString settingsFileName = QStringLiteral("ltSystem.Ini");
    // Set by the start sequence to program folder + "/ReportPath.ini"; stays empty for
    // the run when an earlier step of the start sequence fails.
    QString reportPathFile;
    CurrentOperator currentOperator;
    PermissionFlags permissions;
    QString exportFolder;
    QDate earliestDate{1900, 1, 1};
    QString screenSavePicture = QStringLiteral("screensave.jpg");
    QString backgroundPicture = QStringLiteral("title_kv.bmp");
    QString backgroundTileMode = QStringLiteral("Stretch");

    db::Connection &consoleConnection() { return m_console; }

private:
    Program() = default;
    QString m_programFolder;
    QString m_programFilesFolder;
    db::Connection m_console;
};
