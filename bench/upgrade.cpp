// Speed of the upgrade of a 5.0 account with 200 000 business records, beside a plain
// table copy of the same rows without conversions (the import's table copy from the
// upgraded account into a fresh one), both into the same engine in the same run:
//   SQLCipher 5.0 file -> SQLCipher account
//   SQLCipher 5.0 file -> PostgreSQL account (when CONSOLE_TEST_PG_* name a server)
//
// Usage: bench_upgrade [RECORDS]   (default 200000)

#include "BenchUi.h"
#include "core/TableCopy.h"
#include "core/Schema.h"
#include "core/SchemaInstall.h"
#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "platform/UiServices.h"
#include "upgrade/AccountUpgrade.h"
#include "upgrade/Edition50File.h"
#include "upgrade/UpgradeTables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// One key encrypts the generated 5.0 file and opens it again, and it also creates and opens both
// SQLCipher accounts.
const QString Key = QStringLiteral("bench-key");

QString serverString(const QString &database)
{
    // The server part is the host and the port joined by a comma. All four values come from the
    // CONSOLE_TEST_PG_* environment variables.
    return connstr::sqlServer(qEnvironmentVariable("CONSOLE_TEST_PG_USER"), qEnvironmentVariable("CONSOLE_TEST_PG_PASSWORD"),
                              database,
                              qEnvironmentVariable("CONSOLE_TEST_PG_HOST") + "," + qEnvironmentVariable("CONSOLE_TEST_PG_PORT"));
}

// An empty account: the business schema with the template's code tables.
void makeAccount(db::Connection &connection)
{
    schema::createTables(connection, schema::Schema::business());
    schema::insertRows(connection, schema::Schema::business(), schema::templateData());
}

std::unique_ptr<db::Connection> newFileAccount(const QString &path)
{
    db::sqlite::createFile(path, Key);
    auto connection = std::make_unique<db::Connection>(connstr::accessPersisted(path, Key));
    connection->open();
    makeAccount(*connection);
    return connection;
}

// Drops and recreates the database so that every run starts from an empty account. The name is put
// into the SQL unquoted, so it must be a plain identifier such as the two used in main.
std::unique_ptr<db::Connection> newServerAccount(const QString &name)
{
    db::Connection master(connstr::sqlServerMaster(qEnvironmentVariable("CONSOLE_TEST_PG_USER"),
                                                   qEnvironmentVariable("CONSOLE_TEST_PG_PASSWORD"),
                                                   qEnvironmentVariable("CONSOLE_TEST_PG_HOST") + ","
                                                       + qEnvironmentVariable("CONSOLE_TEST_PG_PORT")));
    master.open();
    master.execute("drop database if exists " + name);
    // Creating from template0 lets the UTF8 encoding be chosen regardless of the encoding of
    // PostgreSQL's default template.
    master.execute("create database " + name + " encoding 'UTF8' template template0");
    auto connection = std::make_unique<db::Connection>(serverString(name));
    connection->open();
    makeAccount(*connection);
    return connection;
}

// The table copy moves the tables named by the upgrade's table rules, in their order, so it covers
// the tables the upgrade filled.
QStringList upgradedTables()
{
    QStringList tables;
    for (const upgrade::TableRule &rule : upgrade::tableRules())
        tables << rule.table;
    return tables;
}

struct Figures {
    double upgradeSeconds = 0;
    int records = 0;
    double copySeconds = 0;
    int rows = 0;
};

// The order matters: the upgrade fills destination first, then the copy reads destination into
// copyDestination. A failed upgrade is only reported on stderr, and its figures are still returned
// and printed.
Figures measure(db::Connection &source, db::Connection &destination, db::Connection &copyDestination)
{
    Figures f;
    SilentWindow window;
    QElapsedTimer timer;
    timer.start();
    upgrade::AccountUpgrade run(source, destination, window);
    if (!run.run())
        std::fprintf(stderr, "the upgrade failed\n");
    f.upgradeSeconds = timer.elapsed() / 1000.0;
    // The upgrade's record count and the copy's row count are taken from each run itself, not from
    // the requested number.
    f.records = run.recordCounter();

    // the same rows, now in the account, copied as they are into a fresh account
    timer.restart();
    TableCopy copy(destination, copyDestination, TableCopyOptions());
    copy.run(upgradedTables(), window);
    f.copySeconds = timer.elapsed() / 1000.0;
    f.rows = copy.rowCounter();
    return f;
}

// Each rate is a count divided by its seconds. For example, 200000 records in 40 s gives 5000/s
// and 200000 rows in 10 s gives 20000/s, so the ratio is 0.25, meaning the upgrade moves a quarter
// as many rows per second as the plain copy.
void print(const char *what, const Figures &f)
{
    const double upgradeRate = f.records / f.upgradeSeconds;
    const double copyRate = f.rows / f.copySeconds;
    std::printf("%-32s upgrade %7d records %6.1f s %8.0f/s | table copy %7d rows %6.1f s %8.0f/s | ratio %.2f\n",
                what, f.records, f.upgradeSeconds, upgradeRate, f.rows, f.copySeconds, copyRate,
                upgradeRate / copyRate);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchUi ui;
    ui.expected = QStringLiteral("系统数据升级完成!");
    setUi(&ui);
    // A first argument that is not a number gives 0 records through toInt.
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    QTemporaryDir dir;

    QElapsedTimer timer;
    timer.start();
    // The file holds the sample 5.0 data followed by the generated records. The printed count
    // names only the generated ones.
    std::vector<schema::DataRow> rows = upgrade::sample50Data();
    const std::vector<schema::DataRow> generated = upgrade::generatedRecords(records);
    rows.insert(rows.end(), generated.begin(), generated.end());
    const QString sourcePath = dir.filePath("old.mdb");
    upgrade::makeEdition50File(sourcePath, Key, rows);
    std::printf("5.0 file with %d business records made in %.1f s\n", records, timer.elapsed() / 1000.0);

    // The one source connection serves both measurements, so both engines upgrade the same file.
    db::Connection source(connstr::accessPersisted(sourcePath, Key));
    source.open();
    {
        // These two accounts are closed at the end of this block, before any PostgreSQL run. Their
        // files live in dir and go with it.
        auto account = newFileAccount(dir.filePath("account.mdb"));
        auto copy = newFileAccount(dir.filePath("copy.mdb"));
        print("SQLCipher -> SQLCipher", measure(source, *account, *copy));
    }
    // The PostgreSQL run happens only when a host is named. The other CONSOLE_TEST_PG_* variables
    // are read as they are.
    if (qEnvironmentVariableIsSet("CONSOLE_TEST_PG_HOST")) {
        auto account = newServerAccount("bench_upgrade_account");
        auto copy = newServerAccount("bench_upgrade_copy");
        print("SQLCipher -> PostgreSQL", measure(source, *account, *copy));
    }
    return 0;
}
