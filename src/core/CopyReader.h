#pragma once

// The reading stage of the table copy: a thread that owns the source connection while it
// reads one table, converts each value for its destination column and hands the rows
// over in batches through a bounded queue, in row order.

#include "core/CopyValues.h"
#include "platform/Db.h"

#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tablecopy {

// A table name as it goes into statements: bare when it is a plain name (so the engine
// matches it as it would any unquoted name); anything else quoted, so that it can only
// ever name a table.
QString tableForSql(const db::Connection &connection, const QString &table);

// The destination columns that get values, in the destination's order, each with the
// source column of exactly the same name and the form its value is read in.
struct ColumnPlan {
    struct Column {
        int source;  // index in the source's fields
        ReadAs how;
    };
    std::vector<Column> columns;
    QStringList names;     // the destination names of columns
    bool matched = false;  // some column has the same name in the source, also when none gets a value
};

// otherKindsUnchanged: a destination column of a kind outside the conversion table gets
// the source value as it is; otherwise it is left out (its default).
ColumnPlan planColumns(const std::vector<db::Field> &sourceFields, const std::vector<db::Field> &destinationFields,
                       bool otherKindsUnchanged);

// The values of the cursor's current row as the plan takes them, into row (one per
// column), as the source gives them.
void fetchRow(const db::Cursor &cursor, const ColumnPlan &plan, QVariant *row);
// Converts a fetched row in place, each value into its column's form. Throws Error when
// a value cannot be read so (the row fails).
void convertRow(const ColumnPlan &plan, QVariant *row);

// Rows handed over at once. Row r's values are values[r * columns ...]; a row whose
// value could not be converted has its error text in failures (and no values to use).
struct Batch {
    int rows = 0;
    std::vector<QVariant> values;
    std::vector<std::pair<int, QString>> failures;  // (row, text), rows ascending
};

// What the reader says, in this order: Opened or OpenFailed first; after Opened any
// number of Rows, then Finished (all read, or stopped) or ReadFailed.
struct Handover {
    enum Kind { Opened, OpenFailed, Rows, Finished, ReadFailed };
    Kind kind = Finished;
    Batch batch;          // Rows
    QString text;         // OpenFailed, ReadFailed: the engine's text
    bool sourceAlive = true;  // OpenFailed: the source still answers (only the table is missing)
    // Opened: the destination columns that get values, in the destination's order (a
    // row's values follow it); matched is set when any column has the same name in the
    // source, also when none of them gets a value; rows is the source's row count.
    QStringList columns;
    bool matched = false;
    qlonglong rows = 0;
};

class SourceReader {
public:
    // Starts reading table from source. otherKindsUnchanged: a destination column of a
    // kind outside the conversion table gets the source value as it is; otherwise it is
    // left out (its default).
    SourceReader(db::Connection &source, const QString &table, std::vector<db::Field> destinationFields,
                 bool otherKindsUnchanged, int rowsPerBatch, int queueBatches);
    // Stops the reader (when still running) and waits for its thread.
    ~SourceReader();
    SourceReader(const SourceReader &) = delete;
    SourceReader &operator=(const SourceReader &) = delete;

    // The next handover; false when none came within wait.
    bool take(Handover &out, std::chrono::milliseconds wait);
    // Ends the reading after the row in hand; what was read is still handed over.
    void stop();
    // Gives back a batch the writer is done with: its values are freed on the reader's
    // thread, off the writer's, and its room is used again.
    void recycle(Batch &&batch);

private:
    void read();
    // Queues one handover; waits while the queue is full. False when the reader is
    // abandoned (the writer has gone).
    bool hand(Handover &&item);
    // An empty batch with room for a batch of rows, a given back one where there is.
    Batch emptyBatch(size_t width);

    db::Connection &m_source;
    QString m_table;
    std::vector<db::Field> m_destinationFields;
    bool m_otherKindsUnchanged;
    int m_rowsPerBatch;
    size_t m_queueBatches;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Handover> m_queue;
    std::vector<Batch> m_spent;  // given back by the writer
    bool m_abandoned = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace tablecopy
