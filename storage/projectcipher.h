#pragma once

#include <QByteArray>

#include <array>
#include <random>

// The keyed envelope of project files: a version byte, a flags byte and a body scrambled by a
// running XOR against the eight bytes of a 64-bit key. The body carries a random byte, an
// integrity field and the payload, which is compressed when that makes it shorter.
//
// Failures give an empty result; a missing key and a foreign envelope are also logged.
class ProjectCipher {
public:
    static constexpr quint8 kVersion = 3;
    enum Flag : quint8 {
        Compressed = 1, // payload in the toolkit's compressed byte-array format
        Checksum = 2,   // 16-bit ISO 3309 CRC of the stored payload, big-endian
        Digest = 4,     // SHA-1 of the stored payload (ignored when Checksum is also set)
    };
    // Nothing larger is ever inflated out of a compressed payload, whatever the envelope claims,
    // nor encrypted.
    static constexpr qint64 kMaxInflatedSize = 256 * 1024 * 1024;

    // A cipher without a key refuses to work.
    ProjectCipher();
    explicit ProjectCipher(quint64 key);

    QByteArray encrypt(const QByteArray& plaintext) const;
    QByteArray decrypt(const QByteArray& envelope) const;

private:
    std::array<quint8, 8> mKeyBytes{};
    bool mHasKey = false;
    // Only one byte of one draw per envelope is used: the random byte makes two envelopes of the
    // same text differ throughout the chained body.
    mutable std::minstd_rand mRandom;
};
