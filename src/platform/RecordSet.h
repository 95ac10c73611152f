#pragma once

// Rows held in memory with a current row: the data sets of the grids and commands.

#include "platform/Db.h"

#include <QObject>
#include <functional>
#include <vector>

namespace db {

class RowStream;

// Rows held in memory with a current row, as the grids and the commands use them.
// DataSet fills it from a query, a chunk of rows at a time; MemTable is a table that
// lives only in memory.
//
// Rows not yet read are read when something needs them: recordCount(), last() and
// sortRows() read them all; next(), setRecNo(), hasRow(), value(row, ...) and locate()
// read as far as they need. A grid asks for more with fetchMore() as the user scrolls.
class RecordSet : public QObject {
    Q_OBJECT
public:
    explicit RecordSet(QObject *parent = nullptr);

    bool isOpen() const { return m_open; }
    const std::vector<Field> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;  // without regard to case; -1 when missing
    const Field &field(const QString &name) const;  // throws when missing

    // All rows: reads the rest first.
    int recordCount() const;
    bool isEmpty() const { return !hasRow(0); }
    // Whether row (from 0) exists, reading as far as it when needed.
    bool hasRow(int row) const;

    // Rows held so far, and reading more of them.
    int fetchedCount() const { return int(m_rows.size()); }
    virtual bool canFetchMore() const { return false; }
    int fetchMore(int count);  // rows added (at least one unless there are no more)
    void fetchAll();

    // Navigation; the position is the row number from 0, -1 when there is no row.
    void first();
    void last();
    void next();   // past the last row sets eof()
    void prior();  // before the first row sets bof()
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recNo() const { return m_row; }
    void setRecNo(int row);

    QVariant value(const QString &field) const;  // of the current row
    QVariant value(int row, int column) const;
    QString text(const QString &field) const;    // value as text; NULL gives ""
    void setValue(const QString &field, const QVariant &value);  // current row, in memory only
    void setValue(int row, int column, const QVariant &value);
    // Whether a value was changed in memory since the rows were read.
    bool isModified() const { return m_modified; }
    // Counts the times the rows were read anew (opened, re-read, cleared).
    int readCount() const { return m_readCount; }

    // Moves to the first row whose field begins with prefix; false (and the cursor
    // unchanged) when none does. Case-sensitive unless caseInsensitive.
    bool locate(const QString &field, const QString &prefix, bool caseInsensitive = false);

    // Reorders the rows (stable); the current row stays on the same record.
    void sortRows(const std::function<bool(const std::vector<QVariant> &, const std::vector<QVariant> &)> &less);
    // Puts the rows held back in the order they were read in (rows added since, after
    // them); the current row stays on the same record.
    void restoreReadOrder();

signals:
    void aboutToReset();
    void rowAboutToBeInserted(int row);
    void rowAboutToBeRemoved(int row);
    void reset();                        // fields or rows replaced
    void rowChanged(int row);            // values of one row changed
    void currentChanged(int row);        // the current row moved
    void rowInserted(int row);
    void rowRemoved(int row);
    void rowsAboutToBeFetched(int first, int last);  // rows read from the source are added
    void rowsFetched(int first, int last);

protected:
    // Reads up to count more rows from the source (fewer, or none, at its end).
    virtual std::vector<std::vector<QVariant>> readRows(int count);

    void replaceContent(std::vector<Field> fields, std::vector<std::vector<QVariant>> rows, bool open);
    void insertRowAt(int row, std::vector<QVariant> values);
    void removeRowAt(int row);
    void moveTo(int row);

private:
    bool m_open = false;
    std::vector<Field> m_fields;
    std::vector<std::vector<QVariant>> m_rows;
    std::vector<qint64> m_readOrder;  // per row: its place among the rows as they came
    qint64 m_nextReadOrder = 0;
    void reorder(const std::vector<size_t> &order);
    int m_row = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_modified = false;
    int m_readCount = 0;
};

// A query's rows. open() reads the first chunk; the rest are read as they are needed,
// from the query's cursor, which stays open until the data set is closed, re-read or
// has read the last row. Memory grows with the rows read, not the rows the query matches.
//
// Other statements may run on the same connection while the cursor is open (on
// PostgreSQL the cursor reads in batches from a cursor on the server, see
// pgQueryInBatches).
class DataSet : public RecordSet {
    Q_OBJECT
public:
    explicit DataSet(Connection *connection = nullptr, QObject *parent = nullptr);
    ~DataSet() override;

    void setConnection(Connection *connection) { m_connection = connection; }
    Connection *connection() const { return m_connection; }
    void setCommandText(const QString &sql);
    const QString &commandText() const { return m_commandText; }
    Params &params() { return m_params; }

    // A read that fails throws the engine's error and leaves the data set closed.
    void open();
    void close();
    void requery();  // re-runs the query; the cursor goes to the first row

    // When set, every read (open, requery) keeps only the rows it accepts, also those it
    // reads later; an exception it throws ends the read and reaches the caller (of open(),
    // requery(), or whatever read more rows). Setting another filter changes the next read.
    using RowFilter = std::function<bool(const std::vector<Field> &, const std::vector<QVariant> &)>;
    void setRowFilter(RowFilter filter) { m_filter = std::move(filter); }
    bool hasRowFilter() const { return bool(m_filter); }

    // A condition the engine applies before the row filter, so that fewer rows travel: a
    // WHERE over the query's result columns, with parameter values of its own (names
    // that the query does not use). It must keep every row the row filter accepts: the
    // row filter still decides. Like the row filter it is for the next read and stays
    // with the rows read since; an engine that refuses it gets the query without it.
    // Only a SELECT outside a transaction takes one.
    void setPrefilter(QString where, Params params);
    const QString &activePrefilter() const { return m_activeWhere.where; }  // "" when none

    // Orders the rows on the engine: re-runs the query wrapped in an ORDER BY of the given
    // result fields (true = descending; NULL sorts first ascending), with the row filter
    // of the present rows. False, with nothing changed, when the engine cannot do it: a
    // field that is not a plain, uniquely named result column of a sortable kind, a query
    // that is no SELECT, or values changed in memory. The order stays for requery() until
    // the command text changes or an empty list is given. An empty list reads the rows
    // again in the query's own order when they were read in one of the engine's (true);
    // otherwise (false) they came in the query's order and restoreReadOrder() puts them back.
    bool orderOnEngine(const std::vector<std::pair<QString, bool>> &keys);

    bool canFetchMore() const override { return bool(m_cursor) || m_pagedMore || m_resumeAt >= 0; }
    // Whether the rows held were read in an order given to orderOnEngine().
    bool readInEngineOrder() const { return m_rowsOrdered && !m_orderBy.isEmpty(); }

    // The rows past those read, for one reader that passes over them once, in order, and
    // keeps none (an export of every row): they come as fetchMore() would give them, a
    // chunk at a time, while the data set holds what it held and can read on as before.
    // Null when there is nothing more to read, or the query is no SELECT (read the rest
    // with fetchMore() then). A query's error or the row filter's exception is thrown by
    // this or by the stream's reads.
    std::unique_ptr<RowStream> streamRest();

    // A read of every row ahead, a chunk at a time (with progress): on a SQLite file the
    // rest then comes from one statement held open until endLongRead(), instead of a
    // statement per page that runs the query again; the file stays read-locked meanwhile.
    // endLongRead() lets the file go when rows are left (a cancelled read): later reads
    // go by pages again.
    void beginLongRead();
    void endLongRead();

    // Rows read at a time after the first screen, at first: later reads of a long walk
    // take more at a time (see readRows and pgQueryInBatches).
    static constexpr int chunkSize = 256;

protected:
    std::vector<std::vector<QVariant>> readRows(int count) override;

private:
    struct Where {
        QString where;
        Params params;
    };
    void read(RowFilter filter, Where where);
    // Reads the first rows from cursor, or from a cursor of its own on sql when null.
    void readFrom(std::unique_ptr<Cursor> cursor, const QString &sql, const Params &params, RowFilter filter);
    QString queryText(const Where &where) const;
    Connection *m_connection = nullptr;
    QString m_commandText;
    QString m_orderBy;  // " order by ..." applied on the engine; empty when none
    bool m_orderedByCommand = false;  // m_orderBy is the command text's own order
    QString m_underOrder;  // the command text m_orderBy applies to: without its own order when moved
    Params m_params;
    RowFilter m_filter;        // for the next read
    RowFilter m_activeFilter;  // of the rows read since the last open/requery
    Where m_where;             // prefilter for the next read
    Where m_activeWhere;       // of the rows read since the last open/requery
    Params m_readParams;       // of the query read: the query's and the prefilter's
    std::vector<Field> m_readFields;  // of the cursor
    bool m_rowsOrdered = false;  // the rows were read in m_orderBy's order
    std::unique_ptr<Cursor> m_cursor;
    // SQLite: an unfinished statement holds the file's shared lock, and every writer of
    // another connection (the business application's log, our own second connection)
    // would wait for it and fail. So after the first screen the query's cursor is let go,
    // and later rows are read by statements of their own that run to their end, each
    // taking up where the last one stopped.
    std::vector<std::vector<QVariant>> readPage(int limit);
    // The query read from row offset on (rows before it skipped), as a statement that
    // runs to its end; limit -1 for all.
    QString restText(qint64 offset, int limit) const;
    bool m_pagedMore = false;   // rows are still to be read page by page
    qint64 m_pagedOffset = 0;   // rows of the query read so far (kept or filtered out)
    qint64 m_readRowCount = 0;  // rows the query's cursor gave
    QString m_readText;         // the query read, for the pages and a resumed read
    // A stream took the query's cursor (see streamRest): the next read runs the query
    // again from this row of it; -1 when not.
    qint64 m_resumeAt = -1;
    // Inside beginLongRead() on a SQLite file: the page offset it began at and the rows
    // read then; -1 when not.
    qint64 m_longReadFrom = -1;
    qint64 m_longReadCounted = 0;
};

// Rows of a query read once, a chunk at a time, and not kept (see DataSet::streamRest).
class RowStream {
public:
    RowStream(std::unique_ptr<Cursor> cursor, std::vector<Field> fields, DataSet::RowFilter filter);
    // Replaces rows with up to count more rows that the row filter keeps, fewer only at
    // the end (none past it). The rows' storage is used again.
    void read(std::vector<std::vector<QVariant>> &rows, int count);

private:
    std::unique_ptr<Cursor> m_cursor;
    std::vector<Field> m_fields;
    DataSet::RowFilter m_filter;
};

// A table kept only in memory, with fields defined by the program. Text fields whose
// size is given in GBK bytes are cut to that width when stored.
class MemTable : public RecordSet {
    Q_OBJECT
public:
    explicit MemTable(QObject *parent = nullptr);

    void setFields(std::vector<Field> fields);  // opens the table empty
    void clear();
    void append(const std::vector<QVariant> &values);  // becomes the current row
    void removeCurrent();  // the cursor moves to the row that followed, or the new last
    void setValue(const QString &field, const QVariant &value);
};

}  // namespace db
