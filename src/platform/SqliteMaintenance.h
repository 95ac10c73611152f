#pragma once

// Upkeep of the SQLCipher files that stand in for Access databases, beside the
// services of Db.h.

#include "platform/Db.h"

namespace db::sqlite {

// "ok", or the problems PRAGMA quick_check reports, one per line (no index comparison:
// fast on a large file).
QString quickCheck(Connection &connection);

// Compacts the open file in place under its own key (VACUUM): one atomic step, so the
// file keeps its identity, owner and mode, and other programs holding it open go on
// with the compacted content. Throws Error with the engine's text ("database is locked"
// while another connection writes).
void vacuum(Connection &connection);

// Sets the page cache of an open SQLite connection as PRAGMA cache_size takes it (pages
// when positive, kilobytes when negative) and returns the setting it had; does nothing
// and returns 0 on other engines. A copy that fills several indexes of a large table at
// once keeps them in memory so.
int setCacheSize(Connection &connection, int size);

}  // namespace db::sqlite
