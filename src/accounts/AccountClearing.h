#pragma once

#include "core/Settings.h"
#include "platform/Db.h"

#include <functional>

// Clearing of the business data ("清理") of the account in row, on the account
// connection: the clear table list emptied, running balances reset, the invoice
// numbering restarted at year and the running numbers of the cleared documents removed,
// all in one transaction; an Access file is compacted afterwards. confirmOperator is the
// operator password confirmation. Returns true when the data was cleared. A failing
// compaction throws Error with the compaction's text.
bool clearAccount(const AccountRecord &row, db::Connection &connection,
                  const std::function<bool()> &confirmOperator, int year);

// The business statements of clearing, run on an open connection inside the caller's
// transaction; throws Error with the driver's text at the first failing statement.
void runClearingStatements(db::Connection &connection, int year);
