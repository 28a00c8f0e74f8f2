#pragma once

#include <QByteArray>

// An envelope made independently of ProjectCipher, so tests can build the combinations its
// writer never produces and look inside the ones it does.
namespace TestEnvelope {

// Version 3, the flags as given, and the body: the random byte, the integrity field that the
// flags call for (the checksum when flag 2 is set, else the SHA-1 digest when flag 4 is set)
// and the payload exactly as given.
QByteArray build(quint64 key, quint8 flags, const QByteArray& payload, quint8 randomByte = 0xA5);

// The unscrambled body of an envelope, random byte included.
QByteArray body(quint64 key, const QByteArray& envelope);

// The toolkit's compressed format with its stated length replaced.
QByteArray compressed(const QByteArray& plaintext, quint32 statedLength);

} // namespace TestEnvelope
