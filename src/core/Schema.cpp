#include "core/Schema.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>

// The resources live in the logic library; a static library's resource object is
// only linked in when something refers to it.
static void initDataResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(data);
        return true;
    }();
    (void)done;
}

namespace schema {

namespace {

// ------------------------------------------------------------------ tokens

struct Token {
    enum Kind { Word, Number, String, Label, Punct, End };
    Kind kind = End;
    QString text;
    int line = 0;
};

[[noreturn]] void fail(const QString &source, int line, const QString &what)
{
    throw Error(QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(what));
}

// Splits text into tokens. Comments start with commentStart and run to the line end.
class Tokenizer {
public:
    Tokenizer(const QString &text, const QString &source, int firstLine, const QString &commentStart)
        : m_text(text), m_source(source), m_line(firstLine), m_comment(commentStart) {}

    std::vector<Token> all()
    {
        std::vector<Token> tokens;
        for (;;) {
            Token t = next();
            tokens.push_back(t);
            if (t.kind == Token::End)
                return tokens;
        }
    }

private:
    QChar at(int i) const { return i < m_text.size() ? m_text[i] : QChar(); }

    Token next()
    {
        for (;;) {
            while (m_pos < m_text.size() && m_text[m_pos].isSpace()) {
                if (m_text[m_pos] == '\n')
                    ++m_line;
                ++m_pos;
            }
            if (m_pos < m_text.size() && QStringView(m_text).mid(m_pos).startsWith(m_comment)) {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    ++m_pos;
                continue;
            }
            break;
        }
        Token t;
        t.line = m_line;
        if (m_pos >= m_text.size())
            return t;
        const QChar c = m_text[m_pos];
        const int start = m_pos;
        if (c.isLetter() || c == '_') {
            while (m_pos < m_text.size() && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == '_'))
                ++m_pos;
            t.kind = Token::Word;
            t.text = m_text.mid(start, m_pos - start);
        } else if (c.isDigit() || ((c == '-' || c == '+') && at(m_pos + 1).isDigit())) {
            ++m_pos;
            while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == '.'))
                ++m_pos;
            t.kind = Token::Number;
            t.text = m_text.mid(start, m_pos - start);
            static const QRegularExpression number(QStringLiteral("^[+-]?\\d+(\\.\\d+)?$"));
            if (!number.match(t.text).hasMatch())
                fail(m_source, t.line, QStringLiteral("bad number %1").arg(t.text));
        } else if (c == '\'') {
            t.kind = Token::String;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size() || m_text[m_pos] == '\n')
                    fail(m_source, t.line, QStringLiteral("text not closed by '"));
                if (m_text[m_pos] == '\'') {
                    if (at(m_pos + 1) == '\'') {
                        t.text += '\'';
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                t.text += m_text[m_pos++];
            }
        } else if (c == '"') {
            t.kind = Token::Label;
            ++m_pos;
            const int from = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] != '"' && m_text[m_pos] != '\n')
                ++m_pos;
            if (m_pos >= m_text.size() || m_text[m_pos] != '"')
                fail(m_source, t.line, QStringLiteral("label not closed by \""));
            t.text = m_text.mid(from, m_pos - from);
            ++m_pos;
        } else if (c == '(' || c == ')' || c == ',' || c == ';') {
            t.kind = Token::Punct;
            t.text = c;
            ++m_pos;
        } else {
            fail(m_source, t.line, QStringLiteral("unexpected character '%1'").arg(c));
        }
        return t;
    }

    QString m_text;
    QString m_source;
    int m_line;
    QString m_comment;
    int m_pos = 0;
};

// Walks a token list.
class Cursor {
public:
    Cursor(std::vector<Token> tokens, const QString &source) : m_tokens(std::move(tokens)), m_source(source) {}

    const Token &peek(int ahead = 0) const
    {
        const size_t i = std::min(m_pos + size_t(ahead), m_tokens.size() - 1);
        return m_tokens[i];
    }
    const Token &take() { const Token &t = peek(); if (m_pos < m_tokens.size() - 1) ++m_pos; return t; }
    bool atEnd() const { return peek().kind == Token::End; }
    bool isWord(const char *word, int ahead = 0) const
    {
        const Token &t = peek(ahead);
        return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isPunct(char p, int ahead = 0) const
    {
        const Token &t = peek(ahead);
        return t.kind == Token::Punct && t.text == QChar(p);
    }
    [[noreturn]] void failHere(const QString &what) const { fail(m_source, peek().line, what); }
    QString describe(const Token &t) const
    {
        switch (t.kind) {
        case Token::End: return QStringLiteral("end of line");
        case Token::String: return QStringLiteral("'%1'").arg(t.text);
        case Token::Label: return QStringLiteral("\"%1\"").arg(t.text);
        default: return QStringLiteral("'%1'").arg(t.text);
        }
    }
    void expectWord(const char *word)
    {
        if (!isWord(word))
            failHere(QStringLiteral("expected %1, found %2").arg(QLatin1String(word), describe(peek())));
        take();
    }
    void expectPunct(char p)
    {
        if (!isPunct(p))
            failHere(QStringLiteral("expected '%1', found %2").arg(QChar(p), describe(peek())));
        take();
    }
    QString word(const QString &what)
    {
        if (peek().kind != Token::Word)
            failHere(QStringLiteral("expected %1, found %2").arg(what, describe(peek())));
        return take().text;
    }
    int integer(const QString &what)
    {
        bool ok = false;
        const int value = peek().kind == Token::Number ? peek().text.toInt(&ok) : 0;
        if (!ok)
            failHere(QStringLiteral("expected %1, found %2").arg(what, describe(peek())));
        take();
        return value;
    }

private:
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    QString m_source;
};

// ------------------------------------------------------------------ names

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

void checkName(const QString &name, const QString &what, const QString &source, int line)
{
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
    if (cur.peek().kind != Token::Label)
        return {};
    const Token t = cur.take();
    if (t.text.size() > 30)
        fail(source, t.line, QStringLiteral("label \"%1\" is longer than 30 characters").arg(t.text));
    return t.text;
}

// ------------------------------------------------------------------ literals

// An amount as schema data writes it: at most 15 whole digits and four decimals.
std::optional<db::Currency> currencyLiteral(const QString &number)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?\\d{1,15}(?:\\.\\d{1,4})?$"));
    if (!form.match(number).hasMatch())
        return std::nullopt;
    return db::Currency::fromString(number);
}

QString quoted(const QString &text)
{
    QString escaped = text;
    escaped.replace('\'', QStringLiteral("''"));
    return '\'' + escaped + '\'';
}

enum class Dialect { Sqlite, Postgres };

// A literal already checked against its column, as SQL text for one engine.
QString sqlLiteral(const Column &column, const Literal &literal, Dialect dialect)
{
    if (literal.kind == Literal::Null)
        return QStringLiteral("NULL");
    const QVariant value = columnValue(column, literal);
    switch (column.type) {
    case Type::Currency:
        if (dialect == Dialect::Sqlite)
            return QString::number(value.value<db::Currency>().scaled());
        return value.value<db::Currency>().toString();
    case Type::Bool:
        if (dialect == Dialect::Sqlite)
            return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::DateTime:
        return quoted(db::dateTimeText(value.toDateTime()));
    case Type::Date:
        return quoted(db::dateText(value.toDate()));
    case Type::Time:
        return quoted(db::timeText(value.toTime()));
    default:
        return literal.kind == Literal::Text ? quoted(literal.text) : literal.text;
    }
}

// ------------------------------------------------------------------ schema text

struct PendingKey {
    QStringList columns;
    int line;
};

class SchemaParser {
public:
    SchemaParser(const QString &source, std::vector<Table> &tables, std::vector<View> &views)
        : m_source(source), m_tables(tables), m_views(views) {}

    void parse(const QString &text)
    {
        const QStringList lines = text.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            QString line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            const int number = i + 1;
            const QString content = withoutComment(line);
            if (content.trimmed().isEmpty())
                continue;
            const bool indented = content[0] == ' ' || content[0] == '\t';
            if (!indented) {
                finish();
                header(content, number);
            } else if (m_view >= 0) {
                view().selectLines.append(rightTrimmed(content));
            } else if (m_table >= 0) {
                member(content, number);
            } else {
                fail(m_source, number, QStringLiteral("indented line outside a table or view"));
            }
        }
        finish();
    }

private:
    static QString rightTrimmed(const QString &s)
    {
        int n = s.size();
        while (n > 0 && s[n - 1].isSpace())
            --n;
        return s.left(n);
    }

    // Removes a '#' comment that is not inside a quoted text or label.
    static QString withoutComment(const QString &line)
    {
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
        if (m_names.contains(name))
            fail(m_source, line, QStringLiteral("'%1' is defined twice").arg(name));
        m_names.insert(name);
        const QString label = takeLabel(cur, m_source);
        if (!cur.atEnd())
            cur.failHere(QStringLiteral("unexpected %1").arg(cur.describe(cur.peek())));
        m_table = -1;
        m_view = -1;
        if (isTable) {
            m_tables.push_back(Table{name, label, {}, {}, {}, {}, line});
            m_table = int(m_tables.size()) - 1;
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
        if (table().column(col.name))
            fail(m_source, line, QStringLiteral("column %1 is defined twice in table %2").arg(col.name, table().name));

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
            if (col.length < 1 || col.length > 38 || col.scale < 0 || col.scale > col.length)
                fail(m_source, line, QStringLiteral("decimal(%1,%2) of %3 is not a valid precision and scale")
                                         .arg(col.length).arg(col.scale).arg(col.name));
        } else if (auto it = plain.find(type); it != plain.end()) {
            col.type = it->second;
        } else {
            fail(m_source, line, QStringLiteral("unknown type '%1'").arg(type));
        }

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
                col.defaultValue = literal(cur, m_source);
            } else if (cur.isWord("primary")) {
                cur.take();
                cur.expectWord("key");
                m_inlineKey.append(col.name);
            } else if (cur.isWord("unique")) {
                cur.take();
                m_uniques.push_back({{col.name}, line});
            } else {
                cur.failHere(QStringLiteral("unexpected %1").arg(cur.describe(cur.peek())));
            }
        }
        if (col.defaultValue) {
            if (col.type == Type::AutoInc)
                fail(m_source, line, QStringLiteral("autoinc column %1 cannot have a default").arg(col.name));
            try {
                columnValue(col, *col.defaultValue);
            } catch (const Error &e) {
                fail(m_source, line, e.text());
            }
            if ((col.type == Type::Char || col.type == Type::VarChar) && col.defaultValue->text.size() > col.length)
                fail(m_source, line, QStringLiteral("default of %1 is longer than %2 characters").arg(col.name).arg(col.length));
        }
        if (col.type == Type::AutoInc && !m_inlineKey.contains(col.name))
            m_inlineKey.append(col.name);  // an auto-increment column is always the key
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

    void finish()
    {
        if (m_view >= 0 && view().selectLines.isEmpty())
            fail(m_source, view().line, QStringLiteral("view %1 has no select statement").arg(view().name));
        if (m_table < 0)
            return;
        Table &t = table();
        if (t.columns.empty())
            fail(m_source, t.line, QStringLiteral("table %1 has no columns").arg(t.name));
        if (m_compositeKey && !m_inlineKey.isEmpty())
            fail(m_source, m_compositeKey->line,
                 QStringLiteral("table %1 has a primary key on column %2 and another one").arg(t.name, m_inlineKey.first()));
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
            if (c.type == Type::AutoInc && t.primaryKey != QStringList{c.name})
                fail(m_source, c.line, QStringLiteral("autoinc column %1 must be the whole primary key").arg(c.name));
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
        m_table = -1;
    }

public:
    static Literal literal(Cursor &cur, const QString &source)
    {
        const Token &t = cur.peek();
        Literal lit;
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
        cur.take();
        return lit;
    }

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

QString readFile(const QString &path)
{
    initDataResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

// ------------------------------------------------------------------ generators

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
    case Type::Currency: return QStringLiteral("numeric(19,4)");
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
    if (c.type == Type::AutoInc)
        return def;
    const bool sqlite = dialect == Dialect::Sqlite;
    if (c.notNull)
        def += sqlite ? QStringLiteral(" NOT NULL") : QStringLiteral(" not null");
    if (c.defaultValue && c.defaultValue->kind != Literal::Null)
        def += (sqlite ? QStringLiteral(" DEFAULT ") : QStringLiteral(" default ")) + sqlLiteral(c, *c.defaultValue, dialect);
    return def;
}

bool hasAutoInc(const Table &t)
{
    return std::any_of(t.columns.begin(), t.columns.end(), [](const Column &c) { return c.type == Type::AutoInc; });
}

// The body lines of CREATE TABLE (columns, then keys) with a remark each.
void tableBody(const Table &t, Dialect dialect, QStringList &lines, QStringList &remarks)
{
    const bool sqlite = dialect == Dialect::Sqlite;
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
    for (int i = first; i < lines.size() - 1; ++i)
        lines[i] += ',';
}

QString indexName(const Table &t, int number) { return QStringLiteral("%1_ix%2").arg(t.name).arg(number); }

}  // namespace

// ------------------------------------------------------------------ public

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

QString Sheet::text() const
{
    QString text;
    for (const QString &line : lines)
        text += line.trimmed() + '\r';
    return text;
}

Schema Schema::parse(const QString &text, const QString &source)
{
    Schema schema;
    SchemaParser(source, schema.m_tables, schema.m_views).parse(text);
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
    return parse(readFile(path), path.section('/', -1));
}

const Schema &Schema::business()
{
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
    return sqliteStatements().join(QStringLiteral(";\n\n")) + QStringLiteral(";\n");
}

std::vector<Sheet> Schema::postgresSheets() const
{
    std::vector<Sheet> sheets;
    for (const Table &t : m_tables) {
        Sheet sheet;
        sheet.name = t.name;
        sheet.lines.append(QStringLiteral("create table %1 (").arg(t.name));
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
        sheet.lines.last() += ';';
        sheets.push_back(sheet);
    }
    std::sort(sheets.begin(), sheets.end(), [](const Sheet &a, const Sheet &b) { return a.name < b.name; });
    for (const View &v : m_views)
        for (const QString &used : v.uses)
            if (used > v.name)
                throw Error(QStringLiteral("view %1 uses %2, whose script sorts after its own").arg(v.name, used));
    return sheets;
}

// ------------------------------------------------------------------ data

std::vector<DataRow> parseData(const QString &text, const QString &source)
{
    Cursor cur(Tokenizer(text, source, 1, QStringLiteral("--")).all(), source);
    std::vector<DataRow> rows;
    while (!cur.atEnd()) {
        cur.expectWord("insert");
        cur.expectWord("into");
        DataRow proto;
        proto.table = cur.word(QStringLiteral("a table name")).toLower();
        cur.expectPunct('(');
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
            DataRow row = proto;
            row.line = cur.peek().line;
            cur.expectPunct('(');
            for (;;) {
                row.values.push_back(SchemaParser::literal(cur, source));
                if (cur.isPunct(',')) {
                    cur.take();
                    continue;
                }
                cur.expectPunct(')');
                break;
            }
            if (row.values.size() != size_t(row.columns.size()))
                fail(source, row.line, QStringLiteral("%1 values for %2 columns").arg(row.values.size()).arg(row.columns.size()));
            rows.push_back(row);
            if (cur.isPunct(',')) {
                cur.take();
                continue;
            }
            break;
        }
        cur.expectPunct(';');
    }
    return rows;
}

std::vector<DataRow> dataFromFile(const QString &path)
{
    return parseData(readFile(path), path.section('/', -1));
}

const std::vector<DataRow> &templateData()
{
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
    if (literal.kind == Literal::Null)
        return QVariant();
    const auto wrong = [&](const QString &expected) {
        return Error(QStringLiteral("%1 is not %2 for column %3 (%4)")
                         .arg(literal.kind == Literal::Text ? quoted(literal.text) : literal.text, expected,
                              column.name, column.typeText()));
    };
    switch (column.type) {
    case Type::Char:
    case Type::VarChar:
    case Type::Memo:
        if (literal.kind != Literal::Text)
            throw wrong(QStringLiteral("a quoted text"));
        return literal.text;
    case Type::SmallInt:
    case Type::Int:
    case Type::AutoInc: {
        bool ok = false;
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
        if (literal.kind == Literal::Boolean)
            return literal.text == "true";
        if (literal.kind == Literal::Number && (literal.text == "0" || literal.text == "1"))
            return literal.text == "1";
        throw wrong(QStringLiteral("true or false"));
    case Type::Blob:
        if (literal.kind != Literal::Text)
            throw wrong(QStringLiteral("a quoted text"));
        return literal.text.toUtf8();
    }
    return QVariant();
}

void checkData(const Schema &schema, const std::vector<DataRow> &rows, const QString &source)
{
    std::map<QString, QSet<QString>> keys;  // table -> primary key values seen
    for (const DataRow &row : rows) {
        const Table *table = schema.table(row.table);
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
                columnValue(*col, lit);
            } catch (const Error &e) {
                fail(source, row.line, e.text());
            }
            if (lit.kind == Literal::Null && col->notNull)
                fail(source, row.line, QStringLiteral("column %1 may not be NULL").arg(col->name));
            if ((col->type == Type::Char || col->type == Type::VarChar) && lit.text.size() > col->length)
                fail(source, row.line, QStringLiteral("'%1' is longer than the %2 characters of %3")
                                           .arg(lit.text).arg(col->length).arg(col->name));
        }
        for (const Column &col : table->columns)
            if (col.notNull && !col.defaultValue && col.type != Type::AutoInc && !given.contains(col.name))
                fail(source, row.line, QStringLiteral("column %1 of table %2 needs a value").arg(col.name, table->name));
        if (!table->primaryKey.isEmpty() && !hasAutoInc(*table)) {
            QStringList parts;
            for (const QString &k : table->primaryKey) {
                const int i = row.columns.indexOf(k);
                QString text = i < 0 ? sqlLiteral(*table->column(k), *table->column(k)->defaultValue, Dialect::Postgres)
                                     : sqlLiteral(*table->column(k), row.values[size_t(i)], Dialect::Postgres);
                if (table->column(k)->type == Type::Char)
                    while (text.endsWith(QStringLiteral(" '")))
                        text.remove(text.size() - 2, 1);  // char(n) compares without trailing blanks
                parts.append(text);
            }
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
    const QStringList columns = {"table_name", "field_no", "field_name", "chinese_name", "field_type",
                                 "field_length", "field_precision", "allow_null", "default_value",
                                 "field_remark"};
    const auto text = [](const QString &s) { return Literal{Literal::Text, s}; };
    const auto number = [](int n) { return Literal{Literal::Number, QString::number(n)}; };
    std::vector<DataRow> rows;
    for (const Table &t : schema.tables()) {
        int no = 0;
        for (const Column &c : t.columns) {
            QString type;
            int length = 0, precision = 0;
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
            if (c.defaultValue && c.defaultValue->kind != Literal::Null)
                defaultText = c.defaultValue->text.left(20);
            DataRow row;
            row.table = QStringLiteral("datadictionary");
            row.columns = columns;
            row.values = {text(t.name), number(++no), text(c.name), text(c.label), text(type),
                          number(length), number(precision), number(c.notNull ? 0 : 1), text(defaultText),
                          text(t.primaryKey.contains(c.name) ? QStringLiteral("主键") : QString())};
            rows.push_back(row);
        }
    }
    return rows;
}

}  // namespace schema
