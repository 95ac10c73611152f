#pragma once

// The schema of a database, read from the plain schema text kept in data/schema/
// (the format is described at the top of data/schema/business.schema), and the
// scripts generated from it: one SQLite script for the Access-style files, and one
// PostgreSQL script per table and view, which are the worksheets of the SQL script
// workbook. Also the data files (data/*.sql): INSERT statements with plain literals,
// checked against a schema and turned into typed values.
//
// Parsing and generating are pure text work; the steps that run the scripts and data
// on a connection are in SchemaInstall.h.

#include "platform/Db.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace schema {

enum class Type {
    Char, VarChar, Memo,
    SmallInt, Int, BigInt,
    Float, Decimal, Currency,
    DateTime, Date, Time,
    Bool, Blob, AutoInc,
};

// The type as the schema text spells it: "char(10)", "decimal(12,2)", "currency".
QString typeText(Type type, int length = 0, int scale = 0);

// A constant of the schema or data text.
struct Literal {
    enum Kind { Null, Text, Number, Boolean };
    Kind kind = Null;
    QString text;  // the text without quotes, the number as written, "true"/"false"
    bool operator==(const Literal &other) const = default;
};

struct Column {
    QString name;
    Type type = Type::Int;
    int length = 0;  // characters of char/varchar, precision of decimal
    int scale = 0;   // decimal places of decimal
    bool notNull = false;  // also true for the columns of the primary key
    std::optional<Literal> defaultValue;
    QString label;   // Chinese name
    int line = 0;    // where it is defined

    // The kind the database layer reports for a column of this type.
    db::FieldKind kind() const;
    QString typeText() const { return schema::typeText(type, length, scale); }
};

struct Table {
    QString name;
    QString label;
    std::vector<Column> columns;
    QStringList primaryKey;
    std::vector<QStringList> uniqueKeys;
    std::vector<QStringList> indexes;
    int line = 0;

    const Column *column(const QString &name) const;  // nullptr when missing
    QStringList columnNames() const;
};

struct View {
    QString name;
    QString label;
    QStringList selectLines;  // the select statement, one line each, indentation kept
    QStringList uses;         // the tables and views it reads, in the order first named
    int line = 0;
};

// One worksheet of the SQL script workbook: the lines of one PostgreSQL script with a
// remark per line (the column's Chinese name where there is one).
struct Sheet {
    QString name;  // the table or view name
    bool isView = false;
    QStringList lines;
    QStringList remarks;
    // The text the workbook runner sends: each line trimmed and followed by one CR.
    QString text() const;
};

class Schema {
public:
    // Reads schema text; a fault throws Error "<source>:<line>: <what is wrong>".
    static Schema parse(const QString &text, const QString &source = QStringLiteral("schema"));
    // Reads a schema file (a resource path like ":/data/schema/business.schema" too).
    static Schema fromFile(const QString &path);

    // The schemas installed with the program, read once from the resources.
    static const Schema &business();   // every table of an account
    static const Schema &console();    // the console database
    static const Schema &edition50();  // an account of edition 5.0, for the upgrade

    const std::vector<Table> &tables() const { return m_tables; }
    const std::vector<View> &views() const { return m_views; }
    const Table *table(const QString &name) const;  // case-insensitive; nullptr when missing
    const View *view(const QString &name) const;
    QStringList tableNames() const;  // in file order

    // The statements that create every table, its indexes and then the views, for
    // SQLite (the engine of the .mdb files), in file order.
    QStringList sqliteStatements() const;
    // The same joined into one script for Connection::executeBatch.
    QString sqliteScript() const;

    // One PostgreSQL script per table and view, sorted by name, as the workbook holds
    // them; running them in this order creates the schema. Throws Error when a view
    // would run before a table or view it uses.
    std::vector<Sheet> postgresSheets() const;

private:
    std::vector<Table> m_tables;
    std::vector<View> m_views;
};

// One row of a data file: INSERT INTO table (columns) VALUES (values).
struct DataRow {
    QString table;
    QStringList columns;
    std::vector<Literal> values;
    int line = 0;
};

// Reads a data file: INSERT statements, each with a column list and one or more value
// lists, ended by ";"; "--" starts a comment. Values are 'text', numbers, NULL, TRUE
// and FALSE; dates and times are 'yyyy-MM-dd[ HH:mm:ss]' / 'HH:mm:ss' text. A fault
// throws Error "<source>:<line>: <what is wrong>".
std::vector<DataRow> parseData(const QString &text, const QString &source = QStringLiteral("data"));
std::vector<DataRow> dataFromFile(const QString &path);

// The data files installed with the program.
const std::vector<DataRow> &templateData();  // the code tables of a new account
const std::vector<DataRow> &sampleData();    // the demo account (on top of templateData)

// The value a literal gives a column, typed as the database layer takes it (QString,
// int, qint64, double, db::Currency, QDateTime, QDate, QTime, bool, QByteArray; NULL as
// an invalid QVariant). Throws Error when the literal does not fit the column.
QVariant columnValue(const Column &column, const Literal &literal);

// Checks rows against a schema: known tables and columns, values that fit their
// columns (texts within their length), every not-null column without a default given,
// primary keys not repeated. Throws Error "<source>:<line>: ..." at the first fault.
void checkData(const Schema &schema, const std::vector<DataRow> &rows,
               const QString &source = QStringLiteral("data"));

// The data dictionary rows (table "datadictionary" of the console database) that
// describe every column of the schema's tables.
std::vector<DataRow> dictionaryRows(const Schema &schema);

}  // namespace schema
