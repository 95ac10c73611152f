/*
 * Checks the file helpers. copyFile must create or fully overwrite its destination and report
 * failures as Error carrying the system's text. temporaryFileName must give distinct, unused names
 * in the temporary folder. repeatText must return its text the given number of times.
 */
#include "core/FileUtils.h"
#include "platform/Error.h"
#include "support/Bytes.h"
#include "support/TestEnv.h"

#include <QDir>
#include <cerrno>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(FileUtils, CopyReplacesTheDestination)
{
    TempDir dir;
    QByteArray content(200000, '\0');
    // The byte i*7 cut to a char gives a repeating pattern that is not text, so any byte copied
    // wrongly shows up in the comparison.
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    writeBytes(dir.file("src.mdb"), content);
    writeBytes(dir.file("dst.mdb"), "a longer old content that must go away entirely");
    copyFile(dir.file("src.mdb"), dir.file("dst.mdb"));
    EXPECT_EQ(readBytes(dir.file("dst.mdb")), content);
    copyFile(dir.file("src.mdb"), dir.file("new.mdb"));
    EXPECT_EQ(readBytes(dir.file("new.mdb")), content);
}

TEST(FileUtils, CopyErrorsCarryTheSystemText)
{
    TempDir dir;
    try {
        copyFile(dir.file("missing.mdb"), dir.file("dst.mdb"));
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        // A missing source gives exactly the system text for ENOENT and creates no destination.
        EXPECT_EQ(e.text(), systemErrorText(ENOENT));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file("dst.mdb")));

    writeBytes(dir.file("src.mdb"), "x");
    try {
        copyFile(dir.file("src.mdb"), dir.file("nofolder/dst.mdb"));
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_FALSE(e.text().isEmpty());
    }
    // A failed copy into a missing folder leaves only the source in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"src.mdb"}));
}

TEST(FileUtils, TemporaryFileNameIsFreeAndInTheTemporaryFolder)
{
    const QString a = temporaryFileName();
    const QString b = temporaryFileName();
    EXPECT_NE(a, b);
    for (const QString &name : {a, b}) {
        EXPECT_EQ(QFileInfo(name).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_FALSE(QFileInfo::exists(name));
    }
}

TEST(FileUtils, RepeatText)
{
    EXPECT_EQ(repeatText("ab", 3), "ababab");
    EXPECT_EQ(repeatText(QStringLiteral("－"), 2), QStringLiteral("－－"));
    EXPECT_EQ(repeatText("ab", 1), "ab");
    // A count of zero or below, or an empty text, gives an empty result.
    EXPECT_EQ(repeatText("ab", 0), "");
    EXPECT_EQ(repeatText("ab", -2), "");
    EXPECT_EQ(repeatText("", 5), "");
}
