/*
 * Derives a key of a chosen length from a password and salt by repeated HMAC-SHA-256, and compares
 * two byte strings without stopping at the first difference.
 */
#include "platform/db/pbkdf2.h"

#include <QCryptographicHash>

namespace db {

QByteArray Pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations,
                            int length) {
    // HMAC (RFC 2104) written out over the hash, so that the padded keys are
    // built once rather than at each of the many iterations.
    constexpr int kBlock = 64;
    // HMAC needs a key of exactly one hash block: a longer password is first hashed to 32 bytes,
    // then either form is filled with zeros to 64.
    QByteArray key = password.size() > kBlock
                         ? QCryptographicHash::hash(password, QCryptographicHash::Sha256)
                         : password;
    key.resize(kBlock, '\0');
    QByteArray inner(kBlock, '\0'), outer(kBlock, '\0');
    for (int i = 0; i < kBlock; ++i) {
        inner[i] = char(key[i] ^ 0x36);
        outer[i] = char(key[i] ^ 0x5c);
    }
    auto hmac = [&](const QByteArray& message) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(inner);
        h.addData(message);
        QByteArray innerHash = h.result();
        // The same hash object serves both passes, so the inner state must be cleared before the
        // outer one.
        h.reset();
        h.addData(outer);
        h.addData(innerHash);
        return h.result();
    };
    QByteArray out;
    out.reserve(length);
    // Each round adds 32 bytes: a length of 40 takes two blocks, 64 bytes, cut to 40 at the end.
    for (quint32 block = 1; out.size() < length; ++block) {
        QByteArray first = salt;
        // The block number follows the salt as four bytes, highest first, so block 1 appends 00 00
        // 00 01.
        first.append(char(block >> 24)).append(char(block >> 16)).append(char(block >> 8)).append(char(block));
        QByteArray u = hmac(first);
        QByteArray t = u;
        // Counting starts at 1 because the first HMAC above is already one iteration.
        for (int i = 1; i < iterations; ++i) {
            u = hmac(u);
            for (qsizetype j = 0; j < t.size(); ++j)
                t[j] = char(t[j] ^ u[j]);
        }
        out.append(t);
    }
    out.truncate(length);
    return out;
}

bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    // Differing bits accumulate here, so the loop runs to the end wherever the mismatch lies.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace db
