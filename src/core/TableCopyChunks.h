#pragma once

// The table copy between two SQLite files, the source attached to the destination's
// connection: rows go over a chunk at a time by one INSERT ... SELECT in rowid order,
// the engine moving the values itself. A chunk whose statement fails (a value in a form
// that needs converting, a row the destination refuses) is copied row by row instead,
// so that every row meets the same fate as in the copy that reads and inserts each row.

#include "core/CopyReader.h"
#include "platform/Db.h"

#include <memory>

namespace tablecopy {

// Rowids of the source, both ends included, and the number of rows between them.
struct Chunk {
    qlonglong first = 0;
    qlonglong last = 0;
    int rows = 0;
};

class AttachedTable {
public:
    // The copy of table from the file attached as schema, or none when the table cannot
    // go so: a column whose source and destination kinds are read in different forms or
    // have no stored form the engine can move, no column that gets a value, a source
    // table that is missing or has no rowids.
    static std::unique_ptr<AttachedTable> open(db::Connection &destination, const QString &schema,
                                               const QString &table, const std::vector<db::Field> &destinationFields,
                                               bool otherKindsUnchanged);

    qlonglong sourceRows() const { return m_sourceRows; }
    // The destination columns that get values, and how the source's "select *" gives them.
    const ColumnPlan &plan() const { return m_plan; }

    // The next chunk of at most rows rows after the last one; false when none is left.
    // Throws Error when the source cannot be read.
    bool next(int rows, Chunk &chunk);
    // Inserts the chunk's rows with one statement; false when that failed, which then
    // changed nothing. Throws Error when the destination gave up its transaction.
    bool insert(const Chunk &chunk);
    // The chunk's source rows in rowid order, all columns, for copying them one by one.
    std::unique_ptr<db::Cursor> rows(const Chunk &chunk);

private:
    AttachedTable(db::Connection &destination) : m_destination(destination) {}

    db::Connection &m_destination;
    QString m_source;  // schema.table, as it goes into statements
    ColumnPlan m_plan;
    qlonglong m_sourceRows = 0;
    qlonglong m_nextFirst = 0;
    bool m_done = false;
    QString m_insert;
};

}  // namespace tablecopy
