/*
 * Checks how named parameters become the numbered placeholders of PostgreSQL ($n) or SQLite (?n),
 * while quoted text, comments, casts and dollar quotes are passed over. It also checks how scripts
 * split into statements, and how a query's own trailing ORDER BY is read and matched to its result
 * columns.
 */
#include "platform/SqlOrder.h"
#include "platform/SqlText.h"

#include <gtest/gtest.h>

using namespace db::sqltext;

TEST(SqlText, NamedParametersBecomeNumberedPlaceholders)
{
    // :a and :A share $1 and the first spelling is kept, so names lists each parameter once; 'x:y'
    // and the comment text up to the lone CR stay as they are, while :d after the CR is counted.
    const auto pg = translate("update t set a=:a, b=:B where a=:A and c='x:y' -- :no\r and d=:d", Dialect::Postgres);
    EXPECT_EQ(pg.names, QStringList({"a", "B", "d"}));
    EXPECT_EQ(pg.text, "update t set a=$1, b=$2 where a=$1 and c='x:y' -- :no\r and d=$3");

    // For SQLite, double quotes, brackets, backticks and block comments all hide a colon, so only
    // :v becomes ?1.
    const auto lite = translate("select :v, \":q\", [:r], `:s` /* :c */ from t", Dialect::Sqlite);
    EXPECT_EQ(lite.names, QStringList({"v"}));
    EXPECT_EQ(lite.text, "select ?1, \":q\", [:r], `:s` /* :c */ from t");
}

TEST(SqlText, CastsDollarQuotesAndLineBreaks)
{
    // The :: of a cast is not a parameter, and dollar-quoted bodies with or without a tag are
    // skipped; in E'...' a backslash escapes the quote, so :z stays inside the literal.
    const auto pg = translate("select :v::text, $$:x$$, $t$ :y $t$, E'\\':z', '12:30'", Dialect::Postgres);
    EXPECT_EQ(pg.names, QStringList({"v"}));
    EXPECT_EQ(pg.text, "select $1::text, $$:x$$, $t$ :y $t$, E'\\':z', '12:30'");

    // a lone CR ends a comment for SQLite as it does for the other engines; CR LF stays
    const auto lite = translate("select 1 -- c\rwhere x=:p\r\n'a\rb'", Dialect::Sqlite);
    // The CR that ends the comment is written out as LF, while a CR LF pair and a CR inside a
    // literal pass through unchanged.
    EXPECT_EQ(lite.text, "select 1 -- c\nwhere x=?1\r\n'a\rb'");
}

TEST(SqlText, SplitsScriptsOutsideLiterals)
{
    // The semicolons are removed, and neither the quoted ';' nor the one inside the comment splits
    // anything. The second statement keeps its leading space, and the blank tail after the last
    // semicolon yields no statement.
    EXPECT_EQ(splitStatements("create table a (x text default ';'); -- ;\r insert into a values (1);  ", Dialect::Postgres),
              QStringList({"create table a (x text default ';')", " -- ;\r insert into a values (1)"}));
    // Leading blanks and comments are skipped, and the keyword matches in any case.
    EXPECT_TRUE(changesSchema("  -- note\r\nCREATE TABLE x (a int)"));
    EXPECT_FALSE(changesSchema("select 1"));
}

// What a query's trailing ORDER BY names: each term as "qualifier.name desc -> result",
// or "none" when the text is not one this reader follows.
TEST(SqlText, AQuerysOwnOrderAndTheResultColumnsItNames)
{
    // Prints the text before ORDER BY, with any trailing semicolon dropped, then each term. An
    // empty result name means no select-list column matched the term as written.
    const auto describe = [](const QString &sql) -> QString {
        const auto own = db::sqlorder::ownOrder(sql);
        if (!own)
            return "none";
        QStringList terms;
        for (const auto &t : own->terms)
            terms << (t.qualifier.isEmpty() ? "" : t.qualifier + ".") + t.name + (t.descending ? " desc" : "") + " -> "
                    + t.resultName;
        return own->before + " | " + terms.join(", ");
    };
    const std::vector<std::pair<QString, QString>> cases = {
        {"select syslog.id, syslog.s_datetime from syslog left join u on (u.a = syslog.a) "
         "where syslog.s_datetime >= :d order by syslog.s_datetime desc;",
         "select syslog.id, syslog.s_datetime from syslog left join u on (u.a = syslog.a) where syslog.s_datetime >= :d"
         " | syslog.s_datetime desc -> s_datetime"},
        {"select a, \"B c\" from t order by \"B c\", A asc", "select a, \"B c\" from t | B c -> B c, A -> a"},
        // aliases, by the alias or by the expression
        {"select t.x as n, y as \"m\" from t order by n desc, t.y", "select t.x as n, y as \"m\" from t | n desc -> n, t.y -> "},
        {"select distinct t.x as n from t order by t.x", "select distinct t.x as n from t | t.x -> n"},
        // a name the select list does not show as it is: no result column
        {"select t.x from t order by x", "select t.x from t | x -> "},
        {"select * from t order by id", "select * from t | id -> "},
        {"select a from t union select a from u order by a", "select a from t union select a from u | a -> "},
        // orders inside parentheses or literals are not the query's own
        {"select a, (select b from u order by b) as c from t where d = 'order by a' order by c",
         "select a, (select b from u order by b) as c from t where d = 'order by a' | c -> c"},
        {"select a from t order by a limit 10", "none"},
        {"select a from t order by a + 1", "none"},
        {"select a from t order by 1", "none"},
        {"select a from t order by a collate nocase", "none"},
        {"select a from t order by a nulls first", "none"},
        {"select a from t order by a -- newest first", "none"},
        {"select a from t where b = E'x\\'' order by a", "none"},
        {"select a from t", "none"},
        {"select a from (select a from t order by a)", "none"},
    };
    for (const auto &[sql, expected] : cases)
        EXPECT_EQ(describe(sql), expected) << sql.toStdString();
}
