#pragma once

// The SQLCipher files themselves (inside the SQLite engine): opening and keying a
// handle, and the files this program has open.

#include <QString>
#include <sqlite3.h>

namespace db::sqlitefiles {

// The key under which a file counts as open: its canonical path.
QString keyOf(const QString &path);
void noteOpened(const QString &key);
void noteClosed(const QString &key);

// SQLite's text of the last error on db, with the line that says what it means for the user
// (engineerror::sqlite). A full disk or a failed read or write names the
// database file first ("FILE: database or disk is full"): the engine's text does not.
QString errorText(sqlite3 *db);
// Runs sql on db; throws Error with SQLite's text.
void execOn(sqlite3 *db, const char *sql);
// Keys an opened handle (nothing for an empty password) with the cipher settings the
// files are written with.
void keyHandle(sqlite3 *db, const QString &password);
// Makes the functions of sqlite::copiedValueSql known to a handle.
void registerCopyFunctions(sqlite3 *db);
// Makes the users' order of texts known to a handle as the collation
// textorder::sqliteCollation.
void registerTextOrder(sqlite3 *db);
// Opens (or creates) the file and checks the key by reading it; readOnly opens it
// without the right to write (never created).
sqlite3 *openHandle(const QString &path, const QString &password, bool create, bool readOnly = false);

}  // namespace db::sqlitefiles
