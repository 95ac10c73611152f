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
