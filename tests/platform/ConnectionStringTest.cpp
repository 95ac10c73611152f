#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *name;
    QString built;
    QString expected;
};

TEST(ConnectionString, BuildsEveryTextExactly)
{
    const Case cases[] = {
        {"access closed", connstr::accessClosed("/data/a.mdb", "pw"),
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/a.mdb;Persist Security Info=False;"
         "Jet OLEDB:Database Password=pw"},
        {"access persisted", connstr::accessPersisted("/data/a.mdb", ""),
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/data/a.mdb;Persist Security Info=True;"
         "Jet OLEDB:Database Password="},
        {"sql server", connstr::sqlServer("sa", "secret", "acc", "srv,5432"),
         "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=secret;Initial Catalog=acc;"
         "Data Source=srv,5432;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096"},
        {"sql server master", connstr::sqlServerMaster("sa", "", "srv"),
         "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=;Initial Catalog=master;"
         "Data Source=srv;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096"},
        {"excel", connstr::excel("/x/SQL.XLS"),
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/x/SQL.XLS;Extended Properties=Excel 8.0;"
         "Persist Security Info=False"},
        {"dbase doubled separator", connstr::dbase("/imp//"),
         "Provider=VFPOLEDB.1;Data Source=/imp/;Password=\"\";Collating Sequence=MACHINE"},
        {"dbase windows root", connstr::dbase("C:\\\\"),
         "Provider=VFPOLEDB.1;Data Source=C:\\;Password=\"\";Collating Sequence=MACHINE"},
        {"dbase plain", connstr::dbase("/imp"),
         "Provider=VFPOLEDB.1;Data Source=/imp;Password=\"\";Collating Sequence=MACHINE"},
        {"paradox", connstr::paradox("/imp", "/prog/Temp.dsn"),
         "Provider=MSDASQL.1;Persist Security Info=False;Extended Properties=\"CollatingSequence=ASCII;"
         "DefaultDir=/imp;Driver={Microsoft Paradox Driver (*.db )};DriverId=538;FIL=Paradox 5.X;"
         "FILEDSN=/prog/Temp.dsn;MaxBufferSize=2048;MaxScanRows=8;PageTimeout=600;ParadoxNetPath=C:\\;"
         "ParadoxNetStyle=4.x;ParadoxUserName=admin;SafeTransactions=0;Threads=3;UID=admin;"
         "UserCommitSync=Yes;\""},
        {"compaction 97 with password", connstr::compaction("/a.mdb", "97", "pw"),
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/a.mdb;Jet OLEDB:Engine Type=4;"
         "Jet OLEDB:Database Password=pw"},
        {"compaction 2000 without password", connstr::compaction("/a.mdb", "2000", ""),
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/a.mdb;Jet OLEDB:Engine Type=5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.built, c.expected) << c.name;
}

TEST(ConnectionString, CompactionRefusesOtherVersions)
{
    try {
        connstr::compaction("/a.mdb", "95", "");
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.text(), QStringLiteral("本函数不支持建立其他格式的MS Access数据库!"));
    }
}

TEST(ConnectionString, ParsesKeysWithoutCaseAndQuotedValues)
{
    const auto settings = connstr::parse(connstr::paradox("/imp", "/prog/Temp.dsn"));
    EXPECT_EQ(settings.provider(), "MSDASQL.1");
    const QString extended = settings.value("extended properties");
    EXPECT_TRUE(extended.startsWith("CollatingSequence=ASCII;DefaultDir=/imp;"));
    EXPECT_TRUE(extended.endsWith("UserCommitSync=Yes;"));
    // the nested settings parse the same way
    EXPECT_EQ(connstr::parse(extended).value("DEFAULTDIR"), "/imp");

    const auto sql = connstr::parse(connstr::sqlServer("sa", "p w", "acc", "host,1"));
    EXPECT_EQ(sql.value("user id"), "sa");
    EXPECT_EQ(sql.value("Password"), "p w");
    EXPECT_EQ(sql.value("INITIAL CATALOG"), "acc");
    EXPECT_EQ(sql.value("Data Source"), "host,1");
    EXPECT_FALSE(sql.has("Jet OLEDB:Database Password"));

    EXPECT_EQ(connstr::parse(connstr::dbase("/imp")).value("Password"), "");
    EXPECT_EQ(connstr::parse("a='x;''y'").value("a"), "x;'y");
}

TEST(ConnectionString, RefusesWhatItCannotRead)
{
    for (const char *text : {"Provider=X;Data Source=/a;b.mdb;Persist Security Info=False", "=x",
                             "a=\"unclosed", "a=\"x\"y"}) {
        EXPECT_THROW(connstr::parse(text), Error) << text;
    }
}

TEST(ConnectionString, PathWithSemicolonFailsToOpenWithClearText)
{
    db::Connection connection(connstr::accessClosed("/tmp/a;b.mdb", "pw"));
    try {
        connection.open();
        FAIL();
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains("b.mdb")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("连接字符串")) << e.text().toStdString();
    }
    EXPECT_FALSE(connection.isOpen());
}

TEST(ConnectionString, UnknownProviderAndWorkbookAreRefused)
{
    db::Connection connection;
    for (const QString &text : {connstr::dbase("/imp"), connstr::excel("/x.xls"), QString("Data Source=/a")}) {
        EXPECT_THROW(connection.open(text), Error) << text.toStdString();
        EXPECT_FALSE(connection.isOpen());
    }
    try {
        connection.open(connstr::dbase("/imp"));
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains("VFPOLEDB.1"));
    }
}

}  // namespace
