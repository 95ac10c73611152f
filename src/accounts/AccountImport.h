#pragma once

#include "accounts/AccountWorkspace.h"
#include "core/Settings.h"

// The import command of the account manager ("引入"): after the operator's password is
// confirmed, every table of the account table list in the selected account is emptied
// and refilled from another account's file (an Access account file or a backup). The
// chosen file is opened on the account connection, the selected account on the second
// connection; both stay open afterwards.
void importAccount(const AccountRecord &row, AccountWorkspace &ws);
