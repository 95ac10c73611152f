/*
 * Copies one table from a file attached to the destination's connection into the same-named table
 * in main, and checks ahead on a thread of its own whether each source table's values are already
 * stored as the copy writes them. AttachedTable::open builds every statement once. next() then
 * walks the source's rowids into chunks, insert() tries each chunk with one statement and undoes
 * it when that fails, and rows() gives the same chunk back for a copy row by row. moveWhole()
 * moves the whole table in one statement when the columns match. ValueChecks runs checkValues
 * table after table and hands each answer to answer() through a map guarded by a mutex and a
 * condition variable.
 */
#include "core/TableCopyChunks.h"

#include "platform/SqliteAttached.h"
#include "platform/SqliteMaintenance.h"
#include "platform/Transaction.h"

#include <algorithm>
#include <limits>

namespace tablecopy {

namespace {

// Binds a chunk's two rowid ends to :first and :last; the insert statement and rows() both take
// them.
db::Params range(const Chunk &chunk)
{
    db::Params params;
    params.set(QStringLiteral("first"), chunk.first);
    params.set(QStringLiteral("last"), chunk.last);
    return params;
}

// A table of its own with rowids: its rows are read, and undone, by them.
bool hasRowids(db::Connection &connection, const QString &schemaSql, const QString &table)
{
    db::Params name;
    name.set(QStringLiteral("name"), table);
    std::unique_ptr<db::Cursor> kind = connection.query(
        "select sql from " + schemaSql + ".sqlite_master where type = 'table' and lower(name) = lower(:name)", name);
    // False when the schema has no table of that name (the cursor gives no row) or when its CREATE
    // statement says WITHOUT ROWID; the name is matched without regard to case.
    return kind->next() && !kind->value(0).toString().contains(QLatin1String("without rowid"), Qt::CaseInsensitive);
}

// A column whose name would no longer mean the rowid.
bool hidesRowids(const std::vector<db::Field> &fields)
{
    // Checks all three names SQLite accepts for the rowid, ignoring case; a declared column of
    // such a name takes the name over, so "rowid" in the statements would read that column.
    return std::any_of(fields.begin(), fields.end(), [](const db::Field &field) {
        const QString lower = field.name.toLower();
        return lower == QLatin1String("rowid") || lower == QLatin1String("_rowid_") || lower == QLatin1String("oid");
    });
}

}  // namespace

std::unique_ptr<AttachedTable> AttachedTable::open(db::Connection &destination, const QString &schema,
                                                   const QString &table,
                                                   const std::vector<db::Field> &destinationFields,
                                                   bool otherKindsUnchanged)
{
    // The constructor is private, and every way out below that fails returns an empty pointer
    // rather than a copy that is only partly set up.
    std::unique_ptr<AttachedTable> copy(new AttachedTable(destination));
    try {
        const QString schemaSql = destination.quoteIdentifier(schema);
        // the source is read in the order of its rowids
        if (!hasRowids(destination, schemaSql, table) || !hasRowids(destination, QStringLiteral("main"), table))
            return {};
        // The quoted schema and table name used by every later statement; the limit 0 query only
        // fetches the column list.
        copy->m_source = schemaSql + '.' + tableForSql(destination, table);
        std::unique_ptr<db::Cursor> all = destination.query("select * from " + copy->m_source + " limit 0");
        const std::vector<db::Field> sourceFields = all->fields();
        all.reset();
        // On either side such a column would make "rowid" in the chunk and undo statements name
        // that column, so the table cannot go in chunks.
        if (hidesRowids(sourceFields) || hidesRowids(destinationFields))
            return {};
        // With no planned column there is nothing to insert.
        copy->m_plan = planColumns(sourceFields, destinationFields, otherKindsUnchanged);
        if (copy->m_plan.columns.empty())
            return {};
        QStringList names;
        QStringList values;
        // For each planned column, copiedValueSql must give the same expression for the source
        // kind as for the destination kind on that column. A destination field that cannot be
        // found, or a kind with no expression, rules the whole table out.
        for (size_t index = 0; index < copy->m_plan.columns.size(); ++index) {
            const db::Field &from = sourceFields[size_t(copy->m_plan.columns[index].source)];
            const db::Field *to = nullptr;
            // Matches by exact name; if two fields match, the later one wins.
            for (const db::Field &field : destinationFields)
                if (field.name == copy->m_plan.names[qsizetype(index)])
                    to = &field;
            const QString column = destination.quoteIdentifier(from.name);
            const QString value = db::sqlite::copiedValueSql(from.kind, column);
            if (!to || value.isEmpty() || db::sqlite::copiedValueSql(to->kind, column) != value)
                return {};
            names << destination.quoteIdentifier(to->name);
            values << value;
        }
        const QString target = "main." + tableForSql(destination, table);
        copy->m_target = target;
        db::Params name;
        name.set(QStringLiteral("name"), table);
        // Any trigger on the destination table, its name matched without regard to case, sends
        // insert() down the savepoint path.
        copy->m_undoInSavepoint =
            destination
                .query("select 1 from main.sqlite_master where type = 'trigger' and lower(tbl_name) = lower(:name)",
                       name)
                ->next();
        // rows whose own rowid would not come after the rows already in stay out
        const QString rowid = db::sqlite::rowidColumn(destination, QStringLiteral("main"), table);
        // Example: with rows up to rowid 10 already in, a source row whose value for the rowid
        // column is 7 fails "> :after". The statement then inserts fewer rows than chunk.rows, and
        // the chunk goes row by row.
        const qsizetype rowidValue = rowid.isEmpty() ? -1 : copy->m_plan.names.indexOf(rowid);
        const QString rowidAfter =
            rowidValue < 0 ? QString() : " and (:after is null or " + values[rowidValue] + " > :after)";
        // OR FAIL keeps the rows the statement inserted before a failing row, which insert() then
        // deletes by rowid. The order by rowid gives each new row a higher rowid than the one
        // before it.
        copy->m_insert = "insert or fail into " + target + " (" + names.join(',') + ") select " + values.join(',')
            + " from " + copy->m_source + " where rowid >= :first and rowid <= :last" + rowidAfter + " order by rowid";
        // Needs the same names in the same order and every destination column planned; otherwise
        // m_moveWhole stays empty and sameColumns() is false.
        const bool sameColumns = sourceFields.size() == destinationFields.size()
            && copy->m_plan.columns.size() == destinationFields.size()
            && std::equal(sourceFields.begin(), sourceFields.end(), destinationFields.begin(),
                          [](const db::Field &from, const db::Field &to) { return from.name == to.name; });
        if (sameColumns)
            copy->m_moveWhole = "insert into " + target + " select * from " + copy->m_source;
        // Passed to moveRecords with the progress callback in moveWhole().
        std::unique_ptr<db::Cursor> count = destination.query("select count(*) from " + copy->m_source);
        if (count->next())
            copy->m_sourceRows = count->value(0).toLongLong();
    } catch (const Error &) {
        return {};
    }
    // The first chunk starts at the lowest possible rowid, so negative rowids are included.
    copy->m_nextFirst = std::numeric_limits<qlonglong>::min();
    return copy;
}

// A chunk starts at m_nextFirst, not at the first rowid found, which the range statements allow.
// Example: rowids 1, 2, 5, 9 with rows 3 give the chunk min..5 of 3 rows. The next chunk starts at
// 6 and finds only 9, and being short it ends the walk.
bool AttachedTable::next(int rows, Chunk &chunk)
{
    if (m_done)
        return false;
    db::Params params;
    params.set(QStringLiteral("first"), m_nextFirst);
    // At least one rowid is read per call, even when rows is zero or less.
    params.set(QStringLiteral("rows"), std::max(rows, 1));
    std::unique_ptr<db::Cursor> cursor = m_destination.query(
        "select count(*), max(r) from (select rowid as r from " + m_source
            + " where rowid >= :first order by rowid limit :rows)",
        params);
    cursor->next();
    chunk.rows = cursor->value(0).toInt();
    if (chunk.rows == 0) {
        m_done = true;
        return false;
    }
    chunk.first = m_nextFirst;
    chunk.last = cursor->value(1).toLongLong();
    // The highest possible rowid also ends the walk, since last + 1 would overflow.
    if (chunk.rows < rows || chunk.last == std::numeric_limits<qlonglong>::max())
        m_done = true;
    else
        m_nextFirst = chunk.last + 1;
    return true;
}

bool AttachedTable::insert(const Chunk &chunk)
{
    // The savepoint undoes the triggers' writes as well. With :after unbound, the rowid filter
    // lets every row through.
    if (m_undoInSavepoint) {
        try {
            m_destination.executeInSavepoint(m_insert, range(chunk));  // :after null
            return true;
        } catch (const Error &) {
            // An error that ended the transaction goes on to the caller instead of counting as a
            // failed chunk.
            if (!m_destination.inTransaction())
                throw;
            return false;
        }
    }
    db::Params params = range(chunk);
    // The destination's highest rowid before the chunk bounds both the insert's rowid filter and
    // the delete that undoes it.
    std::unique_ptr<db::Cursor> last = m_destination.query("select max(rowid) from " + m_target);
    last->next();
    const QVariant after = last->value(0);  // null while the table is empty
    last.reset();
    params.set(QStringLiteral("after"), after);
    try {
        if (m_destination.execute(m_insert, params) == chunk.rows)
            return true;
        // a row was left out for its rowid: it goes in row by row, with the others
    } catch (const Error &) {
        // the transaction goes on, unless the failure was grave (a full disk, an I/O
        // error)
        if (!m_destination.inTransaction())
            throw;
    }
    db::Params undo;
    undo.set(QStringLiteral("after"), after);
    // Removes exactly the rows this statement added, all above the old highest rowid; when the
    // table was empty before the chunk, :after is null and every row goes.
    m_destination.execute("delete from " + m_target + " where :after is null or rowid > :after", undo);
    return false;
}

std::unique_ptr<db::Cursor> AttachedTable::rows(const Chunk &chunk)
{
    // Same range as the insert but without the rowid filter, so every source row of the chunk
    // comes back.
    return m_destination.query(
        "select * from " + m_source + " where rowid >= :first and rowid <= :last order by rowid", range(chunk));
}

std::optional<int> AttachedTable::moveWhole(const std::function<void(qint64 rows)> &progress)
{
    try {
        // Released only after moveRecords returns; an error skips the release.
        db::Savepoint savepoint(m_destination, QStringLiteral("table_copy_move"));
        const int rows = db::sqlite::moveRecords(m_destination, m_moveWhole, m_sourceRows, progress);
        savepoint.release();
        return rows;
    } catch (const Error &) {
        // a row the destination refuses or a damaged source page: undone, and the
        // transaction goes on, unless the failure was grave (a full disk, an I/O error)
        if (!m_destination.inTransaction())
            throw;
        return std::nullopt;
    }
}

namespace {

// True only when every column has a kept-value expression and no row breaks their conjunction; a
// column of a kind with no expression, or an error reading the table, gives false.
bool checkValues(db::Connection &source, const QString &table, const std::atomic<bool> &cancel)
{
    try {
        const QString name = tableForSql(source, table);
        const std::vector<db::Field> fields = source.query("select * from " + name + " limit 0")->fields();
        QStringList asStored;
        for (const db::Field &field : fields) {
            const QString kept = db::sqlite::keptValueSql(field.kind, source.quoteIdentifier(field.name));
            if (kept.isEmpty())
                return false;
            asStored << kept;
        }
        if (asStored.isEmpty())
            return false;
        // one pass over the table: no page is read twice, so a cache would only take memory
        const int cache = db::sqlite::setCacheSize(source, -1024);
        bool asStoredOnly = false;
        try {
            // ends at the first row with a value to convert
            asStoredOnly = !db::sqlite::anyRow(
                source, "select 1 from " + name + " where not (" + asStored.join(" and ") + ") limit 1", cancel);
        } catch (const Error &) {
        }
        // Put back whether or not the scan threw, since the inner catch swallows its error.
        db::sqlite::setCacheSize(source, cache);
        return asStoredOnly;
    } catch (const Error &) {
        return false;  // the copy in chunks meets the failure again and reports it
    }
}

}  // namespace

ValueChecks::ValueChecks(db::Connection &source, QStringList tables) : m_source(source), m_tables(std::move(tables))
{
}

ValueChecks::~ValueChecks()
{
    // Joins the thread before the members and the connection reference it uses go away.
    pause();
}

void ValueChecks::pause()
{
    // Set before the join so that the running check can stop early and checkTables returns.
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

std::optional<bool> ValueChecks::answer(const QString &table, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // Tables outside the list are answered false at once, without starting a check.
    if (!m_tables.contains(table))
        return false;
    // A thread that ran to its end stays joinable until pause(), but by then every table has an
    // answer, so no second thread is needed.
    if (!m_thread.joinable() && !m_answers.count(table)) {
        m_cancel = false;
        m_thread = std::thread([this] { checkTables(); });
    }
    // The lock is released while waiting; a timeout gives none and leaves the thread running.
    if (!m_answered.wait_for(lock, timeout, [&] { return m_answers.count(table) > 0; }))
        return std::nullopt;
    return m_answers.at(table);
}

void ValueChecks::checkTables()
{
    // Walks the list in order and skips tables answered before a pause. The source is read outside
    // the lock, so answer() can wait meanwhile.
    for (const QString &table : m_tables) {
        {
            std::lock_guard lock(m_mutex);
            if (m_answers.count(table))
                continue;
        }
        const bool asStored = checkValues(m_source, table, m_cancel);
        if (m_cancel)
            return;  // the answer may be the cancel's: it is asked again after a pause
        {
            std::lock_guard lock(m_mutex);
            m_answers.emplace(table, asStored);
        }
        // Wakes every waiting answer() call; each one tests its own table.
        m_answered.notify_all();
    }
}

}  // namespace tablecopy
