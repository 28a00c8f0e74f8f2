#include "storage/projectcipher.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>

namespace {

constexpr int kChecksumSize = 2;
constexpr int kDigestSize = 20;
constexpr int kStatedLengthSize = 4;
// Deflate cannot expand data by more than this factor, so a payload claiming more is not zlib.
constexpr qint64 kMaxDeflateRatio = 1032;
constexpr qint64 kInflateChunk = 64 * 1024;

quint16 checksum(const char* data, qsizetype size)
{
    return qChecksum(data, static_cast<uint>(size));
}

// The toolkit's compressed format (big-endian stated length, then a zlib stream), inflated
// without trusting the stated length: the output grows in chunks up to what the input can
// possibly hold, and must come out exactly as long as stated.
QByteArray inflatePayload(const char* data, qsizetype size)
{
    if (size < kStatedLengthSize)
        return {};
    const qint64 stated = qFromBigEndian<quint32>(data);
    const qint64 streamSize = size - kStatedLengthSize;
    if (stated > std::min(ProjectCipher::kMaxInflatedSize, streamSize * kMaxDeflateRatio))
        return {};

    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + kStatedLengthSize));
    stream.avail_in = static_cast<uInt>(streamSize);

    // One byte of room beyond the stated length shows a stream that would run longer.
    const qint64 capacity = stated + 1;
    QByteArray out(static_cast<int>(std::min(capacity, kInflateChunk)), Qt::Uninitialized);
    qint64 produced = 0;
    int status = Z_OK;
    for (;;) {
        if (produced == out.size()) {
            if (out.size() >= capacity)
                break;
            out.resize(static_cast<int>(std::min(capacity, qint64(out.size()) * 2)));
        }
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        stream.avail_out = static_cast<uInt>(out.size() - produced);
        status = inflate(&stream, Z_NO_FLUSH);
        produced = out.size() - stream.avail_out;
        if (status != Z_OK)
            break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced != stated)
        return {};
    out.resize(static_cast<int>(produced));
    return out;
}

} // namespace

ProjectCipher::ProjectCipher()
    : mRandom(static_cast<std::minstd_rand::result_type>(QDateTime::currentMSecsSinceEpoch() & 0xFFFF))
{
}

ProjectCipher::ProjectCipher(quint64 key) : ProjectCipher()
{
    for (size_t i = 0; i < mKeyBytes.size(); ++i)
        mKeyBytes[i] = static_cast<quint8>(key >> (8 * i));
    mHasKey = true;
}

QByteArray ProjectCipher::encrypt(const QByteArray& plaintext) const
{
    if (!mHasKey) {
        qWarning("No key set.");
        return {};
    }
    // What decryption would refuse to inflate must not be written at all: an envelope that
    // cannot be opened again is worse than a save that did not happen.
    if (plaintext.size() > kMaxInflatedSize)
        return {};

    quint8 flags = Checksum;
    QByteArray payload = qCompress(plaintext, 9);
    if (payload.size() < plaintext.size())
        flags |= Compressed;
    else
        payload = plaintext;

    const int bodySize = 1 + kChecksumSize + payload.size();
    QByteArray envelope(2 + bodySize, Qt::Uninitialized);
    char* out = envelope.data();
    out[0] = static_cast<char>(kVersion);
    out[1] = static_cast<char>(flags);
    char* body = out + 2;
    body[0] = static_cast<char>(mRandom() & 0xFF);
    qToBigEndian(checksum(payload.constData(), payload.size()), body + 1);
    std::copy(payload.cbegin(), payload.cend(), body + 1 + kChecksumSize);

    quint8 previous = 0;
    for (int i = 0; i < bodySize; ++i) {
        previous = static_cast<quint8>(body[i]) ^ mKeyBytes[i % 8] ^ previous;
        body[i] = static_cast<char>(previous);
    }
    return envelope;
}

QByteArray ProjectCipher::decrypt(const QByteArray& envelope) const
{
    if (!mHasKey) {
        qWarning("No key set.");
        return {};
    }
    if (envelope.isEmpty())
        return {};
    if (static_cast<quint8>(envelope[0]) != kVersion) {
        qWarning("Invalid version or not a cyphertext.");
        return {};
    }
    // Without a flags byte and a random byte there is nothing to hold a payload.
    if (envelope.size() < 3)
        return {};

    const quint8 flags = static_cast<quint8>(envelope[1]);
    const char* body = envelope.constData() + 2;
    const int bodySize = envelope.size() - 2;

    // The random byte is unscrambled only to chain into the next one; it is not kept.
    QByteArray rest(bodySize - 1, Qt::Uninitialized);
    for (int i = 1; i < bodySize; ++i) {
        rest[i - 1] = static_cast<char>(static_cast<quint8>(body[i]) ^ mKeyBytes[i % 8]
                                        ^ static_cast<quint8>(body[i - 1]));
    }

    if (flags & Checksum) {
        if (rest.size() < kChecksumSize)
            return {};
        const quint16 stored = qFromBigEndian<quint16>(rest.constData());
        if (stored != checksum(rest.constData() + kChecksumSize, rest.size() - kChecksumSize))
            return {};
        rest.remove(0, kChecksumSize);
    } else if (flags & Digest) {
        if (rest.size() < kDigestSize)
            return {};
        const QByteArray digest = QCryptographicHash::hash(
            QByteArray::fromRawData(rest.constData() + kDigestSize, rest.size() - kDigestSize),
            QCryptographicHash::Sha1);
        if (digest != QByteArray::fromRawData(rest.constData(), kDigestSize))
            return {};
        rest.remove(0, kDigestSize);
    }

    if (flags & Compressed)
        return inflatePayload(rest.constData(), rest.size());
    return rest;
}
