#include "platform/Gbk.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

TEST(Gbk, RoundTripAndLengths)
{
    const QString text = QStringLiteral("演示帐套abc");
    QByteArray bytes = gbk::encode(text);
    EXPECT_EQ(bytes.size(), 11);
    EXPECT_EQ(gbk::decode(bytes), text);
    EXPECT_EQ(gbk::byteLength(text), 11);
    EXPECT_THROW(gbk::encode(QStringLiteral("😀")), Error);
}

TEST(Gbk, CutDropsAHalfCharacter)
{
    const QString text = QStringLiteral("a演示帐套");
    EXPECT_EQ(gbk::cutToBytes(text, 4), QStringLiteral("a演"));  // 1 + 2 fits, next would need 2 more
    EXPECT_EQ(gbk::cutToBytes(text, 5), QStringLiteral("a演示"));
    EXPECT_EQ(gbk::cutToBytes(text, 100), text);
    EXPECT_EQ(gbk::cutToBytes(text, 0), QString());
}
