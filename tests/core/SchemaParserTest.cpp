/*
 * Tests the schema text format and everything built from it. Schema::parse turns an indented text
 * of tables and views into tables, columns, keys, indexes and views. The Schema then renders one
 * SQLite script in file order, or one PostgreSQL sheet per table or view sorted by name. parseData
 * reads insert statements into rows of untyped literals, checkData tests those rows against a
 * schema, and columnValue turns one literal into a typed QVariant. Every failure is an Error whose
 * text begins with "file:line: ".
 */
#include "core/Schema.h"

#include "QStringPrint.h"

#include <gtest/gtest.h>

using schema::Literal;
using schema::Schema;
using schema::Type;

namespace {

const char *kSmall = R"(# two tables and a view
table b_item "物品"
    id          autoinc                                  "内码"
    code        char(4)       not null unique            "代码"
    price       currency      default 12.5               "单价"
    rate        decimal(5,2)  default -1.25
    made        datetime      default '1900-01-01'
    ok          bool          default true
    note        memo                                     # no label
    picture     blob

table a_link
    a           varchar(10)   not null default 'it''s'
    b           int           not null
    when_done   date
    at_time     time
    small       smallint      default 0
    big         bigint
    ratio       float
    primary key (a, b)
    unique (b, a)
    index (when_done)

view z_item_view "物品一览"
    select i.code, l.a
      from b_item i, a_link l   # joined on nothing
     where l.b = i.id
)";

TEST(SchemaParser, ReadsTablesColumnsKeysAndViews)
{
    const Schema s = Schema::parse(QString::fromUtf8(kSmall));
    ASSERT_EQ(s.tables().size(), 2u);
    ASSERT_EQ(s.views().size(), 1u);

    const schema::Table &item = s.tables()[0];
    EXPECT_EQ(item.name, "b_item");
    EXPECT_EQ(item.label, QStringLiteral("物品"));
    EXPECT_EQ(item.line, 2);
    EXPECT_EQ(item.columnNames(), QStringList({"id", "code", "price", "rate", "made", "ok", "note", "picture"}));
    // No primary key clause is written, yet the autoinc column becomes the key.
    EXPECT_EQ(item.primaryKey, QStringList{"id"});  // an autoinc column is the key
    ASSERT_EQ(item.uniqueKeys.size(), 1u);
    // A unique flag on one column becomes a one-column unique key.
    EXPECT_EQ(item.uniqueKeys[0], QStringList{"code"});

    // Column lookup ignores case, so "CODE" finds code.
    const schema::Column *code = item.column("CODE");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->type, Type::Char);
    EXPECT_EQ(code->length, 4);
    EXPECT_TRUE(code->notNull);
    EXPECT_EQ(code->label, QStringLiteral("代码"));
    EXPECT_EQ(code->line, 4);
    EXPECT_EQ(code->kind(), db::FieldKind::FixedText);

    const schema::Column *rate = item.column("rate");
    EXPECT_EQ(rate->type, Type::Decimal);
    EXPECT_EQ(rate->length, 5);
    EXPECT_EQ(rate->scale, 2);
    // Defaults stay as untyped literals at parse time; the number keeps its text "-1.25".
    EXPECT_EQ(rate->defaultValue, (Literal{Literal::Number, "-1.25"}));
    EXPECT_EQ(item.column("ok")->defaultValue, (Literal{Literal::Boolean, "true"}));
    // Text after # is a comment, not a label, so note has neither a label nor a default.
    EXPECT_TRUE(item.column("note")->label.isEmpty());
    EXPECT_FALSE(item.column("note")->defaultValue.has_value());

    const schema::Table &link = s.tables()[1];
    EXPECT_EQ(link.primaryKey, QStringList({"a", "b"}));
    EXPECT_TRUE(link.column("a")->notNull);
    // The doubled quote in 'it''s' collapses to a single quote in the literal.
    EXPECT_EQ(link.column("a")->defaultValue, (Literal{Literal::Text, "it's"}));
    EXPECT_FALSE(link.column("when_done")->notNull);
    ASSERT_EQ(link.indexes.size(), 1u);
    EXPECT_EQ(link.indexes[0], QStringList{"when_done"});
    // Table lookup also ignores case and returns a pointer into tables(), or null for an unknown
    // name.
    EXPECT_EQ(s.table("A_LINK"), &link);
    EXPECT_EQ(s.table("missing"), nullptr);

    const schema::View &view = s.views()[0];
    EXPECT_EQ(view.name, "z_item_view");
    // uses lists the tables named in the select, in order of appearance, and selectLines keep
    // their indentation but lose the trailing # comment.
    EXPECT_EQ(view.uses, QStringList({"b_item", "a_link"}));
    EXPECT_EQ(view.selectLines, QStringList({"    select i.code, l.a", "      from b_item i, a_link l",
                                             "     where l.b = i.id"}));
}

TEST(SchemaParser, KindsOfEveryType)
{
    const struct {
        const char *type;
        db::FieldKind kind;
    } cases[] = {
        {"char(3)", db::FieldKind::FixedText}, {"varchar(3)", db::FieldKind::WideText},
        {"memo", db::FieldKind::Memo}, {"smallint", db::FieldKind::SmallInt},
        {"int", db::FieldKind::Integer}, {"bigint", db::FieldKind::LargeInt},
        {"float", db::FieldKind::Float}, {"decimal(8,3)", db::FieldKind::Bcd},
        {"currency", db::FieldKind::Currency}, {"datetime", db::FieldKind::DateTime},
        {"date", db::FieldKind::Date}, {"time", db::FieldKind::Time},
        {"bool", db::FieldKind::Boolean}, {"blob", db::FieldKind::Blob},
        {"autoinc", db::FieldKind::AutoInc},
    };
    for (const auto &c : cases) {
        // Each type is parsed as the only column of a one-column table; typeText must give back
        // the type exactly as written, such as "decimal(8,3)".
        const Schema s = Schema::parse(QStringLiteral("table t\n    c %1\n").arg(c.type));
        const schema::Column &col = s.tables()[0].columns[0];
        EXPECT_EQ(col.kind(), c.kind) << c.type;
        EXPECT_EQ(col.typeText(), QString::fromLatin1(c.type));
    }
}

TEST(SchemaParser, SqliteScript)
{
    const Schema s = Schema::parse(QString::fromUtf8(kSmall));
    // Labels are dropped, autoinc becomes an inline INTEGER PRIMARY KEY AUTOINCREMENT, currency
    // 12.5 is written scaled by 10000 as 125000, a date-only default gains 00:00:00, true becomes
    // 1 and memo becomes TEXT. Indexes are numbered per table as a_link_ix1.
    const QString expected = QStringLiteral(
        "CREATE TABLE b_item (\n"
        "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "    code CHAR(4) NOT NULL,\n"
        "    price CURRENCY DEFAULT 125000,\n"
        "    rate DECIMAL(5,2) DEFAULT -1.25,\n"
        "    made DATETIME DEFAULT '1900-01-01 00:00:00',\n"
        "    ok BOOLEAN DEFAULT 1,\n"
        "    note TEXT,\n"
        "    picture BLOB,\n"
        "    UNIQUE (code)\n"
        ");\n\n"
        "CREATE TABLE a_link (\n"
        "    a VARCHAR(10) NOT NULL DEFAULT 'it''s',\n"
        "    b INTEGER NOT NULL,\n"
        "    when_done DATE,\n"
        "    at_time TIME,\n"
        "    small SMALLINT DEFAULT 0,\n"
        "    big BIGINT,\n"
        "    ratio FLOAT,\n"
        "    PRIMARY KEY (a, b),\n"
        "    UNIQUE (b, a)\n"
        ");\n\n"
        "CREATE INDEX a_link_ix1 ON a_link (when_done);\n\n"
        "CREATE VIEW z_item_view AS\n"
        "    select i.code, l.a\n"
        "      from b_item i, a_link l\n"
        "     where l.b = i.id;\n");
    EXPECT_EQ(s.sqliteScript(), expected);
    // The four statements are the two tables, the index and the view.
    EXPECT_EQ(s.sqliteStatements().size(), 4);
}

TEST(SchemaParser, PostgresSheetsSortedWithRemarks)
{
    const Schema s = Schema::parse(QString::fromUtf8(kSmall));
    const std::vector<schema::Sheet> sheets = s.postgresSheets();
    // There is one sheet per table or view, ordered by name, and the index goes into its table's
    // sheet rather than one of its own.
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].name, "a_link");
    EXPECT_EQ(sheets[1].name, "b_item");
    EXPECT_EQ(sheets[2].name, "z_item_view");
    EXPECT_FALSE(sheets[1].isView);
    EXPECT_TRUE(sheets[2].isView);

    // In PostgreSQL, autoinc becomes serial primary key, currency becomes numeric(19,4) with the
    // default padded to four decimals, datetime becomes timestamp(0) and blob becomes bytea.
    EXPECT_EQ(sheets[1].lines, QStringList({
        "create table b_item (",
        "    id serial primary key,",
        "    code char(4) not null,",
        "    price numeric(19,4) default 12.5000,",
        "    rate numeric(5,2) default -1.25,",
        "    made timestamp(0) default '1900-01-01 00:00:00',",
        "    ok boolean default true,",
        "    note text,",
        "    picture bytea,",
        "    unique (code)",
        ");",
    }));
    // Remarks run parallel to lines: the table label, then each column's label, with empty strings
    // for columns without a label and for the unique and closing lines, making 11 entries for 11
    // lines.
    EXPECT_EQ(sheets[1].remarks, QStringList({QStringLiteral("物品"), QStringLiteral("内码"), QStringLiteral("代码"),
                                              QStringLiteral("单价"), "", "", "", "", "", "", ""}));
    EXPECT_EQ(sheets[0].lines.mid(1, 4), QStringList({"    a varchar(10) not null default 'it''s',",
                                                      "    b integer not null,", "    when_done date,",
                                                      "    at_time time,"}));
    // From index 7 on: ratio is the eighth line after create, a, b, when_done, at_time, small and
    // big, and the index statement follows the closing ");".
    EXPECT_EQ(sheets[0].lines.mid(7), QStringList({"    ratio double precision,", "    primary key (a, b),",
                                                   "    unique (b, a)", ");",
                                                   "create index a_link_ix1 on a_link (when_done);"}));
    // text() ends each line with a carriage return; the view's select lines lose their indentation
    // and the last one gains the semicolon.
    EXPECT_EQ(sheets[2].text(), QStringLiteral("create view z_item_view as\rselect i.code, l.a\r"
                                               "from b_item i, a_link l\rwhere l.b = i.id;\r"));
    EXPECT_EQ(sheets[2].lines.size(), sheets[2].remarks.size());
}

// In name order, a_zz_view would run before table zz, which it selects from, so building the
// sheets throws and names both objects.
TEST(SchemaParser, ViewThatWouldRunBeforeItsTableIsRefused)
{
    const Schema s = Schema::parse(QStringLiteral("table zz\n    a int\nview a_zz_view\n    select a from zz\n"));
    try {
        s.postgresSheets();
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains("a_zz_view uses zz")) << e.text().toStdString();
    }
    EXPECT_NO_THROW(s.sqliteScript());  // one script in file order: views come last
}

// The second argument to parse is the file name used in the prefix. Each error points at the
// offending line, for example the second definition of a table, or the table line itself when the
// table has no columns. These cases also fix limits: varchar lengths run from 1 to 4000, names
// hold at most 30 characters and must be lower case, decimal scale may not exceed precision, and
// currency defaults have at most four decimals.
TEST(SchemaParser, BadInputNamesTheLine)
{
    const struct {
        const char *text;
        int line;
        const char *fragment;
    } cases[] = {
        {"table t\n    a varchr(3)\n", 2, "unknown type 'varchr'"},
        {"table t\n    a varchar\n", 2, "expected '('"},
        {"table t\n    a varchar(0)\n", 2, "not between 1 and 4000"},
        {"table t\n    a decimal(4,5)\n", 2, "not a valid precision"},
        {"table t\n    a int\n    a int\n", 3, "defined twice"},
        {"table t\n    a int\n\ntable t\n    b int\n", 4, "'t' is defined twice"},
        {"table t\n    a int\n    primary key (b)\n", 3, "unknown column b"},
        {"table t\n    a int primary key\n    b int primary key\n", 3, "primary key (a, b)"},
        {"table t\n    a int primary key\n    primary key (a)\n", 3, "another one"},
        {"table t\n    a int default 'x'\n", 2, "is not an integer"},
        {"table t\n    a currency default 1.23456\n", 2, "at most four decimals"},
        {"table t\n    a datetime default '2004-13-01'\n", 2, "is not a date"},
        {"table t\n    a varchar(2) default 'abc'\n", 2, "longer than 2"},
        {"table t\n    a int default 1 default 2\n", 2, "two defaults"},
        {"table t\n    a int not\n", 2, "expected null"},
        {"table t\n    a int \"label\" unique\n", 2, "after the label"},
        {"table t\n    a varchar(3) default 'abc\n", 2, "not closed"},
        {"table t\n    a int \"label\n", 2, "label not closed"},
        {"table t\n    a int @\n", 2, "unexpected character '@'"},
        {"table T\n    a int\n", 1, "lower case"},
        {"table t\n    user int\n", 2, "reserved word"},
        {"table t\n    abcdefghijabcdefghijabcdefghijx int\n", 2, "longer than 30"},
        {"table t\n\n", 1, "no columns"},
        {"    a int\n", 1, "outside a table or view"},
        {"tabel t\n", 1, "expected table or view"},
        {"view v_view\ntable t\n    a int\n", 1, "no select statement"},
        {"table t\n    a autoinc\n    b int\n    primary key (a, b)\n", 4, "another one"},
        {"table t\n    a int\n    b autoinc default 1\n", 3, "cannot have a default"},
        {"table t\n    a int\n    index (a, a)\n", 3, "names a twice"},
    };
    // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining cases.
    for (const auto &c : cases) {
        try {
            Schema::parse(QString::fromUtf8(c.text), "x.schema");
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const Error &e) {
            const QString prefix = QStringLiteral("x.schema:%1: ").arg(c.line);
            EXPECT_TRUE(e.text().startsWith(prefix)) << e.text().toStdString() << " / " << c.text;
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.fragment))) << e.text().toStdString();
        }
    }
}

TEST(SchemaParser, LiteralsBecomeTypedValues)
{
    // Parses a one-column table of the given type and converts the literal with that column's
    // rules.
    const auto value = [](const char *type, Literal literal) {
        const Schema s = Schema::parse(QStringLiteral("table t\n    c %1\n").arg(type));
        return schema::columnValue(s.tables()[0].columns[0], literal);
    };
    const Literal text{Literal::Text, QStringLiteral("整车库")};
    EXPECT_EQ(value("varchar(5)", text), QVariant(QStringLiteral("整车库")));
    EXPECT_EQ(value("int", {Literal::Number, "-42"}), QVariant(-42));
    // An int column yields a plain Int, not a wider integer type.
    EXPECT_EQ(value("int", {Literal::Number, "-42"}).typeId(), QMetaType::Int);
    EXPECT_EQ(value("bigint", {Literal::Number, "200400000000"}), QVariant(qint64(200400000000)));
    EXPECT_DOUBLE_EQ(value("float", {Literal::Number, "0.5"}).toDouble(), 0.5);
    // Currency is scaled by 10000, so 200400000000 becomes 2004000000000000 and -0.05 becomes
    // -500.
    EXPECT_EQ(value("currency", {Literal::Number, "200400000000"}).value<db::Currency>().scaled(),
              qint64(2004000000000000));
    EXPECT_EQ(value("currency", {Literal::Number, "-0.05"}).value<db::Currency>().scaled(), -500);
    EXPECT_EQ(value("datetime", {Literal::Text, "2004-02-03 09:30:12"}),
              QVariant(QDateTime(QDate(2004, 2, 3), QTime(9, 30, 12), Qt::UTC)));  // no time zone, as the engines read them
    // A date-only text reads as midnight, and date-times come back in UTC.
    EXPECT_EQ(value("datetime", {Literal::Text, "1900-01-01"}), QVariant(QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC)));
    EXPECT_EQ(value("date", {Literal::Text, "2004-02-29"}), QVariant(QDate(2004, 2, 29)));
    EXPECT_EQ(value("time", {Literal::Text, "23:59:59"}), QVariant(QTime(23, 59, 59)));
    EXPECT_EQ(value("bool", {Literal::Boolean, "false"}), QVariant(false));
    // A bool accepts a Boolean literal or the number 1; the number 2 is refused below.
    EXPECT_EQ(value("bool", {Literal::Number, "1"}), QVariant(true));
    // A Null literal gives an invalid QVariant, whatever the column type.
    EXPECT_FALSE(value("int", {Literal::Null, {}}).isValid());

    // Scaled by 10000, this value would exceed the largest qint64 (about 9.2 × 10^18).
    EXPECT_THROW(value("currency", {Literal::Number, "999999999999999"}), Error);
    // 40000 is above 32767, the top of the smallint range.
    EXPECT_THROW(value("smallint", {Literal::Number, "40000"}), Error);
    EXPECT_THROW(value("int", {Literal::Number, "1.5"}), Error);
    EXPECT_THROW(value("varchar(5)", {Literal::Number, "01"}), Error);  // codes are texts
    // 2003 is not a leap year, so February 29 is no date, while 2004-02-29 above is.
    EXPECT_THROW(value("date", {Literal::Text, "2003-02-29"}), Error);
    EXPECT_THROW(value("bool", {Literal::Number, "2"}), Error);
}

TEST(SchemaData, ParsesInsertStatements)
{
    // Comments after -- are skipped and keywords ignore case; one statement may list several value
    // tuples, and each tuple becomes a row carrying its own table, column list and line.
    const auto rows = schema::parseData(QStringLiteral(
        "-- comment\n"
        "insert into dm_x (code, name) values\n"
        "    ('01', 'it''s'),   -- trailing\n"
        "    ('02', NULL);\n"
        "INSERT INTO t (a, b, c) VALUES (-1.5, true, '2004-01-01');\n"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].table, "dm_x");
    EXPECT_EQ(rows[0].columns, QStringList({"code", "name"}));
    EXPECT_EQ(rows[0].values, (std::vector<Literal>{{Literal::Text, "01"}, {Literal::Text, "it's"}}));
    EXPECT_EQ(rows[0].line, 3);
    EXPECT_EQ(rows[1].values[1].kind, Literal::Null);
    EXPECT_EQ(rows[1].line, 4);
    EXPECT_EQ(rows[2].values, (std::vector<Literal>{{Literal::Number, "-1.5"}, {Literal::Boolean, "true"},
                                                   {Literal::Text, "2004-01-01"}}));
}

TEST(SchemaData, BadDataNamesTheLine)
{
    const struct {
        const char *text;
        int line;
        const char *fragment;
    } cases[] = {
        {"insert into t (a) values (1)\n", 2, "expected ';'"},
        {"insert into t (a, b)\n values (1);", 2, "1 values for 2 columns"},
        {"\ninsert t (a) values (1);", 2, "expected into"},
        {"insert into t (a) values (x);", 1, "expected a value"},
        {"insert into t (a) values ('x\n');", 1, "not closed"},
    };
    for (const auto &c : cases) {
        try {
            schema::parseData(QString::fromUtf8(c.text), "d.sql");
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("d.sql:%1: ").arg(c.line))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.fragment))) << e.text().toStdString();
        }
    }
}

TEST(SchemaData, CheckFindsRowsThatDoNotFit)
{
    // name is not null and has no default, so every row must give it; n may be omitted because of
    // its default of 0.
    const Schema s = Schema::parse(QStringLiteral(
        "table t\n"
        "    code char(4) primary key\n"
        "    name varchar(3) not null\n"
        "    n int not null default 0\n"));
    const struct {
        const char *data;
        const char *fragment;
    } cases[] = {
        {"insert into u (code) values ('1');", "unknown table u"},
        {"insert into t (code, nam) values ('1', 'a');", "has no column nam"},
        {"insert into t (code, name, code) values ('1', 'a', '2');", "named twice"},
        {"insert into t (code, name) values ('1', 'abcd');", "longer than the 3 characters of name"},
        {"insert into t (code, name, n) values ('1', 'a', 'x');", "is not an integer"},
        {"insert into t (code, name) values ('1', NULL);", "may not be NULL"},
        {"insert into t (code) values ('1');", "column name of table t needs a value"},
        {"insert into t (code, name) values ('1', 'a'), ('1 ', 'b');", "repeats '1'"},
    };
    for (const auto &c : cases) {
        try {
            schema::checkData(s, schema::parseData(QString::fromUtf8(c.data)), "d.sql");
            ADD_FAILURE() << "no error for: " << c.data;
        } catch (const Error &e) {
            EXPECT_TRUE(e.text().startsWith("d.sql:1: ")) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.fragment))) << e.text().toStdString();
        }
    }
    // Two distinct keys with n left to its default pass, and the file name argument may be
    // omitted.
    EXPECT_NO_THROW(schema::checkData(s, schema::parseData("insert into t (code, name) values ('1', 'a'), ('2', 'b');")));
}

}  // namespace
