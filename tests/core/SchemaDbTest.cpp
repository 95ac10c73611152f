// The generated scripts and the data files run on real databases: an encrypted SQLite
// file and the private PostgreSQL server.

#include "core/Schema.h"
#include "core/TableLists.h"
#include "QStringPrint.h"
#include "platform/DateTimes.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QUuid>
#include <gtest/gtest.h>


#include "core/SchemaInstall.h"

using schema::Schema;

namespace {

// Builds the connection string for a database file; the same password protects a new file and must
// match when the file is reopened.
QString accessConnection(const QString &path, const QString &password)
{
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path
           + ";Persist Security Info=False;Jet OLEDB:Database Password=" + password;
}

// Builds the connection string for one database on the test server, using the server's user,
// password and data source.
QString serverConnection(const PgServer &pg, const QString &database)
{
    return "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=" + pg.user + ";Password=" + pg.password
           + ";Initial Catalog=" + database + ";Data Source=" + pg.dataSource()
           + ";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096";
}

// An empty file is an empty SQLite database; the connection never creates a file.
QString emptyFile(const TempDir &dir, const QString &name)
{
    const QString path = dir.file(name);
    QFile file(path);
    // Opening for writing creates the file with zero bytes, and the QFile closes it on return; it
    // uses EXPECT because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return path;
}

// Each schema table must exist in the database, with names matched regardless of case and fields
// in the schema's column order; tables the schema lacks are not checked.
void expectTablesAsDefined(db::Connection &connection, const Schema &s)
{
    const QStringList present = connection.tableNames();
    for (const schema::Table &t : s.tables()) {
        EXPECT_TRUE(present.contains(t.name, Qt::CaseInsensitive)) << t.name.toStdString();
        const std::vector<db::Field> fields = connection.tableFields(t.name);
        // A count mismatch ends the helper at once, leaving later tables unchecked, and it keeps
        // the index below in range of both vectors.
        ASSERT_EQ(fields.size(), t.columns.size()) << t.name.toStdString();
        for (size_t i = 0; i < fields.size(); ++i) {
            const schema::Column &c = t.columns[i];
            const std::string where = (t.name + "." + c.name).toStdString();
            // Only the database's name is lowered, because the parser already refuses upper-case
            // names in the schema.
            EXPECT_EQ(fields[i].name.toLower(), c.name) << where;
            EXPECT_EQ(fields[i].kind, c.kind()) << where;
            if (c.type == schema::Type::Char || c.type == schema::Type::VarChar) {
                EXPECT_EQ(fields[i].size, c.length) << where;
            }
        }
    }
}

std::vector<schema::DataRow> demoRows()
{
    std::vector<schema::DataRow> rows = schema::templateData();
    rows.insert(rows.end(), schema::sampleData().begin(), schema::sampleData().end());
    return rows;
}

void expectDemoContent(db::Connection &connection)
{
    auto cursor = connection.query("select s_beginfph, s_name from info_selfunit");
    ASSERT_TRUE(cursor->next());
    // Currency carries four implied decimals, so 2004000000000000 scaled is 200400000000 and
    // 17000000 below is 1700.
    EXPECT_EQ(cursor->value(0).value<db::Currency>(), db::Currency::fromScaled(2004000000000000));
    EXPECT_EQ(cursor->value(1).toString(), QStringLiteral("广州澜拓摩托车销售有限公司"));
    EXPECT_FALSE(cursor->next());

    db::Params p;
    p.set("c_id", "01001");
    cursor = connection.query("select c_balance, c_date from info_client where c_id=:c_id", p);
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->value(0).value<db::Currency>(), db::Currency::fromScaled(17000000));
    EXPECT_EQ(cursor->value(1).toDateTime(), db::dateTime(QDate(2004, 2, 10), QTime(0, 0)));

    cursor = connection.query("select count(*) from v_stock_view");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->value(0).toInt(), 4);  // six vehicles came in, two are sold
}

TEST(SchemaDb, SqliteScriptCreatesEveryTableInAnEncryptedFile)
{
    TempDir dir;
    const QString path = emptyFile(dir, "account.mdb");
    {
        // The first connection lives in its own block, so it is closed and destroyed before the
        // file is reopened, and every value read back comes from the file.
        db::Connection connection(accessConnection(path, "secret"));
        connection.open();
        schema::createTables(connection, Schema::business());
        schema::insertRows(connection, Schema::business(), demoRows());
        connection.close();
    }
    db::Connection connection(accessConnection(path, "secret"));
    connection.open();
    expectTablesAsDefined(connection, Schema::business());
    expectDemoContent(connection);

    // A table of the clearing list empties; the key of sysuser holds.
    for (const QString &t : tables::clearTables())
        connection.execute("delete from " + t);
    EXPECT_THROW(connection.execute("insert into sysuser (user_name) values ('001')"), Error);

    // Opening with a different password must fail.
    db::Connection wrongKey(accessConnection(path, "other"));
    EXPECT_THROW(wrongKey.open(), Error);
}

TEST(SchemaDb, ConsoleAndEdition50SchemasCreateInSqlite)
{
    TempDir dir;
    for (const Schema *s : {&Schema::console(), &Schema::edition50()}) {
        // Each schema gets its own file with a fresh UUID name, so the two schemas never share a
        // database.
        const QString path = emptyFile(dir, QUuid::createUuid().toString(QUuid::WithoutBraces) + ".mdb");
        db::Connection connection(accessConnection(path, "secret"));
        connection.open();
        schema::createTables(connection, *s);
        expectTablesAsDefined(connection, *s);
    }
}

TEST(SchemaDb, DictionaryRowsLoadIntoTheConsoleDatabase)
{
    TempDir dir;
    db::Connection connection(accessConnection(emptyFile(dir, "console.mdb"), ""));
    connection.open();
    schema::createTables(connection, Schema::console());
    // The rows are built from the business schema but loaded into the console schema's tables.
    schema::insertRows(connection, Schema::console(), schema::dictionaryRows(Schema::business()));
    auto cursor = connection.query("select count(distinct table_name) from datadictionary");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->value(0).toInt(), 52);
}

TEST(SchemaDb, PostgresSheetsInNameOrderCreateTheSchema)
{
    // Without a configured server this is null, and the test returns early and counts as passed.
    const PgServer *pg = requirePg();
    if (!pg)
        return;
    // The Id128 form is 32 hex digits without braces or dashes, so the first 12 make a name that
    // needs no quoting.
    const QString name = "schema_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    db::Connection admin(serverConnection(*pg, "postgres"));
    admin.open();
    admin.execute("create database " + name);
    {
        // This connection closes in its own block before the drop below, because a database cannot
        // be dropped while a session is connected to it.
        db::Connection connection(serverConnection(*pg, name));
        connection.open();
        // Sheets run in name order, each as one batch, and a failing sheet's name is added to the
        // message.
        for (const schema::Sheet &sheet : Schema::business().postgresSheets())
            ASSERT_NO_THROW(connection.executeBatch(sheet.text())) << sheet.name.toStdString();
        expectTablesAsDefined(connection, Schema::business());
        schema::insertRows(connection, Schema::business(), demoRows());
        expectDemoContent(connection);
        EXPECT_THROW(connection.execute("insert into sysuserstorage (user_name, code) values ('001', '01')"), Error);
        connection.close();
    }
    admin.execute("drop database " + name);
}

}  // namespace

