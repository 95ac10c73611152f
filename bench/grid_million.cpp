// A grid over a query of a million-row syslog, beside each engine's own work in the same
// run, on a SQLCipher account file and on a PostgreSQL database (CONSOLE_TEST_PG_*, as
// scripts/pg-start writes them; without them only the file is measured):
//   first screen shown (open, grid painted)      vs  the engine returning the first 100 rows
//   a caption click sorting by 操作内容           vs  the engine's ORDER BY (first 100 rows)
//   a filter of two conditions, first screen      vs  the engine's WHERE, first 100 rows
//                                 and all rows    vs  the engine's WHERE, all rows
//   export of all rows to text (UTF-8, GBK)       vs  the engine's cursor writing the same text
//                                                     (SQLCipher) / psql's \copy, that is
//                                                     COPY TO STDOUT (PostgreSQL)
//   memory of the export: resident at its start and the peak during it
//   peak memory for the first screen: a fresh process of this program opens the grid and
//   shows its first screen only; it reports its peak (VmHWM) before opening the data set
//   and after the first screen.
//
// Usage: bench_grid_million [ROWS]   (runs offscreen)
//        bench_grid_million --first-screen FILE | --first-screen-pg DATABASE   (the child)

#include "BenchUi.h"
#include "grid/RecordFilter.h"
#include "grid/ui/DataGrid.h"
#include "grid/ui/GridOutput.h"
#include "platform/ConnectionString.h"
#include "platform/RecordSet.h"
#include "platform/TableExport.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// A memory figure of /proc/self/status in MB: VmHWM (the peak since the last reset), VmRSS.
double statusMb(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

double peakMb()
{
    return statusMb("VmHWM:");
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void fill(db::Connection &c, int rows, bool postgres)
{
    c.execute(QStringLiteral("create table syslog (id int primary key, user_name varchar(10) default '', "
                             "s_datetime timestamp, s_note varchar(100) default '')"));
    c.execute(QStringLiteral("create index syslog_time on syslog (s_datetime)"));
    const QString n = QString::number(rows);
    if (postgres)
        c.execute(QStringLiteral("insert into syslog select i, '00' || (i % 9 + 1), "
                                 "timestamp '2020-01-01' + i * interval '1 minute', '销售开票 ' || ((i::bigint * 7919) % 1000003) "
                                 "from generate_series(1, %1) i").arg(n));
    else
        c.execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                 "insert into syslog select i, '00' || (i % 9 + 1), "
                                 "datetime('2020-01-01', '+' || i || ' minutes'), '销售开票 ' || ((i * 7919) % 1000003) "
                                 "from n").arg(n));
    if (postgres)
        c.execute(QStringLiteral("analyze syslog"));
}

// Reads up to limit rows (all when 0) of a query; returns the rows read.
int readRows(db::Connection &c, const QString &sql, int limit = 0)
{
    auto cursor = c.query(sql);
    int rows = 0;
    const int columns = int(cursor->fields().size());
    while ((limit == 0 || rows < limit) && cursor->next()) {
        for (int col = 0; col < columns; ++col)
            (void)cursor->value(col);
        ++rows;
    }
    return rows;
}

const QString Columns = QStringLiteral("select id, user_name, s_datetime, s_note from syslog");
const QString ListSql = Columns + QStringLiteral(" order by s_datetime desc");

DataGrid *makeGrid(QWidget &window)
{
    window.resize(1000, 700);
    auto *grid = new DataGrid(&window);
    grid->resize(1000, 700);
    grid->setColumns({{.fieldName = "id", .caption = "编号", .width = 80},
                      {.fieldName = "user_name", .caption = "操作员编号", .width = 80},
                      {.fieldName = "s_datetime", .caption = "操作日期", .width = 160},
                      {.fieldName = "s_note", .caption = "操作内容", .width = 300}});
    window.show();
    QApplication::processEvents();
    return grid;
}

struct FirstScreen {
    double open = 0;    // the data set's first rows read
    double bound = 0;   // and the grid's model, header and columns set up
    double shown = 0;   // and the grid painted
};

FirstScreen showFirstScreen(DataGrid *grid, db::DataSet &list)
{
    QElapsedTimer t;
    t.start();
    list.open();
    FirstScreen times;
    times.open = seconds(t);
    grid->setDataSource(&list);
    times.bound = seconds(t);
    grid->view()->viewport()->repaint();
    QApplication::processEvents();
    times.shown = seconds(t);
    return times;
}

// The child: the first screen of the list and nothing else, with its memory.
int firstScreenOnly(db::Connection &c)
{
    c.open();
    QWidget window;
    DataGrid *grid = makeGrid(window);
    db::DataSet list(&c);
    list.setCommandText(ListSql);
    const double before = peakMb();
    const FirstScreen times = showFirstScreen(grid, list);
    std::printf("%.1f %.1f %d %.4f %.4f %.4f\n", before, peakMb(), list.fetchedCount(), times.open, times.bound,
                times.shown);
    return 0;
}

// Runs the child for the first screen; prints what it measured.
void measureFirstScreenMemory(const char *engine, const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    child.waitForFinished(600000);
    const QList<QByteArray> values = child.readAllStandardOutput().trimmed().split(' ');
    if (values.size() != 6) {
        std::printf("%s: the first-screen process failed\n", engine);
        return;
    }
    std::printf("%s: first screen in a fresh process: peak %s MB before opening the data set, %s MB after "
                "the first screen (%s rows read; data set open %.3f s, grid set up %.3f s, painted %.3f s)\n",
                engine, values[0].constData(), values[1].constData(), values[2].constData(), values[3].toDouble(),
                values[4].toDouble(), values[5].toDouble());
}

// The same dump as psql's \copy writes it: COPY TO STDOUT through libpq.
bool psqlCopy(const QString &sql, const QString &file)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), qEnvironmentVariable("CONSOLE_TEST_PG_HOST"));
    env.insert(QStringLiteral("PGPORT"), qEnvironmentVariable("CONSOLE_TEST_PG_PORT"));
    env.insert(QStringLiteral("PGUSER"), qEnvironmentVariable("CONSOLE_TEST_PG_USER"));
    env.insert(QStringLiteral("PGPASSWORD"), qEnvironmentVariable("CONSOLE_TEST_PG_PASSWORD"));
    env.insert(QStringLiteral("PGDATABASE"), QStringLiteral("bench_grid"));
    QProcess psql;
    psql.setProcessEnvironment(env);
    psql.setProcessChannelMode(QProcess::ForwardedChannels);
    psql.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                        QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"),
                                        QStringLiteral("\\copy (") + sql + QStringLiteral(") to '") + file
                                            + QStringLiteral("'")});
    return psql.waitForFinished(600000) && psql.exitStatus() == QProcess::NormalExit && psql.exitCode() == 0;
}

void measure(const char *engine, db::Connection &c, int rows, bool postgres, const QString &folder,
             const QStringList &firstScreenArguments)
{
    QElapsedTimer t;
    t.start();
    fill(c, rows, postgres);
    std::printf("%s: %d rows made in %.1f s\n", engine, rows, seconds(t));
    measureFirstScreenMemory(engine, firstScreenArguments);
    const QString listSql = ListSql;

    // first screen
    resetPeak();
    QWidget window;
    DataGrid *grid = makeGrid(window);
    db::DataSet list(&c);
    list.setCommandText(listSql);
    const FirstScreen first = showFirstScreen(grid, list);
    const double firstScreen = first.shown;
    const double firstPeak = peakMb();
    t.restart();
    readRows(c, listSql + QStringLiteral(" limit 100"));
    const double engineFirst = seconds(t);
    std::printf("%s: first screen %.3f s (data set open with its first rows %.2f ms, grid set up %.2f ms, %d rows "
                "read, peak %.0f MB); engine first 100 rows %.2f ms\n",
                engine, firstScreen, first.open * 1000, (first.bound - first.open) * 1000, list.fetchedCount(),
                firstPeak, engineFirst * 1000);

    // sort by a column without an index
    t.restart();
    grid->sortByColumn(3, Qt::AscendingOrder);
    grid->view()->viewport()->repaint();
    QApplication::processEvents();
    const double sorted = seconds(t);
    t.restart();
    readRows(c, Columns + QStringLiteral(" order by s_note"), 100);
    const double engineSortCursor = seconds(t);
    t.restart();
    readRows(c, Columns + QStringLiteral(" order by s_note limit 100"));
    const double engineSortLimit = seconds(t);
    std::printf("%s: sort by s_note, first screen %.3f s (%d rows read); engine ORDER BY first 100 rows %.3f s "
                "(with LIMIT 100: %.3f s)\n",
                engine, sorted, list.fetchedCount(), engineSortCursor, engineSortLimit);
    grid->sortByColumn(2, Qt::DescendingOrder);

    // filter with two conditions
    t.restart();
    applyRecordFilter(list, {{"AND", "user_name", "=", "003"}, {"AND", "id", ">", QString::number(rows / 2)}});
    grid->view()->viewport()->repaint();
    QApplication::processEvents();
    const double filterFirst = seconds(t);
    t.restart();
    const int matched = list.recordCount();
    const double filterAll = filterFirst + seconds(t);
    const QString where = QStringLiteral(" where user_name = '003' and id > %1 order by s_datetime desc").arg(rows / 2);
    t.restart();
    readRows(c, Columns + where, 100);
    const double engineWhereFirst = seconds(t);
    t.restart();
    const int engineMatched = readRows(c, Columns + where);
    const double engineWhereAll = seconds(t);
    std::printf("%s: filter of two conditions, first screen %.3f s, all %d rows %.3f s; engine WHERE first 100 rows "
                "%.3f s, all %d rows %.3f s\n",
                engine, filterFirst, matched, filterAll, engineWhereFirst, engineMatched, engineWhereAll);

    // export of all rows to text: the best of three runs of each, ours and the engine's
    const auto best = [](const std::function<void()> &run) {
        double fastest = 0;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer timer;
            timer.start();
            run();
            fastest = i == 0 ? seconds(timer) : std::min(fastest, seconds(timer));
        }
        return fastest;
    };
    list.requery();
    resetPeak();
    const double exportStartMb = statusMb("VmRSS:");
    GridOutput::GridSource source(grid);
    tableexport::Options options;
    options.gbk = false;
    const double exported = best([&] {
        list.requery();
        tableexport::write(tableexport::Format::Text, source, folder + QStringLiteral("/grid.txt"), options);
    });
    const double exportPeak = peakMb();
    // the fixed export's own encoding
    GridOutput::GridSource gbkSource(grid);
    const double exportedGbk = best([&] {
        list.requery();
        tableexport::write(tableexport::Format::Text, gbkSource, folder + QStringLiteral("/grid-gbk.txt"));
    });
    const QString dump = folder + (postgres ? QStringLiteral("/engine-pg.txt") : QStringLiteral("/engine.txt"));
    const double engineDump = best([&] {
        if (postgres) {
            if (!psqlCopy(listSql, dump))
                std::printf("%s: psql's \\copy failed\n", engine);
            return;
        }
        QFile out(dump);
        out.open(QIODevice::WriteOnly);
        auto cursor = c.query(listSql);
        QByteArray line;
        while (cursor->next()) {
            line.clear();
            for (int col = 0; col < 4; ++col) {
                if (col)
                    line += '\t';
                line += cursor->value(col).toString().toUtf8();
            }
            line += "\r\n";
            out.write(line);
        }
    });
    std::printf("%s: export of %d rows to text (best of 3) %.3f s in UTF-8, %.3f s in GBK (%.0f MB at its start, peak %.0f MB, "
                "%d rows held by the grid); engine's own dump %.3f s\n",
                engine, source.knownRowCount(), exported, exportedGbk, exportStartMb, exportPeak,
                list.fetchedCount(), engineDump);
    grid->setDataSource(nullptr);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    BenchUi services;
    setUi(&services);
    const QStringList arguments = QCoreApplication::arguments();
    const QString server = qEnvironmentVariable("CONSOLE_TEST_PG_HOST") + u','
        + qEnvironmentVariable("CONSOLE_TEST_PG_PORT");
    const QString user = qEnvironmentVariable("CONSOLE_TEST_PG_USER");
    const QString password = qEnvironmentVariable("CONSOLE_TEST_PG_PASSWORD");
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--first-screen")) {
        db::Connection file(connstr::accessClosed(arguments[2], QStringLiteral("bench-key")));
        return firstScreenOnly(file);
    }
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--first-screen-pg")) {
        db::Connection pg(connstr::sqlServer(user, password, arguments[2], server));
        return firstScreenOnly(pg);
    }
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;

    QTemporaryDir dir;
    // the PostgreSQL server writes its COPY into the folder too
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    const QString path = dir.filePath(QStringLiteral("log.mdb"));
    db::sqlite::createFile(path, QStringLiteral("bench-key"));
    {
        db::Connection file(connstr::accessClosed(path, QStringLiteral("bench-key")));
        file.open();
        measure("SQLCipher", file, rows, false, dir.path(), {QStringLiteral("--first-screen"), path});
    }

    if (qEnvironmentVariableIsEmpty("CONSOLE_TEST_PG_HOST")) {
        std::printf("PostgreSQL: CONSOLE_TEST_PG_* not set, not measured\n");
        return 0;
    }
    {
        db::Connection master(connstr::sqlServerMaster(user, password, server));
        master.open();
        master.execute(QStringLiteral("drop database if exists bench_grid"));
        master.execute(QStringLiteral("create database bench_grid"));
    }
    {
        db::Connection pg(connstr::sqlServer(user, password, QStringLiteral("bench_grid"), server));
        pg.open();
        measure("PostgreSQL", pg, rows, true, dir.path(),
                {QStringLiteral("--first-screen-pg"), QStringLiteral("bench_grid")});
    }
    db::Connection master(connstr::sqlServerMaster(user, password, server));
    master.open();
    master.execute(QStringLiteral("drop database if exists bench_grid"));
    return 0;
}
