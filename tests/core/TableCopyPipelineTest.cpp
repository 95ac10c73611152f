// What running the copy as a reader and a writer on two threads must keep: the order of rows
// and failures, stops, and a source that fails mid-way.
#include "TableCopyFixture.h"

using namespace tablecopytest;

namespace {

// Records the copy's counter at each message, to see it in step with the failures.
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

}  // namespace

// Rows go in in the source's order, and each failure (a value that is no number, a
// duplicate) is reported in its place: the counter at its message is the number of rows
// copied before it, as a copy that reads and writes one row after the other would have
// it. Small hand-over batches and insert batches cut the rows in many places.
TEST_P(TableCopyEngines, RowsAndFailuresKeepTheSourcesOrder)
{
    source->create("t", {"n VARCHAR(10)"});
    destination->exec(destination->kind() == Kind::Sqlite
                          ? "create table t (id INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER)"
                          : "create table t (id SERIAL PRIMARY KEY, n INTEGER)");
    destination->exec("create unique index t_n on t (n)");
    QList<int> expected;
    QList<int> countersAtFailures;
    source->connection().beginTransaction();
    for (int row = 1; row <= 1500; ++row) {
        QString value = QString::number(row);
        if (row % 97 == 0) {
            value = "x" + value;  // not a number
            countersAtFailures << int(expected.size());
        } else if (row % 101 == 0) {
            value = QString::number(row - 1);  // a duplicate of the row before
            countersAtFailures << int(expected.size());
        } else {
            expected << row;
        }
        db::Params params;
        params.set("n", value);
        source->connection().execute("insert into t (n) values (:n)", params);
    }
    source->connection().commit();

    for (int batchRows : {0, 5}) {
        CounterAtMessages ui;
        auto window = ui.openWaitWindow(WaitKind::Progress);
        TableCopy copy(source->connection(), destination->connection(), optionsOf(CopyMember::Import));
        ui.copy = &copy;
        copy.setBatchRows(batchRows);
        copy.setQueue(7, 2);
        copy.run({"t"}, *window);

        EXPECT_EQ(ui.countersAtMessages, countersAtFailures) << batchRows;
        EXPECT_EQ(copy.rowCounter(), expected.size());
        QList<int> inserted;
        for (const auto &row : destination->rows("select n from t order by id"))
            inserted << row.at(0).toInt();
        EXPECT_EQ(inserted, expected) << batchRows;
    }
}

// A stop while the reader waits for room in a full queue: the copy ends with both
// threads done, the rows read so far are in (a prefix of the source, in order) and the
// next table is not touched.
TEST(TableCopy, AStopWhileTheQueueIsFullEndsTheCopyWithTheRowsRead)
{
    TempDir dir;
    Database source(Kind::Sqlite, dir, "src");
    Database destination(Kind::Sqlite, dir, "dst");
    for (const QString table : {"t1", "t2"}) {
        source.create(table, {"n INTEGER"});
        destination.create(table, {"n INTEGER"});
    }
    source.fill("t1", 20000);
    source.fill("t2", 3);
    destination.fill("t2", 1, 100);

    ScriptedUi ui;
    auto window = ui.openWaitWindow(WaitKind::Progress);
    TableCopy copy(source.connection(), destination.connection(), optionsOf(CopyMember::Import));
    copy.setQueue(1, 1);  // the reader is nearly always ahead, waiting for room
    copy.setRefreshInterval(0);
    ui.onProcessEvents = [&] {
        if (window->value(1) >= 100)
            copy.requestStop();
    };
    copy.run({"t1", "t2"}, *window);

    const QList<int> copied = destination.numbers("t1");
    EXPECT_GE(copied.size(), 100);
    EXPECT_LT(copied.size(), 20000);
    EXPECT_EQ(copied, range(1, int(copied.size())));
    EXPECT_EQ(copy.rowCounter(), copied.size());
    EXPECT_EQ(destination.numbers("t2"), QList<int>({100}));
    EXPECT_FALSE(destination.connection().inTransaction());
}

// The source's server connection is cut while a table is read (its backend ended by
// the administrator): the copy ends with the driver's text, that table is rolled back
// and the destination is left as it was, outside any transaction and usable.
TEST(TableCopy, ALostSourceConnectionEndsTheCopyAndUndoesTheTable)
{
    const PgServer *pg = requirePg();
    ASSERT_TRUE(pg);
    for (Kind to : {Kind::Sqlite, Kind::Postgres}) {
        TempDir dir;
        Database source(Kind::Postgres, dir, "src");
        Database destination(to, dir, "dst");
        source.create("t", {"n INTEGER", "note VARCHAR(400)"});
        source.exec("insert into t select g, repeat('摩', 300) from generate_series(1, 30000) g");
        destination.create("t", {"n INTEGER", "note VARCHAR(400)"});
        destination.exec("insert into t (n) values (-1)");
        destination.exec("insert into t (n) values (-2)");
        const int backend = source.rows("select pg_backend_pid()").at(0).at(0).toInt();
        Connection administrator(source.connection().connectionString());
        administrator.open();

        ScriptedUi ui;
        auto window = ui.openWaitWindow(WaitKind::Progress);
        TableCopy copy(source.connection(), destination.connection(), optionsOf(CopyMember::Import));
        copy.setRefreshInterval(0);
        bool cut = false;
        ui.onProcessEvents = [&] {
            if (!cut && window->value(1) > 0) {
                cut = true;
                administrator.execute("select pg_terminate_backend(" + QString::number(backend) + ")");
            }
        };
        try {
            copy.run({"t"}, *window);
            ADD_FAILURE() << "no error";
        } catch (const CopyAborted &e) {
            EXPECT_FALSE(e.text().isEmpty());
        }
        EXPECT_TRUE(cut);
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_FALSE(destination.connection().inTransaction());
        EXPECT_EQ(destination.numbers("t"), QList<int>({-2, -1}));
        destination.exec("insert into t (n) values (-3)");
        EXPECT_EQ(destination.count("t"), 3);
    }
}

namespace {

// A plain file whose table t holds rows 1 to 600, the rows from 301 on with long texts
// whose first overflow page is damaged (which counting the rows does not read): reading
// the table fails after row 300.
void makeDamagedSource(const TempDir &dir, QString &plainFile)
{
    const QString path = dir.file("plain.mdb");
    db::sqlite::createFile(path, QString());  // a plain file, so its pages can be found
    plainFile =
        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Persist Security Info=True;Jet OLEDB:Database Password=";
    {
        Connection plain(plainFile);
        plain.open();
        plain.execute("create table t (n INTEGER, note TEXT)");
        plain.beginTransaction();
        for (int row = 1; row <= 600; ++row) {
            db::Params params;
            params.set("n", row);
            params.set("note", row <= 300 ? QString("short") : QString(10000, QChar('Q')));
            plain.execute("insert into t (n, note) values (:n, :note)", params);
        }
        plain.commit();
        auto pageSize = plain.query("pragma page_size");
        ASSERT_TRUE(pageSize->next());
        const int page = pageSize->value(0).toInt();
        pageSize.reset();
        plain.close();
        // The first overflow page of the long texts: after its 4-byte link, only Qs.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        qint64 found = -1;
        for (qint64 at = 0; at + page <= bytes.size() && found < 0; at += page)
            if (bytes.mid(at + 4, page - 4) == QByteArray(page - 4, 'Q'))
                found = at;
        ASSERT_GE(found, 0);
        file.seek(found);
        file.write(QByteArray("\xff\xff\xff\x7f", 4));  // a link to a page that does not exist
        file.close();
    }
}

}  // namespace

// A damaged page in the middle of a source table: the rows before it were read, then the
// read fails; the copy ends with the engine's text and the table is rolled back.
TEST(TableCopy, ADamagedSourcePageMidwayEndsTheCopyAndUndoesTheTable)
{
    TempDir dir;
    QString plainFile;
    ASSERT_NO_FATAL_FAILURE(makeDamagedSource(dir, plainFile));
    Connection source(plainFile);
    source.open();
    Database destination(Kind::Sqlite, dir, "dst");
    destination.create("t", {"n INTEGER", "note TEXT"});
    destination.fill("t", 2, 900);

    ScriptedUi ui;
    auto window = ui.openWaitWindow(WaitKind::Progress);
    TableCopy copy(source, destination.connection(), optionsOf(CopyMember::Import));
    try {
        copy.run({"t"}, *window);
        ADD_FAILURE() << "no error";
    } catch (const CopyAborted &e) {
        EXPECT_FALSE(e.text().isEmpty());
    }
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_GT(copy.rowCounter(), 0);  // rows went in before the damaged one, and were undone
    EXPECT_FALSE(destination.connection().inTransaction());
    EXPECT_EQ(destination.numbers("t"), QList<int>({900, 901}));
}

// The rows read before a failed read go in before the table is undone, so that a row the
// destination refuses among them is reported, in its place, as a copy that inserts each
// row as it reads it would report it.
TEST(TableCopy, RowsReadBeforeAFailedReadAreReportedBeforeTheTableIsUndone)
{
    TempDir dir;
    QString plainFile;
    ASSERT_NO_FATAL_FAILURE(makeDamagedSource(dir, plainFile));
    Connection source(plainFile);
    source.open();
    Database destination(Kind::Sqlite, dir, "dst");
    destination.exec("create table t (n INTEGER CHECK (n <> 299), note TEXT)");
    destination.fill("t", 2, 900);

    CounterAtMessages ui;
    auto window = ui.openWaitWindow(WaitKind::Progress);
    TableCopy copy(source, destination.connection(), optionsOf(CopyMember::Import));
    ui.copy = &copy;
    try {
        copy.run({"t"}, *window);
        ADD_FAILURE() << "no error";
    } catch (const CopyAborted &e) {
        EXPECT_FALSE(e.text().isEmpty());
    }
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.contains("CHECK constraint failed")) << ui.messages[0].text.toStdString();
    EXPECT_EQ(ui.countersAtMessages, QList<int>({298}));
    EXPECT_EQ(copy.rowCounter(), 299);
    EXPECT_FALSE(destination.connection().inTransaction());
    EXPECT_EQ(destination.numbers("t"), QList<int>({900, 901}));
}
