#pragma once

// Inside the PostgreSQL engine: what its connection, cursors, values and COPY share.

#include "platform/DbEngine.h"

#include <QHash>
#include <QSet>
#include <deque>
#include <memory>
#include <optional>
#include <libpq-fe.h>

namespace db::pg {

enum : Oid {
    BoolOid = 16, ByteaOid = 17, CharOid = 18, NameOid = 19, Int8Oid = 20, Int2Oid = 21,
    Int4Oid = 23, TextOid = 25, OidOid = 26, Float4Oid = 700, Float8Oid = 701, MoneyOid = 790,
    BpcharOid = 1042, VarcharOid = 1043, DateOid = 1082, TimeOid = 1083, TimestampOid = 1114,
    TimestampTzOid = 1184, NumericOid = 1700,
};

struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// libpq's text without its trailing line break.
QString trimmedError(const char *text);
QString sqlState(const PGresult *r);
// The error of a failed statement for the user: the result's (libpq's own on c when
// there is no result), with the line engineerror gives for its SQLSTATE, or for the
// connection lost.
QString errorText(const PGresult *r, PGconn *c);
bool ok(const PGresult *r);

// A value of a result in the form the column's kind gives (see Db.h).
QVariant readValue(const PGresult *r, int row, int column, FieldKind kind);
// The same, except a well-formed text of a text column, which comes as a db::Utf8Text.
QVariant readRawValue(const PGresult *r, int row, int column, FieldKind kind);
bool isIntegerType(Oid type);
bool isNumberType(Oid type);
// One parameter in libpq's text form (binary for bytea) for a parameter of type. False
// for NULL.
bool paramValue(const QVariant &v, Oid type, QByteArray &out, int &format);
// One value of a COPY row in text form: \N for NULL, bytea as hex, backslash escapes.
void appendCopyValue(const QVariant &v, QByteArray &line);

// A statement that returns rows (its result is read as a cursor's).
bool isRowStatement(const QString &sql);

// A statement whose results are still to be taken from the connection.
class Unfinished {
public:
    // Takes what is left, so that the connection is free for another statement.
    virtual void drain() = 0;

protected:
    ~Unfinished() = default;
};

struct Shared {
    PGconn *conn = nullptr;
    Unfinished *stream = nullptr;  // rows still arriving, taken before any other statement
    bool lastKnownInTransaction = false;
    // A transaction begun only to declare cursors read in batches (pgQueryInBatches); it
    // is committed before any other statement runs, and is no transaction of the caller.
    bool readerTransaction = false;
    int batchCursors = 0;
    bool certificateVerified = false;  // the connection was made with sslmode verify-full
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

// A query's rows as they arrive (single-row mode), or read whole.
class PgCursor final : public Cursor, public Unfinished {
public:
    PgCursor(std::weak_ptr<Shared> shared, std::vector<Field> fields, Result first, bool streaming);
    ~PgCursor() override { abandon(); }

    const std::vector<Field> &fields() const override { return m_fields; }

    bool next() override;

    QVariant value(int column) const override;
    QVariant rawValue(int column) const override;

    // Reads every remaining row into memory, so that the connection is free again.
    void drain() override;

private:
    // Takes the next result of the running query; false when it has ended.
    bool readOne(PGconn *conn);

    void finish();

    void abandon();

    std::weak_ptr<Shared> m_shared;
    std::vector<Field> m_fields;
    std::deque<Result> m_buffer;
    Result m_current;
    int m_row = -1;
    bool m_streaming = false;
    QString m_error;
};

class PgStatement;

class PgConnection final : public EngineConnection {
public:
    explicit PgConnection(PGconn *conn, bool certificateVerified = false);

    PGconn *conn() const { return m_shared->conn; }
    std::weak_ptr<Shared> shared() const { return m_shared; }

    Engine engine() const override { return Engine::Postgres; }

    // Frees the connection from a query whose rows are still arriving.
    void settle();

    // Commits the transaction of the cursors read in batches: the server keeps their
    // remaining rows (WITH HOLD), the connection is the caller's again.
    void endReaderTransaction();

    // See pgQueryInBatches(); inCallerTransaction: see pgReadInBatches().
    std::unique_ptr<Cursor> queryInBatches(const QString &sql, const Params &params, int batch,
                                           bool inCallerTransaction);

    void noteTransaction();

    Result check(PGresult *raw);

    Result exec(const QString &sql);

    void begin() override { exec(QStringLiteral("BEGIN")); }
    void commit() override;
    void rollback() override { exec(QStringLiteral("ROLLBACK")); }
    bool inTransaction() const override;
    void savepoint(const QString &name) override { exec("SAVEPOINT " + quoteIdentifier(name)); }
    void releaseSavepoint(const QString &name) override { exec("RELEASE SAVEPOINT " + quoteIdentifier(name)); }
    void rollbackToSavepoint(const QString &name) override;

    // ---- prepared statements ----

    std::shared_ptr<Prepared> lookup(const QString &sql);

    void evict();

    // Prepares p on the server when it is not (or no longer) there.
    void ensurePrepared(Prepared &p);

    // Forgets every statement prepared on the server (after schema changes).
    void flushPrepared();

    void dropUnused();

    std::vector<Field> fieldsOf(const PGresult *r);

    // Columns of a table filled by a sequence (serial) or an identity.
    const QSet<int> &autoColumns(Oid table);

    struct Bound {
        std::vector<QByteArray> storage;
        std::vector<const char *> values;
        std::vector<int> lengths;
        std::vector<int> formats;
    };

    static void fill(Bound &b, const Prepared &p, const std::vector<QVariant> &values);

    // Runs p with values; rows are read whole, or streamed when stream is set.
    template <typename Run>
    Result runPrepared(Prepared &p, const std::vector<QVariant> &values, Run run);

    int executePrepared(Prepared &p, const std::vector<QVariant> &values);

    std::unique_ptr<Cursor> queryPrepared(Prepared &p, const std::vector<QVariant> &values);

    // Statements without parameters that are not row statements (schema, server and
    // session commands) go through the simple protocol.
    bool simple(const Prepared &p) const { return p.names.isEmpty() && !isRowStatement(p.sql); }

    int runSimple(const QString &sql);

    static std::vector<QVariant> valuesFor(const Prepared &p, const Params &params);

    std::unique_ptr<Statement> prepare(const QString &sql) override;

    std::unique_ptr<Cursor> query(const QString &sql, const Params &params) override;

    int execute(const QString &sql, const Params &params) override;

    int executeInSavepoint(const QString &sql, const Params &params) override;

    void executeBatch(const QString &script) override;
    void executeCommand(const QString &text) override { executeBatch(text); }

    QStringList tableNames() override;

    std::vector<Field> tableFields(const QString &table) override;

    QString quoteIdentifier(const QString &name) const override;

    QString quoteLiteral(const QString &value) const override;

    std::vector<Field> resultFields(const QString &sql) override;

    QString textCollation() override;

private:
    std::shared_ptr<Shared> m_shared;
    QHash<QString, std::shared_ptr<Prepared>> m_cache;
    QStringList m_order;
    QStringList m_unused;
    bool m_deallocateAll = false;
    std::optional<QString> m_textCollation;  // looked up at the first need
    int m_generation = 0;
    int m_counter = 0;
    QHash<Oid, QSet<int>> m_autoColumns;
};

// The PostgreSQL engine of an open connection; throws Error otherwise.
PgConnection &pgOf(Connection &connection);

}  // namespace db::pg
