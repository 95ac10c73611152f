/*
 * Tests IniFile, which reads and writes INI files in GBK, matching section and key names without
 * regard to case. Each test builds files in its own TempDir and checks the raw bytes with
 * readBytes and writeBytes. The tests cover how a write lays out a new or foreign file, how quoted
 * values round-trip, how bytes that are not GBK survive, and how a refused or failed write leaves
 * the file as it was. The last two cover a shared file: it is made private, locked across
 * processes, and rewritten only when its text changes.
 */
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "support/Bytes.h"
#include "support/TestEnv.h"

#include <QDir>
#include <cerrno>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// "演示帐套" and "[DEMO]演示用户" in GBK.
const QByteArray Demo = QByteArray::fromHex("d1ddcabed5caccd7");
const QByteArray DemoUser = "[DEMO]" + QByteArray::fromHex("d1ddcabed3c3bba7");

}  // namespace

TEST(IniFile, NewFileIsGbkWithCrLfInWriteOrder)
{
    TempDir dir;
    IniFile ini(dir.file("a.ini"));
    EXPECT_FALSE(ini.exists());
    ini.writeString("Account", "Name", QStringLiteral("演示帐套"));
    ini.writeString(QStringLiteral("演示帐套"), "DefaultUser", QStringLiteral("[DEMO]演示用户"));
    // The lower-case name finds the existing "Account" section, so Default lands under it and the
    // section keeps its first spelling.
    ini.writeString("account", "Default", "");  // same section, other case
    // "defaultuser" updates DefaultUser in place and keeps that spelling; "x y " ends in a blank,
    // so it is written quoted; Data Source is new and goes after it.
    ini.writeStrings(QStringLiteral("演示帐套"), {{"Data Source", "/a;b=c"}, {"defaultuser", "x y "}});

    // Sections appear in the order they were first written, each line ending in CRLF.
    EXPECT_EQ(readBytes(ini.path()),
              "[Account]\r\nName=" + Demo + "\r\nDefault=\r\n"
              "[" + Demo + "]\r\nDefaultUser=\"x y \"\r\nData Source=/a;b=c\r\n");
    EXPECT_EQ(ini.readString("ACCOUNT", "name"), QStringLiteral("演示帐套"));
    // A key that is present with an empty value reads as empty, not as the default.
    EXPECT_EQ(ini.readString("Account", "Default", "dflt"), QString());  // present but empty
    EXPECT_EQ(ini.readString("Account", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.readString("Nowhere", "Name", "dflt"), "dflt");
    EXPECT_EQ(ini.sections(), QStringList({"Account", QStringLiteral("演示帐套")}));
    EXPECT_EQ(ini.keys(QStringLiteral("演示帐套")), QStringList({"DefaultUser", "Data Source"}));
    EXPECT_TRUE(ini.sectionExists("ACCOUNT"));
    EXPECT_TRUE(ini.keyExists("account", "DEFAULT"));
    EXPECT_FALSE(ini.keyExists("account", "Other"));

    // Account names become section names as they stand.
    ini.writeString("[x]y ;z", "K", "v");
    EXPECT_EQ(ini.readString("[x]y ;z", "K"), "v");
    EXPECT_EQ(ini.sections().last(), "[x]y ;z");
}

TEST(IniFile, ReadsAndEditsAForeignFile)
{
    TempDir dir;
    const QString path = dir.file("foreign.ini");
    // LF line ends, blanks around "=" and names, comments, text before the first section,
    // a duplicate key (the first wins) and a second section of the same name (ignored).
    writeBytes(path,
               "; made by hand\n"
               "stray=1\n"
               "[ Account ]\n"
               "  Name =  " + Demo + ",B  \n"
               "; a comment\n"
               "Name=second\n"
               "\n"
               "[SystemConfig]\n"
               "BackupPath = /data/backup\n"
               "noequals\n"
               "\n"
               "[account]\n"
               "Default=hidden\n");
    IniFile ini(path);
    // Blanks around the section name, key name and value are trimmed, and of the two Name lines
    // the first wins.
    EXPECT_EQ(ini.readString("account", "NAME"), QStringLiteral("演示帐套,B"));
    // Only the first section of a name counts, so Default in the later [account] stays hidden.
    EXPECT_EQ(ini.readString("Account", "Default", "none"), "none");
    EXPECT_EQ(ini.readString("SystemConfig", "BackupPath"), "/data/backup");
    // Lines before the first header belong to no section, and even an empty section name cannot
    // reach them.
    EXPECT_EQ(ini.readString("", "stray", "none"), "none");
    // keys lists every entry of the section in file order, duplicates included.
    EXPECT_EQ(ini.keys("Account"), QStringList({"Name", "Name"}));

    // A new key goes after the section's last entry, before the blank line; an existing
    // key keeps its place and spelling; untouched lines keep their bytes.
    ini.writeString("ACCOUNT", "Default", "B");
    // A changed line is rewritten as name=value with the file's spelling of the name, so
    // "BackupPath = /data/backup" becomes "BackupPath=".
    ini.writeString("systemconfig", "backuppath", "");
    ini.writeString("New", "K", "v");
    // Rewriting turns every LF into CRLF; the comment lines, the line without "=" and the ignored
    // section stay.
    EXPECT_EQ(readBytes(path),
              "; made by hand\r\n"
              "stray=1\r\n"
              "[ Account ]\r\n"
              "  Name =  " + Demo + ",B  \r\n"
              "; a comment\r\n"
              "Name=second\r\n"
              "Default=B\r\n"
              "\r\n"
              "[SystemConfig]\r\n"
              "BackupPath=\r\n"
              "noequals\r\n"
              "\r\n"
              "[account]\r\n"
              "Default=hidden\r\n"
              "[New]\r\n"
              "K=v\r\n");

    // Only the first section matching SystemConfig goes; the later "account" section survives as a
    // separate entry.
    ini.eraseSection("systemCONFIG");
    EXPECT_EQ(ini.sections(), QStringList({"Account", "account", "New"}));
    // Erasing Name removes its first line, so the duplicate "second" becomes the value read.
    ini.eraseKey("Account", "name");
    EXPECT_EQ(ini.readString("Account", "Name"), "second");
}

TEST(IniFile, ByteOrderMarkIsHarmless)
{
    TempDir dir;
    const QString path = dir.file("bom.ini");
    // A UTF-8 byte order mark before the first header; the value after it is UTF-8 too.
    writeBytes(path, "\xEF\xBB\xBF[Account]\r\nName=" + QStringLiteral("演示帐套").toUtf8() + "\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.sections(), QStringList({"Account"}));
    EXPECT_EQ(ini.readString("Account", "Name"), QStringLiteral("演示帐套"));
    ini.writeString("Account", "Default", "");
    // The rewrite drops the mark and stores the name in GBK.
    EXPECT_EQ(readBytes(path), "[Account]\r\nName=" + Demo + "\r\nDefault=\r\n");
}

TEST(IniFile, FailedWriteLeavesTheOldFileIntact)
{
    TempDir dir;
    const QString path = dir.file("keep.ini");
    const QByteArray old = "[A]\r\nK=" + DemoUser + "\r\n";
    writeBytes(path, old);
    IniFile ini(path);

    // A character GBK cannot hold.
    EXPECT_THROW(ini.writeString("A", "K", QStringLiteral("😀")), Error);
    // The encoding failure comes before the file is touched.
    EXPECT_EQ(readBytes(path), old);

    // A read-only file.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // The error text is the native path, ": ", and the system's text for EACCES.
    try {
        ini.writeString("A", "K", "new");
        ADD_FAILURE() << "no error on a read-only file";
    } catch (const Error &e) {
        EXPECT_EQ(e.text(), QDir::toNativeSeparators(path) + ": " + systemErrorText(EACCES)) << e.text().toStdString();
    }
    try {
        ini.eraseSection("A");
        ADD_FAILURE() << "no error on a read-only file";
    } catch (const Error &) {
    }
    // Neither failed write changed the bytes, and reads still see the old value.
    EXPECT_EQ(readBytes(path), old);
    EXPECT_EQ(ini.readString("A", "K"), QStringLiteral("[DEMO]演示用户"));
    // Hidden files are listed too, so a temporary left by the failed writes would show here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"keep.ini"}));

    // A missing folder.
    IniFile nowhere(dir.file("missing/x.ini"));
    // A write into a folder that does not exist fails, and the folder is not created.
    try {
        nowhere.writeString("A", "K", "v");
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const Error &e) {
        EXPECT_FALSE(e.text().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir.file("missing")));
}

TEST(IniFile, UnreadableFileIsNotOverwritten)
{
    // Permissions do not keep root from reading, so the file below would be readable.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const QString path = dir.file("secret.ini");
    writeBytes(path, "[A]\r\nK=1\r\n");
    // A write-only file reads as empty, so the write must fail rather than replace the file with
    // one built from nothing.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    IniFile ini(path);
    EXPECT_EQ(ini.readString("A", "K", "dflt"), "dflt");
    EXPECT_THROW(ini.writeString("A", "L", "2"), Error);
    // Read permission is given back so readBytes can check the bytes.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(readBytes(path), "[A]\r\nK=1\r\n");
}

// The profile API trims a value and drops one pair of quotes around it; a value that
// would lose its quotes or its blanks that way is written with one more pair.
TEST(IniFile, ValuesReadAsTheProfileApiReadsThem)
{
    // Stored bytes and the value read back: one matching pair of double or single quotes is
    // dropped, e.g. "\"\"x\"\"" loses only its outer pair and reads as "x" in quotes; mismatched
    // or lone quotes stay.
    const std::pair<QByteArray, QString> read[] = {
        {"abc", "abc"},       {"\"abc\"", "abc"},   {"'abc'", "abc"},  {"  \"a b\"  ", "a b"},
        {"\"abc'", "\"abc'"}, {"\"", "\""},         {"\"\"", ""},       {"\"a\"b\"", "a\"b"},
        {"'\"x\"'", "\"x\""}, {"\"\"x\"\"", "\"x\""}, {"x\"", "x\""},
    };
    TempDir dir;
    const QString path = dir.file("q.ini");
    for (const auto &[stored, value] : read) {
        writeBytes(path, "[A]\r\nK=" + stored + "\r\n");
        EXPECT_EQ(IniFile(path).readString("A", "K"), value) << stored.toStdString();
    }
    // Each value round-trips through a fresh IniFile even where trimming or quote removal would
    // change it.
    for (const QString value : {"\"abc\"", "'q'", "\"\"", "\"", "a\"b\"", "'\"x\"'", " sp ", "a\t", " ", " \"q\"", "'a' "}) {
        IniFile(path).writeString("A", "K", value);
        EXPECT_EQ(IniFile(path).readString("A", "K"), value) << value.toStdString();
    }
    IniFile(path).writeString("A", "K", "\"abc\"");
    // A quoted value gets one more pair around it.
    EXPECT_EQ(readBytes(path), "[A]\r\nK=\"\"abc\"\"\r\n");
    IniFile(path).writeString("A", "K", " sp ");
    EXPECT_EQ(readBytes(path), "[A]\r\nK=\" sp \"\r\n");
}

// A name another program saved in UTF-8 (or any byte GBK does not know) stays byte for
// byte when the file is rewritten, also inside a changed line.
TEST(IniFile, BytesThatAreNotGbkSurvive)
{
    TempDir dir;
    const QString path = dir.file("utf8.ini");
    const QByteArray odd = "x\xff\x80\xc3\xa9z";  // two bytes GBK does not know, then UTF-8 "é"
    writeBytes(path, "[Account]\r\nName=A," + odd + "\r\n[" + odd + "]\r\nData Source=/d\r\n");
    IniFile ini(path);
    // The name is read from the Account line, after its comma, and holds the bytes GBK does not
    // know.
    const QString name = ini.readString("Account", "Name").section(',', 1);
    EXPECT_EQ(ini.readString(name, "Data Source"), "/d");
    ini.writeString("Account", "Name", "A," + name + ",B");
    // Passing that string back finds the section whose header has the same bytes.
    ini.writeString(name, "LastBackupTime", "t");
    EXPECT_EQ(readBytes(path), "[Account]\r\nName=A," + odd + ",B\r\n[" + odd
                                   + "]\r\nData Source=/d\r\nLastBackupTime=t\r\n");
    // Erasing the section removes its header and its entries.
    ini.eraseSection(name);
    EXPECT_EQ(readBytes(path), "[Account]\r\nName=A," + odd + ",B\r\n");
}

TEST(IniFile, LineBreaksAndNulAreRefusedBeforeAnyChange)
{
    TempDir dir;
    const QString path = dir.file("lines.ini");
    writeBytes(path, "[A]\r\nK=1\r\n");
    IniFile ini(path);
    // The last case would start a new section line if it were written.
    const QString bad[] = {"a\rb", "a\nb", QString("a") + QChar(0) + "b", "\n[SystemConfig]"};
    for (const QString &text : bad) {
        EXPECT_THROW(ini.writeString("A", "K", text), Error);
        EXPECT_THROW(ini.writeString(text, "K", "v"), Error);
        // One bad pair refuses the whole call, so the valid "L" is not written either.
        EXPECT_THROW(ini.writeStrings("A", {{"L", "ok"}, {text, "v"}}), Error);
    }
    EXPECT_EQ(readBytes(path), "[A]\r\nK=1\r\n");
    try {
        ini.writeString("A", "Password", "se\ncret");
        ADD_FAILURE();
    } catch (const Error &e) {
        // The error names the key and the file but never the value, so a password does not reach
        // the message.
        EXPECT_TRUE(e.text().contains("Password")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(path)) << e.text().toStdString();
        EXPECT_FALSE(e.text().contains("cret")) << e.text().toStdString();
    }
    try {
        ini.writeString("A", "Password", QStringLiteral("😀"));
        ADD_FAILURE();
    } catch (const Error &e) {
        // The same holds when the value cannot be encoded.
        EXPECT_TRUE(e.text().contains("Password")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(path)) << e.text().toStdString();
        EXPECT_FALSE(e.text().contains(QStringLiteral("😀"))) << e.text().toStdString();
    }
}

// A shared file is made private, and two processes writing it at once lose nothing.
TEST(IniFile, SharedFileIsPrivateAndLockedWhileChanged)
{
    TempDir dir;
    const QString path = dir.file("shared.ini");
    // The second argument marks the file shared; it is created with owner-only access.
    IniFile(path, true).writeString("A", "K", "v");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        // Two children each write 100 keys to their own section at the same time.
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            int status = 0;
            try {
                IniFile ini(path, true);
                for (int k = 0; k < 100; ++k)
                    ini.writeString(QStringLiteral("W%1").arg(c), QStringLiteral("K%1").arg(k), QString::number(k));
            } catch (...) {
                // Any failure in a child shows as exit status 1.
                status = 1;
            }
            // _exit ends the child without running the parent's test teardown or exit handlers.
            _exit(status);
        }
    }
    for (pid_t child : children) {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    IniFile ini(path);
    // Both sections are whole, so neither writer overwrote the other's change.
    EXPECT_EQ(ini.keys("W0").size(), 100);
    EXPECT_EQ(ini.keys("W1").size(), 100);
    EXPECT_EQ(ini.readString("A", "K"), "v");
}

// A change that leaves the text as it was writes nothing; a temporary left by a writer
// that was killed goes with the next change of the shared file.
TEST(IniFile, UnchangedFileKeepsItsInodeAndLeftTemporariesGo)
{
    TempDir dir;
    const QString path = dir.file("shared.ini");
    const auto inode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_ino;
    };
    IniFile ini(path, true);
    ini.writeStrings("A", {{"K", "v"}, {"L", ""}});
    const ino_t first = inode();
    // These writes repeat the stored values with other case and order, and the erase names a
    // missing key, so nothing is written.
    ini.writeString("a", "k", "v");
    ini.writeStrings("A", {{"L", ""}, {"K", "v"}});
    ini.eraseKey("A", "Missing");
    EXPECT_EQ(inode(), first);

    // Names of the form ".shared.ini.<8 hex>.tmp" count as temporaries left by a killed writer;
    // the foreign names differ in pattern or file.
    const QStringList left = {".shared.ini.0123abcd.tmp", ".shared.ini.ffffffff.tmp"};
    const QStringList foreign = {".shared.ini.backup.tmp", "shared.ini.bak", ".other.ini.0123abcd.tmp"};
    for (const QString &name : left + foreign)
        writeBytes(dir.file(name), "[A]\r\nPassword=secret\r\n");
    ini.writeString("A", "K", "w");
    // A real change replaces the file, giving it a new inode.
    EXPECT_NE(inode(), first);
    EXPECT_EQ(ini.readString("A", "K"), "w");
    for (const QString &name : left)
        EXPECT_FALSE(QFile::exists(dir.file(name))) << name.toStdString();
    for (const QString &name : foreign)
        EXPECT_TRUE(QFile::exists(dir.file(name))) << name.toStdString();
}
