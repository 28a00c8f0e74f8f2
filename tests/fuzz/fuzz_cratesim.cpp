// Sends fuzzed bytes to the simulated crate server as a client would: one connection per input,
// the bytes as they come (frames of any length, cut anywhere, with any operation and fields),
// then the end of the stream. The server must answer what it can, close the connection and stay
// usable; every reply it sends must be a frame a client can read. A connection that the server
// neither answers to the end nor closes within the time limit is a finding.
//
// The server runs in this process with the default bench, short waits and a short frame
// time-out, so that no request can hold an input for long. Whatever an input switched by a
// control request (listening, faults, the device) is switched back before the next one.
//
// Seeds are request streams as the libraries send them (tests/platform/fuzz-seeds/): a crate
// enumeration is the frame 02 00 00 00 0A 00 (length 2, operation GetCrates).
#include "platform/common/socketio.h"
#include "platform/sim/crateserver.h"
#include "platform/sim/simlog.h"

#include <QJsonObject>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

constexpr int kReplyLimitMs = 10000;
const char* const kCrate = "SIM-CRATE-01";

vmksim::CrateServer& server()
{
    static std::unique_ptr<vmksim::CrateServer> instance = [] {
        vmksim::setSimLogEnabled(false);
        vmksim::CrateServer::Options options;
        options.idleTimeoutMs = 0;
        options.frameTimeoutMs = 50;
        options.maxWaitMs = 2;
        auto created = std::make_unique<vmksim::CrateServer>(vmksim::defaultBench(), options);
        std::string error;
        if (!created->start("127.0.0.1", 0, error))
            std::abort();
        return created;
    }();
    return *instance;
}

void restoreBench(vmksim::CrateServer& crateServer)
{
    crateServer.control(QJsonObject{{"op", "setListening"}, {"listening", true}});
    crateServer.control(QJsonObject{{"op", "setCrateFaults"}, {"crate", kCrate}, {"faults", QJsonObject()}});
    crateServer.control(QJsonObject{{"op", "setDevice"}, {"crate", kCrate}, {"device", QJsonObject()}});
    for (int slot : {1, 2}) {
        crateServer.control(QJsonObject{{"op", "setModuleFaults"}, {"crate", kCrate}, {"slot", slot}, {"faults", QJsonObject()}});
        crateServer.control(QJsonObject{{"op", "setModuleVersion"}, {"crate", kCrate}, {"slot", slot}, {"version", 24}});
    }
}

bool sendAll(int fd, const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t sent = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return false; // the server closed the connection on a request it refused
        done += static_cast<size_t>(sent);
    }
    return true;
}

} // namespace

// The toolkit's JSON parser (5.15) leaks the replaced value when an object repeats a key that
// held an array or object; the toolkit is not instrumented, so its own leaks are not ours to
// report.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Core.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vmksim::CrateServer& crateServer = server();
    int fd = -1;
    // A listener switched off by the previous input is opened again by the server's own loop.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        fd = vmkproto::connectTcp("127.0.0.1", crateServer.port(), 1000);
        if (fd < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0)
        std::abort();

    sendAll(fd, data, size);
    ::shutdown(fd, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyLimitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            std::abort(); // neither answered to the end nor closed
        vmkproto::Message reply;
        const vmkproto::IoResult read = vmkproto::readFrame(fd, reply, static_cast<int>(left.count()));
        if (read == vmkproto::IoResult::Closed)
            break;
        if (read == vmkproto::IoResult::Timeout)
            continue;
        // A reply the client library could not take apart.
        if (read != vmkproto::IoResult::Ok || reply.payload().size() < 6)
            std::abort();
    }
    vmkproto::closeSocket(fd);
    // Only a control request switches anything, and its operation code is in the input.
    const uint8_t control[] = {static_cast<uint8_t>(vmkproto::Op::Control), 0};
    if (std::search(data, data + size, std::begin(control), std::end(control)) != data + size)
        restoreBench(crateServer);
    return 0;
}
