#pragma once

// The database layer every feature uses. A Connection is opened from one of the
// connection strings the program builds (see ConnectionString.h); the Provider picks
// the engine: "Microsoft.Jet.OLEDB.4.0" -> SQLCipher, "SQLOLEDB.1" -> PostgreSQL.
// Statement texts use named parameters written ":name"; the same name twice binds one
// value. Errors are thrown as Error carrying the engine's own text.
//
// Values travel as QVariant: an invalid QVariant is NULL; otherwise the type follows the
// field kind: QString (texts), int (small integer, integer, word, auto-increment),
// qint64 (large integer), double (float, BCD), db::Currency, QDateTime (date and time),
// QDate, QTime, bool, QByteArray (blob, bytes). Database date-times have no time zone:
// they are read as Qt::UTC date-times (whose date() and time() are the stored ones, and
// which have no daylight-saving gaps); a date-time bound is written with its own date()
// and time(), whatever its time spec.

#include "platform/Error.h"
#include "platform/Values.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace db {

enum class Engine { Sqlite, Postgres };

// Named parameter values, kept in the order they were first set.
class Params {
public:
    void set(const QString &name, const QVariant &value);
    bool has(const QString &name) const;
    QVariant value(const QString &name) const;  // invalid when not set
    const std::vector<std::pair<QString, QVariant>> &items() const { return m_items; }
    void clear() { m_items.clear(); }

private:
    std::vector<std::pair<QString, QVariant>> m_items;
};

// A forward-only result, read as it arrives (a large table is never held whole). On
// PostgreSQL a statement run on the same connection while a cursor is still open first
// reads that cursor's remaining rows into memory. Dropping a cursor half way is fine.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual const std::vector<Field> &fields() const = 0;
    virtual bool next() = 0;                       // to the next row; false past the last
    virtual QVariant value(int column) const = 0;  // of the current row
    // As value(), except that a text of a text column comes as a db::Utf8Text in the
    // engine's own UTF-8 where it is well-formed (see Utf8Text.h).
    virtual QVariant rawValue(int column) const { return value(column); }
};

// A statement prepared once and run many times (the table copy uses it). A cursor from
// query() reads the statement's own result: use it before the statement runs again.
// Connection::execute/query keep prepared statements too (by their text), so running
// the same text again does not prepare it again.
class Statement {
public:
    virtual ~Statement() = default;
    // Distinct parameter names in their order of first appearance in the text.
    virtual const QStringList &parameterNames() const = 0;
    virtual void bind(int index, const QVariant &value) = 0;
    void bind(const QString &name, const QVariant &value);
    void bindAll(const Params &params);  // parameters not in params are bound NULL
    virtual int execute() = 0;  // rows affected
    // Binds values[0 .. count) to the parameters in order and executes, for this
    // execution only: the values may go as soon as it returns.
    virtual int executeWith(const QVariant *values, int count);
    virtual std::unique_ptr<Cursor> query() = 0;

protected:
    // Throws unless count is the number of parameters.
    void checkValueCount(int count) const;
};

class EngineConnection;

// An ADO-style connection: it holds its connection string and may be closed and opened
// again. Opening never creates a missing Access file.
class Connection {
public:
    Connection();
    explicit Connection(const QString &connectionString);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setConnectionString(const QString &text);
    const QString &connectionString() const { return m_connectionString; }

    void open();
    void open(const QString &connectionString);
    void close();
    bool isOpen() const;
    Engine engine() const;  // only while open

    // SQLite takes the write lock at begin (BEGIN IMMEDIATE), so that two writers on the
    // same file wait for each other instead of failing half way. On PostgreSQL a failed
    // statement aborts the transaction; commit() then rolls back and throws.
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;
    // Savepoints inside (or, on SQLite, starting) a transaction.
    void savepoint(const QString &name);
    void releaseSavepoint(const QString &name);
    void rollbackToSavepoint(const QString &name);

    int execute(const QString &sql, const Params &params = {});  // rows affected
    // Inside a transaction: runs the statement under a savepoint of its own, so that a
    // failure undoes only this statement (the error is thrown, the transaction goes on).
    // One round trip on PostgreSQL. Outside a transaction the same as execute().
    int executeInSavepoint(const QString &sql, const Params &params = {});
    std::unique_ptr<Cursor> query(const QString &sql, const Params &params = {});
    std::unique_ptr<Statement> prepare(const QString &sql);
    // Runs a script of several statements as one batch, without parameters.
    void executeBatch(const QString &script);
    // Sends a text as one command, as a user's script is sent: a file database takes one
    // statement and refuses a text holding more; a server runs it as one batch.
    void executeCommand(const QString &text);

    QStringList tableNames();  // base tables, sorted by name
    std::vector<Field> tableFields(const QString &table);  // throws when the table is missing

    // Quoting for names and values that cannot be parameters (libpq's own on PostgreSQL).
    QString quoteIdentifier(const QString &name) const;
    QString quoteLiteral(const QString &value) const;

    EngineConnection *engineConnection() const { return m_engine.get(); }

private:
    EngineConnection &live() const;  // throws when closed
    QString m_connectionString;
    std::unique_ptr<EngineConnection> m_engine;
};

// Services for the SQLCipher files that stand in for Access databases.
namespace sqlite {

// Creates a new, empty database file keyed with password (an empty password gives a plain
// file), its owner's alone (mode 0600). Throws Error when it exists or cannot be created.
void createFile(const QString &path, const QString &password);
// Copies the whole live content of an open SQLite connection into a new file under
// another password (sqlcipher_export). The target must not exist.
void exportTo(Connection &source, const QString &targetPath, const QString &targetPassword);
// "ok", or the problems PRAGMA integrity_check reports, one per line.
QString integrityCheck(Connection &connection);
// True while a connection of this program has the file open.
bool isFileOpen(const QString &path);

}  // namespace sqlite

}  // namespace db
