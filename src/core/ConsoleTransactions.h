#pragma once

#include "platform/Db.h"

// Transactions on the console connection. At most one is open at a time, so beginning
// rolls back one that was forgotten; commit and rollback do nothing when none is open.
void beginConsoleTransaction(db::Connection &console);
void commitConsoleTransaction(db::Connection &console);
void rollbackConsoleTransaction(db::Connection &console);

// The console transactions as a scope guard: begins a console transaction, and rolls it
// back when left without commit() (a failed rollback after a lost connection is swallowed).
class ConsoleTransaction {
public:
    explicit ConsoleTransaction(db::Connection &console);
    ~ConsoleTransaction();
    ConsoleTransaction(const ConsoleTransaction &) = delete;
    ConsoleTransaction &operator=(const ConsoleTransaction &) = delete;

    void commit();

private:
    db::Connection &m_console;
    bool m_open = false;
};
