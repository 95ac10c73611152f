/*
 * Turns schema or data text into a flat token list and offers a cursor over it with the checks the
 * readers call. Tokenizer::all calls next until the first End token, so every list it returns ends
 * in exactly one End. Cursor depends on that: every look-ahead is clamped to the last token, so
 * reading past the end keeps giving End. Every failure goes through fail with the source name and
 * a line number. The tokenizer keeps that line number by counting the newlines in the whitespace
 * it skips.
 */
#pragma once

// The pieces the schema reader, the script generators and the data reader share: the
// tokens of schema and data text, the name rules, literals, and a literal's SQL text.
// Used by the Schema*.cpp files only.

#include "core/Schema.h"
#include "platform/Error.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace schema::syntax {

// Throws Error "<source>:<line>: <what>".
[[noreturn]] void fail(const QString &source, int line, const QString &what);

// line is where the token starts. A String holds its content with doubled quotes undone, a Label
// holds the text between its double quotes, and a Punct holds one of ( ) , ;.
struct Token {
    enum Kind { Word, Number, String, Label, Punct, End };
    Kind kind = End;
    QString text;
    int line = 0;
};

// Splits text into tokens. Comments start with commentStart and run to the line end.
class Tokenizer {
public:
    // firstLine is the number given to the text's first line, so error lines count on from there.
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
    // Gives a null QChar past the end, so a look-ahead at the last character needs no bounds
    // check.
    QChar at(int i) const { return i < m_text.size() ? m_text[i] : QChar(); }

    Token next()
    {
        // Skips whitespace and comments in turn until neither comes next. A comment stops before
        // its newline, so the whitespace loop counts that line.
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
            // Digits and dots are taken greedily and only then checked. So 1.2.3 or 3. is read
            // whole and refused, rather than split into several tokens.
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
            // A string may not cross a line. A doubled quote adds one quote and reading goes on,
            // so 'it''s' gives it's.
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
            // Labels have no escape: the first " closes the label, and a line end before it fails.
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

    // The index is clamped to the last token, the End that all() appends, so peek and take never
    // index past the list. This needs a list that is not empty.
    const Token &peek(int ahead = 0) const
    {
        const size_t i = std::min(m_pos + size_t(ahead), m_tokens.size() - 1);
        return m_tokens[i];
    }
    // Stays on the last token, so calling take repeatedly at the end keeps returning End.
    const Token &take() { const Token &t = peek(); if (m_pos < m_tokens.size() - 1) ++m_pos; return t; }
    bool atEnd() const { return peek().kind == Token::End; }
    bool isWord(const char *word, int ahead = 0) const
    {
        const Token &t = peek(ahead);
        // The match ignores case, so word "table" matches the text TABLE.
        return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isPunct(char p, int ahead = 0) const
    {
        const Token &t = peek(ahead);
        return t.kind == Token::Punct && t.text == QChar(p);
    }
    [[noreturn]] void failHere(const QString &what) const { fail(m_source, peek().line, what); }
    // Only a Label is shown in double quotes. Words, numbers, punctuation and strings are all
    // shown in single quotes.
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
    // toInt leaves ok false for a token that is not a Number, for text like 2.5 and for a value
    // beyond int range. Each of these fails before the token is taken.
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

// A table, view or column name: lower case letters, digits and _, at most 30
// characters, no reserved word. Throws Error "<source>:<line>: ..." otherwise.
void checkName(const QString &name, const QString &what, const QString &source, int line);
// The label (Chinese name) at the cursor, if there is one.
QString takeLabel(Cursor &cur, const QString &source);
// The literal at the cursor: 'text', a number, NULL, TRUE or FALSE.
Literal literal(Cursor &cur, const QString &source);

// A file's text as UTF-8 (a resource path too). Throws Error.
QString readFile(const QString &path);

QString quoted(const QString &text);  // 'it''s'

enum class Dialect { Sqlite, Postgres };
// A literal already checked against its column, as SQL text for one engine.
QString sqlLiteral(const Column &column, const Literal &literal, Dialect dialect);

bool hasAutoInc(const Table &t);

}  // namespace schema::syntax
