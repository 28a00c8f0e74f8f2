// The module calls that talk to the crate server: opening, configuration, streaming and the
// synchronous start. Each handle holds two connections, so that the sending thread and the
// receiving thread never share a socket.

#include "platform/common/socketio.h"
#include "platform/vmk70api/vmk70api.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

using vmkproto::IoResult;
using vmkproto::Message;
using vmkproto::Op;

constexpr int kConnectTimeoutMs = 3000;
// Added to a call's own time-out: the server answers a waiting call when its time-out ends.
constexpr int kReplyMarginMs = 10000;

// A connection closed by the other side and a socket error give the same code, since the caller
// can do no more with either than open again.
int transportError(IoResult r)
{
    switch (r) {
    case IoResult::Ok:
        return VMK70_OK;
    case IoResult::Timeout:
        return VMK70_E_TIMEOUT;
    case IoResult::Malformed:
        return VMK70_E_PROTOCOL;
    case IoResult::Closed:
    case IoResult::Error:
        break;
    }
    return VMK70_E_IO;
}

// Two kinds of failure share the return value: a transport error found here and a negative status
// sent by the server. Only the first drops the connection. A status of zero or more is success and
// may be a count, so callers test for rc < 0 and not for rc != 0.
int transact(int& fd, const Message& request, Op op, Message& reply, int waitMs)
{
    if (fd < 0)
        return VMK70_E_NOT_OPEN;
    int32_t status = 0;
    // The margin keeps the client from giving up before the server's own time-out answer arrives:
    // a 500 ms call waits up to 10500 ms here, and a negative wait counts as 0.
    const IoResult r = vmkproto::call(fd, request, op, reply, status, std::max(waitMs, 0) + kReplyMarginMs);
    if (r != IoResult::Ok) {
        // The connection is out of step with the server now; it is not used again.
        vmkproto::closeSocket(fd);
        return transportError(r);
    }
    return status;
}

// Covers the requests that carry one number and return only a status. They use the control
// connection, so they must not overlap a VMK70_Send on the same handle.
int simpleCall(VMK70_Handle* handle, Op op, int32_t argument, int waitMs)
{
    if (!handle)
        return VMK70_E_PARAM;
    Message request = Message::request(op);
    request.putI32(argument);
    Message reply;
    return transact(handle->ctrlFd, request, op, reply, waitMs);
}

// The buffer must hold capacity + 1 bytes, because the terminator goes after the text; longer text
// is cut.
void copyText(char* out, size_t capacity, const std::string& text)
{
    const size_t n = std::min(text.size(), capacity);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace

extern "C" {

// Needed before the first VMK70_Open, which closes whatever the descriptors refer to. Zeroing
// alone is not enough, as 0 is a valid descriptor; -1 marks a closed one. The zeroed configuration
// has every channel disabled.
int VMK70_Init(VMK70_Handle* handle)
{
    if (!handle)
        return VMK70_E_PARAM;
    std::memset(handle, 0, sizeof *handle);
    handle->ctrlFd = -1;
    handle->streamFd = -1;
    return VMK70_OK;
}

int VMK70_IsOpened(const VMK70_Handle* handle)
{
    return (handle && handle->ctrlFd >= 0) ? VMK70_OK : VMK70_E_NOT_OPEN;
}

// Works in two stages: the control connection opens the module and obtains a session number, then
// a second connection presents that number to be tied to the same module. The handle's descriptive
// fields are written only after both succeed, and its configuration is not touched, so settings
// made before the open survive.
int VMK70_Open(VMK70_Handle* handle, const char* address, int port, const char* crateSerial, int slot)
{
    if (!handle || !crateSerial || !*crateSerial || slot < 1 || slot > 16)
        return VMK70_E_PARAM;
    // Lets an open handle be reused. It runs before the address is resolved, so a bad address
    // still closes the module that was open.
    VMK70_Close(handle);
    std::string host;
    int realPort = 0;
    if (!vmkproto::resolveServer(address, port, host, realPort))
        return VMK70_E_PARAM;
    handle->ctrlFd = vmkproto::connectTcp(host, realPort, kConnectTimeoutMs);
    if (handle->ctrlFd < 0)
        return VMK70_E_CONNECT;

    Message request = Message::request(Op::ModuleOpen);
    request.putString(crateSerial);
    request.putI32(slot);
    Message reply;
    int rc = transact(handle->ctrlFd, request, Op::ModuleOpen, reply, 0);
    if (rc < 0) {
        // A transport failure has already closed the socket in transact; this is for a refusal by
        // the server, where the connection still stands.
        vmkproto::closeSocket(handle->ctrlFd);
        return rc;
    }
    // The order of these reads is the reply's layout. One check of ok() after the last read covers
    // them all, and the local copies keep a malformed reply out of the handle.
    const uint32_t session = reply.getU32();
    const std::string name = reply.getString();
    const std::string serial = reply.getString();
    const uint16_t version = reply.getU16();
    const uint8_t channels = reply.getU8();
    if (!reply.ok()) {
        vmkproto::closeSocket(handle->ctrlFd);
        return VMK70_E_PROTOCOL;
    }

    handle->streamFd = vmkproto::connectTcp(host, realPort, kConnectTimeoutMs);
    if (handle->streamFd < 0) {
        vmkproto::closeSocket(handle->ctrlFd);
        return VMK70_E_CONNECT;
    }
    // This is the first request on the second connection, and the session number is all that links
    // it to the module opened on the first.
    Message attach = Message::request(Op::StreamAttach);
    attach.putU32(session);
    Message attached;
    rc = transact(handle->streamFd, attach, Op::StreamAttach, attached, 0);
    if (rc < 0) {
        vmkproto::closeSocket(handle->streamFd);
        vmkproto::closeSocket(handle->ctrlFd);
        return rc;
    }
    handle->session = session;
    copyText(handle->name, VMK70_NAME_SIZE, name);
    copyText(handle->serial, VMK70_SERIAL_SIZE, serial);
    handle->version = version;
    handle->dacChannels = channels;
    handle->running = 0;
    return VMK70_OK;
}

// Can be called on an initialised handle that was never opened, and again after a close. The
// server's answer is ignored: the local sockets are given up in any case, so a lost server does
// not make the close fail.
int VMK70_Close(VMK70_Handle* handle)
{
    if (!handle)
        return VMK70_E_PARAM;
    if (handle->ctrlFd >= 0) {
        Message reply;
        transact(handle->ctrlFd, Message::request(Op::ModuleClose), Op::ModuleClose, reply, 0);
    }
    vmkproto::closeSocket(handle->streamFd);
    vmkproto::closeSocket(handle->ctrlFd);
    handle->running = 0;
    handle->session = 0;
    return VMK70_OK;
}

// All channels are sent, enabled or not, in an order that is part of the protocol and must match
// the server's reading. The reserved words of a channel stay on this side.
int VMK70_Configure(VMK70_Handle* handle)
{
    if (!handle)
        return VMK70_E_PARAM;
    const VMK70_Config& c = handle->config;
    Message request = Message::request(Op::Configure);
    for (const VMK70_ChannelConfig& ch : c.channel) {
        request.putU8(ch.enabled);
        request.putU8(ch.output);
        request.putU8(ch.filter);
        request.putDouble(ch.gain);
        request.putDouble(ch.offset);
    }
    request.putU8(c.outEnable);
    request.putU8(c.syncEnable);
    request.putU8(c.role);
    request.putI32(c.diMode);
    request.putI32(c.diSource);
    request.putU32(c.outDivider);
    request.putU32(c.diDivider);
    Message reply;
    const int rc = transact(handle->ctrlFd, request, Op::Configure, reply, 0);
    if (rc < 0)
        return rc;
    // The handle's rates change only when all three values were read, so after a bad answer it
    // still shows the earlier ones.
    const double outFreq = reply.getDouble();
    const double diFreq = reply.getDouble();
    const double inWordRate = reply.getDouble();
    if (!reply.ok())
        return VMK70_E_PROTOCOL;
    handle->outFreq = outFreq;
    handle->diFreq = diFreq;
    handle->inWordRate = inWordRate;
    return VMK70_OK;
}

// Splits the words into frames the protocol can carry, all under one deadline. With a limit of
// 1000 words per frame, 2500 words go as 1000, 1000 and 500; if the second frame has only 300
// accepted, the call returns 1300 and the caller continues from there. An error in a later frame
// is returned in place of the count so far.
int VMK70_Send(VMK70_Handle* handle, const uint32_t* words, int count, int timeoutMs)
{
    if (!handle || count < 0 || (count > 0 && !words))
        return VMK70_E_PARAM;
    if (handle->ctrlFd < 0)
        return VMK70_E_NOT_OPEN;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    int accepted = 0;
    // The body runs once even for a count of 0, so such a call still returns the server's view of
    // the module's state.
    do {
        const int part = std::min(count - accepted, vmkproto::kMaxWordsPerFrame);
        // Each frame gets only what is left of the caller's time. Past the deadline this is
        // negative and becomes 0, so the remaining frames are tried without waiting.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        const int wait = static_cast<int>(std::max<long long>(left, 0));
        Message request = Message::request(Op::Send);
        request.putI32(wait);
        request.putU32(static_cast<uint32_t>(part));
        request.putWords(words + accepted, part);
        Message reply;
        const int rc = transact(handle->ctrlFd, request, Op::Send, reply, wait);
        if (rc < 0)
            return rc;
        accepted += rc;
        // The server has already waited for room as long as it was allowed, so another request
        // would gain nothing.
        if (rc < part)
            break;
    } while (accepted < count);
    return accepted;
}

// Uses the stream connection, which lets it wait while another thread sends. Unlike VMK70_Send it
// makes a single request, so a count above one frame is a parameter error and is not split.
int VMK70_RecvInStreamData(VMK70_Handle* handle, uint32_t* words, int* received, int count, int timeoutMs)
{
    if (received)
        *received = 0;
    if (!handle || count < 0 || (count > 0 && !words) || count > vmkproto::kMaxWordsPerFrame)
        return VMK70_E_PARAM;
    if (handle->streamFd < 0)
        return VMK70_E_NOT_OPEN;
    Message request = Message::request(Op::Recv);
    // The count comes before the time-out here; Op::Send has them the other way round.
    request.putI32(count);
    request.putI32(std::max(timeoutMs, 0));
    Message reply;
    const int rc = transact(handle->streamFd, request, Op::Recv, reply, timeoutMs);
    if (rc < 0)
        return rc;
    // The count is compared first, because getWords would otherwise write past the caller's
    // buffer.
    if (rc > count || !reply.getWords(words, rc))
        return VMK70_E_PROTOCOL;
    if (received)
        *received = rc;
    return rc;
}

int VMK70_StreamStartRequest(VMK70_Handle* slave, int flags)
{
    const int rc = simpleCall(slave, Op::StartRequest, flags, 0);
    // A null slave has already come back as a negative code, so the pointer can be used here.
    if (rc >= 0)
        slave->running = 1;
    return rc;
}

// The time-out is passed twice: as the argument the server waits by, and to lengthen the wait for
// its reply.
int VMK70_StreamStartWaitSlaveReady(VMK70_Handle* slave, int timeoutMs)
{
    return simpleCall(slave, Op::WaitSlaveReady, timeoutMs, timeoutMs);
}

int VMK70_StreamStart(VMK70_Handle* master, int flags)
{
    const int rc = simpleCall(master, Op::Start, flags, 0);
    if (rc >= 0)
        master->running = 1;
    return rc;
}

int VMK70_StreamStartWaitDone(VMK70_Handle* slave, int timeoutMs)
{
    return simpleCall(slave, Op::WaitDone, timeoutMs, timeoutMs);
}

// The running flag is cleared even when the request fails, for instance on a broken connection, so
// it tells what the caller asked for and not what the module confirmed.
int VMK70_Stop(VMK70_Handle* handle, int flags)
{
    const int rc = simpleCall(handle, Op::Stop, flags, 0);
    if (handle)
        handle->running = 0;
    return rc;
}

// The texts are string literals and must not be freed. A positive count passed by mistake gives
// the unknown-code text.
const char* VMK70_GetErrorString(int code)
{
    switch (code) {
    case VMK70_OK:
        return "Success";
    case VMK70_E_PARAM:
        return "Invalid parameter: a null handle or buffer, a bad count or channel";
    case VMK70_E_NOT_OPEN:
        return "The module handle is not open";
    case VMK70_E_CONNECT:
        return "The crate server does not answer";
    case VMK70_E_IO:
        return "The connection to the crate server broke";
    case VMK70_E_PROTOCOL:
        return "The crate server sent an answer this library does not understand";
    case VMK70_E_NO_CRATE:
        return "No crate with this serial number";
    case VMK70_E_NO_MODULE:
        return "No VMK70 module in this slot";
    case VMK70_E_BUSY:
        return "The module is open by another client";
    case VMK70_E_OPEN_FAILED:
        return "The module did not answer; reset it and try again";
    case VMK70_E_CONFIG:
        return "The module refused the configuration";
    case VMK70_E_NOT_CONFIGURED:
        return "The module is not configured";
    case VMK70_E_STATE:
        return "The call does not fit the module's streaming state";
    case VMK70_E_START:
        return "The synchronous start failed";
    case VMK70_E_TIMEOUT:
        return "Nothing happened within the time-out";
    case VMK70_E_SEND:
        return "The module refused the data";
    case VMK70_E_NOT_MASTER:
        return "The call needs the master module";
    case VMK70_E_NOT_SLAVE:
        return "The call needs a slave module";
    case VMK70_E_OVERRUN:
        return "The module's input buffer overran: input words of this run were lost";
    default:
        break;
    }
    return "Unknown error code";
}

} // extern "C"
