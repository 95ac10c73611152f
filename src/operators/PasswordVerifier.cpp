#include "operators/PasswordVerifier.h"

#include "platform/Pbkdf2.h"

#include <QStringList>

namespace operators::PasswordVerifier {

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha256");
// A stored count above this is treated as damaged rather than computed for minutes.
constexpr qint64 MaxIterations = 10000000;

QByteArray hashOf(const QString &password, const QByteArray &salt, int iterations)
{
    return crypto::pbkdf2Sha256(password.toUtf8(), salt, iterations, HashBytes);
}

// Compares without stopping at the first difference, so the time taken does not tell
// how much of a guess was right.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

QString make(const QString &password)
{
    const QByteArray salt = crypto::randomBytes(SaltBytes);
    const QByteArray hash = hashOf(password, salt, Iterations);
    return Scheme + u'$' + QString::number(Iterations) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$'
           + QString::fromLatin1(hash.toBase64());
}

bool verify(const QString &typed, const QString &stored)
{
    if (isLegacy(stored))
        return typed == stored;

    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    bool ok = false;
    const qint64 iterations = parts[1].toLongLong(&ok);
    if (!ok || iterations < 1 || iterations > MaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto expected = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !expected || salt.decoded.isEmpty() || expected.decoded.size() != HashBytes)
        return false;
    return sameBytes(hashOf(typed, salt.decoded, int(iterations)), expected.decoded);
}

}  // namespace operators::PasswordVerifier
