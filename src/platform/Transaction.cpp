/*
 * Guarantees that a begun transaction or a set savepoint is ended on every path out of a block.
 * Each guard keeps in m_active whether it still owes an end. The destructor rolls back only while
 * that flag is set, and swallows any error. commit(), release() and rollback() clear the flag only
 * after the engine call returns, so a call that throws leaves the destructor to undo the work.
 */
#include "platform/Transaction.h"

#include "platform/Db.h"

namespace db {

Transaction::Transaction(Connection &connection) : m_connection(connection)
{
    begin();
}

Transaction::Transaction(Connection &connection, std::defer_lock_t) : m_connection(connection) {}

Transaction::~Transaction()
{
    if (!m_active)
        return;
    try {
        // The inTransaction() check keeps a transaction the engine has already ended from being
        // rolled back a second time.
        if (m_connection.isOpen() && m_connection.inTransaction())
            m_connection.rollback();
    } catch (...) {
        // the connection is gone; the server has dropped the transaction itself
    }
}

void Transaction::begin()
{
    m_connection.beginTransaction();
    m_active = true;
}

void Transaction::commit()
{
    m_connection.commit();
    m_active = false;
}

void Transaction::rollback()
{
    m_connection.rollback();
    m_active = false;
}

Savepoint::Savepoint(Connection &connection, const QString &name) : m_connection(connection), m_name(name)
{
    m_connection.savepoint(m_name);
    m_active = true;
}

Savepoint::~Savepoint()
{
    if (!m_active)
        return;
    try {
        if (m_connection.isOpen() && m_connection.inTransaction()) {
            // Rolling back to a savepoint leaves it defined, so it is then released to end it.
            m_connection.rollbackToSavepoint(m_name);
            m_connection.releaseSavepoint(m_name);
        }
    } catch (...) {
        // the connection is gone, and the transaction with it
    }
}

void Savepoint::release()
{
    m_connection.releaseSavepoint(m_name);
    m_active = false;
}

void Savepoint::rollback()
{
    m_connection.rollbackToSavepoint(m_name);
    m_connection.releaseSavepoint(m_name);
    m_active = false;
}

}  // namespace db
