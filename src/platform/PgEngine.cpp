/*
 * Runs SQL for one PostgreSQL connection through libpq and keeps each SQL text as a server-side
 * prepared statement, keyed by that text. Before sending anything, settle() first drains a cursor
 * whose rows are still arriving and then commits the reader transaction. lookup() translates named
 * parameters to $N once per text. ensurePrepared() creates the server statement for the current
 * generation, and runPrepared() binds values through fill() and runs it. A statement that changes
 * the schema calls flushPrepared(), which bumps the generation so that every held Prepared is
 * prepared again; names that are no longer needed are queued and deallocated later by
 * dropUnused(), when the connection is idle enough.
 */
#include "platform/PgEngine.h"
#include "platform/PgInternal.h"

#include "platform/EngineErrors.h"
#include "platform/SqlText.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>

namespace db {

namespace pg {

// Shared owns the PGconn and finishes it in its destructor; cursors and statements get only weak
// references, so they can tell when this state is gone.
PgConnection::PgConnection(PGconn *conn, bool certificateVerified) : m_shared(std::make_shared<Shared>())
{
    m_shared->conn = conn;
    m_shared->certificateVerified = certificateVerified;
}

// The stream is drained before the COMMIT, because nothing else can be sent on the connection
// while single-row results are still pending.
void PgConnection::settle()
{
    if (m_shared->stream)
        m_shared->stream->drain();
    endReaderTransaction();
}

void PgConnection::endReaderTransaction()
{
    // The flag is cleared before the COMMIT is sent, and the COMMIT's result is discarded rather
    // than passed to check(), so this method never throws.
    if (!m_shared->readerTransaction)
        return;
    m_shared->readerTransaction = false;
    Result r(PQexec(conn(), "COMMIT"));
    noteTransaction();
}

void PgConnection::noteTransaction()
{
    // The status is recorded while libpq can still report it; inTransaction() falls back on it
    // while a query is active.
    const PGTransactionStatusType tx = PQtransactionStatus(conn());
    m_shared->lastKnownInTransaction = tx == PQTRANS_INTRANS || tx == PQTRANS_INERROR;
}

Result PgConnection::check(PGresult *raw)
{
    // noteTransaction() runs before any throw, so the recorded status also follows failed
    // statements; a null result takes libpq's connection message instead of the result's.
    Result r(raw);
    noteTransaction();
    if (!r)
        throw Error(errorText(nullptr, conn()));
    if (!ok(r.get()))
        throw Error(errorText(r.get(), conn()));
    return r;
}

Result PgConnection::exec(const QString &sql)
{
    settle();
    return check(PQexec(conn(), sql.toUtf8().constData()));
}

void PgConnection::commit()
{
    settle();
    // In an aborted transaction the server would answer COMMIT with a silent rollback, so this
    // rolls back explicitly and throws, letting the caller know the work was lost.
    if (PQtransactionStatus(conn()) == PQTRANS_INERROR) {
        exec(QStringLiteral("ROLLBACK"));
        throw Error(QStringLiteral("事务中有语句执行失败，事务已回滚。"));
    }
    exec(QStringLiteral("COMMIT"));
}

bool PgConnection::inTransaction() const
{
    // The reader transaction belongs to batch cursors, not to the caller, so it counts as no
    // transaction.
    if (m_shared->readerTransaction)
        return false;
    const PGTransactionStatusType tx = PQtransactionStatus(conn());
    // While a query is still active, libpq reports only PQTRANS_ACTIVE, so the last status noted
    // before it started stands in.
    if (tx == PQTRANS_ACTIVE)
        return m_shared->lastKnownInTransaction;
    return tx == PQTRANS_INTRANS || tx == PQTRANS_INERROR;
}

void PgConnection::rollbackToSavepoint(const QString &name)
{
    exec("ROLLBACK TO SAVEPOINT " + quoteIdentifier(name));
}

std::shared_ptr<Prepared> PgConnection::lookup(const QString &sql)
{
    // A hit returns the same shared Prepared, so every user of one SQL text shares its server name
    // and generation.
    auto found = m_cache.find(sql);
    if (found != m_cache.end())
        return *found;
    auto p = std::make_shared<Prepared>();
    p->sql = sql;
    const auto translated = sqltext::translate(sql, sqltext::Dialect::Postgres);
    p->text = translated.text;
    p->names = translated.names;
    // With 300 entries already cached, one entry is evicted first; if every entry is in use, none
    // goes and the cache grows past 300.
    if (m_cache.size() >= 300)
        evict();
    m_cache.insert(sql, p);
    m_order.append(sql);
    return p;
}

void PgConnection::evict()
{
    // m_order runs from oldest to newest, so the oldest entry held only by the cache (use_count 1)
    // is removed; statements held by a PgStatement or a running call are skipped.
    for (int i = 0; i < m_order.size(); ++i) {
        auto found = m_cache.find(m_order.at(i));
        if (found == m_cache.end() || found->use_count() > 1)
            continue;
        // Only names from the current generation are queued for DEALLOCATE; older ones were
        // already covered by DEALLOCATE ALL.
        if (!(*found)->name.isEmpty() && (*found)->generation == m_generation)
            m_unused.append((*found)->name);
        m_cache.erase(found);
        m_order.removeAt(i);
        return;
    }
}

void PgConnection::ensurePrepared(Prepared &p)
{
    // Queued DEALLOCATEs run ahead of the PREPARE, on a connection that settle() has just freed.
    settle();
    dropUnused();
    if (!p.name.isEmpty() && p.generation == m_generation)
        return;
    // The counter only grows (c1, c2, …), so a new name never collides with one still waiting to
    // be deallocated.
    const QString name = QStringLiteral("c%1").arg(++m_counter);
    const QByteArray nameBytes = name.toLatin1();
    const QByteArray text = p.text.toUtf8();
    Result r(PQprepare(conn(), nameBytes.constData(), text.constData(), 0, nullptr));
    noteTransaction();
    if (!r || !ok(r.get())) {
        // A parameter whose type the server cannot work out is taken as text.
        if (r && sqlState(r.get()) == "42P18" && PQtransactionStatus(conn()) != PQTRANS_INERROR) {
            // The retry is skipped in an aborted transaction, where it would fail as well; here
            // every parameter is declared text.
            std::vector<Oid> types(size_t(p.names.size()), TextOid);
            r.reset(PQprepare(conn(), nameBytes.constData(), text.constData(), int(types.size()),
                              types.data()));
            noteTransaction();
        }
        if (!r || !ok(r.get()))
            throw Error(errorText(r.get(), conn()));
    }
    // The description gives the parameter types the server settled on, which fill() uses to format
    // values, and the result columns the cursors report.
    Result described = check(PQdescribePrepared(conn(), nameBytes.constData()));
    p.paramTypes.clear();
    for (int i = 0; i < PQnparams(described.get()); ++i)
        p.paramTypes.push_back(PQparamtype(described.get(), i));
    p.fields = fieldsOf(described.get());
    p.name = name;
    p.generation = m_generation;
}

void PgConnection::flushPrepared()
{
    // A Prepared still held elsewhere keeps its old generation and is therefore prepared again on
    // its next use.
    ++m_generation;
    m_cache.clear();
    m_order.clear();
    // The queued names are dropped because DEALLOCATE ALL removes them too.
    m_unused.clear();
    m_deallocateAll = true;
    dropUnused();
}

void PgConnection::dropUnused()
{
    // In an aborted transaction the server rejects DEALLOCATE, and while rows are streaming the
    // connection is busy; in both cases the names stay queued for a later call.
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

std::vector<Field> PgConnection::fieldsOf(const PGresult *r)
{
    std::vector<Field> fields;
    const int count = PQnfields(r);
    fields.reserve(size_t(count));
    for (int c = 0; c < count; ++c) {
        Field field;
        field.name = QString::fromUtf8(PQfname(r, c));
        field.kind = pgKindFromType(PQftype(r, c), PQfmod(r, c), &field.size);
        const Oid table = PQftable(r, c);
        // Only integer columns read straight from a table can become AutoInc; computed columns
        // have no table OID and keep their kind.
        if (isIntegerKind(field.kind) && table != InvalidOid
            && autoColumns(table).contains(PQftablecol(r, c)))
            field.kind = FieldKind::AutoInc;
        fields.push_back(std::move(field));
    }
    return fields;
}

const QSet<int> &PgConnection::autoColumns(Oid table)
{
    // Answers are kept per table OID for the connection's life; flushPrepared() does not clear
    // them.
    auto found = m_autoColumns.find(table);
    if (found != m_autoColumns.end())
        return *found;
    QSet<int> columns;
    const QByteArray oid = QByteArray::number(table);
    const char *values[] = {oid.constData()};
    // An identity column has a non-empty attidentity, and a serial column has a default beginning
    // with nextval(.
    Result r(PQexecParams(conn(),
                          "select a.attnum from pg_attribute a left join pg_attrdef d "
                          "on d.adrelid = a.attrelid and d.adnum = a.attnum "
                          "where a.attrelid = $1::oid and a.attnum > 0 and (a.attidentity <> '' "
                          "or pg_get_expr(d.adbin, d.adrelid) like 'nextval(%')",
                          1, nullptr, values, nullptr, nullptr, 0));
    noteTransaction();
    // A failed lookup stores an empty set, so that table's columns are never reported as AutoInc.
    if (r && PQresultStatus(r.get()) == PGRES_TUPLES_OK)
        for (int i = 0; i < PQntuples(r.get()); ++i)
            columns.insert(QByteArray(PQgetvalue(r.get(), i, 0)).toInt());
    return *m_autoColumns.insert(table, columns);
}

void PgConnection::fill(Bound &b, const Prepared &p, const std::vector<QVariant> &values)
{
    const size_t n = size_t(p.names.size());
    // There is one slot per parameter name; values points into storage, so the Bound must outlive
    // the call that sends it.
    b.storage.assign(n, QByteArray());
    b.values.assign(n, nullptr);
    b.lengths.assign(n, 0);
    b.formats.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const Oid type = i < p.paramTypes.size() ? p.paramTypes[i] : Oid(0);
        // A value or type that is missing becomes an invalid QVariant or type 0, and the server
        // then infers the type; when paramValue returns false, the slot stays nullptr, which libpq
        // sends as NULL.
        if (paramValue(i < values.size() ? values[i] : QVariant(), type, b.storage[i], b.formats[i])) {
            b.values[i] = b.storage[i].constData();
            b.lengths[i] = int(b.storage[i].size());
        }
    }
}

template <typename Run>
Result PgConnection::runPrepared(Prepared &p, const std::vector<QVariant> &values, Run run)
{
    // The loop runs at most twice, because only the first attempt may prepare again.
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
            // The old name is queued for DEALLOCATE and cleared, so ensurePrepared() creates a new
            // one on the next pass.
            m_unused.append(p.name);
            p.name.clear();
            continue;
        }
        // With a null result (the send failed), errorText uses the connection's message.
        throw Error(errorText(r.get(), conn()));
    }
}

int PgConnection::executePrepared(Prepared &p, const std::vector<QVariant> &values)
{
    Result r = runPrepared(p, values, [&](const QByteArray &name, Bound &b) {
        return Result(PQexecPrepared(conn(), name.constData(), int(b.values.size()), b.values.data(),
                                     b.lengths.data(), b.formats.data(), 0));
    });
    // PQcmdTuples is empty for commands without a count, which toInt turns into 0.
    return QByteArray(PQcmdTuples(r.get())).toInt();
}

std::unique_ptr<Cursor> PgConnection::queryPrepared(Prepared &p, const std::vector<QVariant> &values)
{
    bool streaming = false;
    // In single-row mode, a first result of one row means more may follow, and the cursor streams
    // the rest; any other first result is final.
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
        // The remaining results (the final one and the terminating NULL) are read so that the
        // connection is free and r is complete.
        while (Result rest{PQgetResult(conn())}) {
        }
        return r;
    });
    return std::make_unique<PgCursor>(m_shared, p.fields, std::move(first), streaming);
}

int PgConnection::runSimple(const QString &sql)
{
    Result r = exec(sql);
    // The statement ran without preparation, but schema changes still invalidate the cached
    // statements.
    if (sqltext::changesSchema(sql))
        flushPrepared();
    return QByteArray(PQcmdTuples(r.get())).toInt();
}

std::vector<QVariant> PgConnection::valuesFor(const Prepared &p, const Params &params)
{
    std::vector<QVariant> values;
    values.reserve(size_t(p.names.size()));
    // Values follow p.names order, which matches $1, $2, … of the translated text.
    for (const QString &name : p.names)
        values.push_back(params.value(name));
    return values;
}

std::unique_ptr<Cursor> PgConnection::query(const QString &sql, const Params &params)
{
    auto p = lookup(sql);
    return queryPrepared(*p, valuesFor(*p, params));
}

int PgConnection::execute(const QString &sql, const Params &params)
{
    auto p = lookup(sql);
    if (simple(*p))
        return runSimple(sql);
    const int rows = executePrepared(*p, valuesFor(*p, params));
    if (sqltext::changesSchema(sql))
        flushPrepared();
    return rows;
}

int PgConnection::executeInSavepoint(const QString &sql, const Params &params)
{
    auto p = lookup(sql);
    // A savepoint is needed only inside the caller's transaction, where a failed statement would
    // otherwise abort everything done so far.
    if (!inTransaction() || simple(*p))
        return execute(sql, params);
    ensurePrepared(*p);
    Bound b;
    fill(b, *p, valuesFor(*p, params));
    const QByteArray name = p->name.toLatin1();
    // savepoint, statement and release in one round trip
    PGconn *c = conn();
    // Pipeline mode sends SAVEPOINT, the statement and RELEASE, then a sync, in one round trip.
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
            // Only the first error is kept; queries after a failure come back aborted, not as
            // fatal errors.
            if (status == PGRES_FATAL_ERROR && error.isEmpty()) {
                error = errorText(r.get(), c);
                statementFailed = query == 1;
            } else if (query == 1 && status == PGRES_COMMAND_OK) {
                rows = QByteArray(PQcmdTuples(r.get())).toInt();
            }
        }
    }
    // Results are read through the sync, because pipeline mode cannot be exited while results are
    // pending.
    for (;;) {  // up to and including the sync
        Result r(PQgetResult(c));
        if (!r || PQresultStatus(r.get()) == PGRES_PIPELINE_SYNC)
            break;
    }
    PQexitPipelineMode(c);
    noteTransaction();
    if (error.isEmpty())
        return rows;
    // When the statement itself failed, rolling back to the savepoint and releasing it restores
    // the caller's transaction to how it was before the statement.
    if (statementFailed)
        PQclear(PQexec(c, "ROLLBACK TO SAVEPOINT console_statement; RELEASE SAVEPOINT console_statement"));
    noteTransaction();
    throw Error(error);
}

void PgConnection::executeBatch(const QString &script)
{
    // A script may hold several statements and may have partly run, so prepared statements are
    // flushed whether it succeeds or fails.
    try {
        exec(script);
    } catch (...) {
        flushPrepared();
        throw;
    }
    flushPrepared();
}

QStringList PgConnection::tableNames()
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

std::vector<Field> PgConnection::tableFields(const QString &table)
{
    // described afresh (unnamed statement): another connection may have changed it
    settle();
    const QByteArray sql = ("select * from " + tableNameForSql(*this, table)).toUtf8();
    // The unnamed statement is replaced by each new PREPARE of "", so nothing is left to
    // deallocate.
    check(PQprepare(conn(), "", sql.constData(), 0, nullptr));
    Result described = check(PQdescribePrepared(conn(), ""));
    return fieldsOf(described.get());
}

std::vector<Field> PgConnection::resultFields(const QString &sql)
{
    settle();
    const QByteArray text = sqltext::translate(sql, sqltext::Dialect::Postgres).text.toUtf8();
    // The statement is described without being run, so fieldsOf reports the columns it would
    // return.
    check(PQprepare(conn(), "", text.constData(), 0, nullptr));
    Result described = check(PQdescribePrepared(conn(), ""));
    return fieldsOf(described.get());
}

QString PgConnection::textCollation()
{
    if (!m_textCollation) {
        // ICU's collation for Chinese orders by pinyin; a server built without ICU has
        // none, and texts are then ordered in memory
        auto cursor = query(QStringLiteral("select 1 from pg_catalog.pg_collation "
                                           "where collname = 'zh-x-icu' and collprovider = 'i'"),
                            {});
        // The optional also caches an empty answer, so the catalog is queried at most once per
        // connection.
        m_textCollation = cursor->next() ? QStringLiteral("collate pg_catalog.\"zh-x-icu\"") : QString();
    }
    return *m_textCollation;
}

QString PgConnection::quoteIdentifier(const QString &name) const
{
    const QByteArray utf8 = name.toUtf8();
    // libpq escapes for the connection's encoding and returns memory that must be freed with
    // PQfreemem; null means the name could not be escaped.
    char *quoted = PQescapeIdentifier(conn(), utf8.constData(), size_t(utf8.size()));
    if (!quoted)
        throw Error(trimmedError(PQerrorMessage(conn())));
    const QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}

QString PgConnection::quoteLiteral(const QString &value) const
{
    const QByteArray utf8 = value.toUtf8();
    char *quoted = PQescapeLiteral(conn(), utf8.constData(), size_t(utf8.size()));
    if (!quoted)
        throw Error(trimmedError(PQerrorMessage(conn())));
    const QString result = QString::fromUtf8(quoted);
    PQfreemem(quoted);
    return result;
}

// Keeps its own values by parameter index; sharing m_p with the cache keeps the entry from being
// evicted while the statement lives.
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
        // Indexes are zero-based positions in parameterNames().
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
    // The weak reference is checked before the raw connection pointer is used, since the pointer
    // alone cannot tell whether the connection state still exists.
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
    // Preparing now makes errors in the SQL appear at prepare() time; simple statements are never
    // prepared.
    if (!simple(*p))
        ensurePrepared(*p);
    return std::make_unique<PgStatement>(*this, std::move(p));
}

PgConnection &pgOf(Connection &connection)
{
    // A null result from dynamic_cast covers both no open engine connection and a connection of
    // another engine.
    auto *engine = dynamic_cast<PgConnection *>(connection.engineConnection());
    if (!engine)
        throw Error(QStringLiteral("数据库连接没有打开，或者不是 SQL Server 数据库连接。"));
    return *engine;
}

}  // namespace pg

using namespace pg;

QString pgEncryptPassword(Connection &connection, const QString &login, const QString &password)
{
    PgConnection &engine = pgOf(connection);
    // With a null algorithm, libpq asks the server for password_encryption, so the connection has
    // to be free first.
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

}  // namespace db
