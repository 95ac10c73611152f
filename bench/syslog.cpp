// Speed of the system log window's commands on an account whose syslog holds a million
// rows, beside each engine's own work in the same run:
//   query of a 200 000-row range (the window's list,   vs  the engine's first 100 rows
//   which reads the rows of the first screen)              and its whole result read
//   delete of 10 000 selected records                 vs  DELETE ... WHERE id IN (...)
// on a SQLCipher account file and on a PostgreSQL account database (CONSOLE_TEST_PG_*,
// as scripts/pg-start writes them; without them only the file is measured).
//
// Usage: bench_syslog [ROWS]

#include "BenchUi.h"
#include "core/Schema.h"
#include "core/SchemaInstall.h"
#include "platform/ConnectionString.h"
#include "platform/RecordSet.h"
#include "platform/UiServices.h"
#include "security/SystemLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const QDateTime Start(QDate(2020, 1, 1), QTime(0, 0));

// rows log records, one a minute from Start.
void fill(db::Connection &c, int rows)
{
    c.execute(QStringLiteral("create table syslog (id int primary key, user_name varchar(10) default '', "
                             "s_datetime timestamp, s_note varchar(100) default '')"));
    c.execute(QStringLiteral("create index syslog_time on syslog (s_datetime)"));
    c.execute(QStringLiteral("create table sysuser (user_name char(10) primary key, user_fullname char(20) default '', "
                             "user_password char(10) default '')"));
    for (int u = 1; u <= 9; ++u)
        c.execute(QStringLiteral("insert into sysuser (user_name, user_fullname) values ('00%1', '用户%1')").arg(u));
    c.beginTransaction();
    auto insert = c.prepare(QStringLiteral("insert into syslog (id, user_name, s_datetime, s_note) values (:id, :u, :t, :n)"));
    for (int i = 1; i <= rows; ++i) {
        insert->bind(0, i);
        insert->bind(1, QStringLiteral("00%1").arg(i % 9 + 1));
        insert->bind(2, Start.addSecs(qint64(i) * 60));
        insert->bind(3, QStringLiteral("销售开票 %1").arg(i));
        insert->execute();
    }
    insert.reset();
    c.commit();
}

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

void measure(const char *engine, db::Connection &c, int rows)
{
    QElapsedTimer t;
    t.start();
    fill(c, rows);
    std::printf("%s: %d log rows made in %.1f s\n", engine, rows, seconds(t));

    // A range of 200 000 records (one a minute): the first day of the range and 138 more.
    const int rangeRows = std::min(rows, 200000);
    const QDate first = Start.addSecs(60).date();
    const QDate last = Start.addSecs(qint64(rangeRows) * 60).date().addDays(-1);
    security::SystemLog log(c);
    t.restart();
    log.query(first, last);
    const double window = seconds(t);
    const int firstRead = log.list().fetchedCount();
    t.restart();
    const int listed = log.list().recordCount();
    const double windowAll = window + seconds(t);

    db::Params p;
    p.set(QStringLiteral("a"), QDateTime(first, QTime(0, 0)));
    p.set(QStringLiteral("b"), QDateTime(last, QTime(23, 59, 59)));
    const QString where = QStringLiteral(" from syslog where s_datetime>=:a and s_datetime<=:b order by s_datetime desc");
    t.restart();
    {
        auto firstRows = c.query(QStringLiteral("select id, user_name, s_datetime, s_note") + where
                                 + QStringLiteral(" limit 100"), p);
        while (firstRows->next()) {
        }
    }
    const double engineFirst = seconds(t);
    t.restart();
    int engineRows = 0;
    {
        auto all = c.query(QStringLiteral("select id, user_name, s_datetime, s_note") + where, p);
        while (all->next())
            ++engineRows;
    }
    const double engineAll = seconds(t);
    t.restart();
    {
        auto joined = c.query(QString(log.list().commandText()).replace(QStringLiteral(":s_datetime1"), QStringLiteral(":a"))
                                  .replace(QStringLiteral(":s_datetime2"), QStringLiteral(":b")), p);
        while (joined->next()) {
        }
    }
    std::printf("%s: joined query read by cursor %.3f s\n", engine, seconds(t));
    std::printf("%s: query of %d rows: window list first screen %.3f s (%d rows read), all rows %.3f s; "
                "engine first 100 rows %.3f s, whole result %.3f s (%d rows)\n",
                engine, listed, window, firstRead, windowAll, engineFirst, engineAll, engineRows);

    // Delete 10 000 records: every 10th of the list, as if selected.
    QList<int> selected;
    for (int r = 0; r < listed && selected.size() < 10000; r += 10)
        selected.append(r);
    t.restart();
    log.removeRows(selected);
    const double windowDelete = seconds(t);

    QStringList ids;
    auto next = c.query(QStringLiteral("select id from syslog where id % 10 = 3 order by id limit 10000"));
    while (next->next())
        ids << next->value(0).toString();
    next.reset();
    t.restart();
    c.beginTransaction();
    c.execute(QStringLiteral("delete from syslog where id in (") + ids.join(u',') + u')');
    c.commit();
    const double engineDelete = seconds(t);
    std::printf("%s: delete of %lld records: window %.3f s (with the list re-read); engine DELETE ... IN %.3f s\n",
                engine, qlonglong(selected.size()), windowDelete, engineDelete);
}

}  // namespace

int main(int argc, char **argv)
{
    // As the program does: without TZ glibc re-reads the zone at every date-time read.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    BenchUi services;
    setUi(&services);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.mdb"));
    db::sqlite::createFile(path, QStringLiteral("bench-key"));
    {
        db::Connection file(connstr::accessClosed(path, QStringLiteral("bench-key")));
        file.open();
        measure("SQLCipher", file, rows);
    }

    const QByteArray host = qgetenv("CONSOLE_TEST_PG_HOST");
    if (host.isEmpty()) {
        std::printf("PostgreSQL: CONSOLE_TEST_PG_* not set, not measured\n");
        return 0;
    }
    const QString server = QString::fromUtf8(host) + u',' + QString::fromUtf8(qgetenv("CONSOLE_TEST_PG_PORT"));
    const QString user = QString::fromUtf8(qgetenv("CONSOLE_TEST_PG_USER"));
    const QString password = QString::fromUtf8(qgetenv("CONSOLE_TEST_PG_PASSWORD"));
    {
        db::Connection master(connstr::sqlServerMaster(user, password, server));
        master.open();
        master.execute(QStringLiteral("drop database if exists bench_syslog"));
        master.execute(QStringLiteral("create database bench_syslog"));
    }
    db::Connection pg(connstr::sqlServer(user, password, QStringLiteral("bench_syslog"), server));
    pg.open();
    measure("PostgreSQL", pg, rows);
    pg.close();
    db::Connection master(connstr::sqlServerMaster(user, password, server));
    master.open();
    master.execute(QStringLiteral("drop database if exists bench_syslog"));
    return 0;
}
