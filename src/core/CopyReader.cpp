/*
 * A SourceReader runs read() on its own thread from construction. The thread counts and opens the
 * table, plans the columns with planColumns, and pushes Opened, Rows batches and a closing
 * Finished or failure handover through hand() into a mutex-guarded queue. The writer pulls them
 * with take() and returns spent batches through recycle(), which emptyBatch() reuses. One
 * condition variable wakes both sides whenever the queue grows or shrinks. The destructor marks
 * the reader abandoned so that a blocked hand() returns false, then joins the thread.
 */
#include "core/CopyReader.h"

#include "platform/PgEngine.h"

#include <QRegularExpression>

namespace tablecopy {

QString tableForSql(const db::Connection &connection, const QString &table)
{
    // Static, so the pattern is built once; Orders_2 passes bare, while "Order Details" or 9lives
    // (a leading digit) gets quoted.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(table).hasMatch())
        return table;
    return connection.quoteIdentifier(table);
}

namespace {

// True when the source still answers (a failed read was the table's, not the link's).
bool answers(db::Connection &source)
{
    try {
        // Only an Error from this trivial query counts as the link being gone; other exceptions
        // leave the function.
        std::unique_ptr<db::Cursor> probe = source.query(QStringLiteral("select 1"));
        probe->next();
        return true;
    } catch (const Error &) {
        return false;
    }
}

QString textOf(const std::exception &e)
{
    // Error carries its own text; other standard exceptions (bad_alloc, say) give only what(),
    // read in the local 8-bit encoding.
    if (const auto *error = dynamic_cast<const Error *>(&e))
        return error->text();
    return QString::fromLocal8Bit(e.what());
}

}  // namespace

ColumnPlan planColumns(const std::vector<db::Field> &sourceFields, const std::vector<db::Field> &destinationFields,
                       bool otherKindsUnchanged)
{
    ColumnPlan plan;
    // Walks the destination's fields, so columns and names follow the destination order; names
    // compare exactly, letter case included, and the break takes only the first source field of an
    // equal name.
    for (const db::Field &field : destinationFields) {
        for (size_t index = 0; index < sourceFields.size(); ++index) {
            if (sourceFields[index].name != field.name)
                continue;
            plan.matched = true;
            std::optional<ReadAs> how = readAsFor(field.kind);
            if (!how && otherKindsUnchanged)
                how = ReadAs::Unchanged;
            if (how) {
                plan.columns.push_back({int(index), *how});
                plan.names << field.name;
            }
            break;
        }
    }
    return plan;
}

void fetchRow(const db::Cursor &cursor, const ColumnPlan &plan, QVariant *row)
{
    // row must hold at least plan.columns.size() values; row[i] belongs to destination column i,
    // whatever source index it reads.
    for (size_t index = 0; index < plan.columns.size(); ++index)
        row[index] = cursor.rawValue(plan.columns[index].source);
}

void convertRow(const ColumnPlan &plan, QVariant *row)
{
    for (size_t index = 0; index < plan.columns.size(); ++index)
        convertValue(row[index], plan.columns[index].how);
}

SourceReader::SourceReader(db::Connection &source, const QString &table, std::vector<db::Field> destinationFields,
                           bool otherKindsUnchanged, int rowsPerBatch, int queueBatches)
    : m_source(source), m_table(table), m_destinationFields(std::move(destinationFields)),
      m_otherKindsUnchanged(otherKindsUnchanged), m_rowsPerBatch(std::max(rowsPerBatch, 1)),
      m_queueBatches(size_t(std::max(queueBatches, 1)))
{
    // The thread starts in the body, after every member is initialised, because read() uses them
    // at once.
    m_thread = std::thread([this] {
        try {
            read();
        } catch (const std::exception &e) {  // out of memory: the table ends with it
            Handover failed;
            failed.kind = Handover::ReadFailed;
            failed.text = textOf(e);
            hand(std::move(failed));
        }
    });
}

SourceReader::~SourceReader()
{
    {
        // Set under the mutex so that a hand() checking its wait condition cannot miss it between
        // checking and sleeping.
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_stop = true;
    // Wakes a reader blocked in hand() on a full queue; without this join() could wait forever.
    m_changed.notify_all();
    m_thread.join();
}

void SourceReader::stop()
{
    m_stop = true;
}

bool SourceReader::take(Handover &out, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    // On a timeout the queue is untouched, so the writer can poll and decide to stop between
    // waits.
    if (!m_changed.wait_for(lock, wait, [&] { return !m_queue.empty(); }))
        return false;
    out = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    // Notified after unlocking, so a reader waiting for room can take the mutex at once.
    m_changed.notify_all();
    return true;
}

void SourceReader::recycle(Batch &&batch)
{
    std::lock_guard lock(m_mutex);
    // Only stored here: emptyBatch() on the reader thread takes every spent batch, reuses the last
    // and destroys the rest.
    m_spent.push_back(std::move(batch));
}

Batch SourceReader::emptyBatch(size_t width)
{
    std::vector<Batch> spent;
    {
        std::lock_guard lock(m_mutex);
        // Swapping out the whole list keeps the lock short; the batches not reused are destroyed
        // when spent leaves scope, outside the lock.
        spent.swap(m_spent);
    }
    Batch batch;
    if (!spent.empty()) {
        batch = std::move(spent.back());
        // clear() keeps each vector's capacity, so a reused batch needs no new allocation up to
        // its earlier size.
        batch.values.clear();
        batch.failures.clear();
        batch.rows = 0;
    }
    // With 500 rows per batch and 4 columns this reserves 2000 values, so the resize in the read
    // loop does not reallocate within a batch.
    batch.values.reserve(size_t(m_rowsPerBatch) * width);
    return batch;
}

bool SourceReader::hand(Handover &&item)
{
    std::unique_lock lock(m_mutex);
    // Only rows wait for room: the last word of a table always goes in.
    if (item.kind == Handover::Rows)
        m_changed.wait(lock, [&] { return m_abandoned || m_queue.size() < m_queueBatches; });
    // Checked after any wait: an abandoned reader drops the item and tells read() to quit.
    if (m_abandoned)
        return false;
    m_queue.push_back(std::move(item));
    lock.unlock();
    m_changed.notify_all();
    return true;
}

void SourceReader::read()
{
    std::unique_ptr<db::Cursor> cursor;
    Handover opened;
    opened.kind = Handover::Opened;
    try {
        const QString name = tableForSql(m_source, m_table);
        // The count is a separate query before the rows, so it can differ from the rows read when
        // the table changes in between.
        std::unique_ptr<db::Cursor> count = m_source.query(QStringLiteral("select count(*) from ") + name);
        if (count->next())
            opened.rows = count->value(0).toLongLong();
        count.reset();
        // on PostgreSQL whole batches a round trip instead of one result per row; the
        // table is read to its end, so the first batch is already as large as they get,
        // and the next one is asked for as soon as it arrives
        const QString select = QStringLiteral("select * from ") + name;
        cursor = m_source.engine() == db::Engine::Postgres ? db::pgReadInBatches(m_source, select, 8192)
                                                           : m_source.query(select);
    } catch (const std::exception &e) {
        // Drops a half-opened cursor before answers() runs its own query on the same connection.
        cursor.reset();
        Handover failed;
        failed.kind = Handover::OpenFailed;
        failed.text = textOf(e);
        failed.sourceAlive = answers(m_source);
        hand(std::move(failed));
        return;
    }

    // Planned from the opened cursor's fields, so the plan matches the columns the select returns.
    const ColumnPlan plan = planColumns(cursor->fields(), m_destinationFields, m_otherKindsUnchanged);
    opened.matched = plan.matched;
    opened.columns = plan.names;
    // False means the writer is gone: nothing more is read.
    if (!hand(std::move(opened)))
        return;

    const size_t width = plan.columns.size();
    Batch batch;
    // Sends the batch and starts a fresh one; an empty batch is not sent, so a Rows handover never
    // has zero rows.
    const auto handBatch = [&] {
        if (batch.rows == 0)
            return true;
        Handover rows;
        rows.kind = Handover::Rows;
        rows.batch = std::move(batch);
        const bool handed = hand(std::move(rows));
        batch = emptyBatch(width);
        return handed;
    };
    batch = emptyBatch(width);
    Handover last;
    last.kind = Handover::Finished;
    try {
        while (!m_stop && cursor->next()) {
            // Each row takes width consecutive values: with 4 columns, row 2 starts at 8 and three
            // rows end at 12.
            const size_t at = batch.values.size();
            batch.values.resize(at + width);
            QVariant *row = batch.values.data() + at;
            fetchRow(*cursor, plan, row);
            // A conversion error marks only this row: its index and text go into failures, the row
            // still counts and reading goes on.
            try {
                convertRow(plan, row);
            } catch (const Error &e) {
                batch.failures.emplace_back(batch.rows, e.text());
            }
            // False means abandoned, and read() returns without a closing handover.
            if (++batch.rows >= m_rowsPerBatch && !handBatch())
                return;
        }
    } catch (const std::exception &e) {
        // a lost connection or a damaged page: the rows before it still go over, so
        // that their messages come in order, then the table ends
        last.kind = Handover::ReadFailed;
        last.text = textOf(e);
    }
    cursor.reset();
    // The partial last batch goes first, then Finished or ReadFailed; when a stop ended the loop,
    // last is still Finished.
    if (handBatch())
        hand(std::move(last));
}

}  // namespace tablecopy
