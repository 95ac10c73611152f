/*
 * Loads rows into a table with PostgreSQL's COPY FROM STDIN. pgCopyRows sends a whole row set in
 * one call. PgCopyIn takes rows one at a time, sends them as its buffer fills, and ends the COPY
 * in finish(). Both write values through appendCopyValue, with tabs between values and a newline
 * after each row. They end by reading every result libpq returns. PgCopyIn holds the connection's
 * shared state only weakly, so using it after the connection closes throws.
 */
#include "platform/PgEngine.h"
#include "platform/PgInternal.h"

namespace db {

using namespace pg;

namespace {

QString copyInStatement(PgConnection &engine, const QString &table, const QStringList &columns)
{
    QStringList names;
    for (const QString &column : columns)
        names.append(engine.quoteIdentifier(column));
    return "COPY " + tableNameForSql(engine, table) + " (" + names.join(',') + ") FROM STDIN";
}

}  // namespace

qint64 pgCopyRows(Connection &connection, const QString &table, const QStringList &columns,
                  const std::vector<std::vector<QVariant>> &rows)
{
    PgConnection &engine = pgOf(connection);
    const QString sql = copyInStatement(engine, table, columns);
    engine.settle();
    Result r(PQexec(engine.conn(), sql.toUtf8().constData()));
    if (!r || PQresultStatus(r.get()) != PGRES_COPY_IN)
        throw Error(errorText(r.get(), engine.conn()));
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
        // Flushed once the text passes 256 KiB. With 1024-byte rows the first send comes after row
        // 257, because 256 rows make exactly 262144 bytes, which is not more than the limit.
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
    // A non-null message makes the server fail the COPY, so rows sent before a failed send are not
    // kept.
    PQputCopyEnd(engine.conn(), failed ? "aborted" : nullptr);
    Result end = engine.check(PQgetResult(engine.conn()));
    while (Result rest{PQgetResult(engine.conn())}) {
    }
    // The command tag's row count, such as "500" for 500 rows; an empty count gives 0.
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
        // After the first failed send, later buffers are dropped unsent and the first error text
        // is kept. The buffer is cleared either way, so it cannot grow without limit.
        if (failure.isEmpty() && PQputCopyData(conn(), buffer.constData(), int(buffer.size())) != 1)
            failure = trimmedError(PQerrorMessage(conn()));
        buffer.clear();
    }
    // Ends the COPY and collects the server's answer: the rows loaded, or its error text.
    qint64 end(const char *abandon, QString *error)
    {
        // Cleared first, so the destructor does not end the COPY a second time if something here
        // throws.
        open = false;
        PGconn *c = conn();
        PQputCopyEnd(c, abandon);
        qint64 rows = 0;
        // Reads results until libpq returns null: the row count comes from the successful one, and
        // only the first error text is kept.
        while (Result r{PQgetResult(c)}) {
            if (PQresultStatus(r.get()) == PGRES_COMMAND_OK)
                rows = QByteArray(PQcmdTuples(r.get())).toLongLong();
            else if (error && error->isEmpty())
                *error = errorText(r.get(), c);
        }
        engine->noteTransaction();
        return rows;
    }
};

PgCopyIn::PgCopyIn(Connection &connection, const QString &table, const QStringList &columns)
    : d(std::make_unique<Private>())
{
    PgConnection &engine = pgOf(connection);
    const QString sql = copyInStatement(engine, table, columns);
    engine.settle();
    Result r(PQexec(engine.conn(), sql.toUtf8().constData()));
    engine.noteTransaction();
    if (!r || PQresultStatus(r.get()) != PGRES_COPY_IN)
        throw Error(errorText(r.get(), engine.conn()));
    d->shared = engine.shared();
    d->engine = &engine;
    d->open = true;
    // Room past the 64 KiB flush point, so a row that crosses it rarely makes the buffer grow.
    d->buffer.reserve(64 * 1024 + 4096);
}

PgCopyIn::~PgCopyIn()
{
    // An unfinished COPY is ended as abandoned so the server rejects it. An Error, such as a
    // closed connection, is swallowed because a destructor must not throw.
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
    // A failed send ends the COPY as abandoned. The server's error is thrown before the client's
    // own failure text.
    const qint64 rows = d->end(failure.isEmpty() ? nullptr : "abandoned", &error);
    if (!error.isEmpty())
        throw Error(error);
    if (!failure.isEmpty())
        throw Error(failure);
    return rows;
}

}  // namespace db
