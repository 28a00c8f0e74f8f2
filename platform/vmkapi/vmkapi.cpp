// The crate access library over the crate server's protocol.

#include "platform/vmkapi/vmkapi.h"

#include "platform/common/socketio.h"

#include <cstring>

namespace {

using vmkproto::IoResult;
using vmkproto::Message;
using vmkproto::Op;

constexpr int kConnectTimeoutMs = 3000;
// One fixed limit serves all the requests here, as none of them carries a waiting time of its own.
constexpr int kReplyTimeoutMs = 10000;

int transportError(IoResult r)
{
    switch (r) {
    case IoResult::Ok:
        return VMK_OK;
    case IoResult::Timeout:
        return VMK_E_TIMEOUT;
    case IoResult::Malformed:
        return VMK_E_PROTOCOL;
    case IoResult::Closed:
    case IoResult::Error:
        break;
    }
    return VMK_E_IO;
}

// Any transport failure leaves the connection out of step with the server, so it is dropped.
int transact(VMK_Handle* handle, const Message& request, Op op, Message& reply)
{
    // The descriptor is not checked here, so callers do that first. The returned status may be a
    // count, and a negative one sent by the server leaves the connection open.
    int32_t status = 0;
    const IoResult r = vmkproto::call(handle->fd, request, op, reply, status, kReplyTimeoutMs);
    if (r != IoResult::Ok) {
        vmkproto::closeSocket(handle->fd);
        return transportError(r);
    }
    return status;
}

// Overwrites the descriptor without closing it, so callers close an earlier connection first. If
// the address cannot be resolved, the descriptor is not written.
int connectHandle(VMK_Handle* handle, const char* address, int port)
{
    std::string host;
    int realPort = 0;
    if (!vmkproto::resolveServer(address, port, host, realPort))
        return VMK_E_PARAM;
    handle->fd = vmkproto::connectTcp(host, realPort, kConnectTimeoutMs);
    return handle->fd < 0 ? VMK_E_CONNECT : VMK_OK;
}

} // namespace

extern "C" {

int VMK_Init(VMK_Handle* handle)
{
    if (!handle)
        return VMK_E_PARAM;
    // Zeroing leaves crateSerial empty, which stands for no crate open, but 0 is a valid
    // descriptor, so the closed state needs -1.
    std::memset(handle, 0, sizeof *handle);
    handle->fd = -1;
    return VMK_OK;
}

int VMK_IsOpened(const VMK_Handle* handle)
{
    return (handle && handle->fd >= 0) ? VMK_OK : VMK_E_NOT_OPEN;
}

// Connects to the server without choosing a crate. That is enough to list crates or reset a
// module, while VMK_GetCrateModules refuses until VMK_OpenCrate has succeeded.
int VMK_OpenSvcControl(VMK_Handle* handle, const char* address, int port)
{
    if (!handle)
        return VMK_E_PARAM;
    if (handle->fd >= 0)
        vmkproto::closeSocket(handle->fd);
    handle->crateSerial[0] = '\0';
    return connectHandle(handle, address, port);
}

// Each entry is a fixed-width field padded with zeros. A serial that fills all VMK_SERIAL_SIZE
// characters has no terminator, so callers must read entries with that bound.
int VMK_GetCrates(VMK_Handle* handle, char serials[VMK_MAX_CRATES][VMK_SERIAL_SIZE])
{
    if (!handle || !serials)
        return VMK_E_PARAM;
    // Cleared before the connection is checked, so a failed call does not leave old serials in the
    // array.
    std::memset(serials, 0, VMK_MAX_CRATES * VMK_SERIAL_SIZE);
    if (handle->fd < 0)
        return VMK_E_NOT_OPEN;
    Message reply;
    const int status = transact(handle, Message::request(Op::GetCrates), Op::GetCrates, reply);
    if (status < 0)
        return status;
    int count = 0;
    // The status is the number of serials in the reply. Those beyond the array are read but
    // dropped.
    for (int i = 0; i < status; ++i) {
        const std::string serial = reply.getString();
        if (!reply.ok())
            return VMK_E_PROTOCOL;
        // Blank serials are skipped and the rest close up, so the result can be less than the
        // server's number.
        if (count < VMK_MAX_CRATES && !serial.empty()) {
            std::memcpy(serials[count], serial.data(), serial.size() < VMK_SERIAL_SIZE ? serial.size() : VMK_SERIAL_SIZE);
            ++count;
        }
    }
    return count;
}

int VMK_OpenCrate(VMK_Handle* handle, const char* address, int port, int flags, const char* serial)
{
    (void)flags;
    // The length limit ensures that the copy kept in the handle below is never a shortened serial.
    if (!handle || !serial || !*serial || std::strlen(serial) > VMK_SERIAL_SIZE)
        return VMK_E_PARAM;
    if (handle->fd >= 0)
        vmkproto::closeSocket(handle->fd);
    // Emptied first and filled only after the server agrees, so a failed open leaves no crate
    // selected.
    handle->crateSerial[0] = '\0';
    int rc = connectHandle(handle, address, port);
    if (rc < 0)
        return rc;
    Message request = Message::request(Op::OpenCrate);
    request.putString(serial);
    Message reply;
    rc = transact(handle, request, Op::OpenCrate, reply);
    if (rc < 0) {
        // A refusal leaves the connection up, so it is dropped here: after a failed call the
        // handle is fully closed.
        vmkproto::closeSocket(handle->fd);
        return rc;
    }
    std::strncpy(handle->crateSerial, serial, VMK_SERIAL_SIZE);
    // strncpy writes no terminator when the serial is exactly VMK_SERIAL_SIZE long.
    handle->crateSerial[VMK_SERIAL_SIZE] = '\0';
    return VMK_OK;
}

int VMK_GetCrateModules(VMK_Handle* handle, uint16_t types[VMK_MAX_SLOTS])
{
    if (!handle || !types)
        return VMK_E_PARAM;
    std::memset(types, 0, VMK_MAX_SLOTS * sizeof(uint16_t));
    // A connection alone is not enough, since the request names no crate and relies on the one
    // opened on this connection.
    if (handle->fd < 0 || handle->crateSerial[0] == '\0')
        return VMK_E_NOT_OPEN;
    Message reply;
    const int status = transact(handle, Message::request(Op::GetModules), Op::GetModules, reply);
    if (status < 0)
        return status;
    // The reply has one type for every slot, whatever the status says. They go straight into the
    // caller's array, so after a protocol error its contents must not be used.
    for (int i = 0; i < VMK_MAX_SLOTS; ++i)
        types[i] = reply.getU16();
    return reply.ok() ? status : VMK_E_PROTOCOL;
}

// The crate is named in the request, so none has to be open on this handle; the serial kept in the
// handle plays no part.
int VMK_ResetModule(VMK_Handle* handle, int flags, const char* serial, int slot, int reserved)
{
    (void)flags;
    (void)reserved;
    if (!handle || !serial || !*serial || slot < 1 || slot > VMK_MAX_SLOTS)
        return VMK_E_PARAM;
    if (handle->fd < 0)
        return VMK_E_NOT_OPEN;
    Message request = Message::request(Op::ResetModule);
    request.putString(serial);
    request.putI32(slot);
    Message reply;
    return transact(handle, request, Op::ResetModule, reply);
}

// Sends no request, only drops the connection. Calling it again is allowed, but the handle must
// have been initialised, as its descriptor is passed on unchecked.
int VMK_Close(VMK_Handle* handle)
{
    if (!handle)
        return VMK_E_PARAM;
    vmkproto::closeSocket(handle->fd);
    handle->crateSerial[0] = '\0';
    return VMK_OK;
}

const char* VMK_GetErrorString(int code)
{
    switch (code) {
    case VMK_OK:
        return "Success";
    case VMK_E_PARAM:
        return "Invalid parameter: a null handle or buffer, or a bad slot number";
    case VMK_E_NOT_OPEN:
        return "The handle is not open";
    case VMK_E_CONNECT:
        return "The crate server does not answer at this address";
    case VMK_E_IO:
        return "The connection to the crate server broke";
    case VMK_E_PROTOCOL:
        return "The crate server sent an answer this library does not understand";
    case VMK_E_NO_CRATE:
        return "No crate with this serial number";
    case VMK_E_CRATE_FAULT:
        return "The crate refused to open";
    case VMK_E_NO_MODULE:
        return "No module in this slot";
    case VMK_E_TIMEOUT:
        return "The crate server did not answer in time";
    default:
        break;
    }
    return "Unknown error code";
}

} // extern "C"
