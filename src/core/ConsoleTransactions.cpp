/*
 * Free functions keep at most one transaction open on the console connection, and
 * ConsoleTransaction wraps them so that leaving a scope without commit() rolls back.
 */
#include "core/ConsoleTransactions.h"

void beginConsoleTransaction(db::Connection &console)
{
    if (console.inTransaction())
        console.rollback();
    console.beginTransaction();
}

void commitConsoleTransaction(db::Connection &console)
{
    if (console.inTransaction())
        console.commit();
}

void rollbackConsoleTransaction(db::Connection &console)
{
    if (console.inTransaction())
        console.rollback();
}

ConsoleTransaction::ConsoleTransaction(db::Connection &console) : m_console(console)
{
    beginConsoleTransaction(m_console);
    m_open = true;
}

ConsoleTransaction::~ConsoleTransaction()
{
    if (!m_open)
        return;
    try {
        if (m_console.isOpen())
            rollbackConsoleTransaction(m_console);
    } catch (...) {
        // the connection is gone, and the transaction with it
    }
}

void ConsoleTransaction::commit()
{
    commitConsoleTransaction(m_console);
    // Cleared only after the commit returns, so a commit that throws leaves it set and the
    // destructor still rolls back.
    m_open = false;
}
