#pragma once

// How the table copy reads a source value for a destination column: by the destination
// column's kind, whatever the source column's kind.

#include "platform/Db.h"

#include <QVariant>
#include <optional>

namespace tablecopy {

enum class ReadAs { Text, Int32, Double, Currency, DateTime, Blob, Unchanged };

// The form for a destination column's kind; none for the kinds outside the conversion
// table (boolean, word, date only, ...), which the caller's options decide.
std::optional<ReadAs> readAsFor(db::FieldKind kind);

// Turns value into that form, in place: texts trimmed of blanks and control characters,
// a null read as empty text, 0 or 1899-12-30 00:00. Throws Error when it cannot be read
// so (a text that is not a number), leaving value as it was.
void convertValue(QVariant &value, ReadAs how);

}  // namespace tablecopy
