#pragma once

#include <QString>

namespace operators {

// The stored form of a console operator's password (sysuser.user_password).
//
// A verifier is one text value:
//     pbkdf2-sha256$<iterations>$<salt>$<hash>
// <iterations> in decimal, <salt> (16 random bytes, new for every password set) and
// <hash> (32 bytes of PBKDF2-HMAC-SHA-256 over the password's UTF-8 bytes) in standard
// Base64 with padding. It is always far longer than 10 characters (about 90), which is
// how it is told apart from the plain passwords that older installations stored.
namespace PasswordVerifier {

constexpr int Iterations = 100000;
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;
// Stored values of at most this length are plain passwords of older installations.
constexpr int LegacyMaxLength = 10;
// The column width that holds a verifier with room to spare.
constexpr int ColumnWidth = 128;

// A verifier of password with a fresh random salt.
QString make(const QString &password);

// Whether typed matches stored: a stored value of at most 10 characters is compared as
// text, exactly; a longer one is recomputed with its own salt and iteration count. A
// damaged verifier matches nothing.
bool verify(const QString &typed, const QString &stored);

// True when stored is a plain password of an older installation.
inline bool isLegacy(const QString &stored) { return stored.size() <= LegacyMaxLength; }

}  // namespace PasswordVerifier
}  // namespace operators
