#pragma once

// SQLCipher engine: the files that stand in for Access (Jet) databases.

#include "platform/DbEngine.h"

struct sqlite3;

namespace db {

// The column kind of a declared SQLite type ("VARCHAR(20)" -> WideText, size 20).
FieldKind sqliteKindFromDeclared(const QString &declared, int *size = nullptr);

// The live SQLite handle of a connection; throws Error when the connection is closed
// or is not a SQLite one.
sqlite3 *sqliteHandle(Connection &connection);

}  // namespace db
