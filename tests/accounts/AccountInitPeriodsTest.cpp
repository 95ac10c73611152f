/*
 * Checks financePeriods against expected tables for calendar months and for months that begin on a
 * later day, each with the across-years flag set and cleared, and checks beginFph's value. Each
 * case lists the twelve periods as text in the form text() builds. The parameterised test compares
 * every period's month number and text.
 */
#include "accounts/AccountInit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds financePeriods' three arguments: the first and last day of a month, and whether month 1
// begins in the year before.
struct PeriodCase {
    int firstDay;
    int lastDay;
    bool acrossYears;
    // month 1..12 as "begin month/begin day-end month/end day"
    std::vector<std::string> months;
};

std::string text(const FinancePeriod &p)
{
    return std::to_string(p.beginMonth) + "/" + std::to_string(p.beginDay) + "-" + std::to_string(p.endMonth)
           + "/" + std::to_string(p.endDay);
}

class FinancePeriods : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(FinancePeriods, TwelveMonths)
{
    const PeriodCase &c = GetParam();
    const auto periods = financePeriods(c.firstDay, c.lastDay, c.acrossYears);
    // Guards the case table, so a short list fails here instead of indexing past its end.
    ASSERT_EQ(c.months.size(), 12u);
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(periods[m - 1].month, m);
        EXPECT_EQ(text(periods[m - 1]), c.months[m - 1]) << "month " << m;
    }
}

// Case {26, 25, true} traced: month m runs from the 26th of m-1 to the 25th of m, and month 1
// wraps to 12/26; with the flag cleared, month 1 begins 1/26 in its own month.
INSTANTIATE_TEST_SUITE_P(
    AccountInit, FinancePeriods,
    ::testing::Values(
        // Calendar months; February always ends on the 29th.
        PeriodCase{1, 31, true,
                   {"1/1-1/31", "2/1-2/29", "3/1-3/31", "4/1-4/30", "5/1-5/31", "6/1-6/30", "7/1-7/31",
                    "8/1-8/31", "9/1-9/30", "10/1-10/31", "11/1-11/30", "12/1-12/31"}},
        // "否" changes nothing for calendar months.
        PeriodCase{1, 31, false,
                   {"1/1-1/31", "2/1-2/29", "3/1-3/31", "4/1-4/30", "5/1-5/31", "6/1-6/30", "7/1-7/31",
                    "8/1-8/31", "9/1-9/30", "10/1-10/31", "11/1-11/30", "12/1-12/31"}},
        PeriodCase{26, 25, true,
                   {"12/26-1/25", "1/26-2/25", "2/26-3/25", "3/26-4/25", "4/26-5/25", "5/26-6/25", "6/26-7/25",
                    "7/26-8/25", "8/26-9/25", "9/26-10/25", "10/26-11/25", "11/26-12/25"}},
        PeriodCase{26, 25, false,
                   {"1/26-1/25", "1/26-2/25", "2/26-3/25", "3/26-4/25", "4/26-5/25", "5/26-6/25", "6/26-7/25",
                    "7/26-8/25", "8/26-9/25", "9/26-10/25", "10/26-11/25", "11/26-12/25"}},
        // Not calendar months: every month begins in the month before; ends are cut to the month.
        PeriodCase{1, 30, true,
                   {"12/1-1/30", "1/1-2/29", "2/1-3/30", "3/1-4/30", "4/1-5/30", "5/1-6/30", "6/1-7/30",
                    "7/1-8/30", "8/1-9/30", "9/1-10/30", "10/1-11/30", "11/1-12/30"}},
        PeriodCase{21, 20, false,
                   {"1/21-1/20", "1/21-2/20", "2/21-3/20", "3/21-4/20", "4/21-5/20", "5/21-6/20", "6/21-7/20",
                    "7/21-8/20", "8/21-9/20", "9/21-10/20", "10/21-11/20", "11/21-12/20"}}));

TEST(AccountInit, BeginFphIsTheYearFollowedByEightZeros)
{
    // 2004 followed by eight zeros is 200400000000, which fromScaled takes times 10000 for the
    // four decimals.
    EXPECT_EQ(beginFph(2004), db::Currency::fromScaled(200400000000LL * 10000));
    EXPECT_EQ(beginFph(2004).toString(), QStringLiteral("200400000000.0000"));
}

}  // namespace
