// The database layer against both real engines: a SQLCipher file and the private
// PostgreSQL server.

#include "platform/ConnectionString.h"
#include "platform/DateTimes.h"
#include "platform/Db.h"
#include "platform/EngineErrors.h"
#include "platform/Error.h"
#include "platform/PgEngine.h"
#include "platform/RecordSet.h"
#include "platform/TextOrder.h"
#include "platform/Utf8Text.h"
#include "support/TestEnv.h"

#include <algorithm>
#include <ctime>
#include <sqlite3.h>
#include <gtest/gtest.h>

using db::Currency;
using db::Engine;
using db::FieldKind;

namespace {

const QString sqliteKinds = QStringLiteral(
    "create table kinds (id integer primary key autoincrement, fixed char(10), wide varchar(20), "
    "memo text, small smallint, num integer, word word, big bigint, flt float, bcd decimal(12,3), "
    "money currency, stamp datetime, day date, clock time, flag boolean, data blob)");
const QString pgKinds = QStringLiteral(
    "create table kinds (id serial primary key, fixed char(10), wide varchar(20), "
    "memo text, small smallint, num integer, word integer, big bigint, flt double precision, bcd numeric(12,3), "
    "money numeric(19,4), stamp timestamp, day date, clock time, flag boolean, data bytea)");

// Fixture run once per engine: each test starts with empty kinds and pairs tables on an open
// connection, so column indexes and row counts in the tests hold on both engines.
class DbEngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // The Postgres database is shared by every test in the process, so its tables are dropped
        // here before being created again; the SQLite file lives in a fresh temporary directory
        // and needs no cleanup.
        if (GetParam() == Engine::Postgres) {
            // Without a reachable server the Postgres instance is skipped, not failed.
            const PgServer *pg = requirePg();
            if (!pg)
                GTEST_SKIP();
            // Function-local static: the database is created by the first Postgres test only and
            // reused by the later ones.
            static QString database = createPgDatabase("dbengine");
            connectionString = connstr::sqlServer(pg->user, pg->password, database, pg->dataSource());
            connection.open(connectionString);
            connection.executeBatch("drop table if exists kinds; drop table if exists pairs");
        } else {
            const QString path = dir.file("kinds.mdb");
            db::sqlite::createFile(path, "secret");
            connectionString = connstr::accessClosed(path, "secret");
            connection.open(connectionString);
        }
        // The two DDL strings declare the same columns in the same order, so each test can read
        // columns by position on either engine.
        connection.execute(GetParam() == Engine::Postgres ? pgKinds : sqliteKinds);
        connection.execute("create table pairs (k varchar(10), v integer)");
    }

    bool pg() const { return GetParam() == Engine::Postgres; }

    int count(const QString &sql, const db::Params &params = {})
    {
        auto cursor = connection.query(sql, params);
        EXPECT_TRUE(cursor->next());
        return cursor->value(0).toInt();
    }

    TempDir dir;
    QString connectionString;
    db::Connection connection;
};

// The declared column types must map to the same field kinds on both engines, except the word
// column, which the Postgres DDL declares as integer.
TEST_P(DbEngineTest, ColumnKindsOfTablesAndResults)
{
    // Listed in table order; the loop compares names and kinds position by position.
    const std::vector<std::pair<QString, FieldKind>> expected = {
        {"id", FieldKind::AutoInc}, {"fixed", FieldKind::FixedText}, {"wide", FieldKind::WideText},
        {"memo", FieldKind::Memo}, {"small", FieldKind::SmallInt}, {"num", FieldKind::Integer},
        {"word", pg() ? FieldKind::Integer : FieldKind::Word}, {"big", FieldKind::LargeInt},
        {"flt", FieldKind::Float}, {"bcd", FieldKind::Bcd}, {"money", FieldKind::Currency},
        {"stamp", FieldKind::DateTime}, {"day", FieldKind::Date}, {"clock", FieldKind::Time},
        {"flag", FieldKind::Boolean}, {"data", FieldKind::Blob},
    };
    const auto fields = connection.tableFields("kinds");
    ASSERT_EQ(fields.size(), expected.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].name, expected[i].first);
        EXPECT_EQ(int(fields[i].kind), int(expected[i].second)) << fields[i].name.toStdString();
    }
    // Index 1 is the char(10) column and index 2 the varchar(20) column; their declared lengths
    // come through as sizes.
    EXPECT_EQ(fields[1].size, 10);
    EXPECT_EQ(fields[2].size, 20);

    // Kinds are also reported for a result set's columns, not just for tables: id keeps AutoInc
    // and money keeps Currency even through a query.
    auto cursor = connection.query("select id, wide, money from kinds");
    ASSERT_EQ(cursor->fields().size(), 3u);
    EXPECT_EQ(int(cursor->fields()[0].kind), int(FieldKind::AutoInc));
    EXPECT_EQ(int(cursor->fields()[2].kind), int(FieldKind::Currency));
    // The table is still empty, so the fields are known before any row is read.
    EXPECT_FALSE(cursor->next());

    EXPECT_TRUE(connection.tableNames().contains("kinds"));
    // An unknown table raises Error; it does not return an empty field list.
    EXPECT_THROW(connection.tableFields("nosuch"), Error);
}

TEST_P(DbEngineTest, EveryKindRoundTrips)
{
    // The length is given because the data holds zero bytes: 4 raw bytes + 8 for " binary " + 1
    // trailing zero = 13. Without the length the data would end at the first zero.
    const QByteArray blob("\x00\x01\xff\xfe binary \x00", 13);
    const QDateTime stamp = db::dateTime(QDate(2004, 3, 5), QTime(14, 7, 9));
    // Largest value the type holds: with four decimals, 9223372036854775807 scaled down by 10000.
    const auto money = *Currency::fromString("922337203685477.5807");
    db::Params p;
    // The Chinese text checks that multibyte characters survive in fixed, variable and memo
    // columns.
    p.set("fixed", QStringLiteral("演示"));
    p.set("wide", QStringLiteral("演示帐套，摩托车"));
    p.set("memo", QStringLiteral("长文本\r\n第二行'引号'"));
    p.set("small", -12);
    p.set("num", 2000000000);
    p.set("word", 65535);
    p.set("big", QVariant::fromValue<qint64>(9000000000000000000LL));
    p.set("flt", 0.1);
    p.set("bcd", 123.456);
    p.set("money", QVariant::fromValue(money));
    p.set("stamp", stamp);
    // A leap day checks that date conversion does not normalise or reject it.
    p.set("day", QDate(2004, 2, 29));
    p.set("clock", QTime(23, 59, 58));
    p.set("flag", true);
    p.set("data", blob);
    // A bare CR separates the two lines of the statement; the parameter scan must treat it as
    // whitespace.
    EXPECT_EQ(connection.execute(
                  "insert into kinds (fixed, wide, memo, small, num, word, big, flt, bcd, money, stamp, day, clock, flag, data)\r"
                  " values (:fixed, :wide, :memo, :small, :num, :word, :big, :flt, :bcd, :money, :stamp, :day, :clock, :flag, :data)",
                  p),
              1);
    db::Params nulls;
    connection.execute("insert into kinds (fixed, wide, memo, small, num, word, big, flt, bcd, money, stamp, day, clock, flag, data)"
                       " values (:fixed, :wide, :memo, :small, :num, :word, :big, :flt, :bcd, :money, :stamp, :day, :clock, :flag, :data)",
                       nulls);

    auto cursor = connection.query("select * from kinds order by id");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->value(0).toInt(), 1);
    // The char(10) column pads to its width, so the value is trimmed before comparing.
    EXPECT_EQ(cursor->value(1).toString().trimmed(), QStringLiteral("演示"));
    EXPECT_EQ(cursor->value(2).toString(), QStringLiteral("演示帐套，摩托车"));
    EXPECT_EQ(cursor->value(3).toString(), QStringLiteral("长文本\r\n第二行'引号'"));
    EXPECT_EQ(cursor->value(4).typeId(), QMetaType::Int);
    EXPECT_EQ(cursor->value(4).toInt(), -12);
    EXPECT_EQ(cursor->value(5).toInt(), 2000000000);
    EXPECT_EQ(cursor->value(6).toInt(), 65535);
    EXPECT_EQ(cursor->value(7).typeId(), QMetaType::LongLong);
    EXPECT_EQ(cursor->value(7).toLongLong(), 9000000000000000000LL);
    // Exact equality: a float column must hold 0.1 bit for bit. The decimal column on the next
    // line only needs to be close.
    EXPECT_EQ(cursor->value(8).toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(cursor->value(9).toDouble(), 123.456);
    // The money column reads back as a Currency variant on both engines, not as a double or
    // string.
    ASSERT_EQ(cursor->value(10).typeId(), qMetaTypeId<Currency>());
    EXPECT_EQ(cursor->value(10).value<Currency>(), money);
    EXPECT_EQ(cursor->value(11).toDateTime(), stamp);
    EXPECT_EQ(cursor->value(11).typeId(), QMetaType::QDateTime);
    EXPECT_EQ(cursor->value(12).toDate(), QDate(2004, 2, 29));
    EXPECT_EQ(cursor->value(12).typeId(), QMetaType::QDate);
    EXPECT_EQ(cursor->value(13).toTime(), QTime(23, 59, 58));
    EXPECT_EQ(cursor->value(14).typeId(), QMetaType::Bool);
    EXPECT_TRUE(cursor->value(14).toBool());
    EXPECT_EQ(cursor->value(15).toByteArray(), blob);
    ASSERT_TRUE(cursor->next());
    // Column 0 is the generated id and is skipped; every other column of the null row must be an
    // invalid QVariant.
    for (int c = 1; c < 16; ++c)
        EXPECT_FALSE(cursor->value(c).isValid()) << c;
    EXPECT_FALSE(cursor->next());
}

// Currency values go in and out as exact four-decimal numbers, including both ends of the range
// and a negative below one unit.
TEST_P(DbEngineTest, CurrencyIsExact)
{
    auto insert = connection.prepare("insert into kinds (num, money) values (:num, :money)");
    const char *values[] = {"0.1", "0.2", "922337203685477.5807", "-922337203685477.5808", "-0.0001"};
    int num = 0;
    for (const char *text : values) {
        insert->bind("num", ++num);
        insert->bind("money", QVariant::fromValue(*Currency::fromString(text)));
        EXPECT_EQ(insert->execute(), 1);
    }
    // whole numbers and doubles bound to a money column arrive as money too
    insert->bind("num", 6);
    // An int and then a double are bound to the money column; both read back as Currency with four
    // decimals (5.0000, 12.0000).
    insert->bind("money", 5);
    insert->execute();
    insert->bind("num", 7);
    insert->bind("money", 12.0);
    insert->execute();

    auto cursor = connection.query("select money from kinds order by num");
    QStringList texts;
    Currency sum;
    while (cursor->next()) {
        const Currency c = cursor->value(0).value<Currency>();
        texts.append(c.toString());
        // Only the first two rows are summed, on scaled integers: 1000 + 2000 = 3000, which is
        // exactly 0.3. Doubles would not give exactly 0.3.
        if (texts.size() <= 2)
            sum = Currency::fromScaled(sum.scaled() + c.scaled());
    }
    EXPECT_EQ(texts, QStringList({"0.1000", "0.2000", "922337203685477.5807", "-922337203685477.5808",
                                  "-0.0001", "5.0000", "12.0000"}));
    EXPECT_EQ(sum, *Currency::fromString("0.3"));

    db::Params p;
    p.set("m", QVariant::fromValue(*Currency::fromString("0.2")));
    // Equality on a money column with a Currency parameter: only the 0.2 row matches.
    EXPECT_EQ(count("select count(*) from kinds where money = :m", p), 1);
    p.set("m", QVariant::fromValue(*Currency::fromString("1")));
    // Rows above 1: the maximum value, 5 and 12, which makes 3.
    EXPECT_EQ(count("select count(*) from kinds where money > :m", p), 3);
}

// Date-time parameters must compare correctly inside the engine, both as full stamps and as bare
// dates.
TEST_P(DbEngineTest, DateTimesCompareInsideSql)
{
    const QDateTime stamps[] = {
        QDateTime(QDate(2003, 12, 4), QTime(23, 59, 59)), QDateTime(QDate(2003, 12, 5), QTime(0, 0)),
        QDateTime(QDate(2003, 12, 5), QTime(9, 30)), QDateTime(QDate(2003, 12, 5), QTime(23, 59, 59)),
        QDateTime(QDate(2003, 12, 6), QTime(0, 0)), QDateTime(QDate(2010, 1, 1), QTime(0, 0)),
        db::nullDate(),
    };
    // Numbered 1 to 7 in array order, so row 7 holds the null date.
    auto insert = connection.prepare("insert into kinds (num, stamp) values (:num, :stamp)");
    int num = 0;
    for (const QDateTime &stamp : stamps) {
        insert->bind("num", ++num);
        insert->bind("stamp", stamp);
        insert->execute();
    }
    db::Params range;
    range.set("s_datetime1", QDateTime(QDate(2003, 12, 5), QTime(0, 0)));
    // The upper bound comes from parsing text rather than a constructor, so both forms of building
    // a QDateTime must bind the same way.
    range.set("s_datetime2", QDateTime::fromString("2003-12-05 23:59:59", "yyyy-MM-dd HH:mm:ss"));
    auto cursor = connection.query(
        "select num, stamp from kinds where stamp>=:s_datetime1 and stamp<=:s_datetime2 order by stamp desc", range);
    QList<int> nums;
    while (cursor->next())
        nums.append(cursor->value(0).toInt());
    EXPECT_EQ(nums, QList<int>({4, 3, 2}));

    // a date alone is midnight of that day
    db::Params day;
    day.set("d", QDate(2003, 12, 6));
    // Below midnight of the next day: rows 1 to 4 plus row 7, whose null date is stored as an
    // early date, which makes 5.
    EXPECT_EQ(count("select count(*) from kinds where stamp < :d", day), 5);
    EXPECT_EQ(count("select count(*) from kinds where stamp between :a and :b",
                    [] {
                        db::Params p;
                        p.set("a", QDate(2003, 12, 5));
                        p.set("b", QDate(2003, 12, 6));
                        return p;
                    }()),
              4);
    auto nullRow = connection.query("select stamp from kinds where num = 7");
    ASSERT_TRUE(nullRow->next());
    // The null date is stored and read back as a real early date-time, not as SQL null.
    EXPECT_EQ(nullRow->value(0).toDateTime(), db::dateTime(QDate(1899, 12, 30), QTime(0, 0)));
}

TEST_P(DbEngineTest, NamedParametersRepeatedAndCrLines)
{
    connection.execute("insert into pairs (k, v) values ('a', 1)");
    connection.execute("insert into pairs (k, v) values ('b', 2)");
    // CR line breaks again. The :n inside the SQL comment is not a parameter, and :N names the
    // same parameter as :n, so one name is reported and one bind feeds both uses: v = 1 or v = 2.
    auto statement = connection.prepare("select k\rfrom pairs\r-- only :n\rwhere v = :n or v = :N + 1\rorder by k");
    EXPECT_EQ(statement->parameterNames(), QStringList({"n"}));
    statement->bind("n", 1);
    auto cursor = statement->query();
    QStringList keys;
    while (cursor->next())
        keys.append(cursor->value(0).toString());
    EXPECT_EQ(keys, QStringList({"a", "b"}));

    db::Params p;
    p.set("k", "b");
    EXPECT_EQ(connection.execute("update pairs\r   set v=:v\r where k=:k", [&] {
        p.set("v", 20);
        return p;
    }()), 1);
    // The query uses only :k; the unused v in p must not cause an error. It returns the updated
    // value 20.
    EXPECT_EQ(count("select v from pairs where k = :k", p), 20);
    if (pg()) {
        db::Params q;
        q.set("x", "41");
        // A Postgres cast written as :: right after a parameter name must not be taken as another
        // parameter.
        EXPECT_EQ(count("select :x::integer + 1", q), 42);
    }
}

// A rollback discards the whole transaction. A savepoint rolled back discards only the work after
// it, and the transaction stays open for later statements.
TEST_P(DbEngineTest, TransactionsAndSavepoints)
{
    EXPECT_FALSE(connection.inTransaction());
    connection.beginTransaction();
    EXPECT_TRUE(connection.inTransaction());
    connection.execute("insert into pairs (k, v) values ('gone', 1)");
    connection.rollback();
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_EQ(count("select count(*) from pairs"), 0);

    connection.beginTransaction();
    connection.execute("insert into pairs (k, v) values ('a', 1)");
    connection.savepoint("row");
    connection.execute("insert into pairs (k, v) values ('b', 2)");
    // Row b is undone, row a stays; the savepoint is then released and its name reused for row c.
    connection.rollbackToSavepoint("row");
    connection.releaseSavepoint("row");
    connection.savepoint("row");
    connection.execute("insert into pairs (k, v) values ('c', 3)");
    connection.releaseSavepoint("row");
    connection.commit();
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_EQ(count("select count(*) from pairs"), 2);
    EXPECT_EQ(count("select count(*) from pairs where k = 'b'"), 0);

    // a failed statement rolled back to its savepoint leaves the rest to commit
    connection.beginTransaction();
    connection.savepoint("row");
    // On Postgres a failed statement blocks the transaction until the rollback to the savepoint on
    // the next line; after it the insert of d and the commit go through.
    EXPECT_THROW(connection.execute("insert into nosuch (k) values ('x')"), Error);
    connection.rollbackToSavepoint("row");
    connection.execute("insert into pairs (k, v) values ('d', 4)");
    connection.commit();
    EXPECT_EQ(count("select count(*) from pairs"), 3);
}

// Error text must include the engine's own message, whether the statement fails at prepare time or
// while rows are fetched.
TEST_P(DbEngineTest, ErrorsCarryTheEngineText)
{
    try {
        connection.query("select * from nosuch");
        FAIL();
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains("nosuch")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(pg() ? "does not exist" : "no such table")) << e.text().toStdString();
    }
    // a query that fails on its first row, not when it is prepared
    try {
        // Both statements prepare without error and fail only when run. The SQLite one computes
        // abs of the smallest 64-bit integer; sqlite_master has rows here, so the error comes on
        // the first step.
        connection.query(pg() ? "select 1 / 0" : "select type, abs(-9223372036854775807 - 1) from sqlite_master");
        FAIL();
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(pg() ? "division by zero" : "integer overflow")) << e.text().toStdString();
    }
    db::Params p;
    p.set("v", "abc");
    // Only Postgres rejects text in an integer column; SQLite stores it as given, so the check
    // runs on Postgres alone.
    if (pg()) {
        EXPECT_THROW(connection.execute("insert into pairs (k, v) values ('x', :v)", p), Error);
    }
    // the connection is still usable
    EXPECT_EQ(count("select count(*) from pairs"), 0);
}

// Texts in the users' order (Chinese by pinyin) wherever the program orders them: its own
// ORDER BY, an order asked of the engine, and in memory. Equal texts keep the order of
// the next key.
TEST_P(DbEngineTest, TextsSortInTheUsersOrder)
{
    // The same text twice (values 2 and 7) checks tie handling; "10" and "9" check that digits
    // sort as text, not by value.
    const std::vector<std::pair<QString, int>> rows = {{"深圳", 1}, {"北京", 2}, {"上海", 3}, {"b", 4}, {"A1", 5},
                                                       {"a10", 6}, {"北京", 7}, {"10", 8}, {"9", 9}};
    for (const auto &[k, v] : rows) {
        db::Params p;
        p.set("k", k);
        p.set("v", v);
        connection.execute("insert into pairs (k, v) values (:k, :v)", p);
    }
    // Digits come first, then Chinese by pinyin, then Latin letters without regard to case. In
    // both lists equal texts keep v ascending: 2 before 7.
    const QStringList ascending = {"10:8", "9:9", "北京:2", "北京:7", "上海:3", "深圳:1", "A1:5", "a10:6", "b:4"};
    const QStringList descending = {"b:4", "a10:6", "A1:5", "深圳:1", "上海:3", "北京:2", "北京:7", "9:9", "10:8"};
    // Reads every loaded row of the data set as "key:value" for comparison.
    const auto listed = [](db::DataSet &set) {
        QStringList list;
        for (int row = 0; row < set.recordCount(); ++row)
            list << set.value(row, 0).toString() + ":" + set.value(row, 1).toString();
        return list;
    };
    struct Case {
        const char *name;
        QString sql;
        // Column name and descending flag; each sort asked of the engine on top of the query's own
        // ORDER BY.
        std::vector<std::pair<QString, bool>> engineOrder;  // none: the query's own
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"own order, text then number", "select k, v from pairs order by k, v", {}, ascending},
        {"own order, qualified and descending", "select pairs.k, pairs.v from pairs order by pairs.k desc, v",
         {}, descending},
        {"own order by number only", "select k, v from pairs order by v desc", {},
         {"9:9", "10:8", "北京:7", "a10:6", "A1:5", "b:4", "上海:3", "北京:2", "深圳:1"}},
        {"engine order, ties by the own order", "select k, v from pairs order by v", {{"k", false}}, ascending},
        {"engine order descending", "select * from pairs order by v", {{"k", true}}, descending},
    };
    // Each case opens a new data set on the shared connection; when engineOrder is given the rows
    // are sorted again through orderOnEngine, and ties must keep the order from the query.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db::DataSet set(&connection);
        set.setCommandText(c.sql);
        set.open();
        if (!c.engineOrder.empty())
            ASSERT_TRUE(set.orderOnEngine(c.engineOrder));
        EXPECT_EQ(listed(set), c.expected);
    }
    QStringList texts;
    for (const auto &[k, v] : rows)
        texts << k;
    // Stable sort, so the two equal texts keep their order; the in-memory compare must give the
    // same order as the SQL cases.
    std::stable_sort(texts.begin(), texts.end(), [](const QString &a, const QString &b) {
        return textorder::compare(a, b) < 0;
    });
    EXPECT_EQ(texts, QStringList({"10", "9", "北京", "北京", "上海", "深圳", "A1", "a10", "b"}));
}

// A cursor stays usable while the same connection runs other statements, and one dropped before
// its end must not block the next.
TEST_P(DbEngineTest, CursorStreamsWhileTheConnectionDoesOtherWork)
{
    auto insert = connection.prepare("insert into pairs (k, v) values (:k, :v)");
    // A single transaction around the 500 inserts; the sum check below is 0 + 1 + ... + 499 =
    // 124750.
    connection.beginTransaction();
    for (int i = 0; i < 500; ++i) {
        insert->bind("k", QString::number(i));
        insert->bind("v", i);
        insert->execute();
    }
    connection.commit();
    auto cursor = connection.query("select v from pairs order by v");
    int seen = 0;
    int sum = 0;
    while (cursor->next()) {
        sum += cursor->value(0).toInt();
        // A second query runs on the same connection while the first cursor still has 490 rows to
        // read; the outer loop must still see every row.
        if (++seen == 10) {  // another statement in the middle of the read
            EXPECT_EQ(count("select count(*) from pairs"), 500);
        }
    }
    EXPECT_EQ(seen, 500);
    EXPECT_EQ(sum, 499 * 500 / 2);

    // a cursor dropped half way does not block the next statement
    auto partial = connection.query("select v from pairs");
    ASSERT_TRUE(partial->next());
    // The cursor is dropped after one row; the next query must still run and see the maximum value
    // 499.
    partial.reset();
    EXPECT_EQ(count("select max(v) from pairs"), 499);
}

// Values given for one execution are bound for it alone: freed afterwards, they are
// never read again (an execution without binding writes nulls), and a wrong count of
// values fails before anything runs.
TEST_P(DbEngineTest, ValuesForOneExecutionAreNotHeldAfterIt)
{
    auto insert = connection.prepare("insert into pairs (k, v) values (:k, :v)");
    for (int i = 0; i < 3; ++i) {
        auto values = std::make_unique<QVariant[]>(2);
        values[0] = QVariant::fromValue(db::Utf8Text{QByteArray("键") + QByteArray::number(i)});
        values[1] = i;
        EXPECT_EQ(insert->executeWith(values.get(), 2), 1);
    }
    if (!pg()) {
        // SQLite only: an execute with no values of its own must write nulls, not values left from
        // the last executeWith.
        EXPECT_EQ(insert->execute(), 1);
        EXPECT_EQ(count("select count(*) from pairs where k is null and v is null"), 1);
    }
    const QVariant one = 1;
    // One value for a statement with two parameters raises Error before anything runs; the count
    // below proves that no fourth matching row was written.
    EXPECT_THROW(insert->executeWith(&one, 1), Error);
    EXPECT_EQ(count("select count(*) from pairs where k in ('键0', '键1', '键2') and v < 3"), 3);
}

TEST_P(DbEngineTest, SchemaChangesReachCachedStatements)
{
    connection.execute("insert into pairs (k, v) values ('a', 1)");
    EXPECT_EQ(connection.query("select * from pairs")->fields().size(), 2u);
    connection.execute("alter table pairs add column w integer");
    auto cursor = connection.query("select * from pairs");
    EXPECT_EQ(cursor->fields().size(), 3u);
    EXPECT_TRUE(cursor->next());
}

TEST_P(DbEngineTest, QuotingForNamesAndValues)
{
    const QString name = connection.quoteIdentifier("a \"b\"");
    connection.execute("create table " + name + " (x varchar(20))");
    connection.execute("insert into " + name + " (x) values (" + connection.quoteLiteral("it's 演示") + ")");
    auto cursor = connection.query("select x from " + name);
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->value(0).toString(), QStringLiteral("it's 演示"));
}


}  // namespace

namespace {

// What an engine's error means goes on a line before the engine's own text, for the
// common cases; other errors keep the engine's text alone.
TEST(EngineErrors, ALineForTheCommonCases)
{
    // Each case builds a message from an engine code and the same text. The expected message is
    // the fixed line, a newline, then the text; when the expected line is empty, the message must
    // be the text alone.
    const QString text = "engine text";
    const std::vector<std::pair<QString, QString>> cases = {
        {engineerror::sqlite(SQLITE_NOTADB, text), "数据库口令不对，或者这个文件不是帐套数据库。"},
        {engineerror::sqlite(SQLITE_FULL, text), "磁盘已满，数据不能写入。"},
        {engineerror::sqlite(SQLITE_BUSY_SNAPSHOT, text), "数据库文件正被另一个程序使用，请稍后再试。"},
        {engineerror::sqlite(SQLITE_CANTOPEN, text), "打不开数据库文件：文件或者它的文件夹不存在，或者没有权限。"},
        {engineerror::sqlite(SQLITE_CONSTRAINT_UNIQUE, text), ""},
        {engineerror::postgres("28P01", text), "数据库服务器拒绝登录：用户名或口令不对。"},
        {engineerror::postgres("3D000", text), "数据库服务器上没有这个数据库。"},
        {engineerror::postgres("53100", text), "数据库服务器的磁盘已满，数据不能写入。"},
        {engineerror::postgres("57P01", text), "与数据库服务器的联接断开了。"},
        {engineerror::postgres("23505", text), ""},
        {engineerror::postgres("", text), ""},
    };
    for (const auto &[message, line] : cases)
        EXPECT_EQ(message, line.isEmpty() ? text : line + "\n" + text);
}

// Without a server the test ends here with no checks run.
TEST(PgConnection, LoginFailuresCarryTheServerText)
{
    const PgServer *pg = requirePg();
    if (!pg)
        return;
    db::Connection connection;
    try {
        connection.open(connstr::sqlServer(pg->user, "wrong", "postgres", pg->dataSource()));
        FAIL();
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains("password authentication failed")) << e.text().toStdString();
        EXPECT_TRUE(e.text().startsWith("数据库服务器拒绝联接：用户名或口令不对，或者服务器上没有这个数据库。\n"))
            << e.text().toStdString();
    }
    try {
        connection.open(connstr::sqlServer(pg->user, pg->password, "no_such_db", pg->dataSource()));
        FAIL();
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains("\"no_such_db\" does not exist")) << e.text().toStdString();
        EXPECT_TRUE(e.text().startsWith("数据库服务器拒绝联接：")) << e.text().toStdString();
    }
    try {  // a port nobody listens on
        // A data source given as host, comma, port, pointing at port 1.
        connection.open(connstr::sqlServer(pg->user, pg->password, "postgres", "127.0.0.1,1"));
        FAIL();
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().startsWith("联接不上数据库服务器：服务器名或端口不对、服务器没有运行，或者服务器拒绝了联接。\n"))
            << e.text().toStdString();
    }
    // Each failed open leaves the connection closed, and the same object can then be opened again.
    EXPECT_FALSE(connection.isOpen());
    // "master" is the server's maintenance database
    connection.open(connstr::sqlServerMaster(pg->user, pg->password, pg->dataSource()));
    auto cursor = connection.query("select current_database()");
    ASSERT_TRUE(cursor->next());
    // The master form connects to the server's postgres database.
    EXPECT_EQ(cursor->value(0).toString(), "postgres");
}

TEST(PgConnection, BulkCopy)
{
    const PgServer *pg = requirePg();
    if (!pg)
        return;
    // The connection string goes to the constructor, so open() is called without arguments.
    db::Connection connection(connstr::sqlServer(pg->user, pg->password, createPgDatabase("copy"), pg->dataSource()));
    connection.open();
    connection.execute("create table t (k varchar(20), n integer, m numeric(19,4), d timestamp, b bytea)");
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < 1000; ++i)
        rows.push_back({QStringLiteral("行\t%1\\").arg(i), i, QVariant::fromValue(db::Currency::fromScaled(i)),
                        QDateTime(QDate(2004, 1, 1), QTime(0, 0)).addSecs(i), QByteArray("\x00\x01", 2)});
    // A final row of nulls in every column; 1000 + 1 = 1001 rows are reported.
    rows.push_back({QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    EXPECT_EQ(db::pgCopyRows(connection, "t", {"k", "n", "m", "d", "b"}, rows), 1001);
    auto cursor = connection.query("select k, n, m, d, b from t where n = 999");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->value(0).toString(), QStringLiteral("行\t999\\"));
    EXPECT_EQ(cursor->value(2).value<db::Currency>(), db::Currency::fromScaled(999));
    // 999 seconds after midnight is 16 minutes 39 seconds.
    EXPECT_EQ(cursor->value(3).toDateTime(), db::dateTime(QDate(2004, 1, 1), QTime(0, 16, 39)));
    EXPECT_EQ(cursor->value(4).toByteArray(), QByteArray("\x00\x01", 2));
}

}  // namespace

namespace {

TEST_P(DbEngineTest, StatementsUnderTheirOwnSavepoint)
{
    // The unique index makes the second insert in the loop fail on the key a, which already
    // exists.
    connection.execute("create unique index pairs_k on pairs (k)");
    db::Params p;
    p.set("k", "a");
    p.set("v", 1);
    // With no transaction open the call still works, and it does not leave one open.
    EXPECT_EQ(connection.executeInSavepoint("insert into pairs (k, v) values (:k, :v)", p), 1);  // no transaction
    connection.beginTransaction();
    for (int i = 0; i < 3; ++i) {
        p.set("k", i == 1 ? QString("a") : QString("k%1").arg(i));  // the second one breaks the index
        p.set("v", i);
        if (i == 1) {
            // The failing insert raises Error, but only its own savepoint is undone: the
            // transaction stays open and the commit keeps a, k0 and k2, which makes 3.
            EXPECT_THROW(connection.executeInSavepoint("insert into pairs (k, v) values (:k, :v)", p), Error);
        } else {
            EXPECT_EQ(connection.executeInSavepoint("insert into pairs (k, v) values (:k, :v)", p), 1);
        }
        EXPECT_TRUE(connection.inTransaction());
    }
    connection.commit();
    EXPECT_EQ(count("select count(*) from pairs"), 3);
}

}  // namespace

namespace {

// Runs each DbEngineTest case once per engine, named Sqlite or Postgres in test output.
INSTANTIATE_TEST_SUITE_P(Engines, DbEngineTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto &info) { return info.param == Engine::Sqlite ? "Sqlite" : "Postgres"; });

}  // namespace

namespace {

// Sets the process's time zone while it lives.
class TimeZone {
public:
    // The old value and whether TZ was set are both read before the body overwrites it; tzset
    // makes the C library read the new zone.
    explicit TimeZone(const char *zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZone()
    {
        // Restores the exact earlier state: the old value if TZ was set, otherwise no TZ at all,
        // then tzset again.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

}  // namespace

// Database date-times have no time zone: a time the machine's zone skips (New York's
// spring change, 2026-03-08 02:00 -> 03:00) is read, bound and compared like any other.
TEST_P(DbEngineTest, DateTimesInADaylightSavingGap)
{
    // Stays in effect for the whole test and is restored when the test returns.
    TimeZone newYork("America/New_York");
    const QDateTime local(QDate(2026, 3, 8), QTime(2, 30));
    // Checks that the zone really skips this time: local 02:30 is either invalid or moved.
    // Otherwise the test would prove nothing.
    ASSERT_TRUE(!local.isValid() || local.time() != QTime(2, 30)) << "the zone has no gap here";
    // Written as a literal so the stored value does not depend on how a QDateTime is bound.
    connection.execute("insert into kinds (num, stamp) values (1, '2026-03-08 02:30:00')");
    auto row = connection.query("select stamp from kinds where num = 1");
    ASSERT_TRUE(row->next());
    const QDateTime read = row->value(0).toDateTime();
    // The value read must keep its wall-clock time even though that time does not exist in the
    // process's zone.
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(read.date(), QDate(2026, 3, 8));
    EXPECT_EQ(read.time(), QTime(2, 30));

    db::Params p;
    p.set("s", read);
    connection.execute("insert into kinds (num, stamp) values (2, :s)", p);
    // Binding the value read back must match both the literal row and its copy, so the count is 2.
    EXPECT_EQ(count("select count(*) from kinds where stamp = :s", p), 2);
    auto copy = connection.query("select stamp from kinds where num = 2");
    ASSERT_TRUE(copy->next());
    EXPECT_EQ(copy->value(0).toDateTime().time(), QTime(2, 30));

    // Adding time across the change moves the wall clock by exactly that time.
    db::Params later;
    // Adding 3600 seconds to 02:30 must give 03:30 on the wall clock, with no shift for the
    // change.
    later.set("s", read.addSecs(3600));
    connection.execute("insert into kinds (num, stamp) values (3, :s)", later);
    auto third = connection.query("select stamp from kinds where num = 3");
    ASSERT_TRUE(third->next());
    EXPECT_EQ(third->value(0).toDateTime().time(), QTime(3, 30));
}
