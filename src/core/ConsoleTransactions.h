#pragma once

#include "platform/Db.h"

// Transactions on the console connection. At most one is open at a time, so beginning
// rolls back one that was forgotten; commit and rollback do nothing when none is open.
void beginConsoleTransaction(db::Connection &console);
void commitConsoleTransaction(db::Connection &console);
void rollbackConsoleTransaction(db::Connection &console);
