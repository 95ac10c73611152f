// How the upgrade reads 5.0 values and converts invoice numbers, and that its table
// list names real columns on both sides.

#include "core/Schema.h"
#include "platform/DateTimes.h"
#include "upgrade/UpgradeTables.h"
#include "upgrade/UpgradeValues.h"

#include <QSet>
#include <gtest/gtest.h>
#include <set>

using namespace upgrade;

namespace {

QVariant money(qint64 scaled)
{
    return QVariant::fromValue(db::Currency::fromScaled(scaled));
}

std::string str(const QString &text)
{
    return text.toStdString();
}

}  // namespace

// NULL is read as a neutral value for each form (empty text, 0, 0, the 1899-12-30 date), while
// malformed text throws Error instead of falling back to that value.
TEST(UpgradeValues, ReadsEachFormWithItsNullAndEdgeValues)
{
    const QVariant null;
    // text: NULL is the empty text; blanks stay; numbers and dates as their text
    EXPECT_EQ(readText(null), "");
    EXPECT_EQ(readText(QString("")), "");
    EXPECT_EQ(readText(QString("  车行 ")), "  车行 ");
    // Currency is scaled by 10000 per unit, so 62005000 is 6200.5 and its text drops the trailing
    // zeros.
    EXPECT_EQ(readText(money(62005000)), "6200.5");
    EXPECT_EQ(readText(7), "7");

    // integer: NULL is 0; fractions to the even neighbour on a half
    struct IntCase {
        QVariant value;
        int expected;
    } ints[] = {{null, 0}, {12, 12}, {money(25000), 2}, {money(35000), 4}, {money(-25000), -2},
                {money(26000), 3}, {QString(" 42 "), 42}, {2.5, 2}};
    // Halves go to the even neighbour: 25000 is 2.5 and gives 2, 35000 is 3.5 and gives 4, -2.5
    // gives -2 and the double 2.5 gives 2. A non-half such as 2.6 rounds to 3, and text is trimmed
    // before it is parsed.
    for (const IntCase &c : ints)
        EXPECT_EQ(readInteger(c.value), c.expected) << str(c.value.toString());
    // Unlike NULL, empty or non-numeric text is not taken as 0 and raises Error.
    EXPECT_THROW(readInteger(QString("abc")), Error);
    EXPECT_THROW(readInteger(QString("")), Error);

    // currency: NULL is 0, kept exactly
    EXPECT_EQ(readCurrency(null).scaled(), 0);
    EXPECT_EQ(readCurrency(money(12345678)).scaled(), 12345678);
    // An integer is multiplied by the scale (17 becomes 170000), and decimal text is parsed
    // exactly ("6.5" becomes 65000).
    EXPECT_EQ(readCurrency(17).scaled(), 170000);
    EXPECT_EQ(readCurrency(QString("6.5")).scaled(), 65000);
    EXPECT_THROW(readCurrency(QString("x")), Error);

    // date and time: NULL is the null date 1899-12-30
    EXPECT_EQ(readDateTime(null), db::dateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_EQ(readDateTime(QDateTime(QDate(1900, 1, 1), QTime(0, 0))), db::dateTime(QDate(1900, 1, 1), QTime(0, 0)));
    // Text in the form "yyyy-MM-dd hh:mm:ss" is parsed; text that is not a date throws.
    EXPECT_EQ(readDateTime(QString("2004-01-08 09:30:00")), db::dateTime(QDate(2004, 1, 8), QTime(9, 30)));
    EXPECT_THROW(readDateTime(QString("soon")), Error);
}

TEST(UpgradeValues, NumberTextsRoundHalvesAwayFromZero)
{
    struct Case {
        qint64 scaled;
        const char *text;
    } cases[] = {{12345670000, "1234567"}, {0, "0"}, {-100000000, "-10000"}, {5000, "1"}, {4999, "0"},
                 {-5000, "-1"}, {15000, "2"}, {25000, "3"}};
    // Unlike readInteger, halves round away from zero: 5000 (0.5) gives "1", -0.5 gives "-1", 1.5
    // gives "2" and 2.5 gives "3", while 4999 gives "0".
    for (const Case &c : cases)
        EXPECT_EQ(numberText(db::Currency::fromScaled(c.scaled)), c.text) << c.scaled;
}

TEST(UpgradeValues, InvoiceNumbersTakeLettersFromOneCounter)
{
    // mark turns whole units into scaled currency, so mark(-10000) is the value -10000.
    const auto mark = [](qint64 value) { return db::Currency::fromScaled(value * 10000); };
    int counter = 0;
    // the first three records of the sales table
    EXPECT_EQ(invoiceNumber(mark(-10000), counter), "A00000000001");
    EXPECT_EQ(invoiceNumber(mark(-30000), counter), "C00000000002");
    EXPECT_EQ(invoiceNumber(mark(-10000), counter), "A00000000003");
    // Any other value, including -40000 and 0, yields its number text and leaves the counter
    // alone, which is why it ends at 3.
    EXPECT_EQ(invoiceNumber(mark(1234567), counter), "1234567");
    EXPECT_EQ(invoiceNumber(mark(-40000), counter), "-40000");  // not a mark
    EXPECT_EQ(invoiceNumber(mark(0), counter), "0");
    EXPECT_EQ(counter, 3);
    counter = 9;
    // The counter is incremented before it is formatted: 9 becomes 10, giving B00000000010, and
    // 123456789 becomes 123456790, still within 11 digits.
    EXPECT_EQ(invoiceNumber(mark(-20000), counter), "B00000000010");
    counter = 123456789;
    EXPECT_EQ(invoiceNumber(mark(-20000), counter), "B00123456790");

    struct KindCase {
        qint64 fph;  // whole units
        int sourceKind;
        int expected;
    } kinds[] = {{-10000, 5, -1}, {-20000, 5, -2}, {-30000, 5, -3}, {0, 5, 0}, {1234567, 2, 2},
                 {-5000, 9, 0} /* -0.5: to even 0 */, {-15000, 9, -2}, {-25000, 9, -2}, {-35000, 9, -4}};
    // Mark values give -1, -2 and -3, and 0 gives 0 whatever the source kind. The positive 1234567
    // keeps the source kind 2. The other negative values behave as a division by 10000 with ties
    // rounded to even: -15000 gives -2, -25000 gives -2 and -35000 gives -4.
    for (const KindCase &c : kinds)
        EXPECT_EQ(invoiceKind(mark(c.fph), c.sourceKind), c.expected) << c.fph;
    // fractions of a unit count too
    EXPECT_EQ(invoiceKind(db::Currency::fromScaled(-50000001), 0), -1);
}

TEST(UpgradeTables, ThirtyOneTablesNamingRealColumns)
{
    const std::vector<TableRule> &rules = tableRules();
    ASSERT_EQ(rules.size(), 31u);
    QStringList order;
    for (const TableRule &rule : rules)
        order << rule.table;
    EXPECT_EQ(order.join(','),
              "dm_cklx,dm_kczt,dm_rklx,dm_sfkfs,dm_sheng,dm_storage,dm_color,dm_package,dm_xsdq,dm_client_type,"
              "dm_shi,dm_taxrate,dm_workman,info_rjyl,info_selfunit,info_finance_section,info_moto_all,info_server,"
              "info_client,sysuser,m_yhjhd,m_yhjhmxd,m_ylykd,m_mxk,m_sfmd,m_tjmxk,m_ydmxk,fpk,cw_client_account,"
              "cw_server_account,gcjl");
    for (size_t index = 0; index < rules.size(); ++index) {
        // The order is fixed: the first 13 rules are code tables, the next 7 are system info and
        // the remaining 11 are business tables.
        const Stage expected = index < 13 ? Stage::Codes : index < 20 ? Stage::SystemInfo : Stage::Business;
        EXPECT_EQ(rules[index].stage, expected) << index;
    }

    const schema::Schema &business = schema::Schema::business();
    const schema::Schema &old = schema::Schema::edition50();
    // Only these sources read a 5.0 column. Rules with other sources are checked against the
    // destination column alone.
    const std::set<Source> readsSource = {Source::Text,       Source::OptionalText, Source::Integer,
                                          Source::Currency,   Source::DateTime,     Source::NumberText,
                                          Source::InvoiceNumber, Source::InvoiceKind};
    for (const TableRule &rule : rules) {
        const schema::Table *destination = business.table(rule.table);
        const schema::Table *source = old.table(rule.table);
        ASSERT_TRUE(destination && source) << str(rule.table);
        for (const ColumnRule &column : rule.columns) {
            EXPECT_TRUE(destination->column(column.column)) << str(rule.table + "." + column.column);
            if (readsSource.count(column.source)) {
                EXPECT_TRUE(source->column(column.sourceColumn)) << str(rule.table + "." + column.sourceColumn);
            }
        }
        EXPECT_EQ(rule.resolvesModel, rule.table == "m_yhjhd" || rule.table == "m_yhjhmxd" || rule.table == "m_ylykd");
    }

    // The 5.0 schema holds exactly the tables the upgrade reads: the refilled ones and the
    // query definitions of the models.
    QSet<QString> read(order.begin(), order.end());
    // info_query_model_def is read for model resolution but not refilled, so it is added on top of
    // the 31 rule tables.
    read.insert(QStringLiteral("info_query_model_def"));
    const QStringList oldNames = old.tableNames();
    EXPECT_EQ(QSet<QString>(oldNames.begin(), oldNames.end()), read);
    // The size check catches duplicate names in tableNames, which the set comparison would
    // collapse.
    EXPECT_EQ(oldNames.size(), read.size());
}
