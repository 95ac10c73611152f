#pragma once

#include <QString>

// Where an installed program keeps what changes (the settings file, console.conf, the
// console database, layouts, accounts, backups): its site, a folder laid out as
// scripts/make-installation lays out an installation, without the program itself.
//
// A program installed under /opt/NAME/ finds its site in /etc/opt/NAME/site.conf
// (Folder=/var/opt/NAME); --site DIR chooses another, so that one machine can hold
// several sites. A program anywhere else has no site unless --site is given: the folder of
// its executable is the program folder, as in a laid-out installation.
struct SiteLookup {
    QString optRoot = QStringLiteral("/opt");
    QString etcRoot = QStringLiteral("/etc/opt");

    // The setting file of a program installed under optRoot; empty elsewhere.
    QString settingFileFor(const QString &executablePath) const;
    // The site folder (cleaned, absolute), or empty for none. Throws Error when the
    // setting file exists but cannot be read or names no folder.
    QString folderFor(const QString &executablePath, const QString &siteOption) const;
};

// "--site DIR" or "--site=DIR" among a program's arguments; empty when not given.
QString siteOption(const QStringList &arguments);
