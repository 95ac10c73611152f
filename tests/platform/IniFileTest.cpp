#include "platform/Error.h"
#include "platform/IniFile.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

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
    ini.writeString("account", "Default", "");  // same section, other case
    ini.writeStrings(QStringLiteral("演示帐套"), {{"Data Source", "/a;b=c"}, {"defaultuser", "x y "}});

    EXPECT_EQ(readBytes(ini.path()),
              "[Account]\r\nName=" + Demo + "\r\nDefault=\r\n"
              "[" + Demo + "]\r\nDefaultUser=x y \r\nData Source=/a;b=c\r\n");
    EXPECT_EQ(ini.readString("ACCOUNT", "name"), QStringLiteral("演示帐套"));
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
    EXPECT_EQ(ini.readString("account", "NAME"), QStringLiteral("演示帐套,B"));
    EXPECT_EQ(ini.readString("Account", "Default", "none"), "none");
    EXPECT_EQ(ini.readString("SystemConfig", "BackupPath"), "/data/backup");
    EXPECT_EQ(ini.readString("", "stray", "none"), "none");
    EXPECT_EQ(ini.keys("Account"), QStringList({"Name", "Name"}));

    // A new key goes after the section's last entry, before the blank line; an existing
    // key keeps its place and spelling; untouched lines keep their bytes.
    ini.writeString("ACCOUNT", "Default", "B");
    ini.writeString("systemconfig", "backuppath", "");
    ini.writeString("New", "K", "v");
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

    ini.eraseSection("systemCONFIG");
    EXPECT_EQ(ini.sections(), QStringList({"Account", "account", "New"}));
    ini.eraseKey("Account", "name");
    EXPECT_EQ(ini.readString("Account", "Name"), "second");
}

TEST(IniFile, ByteOrderMarkIsHarmless)
{
    TempDir dir;
    const QString path = dir.file("bom.ini");
    writeBytes(path, "\xEF\xBB\xBF[Account]\r\nName=" + QStringLiteral("演示帐套").toUtf8() + "\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.sections(), QStringList({"Account"}));
    EXPECT_EQ(ini.readString("Account", "Name"), QStringLiteral("演示帐套"));
    ini.writeString("Account", "Default", "");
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
    EXPECT_EQ(readBytes(path), old);

    // A read-only file.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    try {
        ini.writeString("A", "K", "new");
        ADD_FAILURE() << "no error on a read-only file";
    } catch (const Error &e) {
        EXPECT_EQ(e.text(), "Permission denied");
    }
    try {
        ini.eraseSection("A");
        ADD_FAILURE() << "no error on a read-only file";
    } catch (const Error &) {
    }
    EXPECT_EQ(readBytes(path), old);
    EXPECT_EQ(ini.readString("A", "K"), QStringLiteral("[DEMO]演示用户"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"keep.ini"}));

    // A missing folder.
    IniFile nowhere(dir.file("missing/x.ini"));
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
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const QString path = dir.file("secret.ini");
    writeBytes(path, "[A]\r\nK=1\r\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    IniFile ini(path);
    EXPECT_EQ(ini.readString("A", "K", "dflt"), "dflt");
    EXPECT_THROW(ini.writeString("A", "L", "2"), Error);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(readBytes(path), "[A]\r\nK=1\r\n");
}
