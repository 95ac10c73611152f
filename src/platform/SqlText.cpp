/*
 * Scanner measures, for a given dialect, the literal, quoted name or comment starting at a
 * position, and two of the functions use it to step over those spans. translate copies the text,
 * turning each ":name" outside them into a numbered placeholder and, for SQLite, lone carriage
 * returns into line feeds; splitStatements cuts a script at semicolons outside them. changesSchema
 * reads only the first word after leading blanks and comments, without the scanner.
 */
#include "platform/SqlText.h"

namespace db::sqltext {

namespace {

// A parameter name must start with a letter or underscore, so ":1" is left alone.
bool isNameStart(QChar c) { return c.isLetter() || c == '_'; }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == '_'; }

// Walks a statement text and reports the pieces outside literals and comments.
class Scanner {
public:
    // Keeps a reference to sql, so the scanner must not outlive the text; both callers make it
    // over their own argument.
    Scanner(const QString &sql, Dialect dialect) : m_sql(sql), m_dialect(dialect) {}

    // Length of the literal, quoted name or comment starting at i; 0 when none does.
    qsizetype skippable(qsizetype i) const
    {
        const qsizetype n = m_sql.size();
        const QChar c = m_sql.at(i);
        const QChar next = i + 1 < n ? m_sql.at(i + 1) : QChar();
        if (c == '\'') {
            // A PostgreSQL escape string is E or e glued to the quote and not the end of a longer
            // name: in "E'a\'b'" the backslash hides the middle quote, while in "name'x'"
            // backslashes stay plain.
            const bool backslashes = m_dialect == Dialect::Postgres && i > 0
                && (m_sql.at(i - 1) == 'E' || m_sql.at(i - 1) == 'e')
                && (i < 2 || !isNameChar(m_sql.at(i - 2)));
            return quoted(i, '\'', backslashes);
        }
        if (c == '"')
            return quoted(i, '"', false);
        // SQLite also quotes names with backquotes and brackets; a bracketed name has no
        // doubled-bracket escape and, unclosed, runs to the end.
        if (m_dialect == Dialect::Sqlite && c == '`')
            return quoted(i, '`', false);
        if (m_dialect == Dialect::Sqlite && c == '[') {
            qsizetype j = m_sql.indexOf(']', i + 1);
            return (j < 0 ? n : j + 1) - i;
        }
        // The line comment stops before its line break, which the callers then see.
        if (c == '-' && next == '-') {
            qsizetype j = i + 2;
            while (j < n && m_sql.at(j) != '\n' && m_sql.at(j) != '\r')
                ++j;
            return j - i;
        }
        if (c == '/' && next == '*') {
            int depth = 1;
            qsizetype j = i + 2;
            while (j < n && depth > 0) {
                if (m_sql.at(j) == '*' && j + 1 < n && m_sql.at(j + 1) == '/') {
                    --depth;
                    j += 2;
                } else if (m_dialect == Dialect::Postgres && m_sql.at(j) == '/' && j + 1 < n
                           && m_sql.at(j + 1) == '*') {
                    ++depth;
                    j += 2;
                } else {
                    ++j;
                }
            }
            return j - i;
        }
        // A "$" glued to a name is part of that name, not a quote.
        if (m_dialect == Dialect::Postgres && c == '$' && (i == 0 || !isNameChar(m_sql.at(i - 1)))) {
            // $tag$ ... $tag$ ; "$1" is a positional parameter, not a tag
            qsizetype j = i + 1;
            // The tag is the name characters after "$"; a digit first stops at once, so "$1" finds
            // no closing "$" and gives 0, while "$$" is the empty tag.
            while (j < n && isNameChar(m_sql.at(j)) && !(j == i + 1 && m_sql.at(j).isDigit()))
                ++j;
            if (j < n && m_sql.at(j) == '$') {
                const QString tag = m_sql.mid(i, j - i + 1);
                const qsizetype end = m_sql.indexOf(tag, j + 1);
                // The span runs to the end of the next same tag, or to the text's end when there
                // is none.
                return (end < 0 ? n : end + tag.size()) - i;
            }
        }
        return 0;
    }

private:
    // Returns the length including both quotes: "'a''b'" is 6, the doubled quote staying inside.
    // With backslashes on, a backslash hides the next character. An unclosed quote runs to the
    // end.
    qsizetype quoted(qsizetype i, QChar quote, bool backslashes) const
    {
        const qsizetype n = m_sql.size();
        qsizetype j = i + 1;
        while (j < n) {
            const QChar c = m_sql.at(j);
            if (backslashes && c == '\\') {
                j += 2;
                continue;
            }
            if (c == quote) {
                if (j + 1 < n && m_sql.at(j + 1) == quote) {
                    j += 2;
                    continue;
                }
                return j + 1 - i;
            }
            ++j;
        }
        return n - i;
    }

    const QString &m_sql;
    Dialect m_dialect;
};

}  // namespace

Translated translate(const QString &sql, Dialect dialect, bool parameters)
{
    Translated result;
    result.text.reserve(sql.size() + 8);
    const Scanner scanner(sql, dialect);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        // Literals, quoted names and comments are copied as they stand, so a ":name" inside them
        // stays.
        if (const qsizetype skip = scanner.skippable(i)) {
            QString piece = sql.mid(i, skip);
            // A line comment ended by a lone CR must end for SQLite too.
            if (dialect == Dialect::Sqlite && piece.startsWith(QLatin1String("--")) && i + skip < n
                && sql.at(i + skip) == '\r' && (i + skip + 1 >= n || sql.at(i + skip + 1) != '\n')) {
                result.text += piece;
                result.text += '\n';
                // The CR is written as LF and stepped over here together with the comment.
                i += skip + 1;
                continue;
            }
            result.text += piece;
            i += skip;
            continue;
        }
        // Copying "::" whole keeps its second colon from starting a parameter, so "x::text" stays
        // a cast.
        if (c == ':' && i + 1 < n && sql.at(i + 1) == ':') {
            result.text += QLatin1String("::");
            i += 2;
            continue;
        }
        if (parameters && c == ':' && i + 1 < n && isNameStart(sql.at(i + 1))
            && (i == 0 || sql.at(i - 1) != ':')) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            qsizetype index = -1;
            // Names are matched without case and the first spelling is kept: ":id = :ID" gives "$1
            // = $1" and names ["id"].
            for (qsizetype k = 0; k < result.names.size(); ++k) {
                if (result.names.at(k).compare(name, Qt::CaseInsensitive) == 0) {
                    index = k;
                    break;
                }
            }
            if (index < 0) {
                result.names.append(name);
                index = result.names.size() - 1;
            }
            result.text += (dialect == Dialect::Sqlite ? QLatin1Char('?') : QLatin1Char('$'));
            result.text += QString::number(index + 1);
            i = j;
            continue;
        }
        // Only a CR not followed by LF; CRLF pairs are left.
        if (dialect == Dialect::Sqlite && c == '\r' && (i + 1 >= n || sql.at(i + 1) != '\n'))
            result.text += '\n';
        else
            result.text += c;
        ++i;
    }
    return result;
}

QStringList splitStatements(const QString &script, Dialect dialect)
{
    QStringList statements;
    const Scanner scanner(script, dialect);
    const qsizetype n = script.size();
    qsizetype start = 0;
    qsizetype i = 0;
    // The piece excludes the ";". Blank pieces, such as between ";;", are dropped, but a piece
    // holding only a comment is kept: "select 1; -- end" gives "select 1" and " -- end".
    auto flush = [&](qsizetype end) {
        const QString piece = script.mid(start, end - start);
        if (!piece.trimmed().isEmpty())
            statements.append(piece);
    };
    while (i < n) {
        // A ";" inside a literal or comment does not split.
        if (const qsizetype skip = scanner.skippable(i)) {
            i += skip;
            continue;
        }
        if (script.at(i) == ';') {
            flush(i);
            start = i + 1;
        }
        ++i;
    }
    // The text after the last ";" is the last statement.
    flush(n);
    return statements;
}

bool changesSchema(const QString &sql)
{
    // Unlike the scanner this knows no dialect: block comments do not nest here.
    qsizetype i = 0;
    const qsizetype n = sql.size();
    // skip blanks and leading comments
    for (;;) {
        while (i < n && sql.at(i).isSpace())
            ++i;
        if (i + 1 < n && sql.at(i) == '-' && sql.at(i + 1) == '-') {
            while (i < n && sql.at(i) != '\n' && sql.at(i) != '\r')
                ++i;
            continue;
        }
        if (i + 1 < n && sql.at(i) == '/' && sql.at(i + 1) == '*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment leaves no word, so the answer is false.
            i = end < 0 ? n : end + 2;
            continue;
        }
        break;
    }
    qsizetype j = i;
    // Letters only: "-- note\nDROP TABLE t" gives drop and true; a text that starts with "(" or
    // WITH gives false.
    while (j < n && sql.at(j).isLetter())
        ++j;
    const QString word = sql.mid(i, j - i).toLower();
    return word == "create" || word == "alter" || word == "drop" || word == "truncate"
        || word == "rename" || word == "comment" || word == "grant" || word == "revoke";
}

}  // namespace db::sqltext
