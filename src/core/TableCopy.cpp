#include "core/TableCopy.h"

#include "core/CopyReader.h"
#include "core/RowInserter.h"
#include "core/TableCopyChunks.h"
#include "platform/SqliteIndexes.h"
#include "platform/SqliteMaintenance.h"
#include "platform/Transaction.h"

#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

using tablecopy::AttachedTable;
using tablecopy::Handover;
using tablecopy::RowInserter;
using tablecopy::SourceReader;
using tablecopy::TableBroken;
using tablecopy::ValueChecks;

TableCopy::TableCopy(db::Connection &source, db::Connection &destination, TableCopyOptions options)
    : m_source(source), m_destination(destination), m_options(std::move(options))
{
}

TableCopy::~TableCopy() = default;

QString TableCopy::tableOfWorksheet(const QString &worksheet)
{
    if (worksheet.isEmpty() || worksheet.endsWith(QStringLiteral("view$")))
        return {};
    return worksheet.chopped(1);
}

namespace {

// The indexes of a large table are filled row by row, not in their order: with SQLite's
// small default page cache their pages would be written out and read back again and
// again. 32 MB hold the indexes of an account's largest tables.
class LargerCache {
public:
    explicit LargerCache(db::Connection &connection) : m_connection(connection)
    {
        try {
            if (connection.engine() == db::Engine::Sqlite)
                m_previous = db::sqlite::setCacheSize(connection, -32768);
        } catch (const Error &) {  // a lost connection shows itself at the first table
        }
    }
    ~LargerCache()
    {
        if (m_previous == 0)
            return;
        try {
            db::sqlite::setCacheSize(m_connection, m_previous);
        } catch (const Error &) {
        }
    }

private:
    db::Connection &m_connection;
    int m_previous = 0;
};

}  // namespace

// The next table's reader, started while the writer still finishes the table before it.
struct TableCopy::ReaderAhead {
    QString table;
    std::unique_ptr<SourceReader> reader;
};

void TableCopy::run(const QStringList &tables, WaitWindow &progress)
{
    LargerCache cache(m_destination);
    QStringList names;
    for (const QString &entry : tables)
        names << (m_options.tableOf ? m_options.tableOf(entry) : entry);
    ReaderAhead ahead;  // ends (its thread joined) however run() ends
    if (!m_attachedSource.isEmpty()) {
        QStringList checked;
        for (const QString &name : names)
            if (!name.isEmpty())
                checked << name;
        m_checks = std::make_unique<ValueChecks>(m_source, checked);
    }
    const auto endChecks = qScopeGuard([this] { m_checks.reset(); });  // the source is the caller's again
    m_counter = 0;
    m_movedByEngine = 0;
    m_stopRequested = false;
    progress.setRange(0, int(tables.size()));
    progress.setValue(0, 0);
    m_sinceRefresh.start();

    for (qsizetype index = 0; index < names.size(); ++index) {
        if (!names[index].isEmpty()) {
            QString nextTable;
            for (qsizetype later = index + 1; later < names.size() && nextTable.isEmpty(); ++later)
                nextTable = names[later];
            copyTable(names[index], nextTable, ahead, progress);
        }
        progress.setValue(0, int(index + 1));
        progress.repaint();
        ui().processEvents();
        m_sinceRefresh.restart();
        if (m_stopRequested)
            break;
    }
}

namespace {

const QString kTableSavepoint = QStringLiteral("table_copy_table");

}  // namespace

// The table's own transaction, or its savepoint inside the caller's: leaving without
// keep() undoes the table, whatever the way out.
class TableCopy::TableScope {
public:
    explicit TableScope(db::Connection &destination) : m_destination(destination)
    {
        try {
            if (destination.inTransaction())
                m_savepoint.emplace(destination, kTableSavepoint);
            else
                m_transaction.emplace(destination);
        } catch (const Error &e) {
            throw CopyAborted(e.text());
        }
    }
    // Undoes the table now; a destination that cannot is gone (SQLite rolls back the
    // whole transaction on a full disk), and the copy ends with cause, the error that
    // made the undo needed, or the undo's own when there is none.
    void undo(const QString &cause = QString())
    {
        try {
            if (m_savepoint)
                m_savepoint->rollback();
            else
                m_transaction->rollback();
        } catch (const Error &e) {
            throw CopyAborted(cause.isEmpty() ? e.text() : cause);
        }
    }
    // The destination table's plain indexes go until the rows are in (SQLite): they are
    // made again when the table is kept, and come back with the undo otherwise.
    void setIndexesAside(const QString &table)
    {
        if (m_destination.engine() == db::Engine::Sqlite)
            m_indexes = db::sqlite::dropPlainIndexes(m_destination, table);
    }
    void keep()
    {
        try {
            for (const QString &statement : std::exchange(m_indexes, {}))
                m_destination.execute(statement);
            if (m_savepoint)
                m_savepoint->release();
            else
                m_transaction->commit();
        } catch (const Error &e) {
            throw CopyAborted(e.text());  // the guard rolls back what is left
        }
    }

private:
    db::Connection &m_destination;
    std::optional<db::Savepoint> m_savepoint;
    std::optional<db::Transaction> m_transaction;
    QStringList m_indexes;  // statements that make the indexes set aside again
};

namespace {

// The table's part of the window counts its rows, when the source knows how many.
void startTableProgress(WaitWindow &progress, qlonglong rows)
{
    progress.setRange(1, rows < 1 ? 0 : int(std::min<qlonglong>(rows, std::numeric_limits<int>::max())));
    progress.setValue(1, 0);
}

RowInserter::Target insertTarget(const QString &table, const QString &sqlTable, const QStringList &columns,
                                 const TableCopyOptions &options)
{
    RowInserter::Target target;
    target.table = table;
    target.sqlTable = sqlTable;
    target.columns = columns;
    target.lineBreakBeforeValues = options.lineBreakBeforeValues;
    return target;
}

}  // namespace

void TableCopy::copyTable(const QString &table, const QString &nextTable, ReaderAhead &ahead,
                          WaitWindow &progress)
{
    std::unique_ptr<SourceReader> readerAhead = ahead.table == table ? std::move(ahead.reader) : nullptr;
    ahead = {};
    // Inside the caller's transaction each table is a savepoint of it; otherwise it is a
    // transaction of its own.
    TableScope scope(m_destination);
    const auto undoTable = [&](const QString &cause = QString()) { scope.undo(cause); };
    const auto keepTable = [&] { scope.keep(); };
    const QString name = destinationTable(table);

    // Empty the destination table; the emptying stays when only rows fail later.
    try {
        m_destination.execute(QStringLiteral("delete from ") + name);
    } catch (const Error &e) {
        undoTable(e.text());
        reportTableFailure(e.text());
        return;
    }
    std::unique_ptr<SourceReader> reader = std::move(readerAhead);
    std::vector<db::Field> destinationFields;
    if (!reader) {
        try {
            destinationFields = destinationFieldsOf(table);
        } catch (const Error &e) {
            undoTable(e.text());
            reportTableFailure(e.text());
            return;
        }
        if (m_checks && copyAttached(table, name, destinationFields, scope, progress))
            return;
    }
    if (m_checks)
        m_checks->pause();  // the reader takes the source
    try {
        scope.setIndexesAside(table);
    } catch (const Error &e) {
        undoTable(e.text());
        reportTableFailure(e.text());
        return;
    }
    // From here on the source belongs to the reader until it is destroyed.
    if (!reader)
        reader = std::make_unique<SourceReader>(m_source, table, std::move(destinationFields),
                                                m_options.otherKindsUnchanged, m_handOverRows, m_queueBatches);
    int tableRows = 0;
    const auto next = [&](Handover &item) {
        while (!reader->take(item, std::chrono::milliseconds(untilRefresh()))) {
            refresh(progress, tableRows);
            if (m_stopRequested)
                reader->stop();
        }
    };

    Handover item;
    next(item);
    if (item.kind == Handover::ReadFailed) {
        undoTable(item.text);
        throw CopyAborted(item.text);
    }
    if (item.kind == Handover::OpenFailed) {
        // A source that cannot be read ends the copy; where the options allow, a table
        // the source lacks is reported and skipped.
        if (!m_options.missingSourceSkipped || !item.sourceAlive) {
            undoTable(item.text);
            throw CopyAborted(item.text);
        }
        keepTable();
        reportTableFailure(item.text);
        return;
    }
    startTableProgress(progress, item.rows);

    RowInserter::Target target = insertTarget(table, name, item.columns, m_options);
    target.defaultValues = item.matched && item.columns.isEmpty();
    const size_t width = size_t(item.columns.size());
    RowInserter inserter(m_destination, std::move(target), m_batchRows);

    const auto copied = [&] {
        ++m_counter;
        ++tableRows;
    };
    const auto failed = [&](const QString &text) { reportRowFailure(text); };
    try {
        for (;;) {
            next(item);
            if (item.kind == Handover::Finished)
                break;
            if (item.kind == Handover::ReadFailed) {
                // a lost connection or a damaged page: nothing of this table is kept;
                // the rows read before it still go in first, so that those refused are
                // reported as a copy inserting each row as it reads it would report them
                if (m_destination.inTransaction())
                    inserter.flush(copied, failed);
                inserter.abandon();
                undoTable(item.text);
                throw CopyAborted(item.text);
            }
            tablecopy::Batch &batch = item.batch;
            auto failure = batch.failures.begin();
            for (int row = 0; row < batch.rows; ++row) {
                if (failure != batch.failures.end() && failure->first == row) {
                    inserter.flush(copied, failed);  // keeps the messages in row order
                    failed(failure->second);
                    ++failure;
                } else {
                    inserter.add(batch.values.data() + size_t(row) * width);
                    if (inserter.full())
                        inserter.flush(copied, failed);
                }
            }
            reader->recycle(std::move(batch));
            refresh(progress, tableRows);
            if (m_stopRequested)
                reader->stop();
        }
        inserter.flush(copied, failed);
    } catch (const TableBroken &broken) {
        inserter.abandon();
        try {
            undoTable();
        } catch (const CopyAborted &) {
        }
        throw CopyAborted(broken.text);
    }
    reader.reset();  // all read: the source is free for the next table's reader
    if (!m_stopRequested)
        startReaderAhead(nextTable, ahead);
    keepTable();
    if (tableRows > 0)
        showProgress(progress, tableRows);
}

// With a source file attached to the destination's connection a bare name would find the
// source's table where the destination lacks it: the destination's are named as "main.".
QString TableCopy::destinationTable(const QString &table) const
{
    const QString name = tablecopy::tableForSql(m_destination, table);
    return m_attachedSource.isEmpty() ? name : QStringLiteral("main.") + name;
}

std::vector<db::Field> TableCopy::destinationFieldsOf(const QString &table)
{
    if (m_attachedSource.isEmpty())
        return m_destination.tableFields(table);
    return m_destination.query("select * from " + destinationTable(table) + " limit 0")->fields();
}

// On SQLite keeping a table (making its indexes again, writing its pages) takes long: the
// next table is read meanwhile. Only there: on PostgreSQL a failed look at the next
// table would abort the transaction of the table in hand, and its commit is short.
void TableCopy::startReaderAhead(const QString &table, ReaderAhead &ahead)
{
    if (table.isEmpty() || m_destination.engine() != db::Engine::Sqlite || !m_attachedSource.isEmpty())
        return;
    std::vector<db::Field> destinationFields;
    try {
        destinationFields = m_destination.tableFields(table);
    } catch (const Error &) {
        return;  // the table's own turn reports it
    }
    ahead.table = table;
    ahead.reader = std::make_unique<SourceReader>(m_source, table, std::move(destinationFields),
                                                  m_options.otherKindsUnchanged, m_handOverRows, m_queueBatches);
}

// The copy from the attached source file, the whole table at once or a chunk of rows a
// statement; false when the table cannot go so (nothing done yet, the source free for
// the reader).
bool TableCopy::copyAttached(const QString &table, const QString &sqlTable,
                             const std::vector<db::Field> &destinationFields, TableScope &scope, WaitWindow &progress)
{
    std::optional<bool> valuesAsStored;
    while (!(valuesAsStored = m_checks->answer(table, std::chrono::milliseconds(untilRefresh())))) {
        refresh(progress, 0);
        if (m_stopRequested) {
            scope.keep();
            return true;
        }
    }
    const std::unique_ptr<AttachedTable> attached = AttachedTable::open(
        m_destination, m_attachedSource, table, destinationFields, m_options.otherKindsUnchanged);
    if (!attached)
        return false;
    startTableProgress(progress, attached->sourceRows());
    if (m_stopRequested) {
        scope.keep();
        return true;
    }
    if (*valuesAsStored && attached->sameColumns() && moveWhole(*attached, scope, progress))
        return true;
    try {
        if (attached->sourceRows() > m_rowsWithIndexesInPlace)
            scope.setIndexesAside(table);
    } catch (const Error &e) {
        scope.undo(e.text());
        reportTableFailure(e.text());
        return true;
    }

    const tablecopy::ColumnPlan &plan = attached->plan();
    RowInserter inserter(m_destination, insertTarget(table, sqlTable, plan.names, m_options), m_batchRows);
    int tableRows = 0;
    const auto copied = [&] {
        ++m_counter;
        ++tableRows;
    };
    const auto failed = [&](const QString &text) { reportRowFailure(text); };
    std::vector<QVariant> row(plan.columns.size());
    try {
        tablecopy::Chunk chunk;
        while (!m_stopRequested && attached->next(m_chunkRows, chunk)) {
            if (attached->insert(chunk)) {
                m_counter += chunk.rows;
                m_movedByEngine += chunk.rows;
                tableRows += chunk.rows;
            } else {
                // the rows one by one, each converted and inserted as the reader and
                // the writer would
                std::unique_ptr<db::Cursor> cursor = attached->rows(chunk);
                while (cursor->next()) {
                    tablecopy::fetchRow(*cursor, plan, row.data());
                    try {
                        tablecopy::convertRow(plan, row.data());
                    } catch (const Error &e) {
                        inserter.flush(copied, failed);
                        failed(e.text());
                        continue;
                    }
                    inserter.add(row.data());
                    if (inserter.full())
                        inserter.flush(copied, failed);
                }
                inserter.flush(copied, failed);
            }
            refresh(progress, tableRows);
        }
    } catch (const TableBroken &broken) {
        inserter.abandon();
        try {
            scope.undo();
        } catch (const CopyAborted &) {
        }
        throw CopyAborted(broken.text);
    } catch (const Error &e) {
        // the source cannot be read (a damaged page) or the destination gave up; the
        // rows read before it go in first, as above
        try {
            if (m_destination.inTransaction())
                inserter.flush(copied, failed);
        } catch (const TableBroken &) {
        }
        inserter.abandon();
        try {
            scope.undo();
        } catch (const CopyAborted &) {
        }
        throw CopyAborted(e.text());
    }
    scope.keep();
    if (tableRows > 0)
        showProgress(progress, tableRows);
    return true;
}

// The table at once, the engine moving its stored records on a thread of its own while
// this one shows about how far it is; false when the statement failed, which then
// changed nothing. A stop waits for the table: SQLite would undo the whole transaction of
// a statement it interrupts.
bool TableCopy::moveWhole(AttachedTable &attached, TableScope &scope, WaitWindow &progress)
{
    const int before = m_counter;
    std::atomic<qint64> moved = 0;
    std::future<std::optional<int>> move = std::async(std::launch::async, [&] {
        return attached.moveWhole([&](qint64 rows) { moved = rows; });
    });
    std::optional<int> rows;
    try {
        while (move.wait_for(std::chrono::milliseconds(untilRefresh())) != std::future_status::ready) {
            m_counter = before + int(moved);
            refresh(progress, int(moved));
        }
        rows = move.get();
    } catch (const Error &e) {
        m_counter = before;
        try {
            scope.undo();
        } catch (const CopyAborted &) {
        }
        throw CopyAborted(e.text());
    }
    m_counter = before;
    if (!rows)
        return false;
    m_counter += *rows;
    m_movedByEngine += *rows;
    scope.keep();
    if (*rows > 0)
        showProgress(progress, *rows);
    return true;
}

QString TableCopy::counterText() const
{
    return m_options.counterPrefix + QString::number(m_counter) + m_options.counterSuffix;
}

void TableCopy::reportRowFailure(const QString &errorText)
{
    showMessage(m_options.rowFailureEndsWithCr ? errorText + '\r' : errorText);
}

void TableCopy::reportTableFailure(const QString &errorText)
{
    if (m_options.showTableFailures)
        showMessage(errorText);
}

void TableCopy::showProgress(WaitWindow &progress, int tableRows)
{
    progress.setValue(1, tableRows);
    progress.setText(1, counterText());
}

int TableCopy::untilRefresh() const
{
    return int(std::max<qint64>(m_refreshMs - m_sinceRefresh.elapsed(), 1));
}

void TableCopy::refresh(WaitWindow &progress, int tableRows)
{
    if (m_sinceRefresh.elapsed() < m_refreshMs)
        return;
    if (tableRows > 0) {
        showProgress(progress, tableRows);
        progress.repaint();
    }
    ui().processEvents();
    m_sinceRefresh.restart();
}
