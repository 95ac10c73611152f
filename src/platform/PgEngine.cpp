#include "platform/PgEngine.h"

#include "platform/SqlText.h"

#include <QHash>
#include <QStringEncoder>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <libpq-fe.h>

namespace db {

namespace {

enum : Oid {
    BoolOid = 16, ByteaOid = 17, CharOid = 18, NameOid = 19, Int8Oid = 20, Int2Oid = 21,
    Int4Oid = 23, TextOid = 25, OidOid = 26, Float4Oid = 700, Float8Oid = 701, MoneyOid = 790,
    BpcharOid = 1042, VarcharOid = 1043, DateOid = 1082, TimeOid = 1083, TimestampOid = 1114,
    TimestampTzOid = 1184, NumericOid = 1700,
};

}  // namespace

FieldKind pgKindFromType(unsigned int type, int typmod, int *size)
{
    int dummy = 0;
    int &sz = size ? *size : dummy;
    sz = 0;
    switch (type) {
    case BoolOid: return FieldKind::Boolean;
    case ByteaOid: return FieldKind::Blob;
    case CharOid: sz = 1; return FieldKind::FixedText;
    case NameOid: sz = 63; return FieldKind::WideText;
    case Int8Oid: return FieldKind::LargeInt;
    case OidOid: return FieldKind::LargeInt;
    case Int2Oid: return FieldKind::SmallInt;
    case Int4Oid: return FieldKind::Integer;
    case TextOid: return FieldKind::Memo;
    case Float4Oid:
    case Float8Oid: return FieldKind::Float;
    case MoneyOid: return FieldKind::Currency;
    case BpcharOid: sz = typmod > 4 ? typmod - 4 : 0; return FieldKind::FixedText;
    case VarcharOid: sz = typmod > 4 ? typmod - 4 : 0; return FieldKind::WideText;
    case DateOid: return FieldKind::Date;
    case TimeOid: return FieldKind::Time;
    case TimestampOid:
    case TimestampTzOid: return FieldKind::DateTime;
    case NumericOid: {
        if (typmod >= 4) {
            const int precision = ((typmod - 4) >> 16) & 0xffff;
            const int scale = (typmod - 4) & 0xffff;
            if (precision == 19 && scale == 4)
                return FieldKind::Currency;
            sz = precision;
        }
        return FieldKind::Bcd;
    }
    default: return FieldKind::Unknown;
    }
}

namespace {

struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

QString trimmedError(const char *text)
{
    QString message = QString::fromUtf8(text);
    while (message.endsWith('\n') || message.endsWith(' '))
        message.chop(1);
    return message;
}

QString sqlState(const PGresult *r)
{
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QString::fromLatin1(state) : QString();
}

bool ok(const PGresult *r)
{
    const ExecStatusType status = PQresultStatus(r);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE
        || status == PGRES_EMPTY_QUERY || status == PGRES_COPY_IN;
}

// ---- values -------------------------------------------------------------------------

QVariant readValue(const PGresult *r, int row, int column, FieldKind kind)
{
    if (PQgetisnull(r, row, column))
        return {};
    const char *data = PQgetvalue(r, row, column);
    const int length = PQgetlength(r, row, column);
    switch (kind) {
    case FieldKind::Boolean:
        return data[0] == 't';
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::Word:
    case FieldKind::AutoInc:
        return QByteArray::fromRawData(data, length).toInt();
    case FieldKind::LargeInt:
        return QVariant::fromValue<qint64>(QByteArray::fromRawData(data, length).toLongLong());
    case FieldKind::Float:
    case FieldKind::Bcd:
        return QByteArray::fromRawData(data, length).toDouble();
    case FieldKind::Currency: {
        QString text = QString::fromUtf8(data, length);
        if (PQftype(r, column) == MoneyOid) {
            QString digits;
            for (QChar c : text)
                if (c.isDigit() || c == '.' || c == '-')
                    digits += c;
            if (text.contains('(') && !digits.startsWith('-'))
                digits.prepend('-');
            text = digits;
        }
        if (auto value = Currency::fromString(text))
            return QVariant::fromValue(*value);
        return text;
    }
    case FieldKind::DateTime: {
        const QString text = QString::fromUtf8(data, length);
        const QDateTime value = parseDateTime(text);
        return value.isValid() ? QVariant(value) : QVariant(text);
    }
    case FieldKind::Date: {
        const QString text = QString::fromUtf8(data, length);
        const QDate value = parseDate(text);
        return value.isValid() ? QVariant(value) : QVariant(text);
    }
    case FieldKind::Time: {
        const QString text = QString::fromUtf8(data, length);
        const QTime value = parseTime(text);
        return value.isValid() ? QVariant(value) : QVariant(text);
    }
    case FieldKind::Blob:
    case FieldKind::Bytes: {
        size_t size = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(data), &size);
        if (!bytes)
            return QByteArray();
        QByteArray value(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return value;
    }
    default:
        return QString::fromUtf8(data, length);
    }
}

bool isIntegerType(Oid type) { return type == Int2Oid || type == Int4Oid || type == Int8Oid; }

bool isNumberType(Oid type)
{
    return isIntegerType(type) || type == Float4Oid || type == Float8Oid || type == NumericOid
        || type == MoneyOid;
}

// One parameter in libpq's text form (binary for bytea). False for NULL.
bool paramValue(const QVariant &v, Oid type, QByteArray &out, int &format)
{
    format = 0;
    if (!v.isValid() || v.typeId() == QMetaType::Nullptr)
        return false;
    const int typeId = v.typeId();
    if (typeId == qMetaTypeId<Currency>()) {
        const Currency money = v.value<Currency>();
        if (isIntegerType(type))
            out = QByteArray::number(std::llround(money.toDouble()));
        else if (type == Float4Oid || type == Float8Oid)
            out = QByteArray::number(money.toDouble(), 'g', QLocale::FloatingPointShortest);
        else
            out = money.toString().toUtf8();
        return true;
    }
    if (isWholeNumberType(typeId)) {
        if (type == BoolOid)
            out = v.toLongLong() ? "t" : "f";
        else
            out = QByteArray::number(v.toLongLong());
        return true;
    }
    switch (typeId) {
    case QMetaType::Bool:
        if (type == BoolOid)
            out = v.toBool() ? "t" : "f";
        else if (isNumberType(type))
            out = v.toBool() ? "1" : "0";
        else
            out = v.toBool() ? "True" : "False";
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (isIntegerType(type))
            out = QByteArray::number(std::llround(d));
        else if (type == BoolOid)
            out = d != 0 ? "t" : "f";
        else
            out = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return false;
        if (type == DateOid)
            out = dateText(dt.date()).toLatin1();
        else if (type == TimeOid)
            out = timeText(dt.time()).toLatin1();
        else
            out = dateTimeText(dt).toLatin1();
        return true;
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid())
            return false;
        out = dateText(d).toLatin1();
        return true;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        if (!t.isValid())
            return false;
        out = timeText(t).toLatin1();
        return true;
    }
    case QMetaType::QByteArray:
        out = v.toByteArray();
        format = type == ByteaOid ? 1 : 0;
        return true;
    default:
        out = v.toString().toUtf8();
        return true;
    }
}

// ---- the connection -------------------------------------------------------------------

class PgCursor;

struct Shared {
    PGconn *conn = nullptr;
    PgCursor *stream = nullptr;  // a query whose rows are still arriving
    bool lastKnownInTransaction = false;
    // A transaction begun only to declare cursors read in batches (pgQueryInBatches); it
    // is committed before any other statement runs, and is no transaction of the caller.
    bool readerTransaction = false;
    int batchCursors = 0;
    ~Shared() { PQfinish(conn); }
};

struct Prepared {
    QString name;  // server-side name; empty when not prepared (yet)
    int generation = -1;
    QString sql;
    QString text;  // with $N
    QStringList names;
    std::vector<Oid> paramTypes;
    std::vector<Field> fields;
};

class PgConnection;

class PgCursor final : public Cursor {
public:
    PgCursor(std::weak_ptr<Shared> shared, std::vector<Field> fields, Result first, bool streaming)
        : m_shared(std::move(shared)), m_fields(std::move(fields)), m_streaming(streaming)
    {
        if (first && PQntuples(first.get()) > 0)
            m_buffer.push_back(std::move(first));
        if (m_streaming)
            if (auto s = m_shared.lock())
                s->stream = this;
    }
    ~PgCursor() override { abandon(); }

    const std::vector<Field> &fields() const override { return m_fields; }

    bool next() override
    {
        for (;;) {
            if (m_current && m_row + 1 < PQntuples(m_current.get())) {
                ++m_row;
                return true;
            }
            m_current.reset();
            m_row = -1;
            if (!m_buffer.empty()) {
                m_current = std::move(m_buffer.front());
                m_buffer.pop_front();
                continue;
            }
            if (!m_error.isEmpty()) {
                const QString text = m_error;
                m_error.clear();
                throw Error(text);
            }
            if (!m_streaming)
                return false;
            auto shared = m_shared.lock();
            if (!shared)
                throw Error(QStringLiteral("数据库连接已关闭。"));
            if (!readOne(shared->conn)) {
                if (!m_error.isEmpty())
                    continue;
                return false;
            }
        }
    }

    QVariant value(int column) const override
    {
        if (!m_current || m_row < 0 || column < 0 || column >= int(m_fields.size()))
            return {};
        return readValue(m_current.get(), m_row, column, m_fields[size_t(column)].kind);
    }

    // Reads every remaining row into memory, so that the connection is free again.
    void drain()
    {
        auto shared = m_shared.lock();
        while (m_streaming && shared)
            readOne(shared->conn);
    }

private:
    // Takes the next result of the running query; false when it has ended.
    bool readOne(PGconn *conn)
    {
        Result r(PQgetResult(conn));
        if (!r) {
            finish();
            return false;
        }
        const ExecStatusType status = PQresultStatus(r.get());
        if (status == PGRES_SINGLE_TUPLE) {
            m_buffer.push_back(std::move(r));
            return true;
        }
        if (status != PGRES_TUPLES_OK && m_error.isEmpty())
            m_error = trimmedError(PQresultErrorMessage(r.get()));
        // the end of the query: take what is left until libpq says it is done
        while (Result rest{PQgetResult(conn)}) {
        }
        finish();
        return false;
    }

    void finish()
    {
        m_streaming = false;
        if (auto shared = m_shared.lock()) {
            if (shared->stream == this)
                shared->stream = nullptr;
            const PGTransactionStatusType tx = PQtransactionStatus(shared->conn);
            shared->lastKnownInTransaction = tx == PQTRANS_INTRANS || tx == PQTRANS_INERROR;
        }
    }

    void abandon()
    {
        auto shared = m_shared.lock();
        if (!m_streaming || !shared)
            return;
        // Outside a transaction the rest need not be read: cancel the query. Inside one a
        // cancel would abort the transaction, so the rows are read and dropped.
        if (!shared->lastKnownInTransaction) {
            if (PGcancel *cancel = PQgetCancel(shared->conn)) {
                char buffer[256];
                PQcancel(cancel, buffer, sizeof buffer);
                PQfreeCancel(cancel);
            }
        }
        while (Result r{PQgetResult(shared->conn)}) {
        }
        finish();
    }

    std::weak_ptr<Shared> m_shared;
    std::vector<Field> m_fields;
    std::deque<Result> m_buffer;
    Result m_current;
    int m_row = -1;
    bool m_streaming = false;
    QString m_error;
};

bool isRowStatement(const QString &sql)
{
    // never destroyed: connections may still run from exit handlers
    static const auto &words = *new QSet<QString>{"select", "with", "values", "table", "show", "explain",
                                                  "insert", "update", "delete", "fetch"};
    QString word;
    for (QChar c : sql.trimmed()) {
        if (!c.isLetter())
            break;
        word += c.toLower();
    }
    return words.contains(word);
}

class PgStatement;

class PgConnection final : public EngineConnection {
public:
    explicit PgConnection(PGconn *conn) : m_shared(std::make_shared<Shared>())
    {
        m_shared->conn = conn;
    }

    PGconn *conn() const { return m_shared->conn; }
    std::weak_ptr<Shared> shared() const { return m_shared; }

    Engine engine() const override { return Engine::Postgres; }

    // Frees the connection from a query whose rows are still arriving.
    void settle()
    {
        if (m_shared->stream)
            m_shared->stream->drain();
        endReaderTransaction();
    }

    // Commits the transaction of the cursors read in batches: the server keeps their
    // remaining rows (WITH HOLD), the connection is the caller's again.
    void endReaderTransaction()
    {
        if (!m_shared->readerTransaction)
            return;
        m_shared->readerTransaction = false;
        Result r(PQexec(conn(), "COMMIT"));
        noteTransaction();
    }

    std::unique_ptr<Cursor> queryInBatches(const QString &sql, const Params &params, int batch);

    void noteTransaction()
    {
        const PGTransactionStatusType tx = PQtransactionStatus(conn());
        m_shared->lastKnownInTransaction = tx == PQTRANS_INTRANS || tx == PQTRANS_INERROR;
    }

    Result check(PGresult *raw)
    {
        Result r(raw);
        noteTransaction();
        if (!r)
            throw Error(trimmedError(PQerrorMessage(conn())));
        if (!ok(r.get()))
            throw Error(trimmedError(PQresultErrorMessage(r.get())));
        return r;
    }

    Result exec(const QString &sql)
    {
        settle();
        return check(PQexec(conn(), sql.toUtf8().constData()));
    }

    void begin() override { exec(QStringLiteral("BEGIN")); }
    void commit() override
    {
        settle();
        if (PQtransactionStatus(conn()) == PQTRANS_INERROR) {
            exec(QStringLiteral("ROLLBACK"));
            throw Error(QStringLiteral("事务中有语句执行失败，事务已回滚。"));
        }
        exec(QStringLiteral("COMMIT"));
    }
    void rollback() override { exec(QStringLiteral("ROLLBACK")); }
    bool inTransaction() const override
    {
        if (m_shared->readerTransaction)
            return false;
        const PGTransactionStatusType tx = PQtransactionStatus(conn());
        if (tx == PQTRANS_ACTIVE)
            return m_shared->lastKnownInTransaction;
        return tx == PQTRANS_INTRANS || tx == PQTRANS_INERROR;
    }
    void savepoint(const QString &name) override { exec("SAVEPOINT " + quoteIdentifier(name)); }
    void releaseSavepoint(const QString &name) override { exec("RELEASE SAVEPOINT " + quoteIdentifier(name)); }
    void rollbackToSavepoint(const QString &name) override
    {
        exec("ROLLBACK TO SAVEPOINT " + quoteIdentifier(name));
    }

    // ---- prepared statements ----

    std::shared_ptr<Prepared> lookup(const QString &sql)
    {
        auto found = m_cache.find(sql);
        if (found != m_cache.end())
            return *found;
        auto p = std::make_shared<Prepared>();
        p->sql = sql;
        const auto translated = sqltext::translate(sql, sqltext::Dialect::Postgres);
        p->text = translated.text;
        p->names = translated.names;
        if (m_cache.size() >= 300)
            evict();
        m_cache.insert(sql, p);
        m_order.append(sql);
        return p;
    }

    void evict()
    {
        for (int i = 0; i < m_order.size(); ++i) {
            auto found = m_cache.find(m_order.at(i));
            if (found == m_cache.end() || found->use_count() > 1)
                continue;
            if (!(*found)->name.isEmpty() && (*found)->generation == m_generation)
                m_unused.append((*found)->name);
            m_cache.erase(found);
            m_order.removeAt(i);
            return;
        }
    }

    // Prepares p on the server when it is not (or no longer) there.
    void ensurePrepared(Prepared &p)
    {
        settle();
        dropUnused();
        if (!p.name.isEmpty() && p.generation == m_generation)
            return;
        const QString name = QStringLiteral("c%1").arg(++m_counter);
        const QByteArray nameBytes = name.toLatin1();
        const QByteArray text = p.text.toUtf8();
        Result r(PQprepare(conn(), nameBytes.constData(), text.constData(), 0, nullptr));
        noteTransaction();
        if (!r || !ok(r.get())) {
            // A parameter whose type the server cannot work out is taken as text.
            if (r && sqlState(r.get()) == "42P18" && PQtransactionStatus(conn()) != PQTRANS_INERROR) {
                std::vector<Oid> types(size_t(p.names.size()), TextOid);
                r.reset(PQprepare(conn(), nameBytes.constData(), text.constData(), int(types.size()),
                                  types.data()));
                noteTransaction();
            }
            if (!r || !ok(r.get()))
                throw Error(trimmedError(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn())));
        }
        Result described = check(PQdescribePrepared(conn(), nameBytes.constData()));
        p.paramTypes.clear();
        for (int i = 0; i < PQnparams(described.get()); ++i)
            p.paramTypes.push_back(PQparamtype(described.get(), i));
        p.fields = fieldsOf(described.get());
        p.name = name;
        p.generation = m_generation;
    }

    // Forgets every statement prepared on the server (after schema changes).
    void flushPrepared()
    {
        ++m_generation;
        m_cache.clear();
        m_order.clear();
        m_unused.clear();
        m_deallocateAll = true;
        dropUnused();
    }

    void dropUnused()
    {
        if (PQtransactionStatus(conn()) == PQTRANS_INERROR || m_shared->stream)
            return;
        if (m_deallocateAll) {
            m_deallocateAll = false;
            Result r(PQexec(conn(), "DEALLOCATE ALL"));
            m_unused.clear();
        }
        for (const QString &name : std::as_const(m_unused))
            Result r(PQexec(conn(), ("DEALLOCATE " + name).toLatin1().constData()));
        m_unused.clear();
    }

    std::vector<Field> fieldsOf(const PGresult *r)
    {
        std::vector<Field> fields;
        const int count = PQnfields(r);
        fields.reserve(size_t(count));
        for (int c = 0; c < count; ++c) {
            Field field;
            field.name = QString::fromUtf8(PQfname(r, c));
            field.kind = pgKindFromType(PQftype(r, c), PQfmod(r, c), &field.size);
            const Oid table = PQftable(r, c);
            if (isIntegerKind(field.kind) && table != InvalidOid
                && autoColumns(table).contains(PQftablecol(r, c)))
                field.kind = FieldKind::AutoInc;
            fields.push_back(std::move(field));
        }
        return fields;
    }

    // Columns of a table filled by a sequence (serial) or an identity.
    const QSet<int> &autoColumns(Oid table)
    {
        auto found = m_autoColumns.find(table);
        if (found != m_autoColumns.end())
            return *found;
        QSet<int> columns;
        const QByteArray oid = QByteArray::number(table);
        const char *values[] = {oid.constData()};
        Result r(PQexecParams(conn(),
                              "select a.attnum from pg_attribute a left join pg_attrdef d "
                              "on d.adrelid = a.attrelid and d.adnum = a.attnum "
                              "where a.attrelid = $1::oid and a.attnum > 0 and (a.attidentity <> '' "
                              "or pg_get_expr(d.adbin, d.adrelid) like 'nextval(%')",
                              1, nullptr, values, nullptr, nullptr, 0));
        noteTransaction();
        if (r && PQresultStatus(r.get()) == PGRES_TUPLES_OK)
            for (int i = 0; i < PQntuples(r.get()); ++i)
                columns.insert(QByteArray(PQgetvalue(r.get(), i, 0)).toInt());
        return *m_autoColumns.insert(table, columns);
    }

    struct Bound {
        std::vector<QByteArray> storage;
        std::vector<const char *> values;
        std::vector<int> lengths;
        std::vector<int> formats;
    };

    static void fill(Bound &b, const Prepared &p, const std::vector<QVariant> &values)
    {
        const size_t n = size_t(p.names.size());
        b.storage.assign(n, QByteArray());
        b.values.assign(n, nullptr);
        b.lengths.assign(n, 0);
        b.formats.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const Oid type = i < p.paramTypes.size() ? p.paramTypes[i] : Oid(0);
            if (paramValue(i < values.size() ? values[i] : QVariant(), type, b.storage[i], b.formats[i])) {
                b.values[i] = b.storage[i].constData();
                b.lengths[i] = int(b.storage[i].size());
            }
        }
    }

    // Runs p with values; rows are read whole, or streamed when stream is set.
    template <typename Run>
    Result runPrepared(Prepared &p, const std::vector<QVariant> &values, Run run)
    {
        for (int attempt = 0;; ++attempt) {
            ensurePrepared(p);
            Bound b;
            fill(b, p, values);
            const QByteArray name = p.name.toLatin1();
            Result r = run(name, b);
            noteTransaction();
            if (r && ok(r.get()))
                return r;
            // A statement prepared before another connection changed the table's
            // columns: prepare it again, where that cannot disturb a transaction.
            if (attempt == 0 && r && sqlState(r.get()) == "0A000"
                && PQtransactionStatus(conn()) == PQTRANS_IDLE) {
                m_unused.append(p.name);
                p.name.clear();
                continue;
            }
            throw Error(trimmedError(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn())));
        }
    }

    int executePrepared(Prepared &p, const std::vector<QVariant> &values)
    {
        Result r = runPrepared(p, values, [&](const QByteArray &name, Bound &b) {
            return Result(PQexecPrepared(conn(), name.constData(), int(b.values.size()), b.values.data(),
                                         b.lengths.data(), b.formats.data(), 0));
        });
        return QByteArray(PQcmdTuples(r.get())).toInt();
    }

    std::unique_ptr<Cursor> queryPrepared(Prepared &p, const std::vector<QVariant> &values)
    {
        bool streaming = false;
        Result first = runPrepared(p, values, [&](const QByteArray &name, Bound &b) {
            if (!PQsendQueryPrepared(conn(), name.constData(), int(b.values.size()), b.values.data(),
                                     b.lengths.data(), b.formats.data(), 0))
                return Result();
            PQsetSingleRowMode(conn());
            Result r(PQgetResult(conn()));
            if (r && PQresultStatus(r.get()) == PGRES_SINGLE_TUPLE) {
                streaming = true;
                return r;
            }
            while (Result rest{PQgetResult(conn())}) {
            }
            return r;
        });
        return std::make_unique<PgCursor>(m_shared, p.fields, std::move(first), streaming);
    }

    // Statements without parameters that are not row statements (schema, server and
    // session commands) go through the simple protocol.
    bool simple(const Prepared &p) const { return p.names.isEmpty() && !isRowStatement(p.sql); }

    int runSimple(const QString &sql)
    {
        Result r = exec(sql);
        if (sqltext::changesSchema(sql))
            flushPrepared();
        return QByteArray(PQcmdTuples(r.get())).toInt();
    }

    static std::vector<QVariant> valuesFor(const Prepared &p, const Params &params)
    {
        std::vector<QVariant> values;
        values.reserve(size_t(p.names.size()));
        for (const QString &name : p.names)
            values.push_back(params.value(name));
        return values;
    }

    std::unique_ptr<Statement> prepare(const QString &sql) override;

    std::unique_ptr<Cursor> query(const QString &sql, const Params &params) override
    {
        auto p = lookup(sql);
        return queryPrepared(*p, valuesFor(*p, params));
    }

    int execute(const QString &sql, const Params &params) override
    {
        auto p = lookup(sql);
        if (simple(*p))
            return runSimple(sql);
        const int rows = executePrepared(*p, valuesFor(*p, params));
        if (sqltext::changesSchema(sql))
            flushPrepared();
        return rows;
    }

    int executeInSavepoint(const QString &sql, const Params &params) override
    {
        auto p = lookup(sql);
        if (!inTransaction() || simple(*p))
            return execute(sql, params);
        ensurePrepared(*p);
        Bound b;
        fill(b, *p, valuesFor(*p, params));
        const QByteArray name = p->name.toLatin1();
        // savepoint, statement and release in one round trip
        PGconn *c = conn();
        if (!PQenterPipelineMode(c))
            throw Error(trimmedError(PQerrorMessage(c)));
        const bool sent =
            PQsendQueryParams(c, "SAVEPOINT console_statement", 0, nullptr, nullptr, nullptr, nullptr, 0)
            && PQsendQueryPrepared(c, name.constData(), int(b.values.size()), b.values.data(), b.lengths.data(),
                                   b.formats.data(), 0)
            && PQsendQueryParams(c, "RELEASE SAVEPOINT console_statement", 0, nullptr, nullptr, nullptr, nullptr, 0)
            && PQpipelineSync(c);
        QString error = sent ? QString() : trimmedError(PQerrorMessage(c));
        int rows = 0;
        bool statementFailed = false;
        // results: savepoint, statement, release, each followed by a NULL; then the sync
        for (int query = 0; sent && query < 3; ++query) {
            while (Result r{PQgetResult(c)}) {
                const ExecStatusType status = PQresultStatus(r.get());
                if (status == PGRES_FATAL_ERROR && error.isEmpty()) {
                    error = trimmedError(PQresultErrorMessage(r.get()));
                    statementFailed = query == 1;
                } else if (query == 1 && status == PGRES_COMMAND_OK) {
                    rows = QByteArray(PQcmdTuples(r.get())).toInt();
                }
            }
        }
        for (;;) {  // up to and including the sync
            Result r(PQgetResult(c));
            if (!r || PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC)
                break;
        }
        PQexitPipelineMode(c);
        noteTransaction();
        if (error.isEmpty())
            return rows;
        if (statementFailed)
            PQclear(PQexec(c, "ROLLBACK TO SAVEPOINT console_statement; RELEASE SAVEPOINT console_statement"));
        noteTransaction();
        throw Error(error);
    }

    void executeBatch(const QString &script) override
    {
        try {
            exec(script);
        } catch (...) {
            flushPrepared();
            throw;
        }
        flushPrepared();
    }

    QStringList tableNames() override
    {
        QStringList names;
        auto cursor = query(QStringLiteral("select table_name::text from information_schema.tables "
                                           "where table_schema = current_schema() and table_type = 'BASE TABLE' "
                                           "order by table_name"),
                            {});
        while (cursor->next())
            names.append(cursor->value(0).toString());
        return names;
    }

    std::vector<Field> tableFields(const QString &table) override
    {
        // described afresh (unnamed statement): another connection may have changed it
        settle();
        const QByteArray sql = ("select * from " + tableNameForSql(*this, table)).toUtf8();
        check(PQprepare(conn(), "", sql.constData(), 0, nullptr));
        Result described = check(PQdescribePrepared(conn(), ""));
        return fieldsOf(described.get());
    }

    QString quoteIdentifier(const QString &name) const override
    {
        const QByteArray utf8 = name.toUtf8();
        char *quoted = PQescapeIdentifier(conn(), utf8.constData(), size_t(utf8.size()));
        if (!quoted)
            throw Error(trimmedError(PQerrorMessage(conn())));
        const QString result = QString::fromUtf8(quoted);
        PQfreemem(quoted);
        return result;
    }

    QString quoteLiteral(const QString &value) const override
    {
        const QByteArray utf8 = value.toUtf8();
        char *quoted = PQescapeLiteral(conn(), utf8.constData(), size_t(utf8.size()));
        if (!quoted)
            throw Error(trimmedError(PQerrorMessage(conn())));
        const QString result = QString::fromUtf8(quoted);
        PQfreemem(quoted);
        return result;
    }

private:
    std::shared_ptr<Shared> m_shared;
    QHash<QString, std::shared_ptr<Prepared>> m_cache;
    QStringList m_order;
    QStringList m_unused;
    bool m_deallocateAll = false;
    int m_generation = 0;
    int m_counter = 0;
    QHash<Oid, QSet<int>> m_autoColumns;
};

class PgStatement final : public Statement {
public:
    PgStatement(PgConnection &connection, std::shared_ptr<Prepared> prepared)
        : m_shared(connection.shared()), m_connection(&connection), m_p(std::move(prepared)),
          m_values(size_t(m_p->names.size()))
    {
    }
    const QStringList &parameterNames() const override { return m_p->names; }
    void bind(int index, const QVariant &value) override
    {
        if (index < 0 || index >= int(m_values.size()))
            throw Error(QStringLiteral("参数序号 %1 超出范围。").arg(index));
        m_values[size_t(index)] = value;
    }
    using Statement::bind;
    int execute() override
    {
        PgConnection &c = live();
        if (c.simple(*m_p))
            return c.runSimple(m_p->sql);
        const int rows = c.executePrepared(*m_p, m_values);
        if (sqltext::changesSchema(m_p->sql))
            c.flushPrepared();
        return rows;
    }
    std::unique_ptr<Cursor> query() override { return live().queryPrepared(*m_p, m_values); }

private:
    PgConnection &live()
    {
        if (m_shared.expired())
            throw Error(QStringLiteral("数据库连接已关闭。"));
        return *m_connection;
    }
    std::weak_ptr<Shared> m_shared;
    PgConnection *m_connection;
    std::shared_ptr<Prepared> m_p;
    std::vector<QVariant> m_values;
};

std::unique_ptr<Statement> PgConnection::prepare(const QString &sql)
{
    auto p = lookup(sql);
    if (!simple(*p))
        ensurePrepared(*p);
    return std::make_unique<PgStatement>(*this, std::move(p));
}

// A cursor on the server (DECLARE ... WITH HOLD), read FETCH by FETCH. Declared outside
// a transaction, it lives in a reader transaction of its own until another statement
// runs on the connection; that commit leaves its remaining rows on the server.
class PgBatchCursor final : public Cursor {
public:
    PgBatchCursor(PgConnection &engine, QByteArray name, std::vector<Field> fields, int batch)
        : m_engine(&engine), m_shared(engine.shared()), m_name(std::move(name)), m_fields(std::move(fields)),
          m_batch(std::max(batch, 1))
    {
        ++engine.shared().lock()->batchCursors;
    }
    ~PgBatchCursor() override
    {
        auto shared = m_shared.lock();
        if (!shared)
            return;
        --shared->batchCursors;
        if (m_open)
            closeOnServer(*shared);
    }

    const std::vector<Field> &fields() const override { return m_fields; }

    bool next() override
    {
        if (m_result && m_row + 1 < PQntuples(m_result.get())) {
            ++m_row;
            return true;
        }
        m_result.reset();
        m_row = -1;
        if (!m_open)
            return false;
        auto shared = m_shared.lock();
        if (!shared)
            throw Error(QStringLiteral("数据库连接已关闭。"));
        if (shared->stream)
            shared->stream->drain();
        // later batches grow: a long read takes fewer round trips, a short one stays small
        const int asked = m_batch;
        m_batch = std::max(asked, std::min(asked * 2, 8192));
        const QByteArray sql = "FETCH FORWARD " + QByteArray::number(asked) + " FROM " + m_name;
        Result r(PQexec(shared->conn, sql.constData()));
        m_engine->noteTransaction();
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            const QString text = trimmedError(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(shared->conn));
            m_open = false;
            if (shared->readerTransaction) {  // aborted: none of its cursors can go on
                shared->readerTransaction = false;
                Result end(PQexec(shared->conn, "ROLLBACK"));
                m_engine->noteTransaction();
            }
            throw Error(text);
        }
        if (PQntuples(r.get()) < asked)
            closeOnServer(*shared);
        if (PQntuples(r.get()) == 0)
            return false;
        m_result = std::move(r);
        m_row = 0;
        return true;
    }

    QVariant value(int column) const override
    {
        if (!m_result || m_row < 0 || column < 0 || column >= int(m_fields.size()))
            return {};
        return readValue(m_result.get(), m_row, column, m_fields[size_t(column)].kind);
    }

private:
    void closeOnServer(Shared &shared)
    {
        m_open = false;
        if (shared.stream)
            shared.stream->drain();
        if (PQtransactionStatus(shared.conn) == PQTRANS_INERROR)
            return;  // the caller's failed transaction; its rollback closes the cursor
        Result r(PQexec(shared.conn, ("CLOSE " + m_name).constData()));
        if (shared.readerTransaction && shared.batchCursors == 0) {
            shared.readerTransaction = false;
            Result end(PQexec(shared.conn, "COMMIT"));
        }
        m_engine->noteTransaction();
    }

    PgConnection *m_engine;  // valid while m_shared is
    std::weak_ptr<Shared> m_shared;
    QByteArray m_name;
    std::vector<Field> m_fields;
    int m_batch;
    Result m_result;
    int m_row = -1;
    bool m_open = true;
};

std::unique_ptr<Cursor> PgConnection::queryInBatches(const QString &sql, const Params &params, int batch)
{
    auto p = lookup(sql);
    if (!isRowStatement(p->sql) || inTransaction()) {
        // Inside the caller's transaction a held cursor would vanish with its rollback:
        // read as every query does.
        return query(sql, params);
    }
    ensurePrepared(*p);  // the parameter types and the fields; settles the connection
    Bound b;
    fill(b, *p, valuesFor(*p, params));
    const QByteArray name = "console_rows_" + QByteArray::number(++m_counter);
    if (!m_shared->readerTransaction) {
        check(PQexec(conn(), "BEGIN"));
        m_shared->readerTransaction = true;
    }
    const QByteArray declare = "DECLARE " + name + " NO SCROLL CURSOR WITH HOLD FOR " + p->text.toUtf8();
    Result r(PQexecParams(conn(), declare.constData(), int(b.values.size()), p->paramTypes.data(),
                          b.values.data(), b.lengths.data(), b.formats.data(), 0));
    if (!r || !ok(r.get())) {
        const QString text = trimmedError(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn()));
        m_shared->readerTransaction = false;
        Result end(PQexec(conn(), "ROLLBACK"));
        noteTransaction();
        throw Error(text);
    }
    return std::make_unique<PgBatchCursor>(*this, name, p->fields, batch);
}

PgConnection &pgOf(Connection &connection)
{
    auto *engine = dynamic_cast<PgConnection *>(connection.engineConnection());
    if (!engine)
        throw Error(QStringLiteral("数据库连接没有打开，或者不是 SQL Server 数据库连接。"));
    return *engine;
}

// One value of a COPY row in text form: \N for NULL, bytea as hex, backslash escapes.
void appendCopyValue(const QVariant &v, QByteArray &line)
{
    if (v.typeId() == QMetaType::QString) {
        // a text without anything to escape (nearly all) is encoded straight into the line
        const QString &text = *static_cast<const QString *>(v.constData());
        const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
            return c == u'\\' || c == u'\t' || c == u'\n' || c == u'\r';
        });
        if (plain) {
            const qsizetype at = line.size();
            line.resize(at + text.size() * 3);
            QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
            char *end = encoder.appendToBuffer(line.data() + at, text);
            line.truncate(end - line.constData());
            return;
        }
    }
    QByteArray raw;
    int format = 0;
    if (!paramValue(v, TextOid, raw, format)) {
        line += "\\N";
        return;
    }
    if (v.typeId() == QMetaType::QByteArray) {
        line += "\\\\x" + raw.toHex();
        return;
    }
    // runs without a special character go in whole
    const char *data = raw.constData();
    qsizetype start = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char *escaped = nullptr;
        switch (data[i]) {
        case '\\': escaped = "\\\\"; break;
        case '\t': escaped = "\\t"; break;
        case '\n': escaped = "\\n"; break;
        case '\r': escaped = "\\r"; break;
        default: continue;
        }
        line.append(data + start, i - start);
        line += escaped;
        start = i + 1;
    }
    line.append(data + start, raw.size() - start);
}

}  // namespace

namespace {

// A value in a libpq connection text: quoted, with backslash and quote escaped.
QByteArray conninfoValue(const QByteArray &value)
{
    QByteArray quoted = "'";
    for (const char c : value) {
        if (c == '\\' || c == '\'')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '\'';
}

// A password file that cannot exist, so that libpq never reads ~/.pgpass.
const char NoPasswordFile[] = "/dev/null/console-no-password-file";

}  // namespace

std::unique_ptr<EngineConnection> openPostgres(const connstr::Settings &settings)
{
    QString host = settings.value(QStringLiteral("Data Source"));
    QString port;
    const qsizetype comma = host.lastIndexOf(',');
    if (comma >= 0) {
        port = host.mid(comma + 1).trimmed();
        host = host.left(comma).trimmed();
    }
    // As SQL Server: no name, "." and "(local)" are the server on this machine.
    if (host.isEmpty() || host == "." || host.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        host = QStringLiteral("localhost");
    if (port.isEmpty())
        port = QStringLiteral("5432");
    QString database = settings.value(QStringLiteral("Initial Catalog"));
    if (database.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0)
        database = QStringLiteral("postgres");
    const QString user = settings.value(QStringLiteral("User ID"));
    // libpq would take the operating system's user and its default database instead.
    if (user.isEmpty())
        throw Error(QStringLiteral("没有指定数据库登录用户名(User ID)，不能联接数据库服务器。"));
    if (database.isEmpty())
        throw Error(QStringLiteral("没有指定数据库名(Initial Catalog)，不能联接数据库服务器。"));

    // Every setting libpq would otherwise take from the environment (PGHOST, PGUSER,
    // PGPASSWORD, PGSERVICE, PGSSLMODE, ...) or from ~/.pgpass is given here: what we
    // have, else libpq's built-in default, else empty.
    const std::map<QByteArray, QByteArray> ours = {
        {"host", host.toUtf8()},
        {"port", port.toUtf8()},
        {"dbname", database.toUtf8()},
        {"user", user.toUtf8()},
        {"password", settings.value(QStringLiteral("Password")).toUtf8()},
        {"passfile", NoPasswordFile},
        {"client_encoding", "UTF8"},
        {"options", "-c DateStyle=ISO,YMD -c IntervalStyle=postgres"},
        {"connect_timeout", "15"},
        {"application_name", "console"},
    };
    QByteArray conninfo;
    const auto add = [&conninfo](const QByteArray &key, const QByteArray &value) {
        conninfo += key + '=' + conninfoValue(value) + ' ';
    };
    for (const auto &[key, value] : ours)
        add(key, value);
    if (PQconninfoOption *defaults = PQconndefaults()) {
        for (const PQconninfoOption *option = defaults; option->keyword; ++option) {
            const QByteArray key = option->keyword;
            if (!option->envvar || ours.count(key) || key == "service")
                continue;
            add(key, option->compiled ? QByteArray(option->compiled) : QByteArray());
        }
        PQconninfoFree(defaults);
    }

    PGconn *conn = PQconnectdb(conninfo.constData());
    if (!conn)
        throw Error(QStringLiteral("out of memory"));
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString text = trimmedError(PQerrorMessage(conn));
        PQfinish(conn);
        throw Error(text);
    }
    PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    // libpq sends PGDATESTYLE after our options; the program reads dates in ISO form
    if (qEnvironmentVariableIsSet("PGDATESTYLE")) {
        PGresult *set = PQexec(conn, "SET DateStyle TO 'ISO, YMD'");
        PQclear(set);
    }
    return std::make_unique<PgConnection>(conn);
}

qint64 pgCopyRows(Connection &connection, const QString &table, const QStringList &columns,
                  const std::vector<std::vector<QVariant>> &rows)
{
    PgConnection &engine = pgOf(connection);
    QStringList names;
    for (const QString &column : columns)
        names.append(engine.quoteIdentifier(column));
    const QString sql = "COPY " + tableNameForSql(engine, table) + " (" + names.join(',') + ") FROM STDIN";
    engine.settle();
    Result r(PQexec(engine.conn(), sql.toUtf8().constData()));
    if (!r || PQresultStatus(r.get()) != PGRES_COPY_IN)
        throw Error(trimmedError(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(engine.conn())));
    const auto escape = appendCopyValue;
    QByteArray chunk;
    bool failed = false;
    for (const auto &row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i)
                chunk += '\t';
            escape(row[i], chunk);
        }
        chunk += '\n';
        if (chunk.size() > 256 * 1024) {
            if (PQputCopyData(engine.conn(), chunk.constData(), int(chunk.size())) != 1) {
                failed = true;
                break;
            }
            chunk.clear();
        }
    }
    if (!failed && !chunk.isEmpty())
        failed = PQputCopyData(engine.conn(), chunk.constData(), int(chunk.size())) != 1;
    PQputCopyEnd(engine.conn(), failed ? "aborted" : nullptr);
    Result end = engine.check(PQgetResult(engine.conn()));
    while (Result rest{PQgetResult(engine.conn())}) {
    }
    return QByteArray(PQcmdTuples(end.get())).toLongLong();
}

struct PgCopyIn::Private {
    std::weak_ptr<Shared> shared;
    PgConnection *engine = nullptr;
    QByteArray buffer;
    QString failure;  // the client side's own trouble while sending
    bool open = false;

    PGconn *conn() const
    {
        auto live = shared.lock();
        if (!live)
            throw Error(QStringLiteral("数据库连接已关闭。"));
        return live->conn;
    }
    void send()
    {
        if (failure.isEmpty() && PQputCopyData(conn(), buffer.constData(), int(buffer.size())) != 1)
            failure = trimmedError(PQerrorMessage(conn()));
        buffer.clear();
    }
    // Ends the COPY and collects the server's answer: the rows loaded, or its error text.
    qint64 end(const char *abandon, QString *error)
    {
        open = false;
        PGconn *c = conn();
        PQputCopyEnd(c, abandon);
        qint64 rows = 0;
        while (Result r{PQgetResult(c)}) {
            if (PQresultStatus(r.get()) == PGRES_COMMAND_OK)
                rows = QByteArray(PQcmdTuples(r.get())).toLongLong();
            else if (error && error->isEmpty())
                *error = trimmedError(PQresultErrorMessage(r.get()));
        }
        engine->noteTransaction();
        return rows;
    }
};

PgCopyIn::PgCopyIn(Connection &connection, const QString &table, const QStringList &columns)
    : d(std::make_unique<Private>())
{
    PgConnection &engine = pgOf(connection);
    QStringList names;
    for (const QString &column : columns)
        names.append(engine.quoteIdentifier(column));
    const QString sql = "COPY " + tableNameForSql(engine, table) + " (" + names.join(',') + ") FROM STDIN";
    engine.settle();
    Result r(PQexec(engine.conn(), sql.toUtf8().constData()));
    engine.noteTransaction();
    if (!r || PQresultStatus(r.get()) != PGRES_COPY_IN)
        throw Error(trimmedError(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(engine.conn())));
    d->shared = engine.shared();
    d->engine = &engine;
    d->open = true;
    d->buffer.reserve(64 * 1024 + 4096);
}

PgCopyIn::~PgCopyIn()
{
    if (d->open) {
        try {
            d->end("abandoned", nullptr);
        } catch (const Error &) {
        }
    }
}

void PgCopyIn::addRow(const std::vector<QVariant> &values)
{
    addRow(values.data(), values.size());
}

void PgCopyIn::addRow(const QVariant *values, size_t count)
{
    if (!d->open)
        throw Error(QStringLiteral("COPY 已经结束。"));
    for (size_t i = 0; i < count; ++i) {
        if (i)
            d->buffer += '\t';
        appendCopyValue(values[i], d->buffer);
    }
    d->buffer += '\n';
    if (d->buffer.size() >= 64 * 1024)
        d->send();
}

qint64 PgCopyIn::finish()
{
    if (!d->open)
        throw Error(QStringLiteral("COPY 已经结束。"));
    if (!d->buffer.isEmpty())
        d->send();
    const QString failure = d->failure;
    QString error;
    const qint64 rows = d->end(failure.isEmpty() ? nullptr : "abandoned", &error);
    if (!error.isEmpty())
        throw Error(error);
    if (!failure.isEmpty())
        throw Error(failure);
    return rows;
}

QString pgEncryptPassword(Connection &connection, const QString &login, const QString &password)
{
    PgConnection &engine = pgOf(connection);
    engine.settle();
    const QByteArray user = login.toUtf8();
    const QByteArray clear = password.toUtf8();
    char *hashed = PQencryptPasswordConn(engine.conn(), clear.constData(), user.constData(), nullptr);
    if (!hashed)
        throw Error(trimmedError(PQerrorMessage(engine.conn())));
    const QString result = QString::fromUtf8(hashed);
    PQfreemem(hashed);
    return result;
}

std::unique_ptr<Cursor> pgQueryInBatches(Connection &connection, const QString &sql, const Params &params,
                                         int batch)
{
    return pgOf(connection).queryInBatches(sql, params, batch);
}

}  // namespace db
