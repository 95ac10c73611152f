#pragma once

#include "platform/Db.h"

#include <QStringList>

namespace db::sqlite {

// Drops the plain indexes of table in the connection's main file (those neither unique
// nor made by a constraint) and returns the statements that make them again. A table
// filled first and indexed after sorts each index once instead of inserting into it row
// by row; uniqueness is still checked as each row goes in. Inside a transaction the
// drops are undone with it. Throws Error with the engine's text.
QStringList dropPlainIndexes(Connection &connection, const QString &table);

}  // namespace db::sqlite
