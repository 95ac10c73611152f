// The SQLCipher files that stand in for Access databases.

#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "platform/Error.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Opens a connection on the given string and returns the Error's text, or "(opened)" when the open
// succeeds; a failed open must also leave the connection closed.
QString openError(const QString &connectionString)
{
    db::Connection connection(connectionString);
    try {
        connection.open();
    } catch (const Error &e) {
        EXPECT_FALSE(connection.isOpen());
        return e.text();
    }
    return QStringLiteral("(opened)");
}

// The line that says what the engine's error means, then the engine's own text.
const QString NotAnAccountFile =
    QStringLiteral("数据库口令不对，或者这个文件不是帐套数据库。\nfile is encrypted or is not a database");
const QString CannotOpen =
    QStringLiteral("打不开数据库文件：文件或者它的文件夹不存在，或者没有权限。\nunable to open database file");

TEST(SqliteFile, OpenFailuresCarryTheEngineText)
{
    TempDir dir;
    const QString path = dir.file("a.mdb");
    db::sqlite::createFile(path, "right");
    {
        // This connection closes at the end of the block, before the opens below try the same
        // file.
        db::Connection c(connstr::accessClosed(path, "right"));
        c.open();
        c.execute("create table t (x integer)");
    }
    // A wrong key and an empty key give the same text, and so does the file of 4096 'x' bytes
    // below, because the engine reports one error for a bad key and for a file that is not a
    // database.
    EXPECT_EQ(openError(connstr::accessClosed(path, "wrong")), NotAnAccountFile);
    EXPECT_EQ(openError(connstr::accessClosed(path, "")), NotAnAccountFile);
    EXPECT_EQ(openError(connstr::accessClosed(dir.file("missing.mdb"), "right")), CannotOpen);
    EXPECT_FALSE(QFile::exists(dir.file("missing.mdb")));  // opening never creates a file

    QFile text(dir.file("text.mdb"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    EXPECT_EQ(openError(connstr::accessClosed(text.fileName(), "right")), NotAnAccountFile);
    EXPECT_EQ(openError(connstr::accessClosed(text.fileName(), "")), NotAnAccountFile);
}

TEST(SqliteFile, PlainFileWithEmptyPassword)
{
    TempDir dir;
    const QString path = dir.file("plain.mdb");
    // An empty key makes an unencrypted file whose first 16 bytes are the SQLite header, and a
    // persisted-style connection string opens it with the SQLite engine.
    db::sqlite::createFile(path, "");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(16).startsWith("SQLite format 3"));
    db::Connection c(connstr::accessPersisted(path, ""));
    c.open();
    EXPECT_EQ(c.engine(), db::Engine::Sqlite);
    EXPECT_THROW(db::sqlite::createFile(path, ""), Error);  // never over an existing file
}

TEST(SqliteFile, TwoConnectionsShareTheFile)
{
    TempDir dir;
    const QString path = dir.file("shared.mdb");
    db::sqlite::createFile(path, "k");
    db::Connection a(connstr::accessClosed(path, "k"));
    db::Connection b(connstr::accessClosed(path, "k"));
    a.open();
    b.open();
    // isFileOpen stays true while any connection on the path is open, and turns false only after
    // both a and b have closed.
    EXPECT_TRUE(db::sqlite::isFileOpen(path));
    a.execute("create table t (x integer)");
    a.beginTransaction();
    a.execute("insert into t (x) values (1)");
    a.commit();
    // b sees the row that a committed, through b's own connection to the file.
    auto cursor = b.query("select count(*) from t");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->value(0).toInt(), 1);
    cursor.reset();
    a.close();
    EXPECT_TRUE(db::sqlite::isFileOpen(path));
    b.close();
    EXPECT_FALSE(db::sqlite::isFileOpen(path));
}

TEST(SqliteFile, ExportUnderAnotherKeyAndIntegrity)
{
    TempDir dir;
    const QString path = dir.file("src.mdb");
    db::sqlite::createFile(path, "old");
    db::Connection source(connstr::accessClosed(path, "old"));
    source.open();
    source.execute("create table t (id integer primary key autoincrement, name varchar(20), money currency)");
    db::Params p;
    p.set("name", QStringLiteral("演示"));
    // The currency is given as a scaled integer: with four decimals, as the "3.0000" text in the
    // last test shows, 12345 stands for 1.2345.
    p.set("money", QVariant::fromValue(db::Currency::fromScaled(12345)));
    source.execute("insert into t (name, money) values (:name, :money)", p);
    // The engine's integrity check returns the text "ok" for a sound file.
    EXPECT_EQ(db::sqlite::integrityCheck(source), "ok");

    const QString target = dir.file("copy.mdb");
    // Writes a copy of the open source under the key "new", and the source stays usable for the
    // second call.
    db::sqlite::exportTo(source, target, "new");
    EXPECT_THROW(db::sqlite::exportTo(source, target, "new"), Error);  // the target must be new

    // The copy no longer opens with the source's key.
    EXPECT_EQ(openError(connstr::accessClosed(target, "old")), NotAnAccountFile);
    db::Connection copy(connstr::accessClosed(target, "new"));
    copy.open();
    auto cursor = copy.query("select id, name, money from t");
    ASSERT_TRUE(cursor->next());
    // The autoincrement column keeps its kind in the copy, and the text and the scaled money come
    // back unchanged.
    EXPECT_EQ(int(cursor->fields()[0].kind), int(db::FieldKind::AutoInc));
    EXPECT_EQ(cursor->value(1).toString(), QStringLiteral("演示"));
    EXPECT_EQ(cursor->value(2).value<db::Currency>(), db::Currency::fromScaled(12345));
}

}  // namespace

namespace {

TEST(SqliteFile, MoneyColumnsMadeByAnotherConnectionAreScaled)
{
    TempDir dir;
    const QString path = dir.file("m.mdb");
    db::sqlite::createFile(path, "k");
    db::Connection a(connstr::accessClosed(path, "k"));
    db::Connection b(connstr::accessClosed(path, "k"));
    a.open();
    b.open();
    b.execute("create table early (x integer)");
    db::Params p;
    p.set("x", 1);
    b.execute("insert into early (x) values (:x)", p);  // b has read the schema once
    // a creates a currency table after b has already read the schema. b's insert of 3 must still
    // go through the currency scaling, so that a reads back 3.0000.
    a.execute("create table late (m currency)");
    p.set("m", 3);
    b.execute("insert into late (m) values (:m)", p);
    auto cursor = a.query("select m from late");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->value(0).value<db::Currency>().toString(), "3.0000");
}

}  // namespace
