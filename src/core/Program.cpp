/*
 * Holds the values of one run in a single function-local static object and derives every
 * installation path from two optional folder overrides. Both overrides fall back to the
 * executable's folder. The path getters recompute on every call, so a later setProgramFolder or
 * setProgramFilesFolder changes every derived path at once. reset() puts the public values back to
 * their header defaults and closes the console connection. config() and accessPassword() read
 * console.conf anew on each call.
 */
#include "core/Program.h"

#include "core/AccessPasswordSetting.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

Program &Program::instance()
{
    // Constructed on the first call; the private constructor makes this the only instance.
    static Program program;
    return program;
}

void Program::reset()
{
    settingsFileName = QStringLiteral("ltSystem.Ini");
    reportPathFile.clear();
    currentOperator = {};
    permissions = {};
    exportFolder.clear();
    earliestDate = QDate(1900, 1, 1);
    screenSavePicture = QStringLiteral("screensave.jpg");
    backgroundPicture = QStringLiteral("title_kv.bmp");
    backgroundTileMode = QStringLiteral("Stretch");
    // The two folder overrides are left untouched, so a folder set before reset still applies
    // after it.
    m_console.close();
}

namespace {

QString inFolder(const QString &folder, const QString &name)
{
    // Avoids a doubled separator: "/a/" or "/a" with "x" both give "/a/x".
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString cleanedOrEmpty(const QString &folder)
{
    // An empty folder stays empty, which the getters read as "no override".
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

}  // namespace

QString Program::programFolderOf(const QString &executablePath)
{
    return QFileInfo(executablePath).absolutePath();
}

QString Program::rootFolderOf(const QString &programFolder)
{
    // Cleaning first drops a trailing "/": "/opt/app/bin/" becomes "/opt/app/bin", whose parent
    // "/opt/app" gets "/" appended; a parent of "/" already ends in one.
    const QString parent = QFileInfo(QDir::cleanPath(programFolder)).absolutePath();
    return parent.endsWith(u'/') ? parent : parent + u'/';
}

QString Program::programFolder() const
{
    if (!m_programFolder.isEmpty())
        return m_programFolder;
    // With no override this is derived from the running executable on every call.
    return programFolderOf(QCoreApplication::applicationFilePath());
}

void Program::setProgramFolder(const QString &folder)
{
    m_programFolder = cleanedOrEmpty(folder);
}

QString Program::inProgramFolder(const QString &name) const
{
    return inFolder(programFolder(), name);
}

QString Program::programFilesFolder() const
{
    return m_programFilesFolder.isEmpty() ? programFolder() : m_programFilesFolder;
}

void Program::setProgramFilesFolder(const QString &folder)
{
    m_programFilesFolder = cleanedOrEmpty(folder);
}

QString Program::inProgramFilesFolder(const QString &name) const
{
    return inFolder(programFilesFolder(), name);
}

QString Program::programFilesRoot() const
{
    return rootFolderOf(programFilesFolder());
}

QString Program::rootFolder() const
{
    return rootFolderOf(programFolder());
}

QString Program::settingsPath() const
{
    return inProgramFolder(settingsFileName);
}

QString Program::placementFolder() const
{
    return inProgramFolder(QStringLiteral("Placement"));
}

QString Program::consoleDatabasePath() const
{
    return inProgramFolder(QStringLiteral("console.mdb"));
}

QString Program::configPath() const
{
    return inProgramFolder(QStringLiteral("console.conf"));
}

QString Program::accessPassword() const
{
    return readAccessPasswordSetting(configPath());
}

QString Program::config(const QString &key, const QString &defaultValue) const
{
    // Reads key from the "Console" section, opening the file again on every call.
    return IniFile(configPath()).readString(QStringLiteral("Console"), key, defaultValue);
}
