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
