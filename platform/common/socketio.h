#pragma once

// Blocking TCP helpers shared by the libraries, the crate server and its control client: frames
// go out whole and come in whole or not at all, with a deadline on the reading side.

#include "platform/common/message.h"

#include <string>

namespace vmkproto {

enum class IoResult { Ok, Closed, Timeout, Error, Malformed };

// The server address a call should use: VMK_SERVER=HOST:PORT wins over the arguments, and a
// null or empty address means the loopback address. False when VMK_SERVER is malformed.
bool resolveServer(const char* address, int port, std::string& host, int& outPort);
// Splits "HOST:PORT"; false when either part is missing or the port is not 0..65535.
bool splitHostPort(const std::string& text, std::string& host, int& port);

// A connected socket, or -1.
int connectTcp(const std::string& host, int port, int timeoutMs);
void closeSocket(int& fd);

// What a reader accepts of the other side.
struct FrameLimits {
    // A longer frame is Malformed, refused as soon as its length has been read.
    uint32_t maxBytes = kMaxFrameBytes;
    // Once the first byte of a frame has arrived, the rest must follow within this many
    // milliseconds (< 0: within the call's own time-out); a frame left half sent is an Error.
    int restTimeoutMs = -1;
};

IoResult writeFrame(int fd, const Message& message);
// timeoutMs < 0 waits without limit. The payload grows as its bytes arrive: a peer that
// announces a long frame and sends little of it holds little memory. The storage of what
// `message` held is reused, so a reader that keeps its message allocates nothing per frame.
IoResult readFrame(int fd, Message& message, int timeoutMs, const FrameLimits& limits = FrameLimits());

// Sends a request and reads its reply. On Ok, status holds the reply's status and reply is
// positioned at the operation's fields; a reply to another operation is Malformed.
IoResult call(int fd, const Message& request, Op op, Message& reply, int32_t& status, int timeoutMs);

} // namespace vmkproto
