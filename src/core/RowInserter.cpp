/*
 * Writes the rows of one destination table so that a refused row costs only itself and every row's
 * outcome is reported in order by flush(). On PostgreSQL, add() streams each row into a COPY
 * opened under a savepoint at the batch's first row and also keeps the row in m_values. If the
 * COPY cannot start or finish, the savepoint is rolled back and the rows are inserted one at a
 * time through the prepared statement, each under its own savepoint. On SQLite, or once a COPY has
 * failed to start, each row is inserted inside add() and only its outcome is stored. Savepoint
 * failures become TableBroken, which is not caught as an Error and so leaves the table copy.
 */
#include "core/RowInserter.h"

#include "platform/PgEngine.h"
#include "platform/Transaction.h"

#include <algorithm>
#include <optional>

namespace tablecopy {

namespace {

const QString kSavepoint = QStringLiteral("table_copy_row");

// Runs work under a savepoint of the destination: on failure the work is undone and the
// error passed on, so the table's transaction goes on.
void underSavepoint(db::Connection &connection, const std::function<void()> &work)
{
    // Held in an optional so that a failing constructor can be told apart from a failing work.
    std::optional<db::Savepoint> savepoint;
    try {
        savepoint.emplace(connection, kSavepoint);
    } catch (const Error &e) {
        throw TableBroken{e.text()};
    }
    try {
        work();
    } catch (const Error &) {
        try {
            savepoint->rollback();
        } catch (const Error &e) {
            throw TableBroken{e.text()};
        }
        // The row's own Error goes on to the caller once the savepoint has undone it.
        throw;
    }
    try {
        savepoint->release();
    } catch (const Error &e) {
        throw TableBroken{e.text()};
    }
}

}  // namespace

RowInserter::RowInserter(db::Connection &destination, Target target, int batchRows)
    : m_destination(destination), m_target(std::move(target)), m_width(size_t(m_target.columns.size())),
      m_bulk(destination.engine() == db::Engine::Postgres && !m_target.columns.isEmpty())
{
    // Guards the division below when there are no columns. Example: 10 columns give 100000/10 =
    // 10000, clamped to 5000; 300 columns give 333, raised to 500.
    const int columns = std::max(int(m_width), 1);
    m_rowsInHand = batchRows > 0 ? batchRows : m_bulk ? std::clamp(100000 / columns, 500, 5000) : 64;
    if (m_bulk)
        m_values.reserve(size_t(m_rowsInHand) * m_width);
    else
        m_outcomes.reserve(size_t(m_rowsInHand));
}

RowInserter::~RowInserter() = default;

void RowInserter::add(QVariant *values)
{
    // A COPY opens once per batch, at its first row; if it cannot open, m_bulk turns false and
    // this row already takes the insertNow path below.
    if (m_bulk && !m_copy && m_rows == 0)
        startCopy();
    if (!m_bulk) {
        insertNow(values);
        ++m_rows;
        return;
    }
    if (m_copy) {
        try {
            // The row is streamed while its values are still intact; they are moved into m_values
            // only afterwards, so it can be reinserted alone if the COPY fails.
            m_copy->addRow(values, m_width);
        } catch (const Error &e) {
            throw TableBroken{e.text()};
        }
    }
    for (size_t index = 0; index < m_width; ++index)
        m_values.push_back(std::move(values[index]));
    ++m_rows;
}

void RowInserter::insertNow(const QVariant *values)
{
    try {
        insertOne(values);
    } catch (const Error &e) {
        // The failure is stored, not thrown, so adding goes on; TableBroken is not an Error and
        // still escapes.
        m_outcomes.emplace_back(e.text());
        return;
    }
    m_outcomes.emplace_back();
}

void RowInserter::abandon()
{
    // The COPY is ended before its savepoint goes, matching the member order.
    m_copy.reset();
    m_copySavepoint.reset();  // undoes the rows of the COPY
    m_values.clear();
    m_outcomes.clear();
    m_rows = 0;
}

void RowInserter::flush(const std::function<void()> &copied, const std::function<void(const QString &)> &failed)
{
    if (m_rows == 0)
        return;
    // Outcomes exist only when rows went in at add time; they are reported in add order.
    if (!m_outcomes.empty()) {
        for (const std::optional<QString> &failure : m_outcomes) {
            if (failure)
                failed(*failure);
            else
                copied();
        }
    } else if (m_copy && finishCopy()) {
        for (int row = 0; row < m_rows; ++row)
            copied();
    } else {
        for (int row = 0; row < m_rows; ++row) {
            try {
                // Row r starts at r*width: with 3 columns, row 2 starts at value 6.
                insertOne(m_values.data() + size_t(row) * m_width);
            } catch (const Error &e) {
                failed(e.text());
                // A refused row is reported and the loop goes on; a TableBroken leaves flush and
                // skips the clearing below.
                continue;
            }
            copied();
        }
    }
    // Clearing makes full() false again for the next batch.
    m_values.clear();
    m_outcomes.clear();
    m_rows = 0;
}

void RowInserter::startCopy()
{
    try {
        // The savepoint must exist before the COPY so that a failing COPY can be undone without
        // aborting the transaction.
        m_copySavepoint.emplace(m_destination, kSavepoint);
    } catch (const Error &e) {
        throw TableBroken{e.text()};
    }
    try {
        m_copy = std::make_unique<db::PgCopyIn>(m_destination, m_target.table, m_target.columns);
    } catch (const Error &) {
        // Rolls back the COPY's savepoint so the transaction can go on with the rows one by one.
        undo();
        m_bulk = false;  // the rows go one by one and show why
    }
}

// True when the COPY went in; otherwise it is undone.
bool RowInserter::finishCopy()
{
    // Taking the COPY out leaves m_copy empty whatever the outcome, so the next batch's add()
    // starts a new one.
    std::unique_ptr<db::PgCopyIn> copy = std::move(m_copy);
    try {
        copy->finish();
    } catch (const Error &) {
        // The COPY is dropped before the rollback, in the same order the destructor would use.
        copy.reset();
        undo();
        return false;
    }
    try {
        m_copySavepoint->release();
    } catch (const Error &e) {
        throw TableBroken{e.text()};
    }
    m_copySavepoint.reset();
    return true;
}

void RowInserter::undo()
{
    try {
        m_copySavepoint->rollback();
    } catch (const Error &e) {
        throw TableBroken{e.text()};
    }
    m_copySavepoint.reset();
}

void RowInserter::insertOne(const QVariant *values)
{
    db::Statement &statement = insertStatement();
    guarded([&] { statement.executeWith(values, int(m_width)); });
}

// Runs work so that its failure undoes only its own changes.
void RowInserter::guarded(const std::function<void()> &work)
{
    // On PostgreSQL a failed statement would abort the whole transaction, so each execution gets a
    // savepoint.
    if (m_destination.engine() == db::Engine::Postgres) {
        underSavepoint(m_destination, work);
        return;
    }
    try {
        work();
    } catch (const Error &e) {
        // SQLite gives up the whole transaction only on grave errors (disk full, I/O)
        if (!m_destination.inTransaction())
            throw TableBroken{e.text()};
        // The transaction is still open, so this is only the row's own failure.
        throw;
    }
}

QString RowInserter::insertText() const
{
    // sqlTable goes in as given; only the column names are quoted by the destination.
    const QString head = QStringLiteral("insert into ") + m_target.sqlTable + ' ';
    if (m_target.defaultValues)
        return head + QStringLiteral("default values");
    QStringList names;
    QStringList parameters;
    for (qsizetype index = 0; index < m_target.columns.size(); ++index) {
        names << m_destination.quoteIdentifier(m_target.columns[index]);
        // Parameters are positional names: columns a,b give "(a,b) values (:p0,:p1)".
        parameters << QStringLiteral(":p%1").arg(index);
    }
    return head + '(' + names.join(',') + ')'
        + (m_target.lineBreakBeforeValues ? QStringLiteral("\r") : QString()) + QStringLiteral(" values (")
        + parameters.join(',') + ')';
}

// Prepared once; a statement that cannot be prepared fails every row with the engine's
// text (so a table without a column in common reports each row).
db::Statement &RowInserter::insertStatement()
{
    if (m_statement)
        return *m_statement;
    // A cached preparation failure is thrown again without preparing a second time.
    if (!m_prepareFailure.isEmpty())
        throw Error(m_prepareFailure);
    try {
        // Guarded so that a failed prepare on PostgreSQL leaves the transaction usable.
        guarded([&] { m_statement = m_destination.prepare(insertText()); });
    } catch (const Error &e) {
        m_prepareFailure = e.text();
        throw;
    }
    return *m_statement;
}

}  // namespace tablecopy
