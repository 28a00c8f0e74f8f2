/*
 * Packs values into a byte payload and unpacks them in the same order; the bytes carry no types or
 * field names, so both ends must agree on the sequence. Puts append at the end, gets advance mPos
 * from the front, and integers travel little-endian whatever the host. A read that does not fit
 * clears mOk, and later reads then fail too, so a caller can decode a whole message and check
 * once.
 */
#include "platform/common/message.h"

#include <cstring>

namespace vmkproto {

namespace {

bool hostIsLittleEndian()
{
    const uint16_t probe = 1;
    uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

template <typename T>
void appendLittleEndian(std::vector<uint8_t>& out, T value)
{
    // Copying through bytes avoids alignment and aliasing trouble; 0x1234 goes out as 34 12.
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if (!hostIsLittleEndian()) {
        for (size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    }
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

template <typename T>
T fromLittleEndian(const uint8_t* bytes)
{
    uint8_t copy[sizeof(T)];
    std::memcpy(copy, bytes, sizeof(T));
    if (!hostIsLittleEndian()) {
        for (size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(copy[i], copy[sizeof(T) - 1 - i]);
    }
    T value;
    std::memcpy(&value, copy, sizeof(T));
    return value;
}

} // namespace

Message::Message(std::vector<uint8_t> payload)
    : mPayload(std::move(payload))
{
}

Message Message::request(Op op)
{
    Message m;
    m.putU16(static_cast<uint16_t>(op));
    return m;
}

Message Message::reply(Op op, int32_t status)
{
    Message m;
    m.putU16(static_cast<uint16_t>(op));
    m.putI32(status);
    return m;
}

void Message::putU8(uint8_t v) { mPayload.push_back(v); }
void Message::putU16(uint16_t v) { appendLittleEndian(mPayload, v); }
void Message::putU32(uint32_t v) { appendLittleEndian(mPayload, v); }
void Message::putI32(int32_t v) { appendLittleEndian(mPayload, v); }

void Message::putDouble(double v)
{
    // Sent as its 64-bit pattern so that it gets the same byte ordering as the integers.
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    appendLittleEndian(mPayload, bits);
}

void Message::putString(const std::string& s)
{
    // A byte count comes first and no terminator follows: "abc" takes 4 + 3 = 7 bytes, and
    // embedded zeros survive.
    putU32(static_cast<uint32_t>(s.size()));
    mPayload.insert(mPayload.end(), s.begin(), s.end());
}

void Message::putWords(const uint32_t* words, int count)
{
    // No count is written; the reader has to know it and pass it to getWords().
    if (count <= 0)
        return;
    if (hostIsLittleEndian()) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(words);
        mPayload.insert(mPayload.end(), bytes, bytes + static_cast<size_t>(count) * 4);
        return;
    }
    for (int i = 0; i < count; ++i)
        putU32(words[i]);
}

bool Message::take(void* out, size_t n)
{
    // Subtracting, rather than adding n to mPos, cannot overflow while mPos stays within the
    // payload. On failure mPos stays put and the output is zeroed, so a zero read alone does not
    // prove success.
    if (!mOk || mPayload.size() - mPos < n) {
        mOk = false;
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, mPayload.data() + mPos, n);
    mPos += n;
    return true;
}

uint8_t Message::getU8()
{
    uint8_t v = 0;
    take(&v, 1);
    return v;
}

uint16_t Message::getU16()
{
    uint8_t b[2];
    return take(b, 2) ? fromLittleEndian<uint16_t>(b) : 0;
}

uint32_t Message::getU32()
{
    uint8_t b[4];
    return take(b, 4) ? fromLittleEndian<uint32_t>(b) : 0;
}

int32_t Message::getI32()
{
    uint8_t b[4];
    return take(b, 4) ? fromLittleEndian<int32_t>(b) : 0;
}

double Message::getDouble()
{
    uint8_t b[8];
    if (!take(b, 8))
        return 0.0;
    const uint64_t bits = fromLittleEndian<uint64_t>(b);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::string Message::getString()
{
    const uint32_t n = getU32();
    // The announced length is checked before the string is built, so a corrupt one cannot cause a
    // huge allocation or a read past the end.
    if (!mOk || remaining() < n) {
        mOk = false;
        return {};
    }
    std::string s(reinterpret_cast<const char*>(mPayload.data() + mPos), n);
    mPos += n;
    return s;
}

std::vector<uint8_t> Message::releasePayload()
{
    std::vector<uint8_t> payload = std::move(mPayload);
    // A moved-from vector has an unspecified value; clearing it and resetting the position and
    // flag makes the message reusable.
    mPayload.clear();
    mPos = 0;
    mOk = true;
    return payload;
}

bool Message::getWords(uint32_t* out, int count)
{
    // The sign is tested before the cast, which would turn -1 into a huge size. Unlike take(), a
    // failure leaves the output untouched.
    if (count < 0 || !mOk || remaining() < static_cast<size_t>(count) * 4) {
        mOk = false;
        return false;
    }
    for (int i = 0; i < count; ++i)
        out[i] = fromLittleEndian<uint32_t>(mPayload.data() + mPos + static_cast<size_t>(i) * 4);
    mPos += static_cast<size_t>(count) * 4;
    return true;
}

} // namespace vmkproto
