#include "core/TableCopyChunks.h"

#include "platform/SqliteAttached.h"

#include <limits>

namespace tablecopy {

namespace {

db::Params range(const Chunk &chunk)
{
    db::Params params;
    params.set(QStringLiteral("first"), chunk.first);
    params.set(QStringLiteral("last"), chunk.last);
    return params;
}

}  // namespace

std::unique_ptr<AttachedTable> AttachedTable::open(db::Connection &destination, const QString &schema,
                                                   const QString &table,
                                                   const std::vector<db::Field> &destinationFields,
                                                   bool otherKindsUnchanged)
{
    std::unique_ptr<AttachedTable> copy(new AttachedTable(destination));
    try {
        const QString schemaSql = destination.quoteIdentifier(schema);
        // only a table of its own with rowids: the order of a plain read of it
        db::Params name;
        name.set(QStringLiteral("name"), table);
        std::unique_ptr<db::Cursor> kind = destination.query(
            "select sql from " + schemaSql + ".sqlite_master where type = 'table' and lower(name) = lower(:name)", name);
        if (!kind->next() || kind->value(0).toString().contains(QLatin1String("without rowid"), Qt::CaseInsensitive))
            return {};
        kind.reset();
        copy->m_source = schemaSql + '.' + tableForSql(destination, table);
        std::unique_ptr<db::Cursor> all = destination.query("select * from " + copy->m_source + " limit 0");
        const std::vector<db::Field> sourceFields = all->fields();
        all.reset();
        for (const db::Field &field : sourceFields) {
            const QString lower = field.name.toLower();
            if (lower == QLatin1String("rowid") || lower == QLatin1String("_rowid_") || lower == QLatin1String("oid"))
                return {};  // the name would not mean the rowid
        }
        copy->m_plan = planColumns(sourceFields, destinationFields, otherKindsUnchanged);
        if (copy->m_plan.columns.empty())
            return {};
        QStringList names;
        QStringList values;
        for (size_t index = 0; index < copy->m_plan.columns.size(); ++index) {
            const db::Field &from = sourceFields[size_t(copy->m_plan.columns[index].source)];
            const db::Field *to = nullptr;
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
        copy->m_insert = "insert into main." + tableForSql(destination, table) + " (" + names.join(',') + ") select "
            + values.join(',') + " from " + copy->m_source + " where rowid >= :first and rowid <= :last order by rowid";
        std::unique_ptr<db::Cursor> count = destination.query("select count(*) from " + copy->m_source);
        if (count->next())
            copy->m_sourceRows = count->value(0).toLongLong();
    } catch (const Error &) {
        return {};
    }
    copy->m_nextFirst = std::numeric_limits<qlonglong>::min();
    return copy;
}

bool AttachedTable::next(int rows, Chunk &chunk)
{
    if (m_done)
        return false;
    db::Params params;
    params.set(QStringLiteral("first"), m_nextFirst);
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
    if (chunk.rows < rows || chunk.last == std::numeric_limits<qlonglong>::max())
        m_done = true;
    else
        m_nextFirst = chunk.last + 1;
    return true;
}

bool AttachedTable::insert(const Chunk &chunk)
{
    try {
        m_destination.execute(m_insert, range(chunk));
        return true;
    } catch (const Error &e) {
        // SQLite undoes the failed statement and keeps the transaction, unless the
        // failure was grave (a full disk, an I/O error)
        if (!m_destination.inTransaction())
            throw;
        return false;
    }
}

std::unique_ptr<db::Cursor> AttachedTable::rows(const Chunk &chunk)
{
    return m_destination.query(
        "select * from " + m_source + " where rowid >= :first and rowid <= :last order by rowid", range(chunk));
}

}  // namespace tablecopy
