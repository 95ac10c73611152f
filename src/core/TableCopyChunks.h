#pragma once

// The table copy between two SQLite files, the source attached to the destination's
// connection. A table of the destination's columns whose values are all stored as the
// copy writes them (a check reads it first) goes over whole, the engine moving its
// stored records and index entries. Otherwise rows go over a chunk at a time by one
// INSERT ... SELECT in rowid order, the engine converting the values. A chunk whose
// statement fails (a value the copy refuses, a row the destination refuses) is undone and
// copied row by row instead, so that every row meets the same fate as in the copy that
// reads and inserts each row.

#include "core/CopyReader.h"
#include "platform/Db.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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
    // The source has the destination's columns, by the same names in the same order.
    bool sameColumns() const { return !m_moveWhole.isEmpty(); }
    // The destination columns that get values, and how the source's "select *" gives them.
    const ColumnPlan &plan() const { return m_plan; }

    // The next chunk of at most rows rows after the last one; false when none is left.
    // Throws Error when the source cannot be read.
    bool next(int rows, Chunk &chunk);
    // Inserts the chunk's rows with one statement; false when that failed, which then
    // changed nothing. Throws Error when the destination gave up its transaction.
    //
    // The statement runs without a savepoint of its own and stops at the first row that
    // fails, keeping the rows before it (INSERT OR FAIL); those are then deleted again.
    // They are the rows above the table's last rowid before the chunk: each row inserted
    // gets a higher rowid than the rows before it, since the table was emptied and filled
    // in the source's rowid order, and a row whose own rowid (from the column that names
    // it) would not be higher is left out of the statement and so fails the chunk. A
    // savepoint would copy every index page the chunk touches into its journal, which
    // makes keeping the indexes in place dearer than making them again.
    bool insert(const Chunk &chunk);
    // The chunk's source rows in rowid order, all columns, for copying them one by one.
    std::unique_ptr<db::Cursor> rows(const Chunk &chunk);

    // Moves all the source's stored rows with one statement (sameColumns() only, and
    // only for values that go over as they are stored), calling progress now and then on
    // this thread with about how many are in. Gives the rows moved, or none when the
    // statement failed, which then changed nothing. Throws Error when the destination
    // gave up its transaction.
    std::optional<int> moveWhole(const std::function<void(qint64 rows)> &progress);

private:
    AttachedTable(db::Connection &destination) : m_destination(destination) {}

    db::Connection &m_destination;
    QString m_source;  // schema.table, as it goes into statements
    ColumnPlan m_plan;
    qlonglong m_sourceRows = 0;
    qlonglong m_nextFirst = 0;
    bool m_done = false;
    QString m_target;  // main.table
    // triggers may write elsewhere: a savepoint undoes a failed chunk, not its rowids
    bool m_undoInSavepoint = false;
    QString m_insert;
    QString m_moveWhole;
};

// The checks whether all of a source table's values go over as they are stored, table
// after table in the copy's order, on a thread of its own through the source file's own
// connection: they run ahead of the copy, which writes the tables before meanwhile.
// The thread uses the connection until pause() or the end.
class ValueChecks {
public:
    ValueChecks(db::Connection &source, QStringList tables);
    ~ValueChecks();
    ValueChecks(const ValueChecks &) = delete;
    ValueChecks &operator=(const ValueChecks &) = delete;

    // The table's answer, waiting at most timeout for it; none yet when the wait ends.
    // False also when a column is of a kind the engine cannot move or the source could
    // not be read. Paused checks start again from the first table without an answer.
    std::optional<bool> answer(const QString &table, std::chrono::milliseconds timeout);
    // Ends the thread, dropping the check in hand: the source connection is free.
    void pause();

private:
    void checkTables();

    db::Connection &m_source;
    const QStringList m_tables;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::map<QString, bool> m_answers;
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};

}  // namespace tablecopy
