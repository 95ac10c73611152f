#pragma once

// Named parameters in statement texts: ":name" outside quotes and comments becomes the
// engine's numbered placeholder. The same name (without regard to case) used twice is
// one parameter. "::" (a PostgreSQL cast) is left alone.

#include <QString>
#include <QStringList>

namespace db::sqltext {

enum class Dialect { Sqlite, Postgres };

struct Translated {
    QString text;       // with "?N" (SQLite) or "$N" (PostgreSQL) in place of ":name"
    QStringList names;  // distinct names, in order of first appearance; N is index + 1
};

// For SQLite a carriage return that is not followed by a line feed also becomes a line
// feed outside literals, so that a "--" comment ends where the line does.
// With parameters false the text's ":name" pieces are left as they stand (scripts).
Translated translate(const QString &sql, Dialect dialect, bool parameters = true);

// Splits a script into statements at ";" outside quotes and comments; blank pieces
// are dropped.
QStringList splitStatements(const QString &script, Dialect dialect);

// True when the text's first word is one that changes the schema (create, alter, drop,
// truncate, ...), so cached statements may have to be prepared again.
bool changesSchema(const QString &sql);

}  // namespace db::sqltext
