#include "platform/PgEngine.h"
#include "platform/PgInternal.h"

#include <algorithm>
#include <optional>

namespace db {

namespace pg {

PgCursor::PgCursor(std::weak_ptr<Shared> shared, std::vector<Field> fields, Result first, bool streaming)
    : m_shared(std::move(shared)), m_fields(std::move(fields)), m_streaming(streaming)
{
    if (first && PQntuples(first.get()) > 0)
        m_buffer.push_back(std::move(first));
    if (m_streaming)
        if (auto s = m_shared.lock())
            s->stream = this;
}

bool PgCursor::next()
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

QVariant PgCursor::value(int column) const
{
    if (!m_current || m_row < 0 || column < 0 || column >= int(m_fields.size()))
        return {};
    return readValue(m_current.get(), m_row, column, m_fields[size_t(column)].kind);
}

QVariant PgCursor::rawValue(int column) const
{
    if (!m_current || m_row < 0 || column < 0 || column >= int(m_fields.size()))
        return {};
    return readRawValue(m_current.get(), m_row, column, m_fields[size_t(column)].kind);
}

void PgCursor::drain()
{
    auto shared = m_shared.lock();
    while (m_streaming && shared)
        readOne(shared->conn);
}

bool PgCursor::readOne(PGconn *conn)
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
        m_error = errorText(r.get(), conn);
    // the end of the query: take what is left until libpq says it is done
    while (Result rest{PQgetResult(conn)}) {
    }
    finish();
    return false;
}

void PgCursor::finish()
{
    m_streaming = false;
    if (auto shared = m_shared.lock()) {
        if (shared->stream == this)
            shared->stream = nullptr;
        const PGTransactionStatusType tx = PQtransactionStatus(shared->conn);
        shared->lastKnownInTransaction = tx == PQTRANS_INTRANS || tx == PQTRANS_INERROR;
    }
}

void PgCursor::abandon()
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

namespace {

// A cursor on the server (DECLARE ... WITH HOLD), read FETCH by FETCH. Declared outside
// a transaction, it lives in a reader transaction of its own until another statement
// runs on the connection; that commit leaves its remaining rows on the server.
// A long read asks for the next batch as soon as one arrives, so that the server makes
// it while this side converts the rows in hand; any other statement takes it first.
class PgBatchCursor final : public Cursor, public Unfinished {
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
        if (shared->stream == this)
            drain();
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
            shared->stream->drain();  // this cursor's next batch among others
        Result r;
        int asked = 0;
        if (m_fetched) {
            r = std::move(*m_fetched);
            m_fetched.reset();
            asked = m_fetchedAsked;
        } else {
            asked = nextBatch();
            const QByteArray sql = fetchStatement(asked);
            r = Result(PQexec(shared->conn, sql.constData()));
            m_engine->noteTransaction();
        }
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            const QString text = errorText(r.get(), shared->conn);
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
        else if (asked == maxBatch)
            askAhead(*shared);
        if (PQntuples(r.get()) == 0)
            return false;
        m_result = std::move(r);
        m_row = 0;
        return true;
    }

    void drain() override
    {
        auto shared = m_shared.lock();
        if (!shared || shared->stream != this)
            return;
        shared->stream = nullptr;
        Result r(PQgetResult(shared->conn));
        while (Result rest{PQgetResult(shared->conn)}) {
        }
        m_engine->noteTransaction();
        m_fetched = std::move(r);
    }

    QVariant value(int column) const override
    {
        if (!m_result || m_row < 0 || column < 0 || column >= int(m_fields.size()))
            return {};
        return readValue(m_result.get(), m_row, column, m_fields[size_t(column)].kind);
    }
    QVariant rawValue(int column) const override
    {
        if (!m_result || m_row < 0 || column < 0 || column >= int(m_fields.size()))
            return {};
        return readRawValue(m_result.get(), m_row, column, m_fields[size_t(column)].kind);
    }

private:
    static constexpr int maxBatch = 8192;

    // The size of the next batch: later batches grow, so a long read takes fewer round
    // trips and a short one stays small.
    int nextBatch()
    {
        const int asked = m_batch;
        m_batch = std::max(asked, std::min(asked * 2, maxBatch));
        return asked;
    }

    QByteArray fetchStatement(int rows) const
    {
        return "FETCH FORWARD " + QByteArray::number(rows) + " FROM " + m_name;
    }

    // Sends the next FETCH without waiting for it; next() or drain() takes its result.
    void askAhead(Shared &shared)
    {
        const int asked = nextBatch();
        if (!PQsendQuery(shared.conn, fetchStatement(asked).constData()))
            return;  // the next() that needs the rows asks again and reports the failure
        m_fetched.reset();
        m_fetchedAsked = asked;
        shared.stream = this;
    }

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
    std::optional<Result> m_fetched;  // the batch asked ahead, taken from the connection
    int m_fetchedAsked = 0;
};

}  // namespace

std::unique_ptr<Cursor> PgConnection::queryInBatches(const QString &sql, const Params &params, int batch,
                                                     bool inCallerTransaction)
{
    auto p = lookup(sql);
    const bool inside = inTransaction();
    if (!isRowStatement(p->sql) || (inside && !inCallerTransaction)) {
        // Inside the caller's transaction a held cursor would vanish with its rollback:
        // read as every query does.
        return query(sql, params);
    }
    ensurePrepared(*p);  // the parameter types and the fields; settles the connection
    Bound b;
    fill(b, *p, valuesFor(*p, params));
    const QByteArray name = "console_rows_" + QByteArray::number(++m_counter);
    if (!inside && !m_shared->readerTransaction) {
        check(PQexec(conn(), "BEGIN"));
        m_shared->readerTransaction = true;
    }
    // Inside the caller's transaction a cursor of that transaction: it ends with it.
    const QByteArray declare = "DECLARE " + name + " NO SCROLL CURSOR " + (inside ? "" : "WITH HOLD ") + "FOR "
        + p->text.toUtf8();
    Result r(PQexecParams(conn(), declare.constData(), int(b.values.size()), p->paramTypes.data(),
                          b.values.data(), b.lengths.data(), b.formats.data(), 0));
    if (!r || !ok(r.get())) {
        const QString text = errorText(r.get(), conn());
        if (!inside) {
            m_shared->readerTransaction = false;
            Result end(PQexec(conn(), "ROLLBACK"));
        }
        noteTransaction();
        throw Error(text);
    }
    noteTransaction();
    return std::make_unique<PgBatchCursor>(*this, name, p->fields, batch);
}

}  // namespace pg

std::unique_ptr<Cursor> pgQueryInBatches(Connection &connection, const QString &sql, const Params &params,
                                         int batch)
{
    return pg::pgOf(connection).queryInBatches(sql, params, batch, false);
}

std::unique_ptr<Cursor> pgReadInBatches(Connection &connection, const QString &sql, int batch)
{
    return pg::pgOf(connection).queryInBatches(sql, {}, batch, true);
}

}  // namespace db
