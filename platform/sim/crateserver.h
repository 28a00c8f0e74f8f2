#pragma once

// The simulated crate server: serves the crate and module libraries' protocol on a loopback
// address, plays the modules of its crates in real time and answers the control requests
// (faults, device under test, status). It runs its own threads; start() returns at once.

#include "platform/sim/benchconfig.h"

#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vmkproto {
class Message;
}

namespace vmksim {

class SimCrate;
class SimModule;

// What one client may hold of the server. A client that does not keep to the protocol
// must not tie the server up for the others: it holds a thread and a socket per connection
// and, while a frame arrives, the bytes of it that came.
struct CrateServerOptions {
    std::string recordDir; // empty: nothing is recorded
    // Connections beyond this many are closed as soon as they are accepted.
    int maxConnections = 64;
    // The most connections one client address holds at once. A newcomer beyond it takes the
    // place of that address's connection that has been silent longest and holds no module, or
    // is closed when every one of them holds a module: connections left idle never lock the
    // client out, and one client never takes the others' share.
    int maxConnectionsPerClient = 16;
    // A connection that has not sent one whole request this long after it was accepted is
    // closed (0: never): the libraries send theirs at once.
    int firstRequestTimeoutMs = 5000;
    // A connection that holds no module and sends nothing for this long is closed (0: never).
    // The program holds its modules open for as long as it runs, so those wait for ever.
    int idleTimeoutMs = 10 * 60 * 1000;
    // Once a request has begun to arrive, the rest of it must follow within this long.
    int frameTimeoutMs = 10000;
    // The longest any call waits, whatever time-out or fault delay it asks for.
    int maxWaitMs = 60000;
};

class CrateServer {
public:
    using Options = CrateServerOptions;

    explicit CrateServer(BenchSpec bench, Options options = Options());
    ~CrateServer();
    CrateServer(const CrateServer&) = delete;
    CrateServer& operator=(const CrateServer&) = delete;

    // Listens on host:port (0 picks a free port). Only loopback addresses are accepted.
    bool start(const std::string& host, int port, std::string& error);
    void stop();
    int port() const { return mPort; }

    // A control request, as it arrives over the network; the reply has "ok" and, on failure,
    // "error".
    QJsonObject control(const QJsonObject& request);

    static bool isLoopbackAddress(const std::string& host);

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int fd = -1;
        std::string peer;        // the client's address
        std::thread thread;
        std::atomic<bool> finished{false};
        // Guarded by the server's lock: whether the connection waits for its next request, and
        // since when.
        bool waiting = true;
        Clock::time_point waitingSince{};
        // Closed to make room for a newcomer; its thread has yet to see it.
        bool dropped = false;
        int crate = -1;          // the crate this connection opened with VMK_OpenCrate
        uint32_t session = 0;    // the module this connection opened (commands and data)
        uint32_t streamSession = 0; // the module whose input stream this connection carries
        std::vector<uint32_t> sendWords; // the words of the send at hand, kept for the next one
    };

    void acceptLoop();
    void admit(int fd, const std::string& peer);
    void playbackLoop();
    void wakeAcceptLoop();
    // Waits on the server's lock until the time, a change of state or the deadline, whichever
    // comes first.
    void waitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point dueAt, Clock::time_point deadline);
    Clock::time_point timeOfTick(int64_t tick) const;
    void serve(Connection* connection);
    vmkproto::Message handle(Connection& c, vmkproto::Message& request, bool& close);
    bool openListener(std::string& error);

    Clock::time_point deadlineAfter(int32_t ms) const;
    int64_t tickAt(Clock::time_point t) const;
    int64_t nowTick() const { return tickAt(Clock::now()); }
    void advanceAll();
    SimCrate* crateBySerial(const std::string& serial);
    SimModule* moduleOf(uint32_t session, SimCrate** crate);
    void dropModule(SimCrate& crate, SimModule& module);
    void releaseModule(SimCrate& crate, SimModule& module);

    vmkproto::Message opGetCrates();
    vmkproto::Message opOpenCrate(Connection& c, vmkproto::Message& request);
    vmkproto::Message opGetModules(Connection& c);
    vmkproto::Message opResetModule(Connection& c, vmkproto::Message& request);
    vmkproto::Message opModuleOpen(Connection& c, vmkproto::Message& request);
    vmkproto::Message opStreamAttach(Connection& c, vmkproto::Message& request);
    vmkproto::Message opConfigure(Connection& c, vmkproto::Message& request);
    vmkproto::Message opSend(Connection& c, vmkproto::Message& request, bool& close);
    vmkproto::Message opRecv(Connection& c, vmkproto::Message& request);
    vmkproto::Message opStreamCall(Connection& c, uint16_t op, vmkproto::Message& request);
    vmkproto::Message opControl(vmkproto::Message& request);
    QJsonObject statusLocked();

    Options mOptions;
    Clock::time_point mEpoch;
    int64_t mWallMicrosAtEpoch = 0;
    std::vector<std::unique_ptr<SimCrate>> mCrates;

    std::mutex mMutex;
    std::condition_variable mCond;
    bool mStopping = false;
    uint32_t mNextSession = 1;
    uint32_t mNextRun = 1;
    bool mListening = true;
    Clock::time_point mListenResumeAt{};
    bool mListenResumeSet = false;

    std::string mHost;
    int mPort = 0;
    int mListenFd = -1;
    int mWakePipe[2] = {-1, -1};
    std::thread mAcceptThread;
    std::thread mPlaybackThread;
    std::list<std::unique_ptr<Connection>> mConnections;
};

} // namespace vmksim
