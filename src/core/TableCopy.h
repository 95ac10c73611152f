#pragma once

#include "platform/Db.h"
#include "platform/UiServices.h"

#include <QElapsedTimer>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

// How a caller's copy differs from the others (the backup, the import and the server
// account wizard each fill their own).
struct TableCopyOptions {
    // The row counter's text: prefix, the counter in decimal, suffix.
    QString counterPrefix{};
    QString counterSuffix{};
    // A failed row shows the driver's text, followed by a carriage return when set.
    bool rowFailureEndsWithCr = false;
    // A failed table shows the driver's text when set; otherwise it is skipped silently.
    bool showTableFailures = true;
    // A destination column of a kind outside the conversion table (boolean, word, date
    // only, ...) receives the source value unchanged when set, otherwise its default.
    bool otherKindsUnchanged = false;
    // The table a list entry names; an empty result skips the entry (it still counts on
    // the table gauge). Unset: the entry itself.
    std::function<QString(const QString &entry)> tableOf{};
    // A source table that cannot be read while the source still answers is reported as
    // a failed table and skipped when set; otherwise it ends the copy (CopyAborted).
    bool missingSourceSkipped = false;
    // The insert statement carries a carriage return between ")" and " values (".
    bool lineBreakBeforeValues = false;
};

// The copy cannot go on: the source cannot be read (a lost connection, a damaged file,
// a missing table of the backup or the import) or the destination is lost. The table
// in hand is rolled back; carries the engine's text.
class CopyAborted : public Error {
public:
    using Error::Error;
};

// Copies whole tables from one open connection to another: each destination table is
// emptied, then every source row is inserted, columns matched by exact name in the
// destination's order and values converted by the destination column's kind. A failed
// row or table is reported (as the options say) and skipped; the rest goes on.
//
// The copy runs as two stages: a reader thread that owns the source connection while a
// table is read (it reads the rows, converts each value and hands them over in batches
// through a bounded queue), and the writer on the calling thread, which owns the
// destination connection and the window: it inserts, reports failures in row order,
// shows progress and lets window messages through. Neither connection is used by two
// threads at once; the caller must not touch the source while run() runs. Into SQLite
// the next table's reader starts while the table in hand is kept.
//
// Progress goes to a wait window: level 0 counts tables, level 1 counts the rows of the
// current table and carries the running counter text. The window is repainted every
// 50 ms while rows are copied and after each table.
//
// When the destination is in a transaction when the copy starts (the import holds one
// for the whole command), each table is a savepoint of it, and a failed table is rolled
// back to it; otherwise each table is a transaction of its own. A row that cannot be
// read from the source, or a source table that cannot be read (unless the options skip
// it), throws CopyAborted.
//
// For speed each table's insert is prepared once. On PostgreSQL rows go in a batch at a
// time by COPY, each batch under a savepoint; a batch that fails is rolled back to its
// savepoint and its rows are inserted one by one, each under a savepoint of its own, so
// exactly the failing rows are reported and skipped (SQLite keeps its transaction after
// a failed statement, so there rows go in one by one without savepoints). The emptying
// of a table is kept when only rows fail.
namespace tablecopy {
class AttachedTable;
class ValueChecks;
}

class TableCopy {
public:
    TableCopy(db::Connection &source, db::Connection &destination, TableCopyOptions options);
    ~TableCopy();

    void run(const QStringList &tables, WaitWindow &progress);

    // Rows copied over all tables so far (a failed row is not counted).
    int rowCounter() const { return m_counter; }
    // Of those, the rows the engine moved itself from an attached source.
    int rowsMovedByEngine() const { return m_movedByEngine; }

    // Asks a running copy to end after the rows in hand (the rows already read are
    // inserted and kept); checked whenever the copy lets window messages through.
    void requestStop() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }

    // Rows gathered before they are inserted (on PostgreSQL: rows per COPY); 0 chooses
    // by engine and column count.
    void setBatchRows(int rows) { m_batchRows = rows; }
    // Rows the reader hands over at a time and batches the queue holds (tests).
    void setQueue(int rowsPerBatch, int batches)
    {
        m_handOverRows = rowsPerBatch;
        m_queueBatches = batches;
    }
    // How often the window is updated, repainted and lets messages through.
    void setRefreshInterval(int milliseconds) { m_refreshMs = milliseconds; }

    // Both are SQLite files and the source file is attached to the destination's
    // connection as schema (db::sqlite::AttachedFile): a table of the destination's
    // columns whose values are all stored as the copy writes them goes over whole by one
    // INSERT ... SELECT, the engine moving its stored records (their check runs through
    // the source connection on a thread of its own, table after table ahead of the
    // copy). Another table whose columns the engine can move as they are stored goes
    // over by INSERT ... SELECT, chunkRows rows a statement, and a chunk that fails is
    // copied row by row, with the same outcome for every row as the copy that reads and
    // inserts each row. A stop ends the copy after the chunk or the whole table in hand.
    //
    // Such a table of up to rowsWithIndexesInPlace rows keeps its plain indexes in place:
    // their pages stay in the page cache, while making them again afterwards reads the
    // whole table back once for each index. The indexes of larger tables, inserted into
    // in no order, would no longer fit the cache: they are set aside and made again.
    void setAttachedSource(const QString &schema, int chunkRows = 4096, qlonglong rowsWithIndexesInPlace = 262144)
    {
        m_attachedSource = schema;
        m_chunkRows = chunkRows;
        m_rowsWithIndexesInPlace = rowsWithIndexesInPlace;
    }

    // The table the wizard fills for a worksheet name of the script workbook: empty for
    // a view's worksheet (name ending in "view$"), otherwise the name without its last
    // character.
    static QString tableOfWorksheet(const QString &worksheet);

private:
    class TableScope;
    struct ReaderAhead;
    void copyTable(const QString &table, const QString &nextTable, ReaderAhead &ahead, WaitWindow &progress);
    void startReaderAhead(const QString &table, ReaderAhead &ahead);
    bool copyAttached(const QString &table, const QString &sqlTable, const std::vector<db::Field> &destinationFields,
                      TableScope &scope, WaitWindow &progress);
    bool moveWhole(tablecopy::AttachedTable &attached, TableScope &scope, WaitWindow &progress);
    QString destinationTable(const QString &table) const;
    std::vector<db::Field> destinationFieldsOf(const QString &table);
    void reportRowFailure(const QString &errorText);
    void reportTableFailure(const QString &errorText);
    QString counterText() const;
    void showProgress(WaitWindow &progress, int tableRows);
    // Updates the window and lets messages through when the interval has passed.
    void refresh(WaitWindow &progress, int tableRows);
    int untilRefresh() const;

    db::Connection &m_source;
    db::Connection &m_destination;
    TableCopyOptions m_options;
    int m_counter = 0;
    int m_movedByEngine = 0;
    int m_batchRows = 0;
    int m_handOverRows = 256;
    int m_queueBatches = 32;
    int m_refreshMs = 50;
    bool m_stopRequested = false;
    QString m_attachedSource;
    std::unique_ptr<tablecopy::ValueChecks> m_checks;  // while run() copies from an attached source
    int m_chunkRows = 4096;
    qlonglong m_rowsWithIndexesInPlace = 262144;
    QElapsedTimer m_sinceRefresh;
};
