/*
 * Scrambles and unscrambles an envelope with code of its own: build() chains the bytes, body()
 * undoes that without checking version, flags or integrity field, and compressed() makes a payload
 * whose stated length can be false.
 */
#include "tests/storage/testenvelope.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace TestEnvelope {

QByteArray build(quint64 key, quint8 flags, const QByteArray& payload, quint8 randomByte)
{
    QByteArray plain(1, static_cast<char>(randomByte));
    if (flags & 2) {
        char crc[2];
        qToBigEndian(qChecksum(payload.constData(), static_cast<uint>(payload.size())), crc);
        plain.append(crc, 2);
    } else if (flags & 4) {
        plain.append(QCryptographicHash::hash(payload, QCryptographicHash::Sha1));
    }
    plain.append(payload);

    QByteArray envelope;
    envelope.append(static_cast<char>(3));
    envelope.append(static_cast<char>(flags));
    quint8 previous = 0;
    for (int i = 0; i < plain.size(); ++i) {
        // Each byte is mixed with a key byte, lowest first, and the scrambled byte before it. With
        // a key ending in 0xEF, 0xA5 becomes 0x4A.
        previous = static_cast<quint8>(plain[i]) ^ static_cast<quint8>(key >> (8 * (i % 8))) ^ previous;
        envelope.append(static_cast<char>(previous));
    }
    return envelope;
}

QByteArray body(quint64 key, const QByteArray& envelope)
{
    QByteArray plain;
    for (int i = 2; i < envelope.size(); ++i) {
        const quint8 previous = i > 2 ? static_cast<quint8>(envelope[i - 1]) : 0;
        plain.append(static_cast<char>(static_cast<quint8>(envelope[i])
                                       ^ static_cast<quint8>(key >> (8 * ((i - 2) % 8))) ^ previous));
    }
    return plain;
}

QByteArray compressed(const QByteArray& plaintext, quint32 statedLength)
{
    QByteArray data = qCompress(plaintext, 9);
    // qCompress() puts a four-byte big-endian length first; only those bytes change.
    qToBigEndian(statedLength, data.data());
    return data;
}

} // namespace TestEnvelope
