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

TEST_F(DataSetUtils, RequeryAfterDeletingTheLastOfThree)
{
    data.open();
    data.last();
    remove(data.text("user_name"));
    EXPECT_TRUE(requeryAfterDelete(data));
    EXPECT_EQ(data.recordCount(), 2);
    EXPECT_EQ(data.text("user_name"), "B01");  // the new last row
}

TEST_F(DataSetUtils, RequeryAfterDeletingTheMiddleOne)
{
    data.open();
    data.setRecNo(1);
    remove("B01");
    EXPECT_TRUE(requeryAfterDelete(data));
    EXPECT_EQ(data.text("user_name"), "B02");  // the row that followed
    EXPECT_EQ(data.recNo(), 1);
}

TEST_F(DataSetUtils, RequeryAfterDeleteSmallAndClosedSets)
{
    EXPECT_FALSE(requeryAfterDelete(data));  // closed
    EXPECT_FALSE(data.isOpen());
    data.open();
    data.first();
    remove("A01");
    remove("B01");
    EXPECT_FALSE(requeryAfterDelete(data));  // one row left: the first
    EXPECT_EQ(data.recordCount(), 1);
    EXPECT_EQ(data.recNo(), 0);
    remove("B02");
    EXPECT_FALSE(requeryAfterDelete(data));  // one row: re-run only
    EXPECT_TRUE(data.isEmpty());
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
