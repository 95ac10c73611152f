#pragma once

// Another SQLCipher file attached to an open SQLite connection, and the expressions with
// which that connection's statements copy values between the two files the way the
// table copy converts them.

#include "platform/Db.h"

#include <atomic>
#include <functional>

namespace db::sqlite {

// The file at path, opened with password for reading only, attached to connection
// under schema for as long as this lives; detached again also when the work that used it failed. SQLite
// attaches and detaches only outside a transaction: make this before the connection's
// transaction begins and let it go after that ended. Throws Error with the engine's
// text (a missing file, a wrong key, a transaction in progress).
class AttachedFile {
public:
    AttachedFile(Connection &connection, const QString &path, const QString &password, const QString &schema);
    ~AttachedFile();
    AttachedFile(const AttachedFile &) = delete;
    AttachedFile &operator=(const AttachedFile &) = delete;

    const QString &schema() const { return m_schema; }

private:
    Connection &m_connection;
    QString m_schema;
};

// An expression over column (as SQL text) of a source column of kind that gives the
// value the table copy writes into a destination column of the same kind, where the
// stored value has the form this program writes: a text in UTF-8 (trimmed of blanks
// and control characters), a whole number that fits 32 bits, a number, money as whole
// ten-thousandths, a date-time "yyyy-MM-dd hh:mm:ss[.zzz]", a blob; a null becomes what
// the copy makes of it. Any other value fails the statement, so that the caller can
// copy those rows one by one instead. Two kinds with the same expression are read and
// converted alike. Empty for a kind without such a form.
QString copiedValueSql(FieldKind kind, const QString &column);

// An expression over column of a source column of kind: 1 where copiedValueSql gives
// the stored value itself (the value may go over as it is stored), 0 where it gives
// another value or fails. Empty where copiedValueSql is.
QString keptValueSql(FieldKind kind, const QString &column);

// The column of table in the file attached as schema ("main" for the connection's own)
// that is another name for its rowid (the one primary key column declared INTEGER), or
// an empty text. Throws Error with the engine's text.
QString rowidColumn(Connection &connection, const QString &schema, const QString &table);

// Runs statement, an INSERT ... SELECT * from a table of the same shape (SQLite then
// moves the stored records and index entries as they are), and calls progress now and
// then on this thread with about how many of expectedRows it has moved so far: one
// statement tells nothing more until it ends. Returns the rows inserted; throws Error
// as Connection::execute does.
int moveRecords(Connection &connection, const QString &statement, qint64 expectedRows,
                const std::function<void(qint64 rows)> &progress);

// True when query, which only reads, gives a row. Setting cancel, from any thread, ends
// it early with Error.
bool anyRow(Connection &connection, const QString &query, const std::atomic<bool> &cancel);

}  // namespace db::sqlite
