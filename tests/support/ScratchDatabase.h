#pragma once

#include "platform/Db.h"
#include "support/TestEnv.h"

// Opens connection on a database of the engine that holds what the engine's script made:
// on PostgreSQL a database made once per test program and name, on SQLite a new keyed file
// in dir. False when the private server is missing (the test has then failed or skipped).
bool openScratchDatabase(db::Connection &connection, db::Engine engine, const TempDir &dir, const QString &name,
                         const QString &postgresScript, const QString &sqliteScript);
