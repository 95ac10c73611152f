/*
 * Checks PasswordVerifier's two stored forms. make() produces
 * "pbkdf2-sha256$iterations$salt$hash", with a Base64 salt of 16 bytes and a Base64 hash of 32
 * bytes. A stored value of at most ten characters is compared as exact text. verify() must accept
 * only the right password and reject any verifier whose layout is damaged.
 */
#include "operators/PasswordVerifier.h"
#include "platform/Pbkdf2.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace operators;

TEST(PasswordVerifier, MadeValueHasItsLayoutAndVerifies)
{
    const QString v = PasswordVerifier::make("ABC123");
    EXPECT_GT(v.size(), 10);
    // Every made value must fit within ColumnWidth characters.
    EXPECT_LE(v.size(), PasswordVerifier::ColumnWidth);
    const QStringList parts = v.split('$');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], "pbkdf2-sha256");
    EXPECT_GE(parts[1].toInt(), 100000);
    EXPECT_EQ(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);
    // The hash is PBKDF2-HMAC-SHA-256 over the UTF-8 password with the stored salt.
    EXPECT_EQ(QByteArray::fromBase64(parts[3].toLatin1()),
              crypto::pbkdf2Sha256("ABC123", QByteArray::fromBase64(parts[2].toLatin1()), parts[1].toInt(), 32));

    EXPECT_TRUE(PasswordVerifier::verify("ABC123", v));
    EXPECT_FALSE(PasswordVerifier::verify("ABC124", v));
    EXPECT_FALSE(PasswordVerifier::verify("abc123", v));
    EXPECT_FALSE(PasswordVerifier::verify("", v));
}

TEST(PasswordVerifier, FreshSaltEachTime)
{
    // The salt is fresh on every call, so the same password never gives the same verifier twice.
    EXPECT_NE(PasswordVerifier::make("SAME"), PasswordVerifier::make("SAME"));
}

TEST(PasswordVerifier, EmptyPasswordVerifier)
{
    const QString v = PasswordVerifier::make("");
    // Even an empty password gets the full verifier layout, longer than ten characters, rather
    // than the empty plain form.
    EXPECT_GT(v.size(), 10);
    EXPECT_TRUE(PasswordVerifier::verify("", v));
    EXPECT_FALSE(PasswordVerifier::verify("A", v));
}

TEST(PasswordVerifier, ShortStoredValuesAreComparedAsText)
{
    struct Case { const char *typed, *stored; bool match; };
    // The plain comparison is exact and case-sensitive, and applies up to ten characters. An
    // eleven-character value must have the verifier layout, as the next test shows.
    const Case cases[] = {
        {"", "", true},
        {"A", "", false},
        {"SECRET", "SECRET", true},
        {"SECRET", "secret", false},     // lower case can never be typed
        {"SECRET", "SECRET ", false},    // exact: no trimming of the stored value
        {"ABCDEFGHIJ", "ABCDEFGHIJ", true},  // ten characters is still the plain form
    };
    for (const Case &c : cases)
        EXPECT_EQ(PasswordVerifier::verify(c.typed, c.stored), c.match) << c.typed << " / " << c.stored;
}

TEST(PasswordVerifier, DamagedVerifierMatchesNothing)
{
    const QString good = PasswordVerifier::make("X");
    QStringList parts = good.split('$');
    // Each entry changes one part of a good verifier for "X", so only that change can be what
    // makes verify() fail.
    const QStringList damaged = {
        "ABCDEFGHIJK",                                                  // 11 characters, no layout
        "md5$100000$" + parts[2] + "$" + parts[3],                      // other scheme
        parts[0] + "$0$" + parts[2] + "$" + parts[3],                   // no iterations
        parts[0] + "$abc$" + parts[2] + "$" + parts[3],
        parts[0] + "$" + parts[1] + "$%%%$" + parts[3],                 // salt not Base64
        parts[0] + "$" + parts[1] + "$" + parts[2] + "$" + parts[2],    // hash of the wrong size
        good + "$",
    };
    for (const QString &d : damaged)
        EXPECT_FALSE(PasswordVerifier::verify("X", d)) << d.toStdString();
}
