#include "TestEnv.h"

#include <gtest/gtest.h>

const PgServer *requirePg()
{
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
