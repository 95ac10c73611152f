#include "platform/SqlText.h"

#include <gtest/gtest.h>

using namespace db::sqltext;

TEST(SqlText, NamedParametersBecomeNumberedPlaceholders)
{
    const auto pg = translate("update t set a=:a, b=:B where a=:A and c='x:y' -- :no\r and d=:d", Dialect::Postgres);
    EXPECT_EQ(pg.names, QStringList({"a", "B", "d"}));
    EXPECT_EQ(pg.text, "update t set a=$1, b=$2 where a=$1 and c='x:y' -- :no\r and d=$3");

    const auto lite = translate("select :v, \":q\", [:r], `:s` /* :c */ from t", Dialect::Sqlite);
    EXPECT_EQ(lite.names, QStringList({"v"}));
    EXPECT_EQ(lite.text, "select ?1, \":q\", [:r], `:s` /* :c */ from t");
}

TEST(SqlText, CastsDollarQuotesAndLineBreaks)
{
    const auto pg = translate("select :v::text, $$:x$$, $t$ :y $t$, E'\\':z', '12:30'", Dialect::Postgres);
    EXPECT_EQ(pg.names, QStringList({"v"}));
    EXPECT_EQ(pg.text, "select $1::text, $$:x$$, $t$ :y $t$, E'\\':z', '12:30'");

    // a lone CR ends a comment for SQLite as it does for the other engines; CR LF stays
    const auto lite = translate("select 1 -- c\rwhere x=:p\r\n'a\rb'", Dialect::Sqlite);
    EXPECT_EQ(lite.text, "select 1 -- c\nwhere x=?1\r\n'a\rb'");
}

TEST(SqlText, SplitsScriptsOutsideLiterals)
{
    EXPECT_EQ(splitStatements("create table a (x text default ';'); -- ;\r insert into a values (1);  ", Dialect::Postgres),
              QStringList({"create table a (x text default ';')", " -- ;\r insert into a values (1)"}));
    EXPECT_TRUE(changesSchema("  -- note\r\nCREATE TABLE x (a int)"));
    EXPECT_FALSE(changesSchema("select 1"));
}
