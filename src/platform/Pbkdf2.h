#pragma once

#include <QByteArray>

namespace crypto {

// PBKDF2 with HMAC-SHA-256 (RFC 8018). Throws Error when the library refuses the input.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length);

// Bytes from the system's cryptographically secure generator. Throws Error when it fails.
QByteArray randomBytes(int count);

}  // namespace crypto
