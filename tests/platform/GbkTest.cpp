#include "platform/Gbk.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <iconv.h>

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

// Every character of the basic plane encodes as glibc's GBK converter gives it alone,
// and one without a GBK form is refused (or counts one byte).
TEST(Gbk, EveryCharacterAsIconvGivesIt)
{
    iconv_t cd = iconv_open("GBK", "UTF-16LE");
    ASSERT_NE(cd, iconv_t(-1));
    int withoutForm = 0;
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        char16_t unit = char16_t(c);
        char *in = reinterpret_cast<char *>(&unit);
        size_t inLeft = sizeof unit;
        char buffer[8];
        char *out = buffer;
        size_t outLeft = sizeof buffer;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool converted = iconv(cd, &in, &inLeft, &out, &outLeft) != size_t(-1);
        const QString text{QChar(unit)};
        const auto bytes = gbk::tryEncode(text);
        if (converted) {
            ASSERT_TRUE(bytes) << std::hex << unsigned(c);
            ASSERT_EQ(*bytes, QByteArray(buffer, out - buffer)) << std::hex << unsigned(c);
        } else {
            ++withoutForm;
            ASSERT_FALSE(bytes) << std::hex << unsigned(c);
            ASSERT_EQ(gbk::byteLength(text), 1);
        }
    }
    iconv_close(cd);
    EXPECT_GT(withoutForm, 1000);
    // a pair of surrogates has no form; a lone one (a kept byte) is '?', as ever
    EXPECT_EQ(gbk::byteLength(QStringLiteral("a😀演")), 4);
    EXPECT_EQ(gbk::tryEncode(QString(QChar(0xDC81))), QByteArray("?"));
}
