/*
 * Guesses, from the text of a SQL statement, the column kind that each positional parameter is
 * written to or compared with. tokenize splits the text into words, parameters, punctuation and
 * literals, dropping comments and the content of strings and numbers. parameterTargets then runs
 * two passes over the tokens: the column list of INSERT ... VALUES, then a column beside a
 * comparison, LIKE, BETWEEN or BETWEEN ... AND. Only tables that the statement names and that
 * appear in the known map are searched, and the first kind found for a parameter is the one kept.
 */
#include "platform/SqliteStatementShape.h"

namespace db::sqliteshape {

namespace {

// ---- statement analysis ---------------------------------------------------------------
// Finds, where the text shows it, the column each parameter is written to or compared
// with, so that values can be stored in that column's form.

struct Token {
    // Word holds names and quoted identifiers, Param a "?" placeholder, Punct operators and single
    // symbols, and Other a string or number literal, whose text is not kept.
    enum Type { Word, Param, Punct, Other } type;
    QString text;  // words upper-cased for keywords are compared without regard to case
    // Set only for Param tokens; -1 means the token carries no parameter number.
    int param = -1;
};

std::vector<Token> tokenize(const QString &sql)
{
    std::vector<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c.isSpace()) {
            ++i;
        } else if (c == '-' && next == '-') {
            // A line comment runs to the newline, which the next turn of the loop then skips as
            // space.
            while (i < n && sql.at(i) != '\n')
                ++i;
        } else if (c == '/' && next == '*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment takes up the rest of the text.
            i = end < 0 ? n : end + 2;
        } else if (c == '\'') {
            qsizetype j = i + 1;
            // A doubled quote is stepped over two at a time: in 'it''s' the scan passes i and t,
            // jumps the pair '' and s, and stops at the last quote, which i then moves past.
            while (j < n && !(sql.at(j) == '\'' && (j + 1 >= n || sql.at(j + 1) != '\'')))
                j += sql.at(j) == '\'' ? 2 : 1;
            tokens.push_back({Token::Other, QString()});
            i = j + 1;
        } else if (c == '"' || c == '`' || c == '[') {
            const QChar close = c == '[' ? QChar(']') : c;
            const qsizetype end = sql.indexOf(close, i + 1);
            const qsizetype stop = end < 0 ? n : end;
            // Quotes and brackets are stripped, so "Name" and [Name] are matched against known
            // tables and columns just as a bare Name is; an unclosed quote takes the rest of the
            // text.
            tokens.push_back({Token::Word, sql.mid(i + 1, stop - i - 1)});
            i = stop + 1;
        } else if (c.isLetter() || c == '_') {
            qsizetype j = i;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == '_' || sql.at(j) == '$'))
                ++j;
            tokens.push_back({Token::Word, sql.mid(i, j - i)});
            i = j;
        } else if (c == '?') {
            qsizetype j = i + 1;
            while (j < n && sql.at(j).isDigit())
                ++j;
            // The digits after "?" are read as a one-based number and made zero-based: "?3" gives
            // 2. A bare "?" has no digits, toInt gives 0, so its param is -1 and set() ignores it.
            tokens.push_back({Token::Param, QString(), sql.mid(i + 1, j - i - 1).toInt() - 1});
            i = j;
        } else if (c.isDigit()) {
            qsizetype j = i;
            // Letters and dots are taken too, so 12.5 or 0x1F is one Other token rather than
            // several.
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == '.'))
                ++j;
            tokens.push_back({Token::Other, QString()});
            i = j;
        } else {
            const QString two = sql.mid(i, 2);
            // Two-character operators are tried first, so "<=" stays one Punct that isComparison
            // knows, instead of "<" followed by "=".
            if (two == "<=" || two == ">=" || two == "<>" || two == "!=" || two == "==") {
                tokens.push_back({Token::Punct, two});
                i += 2;
            } else {
                tokens.push_back({Token::Punct, QString(c)});
                ++i;
            }
        }
    }
    return tokens;
}

bool isWord(const std::vector<Token> &t, qsizetype i, const char *word = nullptr)
{
    // An index outside the tokens yields false, which lets callers probe i - 2 or i + 3 without
    // checking bounds themselves.
    if (i < 0 || i >= qsizetype(t.size()) || t[size_t(i)].type != Token::Word)
        return false;
    return !word || t[size_t(i)].text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isPunct(const std::vector<Token> &t, qsizetype i, const char *text)
{
    return i >= 0 && i < qsizetype(t.size()) && t[size_t(i)].type == Token::Punct
        && t[size_t(i)].text == QLatin1String(text);
}

bool isComparison(const std::vector<Token> &t, qsizetype i)
{
    if (i < 0 || i >= qsizetype(t.size()))
        return false;
    const Token &tok = t[size_t(i)];
    if (tok.type == Token::Punct)
        return tok.text == "=" || tok.text == "<>" || tok.text == "!=" || tok.text == "<"
            || tok.text == ">" || tok.text == "<=" || tok.text == ">=" || tok.text == "==";
    // LIKE counts as a comparison, so in "name like ?" the parameter takes the kind of name.
    return isWord(t, i, "LIKE");
}

}  // namespace

std::vector<FieldKind> parameterTargets(const QString &sql, int count, const TableColumns &known)
{
    // Every slot starts as Unknown and set() fills only Unknown slots, so the first pass that
    // finds a kind for a parameter wins, and the INSERT pass runs before the comparison pass.
    std::vector<FieldKind> targets(size_t(count), FieldKind::Unknown);
    if (count == 0)
        return targets;
    const std::vector<Token> t = tokenize(sql);
    QStringList mentioned;
    // The lower-cased name of every word that matches a known table, repeated when the statement
    // names a table more than once.
    for (const Token &tok : t)
        if (tok.type == Token::Word && known.contains(tok.text.toLower()))
            mentioned.append(tok.text.toLower());
    // Looks in one given table only, as the INSERT pass needs; a table or column missing from the
    // map gives Unknown.
    auto kindOf = [&](const QString &table, const QString &column) {
        return known.value(table).value(column.toLower(), FieldKind::Unknown);
    };
    // An unqualified column is searched in every mentioned table. If the tables disagree the
    // result is Unknown: with id Integer in a and WideText in b, "id = ?" stays Unknown.
    auto resolve = [&](const QString &column) {
        FieldKind kind = FieldKind::Unknown;
        bool found = false;
        for (const QString &table : mentioned) {
            const auto &columns = known[table];
            auto it = columns.find(column.toLower());
            if (it == columns.end())
                continue;
            if (found && *it != kind)
                return FieldKind::Unknown;
            kind = *it;
            found = true;
        }
        return kind;
    };
    auto set = [&](int param, FieldKind kind) {
        if (param >= 0 && param < count && targets[size_t(param)] == FieldKind::Unknown)
            targets[size_t(param)] = kind;
    };
    const qsizetype n = qsizetype(t.size());
    // insert into T (c1, ...) values (:p1, ...), T also as main.T (the known tables are
    // the connection's own)
    for (qsizetype i = 0; i + 3 < n; ++i) {
        if (!isWord(t, i, "INTO") || !isWord(t, i + 1))
            continue;
        qsizetype name = i + 1;
        // Skips a "main." prefix so that "into main.T (" resolves to T.
        if (isWord(t, i + 1, "MAIN") && isPunct(t, i + 2, ".") && isWord(t, i + 3))
            name = i + 3;
        if (!isPunct(t, name + 1, "("))
            continue;
        const QString table = t[size_t(name)].text.toLower();
        QStringList columns;
        qsizetype j = name + 2;
        // Every word up to the closing parenthesis is taken as a column name, in order.
        for (; j < n && !isPunct(t, j, ")"); ++j)
            if (isWord(t, j))
                columns.append(t[size_t(j)].text);
        if (!isWord(t, j + 1, "VALUES") || !isPunct(t, j + 2, "("))
            continue;
        int item = 0;
        int depth = 0;
        // Walks the VALUES list, splitting items at top-level commas. An item is matched only when
        // it is exactly one Param token, so in "values (?, upper(?))" the first ? gets the first
        // column's kind and the second ? gets nothing.
        qsizetype start = j + 3;
        for (qsizetype k = j + 3; k < n; ++k) {
            if (isPunct(t, k, "("))
                ++depth;
            // The end is decided before depth is lowered, so a ")" that closes a nested call does
            // not end the list.
            const bool end = isPunct(t, k, ")") && depth == 0;
            if (isPunct(t, k, ")") && depth > 0)
                --depth;
            if ((isPunct(t, k, ",") && depth == 0) || end) {
                if (k - start == 1 && t[size_t(start)].type == Token::Param && item < columns.size())
                    set(t[size_t(start)].param, kindOf(table, columns.at(item)));
                ++item;
                start = k + 1;
            }
            if (end)
                break;
        }
    }
    // c = :p, :p = c, c between :a and :b, set c = :p
    for (qsizetype i = 0; i < n; ++i) {
        if (t[size_t(i)].type != Token::Param)
            continue;
        QString column;
        // Tried in this order: "c = ?", "? = c", "c between ?" and, for the second bound, "c
        // between ? and ?". A qualified "a.c = ?" still yields c, the word just before the
        // operator.
        if (isComparison(t, i - 1) && isWord(t, i - 2))
            column = t[size_t(i - 2)].text;
        else if (isComparison(t, i + 1) && isWord(t, i + 2))
            column = t[size_t(i + 2)].text;
        else if (isWord(t, i - 1, "BETWEEN") && isWord(t, i - 2))
            column = t[size_t(i - 2)].text;
        else if (isWord(t, i - 1, "AND") && i >= 4 && t[size_t(i - 2)].type == Token::Param
                 && isWord(t, i - 3, "BETWEEN") && isWord(t, i - 4))
            column = t[size_t(i - 4)].text;
        if (!column.isEmpty())
            set(t[size_t(i)].param, resolve(column));
    }
    return targets;
}

}  // namespace db::sqliteshape
