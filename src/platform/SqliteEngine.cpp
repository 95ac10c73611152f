/*
 * Puts SQLite behind the program's engine interface. openSqlite opens a handle and wraps it in a
 * SqliteConnection, which hands out Statement and Cursor objects built on leased prepared
 * statements. Each lease's deleter returns its statement to a pool of idle statements, kept per
 * SQL text in a Shared block that the connection owns and that leases reach only through weak
 * references. The pool and the cached column kinds are dropped whenever a statement may have
 * changed the schema. Once the connection object is gone, statements and cursors still held by
 * callers throw Error through liveHandle.
 */
#include "platform/SqliteEngine.h"

#include "platform/SqlText.h"
#include "platform/SqliteFiles.h"
#include "platform/SqliteStatementShape.h"
#include "platform/SqliteValues.h"
#include "platform/EngineErrors.h"
#include "platform/SqliteMaintenance.h"
#include "platform/TextOrder.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringEncoder>
#include <cmath>
#include <mutex>
#include <sqlite3.h>

namespace db {

namespace {

using namespace sqlitevalues;
using sqlitefiles::execOn;
using sqlitefiles::openHandle;

// ---- the connection -------------------------------------------------------------------

struct Prepared;

// What outlives the connection object: the handle and the idle statements. Statements
// and cursors still held by callers keep only a weak reference.
struct Shared {
    // The connection's handle, closed by ~Shared.
    sqlite3 *db = nullptr;
    // The key under which sqlitefiles counts this open file; when it is empty, ~Shared skips
    // noteClosed.
    QString fileKey;
    // Finished statements keyed by the caller's untranslated SQL text; a list per text, so that
    // two leases of the same text at once each get their own statement.
    QHash<QString, std::vector<Prepared *>> idle;
    int idleCount = 0;
    ~Shared();
};

// One compiled statement with its parameter names in bind order and one target kind per parameter,
// which bindValue uses to convert the bound value.
struct Prepared {
    sqlite3_stmt *stmt = nullptr;
    QString sql;
    QStringList names;
    std::vector<FieldKind> targets;
    // The bytes of texts bound without a copy, per parameter: the statement reads them
    // when it steps, so they are held for as long as it can.
    std::vector<QByteArray> bound;
    // Weak, so that a statement outliving its connection can tell and fail instead of using a
    // closed handle.
    std::weak_ptr<Shared> owner;
    ~Prepared() { sqlite3_finalize(stmt); }
};

using Lease = std::shared_ptr<Prepared>;

Shared::~Shared()
{
    // Only pooled statements are finalized here; statements still leased by callers are not in
    // idle and are finalized by their own holders.
    for (auto &list : idle)
        for (Prepared *p : list)
            delete p;
    sqlite3_close_v2(db);  // closes when the last statement a caller still holds is gone
    if (!fileKey.isEmpty())
        sqlitefiles::noteClosed(fileKey);
}

// Takes the handle's latest error text, so it must run before any other call on the handle
// replaces that text.
[[noreturn]] void fail(sqlite3 *db)
{
    throw Error(sqlitefiles::errorText(db));
}

// Every operation on a leased statement goes through here first; it throws once the Shared block
// has been destroyed with its connection.
sqlite3 *liveHandle(const Prepared &p)
{
    auto shared = p.owner.lock();
    if (!shared)
        throw Error(QStringLiteral("数据库连接已关闭。"));
    return shared->db;
}

class SqliteConnection;

// Builds one Field per result column from its declared type; integer kinds that map straight to a
// table column declared AUTOINCREMENT become AutoInc. Expression columns have no table name and
// keep their declared kind.
std::vector<Field> statementFields(sqlite3 *db, sqlite3_stmt *st)
{
    const int count = sqlite3_column_count(st);
    std::vector<Field> fields;
    fields.reserve(size_t(count));
    for (int c = 0; c < count; ++c) {
        Field field;
        field.name = QString::fromUtf8(sqlite3_column_name(st, c));
        // sqliteKindFromDeclared also fills field.size from the declared type.
        field.kind = sqliteKindFromDeclared(QString::fromUtf8(sqlite3_column_decltype(st, c)), &field.size);
        const char *table = sqlite3_column_table_name(st, c);
        if (table && isIntegerKind(field.kind)) {
            int autoinc = 0;
            if (sqlite3_table_column_metadata(db, sqlite3_column_database_name(st, c), table,
                                              sqlite3_column_origin_name(st, c), nullptr, nullptr,
                                              nullptr, nullptr, &autoinc) == SQLITE_OK
                && autoinc)
                field.kind = FieldKind::AutoInc;
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

// Steps once in the constructor, so that an error and the final field list show up when the cursor
// is made; that first row is held as pending, and the first next() returns it without stepping
// again.
class SqliteCursor final : public Cursor {
public:
    SqliteCursor(Lease lease) : m_lease(std::move(lease))
    {
        sqlite3 *db = liveHandle(*m_lease);
        sqlite3_stmt *st = m_lease->stmt;
        // The leased statement may have been left part-way through an earlier run, so it starts
        // over from the top.
        sqlite3_reset(st);
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            const QString text = sqlitefiles::errorText(db);
            sqlite3_reset(st);
            throw Error(text);
        }
        // after the first step: a statement prepared before a schema change has been
        // prepared again by then
        m_fields = statementFields(db, st);
        m_pending = rc == SQLITE_ROW;
        m_done = rc == SQLITE_DONE;
    }
    // Resetting ends the running statement so that it holds nothing open while it waits in the
    // pool; this is skipped once the connection is gone.
    ~SqliteCursor() override
    {
        if (!m_lease->owner.expired())
            sqlite3_reset(m_lease->stmt);
    }
    const std::vector<Field> &fields() const override { return m_fields; }
    // Three states: a pending first row, an ended run, or one more step. After an error, m_done is
    // set so that later calls return false instead of stepping a failed statement.
    bool next() override
    {
        if (m_pending) {
            m_pending = false;
            m_onRow = true;
            return true;
        }
        if (m_done) {
            m_onRow = false;
            return false;
        }
        sqlite3 *db = liveHandle(*m_lease);
        const int rc = sqlite3_step(m_lease->stmt);
        if (rc == SQLITE_ROW) {
            m_onRow = true;
            return true;
        }
        m_done = true;
        m_onRow = false;
        if (rc != SQLITE_DONE) {
            const QString text = sqlitefiles::errorText(db);
            sqlite3_reset(m_lease->stmt);
            throw Error(text);
        }
        return false;
    }
    QVariant value(int column) const override
    {
        // Outside a row, or for a column out of range, the result is an empty QVariant rather than
        // an error.
        if (!m_onRow || column < 0 || column >= int(m_fields.size()))
            return {};
        return readColumn(m_lease->stmt, column, m_fields[size_t(column)].kind);
    }
    QVariant rawValue(int column) const override
    {
        if (!m_onRow || column < 0 || column >= int(m_fields.size()))
            return {};
        return readColumnRaw(m_lease->stmt, column, m_fields[size_t(column)].kind);
    }

private:
    Lease m_lease;
    std::vector<Field> m_fields;
    bool m_pending = false;
    bool m_done = false;
    bool m_onRow = false;
};

// A statement wrapped for repeated binding and running; the bytes of texts it binds are held in
// the lease's bound vector.
class SqliteStatement final : public Statement {
public:
    explicit SqliteStatement(Lease lease) : m_lease(std::move(lease)) {}
    const QStringList &parameterNames() const override { return m_lease->names; }
    void bind(int index, const QVariant &value) override
    {
        // The result is not needed: the call is made only so that it throws when the connection is
        // gone.
        if (m_lease->owner.expired())
            liveHandle(*m_lease);  // throws
        if (index < 0 || index >= m_lease->names.size())
            throw Error(QStringLiteral("参数序号 %1 超出范围。").arg(index));
        if (sqlite3_stmt_busy(m_lease->stmt))  // a reset per value costs when rows are many
            sqlite3_reset(m_lease->stmt);
        if (bindValue(m_lease->stmt, index + 1, value, m_lease->targets[size_t(index)],
                      &m_lease->bound[size_t(index)])
            != SQLITE_OK)
            fail(liveHandle(*m_lease));
    }
    using Statement::bind;
    // Resets first, because an earlier query() on the same lease may have left the statement
    // mid-result.
    int execute() override
    {
        sqlite3 *db = liveHandle(*m_lease);
        sqlite3_reset(m_lease->stmt);
        return step(db);
    }
    // The texts are bound straight from values, which outlive the step; the bindings
    // are cleared before returning, so that nothing points at them afterwards.
    int executeWith(const QVariant *values, int count) override
    {
        // The value count is checked before anything is bound. Unbind clears the bindings on every
        // way out, including a throw from fail or from step.
        sqlite3 *db = liveHandle(*m_lease);
        sqlite3_stmt *st = m_lease->stmt;
        checkValueCount(count);
        sqlite3_reset(st);
        struct Unbind {
            sqlite3_stmt *st;
            ~Unbind() { sqlite3_clear_bindings(st); }
        } unbind{st};
        for (int i = 0; i < count; ++i)
            if (bindValue(st, i + 1, values[i], m_lease->targets[size_t(i)], nullptr, true) != SQLITE_OK)
                fail(db);
        return step(db);
    }
    std::unique_ptr<Cursor> query() override { return std::make_unique<SqliteCursor>(m_lease); }

private:
    // Runs the reset statement to its end; the rows it changed.
    int step(sqlite3 *db)
    {
        // Rows changed are the difference in the handle's total count around the run; for example,
        // 40 before and 43 after gives 3. Any result rows are stepped past and dropped.
        sqlite3_stmt *st = m_lease->stmt;
        const int before = sqlite3_total_changes(db);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            const QString text = sqlitefiles::errorText(db);
            sqlite3_reset(st);
            throw Error(text);
        }
        const int changed = sqlite3_total_changes(db) - before;
        sqlite3_reset(st);
        return changed;
    }

    Lease m_lease;
};

// Holds the only strong reference to Shared, so the handle is closed when this object is
// destroyed; sqlite3_close_v2 waits for statements still leased.
class SqliteConnection final : public EngineConnection {
public:
    SqliteConnection(sqlite3 *db, const QString &path) : m_shared(std::make_shared<Shared>())
    {
        m_shared->db = db;
        // Counted as opened here and as closed in ~Shared.
        m_shared->fileKey = sqlitefiles::keyOf(path);
        sqlitefiles::noteOpened(m_shared->fileKey);
    }

    sqlite3 *db() const { return m_shared->db; }

    Engine engine() const override { return Engine::Sqlite; }

    // Runs one or more statements with no parameters and no dialect translation.
    void exec(const QString &sql)
    {
        if (sqlite3_exec(db(), sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(db());
    }

    // The write lock is taken at once; a file attached read-only cannot take it, and then
    // only the connection's own file is locked, by a write that changes nothing (its
    // first statement, so that it waits for another writer as BEGIN IMMEDIATE does).
    void begin() override
    {
        // For example, with a writable main file and a read-only attached file, BEGIN IMMEDIATE
        // would fail, so the connection takes the other path: BEGIN, then user_version is
        // rewritten with its own value.
        if (!hasReadOnlyAttached()) {
            exec(QStringLiteral("BEGIN IMMEDIATE"));
            return;
        }
        // The version is read before BEGIN, so that the rewrite stores the same value back.
        const int version = userVersion();
        exec(QStringLiteral("BEGIN"));
        try {
            exec(QStringLiteral("PRAGMA main.user_version = ") + QString::number(version));
        } catch (const Error &) {
            // A failed write, such as one that cannot get the lock, would otherwise leave a
            // deferred transaction open.
            exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    }
    void commit() override { exec(QStringLiteral("COMMIT")); }
    void rollback() override { exec(QStringLiteral("ROLLBACK")); }
    bool inTransaction() const override { return !sqlite3_get_autocommit(db()); }
    void savepoint(const QString &name) override { exec("SAVEPOINT " + quoteIdentifier(name)); }
    void releaseSavepoint(const QString &name) override { exec("RELEASE SAVEPOINT " + quoteIdentifier(name)); }
    void rollbackToSavepoint(const QString &name) override
    {
        exec("ROLLBACK TO SAVEPOINT " + quoteIdentifier(name));
    }

    // True only when some schema is read-only while main is writable; if main itself is read-only,
    // begin keeps BEGIN IMMEDIATE. Column 1 of database_list is the schema name.
    // sqlite3_db_readonly gives -1 for an unknown name, so only a result of 1 counts.
    bool hasReadOnlyAttached() const
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db(), "pragma database_list", -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            fail(db());
        }
        bool readOnly = false;
        while (!readOnly && sqlite3_step(st) == SQLITE_ROW) {
            const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
            readOnly = name && sqlite3_db_readonly(db(), name) == 1;
        }
        sqlite3_finalize(st);
        return readOnly && sqlite3_db_readonly(db(), "main") == 0;
    }

    int userVersion() const
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db(), "pragma main.user_version", -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            fail(db());
        }
        const int version = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
        sqlite3_finalize(st);
        return version;
    }

    // A pooled statement with exactly the same SQL text is reused. Otherwise the text is
    // translated to the SQLite dialect and prepared, and its parameter targets are derived from
    // the translated text and the known column kinds. On release, the deleter resets the statement
    // and pools it while the connection lives and fewer than 200 are idle; otherwise it finalizes
    // the statement.
    Lease lease(const QString &sql)
    {
        Shared &shared = *m_shared;
        auto found = shared.idle.find(sql);
        Prepared *p = nullptr;
        if (found != shared.idle.end() && !found->empty()) {
            p = found->back();
            found->pop_back();
            --shared.idleCount;
        } else {
            const auto translated = sqltext::translate(sql, sqltext::Dialect::Sqlite);
            const QByteArray text = translated.text.toUtf8();
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db(), text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
                sqlite3_finalize(st);
                fail(db());
            }
            if (!st)  // a text without a statement (blank or only comments)
                throw Error(QStringLiteral("语句为空。"));
            p = new Prepared;
            p->stmt = st;
            p->sql = sql;
            p->names = translated.names;
            p->bound.resize(size_t(translated.names.size()));
            // tables() may reread the schema when its version has moved.
            p->targets = sqliteshape::parameterTargets(translated.text, int(translated.names.size()), tables().columns);
            p->owner = m_shared;
            // Only a freshly prepared text reaches this point; a schema-changing text reused from
            // the pool is handled by execute.
            if (sqltext::changesSchema(sql))
                schemaChanged();
        }
        std::weak_ptr<Shared> weak = m_shared;
        return Lease(p, [weak](Prepared *item) {
            auto owner = weak.lock();
            if (owner && owner->idleCount < 200) {
                sqlite3_reset(item->stmt);
                // With its bindings cleared, the next lease of this statement starts with every
                // parameter unset.
                sqlite3_clear_bindings(item->stmt);
                owner->idle[item->sql].push_back(item);
                ++owner->idleCount;
            } else {
                delete item;
            }
        });
    }

    // Binds each parameter by its name from params; a failure reports the error of the handle that
    // owns the statement.
    static void bindAll(const Lease &lease, const Params &params)
    {
        for (int i = 0; i < lease->names.size(); ++i) {
            if (bindValue(lease->stmt, i + 1, params.value(lease->names.at(i)), lease->targets[size_t(i)])
                != SQLITE_OK)
                fail(sqlite3_db_handle(lease->stmt));
        }
    }

    std::unique_ptr<Statement> prepare(const QString &sql) override
    {
        return std::make_unique<SqliteStatement>(lease(sql));
    }

    std::unique_ptr<Cursor> query(const QString &sql, const Params &params) override
    {
        Lease l = lease(sql);
        bindAll(l, params);
        return std::make_unique<SqliteCursor>(std::move(l));
    }

    // The lease is released only when statement goes out of scope, after schemaChanged, so a DDL
    // statement still goes back to the pool. Its next run comes from the pool without a fresh
    // prepare, and this call covers that run.
    int execute(const QString &sql, const Params &params) override
    {
        Lease l = lease(sql);
        bindAll(l, params);
        SqliteStatement statement(std::move(l));
        const int changed = statement.execute();
        if (sqltext::changesSchema(sql))
            schemaChanged();
        return changed;
    }

    // Outside a transaction, a failed statement undoes itself. Inside one, the savepoint undoes
    // only this statement and keeps the rest of the transaction. The undo's own result is ignored
    // so that the statement's error is the one rethrown.
    int executeInSavepoint(const QString &sql, const Params &params) override
    {
        if (!inTransaction())
            return execute(sql, params);
        const QString savepointSql = QStringLiteral("SAVEPOINT console_statement");
        const QString releaseSql = QStringLiteral("RELEASE SAVEPOINT console_statement");
        execute(savepointSql, {});
        try {
            const int rows = execute(sql, params);
            execute(releaseSql, {});
            return rows;
        } catch (...) {
            sqlite3_exec(db(), "ROLLBACK TO SAVEPOINT console_statement; RELEASE SAVEPOINT console_statement",
                         nullptr, nullptr, nullptr);
            throw;
        }
    }

    // The script may create or drop anything, so the pool and column cache are dropped both before
    // and after it runs.
    void executeBatch(const QString &script) override
    {
        const auto text = sqltext::translate(script, sqltext::Dialect::Sqlite, false).text;
        schemaChanged();
        exec(text);
        schemaChanged();
    }

    // Accepts exactly one statement. For example, "select 1; -- note" runs, while "select 1;
    // select 2" throws with up to 100 characters of the rest. A tail that fails to prepare also
    // counts as more text. Blank text yields no statement, so nothing is stepped and rc stays
    // SQLITE_DONE.
    void executeCommand(const QString &text) override
    {
        const QByteArray sql = sqltext::translate(text, sqltext::Dialect::Sqlite, false).text.toUtf8();
        const char *tail = nullptr;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db(), sql.constData(), int(sql.size()), &st, &tail) != SQLITE_OK) {
            sqlite3_finalize(st);
            fail(db());
        }
        // What follows the first statement must be blanks or comments: SQLite would
        // otherwise leave it unrun without a word.
        sqlite3_stmt *next = nullptr;
        const bool more = sqlite3_prepare_v2(db(), tail, int(sql.constData() + sql.size() - tail), &next, nullptr)
                              != SQLITE_OK
                          || next;
        sqlite3_finalize(next);
        if (more) {
            sqlite3_finalize(st);
            throw Error(QStringLiteral("一次只能执行一条SQL语句，第一条语句之后还有：")
                        + QString::fromUtf8(tail).trimmed().left(100));
        }
        // Finalizes the statement on every way out, including the throw from fail.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(st, sqlite3_finalize);
        schemaChanged();
        int rc = SQLITE_DONE;
        while (st && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        schemaChanged();
        if (rc != SQLITE_DONE)
            fail(db());  // before the statement is finalized, which would clear the text
    }

    // Leaves out SQLite's internal sqlite_ tables. The escape makes the underscore literal: as a
    // LIKE wildcard it would also drop a table named, say, "sqliteX".
    QStringList tableNames() override
    {
        QStringList names;
        auto cursor = query(QStringLiteral("select name from sqlite_master where type = 'table' "
                                           "and name not like 'sqlite\\_%' escape '\\' order by name"),
                            {});
        while (cursor->next())
            names.append(cursor->value(0).toString());
        return names;
    }

    // Only prepared, never stepped: column names and declared types are already known after
    // prepare.
    std::vector<Field> tableFields(const QString &table) override
    {
        // prepared afresh: a cached statement may predate a change of the table
        const QByteArray sql = ("select * from " + tableNameForSql(*this, table)).toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db(), sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            fail(db());
        }
        std::vector<Field> fields = statementFields(db(), st);
        sqlite3_finalize(st);
        return fields;
    }

    // Doubles embedded quotes: a"b becomes "a""b".
    QString quoteIdentifier(const QString &name) const override
    {
        return '"' + QString(name).replace('"', QLatin1String("\"\"")) + '"';
    }

    // it's becomes 'it''s'.
    QString quoteLiteral(const QString &value) const override
    {
        return '\'' + QString(value).replace('\'', QLatin1String("''")) + '\'';
    }

    // Read from the prepared statement without stepping it; the lease then goes back to the pool.
    std::vector<Field> resultFields(const QString &sql) override
    {
        Lease l = lease(sql);
        return statementFields(db(), l->stmt);
    }

    QString textCollation() override
    {
        return QStringLiteral("collate ") + QLatin1String(textorder::sqliteCollation);
    }

private:
    // Statements still leased are not finalized here; they return to the now empty pool when
    // released.
    void schemaChanged()
    {
        m_tables.reset();
        for (auto &list : m_shared->idle)
            for (Prepared *p : list)
                delete p;
        m_shared->idle.clear();
        m_shared->idleCount = 0;
    }

    // Kinds of the columns of each table, by lower-case names; read when first needed.
    struct Tables {
        // -1 until the schema version has been read.
        int schemaVersion = -1;
        sqliteshape::TableColumns columns;
    };

    int schemaVersion()
    {
        sqlite3_stmt *st = nullptr;
        int version = -1;
        if (sqlite3_prepare_v2(db(), "pragma schema_version", -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            version = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return version;
    }

    // Maps each lower-case table name to its lower-case column names and their kinds from the
    // declared types. A table whose table_info cannot be prepared gets no columns instead of
    // throwing.
    const Tables &tables()
    {
        // another connection may have changed the schema since they were read
        const int version = schemaVersion();
        if (m_tables && m_tables->schemaVersion == version)
            return *m_tables;
        auto t = std::make_unique<Tables>();
        t->schemaVersion = version;
        QStringList names;
        {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db(), "select name from sqlite_master where type = 'table'", -1, &st, nullptr)
                == SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW)
                    names.append(columnText(st, 0));
            }
            sqlite3_finalize(st);
        }
        for (const QString &name : names) {
            sqlite3_stmt *st = nullptr;
            const QByteArray sql = ("pragma table_info(" + quoteIdentifier(name) + ")").toUtf8();
            QHash<QString, FieldKind> columns;
            if (sqlite3_prepare_v2(db(), sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW)
                    columns.insert(columnText(st, 1).toLower(), sqliteKindFromDeclared(columnText(st, 2)));
            }
            sqlite3_finalize(st);
            t->columns.insert(name.toLower(), columns);
        }
        m_tables = std::move(t);
        return *m_tables;
    }


    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Tables> m_tables;
};

// Throws Error when the connection has no engine connection or its engine connection is not a
// SqliteConnection.
SqliteConnection &sqliteOf(Connection &connection)
{
    auto *engine = dynamic_cast<SqliteConnection *>(connection.engineConnection());
    if (!engine)
        throw Error(QStringLiteral("数据库连接没有打开，或者不是 Access 数据库连接。"));
    return *engine;
}

}  // namespace

// Reads the file path, the open mode and the password from the connection string settings; an
// empty path fails with SQLite's cannot-open code before anything is opened.
std::unique_ptr<EngineConnection> openSqlite(const connstr::Settings &settings)
{
    const QString path = settings.value(QStringLiteral("Data Source"));
    if (path.isEmpty())
        throw Error(engineerror::sqlite(SQLITE_CANTOPEN, QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN))));
    // "Mode=Read": the file is only read, whatever the program does on the connection
    const bool readOnly =
        settings.value(QStringLiteral("Mode")).compare(QLatin1String("Read"), Qt::CaseInsensitive) == 0;
    sqlite3 *db = openHandle(path, settings.value(QStringLiteral("Jet OLEDB:Database Password")), false, readOnly);
    return std::make_unique<SqliteConnection>(db, path);
}

// The handle stays owned by the connection and is valid only while the connection is open.
sqlite3 *sqliteHandle(Connection &connection)
{
    return sqliteOf(connection).db();
}

}  // namespace db
