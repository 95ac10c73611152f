#pragma once

// What a database engine provides to Connection. Only src/platform knows the engines.

#include "platform/ConnectionString.h"
#include "platform/Db.h"

namespace db {

class EngineConnection {
public:
    virtual ~EngineConnection() = default;
    virtual Engine engine() const = 0;

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    virtual void savepoint(const QString &name) = 0;
    virtual void releaseSavepoint(const QString &name) = 0;
    virtual void rollbackToSavepoint(const QString &name) = 0;

    virtual std::unique_ptr<Statement> prepare(const QString &sql) = 0;
    // A cursor that owns the statement it reads.
    virtual std::unique_ptr<Cursor> query(const QString &sql, const Params &params) = 0;
    virtual int execute(const QString &sql, const Params &params) = 0;
    virtual int executeInSavepoint(const QString &sql, const Params &params) = 0;
    virtual void executeBatch(const QString &script) = 0;
    virtual void executeCommand(const QString &text) = 0;

    virtual QStringList tableNames() = 0;
    virtual std::vector<Field> tableFields(const QString &table) = 0;

    virtual QString quoteIdentifier(const QString &name) const = 0;
    virtual QString quoteLiteral(const QString &value) const = 0;

    virtual std::vector<Field> resultFields(const QString &sql) = 0;
    virtual QString textCollation() = 0;
};

// The columns a query would return, without running it. Throws Error with the engine's
// text when the engine does not take the query.
std::vector<Field> resultFields(Connection &connection, const QString &sql);
// The COLLATE clause ("collate console_text") that orders texts as users expect
// (textorder::compare); empty when the engine has no such collation (a PostgreSQL
// server built without ICU). Only for text columns: PostgreSQL refuses a collation on
// other types.
QString textCollation(Connection &connection);

// Opens the engine named by the settings' provider. Throws Error with the engine's text.
std::unique_ptr<EngineConnection> openSqlite(const connstr::Settings &settings);
std::unique_ptr<EngineConnection> openPostgres(const connstr::Settings &settings);

// A name used as a table name in generated statements: plain names stay as they are (so
// PostgreSQL folds their case as it does in typed statements), others are quoted.
QString tableNameForSql(const EngineConnection &engine, const QString &table);

}  // namespace db
