/*
 * Builds a database from a schema on an open connection, then fills it with data rows.
 * createTables sends SQLite the single script and any other engine the PostgreSQL sheets one after
 * the other; insertRows sends one parameterized INSERT per row.
 */
#include "core/SchemaInstall.h"

#include "platform/Transaction.h"

namespace schema {

void createTables(db::Connection &connection, const Schema &schema)
{
    // Non-SQLite engines run the sheets in name order, which postgresSheets checks puts every used
    // table or view before the view that reads it.
    if (connection.engine() == db::Engine::Sqlite) {
        connection.executeBatch(schema.sqliteScript());
        return;
    }
    for (const Sheet &sheet : schema.postgresSheets())
        connection.executeBatch(sheet.text());
}

void insertRows(db::Connection &connection, const Schema &schema, const std::vector<DataRow> &rows)
{
    // Inside the caller's transaction the caller decides; otherwise the rows are one of their own.
    db::Transaction own(connection, std::defer_lock);
    // The deferred transaction is begun only when none is open, and is committed only if it was
    // begun here.
    if (!connection.inTransaction())
        own.begin();
    for (const DataRow &row : rows) {
        const Table *table = schema.table(row.table);
        if (!table)
            throw Error(QStringLiteral("line %1: unknown table %2").arg(row.line).arg(row.table));
        QStringList names;
        db::Params params;
        for (int i = 0; i < row.columns.size(); ++i) {
            const Column *column = table->column(row.columns[i]);
            if (!column)
                throw Error(QStringLiteral("line %1: table %2 has no column %3").arg(row.line).arg(table->name, row.columns[i]));
            names.append(column->name);
            // A literal that does not fit its column throws from columnValue without the line
            // prefix; only engine errors are wrapped below.
            params.set(column->name, columnValue(*column, row.values[size_t(i)]));
        }
        // For example, columns code and name give "insert into account (code, name) values (:code,
        // :name)".
        const QString sql = QStringLiteral("insert into %1 (%2) values (:%3)")
                                .arg(table->name, names.join(", "), names.join(", :"));
        try {
            connection.execute(sql, params);
        } catch (const Error &e) {
            throw Error(QStringLiteral("line %1: %2").arg(row.line).arg(e.text()));
        }
    }
    if (own.isActive())
        own.commit();
}

}  // namespace schema
