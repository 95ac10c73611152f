/*
 * Thin wrappers over OpenSSL for PBKDF2-HMAC-SHA-256 key derivation and for random bytes. Each
 * failure OpenSSL reports becomes an Error that carries the library's queued error text.
 */
#include "platform/Pbkdf2.h"

#include "platform/Error.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// Takes the oldest queued OpenSSL error and formats it as "what: reason". ERR_error_string_n cuts
// the text to fit the 256-byte buffer.
QString opensslError(const char *what)
{
    char buffer[256] = {};
    ERR_error_string_n(ERR_get_error(), buffer, sizeof buffer);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLatin1(buffer));
}

}  // namespace

namespace crypto {

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    // Checked before the allocation, so a zero or negative length never reaches QByteArray or
    // OpenSSL.
    if (iterations < 1 || length < 1)
        throw Error(QStringLiteral("PBKDF2: iterations and length must be positive"));
    QByteArray key(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), length,
                          reinterpret_cast<unsigned char *>(key.data())) != 1)
        throw Error(opensslError("PBKDF2"));
    return key;
}

QByteArray randomBytes(int count)
{
    // Unlike pbkdf2Sha256, a zero or negative count is not an error: it gives an empty array.
    if (count <= 0)
        return {};
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        throw Error(opensslError("RAND_bytes"));
    return bytes;
}

}  // namespace crypto
