/*
 * Exercises compactAccessFile on an encrypted database file. The fixture writes 3000 long rows and
 * then deletes all but the first ten, so most of the file is free pages that compaction has to
 * reclaim. Each test calls the function with a source password, a destination password and a
 * version string. It then checks the file size, the surviving rows, which password opens the file,
 * the files left in the folder and the inode. Failures come back as Error, whose text the failure
 * helper returns for exact comparison, and SHA-256 digests taken before and after a failed call
 * show that the file was not rewritten.
 */
#include "core/Compaction.h"
#include "platform/ConnectionString.h"
#include "platform/Db.h"
#include "platform/Error.h"
#include "support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns a thrown Error into its text so tests can compare messages with EXPECT_EQ. A call that
// succeeds returns a fixed marker instead, which matches none of the expected messages, so an
// unexpected success shows up as a mismatch.
QString failure(const QString &path, const QString &source, const QString &destination, const QString &version)
{
    try {
        compactAccessFile(path, source, destination, version);
    } catch (const Error &e) {
        return e.text();
    }
    return QStringLiteral("(no error)");
}

// Returns the SHA-256 of the file's full contents. Comparing the digest taken before a failed
// compaction with the one taken after it proves that the file's bytes did not change.
QByteArray digest(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class Compaction : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file("account.mdb");
        // The file is created under the password "old", and every test opens or compacts it with
        // that password.
        db::sqlite::createFile(path, "old");
        db::Connection c(connstr::accessClosed(path, "old"));
        c.open();
        c.execute("create table m_mxk (id integer primary key autoincrement, note varchar(200), money currency)");
        auto insert = c.prepare("insert into m_mxk (note, money) values (:note, :money)");
        // All 3000 inserts run in one transaction, so they are written together rather than
        // committed row by row.
        c.beginTransaction();
        for (int i = 0; i < 3000; ++i) {
            // Each note is the numbered prefix plus 150 'x' characters, so 3000 rows take many
            // pages. Deleting the ids above 10 afterwards leaves ten rows in a file that stays
            // large until it is compacted, which the size below before/5 checks rely on.
            insert->bind("note", QStringLiteral("第%1行").arg(i) + QString(150, 'x'));
            // The money value is i*10001 in scaled units, so the row with id n holds (n-1)*10001;
            // for example, id 3 holds 20002. The tests recompute this to check that the values
            // survived.
            insert->bind("money", QVariant::fromValue(db::Currency::fromScaled(i * 10001)));
            insert->execute();
        }
        c.commit();
        c.execute("delete from m_mxk where id > 10");
    }

    TempDir dir;
    QString path;
};

TEST_F(Compaction, ShrinksTheFileKeepsTheDataUnderTheNewPassword)
{
    const qint64 before = QFileInfo(path).size();
    EXPECT_TRUE(compactAccessFile(path, "old", "new", "2000"));
    // Ten rows need far fewer pages than 3000 did, so a result under a fifth of the old size shows
    // that the free pages were dropped.
    EXPECT_LT(QFileInfo(path).size(), before / 5);

    // After a password change, the old password must no longer open the file.
    db::Connection wrong(connstr::accessClosed(path, "old"));
    EXPECT_THROW(wrong.open(), Error);
    db::Connection c(connstr::accessClosed(path, "new"));
    c.open();
    auto cursor = c.query("select id, note, money from m_mxk order by id");
    int rows = 0;
    while (cursor->next()) {
        ++rows;
        // The ids stay 1 to 10 in order, so the rows keep their ids through compaction.
        EXPECT_EQ(cursor->value(0).toInt(), rows);
        EXPECT_EQ(cursor->value(2).value<db::Currency>(), db::Currency::fromScaled((rows - 1) * 10001));
    }
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(db::sqlite::integrityCheck(c), "ok");
    // the temporary file and the sibling copy are gone
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"account.mdb"}));
}

TEST_F(Compaction, VersionNinetySevenAndAPlainResultThroughALink)
{
    const QString link = dir.file("link.mdb");
    ASSERT_TRUE(QFile::link(path, link));
    // Compacts through a symbolic link with an empty destination password and version 97. The link
    // must still be a link afterwards, so the file that was replaced is the link's target, not the
    // link path.
    EXPECT_TRUE(compactAccessFile(link, "old", "", "97"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // Opening by the real path with an empty password shows that the target file received the
    // change.
    db::Connection c(connstr::accessClosed(path, ""));
    c.open();
    auto cursor = c.query("select count(*) from m_mxk");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->value(0).toInt(), 10);
}

TEST_F(Compaction, MessagesAndTheOriginalUntouched)
{
    const QString missing = dir.file("missing.mdb");
    // A missing file gives the same not-found message for version 2000 and for 95, so the
    // existence check runs before the version is examined.
    EXPECT_EQ(failure(missing, "old", "old", "2000"),
              QStringLiteral("MS Access数据库:\r") + missing + QStringLiteral("\r不存在!"));
    EXPECT_EQ(failure(missing, "old", "old", "95"),
              QStringLiteral("MS Access数据库:\r") + missing + QStringLiteral("\r不存在!"));

    const QByteArray original = digest(path);
    // For an existing file, version 95 is refused even though the passwords are right.
    EXPECT_EQ(failure(path, "old", "old", "95"), QStringLiteral("本函数不支持建立其他格式的MS Access数据库!"));
    // A wrong source password gives the function's own message, then a newline, then the engine's
    // text. With a wrong destination password as well the message is identical, so the source
    // password is what gets tried first.
    EXPECT_EQ(failure(path, "wrong", "old", "2000"),
              QStringLiteral("无法修复和压缩MS Access 2000 数据库:\r") + path + QStringLiteral("\r数据库口令不对，或者这个文件不是帐套数据库。\nfile is encrypted or is not a database"));
    EXPECT_EQ(failure(path, "wrong", "wrong", "2000"),
              QStringLiteral("无法修复和压缩MS Access 2000 数据库:\r") + path + QStringLiteral("\r数据库口令不对，或者这个文件不是帐套数据库。\nfile is encrypted or is not a database"));
    // None of the refused calls above changed a byte of the file.
    EXPECT_EQ(digest(path), original);

    QFile text(dir.file("text.mdb"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a database at all, but long enough to look like one............");
    text.close();
    const QByteArray textDigest = digest(text.fileName());
    // For a file that is not a database, only the prefix up to the path is compared, since the
    // text that follows comes from the engine. The file must also stay byte-identical.
    EXPECT_TRUE(failure(text.fileName(), "", "", "2000")
                    .startsWith(QStringLiteral("无法修复和压缩MS Access 2000 数据库:\r") + text.fileName() + "\r"));
    EXPECT_EQ(digest(text.fileName()), textDigest);
}

TEST_F(Compaction, AFailedCopyUnderANewPasswordLeavesTheOriginal)
{
    // A name at the file system's length limit leaves no room for the copy made beside
    // the file before it replaces it: the copy step fails (for root as well).
    const QString longPath = dir.file(QString(251, 'a') + ".mdb");
    // Renaming, rather than copying, keeps a single file in the folder, so the final count of 1
    // shows that no partial copy or temporary file was left behind.
    ASSERT_TRUE(QFile::rename(path, longPath));
    const QByteArray original = digest(longPath);
    const QString text = failure(longPath, "old", "new", "2000");
    // The full text is printed when the check fails, so the system error that follows the path can
    // be read.
    EXPECT_TRUE(text.startsWith(QStringLiteral("无法复制文件!\r") + longPath + "\r")) << text.toStdString();
    EXPECT_EQ(digest(longPath), original);
    // The original still opens under the old password and passes the integrity check.
    db::Connection c(connstr::accessClosed(longPath, "old"));
    c.open();
    EXPECT_EQ(db::sqlite::integrityCheck(c), "ok");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The business application shares the file: the compaction happens in place, so a
// program that holds the file open goes on with it and loses nothing; while it writes,
// the compaction waits and then fails, and the file is unchanged.
TEST_F(Compaction, InPlaceBesideAnotherProgramHoldingTheFile)
{
    // This connection stays open across the compaction and stands for the other program.
    db::Connection other(connstr::accessClosed(path, "old"));
    other.open();
    const qint64 before = QFileInfo(path).size();
    struct stat was {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &was), 0);

    // With the same password on both sides, compaction happens in place, which is what the inode
    // comparison below proves.
    EXPECT_TRUE(compactAccessFile(path, "old", "old", "2000"));
    EXPECT_LT(QFileInfo(path).size(), before / 5);
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);  // the same file, not a copy renamed over it
    // the other program reads and writes on, into the file everybody sees
    other.execute("insert into m_mxk (note, money) values ('after', 1)");
    {
        db::Connection c(connstr::accessClosed(path, "old"));
        c.open();
        auto cursor = c.query("select count(*) from m_mxk");
        ASSERT_TRUE(cursor->next());
        // Ten fixture rows plus the one inserted through the other connection after compaction
        // gives 11.
        EXPECT_EQ(cursor->value(0).toInt(), 11);
    }

    // A second process writing: it holds the write lock while the compaction runs.
    const QByteArray original = digest(path);
    QProcess writer;  // SQLCipher's own shell (scripts/install-deps)
    // The sqlcipher shell has to be found on the PATH; otherwise waitForStarted fails the test.
    writer.start("sqlcipher", {path});
    ASSERT_TRUE(writer.waitForStarted(10000));
    // BEGIN IMMEDIATE takes the write lock at once, and the insert creates the rollback journal.
    // COMMIT is held back until after the compaction attempt.
    writer.write("PRAGMA key = 'old';\nBEGIN IMMEDIATE;\n"
                 "insert into m_mxk (note, money) values ('in the middle', 2);\n");
    writer.waitForBytesWritten(10000);
    // its uncommitted change shows as the file's rollback journal
    for (int wait = 0; wait < 200 && !QFile::exists(path + "-journal"); ++wait)
        QThread::msleep(100);
    ASSERT_TRUE(QFile::exists(path + "-journal"));
    // Compaction while the lock is held must fail with the busy message followed by the engine's
    // text, and must leave the digest unchanged.
    const QString text = failure(path, "old", "old", "2000");
    EXPECT_EQ(text, QStringLiteral("无法修复和压缩MS Access 2000 数据库:\r") + path + QStringLiteral("\r数据库文件正被另一个程序使用，请稍后再试。\ndatabase is locked"));
    EXPECT_EQ(digest(path), original);
    // Committing afterwards shows the writer's transaction was not disturbed: its row is there
    // exactly once.
    writer.write("COMMIT;\n.quit\n");
    writer.waitForBytesWritten(10000);
    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished(20000));
    db::Connection c(connstr::accessClosed(path, "old"));
    c.open();
    auto cursor = c.query("select count(*) from m_mxk where note = 'in the middle'");
    ASSERT_TRUE(cursor->next());
    EXPECT_EQ(cursor->value(0).toInt(), 1);
    // Once the writer has finished, no journal or temporary file remains beside the database.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"account.mdb"}));
}

// A change of password writes a new file: it gets the old one's owner, group and mode.
TEST_F(Compaction, ANewPasswordKeepsOwnerGroupAndMode)
{
    // Sets owner read and write plus group read; these same bits must be on the new file that the
    // password change writes.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // Only root can hand the file to another owner and group. Otherwise the test checks that the
    // current user's ownership is kept.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    struct stat was {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &was), 0);
    EXPECT_TRUE(compactAccessFile(path, "old", "new", "2000"));
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
    // The mask 07777 keeps the permission bits together with set-user-id, set-group-id and sticky,
    // and leaves out the file-type bits.
    EXPECT_EQ(now.st_mode & 07777, was.st_mode & 07777);
    EXPECT_EQ(now.st_uid, was.st_uid);
    EXPECT_EQ(now.st_gid, was.st_gid);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"account.mdb"}));
}

}  // namespace
