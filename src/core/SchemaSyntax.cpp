/*
 * Shared helpers for reading schema and data text and writing SQL. They format faults as
 * "<source>:<line>: <what>", check names and labels, read a literal from a cursor, read resource
 * files, quote text, render a literal as SQL for one engine, and tell whether a table has an
 * autoinc column.
 */
#include "core/SchemaSyntax.h"

#include <QFile>

// The resources live in the logic library; a static library's resource object is
// only linked in when something refers to it.
static void initDataResources()
{
    // The static initializer runs Q_INIT_RESOURCE once, on the first file read.
    static const bool done = [] {
        Q_INIT_RESOURCE(data);
        return true;
    }();
    (void)done;
}

namespace schema::syntax {

[[noreturn]] void fail(const QString &source, int line, const QString &what)
{
    // For example, an unknown table in the sample data reports as "sample-data.sql:<line>: unknown
    // table x".
    throw Error(QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(what));
}

namespace {

// Words that PostgreSQL reserves, and a few that SQLite does; a name among them would
// need quoting in every statement, so the schema refuses them.
bool isReserved(const QString &name)
{
    static const QSet<QString> words = {
        "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric",
        "authorization", "between", "binary", "both", "case", "cast", "check", "collate",
        "collation", "column", "concurrently", "constraint", "create", "cross",
        "current_catalog", "current_date", "current_role", "current_schema", "current_time",
        "current_timestamp", "current_user", "default", "deferrable", "delete", "desc",
        "distinct", "do", "drop", "else", "end", "except", "exists", "false", "fetch", "for",
        "foreign", "freeze", "from", "full", "grant", "group", "having", "ilike", "in",
        "index", "initially", "inner", "insert", "intersect", "into", "is", "isnull", "join",
        "key", "lateral", "leading", "left", "like", "limit", "localtime", "localtimestamp",
        "natural", "not", "notnull", "null", "offset", "on", "only", "or", "order", "outer",
        "overlaps", "placing", "primary", "references", "returning", "right", "select",
        "session_user", "set", "similar", "some", "symmetric", "table", "tablesample",
        "then", "to", "trailing", "true", "union", "unique", "update", "user", "using",
        "values", "variadic", "verbose", "view", "when", "where", "window", "with",
    };
    return words.contains(name);
}

}  // namespace

void checkName(const QString &name, const QString &what, const QString &source, int line)
{
    // A name starts with a lower case letter followed by lower case letters, digits or "_", so
    // "Account" and "2nd" fail; a well-formed word such as "order" or "user" still fails as
    // reserved.
    static const QRegularExpression valid(QStringLiteral("^[a-z][a-z0-9_]*$"));
    if (!valid.match(name).hasMatch())
        fail(source, line, QStringLiteral("%1 name '%2' must be lower case letters, digits and _").arg(what, name));
    if (name.size() > 30)
        fail(source, line, QStringLiteral("%1 name '%2' is longer than 30 characters").arg(what, name));
    if (isReserved(name))
        fail(source, line, QStringLiteral("%1 name '%2' is a reserved word").arg(what, name));
}

QString takeLabel(Cursor &cur, const QString &source)
{
    // A missing label gives empty text and consumes no token.
    if (cur.peek().kind != Token::Label)
        return {};
    const Token t = cur.take();
    if (t.text.size() > 30)
        fail(source, t.line, QStringLiteral("label \"%1\" is longer than 30 characters").arg(t.text));
    return t.text;
}

Literal literal(Cursor &cur, const QString &source)
{
    const Token &t = cur.peek();
    Literal lit;
    // Null, true and false are recognized as words; the boolean text is lowered so that
    // columnValue only has to compare with "true".
    if (t.kind == Token::String) {
        lit = {Literal::Text, t.text};
    } else if (t.kind == Token::Number) {
        lit = {Literal::Number, t.text};
    } else if (cur.isWord("null")) {
        lit = {Literal::Null, {}};
    } else if (cur.isWord("true") || cur.isWord("false")) {
        lit = {Literal::Boolean, t.text.toLower()};
    } else {
        fail(source, t.line, QStringLiteral("expected a value, found %1").arg(cur.describe(t)));
    }
    // The token is consumed only after lit has been built from it.
    cur.take();
    return lit;
}

QString readFile(const QString &path)
{
    initDataResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // The file is read whole and decoded as UTF-8; a file that cannot be opened throws "<path>:
    // <error text>".
    return QString::fromUtf8(file.readAll());
}

QString quoted(const QString &text)
{
    QString escaped = text;
    // Embedded quotes are doubled: it's becomes 'it''s'.
    escaped.replace('\'', QStringLiteral("''"));
    return '\'' + escaped + '\'';
}

// A literal already checked against its column, as SQL text for one engine.
QString sqlLiteral(const Column &column, const Literal &literal, Dialect dialect)
{
    if (literal.kind == Literal::Null)
        return QStringLiteral("NULL");
    // columnValue throws for a literal that does not fit, so only values that fit the column are
    // ever rendered.
    const QVariant value = columnValue(column, literal);
    switch (column.type) {
    case Type::Currency:
        // SQLite gets the scaled() integer of the amount, PostgreSQL its toString text.
        if (dialect == Dialect::Sqlite)
            return QString::number(value.value<db::Currency>().scaled());
        return value.value<db::Currency>().toString();
    case Type::Bool:
        if (dialect == Dialect::Sqlite)
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::DateTime:
        // The parsed value is written back through the db formatter and quoted.
        return quoted(db::dateTimeText(value.toDateTime()));
    case Type::Date:
        return quoted(db::dateText(value.toDate()));
    case Type::Time:
        return quoted(db::timeText(value.toTime()));
    default:
        // Other texts are quoted and numbers stay as written, so decimal 1.50 is written "1.50".
        return literal.kind == Literal::Text ? quoted(literal.text) : literal.text;
    }
}

bool hasAutoInc(const Table &t)
{
    return std::any_of(t.columns.begin(), t.columns.end(), [](const Column &c) { return c.type == Type::AutoInc; });
}

}  // namespace schema::syntax
