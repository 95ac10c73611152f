// The Access database password setting in console.conf.

#include "core/AccessPasswordSetting.h"
#include "platform/Error.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(AccessPasswordSetting, ReadFromConsoleConfWithTheDefaultWhenMissing)
{
    const struct {
        const char *content;  // nullptr: no file
        QString expected;
    } cases[] = {
        {nullptr, DefaultAccessPassword},
        {"", DefaultAccessPassword},
        {"[Console]\r\nShowUpgrade=true\r\n", DefaultAccessPassword},
        {"[Database]\r\nAccessPassword=other-key\r\n", "other-key"},
        {"[database]\r\naccesspassword=case-blind\r\n", "case-blind"},
        {"[Database]\r\nAccessPassword=\"quoted\"\r\n", "quoted"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const QString config = dir.file("console.conf");
        if (c.content) {
            QFile file(config);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        EXPECT_EQ(readAccessPasswordSetting(config).toStdString(), c.expected.toStdString())
            << (c.content ? c.content : "(no file)");
    }
    EXPECT_EQ(DefaultAccessPassword, QStringLiteral("quivermantle"));
}

TEST(AccessPasswordSetting, WrittenKeysReadBackAndKeysTheFilesCannotCarryAreRefused)
{
    TempDir dir;
    const QString config = dir.file("console.conf");
    writeAccessPasswordSetting(config, QStringLiteral("新的-key"));
    EXPECT_EQ(readAccessPasswordSetting(config), QStringLiteral("新的-key"));
    EXPECT_EQ(QFile::permissions(config) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // Blanks at the ends and quotes are part of the key.
    for (const QString &key : {QStringLiteral(" sp "), QStringLiteral("\tk"), QStringLiteral("'q'"), QStringLiteral("新的-key")}) {
        writeAccessPasswordSetting(config, key);
        EXPECT_EQ(readAccessPasswordSetting(config), key) << key.toStdString();
    }
    for (const QString &bad : {QStringLiteral("a;b"), QStringLiteral("emoji \U0001F600")})
        EXPECT_THROW(writeAccessPasswordSetting(config, bad), Error) << bad.toStdString();
    EXPECT_EQ(readAccessPasswordSetting(config), QStringLiteral("新的-key"));
}

}  // namespace
