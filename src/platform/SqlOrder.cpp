/*
 * Splits a SELECT text into tokens (words, quoted names, literals, punctuation), each with its
 * offset and parenthesis depth, and gives up with nullopt on any construct the tokenizer does not
 * follow. ownOrder trims trailing blanks and semicolons, finds the last "order by" at depth 0,
 * keeps the text before it, and reads the terms after it as names, optionally qualified, each with
 * ASC or DESC at most. selectItems cuts the single SELECT's list into items at top-level commas,
 * and resultName matches each term against those items to give the column it names.
 */
#include "platform/SqlOrder.h"

namespace db::sqlorder {

namespace {

struct Token {
    enum Kind { Word, Quoted, Literal, Punct } kind;
    QString text;  // a quoted name without its quotes
    // Offset of the token's first character in sql, used to cut the text before ORDER BY and to
    // see a quote glued to a word.
    qsizetype start = 0;
    int depth = 0;  // parentheses around it
};

// Digits count too, so "t1" and "1e5" are one word each; "." is punctuation.
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The tokens of sql; nullopt for what this reader does not follow.
std::optional<std::vector<Token>> tokens(const QString &sql)
{
    std::vector<Token> out;
    int depth = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c.isSpace()) {
            ++i;
        } else if ((c == '-' && next == '-') || (c == '/' && next == '*') || c == '$' || c == '`' || c == '['
                   || c == '\\') {
            // Comments, dollar quotes, backquoted or bracketed names and backslashes are not
            // followed, so the whole text is refused.
            return std::nullopt;
        } else if (c == '\'' || c == '"') {
            // Glued means the word ends exactly where the quote starts; a Word's text is the
            // source's own characters, so start plus its length is that end.
            if (c == '\'' && !out.empty() && out.back().kind == Token::Word && out.back().start + out.back().text.size() == i)
                return std::nullopt;  // E'...', X'...' and the like
            QString text;
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= n)
                    return std::nullopt;
                if (sql.at(j) == c) {
                    // A doubled quote stands for one: 'it''s' gives the text it's.
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        text += c;
                        ++j;
                        continue;
                    }
                    break;
                }
                text += sql.at(j);
            }
            out.push_back({c == '"' ? Token::Quoted : Token::Literal, text, i, depth});
            i = j + 1;
        } else if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(sql.at(j)))
                ++j;
            out.push_back({Token::Word, sql.mid(i, j - i), i, depth});
            i = j;
        } else {
            // Parenthesis tokens carry the depth outside them and their contents one more: "f(a)"
            // gives f 0, ( 0, a 1, ) 0. A ")" with no "(" open refuses the text.
            if (c == ')' && --depth < 0)
                return std::nullopt;
            out.push_back({Token::Punct, QString(c), i, depth});
            if (c == '(')
                ++depth;
            ++i;
        }
    }
    if (depth != 0)
        return std::nullopt;
    return out;
}

bool isWord(const Token &t, const char *word)
{
    return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isName(const Token &t)
{
    // A word starting with a digit is a number, so "order by 1" has no name and is refused.
    return t.kind == Token::Quoted || (t.kind == Token::Word && !t.text.front().isDigit());
}

bool sameName(const Token &a, const Token &b)
{
    // A quoted name matches only a quoted name, with case; words match each other without case, so
    // "A" and a do not match.
    if (a.kind != b.kind)
        return false;
    return a.kind == Token::Quoted ? a.text == b.text : a.text.compare(b.text, Qt::CaseInsensitive) == 0;
}

bool sameTokens(const Token *a, size_t aCount, const Token *b, size_t bCount)
{
    if (aCount != bCount)
        return false;
    for (size_t k = 0; k < aCount; ++k) {
        // Punctuation must be the same character; other tokens compare as names.
        if (a[k].kind == Token::Punct ? b[k].kind != Token::Punct || a[k].text != b[k].text : !sameName(a[k], b[k]))
            return false;
    }
    return true;
}

// The select list's items of the single SELECT in toks (before orderAt), each as its
// tokens; empty when there is none or the query is compound.
std::vector<std::vector<Token>> selectItems(const std::vector<Token> &toks, size_t orderAt)
{
    size_t at = 0;
    // The first SELECT at depth 0 before ORDER BY; one inside parentheses belongs to a subquery.
    while (at < orderAt && !(toks[at].depth == 0 && isWord(toks[at], "select")))
        ++at;
    if (at == orderAt)
        return {};
    for (size_t k = at; k < orderAt; ++k)
        if (toks[k].depth == 0 && (isWord(toks[k], "union") || isWord(toks[k], "intersect") || isWord(toks[k], "except")))
            return {};
    ++at;
    if (at < orderAt && (isWord(toks[at], "distinct") || isWord(toks[at], "all")))
        ++at;
    // Starts with one empty item that top-level commas close; commas inside calls are deeper and
    // stay in the item. "select a, t.b as c from t" gives [a] and [t . b as c].
    std::vector<std::vector<Token>> items(1);
    for (; at < orderAt; ++at) {
        const Token &t = toks[at];
        if (t.depth == 0 && isWord(t, "from"))
            return items.back().empty() ? std::vector<std::vector<Token>>{} : items;
        if (t.depth == 0 && t.kind == Token::Punct && t.text == QLatin1String(",")) {
            if (items.back().empty())
                return {};
            items.emplace_back();
        } else {
            items.back().push_back(t);
        }
    }
    // No FROM before ORDER BY: no list is returned.
    return {};
}

// The result column of the item the term's tokens name, or empty.
QString resultName(const std::vector<std::vector<Token>> &items, const Token *term, size_t termCount)
{
    for (const auto &item : items) {
        const size_t n = item.size();
        // The whole item is the term: its last token is the column name, so the item t.b answers
        // b.
        if (sameTokens(item.data(), n, term, termCount))
            return item.back().text;
        // An item ending in "as name" answers the alias when the term is that alias or the
        // expression in front: term t.b or c against "t.b as c" gives c. The first matching item
        // wins.
        if (n >= 3 && isWord(item[n - 2], "as") && isName(item[n - 1])
            && ((termCount == 1 && sameName(term[0], item[n - 1])) || sameTokens(item.data(), n - 2, term, termCount)))
            return item.back().text;
    }
    return {};
}

}  // namespace

std::optional<OwnOrder> ownOrder(const QString &text)
{
    QString sql = text;
    // Trailing semicolons and blanks in any mix go, so "... order by a ;\n" ends at a.
    while (!sql.isEmpty() && (sql.back().isSpace() || sql.back() == QLatin1Char(';')))
        sql.chop(1);
    const auto toks = tokens(sql);
    // Fewer than three tokens cannot hold ORDER BY and a term.
    if (!toks || toks->size() < 3)
        return std::nullopt;
    const std::vector<Token> &t = *toks;
    // Walks back from the end so the last top-level "order by" is the one found; orderAt stops on
    // "by".
    size_t orderAt = t.size() - 1;
    while (orderAt > 0 && !(t[orderAt - 1].depth == 0 && isWord(t[orderAt - 1], "order") && isWord(t[orderAt], "by")))
        --orderAt;
    if (orderAt == 0)
        return std::nullopt;
    --orderAt;  // at "order"
    const auto items = selectItems(t, orderAt);

    OwnOrder own;
    // Ends right before "order".
    own.before = sql.left(t[orderAt].start);
    while (!own.before.isEmpty() && own.before.back().isSpace())
        own.before.chop(1);
    for (size_t k = orderAt + 2; k < t.size();) {
        if (!own.terms.empty()) {
            // After the first term only a comma followed by another token may come; LIMIT, NULLS,
            // COLLATE or a trailing comma refuse the text.
            if (t[k].kind != Token::Punct || t[k].text != QLatin1String(",") || ++k >= t.size())
                return std::nullopt;
        }
        const size_t first = k;
        if (!isName(t[k]))
            return std::nullopt;
        Term term;
        term.name = t[k].text;
        ++k;
        // In "t.name" the first name becomes the qualifier.
        if (k + 1 < t.size() && t[k].kind == Token::Punct && t[k].text == QLatin1String(".")) {
            if (!isName(t[k + 1]))
                return std::nullopt;
            term.qualifier = term.name;
            term.name = t[k + 1].text;
            k += 2;
        }
        // The term's tokens, qualifier and dot included, are matched against the select items.
        term.resultName = resultName(items, &t[first], k - first);
        if (k < t.size() && (isWord(t[k], "asc") || isWord(t[k], "desc"))) {
            term.descending = isWord(t[k], "desc");
            ++k;
        }
        own.terms.push_back(term);
    }
    // "order by" with nothing after it.
    if (own.terms.empty())
        return std::nullopt;
    return own;
}

}  // namespace db::sqlorder
