/*
 * Tests the connstr builders and parser. Each builder must give an exact connection text. parse()
 * reads keys regardless of case and unquotes values, and quoted() picks the quoting that lets
 * parse() return a value unchanged. Optional server settings follow the fixed pieces in one order.
 * Parse errors name the key but never show a value. db::pgSslMode turns the Encrypt and
 * TrustServerCertificate settings into libpq sslmodes, and db::Connection opens or refuses texts
 * by their provider.
 */
#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "platform/Error.h"
#include "platform/PgEngine.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

// name labels a failing case; built is the builder's output and expected its exact text.
struct Case {
    const char *name;
    QString built;
    QString expected;
};

TEST(ConnectionString, BuildsEveryTextExactly)
{
    // "/imp//" loses its doubled trailing separator, and the C++ literal "C:\\\\" is C:\\, which
    // becomes C:\. Compaction maps "97" to Engine Type=4 and "2000" to 5, and leaves out the
    // password key when the password is empty.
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

// The server connection's further settings go after the fixed pieces, in one order,
// and read back as given; empty ones are left out.
TEST(ConnectionString, ServerOptionsRoundTrip)
{
    const QString fixed = "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=pw;Initial Catalog=acc;"
                          "Data Source=srv;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096";
    // Options come out in a fixed order, whatever the input order: Encrypt,
    // TrustServerCertificate, Failover Partner, MultiSubnetFailover, ApplicationIntent, Connect
    // Timeout. "Connection Timeout" is written as "Connect Timeout". Empty values are dropped, and
    // with both spellings given only Connect Timeout=5 survives.
    const std::pair<QString, QString> cases[] = {
        {"", fixed},
        {"Encrypt=strict", fixed + ";Encrypt=strict"},
        {"Failover Partner=db2,5433;Encrypt=yes;TrustServerCertificate=true",
         fixed + ";Encrypt=yes;TrustServerCertificate=true;Failover Partner=db2,5433"},
        {"ApplicationIntent=ReadOnly;MultiSubnetFailover=yes;Connection Timeout=30",
         fixed + ";MultiSubnetFailover=yes;ApplicationIntent=ReadOnly;Connect Timeout=30"},
        {"Encrypt=;Connect Timeout=5;Connection Timeout=9", fixed + ";Connect Timeout=5"},
        {"Failover Partner=\" db;2\"", fixed + ";Failover Partner=\" db;2\""},
    };
    for (const auto &[options, expected] : cases) {
        const QString built = connstr::sqlServer("sa", "pw", "acc", "srv", options);
        EXPECT_EQ(built, expected) << options.toStdString();
        const auto settings = connstr::parse(built);
        EXPECT_EQ(settings.value("Packet Size"), "4096");
        // Built and parsed back, the server options compare equal to those parsed from the input.
        EXPECT_EQ(connstr::serverOptionsOf(settings), connstr::serverOptionsOf(connstr::parse(options)));
    }
    EXPECT_EQ(connstr::parse(connstr::sqlServer("sa", "pw", "acc", "srv", "Failover Partner=\" db;2\""))
                  .value("Failover Partner"),
              " db;2");
    // An empty value removes the key; a new value replaces either spelling of the timeout.
    EXPECT_EQ(connstr::withServerOption("Encrypt=yes;ApplicationIntent=ReadOnly", "ApplicationIntent", ""), "Encrypt=yes");
    EXPECT_EQ(connstr::withServerOption("Connection Timeout=3", "Connect Timeout", "7"), "Connect Timeout=7");
    EXPECT_EQ(connstr::sqlServerMaster("sa", "", "srv", "Encrypt=no"),
              "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=;Initial Catalog=master;"
              "Data Source=srv;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;Encrypt=no");
}

// Encrypt and TrustServerCertificate as libpq's sslmode: verified by default to another
// machine, optional on this one, unchecked only when trusted, off only when asked.
TEST(ConnectionString, EncryptionSettingsGiveSslModes)
{
    struct Case {
        const char *encrypt;
        const char *trust;
        const char *host;
        const char *mode;
    };
    // An empty Encrypt gives prefer for loopback hosts and socket paths, and verify-full for any
    // other host. Trust lowers a yes to require but not a strict. no, false and Optional disable
    // encryption even on this machine, and word case is ignored.
    const Case cases[] = {
        {"", "", "db.example.com", "verify-full"},
        {"", "yes", "10.0.0.5", "require"},
        {"", "", "localhost", "prefer"},
        {"", "", "127.0.0.1", "prefer"},
        {"", "", "127.1.2.3", "prefer"},
        {"", "", "::1", "prefer"},
        {"", "", "/run/postgresql", "prefer"},
        {"yes", "", "localhost", "verify-full"},
        {"TRUE", "no", "db", "verify-full"},
        {"Mandatory", "", "db", "verify-full"},
        {"yes", "true", "db", "require"},
        {"strict", "yes", "db", "verify-full"},
        {"strict", "", "localhost", "verify-full"},
        {"no", "", "db", "disable"},
        {"false", "yes", "db", "disable"},
        {"Optional", "", "localhost", "disable"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(db::pgSslMode(c.encrypt, c.trust, c.host), c.mode) << c.encrypt << "/" << c.trust << "/" << c.host;
    // Unknown words throw rather than falling back to a default.
    EXPECT_THROW(db::pgSslMode("maybe", "", "db"), Error);
    EXPECT_THROW(db::pgSslMode("yes", "sometimes", "db"), Error);
}

TEST(ConnectionString, CompactionRefusesOtherVersions)
{
    try {
        connstr::compaction("/a.mdb", "95", "");
        // Reached only if no Error was thrown.
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.text(), QStringLiteral("本函数不支持建立其他格式的MS Access数据库!"));
    }
}

TEST(ConnectionString, ParsesKeysWithoutCaseAndQuotedValues)
{
    const auto settings = connstr::parse(connstr::paradox("/imp", "/prog/Temp.dsn"));
    EXPECT_EQ(settings.provider(), "MSDASQL.1");
    // Keys are found regardless of case, and the double-quoted nested value comes back unquoted,
    // so it can be parsed again.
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
    // Inside single quotes a doubled '' stands for one quote, and the ';' is part of the value.
    EXPECT_EQ(connstr::parse("a='x;''y'").value("a"), "x;'y");
}

TEST(ConnectionString, RefusesWhatItCannotRead)
{
    // An unquoted ';' that leaves "b.mdb" without '=', an empty key, an unclosed quote and text
    // after a closing quote are each refused.
    for (const char *text : {"Provider=X;Data Source=/a;b.mdb;Persist Security Info=False", "=x",
                             "a=\"unclosed", "a=\"x\"y"}) {
        EXPECT_THROW(connstr::parse(text), Error) << text;
    }
}

// Values the parser would read otherwise are quoted as ADO quotes them.
TEST(ConnectionString, QuotesValuesThatNeedIt)
{
    // Quotes are added only when parse() would otherwise misread the value: a ';', leading or
    // trailing spaces, or a leading quote. A value holding a double quote gets single quotes; one
    // holding both kinds gets double quotes, with the inner double quote doubled.
    const std::pair<QString, QString> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a=b", "a=b"},
        {"a\"b", "a\"b"},              // a quote inside needs nothing
        {"ab;cd=ef", "\"ab;cd=ef\""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"\"q\"", "'\"q\"'"},           // holds a double quote: single quotes
        {"'q", "\"'q\""},
        {"'a\";", "\"'a\"\";\""},     // holds both: double quotes, the inner one doubled
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(connstr::quoted(value), expected) << value.toStdString();
    EXPECT_EQ(connstr::sqlServer("sa", "ab;cd=ef", "acc", "srv"),
              "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=\"ab;cd=ef\";Initial Catalog=acc;"
              "Data Source=srv;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096");
}

// Every printable ASCII character and some GBK text, alone, inside, at both ends and
// doubled, through every builder that takes a value: parse() gives each back exactly.
TEST(ConnectionString, EveryCharacterRoundTrips)
{
    // Every printable ASCII character from 0x20 to 0x7E, plus Chinese text with full-width
    // punctuation and a mix of both quote kinds.
    QStringList pieces;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        pieces << QString(QChar(c));
    pieces << QStringLiteral("演示帐套") << QStringLiteral("口令；＝") << QStringLiteral("\"'\"");
    for (const QString &p : std::as_const(pieces)) {
        // Each piece is tried alone, wrapped, repeated around an x, doubled and at either end.
        for (const QString &v : {p, "a" + p + "b", p + "x" + p, p + p, p + "a", "a" + p}) {
            const auto sql = connstr::parse(connstr::sqlServer(v, v, v, v));
            EXPECT_EQ(sql.value("User ID"), v) << v.toStdString();
            EXPECT_EQ(sql.value("Password"), v) << v.toStdString();
            EXPECT_EQ(sql.value("Initial Catalog"), v) << v.toStdString();
            EXPECT_EQ(sql.value("Data Source"), v) << v.toStdString();
            EXPECT_EQ(sql.value("Packet Size"), "4096") << v.toStdString();
            const auto master = connstr::parse(connstr::sqlServerMaster(v, v, v));
            EXPECT_EQ(master.value("Password"), v) << v.toStdString();
            EXPECT_EQ(master.value("Initial Catalog"), "master") << v.toStdString();
            for (const QString &text : {connstr::accessClosed(v, v), connstr::accessPersisted(v, v),
                                        connstr::compaction(v, "2000", v)}) {
                const auto access = connstr::parse(text);
                EXPECT_EQ(access.value("Data Source"), v) << v.toStdString();
                EXPECT_EQ(access.value("Jet OLEDB:Database Password"), v) << v.toStdString();
            }
            EXPECT_EQ(connstr::parse(connstr::excel(v)).value("Data Source"), v) << v.toStdString();
            EXPECT_EQ(connstr::parse(connstr::excel(v)).value("Extended Properties"), "Excel 8.0");
        }
    }
}

// A value may be a password: no parse error shows one, the key before the fault is named.
TEST(ConnectionString, ErrorsNeverShowAValue)
{
    // For "SECRET" there is no key before the fault, and an empty key always matches, so only the
    // absence of the value is checked there.
    const std::pair<const char *, const char *> cases[] = {
        {"Provider=X;Password=ab;SECRET", "Password"},
        {"Provider=X;Password=\"SECRET", "Password"},
        {"Provider=X;Password=\"SECRET\"tail", "Password"},
        {"Provider=X;Password=a;=SECRET", "Password"},
        {"SECRET", ""},
    };
    for (const auto &[text, key] : cases) {
        try {
            connstr::parse(text);
            ADD_FAILURE() << text;
        } catch (const Error &e) {
            EXPECT_FALSE(e.text().contains("SECRET")) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(key)) << e.text().toStdString();
        }
    }
}

TEST(ConnectionString, PathWithSemicolonOpens)
{
    TempDir dir;
    // Both the path and the password hold ';' and '=', so the connection only opens if quoting
    // survives parsing.
    const QString path = dir.file("a;b=c.mdb");
    db::sqlite::createFile(path, "p;w=");
    db::Connection connection(connstr::accessClosed(path, "p;w="));
    connection.open();
    EXPECT_TRUE(connection.isOpen());
}

TEST(ConnectionString, UnknownProviderAndWorkbookAreRefused)
{
    db::Connection connection;
    // dBase, Excel and a text without a Provider are refused, and the connection stays closed each
    // time.
    for (const QString &text : {connstr::dbase("/imp"), connstr::excel("/x.xls"), QString("Data Source=/a")}) {
        EXPECT_THROW(connection.open(text), Error) << text.toStdString();
        EXPECT_FALSE(connection.isOpen());
    }
    try {
        // The error text names the provider that could not be opened.
        connection.open(connstr::dbase("/imp"));
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains("VFPOLEDB.1"));
    }
}

}  // namespace
