#pragma once

// Scope guards for transactions and savepoints, so that no path out of a block (a
// return, a refusal, an exception) leaves one open.
//
//     db::Transaction transaction(connection);  // begins
//     ... statements ...
//     transaction.commit();                     // leaving without commit rolls back
//
// The rollback of a guard that was not committed swallows its own error: after a lost
// connection there is nothing left to undo (the server drops the transaction itself),
// and the error that ended the block is the one to report.

#include <QString>
#include <mutex>

namespace db {

class Connection;

class Transaction {
public:
    explicit Transaction(Connection &connection);              // begins now
    Transaction(Connection &connection, std::defer_lock_t);    // begins at begin()
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void begin();
    void commit();    // throws the engine's error; the guard then still rolls back
    void rollback();  // now, throwing the engine's error
    bool isActive() const { return m_active; }

private:
    Connection &m_connection;
    bool m_active = false;
};

// A savepoint inside the current transaction (on SQLite it may start one). Leaving
// without release() rolls back to it and releases it, so the transaction goes on without
// what was done since.
class Savepoint {
public:
    Savepoint(Connection &connection, const QString &name);  // sets it now
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;

    void release();   // keeps the work; throws the engine's error
    void rollback();  // undoes the work now and releases; throws the engine's error
    bool isActive() const { return m_active; }

private:
    Connection &m_connection;
    QString m_name;
    bool m_active = false;
};

}  // namespace db
