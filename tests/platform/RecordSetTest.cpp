/*
 * Exercises record sets through an in-memory table and through a query-backed data set. It covers
 * cursor moves with their eof and bof flags, prefix search, and cutting text to a width counted in
 * GBK bytes. It also covers row removal with its signals, and opening, requerying, filtering and
 * sorting rows read from a file made with db::sqlite::createFile. Each test builds its own table,
 * so no test depends on another.
 */
#include "platform/ConnectionString.h"
#include "platform/RecordSet.h"
#include "platform/Error.h"
#include "platform/Gbk.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using db::Field;
using db::FieldKind;

namespace {

TEST(RecordSet, NavigationEofBof)
{
    db::MemTable table;
    table.setFields({{"code", FieldKind::WideText, 10}, {"n", FieldKind::Integer, 0}});
    EXPECT_TRUE(table.isOpen());
    EXPECT_TRUE(table.eof());
    EXPECT_TRUE(table.bof());
    // An empty table is open and at both ends at once, with no current row, so recNo is -1.
    EXPECT_EQ(table.recNo(), -1);
    for (int i = 0; i < 3; ++i)
        table.append({QString("c%1").arg(i), i});
    EXPECT_EQ(table.recNo(), 2);  // an appended row becomes current
    table.first();
    EXPECT_FALSE(table.eof());
    // Moving before the first row sets bof but keeps the first row current, so recNo stays 0; next
    // past the last row does the same at the other end.
    table.prior();
    EXPECT_TRUE(table.bof());
    EXPECT_EQ(table.recNo(), 0);
    table.next();
    table.next();
    // The lookup uses "N" though the field is named "n", because field names match without regard
    // to case.
    EXPECT_EQ(table.value("N").toInt(), 2);
    table.next();
    EXPECT_TRUE(table.eof());
    EXPECT_EQ(table.recNo(), 2);
    table.setRecNo(1);
    EXPECT_EQ(table.text("code"), "c1");
    EXPECT_THROW(table.value("missing"), Error);
}

TEST(RecordSet, LocateByPrefix)
{
    db::MemTable table;
    table.setFields({{"code", FieldKind::WideText, 0}});
    for (const char *code : {"A01", "B01", "b02", "B03"})
        table.append({QString(code)});
    // Without the third argument the prefix is case sensitive, so "b0" skips "B01" and lands on
    // "b02" at row 2; with true it matches "B01" at row 1.
    EXPECT_TRUE(table.locate("code", "b0"));
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_TRUE(table.locate("code", "b0", true));
    EXPECT_EQ(table.recNo(), 1);
    // A failed search leaves the current row where it was.
    EXPECT_FALSE(table.locate("code", "C"));
    EXPECT_EQ(table.recNo(), 1);
}

TEST(MemTable, TextCutToGbkWidthAndRemoval)
{
    db::MemTable table;
    table.setFields({{"name", FieldKind::WideText, 5}, {"note", FieldKind::Memo, 0}});
    int inserted = 0;
    int removed = 0;
    QObject::connect(&table, &db::RecordSet::rowInserted, [&] { ++inserted; });
    QObject::connect(&table, &db::RecordSet::rowRemoved, [&] { ++removed; });
    table.append({QStringLiteral("演示帐套"), QStringLiteral("演示帐套演示帐套")});
    EXPECT_EQ(table.text("name"), QStringLiteral("演示"));  // 4 bytes; a third character needs 6
    EXPECT_EQ(table.text("note"), QStringLiteral("演示帐套演示帐套"));
    table.setValue("name", "abcdefg");
    EXPECT_EQ(table.text("name"), "abcde");
    table.append({"x"});
    table.append({"y"});
    table.setRecNo(1);
    // Removing row 1 of three makes the row after it current, and that row is now at index 1.
    table.removeCurrent();
    EXPECT_EQ(table.text("name"), "y");  // the row that followed
    table.removeCurrent();
    EXPECT_EQ(table.recNo(), 0);  // the new last
    EXPECT_EQ(inserted, 3);
    EXPECT_EQ(removed, 2);
}

TEST(DataSet, OpensRequeriesAndFilters)
{
    TempDir dir;
    const QString path = dir.file("ds.mdb");
    db::sqlite::createFile(path, "k");
    db::Connection connection(connstr::accessClosed(path, "k"));
    connection.open();
    connection.execute("create table t (code varchar(10), n integer)");
    connection.execute("insert into t values ('a', 1)");
    connection.execute("insert into t values ('b', 2)");

    db::DataSet data(&connection);
    data.setCommandText("select code, n from t where n >= :least order by code");
    data.params().set("least", 1);
    int resets = 0;
    QObject::connect(&data, &db::RecordSet::reset, [&] { ++resets; });
    data.open();
    EXPECT_TRUE(data.isOpen());
    EXPECT_EQ(data.recordCount(), 2);
    EXPECT_EQ(data.recNo(), 0);
    EXPECT_EQ(int(data.field("n").kind), int(FieldKind::Integer));
    data.last();
    connection.execute("insert into t values ('c', 3)");
    // Requery reads the rows again and starts at the first one, so the position that last() set is
    // not kept.
    data.requery();
    EXPECT_EQ(data.recordCount(), 3);
    EXPECT_EQ(data.recNo(), 0);

    data.setRowFilter([](const std::vector<Field> &, const std::vector<QVariant> &row) { return row[1].toInt() != 2; });
    data.requery();
    EXPECT_EQ(data.recordCount(), 2);
    // Sorting by n descending puts c (3) before a (1), so the current row a moves from index 0 to
    // index 1.
    data.sortRows([](const auto &a, const auto &b) { return a[1].toInt() > b[1].toInt(); });
    EXPECT_EQ(data.text("code"), "a");  // the current record stays current
    EXPECT_EQ(data.recNo(), 1);
    data.setCommandText("select * from nosuch");
    // A failing query throws and leaves the data set closed.
    EXPECT_THROW(data.requery(), Error);
    EXPECT_FALSE(data.isOpen());
    data.setCommandText("select code, n from t where n >= :least order by code");
    data.open();
    data.close();
    EXPECT_FALSE(data.isOpen());
    EXPECT_EQ(data.recordCount(), 0);
    EXPECT_GE(resets, 4);
}

}  // namespace
