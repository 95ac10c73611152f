/*
 * Reads the data files and checks their rows against a schema. parseData turns each INSERT into
 * one DataRow per value list; every row keeps the table and column list of its statement and the
 * line of its own value list. columnValue turns one literal into the typed value of its column.
 * checkData runs columnValue on every value, then checks NULLs, text lengths, required columns and
 * repeated primary keys. templateData and sampleData parse their resource files on the first call
 * and reuse the rows after that; dictionaryRows builds datadictionary rows from a schema's tables.
 */
#include "core/Schema.h"

#include "core/SchemaSyntax.h"

#include <QRegularExpression>
#include <QSet>
#include <map>

// The data files: INSERT statements read into rows, checked against a schema and turned
// into typed values; and the data dictionary rows that describe a schema.

namespace schema {

using namespace syntax;

namespace {

// An amount as schema data writes it: at most 15 whole digits and four decimals.
std::optional<db::Currency> currencyLiteral(const QString &number)
{
    // Optional sign, 1 to 15 whole digits, then optionally a point and 1 to 4 decimals: "12.5"
    // passes, while "12.34567", "1." and ".5" fail before fromString is reached.
    static const QRegularExpression form(QStringLiteral("^[+-]?\\d{1,15}(?:\\.\\d{1,4})?$"));
    if (!form.match(number).hasMatch())
        return std::nullopt;
    return db::Currency::fromString(number);
}

}  // namespace

std::vector<DataRow> parseData(const QString &text, const QString &source)
{
    // "--" is passed as the comment marker, so comments never reach the cursor; the cursor reports
    // faults under the given source name.
    Cursor cur(Tokenizer(text, source, 1, QStringLiteral("--")).all(), source);
    std::vector<DataRow> rows;
    while (!cur.atEnd()) {
        cur.expectWord("insert");
        cur.expectWord("into");
        DataRow proto;
        // Table and column names are lowered, so "INSERT INTO Account (Code)" gives table
        // "account" and column "code".
        proto.table = cur.word(QStringLiteral("a table name")).toLower();
        cur.expectPunct('(');
        // At least one column name is required; a trailing comma fails in cur.word because a name
        // must follow.
        for (;;) {
            proto.columns.append(cur.word(QStringLiteral("a column name")).toLower());
            if (cur.isPunct(',')) {
                cur.take();
                continue;
            }
            cur.expectPunct(')');
            break;
        }
        cur.expectWord("values");
        for (;;) {
            // Each value list copies proto, so "values (1,'a'), (2,'b')" yields two rows with the
            // same table and columns, each carrying the line of its own "(".
            DataRow row = proto;
            row.line = cur.peek().line;
            cur.expectPunct('(');
            for (;;) {
                row.values.push_back(literal(cur, source));
                if (cur.isPunct(',')) {
                    cur.take();
                    continue;
                }
                cur.expectPunct(')');
                break;
            }
            // For example, two values under three column names fail with "2 values for 3 columns".
            if (row.values.size() != size_t(row.columns.size()))
                fail(source, row.line, QStringLiteral("%1 values for %2 columns").arg(row.values.size()).arg(row.columns.size()));
            rows.push_back(row);
            if (cur.isPunct(',')) {
                cur.take();
                continue;
            }
            break;
        }
        // Every statement, including one with several value lists, must end with ";".
        cur.expectPunct(';');
    }
    return rows;
}

std::vector<DataRow> dataFromFile(const QString &path)
{
    // Faults name only the file, e.g. ":/data/sample-data.sql" reports as "sample-data.sql".
    return parseData(readFile(path), path.section('/', -1));
}

const std::vector<DataRow> &templateData()
{
    // Parsed on the first call; if parsing throws, the static stays uninitialized and the next
    // call tries again.
    static const std::vector<DataRow> rows = dataFromFile(QStringLiteral(":/data/template-data.sql"));
    return rows;
}

const std::vector<DataRow> &sampleData()
{
    static const std::vector<DataRow> rows = dataFromFile(QStringLiteral(":/data/sample-data.sql"));
    return rows;
}

QVariant columnValue(const Column &column, const Literal &literal)
{
    // NULL fits every column here; whether the column allows it is checked in checkData.
    if (literal.kind == Literal::Null)
        return QVariant();
    // Builds the Error without throwing it; text literals are shown quoted, numbers as written,
    // with the column's type text appended.
    const auto wrong = [&](const QString &expected) {
        return Error(QStringLiteral("%1 is not %2 for column %3 (%4)")
                         .arg(literal.kind == Literal::Text ? quoted(literal.text) : literal.text, expected,
                              column.name, column.typeText()));
    };
    switch (column.type) {
    case Type::Char:
    case Type::VarChar:
    case Type::Memo:
        // Text length is not checked here; checkData compares it with the char/varchar length.
        if (literal.kind != Literal::Text)
            throw wrong(QStringLiteral("a quoted text"));
        return literal.text;
    case Type::SmallInt:
    case Type::Int:
    case Type::AutoInc: {
        bool ok = false;
        // ok stays false for any non-number, so 'abc', "3.5" and values beyond int all fail;
        // smallint further limits to -32768..32767, so 40000 fits an int column but not a smallint
        // one.
        const int value = literal.kind == Literal::Number ? literal.text.toInt(&ok) : 0;
        const bool small = column.type == Type::SmallInt;
        if (!ok || (small && (value < -32768 || value > 32767)))
            throw wrong(small ? QStringLiteral("a small integer") : QStringLiteral("an integer"));
        return value;
    }
    case Type::BigInt: {
        bool ok = false;
        const qint64 value = literal.kind == Literal::Number ? literal.text.toLongLong(&ok) : 0;
        if (!ok)
            throw wrong(QStringLiteral("an integer"));
        return value;
    }
    case Type::Float:
    case Type::Decimal: {
        if (literal.kind != Literal::Number)
            throw wrong(QStringLiteral("a number"));
        return literal.text.toDouble();
    }
    case Type::Currency: {
        // Only an unquoted number can become an amount; a quoted '12.50' is rejected.
        const auto amount = literal.kind == Literal::Number ? currencyLiteral(literal.text) : std::nullopt;
        if (!amount)
            throw wrong(QStringLiteral("an amount with at most four decimals"));
        return QVariant::fromValue(*amount);
    }
    case Type::DateTime: {
        const QDateTime value = literal.kind == Literal::Text ? db::parseDateTime(literal.text) : QDateTime();
        if (!value.isValid())
            throw wrong(QStringLiteral("a date 'yyyy-MM-dd[ HH:mm:ss]'"));
        return value;
    }
    case Type::Date: {
        const QDate value = literal.kind == Literal::Text ? QDate::fromString(literal.text, QStringLiteral("yyyy-MM-dd")) : QDate();
        if (!value.isValid())
            throw wrong(QStringLiteral("a date 'yyyy-MM-dd'"));
        return value;
    }
    case Type::Time: {
        const QTime value = literal.kind == Literal::Text ? QTime::fromString(literal.text, QStringLiteral("HH:mm:ss")) : QTime();
        if (!value.isValid())
            throw wrong(QStringLiteral("a time 'HH:mm:ss'"));
        return value;
    }
    case Type::Bool:
        // TRUE/FALSE, or exactly the numbers 0 and 1; "2" or "1.0" fall through to the error.
        if (literal.kind == Literal::Boolean)
            return literal.text == "true";
        if (literal.kind == Literal::Number && (literal.text == "0" || literal.text == "1"))
            return literal.text == "1";
        throw wrong(QStringLiteral("true or false"));
    case Type::Blob:
        if (literal.kind != Literal::Text)
            throw wrong(QStringLiteral("a quoted text"));
        // A blob takes the UTF-8 bytes of the quoted text.
        return literal.text.toUtf8();
    }
    // Reached only for a value outside the enumerators handled above.
    return QVariant();
}

void checkData(const Schema &schema, const std::vector<DataRow> &rows, const QString &source)
{
    // Keyed by table name; each set holds the joined key texts of the rows seen so far, so repeats
    // are found across the whole row list.
    std::map<QString, QSet<QString>> keys;  // table -> primary key values seen
    for (const DataRow &row : rows) {
        const Table *table = schema.table(row.table);
        // fail never returns, so table is non-null from here on; the same holds for col below.
        if (!table)
            fail(source, row.line, QStringLiteral("unknown table %1").arg(row.table));
        QSet<QString> given;
        for (int i = 0; i < row.columns.size(); ++i) {
            const Column *col = table->column(row.columns[i]);
            if (!col)
                fail(source, row.line, QStringLiteral("table %1 has no column %2").arg(table->name, row.columns[i]));
            if (given.contains(col->name))
                fail(source, row.line, QStringLiteral("column %1 is named twice").arg(col->name));
            given.insert(col->name);
            const Literal &lit = row.values[size_t(i)];
            try {
                // The value itself is discarded; this only validates, and the Error text is
                // rethrown with source and line.
                columnValue(*col, lit);
            } catch (const Error &e) {
                fail(source, row.line, e.text());
            }
            // Primary key columns are not-null too, so a NULL key value also stops here.
            if (lit.kind == Literal::Null && col->notNull)
                fail(source, row.line, QStringLiteral("column %1 may not be NULL").arg(col->name));
            // A NULL literal has empty text and passes; length is counted in QString characters.
            if ((col->type == Type::Char || col->type == Type::VarChar) && lit.text.size() > col->length)
                fail(source, row.line, QStringLiteral("'%1' is longer than the %2 characters of %3")
                                           .arg(lit.text).arg(col->length).arg(col->name));
        }
        // A row must name every not-null column that has no default, except an autoinc one, whose
        // value the engine generates.
        for (const Column &col : table->columns)
            if (col.notNull && !col.defaultValue && col.type != Type::AutoInc && !given.contains(col.name))
                fail(source, row.line, QStringLiteral("column %1 of table %2 needs a value").arg(col.name, table->name));
        // Tables with an autoinc column are skipped, since their key values are generated and not
        // written in the data.
        if (!table->primaryKey.isEmpty() && !hasAutoInc(*table)) {
            QStringList parts;
            for (const QString &k : table->primaryKey) {
                const int i = row.columns.indexOf(k);
                // A key column left out uses its default: a not-null column without a default was
                // already rejected above. Going through sqlLiteral compares values as PostgreSQL
                // would get them, so boolean 1 and TRUE both give "true".
                QString text = i < 0 ? sqlLiteral(*table->column(k), *table->column(k)->defaultValue, Dialect::Postgres)
                                     : sqlLiteral(*table->column(k), row.values[size_t(i)], Dialect::Postgres);
                if (table->column(k)->type == Type::Char)
                    while (text.endsWith(QStringLiteral(" '")))
                        text.remove(text.size() - 2, 1);  // char(n) compares without trailing blanks
                parts.append(text);
            }
            // For example, a two-column key gives a text like "'c01'|2".
            const QString key = parts.join('|');
            if (keys[table->name].contains(key))
                fail(source, row.line, QStringLiteral("primary key (%1) of table %2 repeats %3")
                                           .arg(table->primaryKey.join(", "), table->name, key));
            keys[table->name].insert(key);
        }
    }
}

std::vector<DataRow> dictionaryRows(const Schema &schema)
{
    // Every dictionary row uses this fixed column list, and the values below follow its order.
    const QStringList columns = {"table_name", "field_no", "field_name", "chinese_name", "field_type",
                                 "field_length", "field_precision", "allow_null", "default_value",
                                 "field_remark"};
    const auto text = [](const QString &s) { return Literal{Literal::Text, s}; };
    const auto number = [](int n) { return Literal{Literal::Number, QString::number(n)}; };
    std::vector<DataRow> rows;
    for (const Table &t : schema.tables()) {
        // field_no counts the columns of each table from 1 in schema order.
        int no = 0;
        for (const Column &c : t.columns) {
            QString type;
            int length = 0, precision = 0;
            // All integer kinds become INTEGER with their byte size (2, 4 or 8), all date and time
            // kinds become DATETIME 8, and currency becomes MONEY 8 with precision 4; memo and
            // blob keep length 0.
            switch (c.type) {
            case Type::Char: type = "CHAR"; length = c.length; break;
            case Type::VarChar: type = "VARCHAR"; length = c.length; break;
            case Type::Memo: type = "MEMO"; break;
            case Type::SmallInt: type = "INTEGER"; length = 2; break;
            case Type::Int: type = "INTEGER"; length = 4; break;
            case Type::AutoInc: type = "INTEGER"; length = 4; break;
            case Type::BigInt: type = "INTEGER"; length = 8; break;
            case Type::Float: type = "FLOAT"; length = 8; break;
            case Type::Decimal: type = "DECIMAL"; length = c.length; precision = c.scale; break;
            case Type::Currency: type = "MONEY"; length = 8; precision = 4; break;
            case Type::DateTime:
            case Type::Date:
            case Type::Time: type = "DATETIME"; length = 8; break;
            case Type::Bool: type = "BIT"; length = 1; break;
            case Type::Blob: type = "IMAGE"; break;
            }
            QString defaultText;
            // No default and a NULL default both give empty text; any other default text is cut to
            // its first 20 characters.
            if (c.defaultValue && c.defaultValue->kind != Literal::Null)
                defaultText = c.defaultValue->text.left(20);
            DataRow row;
            row.table = QStringLiteral("datadictionary");
            row.columns = columns;
            // allow_null is 0 for a not-null column and 1 otherwise; field_remark carries the
            // primary-key remark only for key columns. These rows are not run through checkData
            // here.
            row.values = {text(t.name), number(++no), text(c.name), text(c.label), text(type),
                          number(length), number(precision), number(c.notNull ? 0 : 1), text(defaultText),
                          text(t.primaryKey.contains(c.name) ? QStringLiteral("主键") : QString())};
            rows.push_back(row);
        }
    }
    return rows;
}

}  // namespace schema
