/*
 * Scrambles a text and restores it by the same steps: KeyStream derives bytes from key and nonce,
 * and Xor applies them, which undoes itself when repeated. The nonce travels in front of the body,
 * so decoding needs only the key. A change to the nonce length, the hash input or the counter's
 * byte order makes texts already stored unreadable.
 */
#include "core/xlink_cipher.h"

#include "core/error.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <cctype>

namespace {

constexpr int kNonceBytes = 4;

// Each round hashes key, nonce and counter into 32 bytes; for a length of 40, counters 0 and 1
// give 64 bytes, cut to 40.
QByteArray KeyStream(const QByteArray& key, const QByteArray& nonce, qsizetype length) {
    QByteArray stream;
    for (quint32 counter = 0; stream.size() < length; ++counter) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(key);
        h.addData(nonce);
        const char c[4] = {char(counter >> 24), char(counter >> 16), char(counter >> 8), char(counter)};
        h.addData(QByteArrayView(c, 4));
        stream.append(h.result());
    }
    stream.truncate(length);
    return stream;
}

QByteArray Xor(QByteArray data, const QByteArray& stream) {
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(data[i] ^ stream[i]);
    return data;
}

}  // namespace

QString XLinkScramble(const QString& plain, const QString& key) {
    QByteArray nonce(kNonceBytes, '\0');
    QRandomGenerator::system()->generate(nonce.begin(), nonce.end());
    const QByteArray data = plain.toUtf8();
    const QByteArray body = Xor(data, KeyStream(key.toUtf8(), nonce, data.size()));
    return QString::fromLatin1((nonce + body).toHex().toUpper());
}

QString XLinkComponentDecode(const QString& scrambled, const QString& key) {
    static const auto bad = [] {
        return Failure(kXLinkBadText, QStringLiteral("Invalid procedure call or argument"));
    };
    // An empty plain text still yields the nonce's 8 digits, so 8 is the shortest accepted length;
    // "Hi" gives 12.
    if (scrambled.size() % 2 != 0 || scrambled.size() < 2 * kNonceBytes)
        throw bad();
    for (QChar c : scrambled)
        // isxdigit is defined only for the values of an unsigned char; a
        // character beyond ASCII would reach it as a negative char.
        if (c.unicode() > 0x7f || !std::isxdigit(c.unicode()))
            throw bad();
    // fromHex skips characters that are not hex digits, so the loop above has to refuse them
    // first.
    const QByteArray bytes = QByteArray::fromHex(scrambled.toLatin1());
    const QByteArray nonce = bytes.left(kNonceBytes);
    const QByteArray body = bytes.mid(kNonceBytes);
    return QString::fromUtf8(Xor(body, KeyStream(key.toUtf8(), nonce, body.size())));
}
