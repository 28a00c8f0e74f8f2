/*
 * Moves length-prefixed messages over TCP sockets and finds and opens the connection they use. A
 * client resolves the address, connects, then uses call, which writes one request frame and reads
 * one reply frame on the same socket. Reading rests on one loop that takes what has arrived and
 * polls for the remainder against an absolute deadline, so interruptions and partial reads do not
 * extend the time allowed. A Timeout from readFrame means that no byte of a frame was consumed; a
 * shortfall later in the frame is reported as Error, because the next read would start in the
 * middle of it.
 */
#include "platform/common/socketio.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vmkproto {

namespace {

using Clock = std::chrono::steady_clock;

// A frame's payload is allocated this much at a time, as its bytes arrive.
constexpr size_t kReadChunk = 1024 * 1024;

// Clamped at 0 because poll takes a negative time-out as an endless wait. The cast cuts fractions
// off, so 0.9 ms left counts as 0.
int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Reads at least `atLeast` and at most `n` bytes; `done` says how many came.
IoResult readAtLeast(int fd, uint8_t* out, size_t atLeast, size_t n, size_t& done, bool limited, Clock::time_point deadline)
{
    // Requires atLeast <= n. With atLeast 0 the loop is skipped and the result is Ok with nothing
    // read, which readFrame relies on for a complete header and an empty payload.
    done = 0;
    // What has arrived is taken without waiting first; the poll is only for what has not.
    bool mayWait = false;
    while (done < atLeast) {
        if (mayWait) {
            pollfd p{fd, POLLIN, 0};
            // Computed anew on each pass, so a poll cut short by a signal waits only for what is
            // left of the deadline.
            const int wait = limited ? millisecondsLeft(deadline) : -1;
            const int ready = ::poll(&p, 1, wait);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return IoResult::Error;
            }
            if (ready == 0)
                return IoResult::Timeout;
        }
        // MSG_DONTWAIT keeps recv from blocking past the deadline on a blocking socket. The space
        // n - done is above 0 here, so a result of 0 can only mean that the peer has closed its
        // side.
        const ssize_t got = ::recv(fd, out + done, n - done, MSG_DONTWAIT);
        if (got == 0)
            return IoResult::Closed;
        if (got < 0) {
            // Nothing there yet leads to the poll; an interrupted recv is simply tried again
            // without one.
            mayWait = errno == EAGAIN || errno == EWOULDBLOCK;
            if (mayWait || errno == EINTR)
                continue;
            return errno == ECONNRESET ? IoResult::Closed : IoResult::Error;
        }
        done += static_cast<size_t>(got);
        mayWait = true;
    }
    return IoResult::Ok;
}

IoResult readExactly(int fd, uint8_t* out, size_t n, bool limited, Clock::time_point deadline)
{
    size_t done = 0;
    return readAtLeast(fd, out, n, n, done, limited, deadline);
}

} // namespace

bool splitHostPort(const std::string& text, std::string& host, int& port)
{
    // The last colon separates the port, so an IPv6 host keeps its own colons: "[::1]:5000" gives
    // host "::1" and port 5000 once the brackets are removed below.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size())
        return false;
    const std::string portText = text.substr(colon + 1);
    char* end = nullptr;
    const long value = std::strtol(portText.c_str(), &end, 10);
    // Trailing text such as "50x" stops strtol before the end and is refused. Port 0 passes here;
    // resolveServer is the one that demands a port above 0.
    if (*end != '\0' || value < 0 || value > 65535)
        return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    port = static_cast<int>(value);
    return true;
}

bool resolveServer(const char* address, int port, std::string& host, int& outPort)
{
    const char* env = std::getenv("VMK_SERVER");
    // An empty variable counts as unset. A malformed one fails the call instead of falling back to
    // the arguments.
    if (env && *env)
        return splitHostPort(env, host, outPort) && outPort > 0;
    host = (address && *address) ? address : "127.0.0.1";
    outPort = port;
    return port > 0 && port <= 65535;
}

int connectTcp(const std::string& host, int port, int timeoutMs)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        return -1;
    int fd = -1;
    // Tries the resolved addresses in order until one connects. timeoutMs applies to each address
    // separately, so two silent addresses can take twice as long.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        // The socket is non-blocking only while connecting, so that poll can bound the wait. The
        // saved flags are put back afterwards, because writeFrame expects sendmsg to block until
        // there is room.
        const int flags = ::fcntl(fd, F_GETFL, 0);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc < 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            rc = ::poll(&p, 1, timeoutMs) == 1 ? 0 : -1;
            if (rc == 0) {
                // A failed connection also makes the socket writable; SO_ERROR tells success from
                // failure.
                int error = 0;
                socklen_t len = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
                rc = error == 0 ? 0 : -1;
            }
        }
        if (rc != 0) {
            ::close(fd);
            fd = -1;
            continue;
        }
        ::fcntl(fd, F_SETFL, flags);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ::freeaddrinfo(found);
    return fd;
}

void closeSocket(int& fd)
{
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
    // Marks the descriptor as closed, so a second call does not close a number the system may have
    // given out again.
    fd = -1;
}

IoResult writeFrame(int fd, const Message& message)
{
    const std::vector<uint8_t>& payload = message.payload();
    // Refused before a byte is sent, so the stream stays in step.
    if (payload.size() > kMaxFrameBytes)
        return IoResult::Malformed;
    Message header;
    header.putU32(static_cast<uint32_t>(payload.size()));
    // One call for the length and the payload: with TCP_NODELAY each call is a segment of its own.
    iovec parts[2] = {{const_cast<uint8_t*>(header.payload().data()), header.payload().size()},
                      {const_cast<uint8_t*>(payload.data()), payload.size()}};
    int first = 0;
    while (first < 2) {
        msghdr out{};
        out.msg_iov = parts + first;
        out.msg_iovlen = static_cast<size_t>(2 - first);
        ssize_t sent = ::sendmsg(fd, &out, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return (errno == EPIPE || errno == ECONNRESET) ? IoResult::Closed : IoResult::Error;
        }
        // sendmsg may accept only part of the data. With a 4-byte header and 10 bytes of payload,
        // 6 sent bytes use up the header and leave 2, so the next call starts at payload byte 2
        // with 8 to go. An empty payload is skipped here too, since 0 >= 0.
        while (first < 2 && static_cast<size_t>(sent) >= parts[first].iov_len) {
            sent -= static_cast<ssize_t>(parts[first].iov_len);
            ++first;
        }
        if (first < 2) {
            parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + sent;
            parts[first].iov_len -= static_cast<size_t>(sent);
        }
    }
    return IoResult::Ok;
}

IoResult readFrame(int fd, Message& message, int timeoutMs, const FrameLimits& limits)
{
    const bool limited = timeoutMs >= 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    uint8_t header[4];
    // The frame begins with its first byte; as much of the length as has come with it is taken.
    size_t headerBytes = 0;
    // Asks for at most the 4 header bytes, so no payload byte is taken early.
    IoResult r = readAtLeast(fd, header, 1, sizeof header, headerBytes, limited, deadline);
    if (r != IoResult::Ok)
        return r;
    const bool restLimited = limited || limits.restTimeoutMs >= 0;
    // The earlier of the two limits wins: with 5000 ms for the call, 1000 ms for the rest and the
    // first byte after 4500 ms, 500 ms remain. Without a call limit, time_point::max() drops out
    // of the minimum.
    const Clock::time_point restDeadline =
        limits.restTimeoutMs >= 0 ? std::min(limited ? deadline : Clock::time_point::max(),
                                             Clock::now() + std::chrono::milliseconds(limits.restTimeoutMs))
                                  : deadline;
    // From here on a shortfall leaves the stream out of step.
    auto rest = [&](uint8_t* out, size_t n) {
        const IoResult result = readExactly(fd, out, n, restLimited, restDeadline);
        return result == IoResult::Timeout ? IoResult::Error : result;
    };
    r = rest(header + headerBytes, sizeof header - headerBytes);
    if (r != IoResult::Ok)
        return r;
    Message lengthField(std::vector<uint8_t>(header, header + 4));
    const uint32_t length = lengthField.getU32();
    if (length > limits.maxBytes)
        return IoResult::Malformed;
    std::vector<uint8_t> payload = message.releasePayload();
    payload.clear();
    while (payload.size() < length) {
        const size_t done = payload.size();
        // Grows by one chunk and fills it before growing again: a length of 2.5 MiB is read as 1,
        // 1 and 0.5 MiB.
        payload.resize(std::min<size_t>(length, done + kReadChunk));
        r = rest(payload.data() + done, payload.size() - done);
        if (r != IoResult::Ok)
            return r;
    }
    message = Message(std::move(payload));
    return IoResult::Ok;
}

IoResult call(int fd, const Message& request, Op op, Message& reply, int32_t& status, int timeoutMs)
{
    status = 0;
    IoResult r = writeFrame(fd, request);
    if (r != IoResult::Ok)
        return r;
    r = readFrame(fd, reply, timeoutMs);
    if (r != IoResult::Ok)
        return r;
    // These two reads move the reply on to the operation's own fields. A reply too short for them
    // clears ok(), which is checked once for both.
    const uint16_t answeredOp = reply.getU16();
    status = reply.getI32();
    if (!reply.ok() || answeredOp != static_cast<uint16_t>(op))
        return IoResult::Malformed;
    return IoResult::Ok;
}

} // namespace vmkproto
