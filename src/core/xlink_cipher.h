#pragma once
#include <QString>

// The keyed scrambling of the installation's secrets (the workgroup user name
// and password). A scrambled text is hexadecimal: a random four-byte nonce,
// then the UTF-8 bytes of the plain text XOR-ed with a SHA-256 key stream of
// the key and the nonce. It keeps the secrets out of plain sight in the
// settings; it is not a protection against someone who can read both the
// scrambled values and the key, which is why the settings live in the
// machine-wide scope that only administrators may change.
//
// XLinkScramble is what the installation tool stores; XLinkComponentDecode
// is the decoding behind XLinkDecode (core/helpers.h). A text that is not
// such a scrambled text throws Failure(kXLinkBadText).
QString XLinkScramble(const QString& plain, const QString& key);
QString XLinkComponentDecode(const QString& scrambled, const QString& key);

constexpr qint32 kXLinkBadText = 5;  // "Invalid procedure call or argument"
