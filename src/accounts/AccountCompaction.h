#pragma once

#include "core/Settings.h"

#include <QString>

// Compacts an account's Access file in place under the Access database password, in the
// format the business application's own compaction writes. A failing compaction throws
// Error with its text (core/Compaction.h).
void compactAccountFile(const QString &path);

// Compaction ("压缩") of the Access file of row, after the operator agreed. Returns true
// when it was compacted; a failing compaction throws Error with its text.
bool compactAccount(const AccountRecord &row);
