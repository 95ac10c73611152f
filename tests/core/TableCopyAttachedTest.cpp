// The copy between two SQLite files with the source attached to the destination: chunks
// the engine moves itself, and chunks that go row by row because a value needs
// converting or a row is refused, must end exactly as the copy that reads and inserts
// each row.
#include "TableCopyFixture.h"

#include "platform/SqliteAttached.h"
#include "support/Bytes.h"

using namespace tablecopytest;

namespace {

class CounterAtMessages : public ScriptedUi {
public:
    int showMessage(const QString &text, int flags, const QString &caption) override
    {
        countersAtMessages << (copy ? copy->rowCounter() : -1);
        return ScriptedUi::showMessage(text, flags, caption);
    }
    const TableCopy *copy = nullptr;
    QList<int> countersAtMessages;
};

const QString kColumns = "k INTEGER, s VARCHAR(10), n INTEGER, d DOUBLE, m CURRENCY, dt DATETIME, b BLOB, memo TEXT";
const QString kPlainRow = "'ab', 7, 1.5, 15000, '2004-03-05 14:07:09', x'00ff', 'memo'";

// Values the engine cannot move as they are stored, or that the copy stores otherwise, each
// in a row of kColumns after k.
const QStringList kSpecials = {
    "null, null, null, null, null, null, null",                                   // nulls
    "'  a b \t', 7, 1.5, 15000, '2004-03-05 14:07:09', x'00', ' memo\r\n'",        // blanks to trim
    "'ab', 'x5', 1.5, 15000, '2004-03-05 14:07:09', x'00', 'memo'",                // no number
    "'ab', 3000000000, 1.5, 15000, '2004-03-05 14:07:09', x'00', 'memo'",          // beyond 32 bits
    "'ab', 2.5, 1.5, 15000, '2004-03-05 14:07:09', x'00', 'memo'",                 // a real for an integer
    "'ab', 7, 'x', 15000, '2004-03-05 14:07:09', x'00', 'memo'",                   // no double
    "'ab', 7, 3, 1.23456, '2004-03-05 14:07:09', x'00', 'memo'",                   // money as a real
    "'ab', 7, 1.5, 'abc', '2004-03-05 14:07:09', x'00', 'memo'",                   // money as no number
    "'ab', 7, 1.5, 15000, '2004-03-05', x'00', 'memo'",                            // a date only
    "'ab', 7, 1.5, 15000, '2004-02-30 10:00:00', x'00', 'memo'",                   // no such day
    "'ab', 7, 1.5, 15000, '2004-03-05T14:07:09', x'00', 'memo'",                   // another separator
    "'ab', 7, 1.5, 15000, '2004-03-05 14:07:09.000', x'00', 'memo'",               // no milliseconds
    "'ab', 7, 1.5, 15000, '2004-03-05 14:07:09.250', x'00', 'memo'",               // milliseconds
    "'ab', 7, 1.5, 15000, 38051.5, x'00', 'memo'",                                 // a day number
    "'ab', 7, 1.5, 15000, 'soon', x'00', 'memo'",                                  // no date
    "cast(x'61c3' as text), 7, 1.5, 15000, '2004-03-05 14:07:09', x'00', 'memo'",  // no well-formed UTF-8
    "'ab', 7, 1.5, 15000, '2004-03-05 14:07:09', 'text', 'memo'",                  // a text for a blob
    "'ab', 7, 1.5, 15000, '2004-03-05 14:07:09', x'', x'6d656d6f'",                 // a blob for a text
    "'ab', 7, 1.5, 15000, '0000-01-01 00:00:00', x'00', 'memo'",                   // year 0
};

// Every stored row of a table, with each value's storage class, in rowid order.
QStringList stored(Database &database, const QString &table, const QStringList &columns)
{
    QStringList parts{"rowid"};
    for (const QString &column : columns)
        parts << "typeof(" + column + ") || ':' || quote(" + column + ")";
    QStringList rows;
    for (const auto &row : database.rows("select " + parts.join(", ") + " from " + table + " order by rowid")) {
        QStringList values;
        for (const QVariant &value : row)
            values << value.toString();
        rows << values.join('|');
    }
    return rows;
}

struct Outcome {
    QStringList messages;
    QList<int> countersAtMessages;
    int counter = 0;
    int movedByEngine = 0;
    std::map<QString, QStringList> tables;
};

Outcome copyInto(Database &source, const QString &sourcePath, Database &destination, CopyMember member,
                 bool attached, const QStringList &tables, const std::map<QString, QStringList> &columns,
                 qlonglong rowsWithIndexesInPlace = 262144)
{
    CounterAtMessages ui;
    auto window = ui.openWaitWindow(WaitKind::Progress);
    std::optional<db::sqlite::AttachedFile> attachment;
    if (attached)
        attachment.emplace(destination.connection(), sourcePath, kKey, "copy_source");
    TableCopy copy(source.connection(), destination.connection(), optionsOf(member));
    ui.copy = &copy;
    if (attachment)
        copy.setAttachedSource(attachment->schema(), 3, rowsWithIndexesInPlace);
    copy.run(tables, *window);
    Outcome outcome;
    outcome.messages = ui.messageTexts();
    outcome.countersAtMessages = ui.countersAtMessages;
    outcome.counter = copy.rowCounter();
    outcome.movedByEngine = copy.rowsMovedByEngine();
    for (const QString &table : tables)
        outcome.tables[table] = stored(destination, table, columns.at(table));
    return outcome;
}

// The copy with the file attached ends exactly as the copy row by row: the messages,
// the counter at each, the counter and every stored value with its storage class.
void expectSameEnd(const Outcome &attached, const Outcome &rowByRow)
{
    EXPECT_EQ(attached.messages, rowByRow.messages);
    EXPECT_EQ(attached.countersAtMessages, rowByRow.countersAtMessages);
    EXPECT_EQ(attached.counter, rowByRow.counter);
    EXPECT_EQ(attached.tables, rowByRow.tables);
}

}  // namespace

// Rows of plain values, each fourth one with a value the engine cannot move as it is
// stored (or a row the destination refuses), copied in chunks of three: the messages,
// the counter at each, the counter and every stored value with its storage class are
// those of the copy row by row; the chunks of plain rows went over by the engine. So also
// where the key names the destination's rowids (a failed chunk is undone by its rowids),
// for keys out of the source's rowid order, with the plain index in place or set aside,
// and where a trigger writes elsewhere what a chunk did.
TEST(TableCopyAttached, ChunksEndAsTheCopyRowByRow)
{
    TempDir dir;
    Database source(Kind::Sqlite, dir, "src");
    const QString sourcePath = dir.file("src.mdb");
    source.create("t", kColumns.split(", "));
    // a table whose kinds differ between the two files goes row by row as a whole
    source.create("u", {"k INTEGER", "v VARCHAR(10)"});
    source.create("v", {"k INTEGER", "v VARCHAR(10)"});
    source.connection().beginTransaction();
    int k = 0;
    for (const QString &special : kSpecials) {
        for (int plain = 0; plain < 3; ++plain)
            source.exec("insert into t values (" + QString::number(++k) + ", " + kPlainRow + ")");
        source.exec("insert into t values (" + QString::number(++k) + ", " + special + ")");
    }
    source.exec("insert into t values (1, " + kPlainRow + ")");  // refused: k is unique in the destination
    for (int row = 1; row <= 5; ++row)
        source.exec(QString("insert into u values (%1, '%2')").arg(row).arg(row == 3 ? "x" : QString::number(row)));
    for (const int key : {5, 6, 7, 1, 2, 6, 3, 4, 8, 9, 10, 11})  // 6 twice
        source.exec(QString("insert into v values (%1, 'v%1')").arg(key));
    // a chunk of its own: 0 is left out of the statement, 99 goes in, then is refused row by row
    source.exec("insert into v values (0, 'v0'), (99, 'v0')");
    source.connection().commit();
    const std::map<QString, QStringList> columns = {
        {"t", {"k", "s", "n", "d", "m", "dt", "b", "memo"}}, {"u", {"k", "v"}}, {"v", {"k", "v"}}};

    struct Case {
        QString key;
        CopyMember member;
        qlonglong rowsWithIndexesInPlace;
        bool trigger = false;  // each row inserted into t also writes a row elsewhere
    };
    const std::vector<Case> cases = {
        {"k INTEGER", CopyMember::Import, 1000},
        {"k INTEGER", CopyMember::Backup, 0},
        {"k INTEGER PRIMARY KEY", CopyMember::Import, 0},
        {"k INTEGER PRIMARY KEY", CopyMember::Backup, 1000},
        {"k INTEGER", CopyMember::Import, 1000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(QString("%1, %2, indexes in place up to %3 rows%4")
                                    .arg(c.key, c.member == CopyMember::Import ? "import" : "backup")
                                    .arg(c.rowsWithIndexesInPlace)
                                    .arg(c.trigger ? ", trigger" : "")));
        Outcome outcomes[2];
        QVariant triggered[2];
        for (bool attached : {false, true}) {
            Database destination(Kind::Sqlite, dir,
                                 QString("dst%1%2%3%4%5")
                                     .arg(c.trigger)
                                     .arg(c.key.size())
                                     .arg(int(c.member))
                                     .arg(c.rowsWithIndexesInPlace)
                                     .arg(int(attached)));
            QStringList kinds = kColumns.split(", ");
            kinds[0] = c.key;
            destination.create("t", kinds);
            destination.exec("create unique index t_k on t (k)");
            destination.exec("create index t_s on t (s)");
            destination.create("u", {"k INTEGER", "v INTEGER"});
            destination.create("v", {c.key, "v VARCHAR(10)"});
            destination.exec("create unique index v_v on v (v)");
            destination.exec("insert into t (k) values (-1)");  // emptied first
            destination.exec("create table w (k INTEGER)");
            if (c.trigger)
                destination.exec("create trigger t_w after insert on t begin insert into w values (new.k); end");
            outcomes[attached] = copyInto(source, sourcePath, destination, c.member, attached, {"t", "u", "v"},
                                          columns, c.rowsWithIndexesInPlace);
            triggered[attached] = destination.rows("select group_concat(k) from w").at(0).at(0);
            EXPECT_EQ(destination.rows("select count(*) from sqlite_master where name = 't_s'").at(0).at(0), 1);
            EXPECT_EQ(destination.rows("pragma integrity_check").at(0).at(0).toString(), "ok");
        }
        const Outcome &rowByRow = outcomes[0];
        const Outcome &chunked = outcomes[1];
        expectSameEnd(chunked, rowByRow);
        EXPECT_EQ(triggered[1], triggered[0]);
        EXPECT_GE(rowByRow.messages.size(), 8);
        EXPECT_EQ(rowByRow.movedByEngine, 0);
        EXPECT_GE(chunked.movedByEngine, 3 * 3 + 3);
        EXPECT_LT(chunked.movedByEngine, int(rowByRow.tables.at("t").size() + rowByRow.tables.at("v").size()));
    }
}

// A table of the destination's columns with every value stored as the copy writes it
// goes over whole, its indexes with it; one whose rows the destination refuses, one of
// other columns and one of other kinds go their slower ways after it, and all end as the
// copy row by row does.
TEST(TableCopyAttached, WholeTablesEndAsTheCopyRowByRow)
{
    TempDir dir;
    Database source(Kind::Sqlite, dir, "src");
    const QString sourcePath = dir.file("src.mdb");
    const QStringList kinds = kColumns.split(", ");
    for (const QString table : {"w", "x"})
        source.create(table, kinds);
    source.exec("create unique index w_k on w (k)");
    source.exec("create index w_s on w (s, dt)");
    source.create("y", {"k INTEGER", "s VARCHAR(10)"});
    source.create("u", {"k INTEGER", "v VARCHAR(10)"});
    source.connection().beginTransaction();
    for (int k = 1; k <= 60; ++k) {
        const QString text = QString("'%1'").arg(k % 7);
        source.exec("insert into w values (" + QString::number(k) + ", " + text + ", " + QString::number(k)
                    + ", 0.25, 15000, '2004-03-05 14:07:09.250', x'00ff', null)");
        source.exec("insert into x values (" + QString::number(k % 40) + ", " + kPlainRow + ")");
        source.exec(QString("insert into y values (%1, 'y%1')").arg(k));
        source.exec(QString("insert into u values (%1, '%1')").arg(k));
    }
    source.exec("update w set memo = 'memo'");
    source.connection().commit();
    const std::map<QString, QStringList> columns = {{"w", {"k", "s", "n", "d", "m", "dt", "b", "memo"}},
                                                    {"x", {"k", "s", "n", "d", "m", "dt", "b", "memo"}},
                                                    {"y", {"k", "s"}},
                                                    {"u", {"k", "v"}}};

    Outcome outcomes[2];
    for (bool attached : {false, true}) {
        Database destination(Kind::Sqlite, dir, QString("dst%1").arg(int(attached)));
        for (const QString table : {"w", "x"})
            destination.create(table, kinds);
        destination.exec("create unique index w_k on w (k)");
        destination.exec("create index w_s on w (s, dt)");
        destination.exec("create unique index x_k on x (k)");  // refuses the repeated keys
        destination.create("y", {"s VARCHAR(10)", "k INTEGER"});
        destination.create("u", {"k INTEGER", "v INTEGER"});
        destination.exec("insert into w (k) values (-1)");  // emptied first
        // u, read by the reader, comes between tables that the checks of values decide
        outcomes[attached] = copyInto(source, sourcePath, destination, CopyMember::Import, attached,
                                      {"w", "u", "x", "y"}, columns);
        EXPECT_EQ(destination.rows("pragma integrity_check").at(0).at(0).toString(), "ok");
        EXPECT_EQ(destination.rows("select count(*) from w indexed by w_s where s = '3'").at(0).at(0).toInt(), 9);
    }
    const Outcome &rowByRow = outcomes[0];
    const Outcome &attached = outcomes[1];
    expectSameEnd(attached, rowByRow);
    EXPECT_EQ(rowByRow.messages.size(), 20);  // x's repeated keys
    EXPECT_EQ(rowByRow.counter, 60 + 40 + 60 + 60);
    // w whole; x and y in chunks of three, x's from its first repeated key on row by
    // row; u row by row
    EXPECT_EQ(attached.movedByEngine, 60 + 39 + 60);
}

// A table with a single value that the copy must convert, or that the engine cannot
// move, does not go over whole: it ends as the copy row by row.
TEST(TableCopyAttached, OneValueInAnotherFormKeepsItsTableFromGoingWhole)
{
    TempDir dir;
    Database source(Kind::Sqlite, dir, "src");
    const QString sourcePath = dir.file("src.mdb");
    QStringList tables;
    std::map<QString, QStringList> columns;
    source.connection().beginTransaction();
    for (const QString &special : kSpecials) {
        const QString table = QString("s%1").arg(tables.size());
        source.create(table, kColumns.split(", "));
        for (int k = 1; k <= 4; ++k)
            source.exec(QString("insert into %1 values (%2, %3)").arg(table).arg(k).arg(k == 2 ? special : kPlainRow));
        tables << table;
        columns[table] = {"k", "s", "n", "d", "m", "dt", "b", "memo"};
    }
    source.connection().commit();
    Outcome outcomes[2];
    for (bool attached : {false, true}) {
        Database destination(Kind::Sqlite, dir, QString("dst%1").arg(int(attached)));
        for (const QString &table : tables)
            destination.create(table, kColumns.split(", "));
        outcomes[attached] = copyInto(source, sourcePath, destination, CopyMember::Import, attached, tables, columns);
    }
    EXPECT_EQ(outcomes[1].messages, outcomes[0].messages);
    EXPECT_EQ(outcomes[1].counter, outcomes[0].counter);
    for (const QString &table : tables) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(outcomes[1].tables.at(table), outcomes[0].tables.at(table));
    }
}

// A stop ends the copy after the rows in hand: after the whole table when the table goes
// over whole, after the chunk in hand when it goes in chunks (a column the destination
// lacks keeps it from going whole). Those rows are kept, in order, the next table is not
// touched and the destination is outside any transaction; the counter and the row bar
// say how many went over.
TEST(TableCopyAttached, AStopEndsTheCopyAfterTheRowsInHand)
{
    struct Case {
        const char *name;
        QStringList sourceColumns;
        int rows;
        int stopAtRowBar;  // the row bar's value from which the stop is asked for
        int kept;
    };
    const Case cases[] = {
        {"whole", {"n INTEGER"}, 20000, 1, 20000},
        {"chunks", {"n INTEGER", "note VARCHAR(10)"}, 5000, 300, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Database source(Kind::Sqlite, dir, "src");
        Database destination(Kind::Sqlite, dir, "dst");
        for (const QString table : {"t1", "t2"}) {
            source.create(table, c.sourceColumns);
            destination.create(table, {"n INTEGER"});
        }
        source.fill("t1", c.rows);
        source.fill("t2", 3);
        destination.fill("t2", 1, 100);

        ScriptedUi ui;
        auto window = ui.openWaitWindow(WaitKind::Progress);
        db::sqlite::AttachedFile attached(destination.connection(), dir.file("src.mdb"), kKey, "copy_source");
        TableCopy copy(source.connection(), destination.connection(), optionsOf(CopyMember::Import));
        copy.setAttachedSource(attached.schema(), 100);
        copy.setRefreshInterval(0);
        ui.onProcessEvents = [&] {
            if (window->value(1) >= c.stopAtRowBar)
                copy.requestStop();
        };
        copy.run({"t1", "t2"}, *window);

        EXPECT_EQ(destination.numbers("t1"), range(1, c.kept));
        EXPECT_EQ(copy.rowCounter(), c.kept);
        EXPECT_EQ(copy.rowsMovedByEngine(), c.kept);
        EXPECT_EQ(window->value(1), c.kept);
        EXPECT_EQ(ui.waitWindows.at(0).texts[1].last(), QString("引入数据记录%1条").arg(c.kept));
        EXPECT_EQ(destination.numbers("t2"), QList<int>({100}));
        EXPECT_FALSE(destination.connection().inTransaction());
    }
}

// The attachment lasts as long as its guard, and is refused inside a transaction; a
// wrong key is refused when the file is attached, not at the first copy.
TEST(TableCopyAttached, TheSourceIsAttachedForTheGuardsLifeOnly)
{
    TempDir dir;
    Database source(Kind::Sqlite, dir, "src");
    Database destination(Kind::Sqlite, dir, "dst");
    const auto schemas = [&] {
        QStringList names;
        for (const auto &row : destination.rows("pragma database_list"))
            names << row.at(1).toString();
        return names;
    };
    {
        db::sqlite::AttachedFile attached(destination.connection(), dir.file("src.mdb"), kKey, "copy_source");
        EXPECT_EQ(schemas(), QStringList({"main", "copy_source"}));
    }
    EXPECT_EQ(schemas(), QStringList({"main"}));
    EXPECT_THROW(db::sqlite::AttachedFile(destination.connection(), dir.file("src.mdb"), "wrong key", "copy_source"),
                 Error);
    EXPECT_EQ(schemas(), QStringList({"main"}));
    destination.connection().beginTransaction();
    EXPECT_THROW(db::sqlite::AttachedFile(destination.connection(), dir.file("src.mdb"), kKey, "copy_source"), Error);
    destination.connection().rollback();
    EXPECT_EQ(schemas(), QStringList({"main"}));
}
