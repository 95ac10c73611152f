/*
 * Exercises TableCopy, which copies named tables from a source connection into a destination
 * connection, for each combination of SQLite and Postgres engines and for a few single-engine
 * cases. Each test fills tables through the fixture's Database objects and calls CopyRun::run with
 * one member: Import, Backup or Wizard. It then checks the destination rows, the messages the
 * scripted UI collected, the running row counter, the two progress gauges in record() and the
 * repaint texts. The cases cover column matching, value conversion, rows and tables that fail,
 * transactions, progress reporting, stop requests and the rebuilding of SQLite indexes.
 */
#include "TableCopyFixture.h"
#include "platform/DateTimes.h"

using namespace tablecopytest;

// Every TEST_P below runs four times, once per source/destination engine pair, and pairName gives
// each instance its name.
INSTANTIATE_TEST_SUITE_P(Pairs, TableCopyEngines,
                         ::testing::Values(EnginePair{Kind::Sqlite, Kind::Sqlite},
                                           EnginePair{Kind::Sqlite, Kind::Postgres},
                                           EnginePair{Kind::Postgres, Kind::Sqlite},
                                           EnginePair{Kind::Postgres, Kind::Postgres}),
                         pairName);

TEST_P(TableCopyEngines, MatchesColumnsByExactNameInTheDestinationsOrder)
{
    // Quoting E keeps its capital, so the source has a column whose name differs from the
    // destination's e only in letter case.
    source->create("t", {"a INTEGER", "b VARCHAR(10)", "c VARCHAR(10)", "\"E\" VARCHAR(10)"});
    source->exec("insert into t (a, b, c, \"E\") values (1, 'bee', 'sea', 'eee')");
    // e differs from the source's E only in letter case: no match, it keeps its default too.
    destination->create("t", {"c VARCHAR(10)", "a INTEGER", "d VARCHAR(10) DEFAULT 'dflt'",
                              "e VARCHAR(10) DEFAULT 'dflt'"});
    // This row is gone after the copy, since exactly one row is asserted: the copy replaces the
    // destination's contents and does not append to them.
    destination->exec("insert into t (c, a) values ('old', 99)");

    CopyRun copy;
    // run takes the source, the destination, the member and the table names, and optionally a
    // batch size in rows as its fifth argument.
    copy.run(source->connection(), destination->connection(), CopyMember::Import, {"t"});

    // An empty message list means no table and no row was reported; the last message is streamed
    // only so that a failure explains itself.
    EXPECT_TRUE(copy.ui.messages.empty()) << copy.ui.lastMessage().toStdString();
    const auto rows = destination->rows("select c, a, d, e from t");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), "sea");
    EXPECT_EQ(rows[0][1].toInt(), 1);
    EXPECT_EQ(rows[0][2].toString(), "dflt");
    EXPECT_EQ(rows[0][3].toString(), "dflt");
}

TEST_P(TableCopyEngines, CarriesEveryKindOfValue)
{
    // Each declared type is a different kind of value that the copy has to carry through both
    // engines.
    const QStringList columns = {"n INTEGER", "s SMALLINT", "txt VARCHAR(20)", "memo TEXT", "f DOUBLE",
                                 "money CURRENCY", "at DATETIME", "bin BLOB"};
    source->create("t", columns);
    destination->create("t", columns);
    db::Params params;
    params.set("n", 7);
    params.set("s", 3);
    // This text has leading spaces and a trailing tab, and it arrives without them (see the check
    // on txt). The memo TEXT column keeps its \r\n, so only the VARCHAR value is trimmed.
    params.set("txt", QStringLiteral("  摩托车\t"));
    params.set("memo", QStringLiteral("line one\r\nline two"));
    params.set("f", 2.5);
    params.set("money", QVariant::fromValue(db::Currency::fromScaled(123456)));
    params.set("at", QDateTime(QDate(2004, 3, 5), QTime(14, 7, 9)));
    params.set("bin", QByteArray("\x00\x01\xff", 3));
    source->connection().execute(
        "insert into t (n, s, txt, memo, f, money, at, bin) values (:n, :s, :txt, :memo, :f, :money, :at, :bin)",
        params);
    // Ordering by n puts this row second, so rows[1] is the one whose other columns are all null.
    source->exec("insert into t (n) values (8)");  // every other column null

    CopyRun copy;
    copy.run(source->connection(), destination->connection(), CopyMember::Backup, {"t"});

    EXPECT_TRUE(copy.ui.messages.empty()) << copy.ui.lastMessage().toStdString();
    const auto rows = destination->rows("select n, s, txt, memo, f, money, at, bin from t order by n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toInt(), 7);
    EXPECT_EQ(rows[0][1].toInt(), 3);
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("摩托车"));
    EXPECT_EQ(rows[0][3].toString(), "line one\r\nline two");
    EXPECT_DOUBLE_EQ(rows[0][4].toDouble(), 2.5);
    EXPECT_EQ(rows[0][5].value<db::Currency>(), db::Currency::fromScaled(123456));
    // db::dateTime builds the expected value the same way the library does, so both engines
    // compare equal here.
    EXPECT_EQ(rows[0][6].toDateTime(), db::dateTime(QDate(2004, 3, 5), QTime(14, 7, 9)));
    EXPECT_EQ(rows[0][7].toByteArray(), QByteArray("\x00\x01\xff", 3));
    // Nulls arrive as zero, empty text and the null date; a null blob stays null.
    for (int column = 1; column <= 6; ++column)
        EXPECT_TRUE(rows[1][column].isValid()) << column;
    EXPECT_EQ(rows[1][1].toInt(), 0);
    EXPECT_EQ(rows[1][2].toString(), "");
    EXPECT_EQ(rows[1][3].toString(), "");
    EXPECT_EQ(rows[1][4].toDouble(), 0.0);
    EXPECT_EQ(rows[1][5].value<db::Currency>(), db::Currency());
    EXPECT_EQ(rows[1][6].toDateTime(), db::dateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_FALSE(rows[1][7].isValid());
}

TEST_P(TableCopyEngines, ARowViolatingAUniqueIndexIsReportedOnceAndSkipped)
{
    // Enough rows for several batches; the duplicate sits inside one of them.
    source->create("t", {"n INTEGER"});
    // fill writes consecutive numbers from 1, as the check against range(1, 300) shows.
    source->fill("t", 300);
    // The duplicate 150 is added after the 300 rows, so the source holds 301 rows in total.
    source->exec("insert into t (n) values (150)");
    destination->create("t", {"n INTEGER"});
    // The unique index is what makes the second 150 fail in the destination.
    destination->exec("create unique index t_n on t (n)");

    // The outcome must be the same whatever the batch size: with 1, every row is a batch of its
    // own, and with 7 the duplicate falls inside a batch of seven.
    for (int batchRows : {0, 1, 7}) {
        CopyRun copy;
        copy.run(source->connection(), destination->connection(), CopyMember::Import, {"t"}, batchRows);

        // There is exactly one message per failed row, however many rows share its batch.
        ASSERT_EQ(copy.ui.messages.size(), 1u);
        EXPECT_FALSE(copy.ui.messages[0].text.isEmpty());
        EXPECT_EQ(copy.ui.messages[0].caption, QStringLiteral("系统提示"));
        // The caption and the flags are fixed values that the copy passes to the UI with each row
        // error.
        EXPECT_EQ(copy.ui.messages[0].flags, 48);
        EXPECT_EQ(destination->numbers("t"), range(1, 300));
        // The counter is 300, not 301, because a row that failed is not counted.
        EXPECT_EQ(copy.counter, 300);
    }
}

TEST_P(TableCopyEngines, ATextThatIsNotANumberFailsItsRowOnly)
{
    source->create("t", {"n VARCHAR(10)", "k INTEGER"});
    destination->create("t", {"n INTEGER", "k INTEGER"});
    int k = 0;
    // " 2 " converts to 2 once it is trimmed, while "abc" and "5.5" are both rejected for an
    // INTEGER column.
    for (const char *value : {"1", " 2 ", "abc", "4", "5.5", "6"}) {
        db::Params params;
        params.set("n", QString(value));
        // k numbers the rows 1 to 6, so each source row stays distinct whatever n holds.
        params.set("k", ++k);
        source->connection().execute("insert into t (n, k) values (:n, :k)", params);
    }

    CopyRun copy;
    copy.run(source->connection(), destination->connection(), CopyMember::Backup, {"t"});

    // Each row error carries its own text, quoting the value and ending in a carriage return, and
    // the texts come in the order the rows were read.
    EXPECT_EQ(copy.ui.messageTexts(),
              QStringList({"'abc' is not a valid integer value\r", "'5.5' is not a valid integer value\r"}));
    EXPECT_EQ(destination->numbers("t"), QList<int>({1, 2, 4, 6}));
}

TEST_P(TableCopyEngines, AMissingDestinationTableIsSkipped)
{
    // The destination lacks "gone", so the middle name of the three has nowhere to go.
    for (const QString table : {"t1", "gone", "t2"}) {
        source->create(table, {"n INTEGER"});
        source->fill(table, 3);
    }
    destination->create("t1", {"n INTEGER"});
    destination->create("t2", {"n INTEGER"});

    // The import reports the missing destination table in a message and the backup passes over it
    // silently; both still copy t1 and t2.
    for (CopyMember member : {CopyMember::Import, CopyMember::Backup}) {
        CopyRun copy;
        copy.run(source->connection(), destination->connection(), member, {"t1", "gone", "t2"});
        if (member == CopyMember::Import) {
            ASSERT_EQ(copy.ui.messages.size(), 1u);
            EXPECT_TRUE(copy.ui.messages[0].text.contains("gone")) << copy.ui.messages[0].text.toStdString();
        } else {
            EXPECT_TRUE(copy.ui.messages.empty());
        }
        EXPECT_EQ(destination->numbers("t2"), range(1, 3));
        // 6 is 3 rows from t1 plus 3 rows from t2.
        EXPECT_EQ(copy.counter, 6);
        // The table gauge reaches 3 for the three names, which counts the skipped table too.
        EXPECT_EQ(copy.record().value[0], 3);
    }
}

// The wizard's template may lack a table: reported, emptied, and the rest goes on. For
// the backup and the import a source that cannot be read ends the copy, with the table
// in hand rolled back.
TEST_P(TableCopyEngines, AMissingSourceTableEndsTheBackupAndTheImportButNotTheWizard)
{
    source->create("t2", {"n INTEGER"});
    source->fill("t2", 2);
    for (CopyMember member : {CopyMember::Wizard, CopyMember::Import, CopyMember::Backup}) {
        // The destination tables are made again for each member, so no earlier round's result
        // carries over.
        destination->exec("drop table if exists t1");
        destination->exec("drop table if exists t2");
        destination->create("t1", {"n INTEGER"});
        destination->fill("t1", 5);
        destination->create("t2", {"n INTEGER"});

        CopyRun copy;
        if (member == CopyMember::Wizard) {
            // Wizard names end in '$' and are turned into table names (see WizardTableNames).
            copy.run(source->connection(), destination->connection(), member, {"t1$", "t2$"});
            ASSERT_EQ(copy.ui.messages.size(), 1u);
            // The wizard empties t1, which had 5 rows, even though its source is missing.
            EXPECT_EQ(destination->count("t1"), 0);
            EXPECT_EQ(destination->numbers("t2"), range(1, 2));
            continue;
        }
        try {
            // The backup and the import throw CopyAborted instead of reporting, which is why no
            // message is expected below.
            copy.run(source->connection(), destination->connection(), member, {"t1", "t2"});
            ADD_FAILURE() << "no error";
        } catch (const CopyAborted &e) {
            EXPECT_TRUE(e.text().contains("t1")) << e.text().toStdString();
        }
        EXPECT_TRUE(copy.ui.messages.empty());
        // t1 keeps its 5 rows because the failed table is rolled back; t2 stays empty because the
        // copy never reached it.
        EXPECT_EQ(destination->count("t1"), 5);
        EXPECT_EQ(destination->count("t2"), 0);
        // The copy leaves no transaction open on the destination after it throws.
        EXPECT_FALSE(destination->connection().inTransaction());
    }
}

// The next table is read while the one before it is kept: a source table missing after
// one that copied still ends the backup and the import only at its own turn, with the
// table before it kept whole, and the wizard still reports it and goes on.
TEST_P(TableCopyEngines, ASourceTableMissingAfterOneThatCopiedEndsTheCopyAtItsTurn)
{
    source->create("t1", {"n INTEGER"});
    source->fill("t1", 700);
    source->create("t3", {"n INTEGER"});
    source->fill("t3", 2);
    for (CopyMember member : {CopyMember::Wizard, CopyMember::Import, CopyMember::Backup}) {
        for (const QString table : {"t1", "t2", "t3"}) {
            destination->exec("drop table if exists " + table);
            destination->create(table, {"n INTEGER"});
            // The third argument is the first number to fill with (compare fill("t", 1, 100)
            // giving {100}), so these tables hold 1000 to 1004. That makes it visible when t1 has
            // been replaced by 1 to 700.
            destination->fill(table, 5, 1000);
        }
        CopyRun copy;
        if (member == CopyMember::Wizard) {
            copy.run(source->connection(), destination->connection(), member, {"t1$", "t2$", "t3$"});
            ASSERT_EQ(copy.ui.messages.size(), 1u);
            EXPECT_TRUE(copy.ui.messages[0].text.contains("t2")) << copy.ui.messages[0].text.toStdString();
            EXPECT_EQ(destination->numbers("t3"), range(1, 2));
            // 702 is the 700 rows of t1 plus the 2 rows of t3; the missing t2 adds none.
            EXPECT_EQ(copy.counter, 702);
        } else {
            try {
                copy.run(source->connection(), destination->connection(), member, {"t1", "t2", "t3"});
                ADD_FAILURE() << "no error";
            } catch (const CopyAborted &e) {
                EXPECT_TRUE(e.text().contains("t2")) << e.text().toStdString();
            }
            EXPECT_TRUE(copy.ui.messages.empty());
            // t2 and t3 keep their 5 rows, because the copy ends at t2 before touching either of
            // them.
            EXPECT_EQ(destination->count("t2"), 5);
            EXPECT_EQ(destination->count("t3"), 5);
        }
        EXPECT_EQ(destination->numbers("t1"), range(1, 700));
        EXPECT_FALSE(destination->connection().inTransaction());
    }
}

// Inside the caller's transaction (the import holds one): a failed table is undone to
// its savepoint and the rest goes on in the same transaction, which the caller may
// still undo as a whole.
TEST_P(TableCopyEngines, InsideTheCallersTransactionAFailedTableIsUndoneAndTheRestGoesOn)
{
    for (const QString table : {"t1", "gone", "t2"}) {
        // The primary keys mean a row already in destination t1 would clash unless the table is
        // first emptied.
        source->create(table, {"n INTEGER PRIMARY KEY"});
        source->fill(table, 3);
    }
    destination->create("t1", {"n INTEGER PRIMARY KEY"});
    destination->fill("t1", 1);
    destination->create("t2", {"n INTEGER PRIMARY KEY"});

    Connection &to = destination->connection();
    // The test opens the transaction itself, so the copy runs inside it instead of in one of its
    // own.
    to.beginTransaction();
    CopyRun copy;
    copy.run(source->connection(), to, CopyMember::Import, {"t1", "gone", "t2"});
    ASSERT_EQ(copy.ui.messages.size(), 1u);
    EXPECT_TRUE(copy.ui.messages[0].text.contains("gone")) << copy.ui.messages[0].text.toStdString();
    // The copy neither commits nor ends the caller's transaction, even after a table fails.
    ASSERT_TRUE(to.inTransaction());
    EXPECT_EQ(destination->numbers("t1"), range(1, 3));
    EXPECT_EQ(destination->numbers("t2"), range(1, 3));
    // Rolling back brings back t1's single earlier row and an empty t2, which shows that all of
    // the copy's work was inside the caller's transaction.
    to.rollback();
    EXPECT_EQ(destination->numbers("t1"), range(1, 1));
    EXPECT_EQ(destination->count("t2"), 0);
}

// Texts are carried in the engines' own UTF-8 on their way: what arrives must be what
// decoding each text and converting it for its column gives.
TEST_P(TableCopyEngines, TextsArriveAsConvertedForEachKindOfColumn)
{
    struct Case {
        QString column;
        QString destinationType;
        QString text;  // in the source's text column
        QVariant expected;
    };
    const std::vector<Case> cases = {
        {"padded", "VARCHAR(20)", QStringLiteral(" \t摩托车 配件\x01 "), QStringLiteral("摩托车 配件")},
        {"escapes", "TEXT", QStringLiteral("a\tb\\c\r\nd"), QStringLiteral("a\tb\\c\r\nd")},
        {"blank", "VARCHAR(20)", QStringLiteral("   "), QStringLiteral("")},
        {"money", "CURRENCY", QStringLiteral(" 12.5 "), QVariant::fromValue(db::Currency::fromScaled(125000))},
        {"whole", "INTEGER", QStringLiteral(" 42 "), 42},
        {"real", "DOUBLE", QStringLiteral("2.25"), 2.25},
        {"stamp", "DATETIME", QStringLiteral("2004-3-5 14:07"), db::dateTime(QDate(2004, 3, 5), QTime(14, 7))},
    };
    // n comes first in both tables, so the destination column index + 1 belongs to cases[index].
    QStringList sourceColumns = {"n INTEGER"};
    QStringList destinationColumns = {"n INTEGER"};
    db::Params params;
    params.set("n", 1);
    QStringList names = {"n"};
    QStringList values = {":n"};
    for (const Case &c : cases) {
        sourceColumns << c.column + " VARCHAR(40)";
        destinationColumns << c.column + " " + c.destinationType;
        names << c.column;
        values << ":" + c.column;
        params.set(c.column, c.text);
    }
    source->create("t", sourceColumns);
    destination->create("t", destinationColumns);
    // All cases go into one source row, bound by name.
    source->connection().execute("insert into t (" + names.join(',') + ") values (" + values.join(',') + ")",
                                 params);

    for (CopyMember member : {CopyMember::Backup, CopyMember::Import}) {
        CopyRun copy;
        copy.run(source->connection(), destination->connection(), member, {"t"});

        EXPECT_TRUE(copy.ui.messages.empty()) << copy.ui.lastMessage().toStdString();
        const auto rows = destination->rows("select " + names.join(',') + " from t");
        ASSERT_EQ(rows.size(), 1u);
        for (size_t index = 0; index < cases.size(); ++index) {
            const QVariant &got = rows[0][index + 1];
            const QVariant &expected = cases[index].expected;
            // Currency and date values are compared as their own types; every other expected value
            // is compared through its text, so 42 is compared as "42" and 2.25 as "2.25".
            if (expected.typeId() == qMetaTypeId<db::Currency>())
                EXPECT_EQ(got.value<db::Currency>(), expected.value<db::Currency>()) << cases[index].column.toStdString();
            else if (expected.typeId() == QMetaType::QDateTime)
                EXPECT_EQ(got.toDateTime(), expected.toDateTime()) << cases[index].column.toStdString();
            else
                EXPECT_EQ(got.toString(), expected.toString()) << cases[index].column.toStdString();
        }
    }
}

// A SQLite text that is no well-formed UTF-8 arrives as decoding it gives (each bad
// byte a replacement character), not as its raw bytes.
TEST(TableCopy, ATextThatIsNoWellFormedUtf8ArrivesDecoded)
{
    // The source is SQLite in each round and only the destination engine varies.
    for (Kind to : {Kind::Sqlite, Kind::Postgres}) {
        TempDir dir;
        Database source(Kind::Sqlite, dir, "src");
        Database destination(to, dir, "dst");
        source.create("t", {"txt VARCHAR(20)"});
        destination.create("t", {"txt VARCHAR(20)"});
        // The cast stores these bytes as text as they are, without checking that they are valid
        // UTF-8.
        source.exec("insert into t (txt) values (cast(x'41ff42c0af43' as text))");

        CopyRun copy;
        copy.run(source.connection(), destination.connection(), CopyMember::Import, {"t"});

        EXPECT_TRUE(copy.ui.messages.empty()) << copy.ui.lastMessage().toStdString();
        const auto rows = destination.rows("select txt from t");
        ASSERT_EQ(rows.size(), 1u);
        // The expected value decodes the same bytes with QString::fromUtf8, so the destination
        // must hold exactly what that decoding gives.
        EXPECT_EQ(rows[0][0].toString(), QString::fromUtf8("A\xff" "B\xc0\xaf" "C")) << kindName(to).toStdString();
    }
}

// The backup reads its source inside a transaction of its own (one snapshot): every row
// comes, in order, over several reads of the source, and the source's transaction goes
// on afterwards.
TEST_P(TableCopyEngines, ASourceInsideItsOwnTransactionIsReadWholeAndStaysInIt)
{
    source->create("t", {"n INTEGER"});
    source->fill("t", 2500);
    // id numbers the rows in the order they were inserted, so ordering by it checks that the
    // source order was kept.
    destination->exec(destination->kind() == Kind::Sqlite
                          ? "create table t (id INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER)"
                          : "create table t (id SERIAL PRIMARY KEY, n INTEGER)");

    Connection &from = source->connection();
    // The test opens the transaction on the source, and it is checked to still be open after the
    // backup.
    from.beginTransaction();
    CopyRun copy;
    copy.run(from, destination->connection(), CopyMember::Backup, {"t"});

    EXPECT_TRUE(copy.ui.messages.empty()) << copy.ui.lastMessage().toStdString();
    EXPECT_EQ(copy.counter, 2500);
    QList<int> inserted;
    for (const auto &row : destination->rows("select n from t order by id"))
        inserted << row.at(0).toInt();
    EXPECT_EQ(inserted, range(1, 2500));
    ASSERT_TRUE(from.inTransaction());
    EXPECT_EQ(source->count("t"), 2500);
    // The rollback only ends the test's own source transaction.
    from.rollback();
}

TEST(TableCopy, AnEmptySourceTableEmptiesTheDestination)
{
    TempDir dir;
    Database source(Kind::Sqlite, dir, "src");
    Database destination(Kind::Sqlite, dir, "dst");
    source.create("t", {"n INTEGER"});
    destination.create("t", {"n INTEGER"});
    // The destination holds four rows before the copy.
    destination.fill("t", 4);

    CopyRun copy;
    copy.run(source.connection(), destination.connection(), CopyMember::Import, {"t"});

    EXPECT_EQ(destination.count("t"), 0);
    EXPECT_TRUE(copy.ui.messages.empty());
    // With no rows to copy, the row gauge stays at 0 and no row text is set.
    EXPECT_EQ(copy.record().maximum[1], 0);
    EXPECT_EQ(copy.record().value[1], 0);
    EXPECT_TRUE(copy.record().texts[1].isEmpty());
}

// The window is repainted after each table and, while rows are copied, by time (every
// 50 ms): here after each table only, as the interval never passes.
TEST(TableCopy, CountsRowsOverAllTablesAndRepaintsAfterEachTable)
{
    TempDir dir;
    Database source(Kind::Sqlite, dir, "src");
    Database destination(Kind::Sqlite, dir, "dst");
    for (const QString table : {"t1", "t2"}) {
        source.create(table, {"n INTEGER"});
        destination.create(table, {"n INTEGER"});
    }
    source.fill("t1", 25);
    source.fill("t2", 7);

    struct Case {
        CopyMember member;
        QStringList tables;
        QString lastText;
        QStringList repaints;
    };
    // The wizard's progress text is followed by the running total, as in wizard + "32".
    const QString wizard = QStringLiteral("正在建立系统初始数据，请稍候...");
    const std::vector<Case> cases = {
        {CopyMember::Import, {"t1", "t2"}, "引入数据记录32条", {"引入数据记录25条", "引入数据记录32条"}},
        {CopyMember::Backup, {"t1", "t2"}, "备份记录32条", {"备份记录25条", "备份记录32条"}},
        // The wizard takes worksheet names and skips views (still a table on the gauge).
        {CopyMember::Wizard, {"t1$", "t1view$", "t2$"}, wizard + "32", {wizard + "25", wizard + "25", wizard + "32"}},
    };
    for (const Case &c : cases) {
        for (int batchRows : {0, 1, 4}) {
            CopyRun copy;
            // An hour-long interval keeps timed repaints from firing, so only the repaint after
            // each table is recorded.
            copy.refreshMs = 3600 * 1000;
            copy.run(source.connection(), destination.connection(), c.member, c.tables, batchRows);
            EXPECT_TRUE(copy.ui.messages.empty());
            // The counter runs over all tables: 25 after t1 and 32 after t2, which is what the
            // repaint texts show.
            EXPECT_EQ(copy.counter, 32);
            EXPECT_EQ(copy.record().texts[1].last(), c.lastText);
            EXPECT_EQ(copy.watched.repaintedAt, c.repaints);
            EXPECT_EQ(copy.record().maximum[0], c.tables.size());
            EXPECT_EQ(copy.record().value[0], c.tables.size());
            // The row gauge holds only the last table's rows, 7, so it starts again for each
            // table.
            EXPECT_EQ(copy.record().maximum[1], 7);
            EXPECT_EQ(copy.record().value[1], 7);
            EXPECT_EQ(destination.count("t1"), 25);
            EXPECT_EQ(destination.count("t2"), 7);
        }
    }
}

// With a refresh at every chance, the window shows a counter that only grows and ends at
// the total.
TEST(TableCopy, RepaintsByTimeShowTheCounterInOrder)
{
    TempDir dir;
    Database source(Kind::Sqlite, dir, "src");
    Database destination(Kind::Sqlite, dir, "dst");
    source.create("t", {"n INTEGER"});
    destination.create("t", {"n INTEGER"});
    source.fill("t", 2000);

    CopyRun copy;
    // An interval of 0 lets a timed repaint happen at every chance during the 2000 rows.
    copy.refreshMs = 0;
    copy.run(source.connection(), destination.connection(), CopyMember::Import, {"t"});
    ASSERT_GE(copy.watched.repaintedAt.size(), 2);
    int last = 0;
    for (QString text : copy.watched.repaintedAt) {
        ASSERT_TRUE(text.startsWith(QStringLiteral("引入数据记录")) && text.endsWith(QStringLiteral("条")))
            << text.toStdString();
        // mid(6) drops the six-character prefix and chopped(1) drops the one-character suffix,
        // leaving the count.
        const int counter = text.mid(6).chopped(1).toInt();
        EXPECT_GE(counter, last);
        last = counter;
    }
    EXPECT_EQ(last, 2000);
}

TEST(TableCopy, OtherKindsAreCopiedByTheBackupAndLeftToTheDefaultByTheImport)
{
    TempDir dir;
    Database source(Kind::Sqlite, dir, "src");
    Database destination(Kind::Sqlite, dir, "dst");
    // A BOOLEAN column is a kind the backup copies but the import leaves to the destination's
    // default.
    source.create("t", {"n INTEGER", "flag BOOLEAN"});
    source.exec("insert into t (n, flag) values (1, 1)");
    destination.create("t", {"n INTEGER", "flag BOOLEAN DEFAULT 0"});

    CopyRun backup;
    backup.run(source.connection(), destination.connection(), CopyMember::Backup, {"t"});
    EXPECT_EQ(destination.rows("select flag from t").at(0).at(0).toBool(), true);

    CopyRun import;
    import.run(source.connection(), destination.connection(), CopyMember::Import, {"t"});
    // After the import, flag holds its default 0 instead of the source's 1.
    EXPECT_EQ(destination.rows("select flag from t").at(0).at(0).toBool(), false);

    // Only such columns in common: each row becomes a row of defaults.
    source.create("u", {"flag BOOLEAN"});
    source.exec("insert into u (flag) values (0)");
    source.exec("insert into u (flag) values (0)");
    // The only column in common is of that kind, yet the import still inserts one row per source
    // row, so flag takes its default 1 and note takes 'x'.
    destination.create("u", {"flag BOOLEAN DEFAULT 1", "note VARCHAR(10) DEFAULT 'x'"});
    CopyRun defaults;
    defaults.run(source.connection(), destination.connection(), CopyMember::Import, {"u"});
    EXPECT_TRUE(defaults.ui.messages.empty());
    EXPECT_EQ(destination.count("u"), 2);
    EXPECT_EQ(destination.rows("select flag from u").at(0).at(0).toBool(), true);
}

TEST(TableCopy, TheWizardReportsFailedTablesAndRowsWithTheDriversText)
{
    TempDir dir;
    Database source(Kind::Sqlite, dir, "src");
    Database destination(Kind::Sqlite, dir, "dst");
    source.create("t", {"x INTEGER"});
    source.exec("insert into t (x) values (1)");
    source.exec("insert into t (x) values (2)");
    // With no column in common, every row fails.
    destination.create("t", {"n INTEGER"});  // no column in common: every row fails

    CopyRun copy;
    copy.run(source.connection(), destination.connection(), CopyMember::Wizard, {"t$", "missing$"});

    // The three messages are one for each of the two failed rows plus one for the missing table.
    ASSERT_EQ(copy.ui.messages.size(), 3u);
    EXPECT_EQ(copy.ui.messages[0].text, copy.ui.messages[1].text);
    // Unlike the conversion errors in ATextThatIsNotANumberFailsItsRowOnly, the wizard's row text
    // has no trailing carriage return.
    EXPECT_FALSE(copy.ui.messages[0].text.endsWith('\r'));
    EXPECT_TRUE(copy.ui.messages[2].text.contains("missing"));
    // No row went in, so the counter stays at 0.
    EXPECT_EQ(copy.counter, 0);
}

TEST(TableCopy, AStopRequestEndsTheRunAfterTheRowsInHand)
{
    TempDir dir;
    Database source(Kind::Sqlite, dir, "src");
    Database destination(Kind::Sqlite, dir, "dst");
    for (const QString table : {"t1", "t2"}) {
        source.create(table, {"n INTEGER"});
        source.fill(table, 3);
        destination.create(table, {"n INTEGER"});
        destination.fill(table, 1, 100);
    }

    // This test drives TableCopy directly with a scripted UI instead of through CopyRun.
    ScriptedUi ui;
    auto window = ui.openWaitWindow(WaitKind::Progress);
    TableCopy copy(source.connection(), destination.connection(), optionsOf(CopyMember::Import));
    // The stop is requested the first time events are processed during the run.
    ui.onProcessEvents = [&] { copy.requestStop(); };
    copy.run({"t1", "t2"}, *window);

    // t1 is copied whole, while t2 keeps its single row 100: the stop takes effect after the rows
    // in hand and before the next table.
    EXPECT_EQ(destination.numbers("t1"), range(1, 3));
    EXPECT_EQ(destination.numbers("t2"), QList<int>({100}));
}

TEST(TableCopy, WizardTableNames)
{
    EXPECT_EQ(TableCopy::tableOfWorksheet("dm_abc$"), "dm_abc");
    // A worksheet whose name ends in lowercase "view$" maps to no table, and that is how the
    // wizard skips views.
    EXPECT_EQ(TableCopy::tableOfWorksheet("xyzview$"), "");
    // The check is case sensitive: "View" with a capital V is kept as a table name.
    EXPECT_EQ(TableCopy::tableOfWorksheet("xyzView$"), "xyzView");
    EXPECT_EQ(TableCopy::tableOfWorksheet(""), "");
}

TEST(TableCopy, APostgresBatchThatFailsWhileStreamingIsRedoneRowByRow)
{
    // Without a reachable Postgres server the test returns early and passes.
    if (!requirePg())
        return;
    TempDir dir;
    Database source(Kind::Sqlite, dir, "src");
    Database destination(Kind::Postgres, dir, "dst");
    source.create("t", {"n INTEGER", "note VARCHAR(200)"});
    destination.create("t", {"n INTEGER", "note VARCHAR(200)"});
    destination.exec("create unique index t_n on t (n)");
    // Rows wide enough that each batch goes to the server in several pieces; the
    // duplicates sit early in the first batch and in the middle of the second.
    const QString note = QString(150, QChar(u'摩'));
    // A single transaction around the inserts commits all 4502 source rows at once.
    source.connection().beginTransaction();
    QList<int> numbers;
    for (int n = 1; n <= 4500; ++n) {
        numbers << n;
        // After 100 a second 50 is added, and after 3000 a second 3000, so with batches of 2000
        // one duplicate falls early in the first batch and one in the middle of the second.
        if (n == 100 || n == 3000)
            numbers << (n == 100 ? 50 : 3000);
    }
    for (int n : numbers) {
        db::Params params;
        params.set("n", n);
        params.set("note", note);
        source.connection().execute("insert into t (n, note) values (:n, :note)", params);
    }
    source.connection().commit();

    CopyRun copy;
    copy.run(source.connection(), destination.connection(), CopyMember::Import, {"t"}, 2000);

    // There is one message per duplicate, while all 4500 distinct numbers still arrive and are
    // counted.
    EXPECT_EQ(copy.ui.messages.size(), 2u);
    EXPECT_EQ(destination.numbers("t"), range(1, 4500));
    EXPECT_EQ(copy.counter, 4500);
}

// A SQLite destination's plain indexes are made again after the rows are in, and come
// back as they were when the table is undone; unique ones refuse rows as before.
TEST(TableCopy, PlainIndexesOfASqliteDestinationAreMadeAgainAfterTheRows)
{
    TempDir dir;
    Database source(Kind::Sqlite, dir, "src");
    Database destination(Kind::Sqlite, dir, "dst");
    source.create("t", {"n INTEGER", "s VARCHAR(10)"});
    // This inserts 1 to 300 with s set to 'v' followed by i % 7.
    source.exec("with recursive r(i) as (select 1 union all select i + 1 from r where i < 300) "
                "insert into t select i, 'v' || (i % 7) from r");
    // The second 150 will fail on the destination's unique index.
    source.exec("insert into t values (150, 'dup')");
    for (const QString table : {"t", "gone"}) {
        destination.create(table, {"n INTEGER", "s VARCHAR(10)"});
        destination.exec("create index " + table + "_s on " + table + " (s)");
        // The upper case and the double space check that each index's SQL comes back exactly as
        // written.
        destination.exec("CREATE  INDEX " + table + "_sn ON " + table + " (s, n) WHERE n > 10");
        destination.exec("create unique index " + table + "_n on " + table + " (n)");
    }
    const auto indexes = [&] {
        QStringList all;
        auto cursor = destination.connection().query(
            "select name, sql from sqlite_master where type = 'index' order by name");
        while (cursor->next())
            all << cursor->value(0).toString() + ": " + cursor->value(1).toString();
        return all;
    };
    const QStringList before = indexes();
    // There are three indexes on each of the two tables.
    ASSERT_EQ(before.size(), 6);

    CopyRun copy;
    copy.run(source.connection(), destination.connection(), CopyMember::Import, {"t"});
    ASSERT_EQ(copy.ui.messages.size(), 1u);  // the second 150
    EXPECT_EQ(copy.counter, 300);
    // Both the names and the stored SQL of every index match their state before the copy.
    EXPECT_EQ(indexes(), before);
    // "indexed by t_s" makes SQLite answer through that index; 43 values of i from 1 to 300 have i
    // % 7 == 3.
    auto used = destination.connection().query("select count(*) from t indexed by t_s where s = 'v3'");
    ASSERT_TRUE(used->next());
    EXPECT_EQ(used->value(0).toInt(), 43);
    // The cursor is released here, before the next copy runs on the same connection.
    used.reset();

    // the import ends at a table its source lacks: that table is undone, indexes and all
    CopyRun failed;
    // The source has no table "gone", so the import ends with an error.
    EXPECT_THROW(failed.run(source.connection(), destination.connection(), CopyMember::Import, {"gone"}), Error);
    EXPECT_EQ(indexes(), before);
    // The integrity check reports "ok" once the table has been undone with its indexes.
    auto check = destination.connection().query("pragma integrity_check");
    ASSERT_TRUE(check->next());
    EXPECT_EQ(check->value(0).toString(), "ok");
}
