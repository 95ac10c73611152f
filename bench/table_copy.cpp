// Speed of the table copy on an account of about a million rows, beside each engine's
// own bulk path measured in the same run:
//   import  SQLCipher file -> SQLCipher file   vs  INSERT ... SELECT from the ATTACHed file
//   import  SQLCipher file -> PostgreSQL       vs  COPY FROM a server-side file
//   backup  PostgreSQL -> SQLCipher file       vs  COPY TO a server-side file and
//                                                  INSERT ... SELECT into a SQLCipher file
// The PostgreSQL server comes from CONSOLE_TEST_PG_* (scripts/pg-start writes them; the
// server must be local, as COPY reads and writes files in its data folder).
//
// Each copy runs twice with a silent wait window and twice with the program's real one
// (the offscreen platform unless QT_QPA_PLATFORM says otherwise), and each bulk path
// twice: in two rounds, the second in the opposite order. The best run of each is
// printed, with the highest growth of the process's peak resident memory over its runs.
// Every measurement starts with the page cache written out.
//
// Usage: bench_table_copy [ROWS [sqlite|backup]]
//   ROWS: the account's size, default 1000000; "sqlite" measures only the copy between
//   two SQLCipher files (no server needed); "backup" only the backup, beside SQLite's
//   INSERT ... SELECT (the server account is filled by one silent import first).

#include "BenchUi.h"
#include "accounts/AccountBackup.h"
#include "accounts/AccountImport.h"
#include "core/TableCopy.h"
#include "core/Schema.h"
#include "core/SchemaInstall.h"
#include "core/TableLists.h"
#include "platform/Db.h"
#include "platform/SqliteAttached.h"
#include "platform/UiServices.h"
#include "shell/ui/WaitWindows.h"

#include <QApplication>
#include <functional>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <random>
#include <unistd.h>

namespace {

const QString kKey = QStringLiteral("bench-key");

struct PgServer {
    QString host = qEnvironmentVariable("CONSOLE_TEST_PG_HOST");
    QString port = qEnvironmentVariable("CONSOLE_TEST_PG_PORT");
    QString user = qEnvironmentVariable("CONSOLE_TEST_PG_USER");
    QString password = qEnvironmentVariable("CONSOLE_TEST_PG_PASSWORD");
    QString dataFolder = qEnvironmentVariable("CONSOLE_TEST_PG_DATA");

    QString connectionString(const QString &database) const
    {
        return "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=" + user + ";Password=" + password
            + ";Initial Catalog=" + database + ";Data Source=" + host + "," + port
            + ";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096";
    }
};

QString sqliteConnectionString(const QString &path)
{
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path
        + ";Persist Security Info=True;Jet OLEDB:Database Password=" + kKey;
}

// Share of the rows per document table; the code and master tables get a few each.
const std::map<QString, double> &documentShares()
{
    static const std::map<QString, double> shares = {
        {"m_mxk", .20},        {"fpk", .12},          {"m_ydmxk", .12},     {"m_tjmxk", .10},
        {"syslog", .10},       {"cw_client_account", .08}, {"m_cwmxk", .06}, {"m_ylykd", .04},
        {"m_yhjhmxd", .03},    {"cw_server_account", .03}, {"yw_server_account", .02},
        {"gcjl", .02},         {"m_mxzlk", .02},      {"fpzlk", .02},       {"m_sfmd", .01},
        {"m_pdb", .01},        {"m_client_salemxk", .01}, {"m_user_arc", .005}, {"m_cwylykd", .005},
    };
    return shares;
}

int rowsFor(const QString &table, qint64 total)
{
    auto found = documentShares().find(table);
    if (found != documentShares().end())
        return int(double(total) * found->second);
    if (table.startsWith("info_") || table.startsWith("m_"))
        return 300;
    return 20;
}

QString base36(qint64 n, int width)
{
    QString text = QString::number(n, 36).toUpper();
    return text.rightJustified(width, '0').right(std::max(width, 1));
}

// Values that look like an account's: texts of mixed Chinese and Latin letters, money,
// dates of a few business years; key columns are made unique from the row number.
class RowMaker {
public:
    QVariant value(const schema::Column &column, qint64 row, bool key)
    {
        using schema::Type;
        const int length = column.length > 0 ? column.length : 20;
        if (key) {
            switch (column.type) {
            case Type::Char:
            case Type::VarChar:
            case Type::Memo:
                return base36(row, std::min(length, 8));
            case Type::Currency:
                return QVariant::fromValue(db::Currency::fromScaled(row * 100));
            case Type::DateTime:
                return QDateTime(QDate(2003, 1, 1), QTime(0, 0)).addSecs(row);
            default:
                return int(row + 1);
            }
        }
        const std::uint32_t r = m_random();
        if (!column.notNull && column.type == Type::DateTime && r % 20 == 0)
            return {};
        switch (column.type) {
        case Type::Char:
            return base36(r % 1000000, length);
        case Type::VarChar:
        case Type::Memo: {
            if (r % 10 == 0)
                return QString();
            static const QString pool = QStringLiteral("摩托车销售公司有限责任嘉陵建设钱江轻骑ABCDEFGHJK0123456789");
            const int size = 1 + int(r / 16 % std::uint32_t(std::min(length, 24)));
            QString text;
            text.reserve(size);
            for (int i = 0; i < size; ++i)
                text += pool[qsizetype(((r >> (i % 16)) + std::uint32_t(i * 7)) % std::uint32_t(pool.size()))];
            return text;
        }
        case Type::SmallInt:
            return int(r % 100);
        case Type::Int:
            return int(r % 100000);
        case Type::Currency:
            return QVariant::fromValue(db::Currency::fromScaled(qint64(r % 5000000) * 100));
        case Type::DateTime:
            return QDateTime(QDate(2003, 1, 1).addDays(r % 1000), QTime(0, 0).addSecs(int(r % 86400)));
        default:
            return {};
        }
    }

private:
    std::mt19937 m_random{20040305};
};

qint64 fillAccount(db::Connection &connection, qint64 total)
{
    RowMaker maker;
    qint64 rows = 0;
    for (const QString &name : tables::accountTables()) {
        const schema::Table *table = schema::Schema::business().table(name);
        if (!table)
            throw Error("no table " + name + " in the business schema");
        QStringList keyColumns = table->primaryKey;
        for (const QStringList &unique : table->uniqueKeys)
            keyColumns += unique;
        QStringList names;
        QStringList parameters;
        for (const schema::Column &column : table->columns) {
            names << column.name;
            parameters << ":" + column.name;
        }
        connection.beginTransaction();
        auto insert = connection.prepare("insert into " + name + " (" + names.join(',') + ") values ("
                                         + parameters.join(',') + ")");
        const int count = rowsFor(name, total);
        for (int row = 0; row < count; ++row) {
            for (size_t index = 0; index < table->columns.size(); ++index) {
                const schema::Column &column = table->columns[index];
                insert->bind(int(index), maker.value(column, row, keyColumns.contains(column.name)));
            }
            insert->execute();
        }
        insert.reset();
        connection.commit();
        rows += count;
    }
    return rows;
}

void newSqliteAccount(db::Connection &connection, const QString &path)
{
    QFile::remove(path);
    db::sqlite::createFile(path, kKey);
    connection.open(sqliteConnectionString(path));
    schema::createTables(connection, schema::Schema::business());
}

void newPgAccount(const PgServer &pg, db::Connection &connection, const QString &database)
{
    db::Connection server(pg.connectionString("postgres"));
    server.open();
    server.execute("drop database if exists " + database);
    server.execute("create database " + database);
    server.close();
    connection.open(pg.connectionString(database));
    schema::createTables(connection, schema::Schema::business());
}

void dropPgDatabase(const PgServer &pg, const QString &database)
{
    db::Connection server(pg.connectionString("postgres"));
    server.open();
    server.execute("drop database if exists " + database);
}

qint64 countRows(db::Connection &connection)
{
    qint64 rows = 0;
    for (const QString &table : tables::accountTables()) {
        auto cursor = connection.query("select count(*) from " + table);
        cursor->next();
        rows += cursor->value(0).toLongLong();
    }
    return rows;
}

struct Result {
    QString what;
    qint64 rows = 0;
    double seconds = 0;
    double cpuSeconds = 0;  // of this process only (not the server's)
    double peakGrowthMb = -1;  // of the peak resident memory; -1 when not measured
    double windowSeconds = 0;  // the copy's thread's processor time in the window and its messages
    double rate() const { return seconds > 0 ? double(rows) / seconds : 0; }
};

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
double statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// Resets the kernel's peak resident memory of this process to the present size.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Wall and processor time of one measurement.
class Stopwatch {
public:
    Stopwatch() : m_cpu(std::clock()) { m_wall.start(); }
    Result result(const QString &what, qint64 rows) const
    {
        return {what, rows, double(m_wall.nsecsElapsed()) / 1e9, double(std::clock() - m_cpu) / CLOCKS_PER_SEC};
    }

private:
    QElapsedTimer m_wall;
    std::clock_t m_cpu;
};

// Processor time of the calling thread.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// What the copy's thread spends in the wait window's calls and in letting window messages
// through: the window's own cost, whatever else the machine does meanwhile.
double windowSeconds = 0;

class WindowTime {
public:
    WindowTime() : m_start(threadCpuSeconds()) {}
    ~WindowTime() { windowSeconds += threadCpuSeconds() - m_start; }
    WindowTime(const WindowTime &) = delete;
    WindowTime &operator=(const WindowTime &) = delete;

private:
    double m_start;
};

class TimedWindow : public WaitWindow {
public:
    explicit TimedWindow(std::unique_ptr<WaitWindow> window) : m_window(std::move(window)) {}
    void setText(int level, const QString &text) override
    {
        WindowTime time;
        m_window->setText(level, text);
    }
    void setRange(int level, int maximum) override
    {
        WindowTime time;
        m_window->setRange(level, maximum);
    }
    void setValue(int level, int value) override
    {
        WindowTime time;
        m_window->setValue(level, value);
    }
    int value(int level) const override { return m_window->value(level); }
    void showSecondLevel() override
    {
        WindowTime time;
        m_window->showSecondLevel();
    }
    void repaint() override
    {
        WindowTime time;
        m_window->repaint();
    }

private:
    std::unique_ptr<WaitWindow> m_window;
};

class TimedUi : public BenchUi {
public:
    void processEvents() override
    {
        WindowTime time;
        BenchUi::processEvents();
    }
};

// Writes out what earlier measurements left dirty in the page cache, so that a
// measurement does not pay for the one before it.
void settle()
{
    ::sync();
}

void print(const Result &result, const Result *reference = nullptr)
{
    std::printf("  %-44s %9lld rows %7.2f s (cpu %6.2f s) %9.0f rows/s", qPrintable(result.what), result.rows,
                result.seconds, result.cpuSeconds, result.rate());
    if (result.peakGrowthMb >= 0)
        std::printf("  peak +%.0f MB", result.peakGrowthMb);
    if (reference && reference->rate() > 0)
        std::printf("   %.2f of %s", result.rate() / reference->rate(), qPrintable(reference->what));
    std::printf("\n");
    std::fflush(stdout);
}

// attachedSource: the source's file, attached to a SQLite destination as the import does.
Result tableCopy(const QString &what, db::Connection &source, db::Connection &destination,
                 const TableCopyOptions &options, bool realWindow = false, const QString &attachedSource = {})
{
    std::unique_ptr<WaitWindow> window;
    if (realWindow) {
        window = createWaitWindow(WaitKind::Progress);
        window->setText(0, QStringLiteral("正在引入帐套数据，请稍候..."));
        window->showSecondLevel();
        window->repaint();
    } else {
        window = std::make_unique<SilentWindow>();
    }
    std::optional<db::sqlite::AttachedFile> attached;
    if (!attachedSource.isEmpty())
        attached.emplace(destination, attachedSource, kKey, QStringLiteral("bench_source"));
    TableCopy copy(source, destination, options);
    if (attached)
        copy.setAttachedSource(attached->schema());
    TimedWindow timed(std::move(window));
    const double rssBefore = statusKb("VmRSS:");
    resetPeak();
    settle();
    windowSeconds = 0;
    Stopwatch watch;
    copy.run(tables::accountTables(), timed);
    Result result = watch.result(what + (realWindow ? ", real window" : ""), copy.rowCounter());
    result.peakGrowthMb = (statusKb("VmHWM:") - rssBefore) / 1024.0;
    result.windowSeconds = windowSeconds;
    return result;
}

// The machine's load average, since the copies share it with whatever else runs.
void printLoad(const char *when)
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average %s: %s\n", when, load.readAll().trimmed().constData());
}

// Ways of doing the same copy (its bulk paths, the copy with the silent wait window and
// with the real one), each run twice: a round in one order, then a round in the
// opposite order, so that none gains from a machine that speeds up or slows down
// meanwhile. Each way's faster run is kept, with the highest peak of its runs. A way
// gets its round's tag ("_1", "_2") to name what it makes.
using Way = std::function<Result(const QString &tag)>;

std::vector<Result> inRounds(const std::vector<Way> &ways)
{
    std::vector<Result> best(ways.size());
    for (int round = 1; round <= 2; ++round) {
        for (size_t k = 0; k < ways.size(); ++k) {
            const size_t index = round == 1 ? k : ways.size() - 1 - k;
            const Result result = ways[index]("_" + QString::number(round));
            Result &kept = best[index];
            const double peak = std::max(kept.peakGrowthMb, result.peakGrowthMb);
            if (kept.seconds == 0 || result.seconds < kept.seconds)
                kept = result;
            kept.peakGrowthMb = peak;
        }
    }
    return best;
}

void printWindowCost(const Result &silent, const Result &real)
{
    std::printf("  (the real window costs %.1f %% of the silent one's time; the copy's thread spent %.2f s of\n"
                "   processor time in it and its messages, %.1f %% of its run, against %.2f s with the silent one)\n",
                100.0 * (real.seconds - silent.seconds) / silent.seconds, real.windowSeconds,
                100.0 * real.windowSeconds / real.seconds, silent.windowSeconds);
}

// The fastest way SQLite fills a file from another: INSERT ... SELECT from the ATTACHed
// source, one transaction per table as the table copy does. SQLite moves the stored
// records and index entries as they are for "INSERT INTO t SELECT * FROM s" between
// tables of the same shape; with recordTransfer false a WHERE keeps it from doing so,
// and it decodes and inserts each row as any other insert does.
Result sqliteBulk(const QString &what, db::Connection &destination, const QString &sourcePath,
                  bool recordTransfer = true)
{
    settle();
    Stopwatch watch;
    destination.execute("attach database " + destination.quoteLiteral(sourcePath) + " as bulk_source key "
                        + destination.quoteLiteral(kKey));
    for (const QString &table : tables::accountTables()) {
        destination.beginTransaction();
        destination.execute("delete from main." + table);
        destination.execute("insert into main." + table + " select * from bulk_source." + table
                            + (recordTransfer ? "" : " where 1"));
        destination.commit();
    }
    destination.execute("detach database bulk_source");
    Result result = watch.result(what, 0);
    result.rows = countRows(destination);
    return result;
}

// In the server's data folder, which the server can write whatever user it runs as.
QString copyFile(const QString &table)
{
    return QDir(qEnvironmentVariable("CONSOLE_TEST_PG_DATA")).filePath("bench_table_copy_" + table + ".copy");
}

Result pgCopyOut(const QString &what, db::Connection &source)
{
    settle();
    Stopwatch watch;
    qint64 rows = 0;
    for (const QString &table : tables::accountTables())
        rows += source.execute("copy " + table + " to " + source.quoteLiteral(copyFile(table)));
    return watch.result(what, rows);
}

Result pgCopyIn(const QString &what, db::Connection &destination)
{
    settle();
    Stopwatch watch;
    qint64 rows = 0;
    for (const QString &table : tables::accountTables()) {
        destination.beginTransaction();
        destination.execute("delete from " + table);
        rows += destination.execute("copy " + table + " from " + destination.quoteLiteral(copyFile(table)));
        destination.commit();
    }
    return watch.result(what, rows);
}

}  // namespace

int main(int argc, char **argv)
{
    // as the program does: without TZ glibc re-reads the zone on every date conversion
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TimedUi ui;
    setUi(&ui);
    const qint64 total = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const bool sqliteOnly = argc > 2 && QByteArray(argv[2]) == "sqlite";
    const bool backupOnly = argc > 2 && QByteArray(argv[2]) == "backup";
    PgServer pg;
    if (!sqliteOnly && (pg.host.isEmpty() || pg.dataFolder.isEmpty())) {
        std::fprintf(stderr, "CONSOLE_TEST_PG_* are not set: start a server with scripts/pg-start and source its env\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString suffix = QString::number(QCoreApplication::applicationPid());
    const QString pgAccount = "bench_account_" + suffix;
    const QString pgBulk = "bench_bulk_" + suffix;

    try {
        // The account: a SQLCipher file filled with generated rows.
        const QString accountPath = dir.filePath("account.mdb");
        db::Connection account;
        QElapsedTimer timer;
        timer.start();
        newSqliteAccount(account, accountPath);
        const qint64 accountRows = fillAccount(account, total);
        std::printf("account: %lld rows in %lld tables, %.1f MB SQLCipher file, filled in %.1f s\n",
                    accountRows, qlonglong(tables::accountTables().size()),
                    double(QFileInfo(accountPath).size()) / 1e6, double(timer.nsecsElapsed()) / 1e9);

        // The program has shown windows before a copy starts: fonts and styles are loaded.
        createWaitWindow(WaitKind::Progress)->repaint();
        printLoad("before the copies");
        // Every SQLite bulk run and copy goes into a fresh file, so that none first deletes rows.
        const auto sqliteBulkWay = [&](const QString &file, const QString &what, const QString &sourcePath,
                                       bool recordTransfer) -> Way {
            return [&, file, what, sourcePath, recordTransfer](const QString &tag) {
                const QString path = dir.filePath(file + tag + ".mdb");
                db::Connection bulkFile;
                newSqliteAccount(bulkFile, path);
                const Result result = sqliteBulk(what, bulkFile, sourcePath, recordTransfer);
                bulkFile.close();
                QFile::remove(path);
                return result;
            };
        };
        const QString reference = QStringLiteral("SQLite INSERT ... SELECT (ATTACH)");
        const QString rowByRow = QStringLiteral("SQLite INSERT ... SELECT ... WHERE 1");
        // tag "_1" with the silent window: "import_1s.mdb"
        const auto importWay = [&](const QString &file, db::Connection *source, const QString &sourcePath,
                                   bool realWindow) -> Way {
            return [&, file, source, sourcePath, realWindow](const QString &tag) {
                db::Connection importFile;
                newSqliteAccount(importFile, dir.filePath(file + tag + (realWindow ? "r" : "s") + ".mdb"));
                return tableCopy("table copy, import", *source, importFile, importCopyOptions(), realWindow,
                                 sourcePath);
            };
        };
        if (!backupOnly) {
            std::printf("import, SQLCipher file -> SQLCipher file\n");
            const std::vector<Result> import =
                inRounds({sqliteBulkWay("bulk", reference, accountPath, true),
                          sqliteBulkWay("bulk-rows", rowByRow, accountPath, false),
                          importWay("import", &account, accountPath, false),
                          importWay("import", &account, accountPath, true)});
            print(import[0]);
            print(import[1], &import[0]);
            print(import[2], &import[0]);
            print(import[3], &import[0]);
            printWindowCost(import[2], import[3]);
            std::printf("  (the import reaches %.2f of SQLite's own row by row INSERT ... SELECT)\n",
                        import[2].rate() / import[1].rate());

            // A file the copy wrote (a backup, an account filled by an import) holds every
            // value as the copy writes it: its tables go over whole.
            std::printf("import, SQLCipher file the copy wrote -> SQLCipher file\n");
            const QString writtenPath = dir.filePath("import_1s.mdb");
            db::Connection written;
            written.open(sqliteConnectionString(writtenPath));
            const std::vector<Result> importWritten =
                inRounds({sqliteBulkWay("bulk-written", reference, writtenPath, true),
                          importWay("import-written", &written, writtenPath, false),
                          importWay("import-written", &written, writtenPath, true)});
            print(importWritten[0]);
            print(importWritten[1], &importWritten[0]);
            print(importWritten[2], &importWritten[0]);
            printWindowCost(importWritten[1], importWritten[2]);
        }
        if (sqliteOnly)
            return ui.messages > 0 ? 1 : 0;

        // tag "_1" with the silent window: the server account "..._1s", the backup's source
        const auto importIntoServer = [&](bool realWindow) -> Way {
            return [&, realWindow](const QString &tag) {
                db::Connection server;
                newPgAccount(pg, server, pgAccount + tag + (realWindow ? "r" : "s"));
                return tableCopy("table copy, import", account, server, importCopyOptions(), realWindow);
            };
        };
        const QStringList serverAccounts = {pgAccount + "_1s", pgAccount + "_1r", pgAccount + "_2r",
                                            pgAccount + "_2s"};
        if (backupOnly) {
            importIntoServer(false)("_1");
        } else {
            std::printf("import, SQLCipher file -> PostgreSQL\n");
            // COPY FROM reads the files that COPY TO writes from the first account filled
            bool filesWritten = false;
            const Way copyIn = [&](const QString &tag) {
                if (!filesWritten) {
                    db::Connection firstFilled(pg.connectionString(serverAccounts[0]));
                    firstFilled.open();
                    pgCopyOut("PostgreSQL COPY TO (server file)", firstFilled);
                    filesWritten = true;
                }
                db::Connection bulkServer;
                newPgAccount(pg, bulkServer, pgBulk + tag);
                return pgCopyIn("PostgreSQL COPY FROM (server file)", bulkServer);
            };
            // the silent import first: it fills the account COPY TO reads
            const std::vector<Result> importPg =
                inRounds({importIntoServer(false), copyIn, importIntoServer(true)});
            print(importPg[1]);
            print(importPg[0], &importPg[1]);
            print(importPg[2], &importPg[1]);
            printWindowCost(importPg[0], importPg[2]);
        }

        std::printf("backup, PostgreSQL -> SQLCipher file\n");
        db::Connection server(pg.connectionString(serverAccounts[0]));
        server.open();
        const auto backupWay = [&](bool realWindow) -> Way {
            return [&, realWindow](const QString &tag) {
                db::Connection backupFile;
                newSqliteAccount(backupFile, dir.filePath("backup" + tag + (realWindow ? "r" : "s") + ".bck"));
                return tableCopy("table copy, backup", server, backupFile, backupCopyOptions(), realWindow);
            };
        };
        const std::vector<Result> backup =
            inRounds({[&](const QString &) { return pgCopyOut("PostgreSQL COPY TO (server file)", server); },
                      sqliteBulkWay("bulk", reference, accountPath, true),
                      sqliteBulkWay("bulk-rows", rowByRow, accountPath, false), backupWay(false), backupWay(true)});
        const Result &copyOut = backup[0];
        const Result &sqliteReference = backup[1];
        print(copyOut);
        print(sqliteReference);
        print(backup[2], &sqliteReference);
        print(backup[3], &sqliteReference);
        print(backup[4], &sqliteReference);
        printWindowCost(backup[3], backup[4]);
        std::printf("  (the backup reaches %.2f of SQLite's own row by row INSERT ... SELECT)\n",
                    backup[3].rate() / backup[2].rate());
        std::printf("  (COPY TO, then INSERT ... SELECT: %.0f rows/s; the backup reaches %.2f of it)\n",
                    1.0 / (1.0 / copyOut.rate() + 1.0 / sqliteReference.rate()),
                    backup[3].rate() * (1.0 / copyOut.rate() + 1.0 / sqliteReference.rate()));

        printLoad("after the copies");
        server.close();
        account.close();
        for (const QString &table : tables::accountTables())
            QFile::remove(copyFile(table));
        for (const QString &database : serverAccounts)
            dropPgDatabase(pg, database);
        for (const char *tag : {"_1", "_2"})
            dropPgDatabase(pg, pgBulk + tag);
        if (ui.messages > 0) {
            std::fprintf(stderr, "%d messages during the copies\n", ui.messages);
            return 1;
        }
    } catch (const Error &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.text()));
        return 1;
    }
    setUi(nullptr);
    return 0;
}
