#pragma once

// The Access database password setting: the one key of every Jet database of the system
// (the console database, the Access accounts, their backups and the templates). It lives
// in the program's own console.conf, section [Database], key AccessPassword; when the file
// or the key is missing the default applies. Never logged or shown.

#include <QString>

inline const QString DefaultAccessPassword = QStringLiteral("quivermantle");

// The key console.conf holds, the default when the file or the entry is missing.
QString readAccessPasswordSetting(const QString &configPath);

// A key the connection strings and console.conf can carry (no ";", GBK characters only).
// Throws Error, never showing the key.
void checkAccessPassword(const QString &key);

// A key other than the default is written, the file readable by its owner only; the
// default key erases the entry (a missing file then stays missing). Other settings in
// the file are kept. Throws Error.
void writeAccessPasswordSetting(const QString &configPath, const QString &key);
