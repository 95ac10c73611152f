#pragma once

#include "accounts/AccountWorkspace.h"
#include "core/Settings.h"
#include "core/TableCopy.h"

#include <QString>

// The backup file the save dialog proposes for an account: in the configured backup
// folder (or the root folder's "backup" folder), named after the Access file with its
// extension turned into ".bck", or after the SQL Server account's name + ".bck".
QString proposedBackupFile(const AccountRecord &row);

// The backup command of the account manager ("备份"). An Access account's file is
// compacted and copied; a SQL Server account's tables are copied into a copy of the
// backup template, which is then compacted. The new file is written under a hidden name
// beside the chosen one and checked (integrity, and every table's row count equal to
// the account's) before it takes the chosen name and the backup is recorded: the time
// and path go into the row and into the settings file. Any failure leaves an older file
// of that name as it was; a lost connection or an unreadable account ends the backup
// with one message. Returns true when a backup was recorded. Compaction and copy
// failures are thrown as Error ("无法复制文件!" naming the file and the system's text);
// everything else is told to the user here. A SQL Server account is read from a standby
// when one is there if fromStandby or the account's ApplicationIntent=ReadOnly says so
// (the same snapshot and row-count check hold there).
bool backupAccount(AccountRecord &row, AccountWorkspace &ws, bool fromStandby = false);

// How the backup copies the account's tables into the backup file.
TableCopyOptions backupCopyOptions();
