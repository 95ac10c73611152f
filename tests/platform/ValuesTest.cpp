// The value forms, each in one table of cases.

#include "platform/Values.h"

#include <QVariant>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using db::Currency;

namespace {

// Builds every expected moment in UTC, so comparisons do not depend on the time zone of the
// machine running the tests.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Each case pairs a formatter call with its exact text: an invalid date or time gives an empty
// text, years are padded to four digits, milliseconds appear only when nonzero, the Seconds forms
// drop them, the short form drops a midnight time, and nullDate formats as day zero of the day
// numbers below.
TEST(ValueForms, DateAndTimeTexts)
{
    const QDateTime noon = at(2024, 2, 29, 12, 5, 9);
    const QDateTime fraction = at(2024, 2, 29, 12, 5, 9, 250);
    const QDateTime midnight = at(1999, 1, 2);
    const struct {
        const char *form;
        std::function<QString()> text;
        QString expected;
    } cases[] = {
        {"date", [] { return db::dateText(QDate(2024, 2, 29)); }, "2024-02-29"},
        {"date, year 5", [] { return db::dateText(QDate(5, 1, 1)); }, "0005-01-01"},
        {"date, invalid", [] { return db::dateText(QDate()); }, ""},
        {"time", [] { return db::timeText(QTime(7, 8, 9)); }, "07:08:09"},
        {"time, milliseconds", [] { return db::timeText(QTime(7, 8, 9, 5)); }, "07:08:09.005"},
        {"time, invalid", [] { return db::timeText(QTime()); }, ""},
        {"date-time", [&] { return db::dateTimeText(noon); }, "2024-02-29 12:05:09"},
        {"date-time, milliseconds", [&] { return db::dateTimeText(fraction); }, "2024-02-29 12:05:09.250"},
        {"date-time, midnight", [&] { return db::dateTimeText(midnight); }, "1999-01-02 00:00:00"},
        {"to the second", [&] { return db::dateTimeSecondsText(fraction); }, "2024-02-29 12:05:09"},
        {"time to the second", [] { return db::timeSecondsText(QTime(7, 8, 9, 5)); }, "07:08:09"},
        {"short, with a time", [&] { return db::shortDateTimeText(fraction); }, "2024-02-29 12:05:09"},
        {"short, midnight", [&] { return db::shortDateTimeText(midnight); }, "1999-01-02"},
        {"short, null date", [] { return db::shortDateTimeText(db::nullDate()); }, "1899-12-30"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.text().toStdString(), c.expected.toStdString()) << c.form;
}

// The strict parser takes only the ISO layout, with a space or T, seconds and time optional; the
// loose one also takes slashes, dots, unpadded fields and a lone time, which lands on day zero.
// Both refuse an impossible day or hour and a day-first layout, and six fraction digits come back
// as 123 ms.
TEST(ValueForms, ReadingDatesAndTimes)
{
    const struct {
        QString text;
        QDateTime strict;  // parseDateTime; invalid when refused
        QDateTime loose;   // parseDateTimeLoosely; invalid when refused
    } cases[] = {
        {"2024-02-29 12:05:09", at(2024, 2, 29, 12, 5, 9), at(2024, 2, 29, 12, 5, 9)},
        {"2024-02-29T12:05:09", at(2024, 2, 29, 12, 5, 9), at(2024, 2, 29, 12, 5, 9)},
        {"2024-02-29 12:05:09.123456", at(2024, 2, 29, 12, 5, 9, 123), at(2024, 2, 29, 12, 5, 9, 123)},
        {"2024-02-29 12:05", at(2024, 2, 29, 12, 5), at(2024, 2, 29, 12, 5)},
        {"2024-02-29", at(2024, 2, 29), at(2024, 2, 29)},
        {"2024/2/9 8:05", {}, at(2024, 2, 9, 8, 5)},
        {"2024.12.31", {}, at(2024, 12, 31)},
        {"8:05:30", {}, at(1899, 12, 30, 8, 5, 30)},
        {"2023-02-29", {}, {}},
        {"2024-02-29 25:00", {}, {}},
        {"29.02.2024", {}, {}},
        {"", {}, {}},
    };
    for (const auto &c : cases) {
        const QDateTime strict = db::parseDateTime(c.text);
        EXPECT_EQ(strict, c.strict) << c.text.toStdString();
        // A parsed moment must be UTC as well as equal, because QDateTime equality compares
        // instants and would let a local time naming the same instant pass.
        if (strict.isValid()) {
            EXPECT_EQ(strict.timeSpec(), Qt::UTC) << c.text.toStdString();
        }
        const std::optional<QDateTime> loose = db::parseDateTimeLoosely(c.text);
        // value_or turns a refusal into an invalid QDateTime, which is how the table marks refused
        // texts.
        EXPECT_EQ(loose.value_or(QDateTime()), c.loose) << c.text.toStdString();
    }
    // parseDate and parseTime are stricter still: a one-digit month or hour, or a time without
    // seconds, is refused, while a one-digit fraction .5 means 500 ms.
    EXPECT_EQ(db::parseDate("2024-02-29"), QDate(2024, 2, 29));
    EXPECT_FALSE(db::parseDate("2024-2-29").isValid());
    EXPECT_EQ(db::parseTime("07:08:09.5"), QTime(7, 8, 9, 500));
    EXPECT_FALSE(db::parseTime("7:08").isValid());
}

// Currency holds a qint64 scaled by 10000, so four decimals: "12.5" is 125000, shown in full as
// 12.5000 and short as 12.5, with trailing zeros and a bare point dropped.
TEST(ValueForms, Currency)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    const struct {
        QString text;
        std::optional<qint64> scaled;  // fromString; nothing when refused
        QString full;                  // toString of the value
        QString shortText;             // toShortString of the value
    } cases[] = {
        {"12.5", 125000, "12.5000", "12.5"},
        {"-3", -30000, "-3.0000", "-3"},
        {"10", 100000, "10.0000", "10"},
        {"0", 0, "0.0000", "0"},
        {" 1234.56785 ", 12345679, "1234.5679", "1234.5679"},
        {"-0.00005", -1, "-0.0001", "-0.0001"},
        {"+.5", 5000, "0.5000", "0.5"},
        {"922337203685477.5807", max, "922337203685477.5807", "922337203685477.5807"},
        {"-922337203685477.5808", min, "-922337203685477.5808", "-922337203685477.5808"},
        {"922337203685477.5808", std::nullopt, "", ""},
        {"", std::nullopt, "", ""},
        {"abc", std::nullopt, "", ""},
        {"1.2.3", std::nullopt, "", ""},
        {"-", std::nullopt, "", ""},
        {"1e5", std::nullopt, "", ""},
        {".", std::nullopt, "", ""},
    };
    // Rounding at the fifth decimal goes half away from zero: 1234.56785 gives 12345679 and
    // -0.00005 gives -1. The extremes are qint64's limits read with four decimals, so one unit
    // past the maximum is refused, as are exponents, lone signs or points and a second point.
    for (const auto &c : cases) {
        const std::optional<Currency> value = Currency::fromString(c.text);
        ASSERT_EQ(value.has_value(), c.scaled.has_value()) << c.text.toStdString();
        if (!value)
            continue;
        EXPECT_EQ(value->scaled(), *c.scaled) << c.text.toStdString();
        EXPECT_EQ(value->toString(), c.full) << c.text.toStdString();
        EXPECT_EQ(value->toShortString(), c.shortText) << c.text.toStdString();
        // appendTo writes the full form after what the buffer already holds, here after the "x".
        QByteArray appended("x");
        value->appendTo(appended);
        EXPECT_EQ(appended, "x" + c.full.toLatin1()) << c.text.toStdString();
    }
    // 0.1 + 0.2 is slightly above 0.3 as a double; rounding to four decimals gives exactly 3000
    // units.
    EXPECT_EQ(Currency::fromDouble(0.1 + 0.2).toString(), "0.3000");
    // QVariant::toString is expected to give a Currency its full form: 5 units are 0.0005.
    EXPECT_EQ(QVariant::fromValue(Currency::fromScaled(5)).toString(), "0.0005");
}

// Day numbers count days from day zero, the first case, with the time of day as a fraction: six
// hours into day 2 is 2.25, and 18:00 on the day before day zero is -1 + 0.75 = -0.25, a signed
// total. The last case is the final millisecond of a day, 86399999 of 86400000.
TEST(ValueForms, DayNumbers)
{
    const struct {
        QDateTime moment;
        double days;
    } cases[] = {
        {at(1899, 12, 30), 0.0},
        {at(1900, 1, 1, 6), 2.25},
        {at(1899, 12, 29, 18), -0.25},
        {at(2000, 1, 1, 12), 36526.5},
        {at(2024, 2, 29, 23, 59, 59, 999), 45351 + 86399999 / 86400000.0},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(db::dayNumber(c.moment), c.days) << c.moment.toString().toStdString();
        // Each case must also convert back to the exact same moment.
        EXPECT_EQ(db::dateTimeOfDayNumber(c.days), c.moment) << c.days;
    }
    // A QDate alone counts as midnight, and dayFraction gives 18 hours as 18 / 24 = 0.75.
    EXPECT_DOUBLE_EQ(db::dayNumber(QDate(1900, 1, 1)), 2.0);
    EXPECT_DOUBLE_EQ(db::dayFraction(QTime(18, 0)), 0.75);
    // 1e-10 of a day is under a microsecond, so rounding to the millisecond gives exactly day 1 at
    // midnight.
    EXPECT_EQ(db::dateTimeOfDayNumber(1.0000000001), at(1899, 12, 31));  // to the millisecond
}

// Integer types of every width and signedness count as whole; bool, double, a numeric string and a
// Currency do not, even when they hold a whole value.
TEST(ValueForms, WholeNumberTypes)
{
    const struct {
        QVariant value;
        bool whole;
    } cases[] = {
        {QVariant(1), true}, {QVariant(1u), true}, {QVariant(qint64(1)), true}, {QVariant(quint64(1)), true},
        {QVariant::fromValue<long>(1), true}, {QVariant::fromValue<short>(1), true},
        {QVariant::fromValue<quint8>(1), true}, {QVariant::fromValue<qint8>(1), true},
        {QVariant(true), false}, {QVariant(1.0), false}, {QVariant(QStringLiteral("1")), false},
        {QVariant::fromValue(Currency::fromScaled(10000)), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db::isWholeNumberType(c.value.typeId()), c.whole) << c.value.typeName();
}

}  // namespace
