// Times the database layer on the paths the table copy uses: row inserts with a
// savepoint per row inside one transaction, and a streamed read of a large table.
// SQLite always; PostgreSQL when CONSOLE_TEST_PG_* are set (source the env of
// scripts/pg-start). Usage: bench_DbSpeed [rows]

#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "platform/PgEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Prints one aligned result line; the rate is rows × 1000 / ms, so 200000 rows in 4000 ms shows
// 50000 rows/s, and 0 ms prints a rate of 0 instead of dividing by zero.
void report(const char *what, qint64 rows, qint64 ms)
{
    std::printf("%-45s %8lld rows %7lld ms %10.0f rows/s\n", what, (long long)rows, (long long)ms,
                ms ? rows * 1000.0 / double(ms) : 0.0);
}

// Creates the table, then times three phases on it: inserts with an explicit savepoint and release
// around each row, the same inserts through executeInSavepoint, and a read of everything. The
// table has no key, so the second phase adds its ids 0..rows-1 a second time.
void run(db::Connection &c, const char *engine, int rows, const QString &createSql)
{
    c.execute(createSql);
    QElapsedTimer timer;
    timer.start();
    c.beginTransaction();
    for (int i = 0; i < rows; ++i) {
        db::Params p;
        p.set("id", i);
        // Mixes non-ASCII characters with the row number, so row 7 gives 编码7.
        p.set("code", QStringLiteral("编码%1").arg(i));
        p.set("money", QVariant::fromValue(db::Currency::fromScaled(i * 123)));
        // Rows are one second apart from the same start, so row 90 is stamped 90 seconds after it.
        p.set("stamp", QDateTime(QDate(2004, 1, 1), QTime(0, 0)).addSecs(i));
        p.set("note", QStringLiteral("备注 note text"));
        // The savepoint name is reused on every row; it is released before the next row, so only
        // one is open at a time.
        c.savepoint("row");
        c.execute("insert into bench (id, code, money, stamp, note) values (:id, :code, :money, :stamp, :note)", p);
        c.releaseSavepoint("row");
    }
    // One transaction covers all rows, and the commit falls inside the timed span.
    c.commit();
    // The temporary UTF-8 array lives until the end of this full expression, so constData stays
    // valid while report runs.
    report((QString(engine) + " insert, savepoint per row").toUtf8().constData(), rows, timer.elapsed());

    timer.restart();
    c.beginTransaction();
    for (int i = 0; i < rows; ++i) {
        db::Params p;
        p.set("id", i);
        p.set("code", QStringLiteral("编码%1").arg(i));
        p.set("money", QVariant::fromValue(db::Currency::fromScaled(i * 123)));
        p.set("stamp", QDateTime(QDate(2004, 1, 1), QTime(0, 0)).addSecs(i));
        p.set("note", QStringLiteral("备注 note text"));
        // Inserts the same values as the first phase, so the two report lines compare the
        // savepoint and release pair with this single call.
        c.executeInSavepoint("insert into bench (id, code, money, stamp, note) values (:id, :code, :money, :stamp, :note)", p);
    }
    c.commit();
    report((QString(engine) + " insert, executeInSavepoint").toUtf8().constData(), rows, timer.elapsed());

    timer.restart();
    // Reads the rows of both insert phases, so read reaches 2 × rows, for example 400000 with the
    // default.
    auto cursor = c.query("select * from bench");
    qint64 read = 0;
    while (cursor->next()) {
        // Fetches each of the five columns and discards it, so value conversion is part of the
        // read time.
        for (int col = 0; col < 5; ++col)
            cursor->value(col);
        ++read;
    }
    // The cursor is released before the timer is read, so closing it is counted too.
    cursor.reset();
    report((QString(engine) + " streamed read").toUtf8().constData(), read, timer.elapsed());
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi yields 0 for a non-numeric argument, and every loop then does nothing.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.mdb");
    // The same second argument goes to createFile and to accessClosed.
    db::sqlite::createFile(path, "bench");
    db::Connection lite(connstr::accessClosed(path, "bench"));
    lite.open();
    run(lite, "SQLite", rows,
        "create table bench (id integer, code varchar(20), money currency, stamp datetime, note varchar(50))");

    const QString host = qEnvironmentVariable("CONSOLE_TEST_PG_HOST");
    if (host.isEmpty())
        return 0;
    const QString server = host + "," + qEnvironmentVariable("CONSOLE_TEST_PG_PORT");
    const QString user = qEnvironmentVariable("CONSOLE_TEST_PG_USER");
    const QString password = qEnvironmentVariable("CONSOLE_TEST_PG_PASSWORD");
    {
        db::Connection master(connstr::sqlServerMaster(user, password, server));
        master.open();
        master.execute("drop database if exists console_bench");
        master.execute("create database console_bench");
    }
    db::Connection pg(connstr::sqlServer(user, password, "console_bench", server));
    pg.open();
    // PostgreSQL gets a tenth of the rows, 20000 with the default.
    run(pg, "PostgreSQL", rows / 10,
        "create table bench (id integer, code varchar(20), money numeric(19,4), stamp timestamp, note varchar(50))");

    // The rows are built before the timer starts, so only the copy itself is timed.
    std::vector<std::vector<QVariant>> data;
    data.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i)
        data.push_back({i, QStringLiteral("编码%1").arg(i), QVariant::fromValue(db::Currency::fromScaled(i)),
                        QDateTime(QDate(2004, 1, 1), QTime(0, 0)).addSecs(i), QStringLiteral("备注")});
    QElapsedTimer timer;
    timer.start();
    // COPY appends to the rows that run left, so the read below counts rows + 2 × (rows / 10),
    // which is 240000 with the default.
    db::pgCopyRows(pg, "bench", {"id", "code", "money", "stamp", "note"}, data);
    report("PostgreSQL COPY", rows, timer.elapsed());
    timer.restart();
    auto cursor = pg.query("select * from bench");
    qint64 read = 0;
    while (cursor->next()) {
        for (int col = 0; col < 5; ++col)
            cursor->value(col);
        ++read;
    }
    report("PostgreSQL streamed read (after COPY)", read, timer.elapsed());
    // Closes the connection to console_bench before the master connection drops it.
    pg.close();
    db::Connection master(connstr::sqlServerMaster(user, password, server));
    master.open();
    master.execute("drop database if exists console_bench");
    return 0;
}
