/*
 * Tests the model that presents a db::MemTable of users to Qt views. It covers reads that follow
 * later changes to the table, password masking, check-box columns, edit permissions, conversion of
 * typed text by field kind, display formatting, and behaviour after the record set is destroyed.
 * The ModelOverUsers fixture builds a four-row table and binds it in SetUp, setting the columns
 * before attaching the record set. Its cell helper turns a field name into a model index so tests
 * do not depend on column order.
 */
#include "GridFixtures.h"
#include "grid/RecordSetModel.h"
#include "platform/DateTimes.h"

#include <gtest/gtest.h>

namespace {

struct ModelOverUsers : ::testing::Test {
    // The fixture owns the table and only lends it to the model through get(), so a test can
    // destroy it with reset() while the model lives on.
    std::unique_ptr<db::MemTable> users = makeUsers(4);
    RecordSetModel model;
    void SetUp() override
    {
        model.setColumns(userColumns());
        model.setRecordSet(users.get());
    }
    QModelIndex cell(int row, const char *field) { return model.index(row, model.columnIndex(field)); }
};

}  // namespace

TEST_F(ModelOverUsers, ShowsTheRecordSetsRowsWithoutCopyingThem)
{
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "姓名");
    EXPECT_EQ(cell(2, "user_code").data().toString(), "U00002");
    // The edit goes straight to the table at record 2, and the model is expected to show it with
    // no notification from the test, so the model reads the table rather than a copy.
    users->setRecNo(2);
    users->setValue("user_name", QStringLiteral("改名"));
    EXPECT_EQ(cell(2, "user_name").data().toString(), "改名");
    // Values follow the table's field order: code, name, a null password, enabled 0 and level 4,
    // matching the indices 1, 3 and 4 used below.
    users->append({"U00004", "新", QVariant(), 0, 4});
    EXPECT_EQ(model.rowCount(), 5);
}

TEST_F(ModelOverUsers, MasksPasswordsWithAFixedRowOfStars)
{
    // The stars do not follow the stored password's length, while a null password shows as empty
    // text instead.
    EXPECT_EQ(cell(1, "user_password").data().toString(), "******");
    EXPECT_EQ(cell(0, "user_password").data().toString(), "");  // NULL
}

TEST_F(ModelOverUsers, ShowsCheckBoxesAndWritesTheirValues)
{
    const QModelIndex enabled = cell(1, "user_enabled");
    EXPECT_EQ(enabled.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(enabled.data(Qt::DisplayRole).toString(), "");
    EXPECT_EQ(cell(0, "user_enabled").data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // Before setEditable(true) this write is refused; afterwards the column is user-checkable, and
    // unchecking stores 0 and checking stores 1 in the enabled field.
    EXPECT_FALSE(model.setData(enabled, Qt::Unchecked, Qt::CheckStateRole));  // grid not editable
    model.setEditable(true);
    EXPECT_TRUE(model.flags(enabled) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(model.setData(enabled, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(users->value(1, 3), QVariant(0));
    EXPECT_TRUE(model.setData(enabled, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(users->value(1, 3), QVariant(1));
}

TEST_F(ModelOverUsers, TakesEditsOnlyWhereAllowedAndConvertible)
{
    model.setEditable(true);
    EXPECT_TRUE(model.setData(cell(2, "user_name"), QStringLiteral("张三")));
    EXPECT_EQ(users->value(2, 1).toString(), "张三");
    // Making the model editable does not open user_level: its editable flag stays off, setData
    // returns false and the stored 2 is untouched.
    EXPECT_FALSE(model.flags(cell(2, "user_level")) & Qt::ItemIsEditable);  // read-only column
    EXPECT_FALSE(model.setData(cell(2, "user_level"), "7"));
    EXPECT_EQ(users->value(2, 4), QVariant(2));
}

TEST(RecordSetModelText, ConvertsTypedTextByFieldKind)
{
    using K = db::FieldKind;
    struct Case {
        QString text;
        K kind;
        bool ok;
        QVariant value;
    };
    // Examples: " 42 " trims to 42 for Integer, while " a " keeps its spaces for FixedText. An
    // empty text gives a null QVariant, 2024-02-30 is refused as a date, and "true" converts to
    // Boolean while "yes" does not.
    const Case cases[] = {
        {" 42 ", K::Integer, true, 42},
        {"4x", K::SmallInt, false, {}},
        {"", K::Integer, true, QVariant()},
        {" a ", K::FixedText, true, QStringLiteral(" a ")},
        {"1.5", K::Float, true, 1.5},
        {"2024-02-29", K::DateTime, true, db::dateTime(QDate(2024, 2, 29), QTime(0, 0))},
        {"2024-02-29 13:05:00", K::DateTime, true, db::dateTime(QDate(2024, 2, 29), QTime(13, 5))},
        {"2024-02-30", K::Date, false, {}},
        {"true", K::Boolean, true, true},
        {"yes", K::Boolean, false, {}},
    };
    for (const Case &c : cases) {
        QVariant value;
        // The text is streamed so a failing case names itself; the value is compared only where
        // conversion should succeed.
        EXPECT_EQ(RecordSetModel::valueFromText(c.text, c.kind, &value), c.ok) << c.text.toStdString();
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text.toStdString();
        }
    }
}

TEST(RecordSetModelText, ShowsValuesAsThePlatformDid)
{
    EXPECT_EQ(RecordSetModel::displayText(QVariant()), "");
    // A date-time at midnight shows only the date, while one with a time of day adds hours,
    // minutes and seconds.
    EXPECT_EQ(RecordSetModel::displayText(QDateTime(QDate(2024, 1, 2), QTime(0, 0))), "2024-01-02");
    EXPECT_EQ(RecordSetModel::displayText(QDateTime(QDate(2024, 1, 2), QTime(8, 9, 10))), "2024-01-02 08:09:10");
    EXPECT_EQ(RecordSetModel::displayText(2.5), "2.5");
}

// A window's record set may go before its grid (a member of the window dies before the
// window's child widgets): the grid still tells its layout, with the alignments it had.
TEST_F(ModelOverUsers, KeepsTheColumnsAlignmentsWhenTheRecordSetGoes)
{
    // Column indices are taken while the record set exists, since the checks after reset() still
    // need them.
    const int level = model.columnIndex("user_level");
    const int name = model.columnIndex("user_name");
    ASSERT_EQ(model.cellAlignment(level), Qt::AlignRight);
    users.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.cellAlignment(level), Qt::AlignRight);
    EXPECT_EQ(model.cellAlignment(name), Qt::AlignLeft);
    EXPECT_FALSE(model.data(model.index(0, level)).isValid());
}
