#include "core/DataSetUtils.h"
#include "platform/ConnectionString.h"
#include "platform/RecordSet.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

class DataSetUtils : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString path = dir.file("u.mdb");
        db::sqlite::createFile(path, "k");
        connection.open(connstr::accessClosed(path, "k"));
        connection.execute("create table sysuser (user_name varchar(10))");
        for (const char *name : {"A01", "B01", "B02"})
            connection.execute(QStringLiteral("insert into sysuser values ('%1')").arg(name));
        data.setConnection(&connection);
        data.setCommandText("select user_name from sysuser order by user_name");
    }
    void remove(const QString &name)
    {
        db::Params p;
        p.set("n", name);
        connection.execute("delete from sysuser where user_name = :n", p);
    }

    TempDir dir;
    db::Connection connection;
    db::DataSet data;
};

TEST_F(DataSetUtils, RequeryAfterDeletePutsTheCursorWhereTheDeletedRowWas)
{
    struct Case {
        const char *what;
        QStringList goneBefore;  // deleted before the set is opened
        int at;                  // the current row
        QStringList deleted;     // deleted while the set is open
        bool byPosition;         // what requeryAfterDelete answers
        int rows;                // rows after it
        const char *current;     // the current row's name after it ("" when empty)
        int recNo;
    };
    const Case cases[] = {
        {"the last of three", {}, 2, {"B02"}, true, 2, "B01", 1},       // the new last row
        {"the middle one", {}, 1, {"B01"}, true, 2, "B02", 1},          // the row that followed
        {"two, one left", {}, 0, {"A01", "B01"}, false, 1, "B02", 0},   // one row left: the first
        {"the only row", {"A01", "B01"}, 0, {"B02"}, false, 0, "", 0},  // one row: re-run only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        data.close();
        connection.execute("delete from sysuser");
        for (const char *name : {"A01", "B01", "B02"})
            connection.execute(QStringLiteral("insert into sysuser values ('%1')").arg(name));
        for (const QString &name : c.goneBefore)
            remove(name);
        data.open();
        data.setRecNo(c.at);
        for (const QString &name : c.deleted)
            remove(name);
        EXPECT_EQ(requeryAfterDelete(data), c.byPosition);
        EXPECT_EQ(data.recordCount(), c.rows);
        if (c.rows == 0) {
            EXPECT_TRUE(data.isEmpty());
            continue;
        }
        EXPECT_EQ(data.text("user_name"), QString::fromLatin1(c.current));
        EXPECT_EQ(data.recNo(), c.recNo);
    }
}

TEST_F(DataSetUtils, RequeryAfterDeleteLeavesAClosedSetClosed)
{
    EXPECT_FALSE(requeryAfterDelete(data));
    EXPECT_FALSE(data.isOpen());
}

TEST_F(DataSetUtils, ReopenAndLocate)
{
    reopenAndLocate("user_name", "B0", data);  // opens a closed set
    EXPECT_TRUE(data.isOpen());
    EXPECT_EQ(data.text("user_name"), "B01");
    connection.execute("insert into sysuser values ('C01')");
    reopenAndLocate("user_name", "C", data);
    EXPECT_EQ(data.text("user_name"), "C01");
    reopenAndLocate("user_name", "Z", data);  // no match: the first row of the reopened set
    EXPECT_EQ(data.recNo(), 0);
    EXPECT_EQ(data.text("user_name"), "A01");
    reopenAndLocate("user_name", "b02", data);  // letter case does not count, as in Jet and SQL Server
    EXPECT_EQ(data.text("user_name"), "B02");
}

}  // namespace
