/*
 * Checks PBKDF2-HMAC-SHA-256 against known vectors given as hex, and that randomBytes returns the
 * count asked for, differs between two draws and is empty for a count of zero.
 */
#include "platform/Pbkdf2.h"

#include <gtest/gtest.h>

// Test vectors for PBKDF2-HMAC-SHA-256 from RFC 7914, section 11.
TEST(Pbkdf2, Rfc7914Vectors)
{
    EXPECT_EQ(crypto::pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EXPECT_EQ(crypto::pbkdf2Sha256("Password", "NaCl", 80000, 64).toHex(),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
              "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

TEST(Pbkdf2, RandomBytes)
{
    const QByteArray a = crypto::randomBytes(32);
    const QByteArray b = crypto::randomBytes(32);
    EXPECT_EQ(a.size(), 32);
    // Two 32-byte draws that matched would mean the source repeats, since a true collision at that
    // size is negligibly likely.
    EXPECT_NE(a, b);
    EXPECT_TRUE(crypto::randomBytes(0).isEmpty());
}
