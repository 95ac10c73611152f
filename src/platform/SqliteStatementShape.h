#pragma once

// The shape of a statement for the SQLite engine: which column each parameter goes to.

#include "platform/Db.h"

#include <QHash>
#include <vector>

namespace db::sqliteshape {

// The kinds of the columns of each table, by lower-case table and column names.
using TableColumns = QHash<QString, QHash<QString, FieldKind>>;

// For each of the count parameters of sql (numbered as in its text), the kind of the
// column it is written to or compared with where the text shows it; Unknown otherwise.
std::vector<FieldKind> parameterTargets(const QString &sql, int count, const TableColumns &known);

}  // namespace db::sqliteshape
