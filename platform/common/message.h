#pragma once

// One protocol payload: built field by field for sending, or read field by field after
// receiving. Reading past the end sets a flag instead of failing, so a handler reads all of its
// fields and checks ok() once.

#include "platform/common/protocol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vmkproto {

class Message {
public:
    Message() = default;
    explicit Message(std::vector<uint8_t> payload);

    static Message request(Op op);
    static Message reply(Op op, int32_t status);

    void putU8(uint8_t v);
    void putU16(uint16_t v);
    void putU32(uint32_t v);
    void putI32(int32_t v);
    void putDouble(double v);
    void putString(const std::string& s);
    void putWords(const uint32_t* words, int count);

    uint8_t getU8();
    uint16_t getU16();
    uint32_t getU32();
    int32_t getI32();
    double getDouble();
    std::string getString();
    // Reads count 32-bit words into out; false (and nothing read) when fewer remain.
    bool getWords(uint32_t* out, int count);

    bool ok() const { return mOk; }
    size_t remaining() const { return mPayload.size() - mPos; }
    const std::vector<uint8_t>& payload() const { return mPayload; }
    // The payload's storage, for the next message read into it to reuse.
    std::vector<uint8_t> releasePayload();

private:
    bool take(void* out, size_t n);

    std::vector<uint8_t> mPayload;
    size_t mPos = 0;
    bool mOk = true;
};

} // namespace vmkproto
