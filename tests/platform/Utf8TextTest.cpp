#include "platform/Utf8Text.h"

#include <gtest/gtest.h>

TEST(Utf8Text, WellFormedIsTheFormQtDecodesWithoutLoss)
{
    struct Case {
        QByteArray bytes;
        bool wellFormed;
    };
    const std::vector<Case> cases = {
        {"", true},
        {"plain ascii\t\r\n", true},
        {QByteArray("a\0b", 3), true},
        {"\xe6\x91\xa9\xe6\x89\x98", true},   // 摩托
        {"\xc2\x80", true},                   // U+0080
        {"\xf0\x9f\x8f\x8d", true},           // U+1F3CD
        {"\xf4\x8f\xbf\xbf", true},           // U+10FFFF
        {"\xef\xbf\xbd", true},               // U+FFFD itself
        {"\xff", false},
        {"\x80", false},                      // a continuation alone
        {"\xc0\xaf", false},                  // overlong "/"
        {"\xe0\x80\xaf", false},              // overlong
        {"\xf0\x80\x80\xaf", false},          // overlong
        {"\xed\xa0\x80", false},              // a surrogate
        {"\xf4\x90\x80\x80", false},          // past U+10FFFF
        {"\xe6\x91", false},                  // cut short
        {"ok \xe6\x91", false},
        {"\xe6\x41\xa9", false},              // broken inside
        // ASCII is read eight bytes at a time: characters on and across those bounds
        {"12345678\xe6\x91\xa9", true},
        {"1234567\xe6\x91\xa9 and eight more", true},
        {"abcdefghijklmno\xff", false},
        {"abcdefgh12345678\xe6\x91", false},
        {"abcdefg\xc0\xaf" "12345678", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(db::isValidUtf8(c.bytes.constData(), c.bytes.size()), c.wellFormed) << c.bytes.toHex().constData();
        if (c.wellFormed) {  // decoding and encoding again gives the same bytes
            EXPECT_EQ(QString::fromUtf8(c.bytes).toUtf8(), c.bytes) << c.bytes.toHex().constData();
        }
    }
}

// Every sequence of up to four bytes from those at the bounds of the forms agrees with
// Qt's own check, alone and after eight bytes of ASCII.
TEST(Utf8Text, AgreesWithQtOnEverySequenceOfBoundaryBytes)
{
    const QByteArray bounds("\x00\x41\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xe1\xec\xed\xee\xef\xf0\xf1"
                            "\xf3\xf4\xf5\xff",
                            25);
    int disagreements = 0;
    for (int length = 1; length <= 4; ++length) {
        int sequences = 1;
        for (int k = 0; k < length; ++k)
            sequences *= int(bounds.size());
        for (int sequence = 0; sequence < sequences; ++sequence) {
            QByteArray bytes;
            for (int k = 0, rest = sequence; k < length; ++k, rest /= int(bounds.size()))
                bytes += bounds.at(rest % bounds.size());
            for (const QByteArray &text : {bytes, "12345678" + bytes}) {
                if (db::isValidUtf8(text.constData(), text.size()) != QByteArrayView(text).isValidUtf8()
                    && ++disagreements <= 5)
                    ADD_FAILURE() << text.toHex().constData();
            }
        }
    }
    EXPECT_EQ(disagreements, 0);
}
