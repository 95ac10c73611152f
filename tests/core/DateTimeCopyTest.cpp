// The table copy with date-times the machine's time zone skips.

#include "core/TableCopy.h"
#include "platform/ConnectionString.h"
#include "support/ScriptedUi.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Sets TZ for its own lifetime and afterwards restores the old value, or removes TZ if it was not
// set before. tzset is called each time so that the C library's local-time conversions follow the
// change at once.
class TimeZone {
public:
    explicit TimeZone(const char *zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

}  // namespace

// New York skips 2026-03-08 02:00-03:00. Every such value arrives unchanged, whether the
// source holds a date-time, a text or a day number, into either engine.
TEST(TableCopyDateTimes, TimesInADaylightSavingGapArriveUnchanged)
{
    // The zone is set before any connection opens, so every conversion during the copy uses it.
    TimeZone newYork("America/New_York");
    // The test needs the PostgreSQL server; without it the assertion fails.
    const PgServer *pg = requirePg();
    ASSERT_TRUE(pg);
    TempDir dir;
    db::sqlite::createFile(dir.file("src.mdb"), "k");
    db::sqlite::createFile(dir.file("dst.mdb"), "k");
    db::Connection source(connstr::accessClosed(dir.file("src.mdb"), "k"));
    source.open();
    source.execute("create table t (id integer, a datetime, b varchar(30), c float)");
    // 2026-03-08 02:30 is day 46089 + 2.5 hours.
    source.execute("insert into t values (1, '2026-03-08 02:30:00', '2026-03-08 02:45:10', 46089.1041666667)");

    db::Connection sqliteDestination(connstr::accessClosed(dir.file("dst.mdb"), "k"));
    db::Connection pgDestination(connstr::sqlServer(pg->user, pg->password, createPgDatabase("dst"), pg->dataSource()));
    // The same copy runs into both engines, each with its own date-time column type for all three
    // columns.
    for (db::Connection *destination : {&sqliteDestination, &pgDestination}) {
        destination->open();
        destination->execute(destination->engine() == db::Engine::Postgres
                                 ? "create table t (id integer, a timestamp, b timestamp, c timestamp)"
                                 : "create table t (id integer, a datetime, b datetime, c datetime)");
        ScriptedUi ui;
        std::unique_ptr<WaitWindow> window = ui.openWaitWindow(WaitKind::Progress);
        TableCopy copy(source, *destination, TableCopyOptions());
        copy.run({"t"}, *window);
        EXPECT_TRUE(ui.messages.empty()) << ui.lastMessage().toStdString();
        auto row = destination->query("select a, b, c from t");
        ASSERT_TRUE(row->next());
        // The expected values are built in UTC, which has no gaps. Only the date and the time are
        // compared, so the zone of the value read back does not matter.
        const QDateTime expected[] = {QDateTime(QDate(2026, 3, 8), QTime(2, 30), Qt::UTC),
                                      QDateTime(QDate(2026, 3, 8), QTime(2, 45, 10), Qt::UTC),
                                      QDateTime(QDate(2026, 3, 8), QTime(2, 30), Qt::UTC)};
        for (int c = 0; c < 3; ++c) {
            const QDateTime value = row->value(c).toDateTime();
            EXPECT_TRUE(value.isValid()) << c;
            EXPECT_EQ(value.date(), expected[c].date()) << c;
            EXPECT_EQ(value.time(), expected[c].time()) << c;
        }
    }
}
