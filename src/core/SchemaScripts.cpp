/*
 * Generates the table, index and view statements of a schema for SQLite and PostgreSQL. sqliteType
 * and postgresType spell each column type, columnDefinition adds NOT NULL and the default, and
 * tableBody writes the column lines and then the key lines for both dialects. sqliteStatements
 * lists the statements in file order, tables first, then views. postgresSheets makes one sheet per
 * table and view, sorts the sheets by name and throws when a view would run before a name it uses.
 */
#include "core/Schema.h"

#include "core/SchemaSyntax.h"

#include <algorithm>

// The scripts made from a schema: one SQLite script, and one PostgreSQL script per table
// and view (the worksheets of the SQL script workbook).

namespace schema {

using namespace syntax;

namespace {

QString sqliteType(const Column &c)
{
    switch (c.type) {
    case Type::Char: return QStringLiteral("CHAR(%1)").arg(c.length);
    case Type::VarChar: return QStringLiteral("VARCHAR(%1)").arg(c.length);
    case Type::Memo: return QStringLiteral("TEXT");
    case Type::SmallInt: return QStringLiteral("SMALLINT");
    case Type::Int: return QStringLiteral("INTEGER");
    case Type::BigInt: return QStringLiteral("BIGINT");
    case Type::Float: return QStringLiteral("FLOAT");
    case Type::Decimal: return QStringLiteral("DECIMAL(%1,%2)").arg(c.length).arg(c.scale);
    case Type::Currency: return QStringLiteral("CURRENCY");
    case Type::DateTime: return QStringLiteral("DATETIME");
    case Type::Date: return QStringLiteral("DATE");
    case Type::Time: return QStringLiteral("TIME");
    case Type::Bool: return QStringLiteral("BOOLEAN");
    case Type::Blob: return QStringLiteral("BLOB");
    // The autoinc type carries its own primary key, so tables with such a column get no separate
    // key line.
    case Type::AutoInc: return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    }
    return {};
}

QString postgresType(const Column &c)
{
    switch (c.type) {
    case Type::Char: return QStringLiteral("char(%1)").arg(c.length);
    case Type::VarChar: return QStringLiteral("varchar(%1)").arg(c.length);
    case Type::Memo: return QStringLiteral("text");
    case Type::SmallInt: return QStringLiteral("smallint");
    case Type::Int: return QStringLiteral("integer");
    case Type::BigInt: return QStringLiteral("bigint");
    case Type::Float: return QStringLiteral("double precision");
    case Type::Decimal: return QStringLiteral("numeric(%1,%2)").arg(c.length).arg(c.scale);
    // Nineteen digits with four decimals leave 15 whole digits, the same limits currencyLiteral
    // accepts.
    case Type::Currency: return QStringLiteral("numeric(19,4)");
    // Precision 0 keeps whole seconds only.
    case Type::DateTime: return QStringLiteral("timestamp(0)");
    case Type::Date: return QStringLiteral("date");
    case Type::Time: return QStringLiteral("time");
    case Type::Bool: return QStringLiteral("boolean");
    case Type::Blob: return QStringLiteral("bytea");
    case Type::AutoInc: return QStringLiteral("serial primary key");
    }
    return {};
}

QString columnDefinition(const Column &c, Dialect dialect)
{
    QString def = c.name + ' ' + (dialect == Dialect::Sqlite ? sqliteType(c) : postgresType(c));
    // An autoinc column gets no NOT NULL and no default.
    if (c.type == Type::AutoInc)
        return def;
    const bool sqlite = dialect == Dialect::Sqlite;
    if (c.notNull)
        def += sqlite ? QStringLiteral(" NOT NULL") : QStringLiteral(" not null");
    if (c.defaultValue && c.defaultValue->kind != Literal::Null)
        def += (sqlite ? QStringLiteral(" DEFAULT ") : QStringLiteral(" default ")) + sqlLiteral(c, *c.defaultValue, dialect);
    return def;
}

// The body lines of CREATE TABLE (columns, then keys) with a remark each.
void tableBody(const Table &t, Dialect dialect, QStringList &lines, QStringList &remarks)
{
    const bool sqlite = dialect == Dialect::Sqlite;
    // lines may already hold the "create table" line of a sheet, so commas are added only from
    // this table's first body line on.
    const int first = int(lines.size());
    for (const Column &c : t.columns) {
        lines.append(QStringLiteral("    ") + columnDefinition(c, dialect));
        remarks.append(c.label);
    }
    if (!t.primaryKey.isEmpty() && !hasAutoInc(t)) {
        lines.append(QStringLiteral("    %1 (%2)").arg(sqlite ? "PRIMARY KEY" : "primary key", t.primaryKey.join(", ")));
        remarks.append(QString());
    }
    for (const QStringList &u : t.uniqueKeys) {
        lines.append(QStringLiteral("    %1 (%2)").arg(sqlite ? "UNIQUE" : "unique", u.join(", ")));
        remarks.append(QString());
    }
    // Every body line but the last gets a comma: three columns and a primary key line give three
    // commas. remarks stays one entry per line.
    for (int i = first; i < lines.size() - 1; ++i)
        lines[i] += ',';
}

// Indexes are numbered from 1 per table in schema order, e.g. "account_ix1" and "account_ix2".
QString indexName(const Table &t, int number) { return QStringLiteral("%1_ix%2").arg(t.name).arg(number); }

}  // namespace

QString Sheet::text() const
{
    QString text;
    for (const QString &line : lines)
        text += line.trimmed() + '\r';
    return text;
}

QStringList Schema::sqliteStatements() const
{
    QStringList statements;
    for (const Table &t : m_tables) {
        QStringList lines, remarks;
        tableBody(t, Dialect::Sqlite, lines, remarks);
        statements.append(QStringLiteral("CREATE TABLE %1 (\n%2\n)").arg(t.name, lines.join('\n')));
        for (size_t i = 0; i < t.indexes.size(); ++i)
            statements.append(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                                  .arg(indexName(t, int(i) + 1), t.name, t.indexes[i].join(", ")));
    }
    for (const View &v : m_views)
        statements.append(QStringLiteral("CREATE VIEW %1 AS\n%2").arg(v.name, v.selectLines.join('\n')));
    return statements;
}

QString Schema::sqliteScript() const
{
    // Statements are separated by ";\n\n", and the last one is closed with ";\n".
    return sqliteStatements().join(QStringLiteral(";\n\n")) + QStringLiteral(";\n");
}

std::vector<Sheet> Schema::postgresSheets() const
{
    std::vector<Sheet> sheets;
    for (const Table &t : m_tables) {
        Sheet sheet;
        sheet.name = t.name;
        sheet.lines.append(QStringLiteral("create table %1 (").arg(t.name));
        // The table label is the remark of the "create table" line, keeping remarks in step with
        // lines.
        sheet.remarks.append(t.label);
        tableBody(t, Dialect::Postgres, sheet.lines, sheet.remarks);
        sheet.lines.append(QStringLiteral(");"));
        sheet.remarks.append(QString());
        for (size_t i = 0; i < t.indexes.size(); ++i) {
            sheet.lines.append(QStringLiteral("create index %1 on %2 (%3);")
                                   .arg(indexName(t, int(i) + 1), t.name, t.indexes[i].join(", ")));
            sheet.remarks.append(QString());
        }
        sheets.push_back(sheet);
    }
    for (const View &v : m_views) {
        Sheet sheet;
        sheet.name = v.name;
        sheet.isView = true;
        sheet.lines.append(QStringLiteral("create view %1 as").arg(v.name));
        sheet.remarks.append(v.label);
        for (const QString &line : v.selectLines) {
            sheet.lines.append(line);
            sheet.remarks.append(QString());
        }
        // The view's statement ends with ";" on its last select line.
        sheet.lines.last() += ';';
        sheets.push_back(sheet);
    }
    // Names compare as QString does, by character codes; schema names are lower case, so this is
    // plain alphabetical order.
    std::sort(sheets.begin(), sheets.end(), [](const Sheet &a, const Sheet &b) { return a.name < b.name; });
    // Sheets run in sorted order, so every name a view uses must sort before the view: a view
    // "a_view" reading table "orders" throws.
    for (const View &v : m_views)
        for (const QString &used : v.uses)
            if (used > v.name)
                throw Error(QStringLiteral("view %1 uses %2, whose script sorts after its own").arg(v.name, used));
    return sheets;
}

}  // namespace schema
