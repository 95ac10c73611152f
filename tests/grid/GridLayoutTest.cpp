/*
 * Checks that a GridLayout written out as key-value entries reads back equal, and how reading
 * copes with missing or damaged entries. readBack feeds fromEntries a lookup over the given
 * entries that ignores key case, as an INI file would.
 */
#include "grid/GridLayout.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

std::optional<GridLayout> readBack(const std::vector<std::pair<QString, QString>> &entries)
{
    // Keys are lower-cased both on insert and on lookup; a missing key yields an empty string.
    QHash<QString, QString> keys;
    for (const auto &[key, value] : entries)
        keys.insert(key.toLower(), value);
    return GridLayout::fromEntries([&](const QString &key) { return keys.value(key.toLower()); });
}

}  // namespace

TEST(GridLayout, SurvivesTheRoundTrip)
{
    GridLayout layout;
    layout.columns = {{"user_code", 80, true, Qt::AlignLeft, Qt::AlignHCenter},
                      {"a,b", 0, false, Qt::AlignRight, Qt::AlignLeft},
                      {"名称", 120, true, Qt::AlignHCenter, Qt::AlignRight}};
    layout.sortColumns = {{"user_code", true}, {"名称", false}};
    layout.groupPanel = true;
    layout.recordIndicator = true;
    layout.multiSort = true;
    auto back = readBack(layout.toEntries());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, layout);
}

TEST(GridLayout, ReadsNothingFromASectionWithoutLayout)
{
    EXPECT_FALSE(readBack({}));
    // A ColumnCount that is not a number counts as no layout at all.
    EXPECT_FALSE(readBack({{"ColumnCount", "x"}}));
}

TEST(GridLayout, SkipsDamagedColumnEntries)
{
    // "broken" lacks fields and "wide" is not a width, so Column1 and Column2 are dropped while
    // the others keep their order.
    auto back = readBack({{"ColumnCount", "4"},
                          {"Column0", "code,80,1,Left,Left"},
                          {"Column1", "broken"},
                          {"Column2", "name,wide,1,Left,Left"},
                          {"Column3", "memo,50,0,Right,Center"}});
    ASSERT_TRUE(back);
    ASSERT_EQ(back->columns.size(), 2u);
    EXPECT_EQ(back->columns[0].id, "code");
    EXPECT_EQ(back->columns[1].id, "memo");
    EXPECT_FALSE(back->columns[1].visible);
    EXPECT_EQ(back->columns[1].alignment, Qt::AlignRight);
    EXPECT_EQ(back->columns[1].headerAlignment, Qt::AlignHCenter);
}
