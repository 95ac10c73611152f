#pragma once

// How values are read from and bound to SQLite statements (inside the SQLite engine).

#include "platform/Db.h"

#include <sqlite3.h>

namespace db::sqlitevalues {

QString columnText(sqlite3_stmt *st, int c);
// The value of column c of the current row, in the form the column's kind gives.
QVariant readColumn(sqlite3_stmt *st, int c, FieldKind kind);
// The same, except a well-formed text of a text column, which comes as a db::Utf8Text.
QVariant readColumnRaw(sqlite3_stmt *st, int c, FieldKind kind);
// Binds v to parameter index (from 1) in the form of the column it is written to or
// compared with (Unknown: by the value's own type). Returns SQLite's result code.
// A text already in UTF-8 is bound without a copy when keep or borrowed says who holds
// its bytes until the parameter is bound again or the statement ends: keep takes
// (shares) them; borrowed, v itself does.
int bindValue(sqlite3_stmt *st, int index, const QVariant &v, FieldKind target, QByteArray *keep = nullptr,
              bool borrowed = false);

}  // namespace db::sqlitevalues
