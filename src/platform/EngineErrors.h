#pragma once

// An engine's error text with one Chinese line before it that says what the error means
// for the user, for the common cases (known by the engine's error code, never by its
// English words). Other errors keep the engine's text alone.

#include <QString>


namespace engineerror {

// SQLite's result code (primary or extended) and text.
QString sqlite(int code, const QString &engineText);
// A PostgreSQL error with its SQLSTATE (empty when the server sent none).
QString postgres(const QString &sqlState, const QString &engineText);
// A failed PostgreSQL login: usedPassword when the server was reached and asked for the
// password (libpq gives no SQLSTATE for it).
QString postgresConnect(bool usedPassword, const QString &engineText);
// An encrypted connection to server that could not be made: its certificate failed the
// check (verifying), or the server does not encrypt. Tells the rule of when a connection
// is encrypted and verified, and the settings that change it.
QString postgresEncryption(const QString &server, bool verifying, const QString &engineText);
// A statement that failed with no SQLSTATE because the connection to the server broke.
QString postgresLost(const QString &engineText);

}  // namespace engineerror
