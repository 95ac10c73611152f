#include "platform/RecordSet.h"

#include "platform/DbEngine.h"
#include "platform/Gbk.h"
#include "platform/PgEngine.h"
#include "platform/SqlOrder.h"

#include <QMetaType>
#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

namespace db {

// ---- RecordSet -----------------------------------------------------------------------

RecordSet::RecordSet(QObject *parent) : QObject(parent) {}

int RecordSet::fieldIndex(const QString &name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const Field &RecordSet::field(const QString &name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("数据集中没有字段“%1”。").arg(name));
    return m_fields[size_t(index)];
}

// Reading the rest of a query changes what is held, not what the record set stands for:
// the const readers below read on when they need rows not read yet.
int RecordSet::recordCount() const
{
    const_cast<RecordSet *>(this)->fetchAll();
    return int(m_rows.size());
}

bool RecordSet::hasRow(int row) const
{
    if (row < 0)
        return false;
    auto *self = const_cast<RecordSet *>(this);
    while (row >= fetchedCount() && canFetchMore())
        self->fetchMore(std::max(row + 1 - fetchedCount(), 256));  // a row at a time costs
    return row < fetchedCount();
}

std::vector<std::vector<QVariant>> RecordSet::readRows(int)
{
    return {};
}

int RecordSet::fetchMore(int count)
{
    if (count <= 0 || !canFetchMore())
        return 0;
    std::vector<std::vector<QVariant>> rows = readRows(count);
    if (rows.empty())
        return 0;
    const int first = fetchedCount();
    const int last = first + int(rows.size()) - 1;
    emit rowsAboutToBeFetched(first, last);
    m_rows.reserve(m_rows.size() + rows.size());
    for (auto &row : rows) {
        m_rows.push_back(std::move(row));
        m_readOrder.push_back(m_nextReadOrder++);
    }
    emit rowsFetched(first, last);
    return int(rows.size());
}

void RecordSet::fetchAll()
{
    // In one request: on a SQLite file every further request runs the query again.
    while (canFetchMore())
        fetchMore(std::numeric_limits<int>::max());
}

void RecordSet::moveTo(int row)
{
    if (row > 0)
        hasRow(row);
    const int count = fetchedCount();
    if (count == 0 && canFetchMore() && hasRow(0))
        return moveTo(row);
    if (count == 0) {
        m_row = -1;
        m_eof = m_bof = true;
    } else {
        m_row = std::clamp(row, 0, count - 1);
        m_eof = m_bof = false;
    }
    emit currentChanged(m_row);
}

void RecordSet::first() { moveTo(0); }
void RecordSet::last() { moveTo(recordCount() - 1); }

void RecordSet::next()
{
    if (hasRow(m_row + 1)) {
        ++m_row;
        m_bof = false;
        m_eof = false;
        emit currentChanged(m_row);
    } else {
        m_eof = true;
    }
}

void RecordSet::prior()
{
    if (m_row > 0) {
        --m_row;
        m_bof = false;
        m_eof = false;
        emit currentChanged(m_row);
    } else {
        m_bof = true;
    }
}

void RecordSet::setRecNo(int row)
{
    if (hasRow(row))
        moveTo(row);
}

QVariant RecordSet::value(const QString &fieldName) const
{
    const int column = fieldIndex(fieldName);
    if (column < 0)
        throw Error(QStringLiteral("数据集中没有字段“%1”。").arg(fieldName));
    if (m_row < 0)
        return {};
    return m_rows[size_t(m_row)][size_t(column)];
}

QVariant RecordSet::value(int row, int column) const
{
    if (!hasRow(row) || column < 0 || column >= int(m_fields.size()))
        return {};
    return m_rows[size_t(row)][size_t(column)];
}

namespace {

QString variantText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        if (v.typeId() == qMetaTypeId<Currency>())
            return v.value<Currency>().toString();
        return v.toString();
    }
}

}  // namespace

QString RecordSet::text(const QString &fieldName) const
{
    return variantText(value(fieldName));
}

void RecordSet::setValue(const QString &fieldName, const QVariant &v)
{
    const int column = fieldIndex(fieldName);
    if (column < 0)
        throw Error(QStringLiteral("数据集中没有字段“%1”。").arg(fieldName));
    if (m_row < 0)
        throw Error(QStringLiteral("数据集中没有当前记录。"));
    setValue(m_row, column, v);
}

void RecordSet::setValue(int row, int column, const QVariant &v)
{
    if (row < 0 || row >= fetchedCount() || column < 0 || column >= int(m_fields.size()))
        return;
    m_rows[size_t(row)][size_t(column)] = v;
    m_modified = true;
    emit rowChanged(row);
}

bool RecordSet::locate(const QString &fieldName, const QString &prefix, bool caseInsensitive)
{
    const int column = fieldIndex(fieldName);
    if (column < 0)
        throw Error(QStringLiteral("数据集中没有字段“%1”。").arg(fieldName));
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int row = 0; hasRow(row); ++row) {
        if (variantText(m_rows[size_t(row)][size_t(column)]).startsWith(prefix, cs)) {
            moveTo(row);
            return true;
        }
    }
    return false;
}

void RecordSet::sortRows(
    const std::function<bool(const std::vector<QVariant> &, const std::vector<QVariant> &)> &less)
{
    fetchAll();
    std::vector<size_t> order(m_rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return less(m_rows[a], m_rows[b]); });
    reorder(order);
}

void RecordSet::restoreReadOrder()
{
    std::vector<size_t> order(m_rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return m_readOrder[a] < m_readOrder[b]; });
    reorder(order);
}

// Puts row order[i] in place i.
void RecordSet::reorder(const std::vector<size_t> &order)
{
    emit aboutToReset();
    std::vector<std::vector<QVariant>> sorted;
    std::vector<qint64> readOrder;
    sorted.reserve(m_rows.size());
    readOrder.reserve(m_rows.size());
    int current = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        if (int(order[i]) == m_row)
            current = int(i);
        sorted.push_back(std::move(m_rows[order[i]]));
        readOrder.push_back(m_readOrder[order[i]]);
    }
    m_rows = std::move(sorted);
    m_readOrder = std::move(readOrder);
    emit reset();
    if (current >= 0)
        moveTo(current);
}

void RecordSet::replaceContent(std::vector<Field> fields, std::vector<std::vector<QVariant>> rows, bool open)
{
    emit aboutToReset();
    m_fields = std::move(fields);
    m_rows = std::move(rows);
    m_readOrder.resize(m_rows.size());
    std::iota(m_readOrder.begin(), m_readOrder.end(), qint64(0));
    m_nextReadOrder = qint64(m_rows.size());
    ++m_readCount;
    m_open = open;
    m_modified = false;
    m_row = -1;
    m_eof = m_bof = true;
    emit reset();
    moveTo(0);
}

void RecordSet::insertRowAt(int row, std::vector<QVariant> values)
{
    row = std::clamp(row, 0, fetchedCount());
    values.resize(m_fields.size());
    emit rowAboutToBeInserted(row);
    m_rows.insert(m_rows.begin() + row, std::move(values));
    m_readOrder.insert(m_readOrder.begin() + row, m_nextReadOrder++);
    emit rowInserted(row);
    moveTo(row);
}

void RecordSet::removeRowAt(int row)
{
    if (row < 0 || row >= fetchedCount())
        return;
    emit rowAboutToBeRemoved(row);
    m_rows.erase(m_rows.begin() + row);
    m_readOrder.erase(m_readOrder.begin() + row);
    emit rowRemoved(row);
    moveTo(row);  // the row that followed, or the new last
}

// ---- DataSet -------------------------------------------------------------------------

DataSet::DataSet(Connection *connection, QObject *parent) : RecordSet(parent), m_connection(connection) {}

DataSet::~DataSet() = default;

void DataSet::setCommandText(const QString &sql)
{
    if (sql != m_commandText) {
        m_orderBy.clear();
        m_orderedByCommand = false;
    }
    m_commandText = sql;
}

namespace {

// Rows for the first screen: a little more than a tall grid shows.
constexpr int firstChunk = 128;

// The query's cursor. On PostgreSQL a cursor on the server read in batches: a plain
// query would, when another statement runs on the connection, first read all its rows.
std::unique_ptr<Cursor> queryInBatches(Connection &connection, const QString &sql, const Params &params)
{
    if (connection.isOpen() && connection.engine() == Engine::Postgres)
        return pgQueryInBatches(connection, sql, params, DataSet::chunkSize);
    return connection.query(sql, params);
}

bool isSelect(const QString &sql)
{
    QString word;
    for (QChar c : sql.trimmed()) {
        if (!c.isLetter())
            break;
        word += c.toLower();
    }
    return word == QLatin1String("select") || word == QLatin1String("with");
}

QString withoutTrailingSemicolons(QString sql)
{
    while (!sql.isEmpty() && (sql.back().isSpace() || sql.back() == QLatin1Char(';')))
        sql.chop(1);
    return sql;
}

}  // namespace

void DataSet::setPrefilter(QString where, Params params)
{
    m_where = {std::move(where), std::move(params)};
}

void DataSet::read(RowFilter filter, Where where)
{
    m_cursor.reset();  // before the new query: the connection is free for it
    m_pagedMore = false;
    m_resumeAt = -1;
    m_longReadFrom = -1;
    // Not inside the caller's transaction: on PostgreSQL a refused condition would abort it.
    if (!where.where.isEmpty() && m_connection && !m_connection->inTransaction() && isSelect(m_commandText)) {
        Params params = m_params;
        for (const auto &[name, value] : where.params.items())
            params.set(name, value);
        const QString sql = queryText(where);
        std::unique_ptr<Cursor> cursor;
        try {
            cursor = queryInBatches(*m_connection, sql, params);
        } catch (const Error &) {
            // not a condition this engine takes on this query: the row filter alone decides
        }
        if (cursor) {
            readFrom(std::move(cursor), sql, params, std::move(filter));
            m_activeWhere = std::move(where);
            return;
        }
    }
    readFrom(nullptr, queryText({}), m_params, std::move(filter));
    m_activeWhere = {};
}

void DataSet::readFrom(std::unique_ptr<Cursor> cursor, const QString &sql, const Params &params, RowFilter filter)
{
    std::vector<Field> fields;
    try {
        if (!m_connection)
            throw Error(QStringLiteral("数据集没有指定数据库连接。"));
        m_readParams = params;
        if (!cursor)
            cursor = queryInBatches(*m_connection, sql, m_readParams);
        fields = cursor->fields();
        m_cursor = std::move(cursor);
        m_activeFilter = std::move(filter);
        m_readFields = fields;
        m_readRowCount = 0;
        m_rowsOrdered = !m_orderBy.isEmpty();
        std::vector<std::vector<QVariant>> rows = readRows(firstChunk);
        m_readText = withoutTrailingSemicolons(sql);
        if (m_cursor && m_connection->engine() == Engine::Sqlite && isSelect(sql)) {
            m_cursor.reset();  // the file is free again; the rest is read by pages
            m_pagedMore = true;
            m_pagedOffset = m_readRowCount;
        }
        replaceContent(std::move(fields), std::move(rows), true);
    } catch (...) {
        m_cursor.reset();
        m_activeFilter = {};
        m_activeWhere = {};
        close();  // a read that fails leaves the data set closed
        throw;
    }
}

std::vector<std::vector<QVariant>> DataSet::readRows(int count)
{
    std::vector<std::vector<QVariant>> rows;
    while (m_pagedMore && int(rows.size()) < count) {
        // A long read (everything) goes in one statement: each page pays for skipping
        // the rows before it, and for the query's sort if it has one. For that too, pages
        // grow with the rows read so far (up to 262144): reading on through a long query a
        // chunk at a time (scrolling, an export with progress) runs it a few times, not
        // once per chunk.
        const int pageSize = int(std::clamp<qint64>(m_pagedOffset, chunkSize, 262144));
        const int limit = count >= 65536 ? -1 : std::max(count - int(rows.size()), pageSize);
        for (auto &row : readPage(limit))
            rows.push_back(std::move(row));
    }
    if (!m_cursor && m_resumeAt < 0)
        return rows;
    const int columns = int(m_readFields.size());
    try {
        if (!m_cursor) {
            m_cursor = queryInBatches(*m_connection, restText(std::exchange(m_resumeAt, -1), -1), m_readParams);
            if (int(m_cursor->fields().size()) != columns)
                throw Error(QStringLiteral("查询的列在读取期间发生了变化。"));
        }
        while (int(rows.size()) < count) {
            if (!m_cursor->next()) {
                m_cursor.reset();  // the last row: the connection is free again
                break;
            }
            std::vector<QVariant> row;
            row.reserve(size_t(columns));
            for (int c = 0; c < columns; ++c)
                row.push_back(m_cursor->value(c));
            ++m_readRowCount;
            if (!m_activeFilter || m_activeFilter(m_readFields, row))
                rows.push_back(std::move(row));
        }
    } catch (...) {
        m_cursor.reset();  // what was read stays; nothing more is read
        throw;
    }
    return rows;
}

std::vector<std::vector<QVariant>> DataSet::readPage(int limit)
{
    std::vector<std::vector<QVariant>> rows;
    const int columns = int(m_readFields.size());
    try {
        std::unique_ptr<Cursor> page = m_connection->query(restText(m_pagedOffset, limit), m_readParams);
        if (int(page->fields().size()) != columns)
            throw Error(QStringLiteral("查询的列在读取期间发生了变化。"));
        qint64 read = 0;
        while (page->next()) {
            std::vector<QVariant> row;
            row.reserve(size_t(columns));
            for (int c = 0; c < columns; ++c)
                row.push_back(page->value(c));
            ++read;
            if (!m_activeFilter || m_activeFilter(m_readFields, row))
                rows.push_back(std::move(row));
        }
        m_pagedOffset += read;
        if (limit < 0 || read < limit)
            m_pagedMore = false;  // the end
    } catch (...) {
        m_pagedMore = false;  // what was read stays; nothing more is read
        throw;
    }
    return rows;
}

QString DataSet::restText(qint64 offset, int limit) const
{
    // the numbers are ours; the query's own parameters keep their names
    QString text = QStringLiteral("select * from (") + m_readText + QStringLiteral(") console_page");
    if (limit >= 0)
        text += QStringLiteral(" limit ") + QString::number(limit);
    else if (m_connection->engine() == Engine::Sqlite)
        text += QStringLiteral(" limit -1");  // SQLite takes no OFFSET without a LIMIT
    return text + QStringLiteral(" offset ") + QString::number(offset);
}

void DataSet::beginLongRead()
{
    if (!m_pagedMore || m_longReadFrom >= 0)
        return;
    m_longReadFrom = m_pagedOffset;
    m_longReadCounted = m_readRowCount;
    m_pagedMore = false;
    m_resumeAt = m_pagedOffset;  // the next read opens the statement to the end
}

void DataSet::endLongRead()
{
    if (m_longReadFrom < 0)
        return;
    if (m_cursor || m_resumeAt >= 0) {  // rows left: back to pages from the first of them
        m_cursor.reset();
        m_resumeAt = -1;
        m_pagedOffset = m_longReadFrom + (m_readRowCount - m_longReadCounted);
        m_pagedMore = true;
    }
    m_longReadFrom = -1;
}

std::unique_ptr<RowStream> DataSet::streamRest()
{
    if (m_pagedMore) {
        // One statement to the end, holding the file's read lock while the reader reads,
        // as reading everything into the data set does.
        std::unique_ptr<Cursor> cursor = m_connection->query(restText(m_pagedOffset, -1), m_readParams);
        if (cursor->fields().size() != m_readFields.size())
            throw Error(QStringLiteral("查询的列在读取期间发生了变化。"));
        return std::make_unique<RowStream>(std::move(cursor), m_readFields, m_activeFilter);
    }
    if (m_resumeAt >= 0 && !m_cursor) {  // an earlier stream took the cursor
        std::unique_ptr<Cursor> cursor = queryInBatches(*m_connection, restText(m_resumeAt, -1), m_readParams);
        if (cursor->fields().size() != m_readFields.size())
            throw Error(QStringLiteral("查询的列在读取期间发生了变化。"));
        return std::make_unique<RowStream>(std::move(cursor), m_readFields, m_activeFilter);
    }
    if (!m_cursor || !isSelect(m_readText))
        return nullptr;
    // The query's own cursor goes to the reader (its rows are those the data set would
    // read next); should the data set read on later, it runs the query again from there.
    m_resumeAt = m_readRowCount;
    return std::make_unique<RowStream>(std::move(m_cursor), m_readFields, m_activeFilter);
}

RowStream::RowStream(std::unique_ptr<Cursor> cursor, std::vector<Field> fields, DataSet::RowFilter filter)
    : m_cursor(std::move(cursor)), m_fields(std::move(fields)), m_filter(std::move(filter))
{
}

void RowStream::read(std::vector<std::vector<QVariant>> &rows, int count)
{
    size_t kept = 0;
    const size_t columns = m_fields.size();
    try {
        while (m_cursor && int(kept) < count) {
            if (!m_cursor->next()) {
                m_cursor.reset();
                break;
            }
            if (kept == rows.size())
                rows.emplace_back();
            std::vector<QVariant> &row = rows[kept];
            row.resize(columns);
            for (size_t c = 0; c < columns; ++c)
                row[c] = m_cursor->value(int(c));
            if (!m_filter || m_filter(m_fields, row))
                ++kept;
        }
    } catch (...) {
        m_cursor.reset();  // nothing more is read
        rows.clear();
        throw;
    }
    rows.resize(kept);
}

void DataSet::open()
{
    read(m_filter, m_where);
}

void DataSet::close()
{
    m_cursor.reset();
    m_pagedMore = false;
    m_resumeAt = -1;
    m_longReadFrom = -1;
    m_activeFilter = {};
    m_activeWhere = {};
    if (isOpen() || fetchedCount() > 0)
        replaceContent({}, {}, false);
}

void DataSet::requery()
{
    read(m_filter, m_where);
}

namespace {

// A name of an ORDER BY term as it can be written again: plain names as they were (so
// PostgreSQL folds their case as before), others quoted.
QString termName(const Connection &connection, const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch() ? name : connection.quoteIdentifier(name);
}

// sql with its own ORDER BY (the program's) ordering text columns as users expect.
QString inUsersTextOrder(Connection &connection, const QString &sql)
{
    if (!connection.isOpen())
        return sql;
    QString result = sql;
    try {
        const std::optional<sqlorder::OwnOrder> own = sqlorder::ownOrder(sql);
        const QString collation = own ? textCollation(connection) : QString();
        if (!collation.isEmpty()) {
            const std::vector<Field> fields = resultFields(connection, sql);
            const auto kindOf = [&fields](const QString &name) {
                std::optional<FieldKind> kind;
                for (const Field &f : fields)
                    if (f.name.compare(name, Qt::CaseInsensitive) == 0) {
                        if (kind)
                            return std::optional<FieldKind>();
                        kind = f.kind;
                    }
                return kind;
            };
            QString orderBy;
            bool changed = false;
            for (const sqlorder::Term &term : own->terms) {
                orderBy += orderBy.isEmpty() ? QStringLiteral(" order by ") : QStringLiteral(", ");
                if (!term.qualifier.isEmpty())
                    orderBy += termName(connection, term.qualifier) + QLatin1Char('.');
                orderBy += termName(connection, term.name);
                // a bare name orders by the result column of that name first (select *)
                const QString column = !term.resultName.isEmpty() ? term.resultName
                    : term.qualifier.isEmpty()                   ? term.name
                                                                 : QString();
                const std::optional<FieldKind> kind = column.isEmpty() ? std::nullopt : kindOf(column);
                if (kind && isTextKind(*kind)) {
                    orderBy += QLatin1Char(' ') + collation;
                    changed = true;
                }
                if (term.descending)
                    orderBy += QStringLiteral(" desc");
            }
            if (changed)
                result = own->before + orderBy;
        }
    } catch (const Error &) {
        // the query's own text then; running it reports what is wrong with it
    }
    return result;
}

}  // namespace

QString DataSet::queryText(const Where &where) const
{
    const bool ordered = !m_orderBy.isEmpty() && !m_orderedByCommand;
    QString text = ordered ? m_underOrder : m_commandText;
    if (m_connection)
        text = inUsersTextOrder(*m_connection, text);
    if (!where.where.isEmpty())
        text = QStringLiteral("select * from (") + withoutTrailingSemicolons(text)
            + QStringLiteral(") console_filtered where ") + where.where;
    if (!ordered)
        return text;
    return QStringLiteral("select * from (") + withoutTrailingSemicolons(text) + QStringLiteral(") console_ordered")
        + m_orderBy;
}


namespace {

// Kinds whose order on the engine is the order DataSetSort gives in memory.
bool engineOrdersLikeMemory(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Blob:
    case FieldKind::Bytes:
    case FieldKind::Unknown:
        return false;
    default:
        return true;
    }
}

}  // namespace

namespace {

// Whether the query's own order is exactly these result columns, each ascending or
// descending.
bool ordersBy(const std::optional<sqlorder::OwnOrder> &own, const std::vector<std::pair<QString, bool>> &keys)
{
    if (!own || own->terms.size() != keys.size())
        return false;
    for (size_t k = 0; k < keys.size(); ++k) {
        const sqlorder::Term &term = own->terms[k];
        if (!term.qualifier.isEmpty() || term.name.compare(keys[k].first, Qt::CaseInsensitive) != 0
            || term.descending != keys[k].second)
            return false;
    }
    return true;
}

}  // namespace

bool DataSet::orderOnEngine(const std::vector<std::pair<QString, bool>> &keys)
{
    if (!isOpen() || !m_connection || !m_connection->isOpen() || isModified() || !isSelect(m_commandText))
        return false;
    if (keys.empty()) {
        // Rows read in an order of the engine's are read again in the query's own; rows
        // read as the query gives them are put back in that order by the caller.
        const bool reread = !m_orderBy.isEmpty() && !m_orderedByCommand;
        m_orderBy.clear();
        m_orderedByCommand = false;
        if (!reread)
            return false;
        read(m_activeFilter, m_activeWhere);
        return true;
    }
    // the one field of the result a name gives, or null
    const auto onlyField = [this](const QString &name) -> const Field * {
        const Field *found = nullptr;
        for (const Field &f : fields())
            if (f.name.compare(name, Qt::CaseInsensitive) == 0) {
                if (found)
                    return nullptr;
                found = &f;
            }
        return found && !found->name.isEmpty() ? found : nullptr;
    };
    const bool postgres = m_connection->engine() == Engine::Postgres;
    QString textCollation;
    try {
        textCollation = db::textCollation(*m_connection);
    } catch (const Error &) {
        return false;
    }
    QString orderBy;
    for (const auto &[name, descending] : keys) {
        const Field *found = onlyField(name);
        if (!found || !engineOrdersLikeMemory(found->kind))
            return false;
        orderBy += orderBy.isEmpty() ? QStringLiteral(" order by ") : QStringLiteral(", ");
        orderBy += m_connection->quoteIdentifier(found->name);
        // texts in the users' order, as in memory, whatever the database's collation;
        // without such a collation on the engine they are ordered in memory
        if (isTextKind(found->kind)) {
            if (textCollation.isEmpty())
                return false;
            orderBy += QLatin1Char(' ') + textCollation;
        }
        orderBy += descending ? QStringLiteral(" desc") : QStringLiteral(" asc");
        if (postgres)  // SQLite puts NULL first ascending and last descending already
            orderBy += descending ? QStringLiteral(" nulls last") : QStringLiteral(" nulls first");
    }
    const std::optional<sqlorder::OwnOrder> own = sqlorder::ownOrder(m_commandText);
    // The query's own order: SQLite would sort its rows again under a second ORDER BY
    // instead of reading them as they come (through an index), so none is added.
    const bool commandOrder = !postgres && ordersBy(own, keys)
        && std::all_of(keys.begin(), keys.end(), [&](const auto &key) { return !isTextKind(field(key.first).kind); });
    // Otherwise the query's own order, when it names result columns, moves outside as
    // the tie-breaker, which keeps the order of equal rows as an in-memory sort would.
    // Left inside, the engine would follow it first (SQLite through an index, a table
    // lookup per row) and then sort every row again.
    QString underOrder = m_commandText;
    if (!commandOrder && own) {
        QString tieBreak;
        for (const sqlorder::Term &term : own->terms) {
            const Field *found = term.resultName.isEmpty() ? nullptr : onlyField(term.resultName);
            if (!found) {
                tieBreak.clear();
                break;
            }
            tieBreak += QStringLiteral(", ") + m_connection->quoteIdentifier(found->name);
            if (isTextKind(found->kind)) {
                if (textCollation.isEmpty()) {
                    tieBreak.clear();
                    break;
                }
                tieBreak += QLatin1Char(' ') + textCollation;
            }
            tieBreak += term.descending ? QStringLiteral(" desc") : QStringLiteral(" asc");
        }
        if (!tieBreak.isEmpty()) {
            orderBy += tieBreak;
            underOrder = own->before;
        }
    }
    if (orderBy == m_orderBy && m_rowsOrdered)
        return true;  // read in this order already
    if (commandOrder && (m_orderBy.isEmpty() || m_orderedByCommand)) {
        m_orderBy = orderBy;  // the rows held are in that order already
        m_orderedByCommand = true;
        m_rowsOrdered = true;
        return true;
    }
    const QString previous = m_orderBy;
    const QString previousUnder = m_underOrder;
    const bool previousByCommand = m_orderedByCommand;
    m_orderBy = orderBy;
    m_underOrder = underOrder;
    m_orderedByCommand = commandOrder;
    try {
        read(m_activeFilter, m_activeWhere);
    } catch (const Error &) {
        // not an order the engine takes (an unusual query): the rows as they were
        m_orderBy = previous;
        m_underOrder = previousUnder;
        m_orderedByCommand = previousByCommand;
        read(m_activeFilter, m_activeWhere);
        return false;
    }
    return true;
}

// ---- MemTable ------------------------------------------------------------------------

MemTable::MemTable(QObject *parent) : RecordSet(parent) {}

void MemTable::setFields(std::vector<Field> fields)
{
    replaceContent(std::move(fields), {}, true);
}

void MemTable::clear()
{
    std::vector<Field> fields = this->fields();
    replaceContent(std::move(fields), {}, true);
}

namespace {

QVariant fitted(const Field &field, const QVariant &v)
{
    if ((field.kind == FieldKind::FixedText || field.kind == FieldKind::WideText) && field.size > 0
        && v.isValid() && !v.isNull())
        return gbk::cutToBytes(variantText(v), field.size);
    return v;
}

}  // namespace

void MemTable::append(const std::vector<QVariant> &values)
{
    std::vector<QVariant> row(fields().size());
    for (size_t i = 0; i < row.size() && i < values.size(); ++i)
        row[i] = fitted(fields()[i], values[i]);
    insertRowAt(recordCount(), std::move(row));
}

void MemTable::removeCurrent()
{
    removeRowAt(recNo());
}

void MemTable::setValue(const QString &fieldName, const QVariant &v)
{
    RecordSet::setValue(fieldName, fitted(field(fieldName), v));
}

}  // namespace db
