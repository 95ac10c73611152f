#pragma once

#include "accounts/AccountWorkspace.h"
#include "core/Settings.h"
#include "core/TableCopy.h"

// The import command of the account manager ("引入"): after the operator's password is
// confirmed, every table of the account table list in the selected account is emptied
// and refilled from another account's file (an Access account file or a backup). The
// chosen file is opened on the account connection, the selected account on the second
// connection; both stay open afterwards. A file that is damaged or lacks a table of the
// list is refused before anything changes. The whole copy is one transaction of the
// account: a lost connection or a source that cannot be read ends it with one message,
// and the account stays as it was (also when the program is killed half way). True when
// the import was committed.
bool importAccount(const AccountRecord &row, AccountWorkspace &ws);

// How the import copies another account's tables into this one.
TableCopyOptions importCopyOptions();
