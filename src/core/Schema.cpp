/*
 * Reads a line-based schema text into tables and views, checks it as it reads, then records which
 * known tables and views each view's select reads. An unindented line starts a table or view;
 * indented lines add columns and keys to the current table, or select lines to the current view.
 * Primary keys, unique keys and indexes are gathered as PendingKey while a table's lines are read
 * and are checked only in finish(), when the next header or the end of the text arrives, because
 * they may name columns declared further down. Errors go through fail and failHere with the source
 * name and line. The three built-in schemas are loaded from Qt resources once each, on first use.
 */
#include "core/Schema.h"

#include "core/SchemaSyntax.h"

#include <QRegularExpression>
#include <QSet>
#include <optional>

// The schema text reader and the schema model. The scripts made from a schema are in
// SchemaScripts.cpp, the data files in SchemaData.cpp.

namespace schema {

using namespace syntax;

namespace {

// Key columns as written, with the line used for error messages.
struct PendingKey {
    QStringList columns;
    int line;
};

// Writes straight into the caller's vectors and refers to the current table or view by index,
// because push_back may move elements and would invalidate a reference.
class SchemaParser {
public:
    SchemaParser(const QString &source, std::vector<Table> &tables, std::vector<View> &views)
        : m_source(source), m_tables(tables), m_views(views) {}

    void parse(const QString &text)
    {
        // Splitting on '\n' and then chopping '\r' reads both LF and CRLF text.
        const QStringList lines = text.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            QString line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            // Line numbers in messages start at 1.
            const int number = i + 1;
            const QString content = withoutComment(line);
            if (content.trimmed().isEmpty())
                continue;
            // Decided on the comment-free content, which is known to be non-empty here.
            const bool indented = content[0] == ' ' || content[0] == '\t';
            if (!indented) {
                // Closes and checks the previous table or view before the new header is read.
                finish();
                header(content, number);
            } else if (m_view >= 0) {
                // Select lines keep their leading indentation and lose only trailing blanks.
                view().selectLines.append(rightTrimmed(content));
            } else if (m_table >= 0) {
                member(content, number);
            } else {
                // Reached only before the first header, since header() always sets one of the two
                // indexes.
                fail(m_source, number, QStringLiteral("indented line outside a table or view"));
            }
        }
        finish();
    }

private:
    static QString rightTrimmed(const QString &s)
    {
        int n = s.size();
        // Example: "ab  \t" keeps n = 2 and gives "ab".
        while (n > 0 && s[n - 1].isSpace())
            --n;
        return s.left(n);
    }

    // Removes a '#' comment that is not inside a quoted text or label.
    static QString withoutComment(const QString &line)
    {
        // Tracks the open quote: in "x default 'a#b' # note" the first '#' is inside quotes, so
        // the cut falls before "# note".
        QChar quote;
        for (int i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '#') {
                return line.left(i);
            }
        }
        return line;
    }

    Cursor cursor(const QString &text, int line) const
    {
        // Each line is tokenized on its own, so no token runs over two lines.
        return Cursor(Tokenizer(text, m_source, line, QStringLiteral("#")).all(), m_source);
    }

    Table &table() { return m_tables[size_t(m_table)]; }
    View &view() { return m_views[size_t(m_view)]; }

    void header(const QString &text, int line)
    {
        Cursor cur = cursor(text, line);
        const bool isTable = cur.isWord("table");
        if (!isTable && !cur.isWord("view"))
            cur.failHere(QStringLiteral("expected table or view, found %1").arg(cur.describe(cur.peek())));
        cur.take();
        const QString name = cur.word(isTable ? QStringLiteral("a table name") : QStringLiteral("a view name"));
        checkName(name, isTable ? QStringLiteral("table") : QStringLiteral("view"), m_source, line);
        // Tables and views share one name set, so a view cannot reuse a table's name.
        if (m_names.contains(name))
            fail(m_source, line, QStringLiteral("'%1' is defined twice").arg(name));
        m_names.insert(name);
        const QString label = takeLabel(cur, m_source);
        if (!cur.atEnd())
            cur.failHere(QStringLiteral("unexpected %1").arg(cur.describe(cur.peek())));
        // Both indexes are cleared first, so only the kind just read is current.
        m_table = -1;
        m_view = -1;
        if (isTable) {
            m_tables.push_back(Table{name, label, {}, {}, {}, {}, line});
            m_table = int(m_tables.size()) - 1;
            // Pending keys belong to one table and are started afresh for each new table.
            m_inlineKey.clear();
            m_compositeKey.reset();
            m_uniques.clear();
            m_indexes.clear();
        } else {
            m_views.push_back(View{name, label, {}, {}, line});
            m_view = int(m_views.size()) - 1;
        }
    }

    QStringList columnList(Cursor &cur)
    {
        QStringList names;
        // Needs at least one name: "(a, b)" gives a and b, while "()" fails on the missing name.
        cur.expectPunct('(');
        for (;;) {
            names.append(cur.word(QStringLiteral("a column name")));
            if (cur.isPunct(',')) {
                cur.take();
                continue;
            }
            cur.expectPunct(')');
            break;
        }
        return names;
    }

    void member(const QString &text, int line)
    {
        Cursor cur = cursor(text, line);
        // The second token decides, so a column line starting with "primary" followed by a type
        // name still reads as a column.
        if (cur.isWord("primary") && cur.isWord("key", 1)) {
            cur.take();
            cur.take();
            if (m_compositeKey)
                fail(m_source, line, QStringLiteral("table %1 has two primary keys").arg(table().name));
            m_compositeKey = PendingKey{columnList(cur), line};
        } else if (cur.isWord("unique") && cur.isPunct('(', 1)) {
            cur.take();
            m_uniques.push_back({columnList(cur), line});
        } else if (cur.isWord("index") && cur.isPunct('(', 1)) {
            cur.take();
            m_indexes.push_back({columnList(cur), line});
        } else {
            // column() reads up to the end of the line itself, so the end check below is skipped.
            column(cur, line);
            return;
        }
        if (!cur.atEnd())
            cur.failHere(QStringLiteral("unexpected %1").arg(cur.describe(cur.peek())));
    }

    void column(Cursor &cur, int line)
    {
        Column col;
        col.line = line;
        col.name = cur.word(QStringLiteral("a column name"));
        checkName(col.name, QStringLiteral("column"), m_source, line);
        // Table::column compares without case, so "Id" after "id" is a duplicate; only the columns
        // already read are seen.
        if (table().column(col.name))
            fail(m_source, line, QStringLiteral("column %1 is defined twice in table %2").arg(col.name, table().name));

        // Lowered, so "CHAR" and "char" read alike.
        const QString type = cur.word(QStringLiteral("a type")).toLower();
        static const std::map<QString, Type> plain = {
            {"memo", Type::Memo}, {"smallint", Type::SmallInt}, {"int", Type::Int},
            {"bigint", Type::BigInt}, {"float", Type::Float}, {"currency", Type::Currency},
            {"datetime", Type::DateTime}, {"date", Type::Date}, {"time", Type::Time},
            {"bool", Type::Bool}, {"blob", Type::Blob}, {"autoinc", Type::AutoInc},
        };
        if (type == "char" || type == "varchar") {
            col.type = type == "char" ? Type::Char : Type::VarChar;
            cur.expectPunct('(');
            col.length = cur.integer(QStringLiteral("a length"));
            cur.expectPunct(')');
            if (col.length < 1 || col.length > 4000)
                fail(m_source, line, QStringLiteral("length %1 of %2 is not between 1 and 4000").arg(col.length).arg(col.name));
        } else if (type == "decimal") {
            col.type = Type::Decimal;
            cur.expectPunct('(');
            col.length = cur.integer(QStringLiteral("a precision"));
            cur.expectPunct(',');
            col.scale = cur.integer(QStringLiteral("a scale"));
            cur.expectPunct(')');
            // decimal(10,2) passes; decimal(5,6) fails because the scale exceeds the precision.
            if (col.length < 1 || col.length > 38 || col.scale < 0 || col.scale > col.length)
                fail(m_source, line, QStringLiteral("decimal(%1,%2) of %3 is not a valid precision and scale")
                                         .arg(col.length).arg(col.scale).arg(col.name));
        } else if (auto it = plain.find(type); it != plain.end()) {
            col.type = it->second;
        } else {
            fail(m_source, line, QStringLiteral("unknown type '%1'").arg(type));
        }

        // Attributes may come in any order; a label ends the line.
        while (!cur.atEnd()) {
            if (cur.peek().kind == Token::Label) {
                col.label = takeLabel(cur, m_source);
                if (!cur.atEnd())
                    cur.failHere(QStringLiteral("unexpected %1 after the label").arg(cur.describe(cur.peek())));
                break;
            }
            if (cur.isWord("not")) {
                cur.take();
                cur.expectWord("null");
                col.notNull = true;
            } else if (cur.isWord("default")) {
                cur.take();
                if (col.defaultValue)
                    cur.failHere(QStringLiteral("two defaults for %1").arg(col.name));
                // A second default fails.
                col.defaultValue = literal(cur, m_source);
            } else if (cur.isWord("primary")) {
                cur.take();
                cur.expectWord("key");
                // Inline keys are collected here; more than one is refused in finish().
                m_inlineKey.append(col.name);
            } else if (cur.isWord("unique")) {
                cur.take();
                // An inline unique is a one-column unique key.
                m_uniques.push_back({{col.name}, line});
            } else {
                cur.failHere(QStringLiteral("unexpected %1").arg(cur.describe(cur.peek())));
            }
        }
        if (col.defaultValue) {
            if (col.type == Type::AutoInc)
                fail(m_source, line, QStringLiteral("autoinc column %1 cannot have a default").arg(col.name));
            try {
                // columnValue checks that the default fits the column's type; its error is
                // reported at this line.
                columnValue(col, *col.defaultValue);
            } catch (const Error &e) {
                fail(m_source, line, e.text());
            }
            // Counts characters: char(3) with default 'abcd' fails.
            if ((col.type == Type::Char || col.type == Type::VarChar) && col.defaultValue->text.size() > col.length)
                fail(m_source, line, QStringLiteral("default of %1 is longer than %2 characters").arg(col.name).arg(col.length));
        }
        // The check avoids listing the column twice when it is also written "primary key".
        if (col.type == Type::AutoInc && !m_inlineKey.contains(col.name))
            m_inlineKey.append(col.name);  // an auto-increment column is always the key
        // Added only after every check has passed.
        table().columns.push_back(col);
    }

    void checkColumns(const PendingKey &key, const QString &what)
    {
        QSet<QString> seen;
        for (const QString &name : key.columns) {
            if (!table().column(name))
                fail(m_source, key.line, QStringLiteral("%1 of table %2 names unknown column %3").arg(what, table().name, name));
            if (seen.contains(name))
                fail(m_source, key.line, QStringLiteral("%1 of table %2 names %3 twice").arg(what, table().name, name));
            seen.insert(name);
        }
    }

    // Runs at each header and at the end of the text, for whichever of the table or view is open.
    void finish()
    {
        if (m_view >= 0 && view().selectLines.isEmpty())
            fail(m_source, view().line, QStringLiteral("view %1 has no select statement").arg(view().name));
        if (m_table < 0)
            return;
        Table &t = table();
        if (t.columns.empty())
            fail(m_source, t.line, QStringLiteral("table %1 has no columns").arg(t.name));
        // A composite key and an inline key together are refused, reported at the composite key's
        // line.
        if (m_compositeKey && !m_inlineKey.isEmpty())
            fail(m_source, m_compositeKey->line,
                 QStringLiteral("table %1 has a primary key on column %2 and another one").arg(t.name, m_inlineKey.first()));
        // Reported at the second inline key column.
        if (m_inlineKey.size() > 1)
            fail(m_source, t.column(m_inlineKey[1])->line,
                 QStringLiteral("table %1 has primary key on two columns; write primary key (a, b)").arg(t.name));
        if (m_compositeKey) {
            checkColumns(*m_compositeKey, QStringLiteral("primary key"));
            t.primaryKey = m_compositeKey->columns;
        } else {
            t.primaryKey = m_inlineKey;
        }
        for (Column &c : t.columns) {
            // An autoinc column must be the whole key: key (id, x) with autoinc id fails.
            if (c.type == Type::AutoInc && t.primaryKey != QStringList{c.name})
                fail(m_source, c.line, QStringLiteral("autoinc column %1 must be the whole primary key").arg(c.name));
            // Key columns are always made not null.
            if (t.primaryKey.contains(c.name))
                c.notNull = true;
        }
        for (const PendingKey &k : m_uniques) {
            checkColumns(k, QStringLiteral("unique"));
            t.uniqueKeys.push_back(k.columns);
        }
        for (const PendingKey &k : m_indexes) {
            checkColumns(k, QStringLiteral("index"));
            t.indexes.push_back(k.columns);
        }
        // Ends the table, so a later indented line without a header is refused.
        m_table = -1;
    }

public:
private:
    QString m_source;
    std::vector<Table> &m_tables;
    std::vector<View> &m_views;
    int m_table = -1;  // the table or view being read
    int m_view = -1;
    QSet<QString> m_names;
    QStringList m_inlineKey;
    std::optional<PendingKey> m_compositeKey;
    std::vector<PendingKey> m_uniques;
    std::vector<PendingKey> m_indexes;
};

// The names of tables and views a select statement reads.
QStringList usedNames(const View &view, const QSet<QString> &known)
{
    QStringList used;
    // Any identifier-shaped word counts, including words in quoted texts, when it equals a known
    // name; the view's own name is skipped and each name is listed once, in order of first
    // appearance.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    for (const QString &line : view.selectLines) {
        auto it = word.globalMatch(line);
        while (it.hasNext()) {
            const QString w = it.next().captured().toLower();
            if (w != view.name && known.contains(w) && !used.contains(w))
                used.append(w);
        }
    }
    return used;
}

}  // namespace

// Produces the type as the schema text writes it, for example char(10) or decimal(10,2).
QString typeText(Type type, int length, int scale)
{
    switch (type) {
    case Type::Char: return QStringLiteral("char(%1)").arg(length);
    case Type::VarChar: return QStringLiteral("varchar(%1)").arg(length);
    case Type::Memo: return QStringLiteral("memo");
    case Type::SmallInt: return QStringLiteral("smallint");
    case Type::Int: return QStringLiteral("int");
    case Type::BigInt: return QStringLiteral("bigint");
    case Type::Float: return QStringLiteral("float");
    case Type::Decimal: return QStringLiteral("decimal(%1,%2)").arg(length).arg(scale);
    case Type::Currency: return QStringLiteral("currency");
    case Type::DateTime: return QStringLiteral("datetime");
    case Type::Date: return QStringLiteral("date");
    case Type::Time: return QStringLiteral("time");
    case Type::Bool: return QStringLiteral("bool");
    case Type::Blob: return QStringLiteral("blob");
    case Type::AutoInc: return QStringLiteral("autoinc");
    }
    // Reached only for a value outside the enum.
    return {};
}

db::FieldKind Column::kind() const
{
    using K = db::FieldKind;
    switch (type) {
    case Type::Char: return K::FixedText;
    case Type::VarChar: return K::WideText;
    case Type::Memo: return K::Memo;
    case Type::SmallInt: return K::SmallInt;
    case Type::Int: return K::Integer;
    case Type::BigInt: return K::LargeInt;
    case Type::Float: return K::Float;
    case Type::Decimal: return K::Bcd;
    case Type::Currency: return K::Currency;
    case Type::DateTime: return K::DateTime;
    case Type::Date: return K::Date;
    case Type::Time: return K::Time;
    case Type::Bool: return K::Boolean;
    case Type::Blob: return K::Blob;
    case Type::AutoInc: return K::AutoInc;
    }
    return K::Unknown;
}

const Column *Table::column(const QString &name) const
{
    // First match without regard to case.
    for (const Column &c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QStringList Table::columnNames() const
{
    QStringList names;
    for (const Column &c : columns)
        names.append(c.name);
    return names;
}

Schema Schema::parse(const QString &text, const QString &source)
{
    Schema schema;
    SchemaParser(source, schema.m_tables, schema.m_views).parse(text);
    // Every name is gathered before any view is scanned, so a view can read a view defined after
    // it.
    QSet<QString> known;
    for (const Table &t : schema.m_tables)
        known.insert(t.name);
    for (const View &v : schema.m_views)
        known.insert(v.name);
    for (View &v : schema.m_views)
        v.uses = usedNames(v, known);
    return schema;
}

Schema Schema::fromFile(const QString &path)
{
    // Messages name only the file: ":/data/schema/console.schema" gives "console.schema".
    return parse(readFile(path), path.section('/', -1));
}

const Schema &Schema::business()
{
    // Parsed on the first call only; later calls return the same object.
    static const Schema schema = fromFile(QStringLiteral(":/data/schema/business.schema"));
    return schema;
}

const Schema &Schema::console()
{
    static const Schema schema = fromFile(QStringLiteral(":/data/schema/console.schema"));
    return schema;
}

const Schema &Schema::edition50()
{
    static const Schema schema = fromFile(QStringLiteral(":/data/schema/edition50.schema"));
    return schema;
}

const Table *Schema::table(const QString &name) const
{
    // The first table whose name matches without regard to case.
    for (const Table &t : m_tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const View *Schema::view(const QString &name) const
{
    for (const View &v : m_views)
        if (v.name.compare(name, Qt::CaseInsensitive) == 0)
            return &v;
    return nullptr;
}

QStringList Schema::tableNames() const
{
    QStringList names;
    for (const Table &t : m_tables)
        names.append(t.name);
    return names;
}

}  // namespace schema
