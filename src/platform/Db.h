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
    virtual std::unique_ptr<Cursor> query() = 0;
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

// Rows held in memory with a current row, as the grids and the commands use them.
// DataSet fills it from a query; MemTable is a table that lives only in memory.
class RecordSet : public QObject {
    Q_OBJECT
public:
    explicit RecordSet(QObject *parent = nullptr);

    bool isOpen() const { return m_open; }
    const std::vector<Field> &fields() const { return m_fields; }
    int fieldIndex(const QString &name) const;  // without regard to case; -1 when missing
    const Field &field(const QString &name) const;  // throws when missing

    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }

    // Navigation; the position is the row number from 0, -1 when there is no row.
    void first();
    void last();
    void next();   // past the last row sets eof()
    void prior();  // before the first row sets bof()
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recNo() const { return m_row; }
    void setRecNo(int row);

    QVariant value(const QString &field) const;  // of the current row
    QVariant value(int row, int column) const;
    QString text(const QString &field) const;    // value as text; NULL gives ""
    void setValue(const QString &field, const QVariant &value);  // current row, in memory only
    void setValue(int row, int column, const QVariant &value);

    // Moves to the first row whose field begins with prefix; false (and the cursor
    // unchanged) when none does. Case-sensitive unless caseInsensitive.
    bool locate(const QString &field, const QString &prefix, bool caseInsensitive = false);

    // Reorders the rows (stable); the current row stays on the same record.
    void sortRows(const std::function<bool(const std::vector<QVariant> &, const std::vector<QVariant> &)> &less);

signals:
    void aboutToReset();
    void rowAboutToBeInserted(int row);
    void rowAboutToBeRemoved(int row);
    void reset();                        // fields or rows replaced
    void rowChanged(int row);            // values of one row changed
    void currentChanged(int row);        // the current row moved
    void rowInserted(int row);
    void rowRemoved(int row);

protected:
    void replaceContent(std::vector<Field> fields, std::vector<std::vector<QVariant>> rows, bool open);
    void insertRowAt(int row, std::vector<QVariant> values);
    void removeRowAt(int row);
    void moveTo(int row);

private:
    bool m_open = false;
    std::vector<Field> m_fields;
    std::vector<std::vector<QVariant>> m_rows;
    int m_row = -1;
    bool m_eof = true;
    bool m_bof = true;
};

// A query's rows, read whole when opened.
class DataSet : public RecordSet {
    Q_OBJECT
public:
    explicit DataSet(Connection *connection = nullptr, QObject *parent = nullptr);

    void setConnection(Connection *connection) { m_connection = connection; }
    Connection *connection() const { return m_connection; }
    void setCommandText(const QString &sql) { m_commandText = sql; }
    const QString &commandText() const { return m_commandText; }
    Params &params() { return m_params; }

    // A read that fails throws the engine's error and leaves the data set closed.
    void open();
    void close();
    void requery();  // re-runs the query; the cursor goes to the first row

    // When set, every read keeps only the rows it accepts; an exception it throws ends
    // the read and reaches the caller of open()/requery().
    using RowFilter = std::function<bool(const std::vector<Field> &, const std::vector<QVariant> &)>;
    void setRowFilter(RowFilter filter) { m_filter = std::move(filter); }
    bool hasRowFilter() const { return bool(m_filter); }

private:
    void read();
    Connection *m_connection = nullptr;
    QString m_commandText;
    Params m_params;
    RowFilter m_filter;
};

// A table kept only in memory, with fields defined by the program. Text fields whose
// size is given in GBK bytes are cut to that width when stored.
class MemTable : public RecordSet {
    Q_OBJECT
public:
    explicit MemTable(QObject *parent = nullptr);

    void setFields(std::vector<Field> fields);  // opens the table empty
    void clear();
    void append(const std::vector<QVariant> &values);  // becomes the current row
    void removeCurrent();  // the cursor moves to the row that followed, or the new last
    void setValue(const QString &field, const QVariant &value);
};

// Services for the SQLCipher files that stand in for Access databases.
namespace sqlite {

// Creates a new, empty database file keyed with password (an empty password gives a
// plain file). Throws Error when the file exists or cannot be created.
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
