#pragma once

// The wire protocol between the crate and module libraries and the crate server. Every message
// is a frame: a 32-bit little-endian payload length, then the payload. A request payload starts
// with the 16-bit operation code; a reply payload repeats the code and carries a 32-bit status
// (0 or a count on success, the library's negative error code on failure), then the operation's
// fields. Integers are little-endian, doubles are IEEE 754 in little-endian byte order, strings
// are a 32-bit length and the bytes.

#include <cstdint>

namespace vmkproto {

// Larger frames are refused: a corrupted length must not make a peer allocate gigabytes.
constexpr uint32_t kMaxFrameBytes = 64u * 1024u * 1024u;
// A send of more words than this travels in several requests.
constexpr int kMaxWordsPerFrame = 4 * 1024 * 1024;
// The largest request a client has reason to send: a Send of kMaxWordsPerFrame words (operation
// code, time-out, count, words). The server refuses longer ones; replies may be longer.
constexpr uint32_t kMaxRequestBytes = 2 + 4 + 4 + 4u * static_cast<uint32_t>(kMaxWordsPerFrame);

enum class Op : uint16_t {
    GetCrates = 10,       // -> status = count; count strings
    OpenCrate = 11,       // serial -> status
    GetModules = 12,      // -> status = slot count; 16 x u16
    ResetModule = 13,     // serial, i32 slot -> status

    ModuleOpen = 20,      // serial, i32 slot -> status; u32 session, name, serial, u16 version, u8 channels
    StreamAttach = 21,    // u32 session -> status (on the input-stream connection)
    ModuleClose = 22,     // -> status
    Configure = 23,       // configuration -> status; outFreq, diFreq, inWordRate
    Send = 24,            // i32 timeoutMs, u32 count, count x u32 -> status = words accepted
    Recv = 25,            // i32 count, i32 timeoutMs -> status = n; n x u32
    StartRequest = 26,    // i32 flags -> status
    WaitSlaveReady = 27,  // i32 timeoutMs -> status
    Start = 28,           // i32 flags -> status
    WaitDone = 29,        // i32 timeoutMs -> status
    Stop = 30,            // i32 flags -> status

    Control = 40,         // JSON request text -> status; JSON reply text
};

} // namespace vmkproto
