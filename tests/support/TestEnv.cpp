/*
 * Sets up the test environment's PostgreSQL access. requirePg reads the server once from the
 * CONSOLE_TEST_PG_* variables and returns it, or else fails the test on CI or skips it elsewhere.
 * createPgDatabase makes uniquely named databases, and an exit handler drops every one of them
 * when the program exits.
 */
#include "TestEnv.h"

#include "platform/ConnectionString.h"
#include "platform/Db.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>

const PgServer *requirePg()
{
    // Static and read once, so the returned pointer stays valid for the whole program.
    static PgServer server;
    static bool read = false;
    if (!read) {
        read = true;
        server.host = qEnvironmentVariable("CONSOLE_TEST_PG_HOST");
        server.port = qEnvironmentVariableIntValue("CONSOLE_TEST_PG_PORT");
        server.user = qEnvironmentVariable("CONSOLE_TEST_PG_USER");
        server.password = qEnvironmentVariable("CONSOLE_TEST_PG_PASSWORD");
    }
    if (!server.host.isEmpty() && server.port > 0)
        return &server;
    // Outside CI the test is skipped instead; AssertHelper cannot return from the caller's test,
    // so nullptr tells the caller to stop.
    if (qEnvironmentVariable("CI") == "true")
        ADD_FAILURE() << "the private PostgreSQL server is not running (CONSOLE_TEST_PG_* missing)";
    else
        ::testing::internal::AssertHelper(::testing::TestPartResult::kSkip, __FILE__, __LINE__,
                                          "no private PostgreSQL server; run the test command") = ::testing::Message();
    return nullptr;
}

TempDir::TempDir()
{
    m_dir.setAutoRemove(true);
}

namespace {

QStringList &createdDatabases()
{
    static auto *names = new QStringList;  // still there when the exit handler runs
    return *names;
}

QString masterConnectionString(const PgServer &server)
{
    return connstr::sqlServerMaster(server.user, server.password, server.dataSource());
}

void dropCreatedDatabases()
{
    if (createdDatabases().isEmpty())
        return;
    const PgServer *server = requirePg();
    if (!server)
        return;
    // Errors are swallowed, since an exception leaving an atexit handler calls std::terminate.
    try {
        db::Connection master(masterConnectionString(*server));
        master.open();
        for (const QString &name : createdDatabases())
            master.execute("drop database if exists " + master.quoteIdentifier(name) + " with (force)");
    } catch (const std::exception &) {
        // the private server is thrown away with its databases
    }
}

}  // namespace

QString createPgDatabase(const QString &prefix)
{
    const PgServer *server = requirePg();
    if (!server)
        throw std::runtime_error("no private PostgreSQL server");
    // Prefix lowercased, process id, then a random number below 10^12; e.g. "Ledger" in process
    // 4321 gives "ledger_4321_" followed by up to twelve digits.
    const QString name = QStringLiteral("%1_%2_%3")
                             .arg(prefix.toLower())
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate64() % 1000000000000ULL);
    db::Connection master(masterConnectionString(*server));
    master.open();
    // Registered after the first connection, so that it runs before the exit handlers
    // of the libraries libpq started (OpenSSL's among them).
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(dropCreatedDatabases); });
    master.execute("create database " + master.quoteIdentifier(name) + " encoding 'UTF8' template template0");
    // Recorded only after the create succeeded, so the exit handler drops only databases that
    // exist.
    createdDatabases().append(name);
    return name;
}

QString systemErrorText(int code)
{
    return qt_error_string(code);
}
