#pragma once
#include <QByteArray>

namespace db {

// PBKDF2 with HMAC-SHA-256 (RFC 8018), over Qt's HMAC.
QByteArray Pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations,
                            int length);

// Compares without an early exit, so the time taken does not tell how many
// leading bytes matched.
bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b);

}  // namespace db
