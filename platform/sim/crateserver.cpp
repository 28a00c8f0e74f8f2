/*
 * Serves simulated crates to clients over a loopback TCP socket. The accept thread admits
 * connections and gives each its own thread, which reads a request, passes it through handle() to
 * one of the op functions and writes the reply. A playback thread advances running crates when no
 * request has done so lately. Crates, modules and what connections hold are guarded by mMutex, and
 * mCond wakes calls waiting for playback, a start or a module's release. A client opens a module
 * on one connection, which yields a session number, and attaches its input stream on a second by
 * that number; configuring comes before sending, receiving and starting.
 */
#include "platform/sim/crateserver.h"

#include "platform/common/dacword.h"
#include "platform/common/message.h"
#include "platform/common/socketio.h"
#include "platform/sim/simcrate.h"
#include "platform/sim/simlog.h"
#include "platform/vmk70api/vmk70api.h"
#include "platform/vmkapi/vmkapi.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vmksim {

using vmkproto::IoResult;
using vmkproto::Message;
using vmkproto::Op;

namespace {

// While a module runs, playback is brought up to date at least this often even when no client
// asks: what is recorded and logged follows soon, and no call has more than this to play.
// Waiting calls wake when what they wait for is due, not on a tick.
constexpr auto kPlaybackStretch = std::chrono::milliseconds(250);

// Begins a reply with the operation and its result code. Operations with more to say append their
// fields to the returned message in the order the client reads them.
Message status(Op op, int32_t code)
{
    return Message::reply(op, code);
}

// Control requests report trouble in the JSON text, not in the status code, which opControl sets
// to 0 either way.
QJsonObject failure(const QString& message)
{
    return QJsonObject{{"ok", false}, {"error", message}};
}

} // namespace

// Module time is counted in ticks from mEpoch. The crates are built here and mCrates keeps its
// size afterwards, so the index a connection stores in opOpenCrate stays valid.
CrateServer::CrateServer(BenchSpec bench, Options options)
    : mOptions(std::move(options))
    , mEpoch(Clock::now())
{
    // Taken right after mEpoch, so both clocks name nearly the same instant. It goes to the crate
    // with the recording directory at each start, where a tick has to be turned into a time of
    // day.
    mWallMicrosAtEpoch = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    for (const CrateSpec& c : bench.crates)
        mCrates.push_back(std::make_unique<SimCrate>(c));
}

// Ends the threads before the members they use are destroyed. If start() never got as far as its
// threads, or stop() has run already, this call returns at once.
CrateServer::~CrateServer()
{
    stop();
}

bool CrateServer::isLoopbackAddress(const std::string& host)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    bool loopback = true;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            loopback = loopback && (ntohl(in->sin_addr.s_addr) >> 24) == 127;
        } else if (a->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
            loopback = loopback && IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
        } else {
            loopback = false;
        }
    }
    ::freeaddrinfo(found);
    return loopback;
}

// Turns a timeout from a client or a fault into an instant, limited to maxWaitMs so that no
// request can hold its thread longer. A negative timeout becomes 0, which lets the calling loop
// make one attempt without waiting.
CrateServer::Clock::time_point CrateServer::deadlineAfter(int32_t ms) const
{
    // The inner max keeps the upper bound from falling below the lower one, for which std::clamp
    // has no defined result.
    return Clock::now() + std::chrono::milliseconds(std::clamp(ms, 0, std::max(mOptions.maxWaitMs, 0)));
}

// The inverse of tickAt(), used to sleep until a given tick is due.
CrateServer::Clock::time_point CrateServer::timeOfTick(int64_t tick) const
{
    // The first instant whose tickAt() is `tick`: rounded up to the nanosecond.
    const __int128 ticks = tick;
    // If a second had 3 ticks, tick 1 would give 333333334 ns, which tickAt() maps back to 1.
    // Rounded down to 333333333 ns it would map to 0, and a sleeper would wake just before its
    // tick. The product is formed in 128 bits because ticks times 1000000000 soon exceeds 64.
    const auto ns = static_cast<int64_t>((ticks * 1000000000 + vmk70::kModuleClockTicksPerSecond - 1)
                                         / vmk70::kModuleClockTicksPerSecond);
    return mEpoch + std::chrono::nanoseconds(ns);
}

// Sleeps until dueAt, the deadline or a notification, whichever comes first. Callers pass
// time_point::max() when nothing is foreseen, so that the deadline decides. The mutex is free
// during the wait, so a caller must look up its module again afterwards and test its condition in
// a loop.
void CrateServer::waitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point dueAt, Clock::time_point deadline)
{
    // Never earlier than a little ahead: what is due has been computed from the samples played,
    // so it lies ahead; the margin only keeps a rounding from turning into a spin.
    const auto soonest = Clock::now() + std::chrono::microseconds(100);
    mCond.wait_until(lock, std::max(std::min(dueAt, deadline), soonest));
}

// Rounds down to the last full tick since mEpoch. The multiplication comes before the division to
// keep the precision, hence the 128-bit product.
int64_t CrateServer::tickAt(Clock::time_point t) const
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t - mEpoch).count();
    return static_cast<int64_t>(static_cast<__int128>(ns) * vmk70::kModuleClockTicksPerSecond / 1000000000);
}

// Binds the first address the host resolves to and sets mListenFd on success only. Used by start()
// and again by the accept loop when listening is switched back on.
bool CrateServer::openListener(std::string& error)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(mPort);
    if (::getaddrinfo(mHost.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        error = "cannot resolve " + mHost;
        return false;
    }
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    const int one = 1;
    // Lets the same port be bound again while earlier connections on it are still in TIME_WAIT, as
    // happens when listening resumes after a pause.
    if (fd >= 0)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd < 0 || ::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 64) != 0) {
        error = "cannot listen on " + mHost + ":" + service;
        if (fd >= 0)
            ::close(fd);
        ::freeaddrinfo(found);
        return false;
    }
    ::freeaddrinfo(found);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    // With port 0 the system picks a free one. Storing it here makes a later reopening use the
    // same port, so clients find the server where it was.
    mPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    mListenFd = fd;
    return true;
}

// Checks the address, opens the listener and the wake-up pipe, then starts the two threads. On
// failure it returns false with a message and leaves no listening socket open.
bool CrateServer::start(const std::string& host, int port, std::string& error)
{
    if (!isLoopbackAddress(host)) {
        error = "refusing to listen on " + host + ": only loopback addresses are served";
        return false;
    }
    if (port < 0 || port > 65535) {
        error = "bad port";
        return false;
    }
    mHost = host;
    mPort = port;
    if (!openListener(error))
        return false;
    // Non-blocking at both ends: the accept loop can read until the pipe is empty, and a thread
    // that writes to a full pipe is not held up.
    if (::pipe2(mWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "cannot create the wake-up pipe";
        ::close(mListenFd);
        mListenFd = -1;
        return false;
    }
    // Started last, because the accept loop polls the listener and the pipe from its first turn.
    mAcceptThread = std::thread([this] { acceptLoop(); });
    mPlaybackThread = std::thread([this] { playbackLoop(); });
    simLog("listening on %s:%d with %zu crate(s)%s%s", mHost.c_str(), mPort, mCrates.size(),
           mOptions.recordDir.empty() ? "" : ", recording to ", mOptions.recordDir.c_str());
    return true;
}

// Shuts down in a fixed order: accept and playback threads first, then the connections, then
// whatever still runs in the crates, and the descriptors at the end. mStopping stays set, so one
// object serves for one start and one stop.
void CrateServer::stop()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The accept thread is joinable only after a successful start(); without one there is
        // nothing to undo.
        if (mStopping || !mAcceptThread.joinable())
            return;
        mStopping = true;
    }
    // Wakes the playback loop and the calls waiting in Send, Recv and WaitDone, which test
    // mStopping after waking.
    mCond.notify_all();
    wakeAcceptLoop();
    // Once this thread has ended no connection is added or removed, so the loops below can walk
    // mConnections.
    mAcceptThread.join();
    mPlaybackThread.join();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto& c : mConnections) {
            // Shut down rather than closed: the connection's own thread is blocked on this
            // descriptor and closes it itself. That thread sets fd to -1 under the same mutex, so
            // a number the system has given out again is not hit.
            if (c->fd >= 0)
                ::shutdown(c->fd, SHUT_RDWR);
        }
    }
    // Joined without the mutex, since serve() takes it on its way out to release the module;
    // holding it here would leave both threads waiting for each other.
    for (auto& c : mConnections)
        c->thread.join();
    mConnections.clear();
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const int64_t tick = nowTick();
        for (auto& crate : mCrates) {
            for (auto& m : crate->modules) {
                if (m->running || m->armed)
                    crate->stop(*m, tick);
            }
        }
    }
    // The accept thread polled these descriptors and the connection threads write to the pipe as
    // they end, so they are closed after the joins.
    if (mListenFd >= 0)
        ::close(mListenFd);
    mListenFd = -1;
    ::close(mWakePipe[0]);
    ::close(mWakePipe[1]);
    simLog("stopped");
}

// Gets the accept thread out of poll() so that it looks at the shared state again. Called after
// mStopping or mListening changes and when a connection has finished. The byte carries no meaning.
void CrateServer::wakeAcceptLoop()
{
    // A full pipe already holds a wake-up.
    const char wake = 'x';
    if (::write(mWakePipe[1], &wake, 1) < 0 && errno != EAGAIN)
        simLog("cannot wake the accepting thread");
}

// Each turn brings the listening socket in line with mListening, waits in poll() for a connection,
// a wake-up or the end of a pause, and then clears away finished connections. While this thread
// runs, it alone opens and closes the listener after start(), so other threads change the flags
// and wake it.
void CrateServer::acceptLoop()
{
    for (;;) {
        bool wanted;
        // -1 makes poll() wait without a limit; only a timed pause in listening sets a real one.
        int waitMs = -1;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mStopping)
                break;
            const auto now = Clock::now();
            // The end of a pause set by setListening with forMs. Clearing mListenResumeSet makes
            // it take effect once.
            if (!mListening && mListenResumeSet && now >= mListenResumeAt) {
                mListening = true;
                mListenResumeSet = false;
            }
            wanted = mListening;
            if (!mListening && mListenResumeSet) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(mListenResumeAt - now).count();
                // Rounded up and at least 1 ms, so the loop does not spin through the last
                // fraction of a millisecond. A pause of 90 s is waited for in two parts, 60 s and
                // then 30 s.
                waitMs = static_cast<int>(std::clamp<int64_t>(left, 1, 60000));
            }
        }
        if (wanted && mListenFd < 0) {
            std::string error;
            if (openListener(error))
                simLog("listening again on %s:%d", mHost.c_str(), mPort);
        } else if (!wanted && mListenFd >= 0) {
            ::close(mListenFd);
            mListenFd = -1;
            simLog("not listening: new connections are refused");
        }
        // While there is no listener the second entry is left out by the count passed to poll(),
        // and the test of mListenFd below keeps its revents from being read.
        pollfd fds[2] = {{mWakePipe[0], POLLIN, 0}, {mListenFd, POLLIN, 0}};
        const int ready = ::poll(fds, mListenFd >= 0 ? 2 : 1, waitMs);
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            char drained[64];
            // Takes out several wake-ups at once. One turn of the loop answers them together,
            // because the state is read afresh at the top.
            while (::read(mWakePipe[0], drained, sizeof drained) > 0) {
            }
        }
        if (ready > 0 && mListenFd >= 0 && (fds[1].revents & POLLIN)) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            const int fd = ::accept4(mListenFd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
            // The numeric address without the port, so that connections from one host compare
            // equal in admit() and count towards the same limit.
            char host[NI_MAXHOST] = "";
            if (fd >= 0) {
                ::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
                admit(fd, host);
            }
        }
        for (auto it = mConnections.begin(); it != mConnections.end();) {
            // serve() sets finished as nearly its last act, so this join is short. The Connection
            // may be deleted only after it, since the thread works on that object until it
            // returns.
            if ((*it)->finished && (*it)->thread.joinable()) {
                (*it)->thread.join();
                std::lock_guard<std::mutex> lock(mMutex);
                it = mConnections.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Takes over the descriptor: it is either closed here or handed to a new Connection with its own
// thread. A client at its own limit gets in by giving up its longest silent connection, provided
// that one holds no module and is not in the middle of a request.
void CrateServer::admit(int fd, const std::string& peer)
{
    std::lock_guard<std::mutex> lock(mMutex);
    int open = 0;
    int ofPeer = 0;
    Connection* longestSilent = nullptr;
    for (const auto& c : mConnections) {
        // A connection told to go still sits in the list until its thread has ended; it must not
        // count against the limits or be picked a second time.
        if (c->finished || c->fd < 0 || c->dropped)
            continue;
        ++open;
        if (c->peer != peer)
            continue;
        ++ofPeer;
        const bool holdsModule = c->session != 0 || c->streamSession != 0;
        // The earliest waitingSince wins: of two idle connections silent since second 10 and
        // second 40, the first is chosen.
        if (c->waiting && !holdsModule && (!longestSilent || c->waitingSince < longestSilent->waitingSince))
            longestSilent = c.get();
    }
    // The overall limit comes first, so when it is reached the newcomer is refused even if its
    // client has a silent connection that could make way.
    if (open >= mOptions.maxConnections) {
        simLog("connection from %s refused: %d connections are open already", peer.c_str(), mOptions.maxConnections);
        ::close(fd);
        return;
    }
    if (ofPeer >= mOptions.maxConnectionsPerClient) {
        if (!longestSilent) {
            simLog("connection from %s refused: it holds %d connections already, each with a module or a request",
                   peer.c_str(), ofPeer);
            ::close(fd);
            return;
        }
        const auto silentMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - longestSilent->waitingSince);
        simLog("%s holds %d connections: the one silent for %lld ms is closed for the new one", peer.c_str(), ofPeer,
               static_cast<long long>(silentMs.count()));
        // Its own thread sees the end of the stream and closes it.
        ::shutdown(longestSilent->fd, SHUT_RDWR);
        // Takes the connection out of the counts at once, while its thread may still need a moment
        // to notice the shutdown.
        longestSilent->dropped = true;
    }
    // Replies are small and a client waits for each one; without this TCP could hold them back to
    // merge them with later data.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->peer = peer;
    // serve() leaves this time alone for its first wait, so a connection that never sends anything
    // counts as silent from its admission.
    connection->waitingSince = Clock::now();
    Connection* raw = connection.get();
    mConnections.push_back(std::move(connection));
    // The raw pointer stays good when the list changes, because the list holds the objects by
    // unique_ptr. The new thread soon needs mMutex, which is held until this function returns, and
    // so it gets no further before its thread member is assigned.
    raw->thread = std::thread([this, raw] { serve(raw); });
}

// Plays running crates that no request has advanced for a whole stretch. A crate last played at 0
// ms is due at 250 ms, one played at 100 ms at 350 ms; a request that advances a crate in the
// meantime moves its due time on. The mutex is held except during the waits.
void CrateServer::playbackLoop()
{
    constexpr int64_t stretchTicks = vmk70::kModuleClockTicksPerSecond * kPlaybackStretch.count() / 1000;
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStopping) {
        // Due once a running crate has gone a stretch without being played, whoever played it.
        int64_t dueAt = -1;
        // Finds the earliest due time among the running crates; -1 means none is running.
        for (const auto& crate : mCrates) {
            if (crate->anyRunning() && (dueAt < 0 || crate->advancedTo() + stretchTicks < dueAt))
                dueAt = crate->advancedTo() + stretchTicks;
        }
        // Idle, nothing is due until a module starts, which notifies.
        if (dueAt < 0) {
            mCond.wait(lock);
            continue;
        }
        if (nowTick() < dueAt) {
            // The loop starts over after this wait, since a request may have advanced the crate or
            // stopped it in the meantime.
            mCond.wait_until(lock, timeOfTick(dueAt));
            continue;
        }
        const int64_t tick = nowTick();
        for (auto& crate : mCrates) {
            // Crates that are not due yet are left for their own turn or for the next request.
            if (crate->anyRunning() && crate->advancedTo() + stretchTicks <= tick)
                crate->advance(tick);
        }
    }
}

// Uses one tick for all crates, so that a status shows them at the same moment. mMutex must be
// held.
void CrateServer::advanceAll()
{
    const int64_t tick = nowTick();
    for (auto& crate : mCrates)
        crate->advance(tick);
}

// The life of one connection: wait for a request, handle it, write the reply, until the client
// goes, a limit is passed or a handler asks for the end. Afterwards it gives back whatever the
// connection held.
void CrateServer::serve(Connection* c)
{
    const vmkproto::FrameLimits limits{vmkproto::kMaxRequestBytes, mOptions.frameTimeoutMs};
    // Kept from request to request, so its storage is reused.
    Message request;
    for (bool first = true;; first = false) {
        // Only this connection's own thread changes what it holds.
        const bool holdsModule = c->session != 0 || c->streamSession != 0;
        // A connection with a module or its input stream may stay silent as long as it likes; long
        // pauses between calls are normal there. -1 stands for no limit.
        const int idleMs = holdsModule || mOptions.idleTimeoutMs <= 0 ? -1 : mOptions.idleTimeoutMs;
        const int firstMs = first && mOptions.firstRequestTimeoutMs > 0 ? mOptions.firstRequestTimeoutMs : -1;
        // The smaller of the limits that apply. With 60000 ms idle and 5000 ms for the first
        // request, the first wait is 5000 ms, later ones 60000 ms, and none is limited while a
        // module is held.
        const int waitMs = idleMs < 0 ? firstMs : (firstMs < 0 ? idleMs : std::min(idleMs, firstMs));
        {
            std::lock_guard<std::mutex> lock(mMutex);
            c->waiting = true;
            if (!first)
                c->waitingSince = Clock::now();
        }
        // Read without the mutex, since this may block for as long as the client is silent.
        const IoResult read = vmkproto::readFrame(c->fd, request, waitMs, limits);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            c->waiting = false;
        }
        // Tells the two limits apart: after the first request firstMs is -1, which cannot be the
        // limit that ran out.
        if (read == IoResult::Timeout && waitMs == firstMs)
            simLog("connection from %s closed: no request within %d ms", c->peer.c_str(), firstMs);
        else if (read == IoResult::Timeout)
            simLog("connection closed: idle for %d ms", idleMs);
        else if (read == IoResult::Malformed)
            simLog("connection closed: a request longer than %u bytes was announced", vmkproto::kMaxRequestBytes);
        else if (read == IoResult::Error)
            simLog("connection closed: a request broke off or took longer than %d ms to arrive", mOptions.frameTimeoutMs);
        if (read != IoResult::Ok)
            break;
        bool close = false;
        const Message reply = handle(*c, request, close);
        // When a handler sets close, its empty message is not sent; the client just sees the
        // connection end.
        if (close || vmkproto::writeFrame(c->fd, reply) != IoResult::Ok)
            break;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        SimCrate* crate = nullptr;
        // The control connection owns the module: losing it ends a run and frees the module for
        // others. If the module was already released, the old session number finds nothing and a
        // later owner is left alone.
        if (SimModule* m = moduleOf(c->session, &crate)) {
            simLog("crate %s slot %d: the client went away, the module is free again", crate->spec.serial.c_str(),
                   m->spec.slot);
            releaseModule(*crate, *m);
        }
        // Losing the stream connection only detaches the input. The module stays open, and another
        // connection can attach with the same session.
        if (SimModule* m = moduleOf(c->streamSession, &crate)) {
            if (m->streamFd == c->fd)
                m->streamFd = -1;
        }
        ::close(c->fd);
        // Closed and cleared under the mutex, so that admit() and stop(), which use fd under it
        // too, do not shut down a number already reused for another connection.
        c->fd = -1;
    }
    mCond.notify_all();
    // Set after the last use of the connection's state, because the accept loop joins this thread
    // and deletes the object once it sees the flag. The wake-up makes that happen soon.
    c->finished = true;
    wakeAcceptLoop();
}

SimCrate* CrateServer::crateBySerial(const std::string& serial)
{
    for (auto& c : mCrates) {
        if (c->spec.serial == serial)
            return c.get();
    }
    return nullptr;
}

// Finds the module a session number belongs to and, if asked, its crate. Waiting calls also use it
// to learn whether their module is still theirs: a result other than the remembered pointer means
// it was closed or opened anew. mMutex must be held.
SimModule* CrateServer::moduleOf(uint32_t session, SimCrate** crate)
{
    // Free modules carry session 0 as well, so a search for it would return a module nobody has
    // opened.
    if (session == 0)
        return nullptr;
    for (auto& c : mCrates) {
        for (auto& m : c->modules) {
            if (m->session == session) {
                if (crate)
                    *crate = c.get();
                return m.get();
            }
        }
    }
    return nullptr;
}

// Ends a run or a pending synchronous start before the module is given up. The notification lets
// calls still waiting on it find their session gone and return. mMutex must be held.
void CrateServer::releaseModule(SimCrate& crate, SimModule& module)
{
    if (module.running || module.armed)
        crate.stop(module, nowTick());
    module.release();
    mCond.notify_all();
}

// Cuts both of the client's connections and frees the module, as if the link had broken. The
// sockets are only shut down; the threads serving them see the end and close them.
void CrateServer::dropModule(SimCrate& crate, SimModule& module)
{
    if (module.ctrlFd >= 0)
        ::shutdown(module.ctrlFd, SHUT_RDWR);
    if (module.streamFd >= 0)
        ::shutdown(module.streamFd, SHUT_RDWR);
    releaseModule(crate, module);
}

// Reads the operation number that starts a request and passes on the rest. With close set the
// returned message is empty and is not sent.
Message CrateServer::handle(Connection& c, Message& request, bool& close)
{
    const uint16_t op = request.getU16();
    if (!request.ok()) {
        close = true;
        return {};
    }
    switch (static_cast<Op>(op)) {
    case Op::GetCrates:
        return opGetCrates();
    case Op::OpenCrate:
        return opOpenCrate(c, request);
    case Op::GetModules:
        return opGetModules(c);
    case Op::ResetModule:
        return opResetModule(c, request);
    case Op::ModuleOpen:
        return opModuleOpen(c, request);
    case Op::StreamAttach:
        return opStreamAttach(c, request);
    case Op::ModuleClose: {
        std::lock_guard<std::mutex> lock(mMutex);
        SimCrate* crate = nullptr;
        if (SimModule* m = moduleOf(c.session, &crate)) {
            simLog("crate %s slot %d: closed", crate->spec.serial.c_str(), m->spec.slot);
            releaseModule(*crate, *m);
        }
        // Lets this connection open another module and puts it back under the idle limit. Closing
        // with nothing open is also answered with OK.
        c.session = 0;
        return status(Op::ModuleClose, VMK70_OK);
    }
    case Op::Configure:
        return opConfigure(c, request);
    case Op::Send:
        return opSend(c, request, close);
    case Op::Recv:
        return opRecv(c, request);
    // These calls share one request layout, a single integer argument, and the same checks, so one
    // function takes them.
    case Op::StartRequest:
    case Op::WaitSlaveReady:
    case Op::Start:
    case Op::WaitDone:
    case Op::Stop:
        return opStreamCall(c, op, request);
    case Op::Control:
        return opControl(request);
    }
    simLog("unknown request %u: closing the connection", op);
    close = true;
    return {};
}

// The status code carries the number of crates, followed by that many serial numbers.
Message CrateServer::opGetCrates()
{
    std::lock_guard<std::mutex> lock(mMutex);
    Message reply = status(Op::GetCrates, static_cast<int32_t>(mCrates.size()));
    for (auto& c : mCrates)
        reply.putString(c->spec.serial);
    return reply;
}

// Selects the crate that opGetModules will report for this connection. It reserves nothing, so
// several connections can select the same crate.
Message CrateServer::opOpenCrate(Connection& c, Message& request)
{
    const std::string serial = request.getString();
    if (!request.ok())
        return status(Op::OpenCrate, VMK_E_PARAM);
    std::lock_guard<std::mutex> lock(mMutex);
    for (size_t i = 0; i < mCrates.size(); ++i) {
        if (mCrates[i]->spec.serial != serial)
            continue;
        if (mCrates[i]->spec.openFails) {
            simLog("crate %s: refused to open (fault)", serial.c_str());
            return status(Op::OpenCrate, VMK_E_CRATE_FAULT);
        }
        c.crate = static_cast<int>(i);
        return status(Op::OpenCrate, VMK_OK);
    }
    return status(Op::OpenCrate, VMK_E_NO_CRATE);
}

// The status code is the crate's slot count. The list after it has VMK_MAX_SLOTS entries whatever
// that count is, with type 0 for an empty slot.
Message CrateServer::opGetModules(Connection& c)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (c.crate < 0)
        return status(Op::GetModules, VMK_E_NOT_OPEN);
    SimCrate& crate = *mCrates[static_cast<size_t>(c.crate)];
    uint16_t types[VMK_MAX_SLOTS] = {};
    // Slots count from 1: the module in slot 2 goes to types[1].
    for (auto& m : crate.modules)
        types[m->spec.slot - 1] = m->spec.type;
    Message reply = status(Op::GetModules, crate.spec.slotCount);
    for (uint16_t t : types)
        reply.putU16(t);
    return reply;
}

// Addresses the module by crate serial and slot, so the caller need not have it open, and whoever
// does loses it.
Message CrateServer::opResetModule(Connection& c, Message& request)
{
    (void)c;
    const std::string serial = request.getString();
    const int32_t slot = request.getI32();
    if (!request.ok())
        return status(Op::ResetModule, VMK_E_PARAM);
    std::lock_guard<std::mutex> lock(mMutex);
    SimCrate* crate = crateBySerial(serial);
    if (!crate)
        return status(Op::ResetModule, VMK_E_NO_CRATE);
    SimModule* m = crate->module(slot);
    if (!m)
        return status(Op::ResetModule, VMK_E_NO_MODULE);
    if (m->session != 0) {
        simLog("crate %s slot %d: reset while open: the client's connections are cut", serial.c_str(), slot);
        dropModule(*crate, *m);
    }
    // Ends the refusals of an OpenFault::UntilReset; the next open can succeed.
    m->awaitingReset = false;
    simLog("crate %s slot %d: reset", serial.c_str(), slot);
    return status(Op::ResetModule, VMK_OK);
}

// Gives a free module to this connection and answers with the session number, which the client
// presents on its second connection, followed by the module's identity.
Message CrateServer::opModuleOpen(Connection& c, Message& request)
{
    const std::string serial = request.getString();
    const int32_t slot = request.getI32();
    if (!request.ok())
        return status(Op::ModuleOpen, VMK70_E_PARAM);
    std::lock_guard<std::mutex> lock(mMutex);
    // A connection serves one module in one role: control or input stream.
    if (c.session != 0 || c.streamSession != 0)
        return status(Op::ModuleOpen, VMK70_E_STATE);
    SimCrate* crate = crateBySerial(serial);
    if (!crate)
        return status(Op::ModuleOpen, VMK70_E_NO_CRATE);
    SimModule* m = crate->module(slot);
    if (!m || !m->isVmk70())
        return status(Op::ModuleOpen, VMK70_E_NO_MODULE);
    if (m->session != 0)
        return status(Op::ModuleOpen, VMK70_E_BUSY);
    // UntilReset refuses only while awaitingReset is set, which a reset clears and a new
    // setModuleFaults request sets again. Always refuses regardless of resets.
    if (m->spec.faults.open == OpenFault::Always || (m->spec.faults.open == OpenFault::UntilReset && m->awaitingReset)) {
        simLog("crate %s slot %d: open refused (fault)", serial.c_str(), slot);
        return status(Op::ModuleOpen, VMK70_E_OPEN_FAILED);
    }
    m->session = mNextSession++;
    m->ctrlFd = c.fd;
    // The send faults count from the opening, so a new client starts again at zero.
    m->sendCalls = 0;
    c.session = m->session;
    simLog("crate %s slot %d: opened (session %u)", serial.c_str(), slot, m->session);
    Message reply = status(Op::ModuleOpen, VMK70_OK);
    reply.putU32(m->session);
    reply.putString(m->spec.name);
    reply.putString(m->spec.serial);
    reply.putU16(m->spec.version);
    reply.putU8(static_cast<uint8_t>(m->spec.dacChannels));
    return reply;
}

// Makes this connection the input stream of a module opened on another one. An unknown session and
// a connection already in use get the same answer.
Message CrateServer::opStreamAttach(Connection& c, Message& request)
{
    const uint32_t session = request.getU32();
    if (!request.ok())
        return status(Op::StreamAttach, VMK70_E_PARAM);
    std::lock_guard<std::mutex> lock(mMutex);
    SimModule* m = moduleOf(session, nullptr);
    if (!m || c.session != 0 || c.streamSession != 0)
        return status(Op::StreamAttach, VMK70_E_NOT_OPEN);
    // One stream at a time; serve() clears streamFd when the attached connection ends, and a new
    // one can then take its place.
    if (m->streamFd >= 0)
        return status(Op::StreamAttach, VMK70_E_BUSY);
    m->streamFd = c.fd;
    c.streamSession = session;
    return status(Op::StreamAttach, VMK70_OK);
}

// Reads the fields in the order they are sent, channel by channel and then the common ones. ok()
// is asked after the last field, so a request that was too short changes nothing.
Message CrateServer::opConfigure(Connection& c, Message& request)
{
    VMK70_Config config{};
    for (VMK70_ChannelConfig& ch : config.channel) {
        ch.enabled = request.getU8();
        ch.output = request.getU8();
        ch.filter = request.getU8();
        ch.gain = request.getDouble();
        ch.offset = request.getDouble();
    }
    config.outEnable = request.getU8();
    config.syncEnable = request.getU8();
    config.role = request.getU8();
    config.diMode = request.getI32();
    config.diSource = request.getI32();
    config.outDivider = request.getU32();
    config.diDivider = request.getU32();
    if (!request.ok())
        return status(Op::Configure, VMK70_E_PARAM);
    std::lock_guard<std::mutex> lock(mMutex);
    SimCrate* crate = nullptr;
    SimModule* m = moduleOf(c.session, &crate);
    if (!m)
        return status(Op::Configure, VMK70_E_NOT_OPEN);
    // What was due up to now is played under the old configuration before the new one replaces it.
    crate->advance(nowTick());
    double outFreq = 0.0, diFreq = 0.0, inWordRate = 0.0;
    const int rc = m->configure(config, outFreq, diFreq, inWordRate);
    if (rc < 0) {
        simLog("crate %s slot %d: configuration refused (%d)", crate->spec.serial.c_str(), m->spec.slot, rc);
        return status(Op::Configure, rc);
    }
    Message reply = status(Op::Configure, VMK70_OK);
    reply.putDouble(outFreq);
    reply.putDouble(diFreq);
    reply.putDouble(inWordRate);
    return reply;
}

// Queues DAC words for playback and waits, up to the timeout, for room in the module's buffer. The
// reply is the number of words taken, which may be fewer than sent or even 0; the client has to
// send the rest again.
Message CrateServer::opSend(Connection& c, Message& request, bool& close)
{
    const int32_t timeoutMs = request.getI32();
    const uint32_t count = request.getU32();
    std::vector<uint32_t>& words = c.sendWords;
    // The count is checked before it sizes the buffer, so an impossible one from the request does
    // not allocate memory. The vector belongs to the connection and keeps its storage between
    // calls.
    words.resize(request.ok() && count <= static_cast<uint32_t>(vmkproto::kMaxWordsPerFrame) ? count : 0);
    if (!request.ok() || count > static_cast<uint32_t>(vmkproto::kMaxWordsPerFrame)
        || !request.getWords(words.data(), static_cast<int>(count)))
        return status(Op::Send, VMK70_E_PARAM);

    int delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (SimModule* m = moduleOf(c.session, nullptr))
            delayMs = m->spec.faults.sendDelayMs;
    }
    // Sleeps without the mutex so that other connections carry on, and for that reason the module
    // is looked up again below. deadlineAfter() limits this delay to maxWaitMs too.
    if (delayMs > 0)
        std::this_thread::sleep_until(deadlineAfter(delayMs));

    std::unique_lock<std::mutex> lock(mMutex);
    SimCrate* crate = nullptr;
    SimModule* m = moduleOf(c.session, &crate);
    if (!m)
        return status(Op::Send, VMK70_E_NOT_OPEN);
    if (!m->configured)
        return status(Op::Send, VMK70_E_NOT_CONFIGURED);
    ++m->sendCalls;
    const ModuleFaults& faults = m->spec.faults;
    // The call has been counted already: with dropAfterSends at 3, calls 1 to 3 go through and
    // call 4 breaks the connections. sendFailAfter below counts the same way but leaves the
    // connection up.
    if (faults.dropAfterSends >= 0 && m->sendCalls > faults.dropAfterSends) {
        simLog("crate %s slot %d: connection dropped at send %d (fault)", crate->spec.serial.c_str(), m->spec.slot,
               m->sendCalls);
        dropModule(*crate, *m);
        c.session = 0;
        close = true;
        return {};
    }
    if (faults.sendFailAfter >= 0 && m->sendCalls > faults.sendFailAfter) {
        simLog("crate %s slot %d: send %d refused (fault)", crate->spec.serial.c_str(), m->spec.slot, m->sendCalls);
        return status(Op::Send, VMK70_E_SEND);
    }
    // Checked over the whole request before any word is queued, so a refused call leaves the
    // buffer as it was. The channel sits in the top four bits of a word: 0x30000000 belongs to
    // channel 3.
    const int mismatch = m->interleaveMismatch(words.data(), static_cast<int>(count));
    if (mismatch >= 0) {
        simLog("crate %s slot %d: send refused: word %d carries channel %d out of the enabled-channel order",
               crate->spec.serial.c_str(), m->spec.slot, mismatch, static_cast<int>(words[static_cast<size_t>(mismatch)] >> 28));
        return status(Op::Send, VMK70_E_SEND);
    }
    // Remembered so that the loop can tell, after a wait, whether the module is still held by the
    // same client.
    const uint32_t session = m->session;
    const auto deadline = deadlineAfter(timeoutMs);
    int accepted = 0;
    for (;;) {
        // Playback is brought up to now only where the words could change what is due: what a
        // module has queued for now plays the same whenever it is played.
        const int64_t now = nowTick();
        if (!m->queuedCovers(now) || m->playedWhenRoomFor(count - static_cast<uint32_t>(accepted)) != m->played)
            crate->advance(now);
        accepted += m->accept(words.data() + accepted, static_cast<int>(count) - accepted);
        m->noteLead(nowTick());
        // A timeout is not an error: with 1000 words sent and room for 600 until the deadline, the
        // reply is 600. A timeout of 0 gives one pass through the loop.
        if (accepted == static_cast<int>(count) || Clock::now() >= deadline || mStopping)
            break;
        // The played sample count at which the remaining words will fit, turned into an instant to
        // sleep until. Below 0 no such moment can be foreseen, and the deadline or a notification
        // ends the wait.
        const int64_t roomAt = m->playedWhenRoomFor(count - static_cast<uint32_t>(accepted));
        waitUntil(lock, roomAt < 0 ? Clock::time_point::max() : timeOfTick(m->tickOfPlayed(roomAt)), deadline);
        if (moduleOf(session, nullptr) != m)
            return status(Op::Send, VMK70_E_IO);
    }
    return status(Op::Send, accepted);
}

// Delivers queued digital-input words on the stream connection. It waits until count words are
// there or the deadline passes, and then hands over what it has, possibly none.
Message CrateServer::opRecv(Connection& c, Message& request)
{
    const int32_t count = request.getI32();
    const int32_t timeoutMs = request.getI32();
    if (!request.ok() || count < 0 || count > vmkproto::kMaxWordsPerFrame)
        return status(Op::Recv, VMK70_E_PARAM);
    std::unique_lock<std::mutex> lock(mMutex);
    SimCrate* crate = nullptr;
    SimModule* m = moduleOf(c.streamSession, &crate);
    // The module must also name this connection as its stream, since the session number alone does
    // not show that it is still the attached one.
    if (!m || m->streamFd != c.fd)
        return status(Op::Recv, VMK70_E_NOT_OPEN);
    if (!m->configured)
        return status(Op::Recv, VMK70_E_NOT_CONFIGURED);
    if (!m->streamsInput())
        return status(Op::Recv, VMK70_E_STATE);
    const uint32_t session = m->session;
    const auto deadline = deadlineAfter(timeoutMs);
    size_t available = 0;
    for (;;) {
        // Input words come into being as playback advances, so it is brought up to now before they
        // are counted.
        crate->advance(nowTick());
        available = m->deliverableWords();
        // After an overrun nothing more arrives in this run.
        if (available >= static_cast<size_t>(count) || m->inputOverrun || Clock::now() >= deadline || mStopping)
            break;
        const int64_t queuedAt = m->playedWhenInputQueued(static_cast<size_t>(count) - available);
        waitUntil(lock, queuedAt < 0 ? Clock::time_point::max() : timeOfTick(m->tickOfPlayed(queuedAt)), deadline);
        if (moduleOf(session, nullptr) != m)
            return status(Op::Recv, VMK70_E_IO);
    }
    // The words queued before the overrun are still delivered; then the client learns that the
    // stream broke there instead of reading on across the gap.
    if (available == 0 && m->inputOverrun && count > 0)
        return status(Op::Recv, VMK70_E_OVERRUN);
    const int n = static_cast<int>(std::min(available, static_cast<size_t>(count)));
    Message reply = status(Op::Recv, n);
    for (int i = 0; i < n; ++i) {
        reply.putU32(m->diWords.front());
        m->diWords.pop_front();
    }
    // Moves the words from queued to delivered, so the total in the status, delivered plus queued
    // plus lost to an overrun, stays the same.
    m->diDelivered += static_cast<uint64_t>(n);
    return reply;
}

// Handles arming, starting and stopping a run. A slave sends StartRequest, checks with
// WaitSlaveReady and waits in WaitDone; Start comes from a module that is not a slave and releases
// them together.
Message CrateServer::opStreamCall(Connection& c, uint16_t code, Message& request)
{
    const Op op = static_cast<Op>(code);
    const int32_t argument = request.getI32();
    if (!request.ok())
        return status(op, VMK70_E_PARAM);
    std::unique_lock<std::mutex> lock(mMutex);
    SimCrate* crate = nullptr;
    SimModule* m = moduleOf(c.session, &crate);
    if (!m)
        return status(op, VMK70_E_NOT_OPEN);
    const char* serial = crate->spec.serial.c_str();
    const int slot = m->spec.slot;
    const ModuleFaults& faults = m->spec.faults;
    // Handled before the configuration check, so that stopping succeeds in any state, also when
    // nothing runs.
    if (op == Op::Stop) {
        if (m->running || m->armed) {
            crate->stop(*m, nowTick());
            simLog("crate %s slot %d: stopped after %lld samples, %lld underrun samples", serial, slot,
                   static_cast<long long>(m->played), static_cast<long long>(m->underrunSamples));
            mCond.notify_all();
        }
        return status(op, VMK70_OK);
    }
    if (!m->configured)
        return status(op, VMK70_E_NOT_CONFIGURED);
    const bool slave = m->config.role == VMK70_ROLE_SLAVE;
    switch (op) {
    case Op::StartRequest:
        if (!slave)
            return status(op, VMK70_E_NOT_SLAVE);
        if (m->running || m->armed)
            return status(op, VMK70_E_STATE);
        if (faults.startRequest)
            return status(op, VMK70_E_START);
        m->armed = true;
        simLog("crate %s slot %d: armed for the synchronous start", serial, slot);
        mCond.notify_all();
        return status(op, VMK70_OK);
    // Does not wait: StartRequest has armed the module by the time it replies, so the state can be
    // reported directly.
    case Op::WaitSlaveReady:
        if (!slave)
            return status(op, VMK70_E_NOT_SLAVE);
        if (faults.slaveReady)
            return status(op, VMK70_E_START);
        return status(op, (m->armed || m->running) ? VMK70_OK : VMK70_E_STATE);
    case Op::Start: {
        if (slave)
            return status(op, VMK70_E_NOT_MASTER);
        if (m->running)
            return status(op, VMK70_E_STATE);
        if (faults.start)
            return status(op, VMK70_E_START);
        // Read once, so that the modules of this start share the same first tick.
        const int64_t tick = nowTick();
        const uint32_t run = mNextRun++;
        const std::vector<SimModule*> started
            = crate->start(*m, tick, run, SimCrate::Recording{mOptions.recordDir, mWallMicrosAtEpoch});
        std::string startedSlots;
        for (SimModule* s : started)
            startedSlots += " " + std::to_string(s->spec.slot);
        simLog("crate %s: run %u started at tick %lld, slots%s", serial, run, static_cast<long long>(tick), startedSlots.c_str());
        // Wakes the playback loop, which sleeps without a limit while nothing runs, and the slaves
        // waiting in WaitDone.
        mCond.notify_all();
        return status(op, VMK70_OK);
    }
    // Waits for the synchronous start to happen, not for the end of playback: it is done once the
    // module is running.
    case Op::WaitDone: {
        if (!slave)
            return status(op, VMK70_E_NOT_SLAVE);
        if (faults.waitDone)
            return status(op, VMK70_E_START);
        if (!m->armed && !m->running)
            return status(op, VMK70_E_STATE);
        const uint32_t session = m->session;
        const bool done = mCond.wait_until(lock, deadlineAfter(argument), [&] {
            return mStopping || moduleOf(session, nullptr) != m || m->running;
        });
        // The wait also ends when the server stops or the module changes hands, so the outcome is
        // tested again; in those cases the client gets a timeout.
        return status(op, (done && moduleOf(session, nullptr) == m && m->running) ? VMK70_OK : VMK70_E_TIMEOUT);
    }
    default:
        break;
    }
    return status(op, VMK70_E_PARAM);
}

// Carries a JSON request and a JSON reply as strings inside an ordinary frame. The status code is
// 0 even for a refusal; the client has to look at "ok" in the reply.
Message CrateServer::opControl(Message& request)
{
    const std::string text = request.getString();
    QJsonObject reply;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    if (!request.ok() || !document.isObject())
        reply = failure(QStringLiteral("the control request is not a JSON object"));
    else
        reply = control(document.object());
    Message message = status(Op::Control, 0);
    message.putString(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString());
    return message;
}

// Brings playback up to now first, so that the counters are current. control() calls it with
// mMutex held.
QJsonObject CrateServer::statusLocked()
{
    advanceAll();
    const int64_t now = nowTick();
    QJsonArray crates;
    for (auto& c : mCrates) {
        QJsonArray modules;
        for (auto& m : c->modules) {
            // Counters go out as doubles, exact up to 2^53. Produced input words are a sum: 700
            // delivered, 200 still queued and 100 lost to an overrun give 1000. The capacity is 0
            // until the module is configured.
            modules.append(QJsonObject{
                {"slot", m->spec.slot},
                {"serial", QString::fromStdString(m->spec.serial)},
                {"typeId", m->spec.type},
                {"version", m->spec.version},
                {"dacChannels", m->spec.dacChannels},
                {"open", m->session != 0},
                {"inputAttached", m->streamFd >= 0},
                {"configured", m->configured},
                {"role", m->config.role},
                {"armed", m->armed},
                {"running", m->running},
                {"run", static_cast<double>(m->runNumber)},
                {"startTick", static_cast<double>(m->startTick)},
                {"playedSamples", static_cast<double>(m->played)},
                {"bufferedWords", static_cast<double>(m->bufferedWords())},
                {"capacityWords", static_cast<double>(m->configured ? m->capacityWords() : 0)},
                {"leadSamples", static_cast<double>(m->leadSamples(now))},
                {"peakLeadSamples", static_cast<double>(m->peakLeadSamples)},
                {"underrunSamples", static_cast<double>(m->underrunSamples)},
                {"underruns", static_cast<double>(m->underrunStretches)},
                {"inputWordsProduced", static_cast<double>(m->diDelivered + m->diWords.size() + m->inputOverrunWords)},
                {"inputWordsDelivered", static_cast<double>(m->diDelivered)},
                {"inputBufferWords", static_cast<double>(m->spec.inputBufferWords)},
                {"inputOverrunWords", static_cast<double>(m->inputOverrunWords)},
                {"sendCalls", m->sendCalls},
                {"faults", moduleFaultsToJson(m->spec.faults)},
            });
        }
        crates.append(QJsonObject{{"serial", QString::fromStdString(c->spec.serial)},
                                  {"openFails", c->spec.openFails},
                                  {"modules", modules}});
    }
    return QJsonObject{{"ok", true}, {"listening", mListening}, {"crates", crates}};
}

// Runs one control request under mMutex. Requests are tried in three groups, those for the whole
// server, for a crate and for a module, and the crate and slot are looked up in between. An
// unknown operation is therefore reported only if it names an existing crate and module.
QJsonObject CrateServer::control(const QJsonObject& request)
{
    const QString op = request.value("op").toString();
    std::lock_guard<std::mutex> lock(mMutex);
    if (op == QLatin1String("status"))
        return statusLocked();
    if (op == QLatin1String("setListening")) {
        mListening = request.value("listening").toBool(true);
        const int forMs = request.value("forMs").toInt(0);
        // A pause ends by itself only when forMs is positive; without it, listening stays off
        // until another request turns it on.
        mListenResumeSet = !mListening && forMs > 0;
        mListenResumeAt = Clock::now() + std::chrono::milliseconds(forMs);
        // The accept loop owns the socket and does the opening or closing, so the reply may reach
        // the client slightly before the change. Existing connections are not affected.
        wakeAcceptLoop();
        simLog("control: listening %s%s", mListening ? "on" : "off", mListenResumeSet ? " for a while" : "");
        return QJsonObject{{"ok", true}};
    }
    SimCrate* crate = crateBySerial(request.value("crate").toString().toStdString());
    if (!crate)
        return failure(QStringLiteral("no crate \"%1\"").arg(request.value("crate").toString()));
    if (op == QLatin1String("setCrateFaults")) {
        const QJsonObject faults = request.value("faults").toObject();
        crate->spec.openFails = faults.value("open").toBool(false);
        simLog("control: crate %s open fault %s", crate->spec.serial.c_str(), crate->spec.openFails ? "on" : "off");
        return QJsonObject{{"ok", true}};
    }
    if (op == QLatin1String("setDevice")) {
        DeviceSpec device;
        QString error;
        // Parsed into a fresh object, so a request with a bad key leaves the device in place as it
        // was.
        if (!parseDevice(request.value("device").toObject(), device, error))
            return failure(error);
        // What is due up to now is still played to the old device; the new one takes over from
        // here.
        crate->advance(nowTick());
        crate->setDevice(device);
        simLog("control: crate %s has a new device under test", crate->spec.serial.c_str());
        return QJsonObject{{"ok", true}};
    }
    SimModule* m = crate->module(request.value("slot").toInt());
    if (!m)
        return failure(QStringLiteral("no module in slot %1").arg(request.value("slot").toInt()));
    if (op == QLatin1String("setModuleFaults")) {
        ModuleFaults faults;
        QString error;
        if (!parseModuleFaults(request.value("faults").toObject(), faults, error))
            return failure(error);
        m->spec.faults = faults;
        // A new UntilReset fault refuses opens from this moment until the module is reset.
        m->awaitingReset = faults.open == OpenFault::UntilReset;
        // The send faults count from this request: sendFailAfter at 2 lets two more calls through
        // and fails the third.
        m->sendCalls = 0;
        simLog("control: crate %s slot %d faults %s", crate->spec.serial.c_str(), m->spec.slot,
               QJsonDocument(moduleFaultsToJson(faults)).toJson(QJsonDocument::Compact).constData());
        return QJsonObject{{"ok", true}};
    }
    if (op == QLatin1String("setModuleVersion")) {
        // A missing or non-numeric version becomes -1 and is refused by the range check.
        const int version = request.value("version").toInt(-1);
        if (version < 0 || version > 0xFFFF)
            return failure(QStringLiteral("\"version\" must be from 0 to 65535"));
        m->spec.version = static_cast<uint16_t>(version);
        return QJsonObject{{"ok", true}};
    }
    if (op == QLatin1String("lead")) {
        const int64_t now = nowTick();
        // The output rate is asked for only once there is a configuration; at rate 0 the seconds
        // below are reported as 0.
        const double rate = m->configured ? m->outRate() : 0.0;
        const auto seconds = [rate](int64_t samples) { return rate > 0.0 ? double(samples) / rate : 0.0; };
        // Words sent are divided by the enabled channels to give samples: 8000 words on 8 channels
        // are 1000 samples. With no channel enabled the answer is 0, which also avoids a division
        // by zero.
        return QJsonObject{{"ok", true},
                           {"running", m->running},
                           {"bufferedWords", static_cast<double>(m->bufferedWords())},
                           {"sentSamples", static_cast<double>(m->enabled.empty() ? 0 : m->wordsAccepted / m->enabled.size())},
                           {"leadSamples", static_cast<double>(m->leadSamples(now))},
                           {"leadSeconds", seconds(m->leadSamples(now))},
                           {"peakLeadSamples", static_cast<double>(m->peakLeadSamples)},
                           {"peakLeadSeconds", seconds(m->peakLeadSamples)}};
    }
    if (op == QLatin1String("pending")) {
        // Plays what is due first, so that the list holds what is still to come.
        crate->advance(nowTick());
        QJsonArray volts;
        // A reply of a million values is plenty for any check and stays a few megabytes long.
        const int count = std::min(request.value("count").toInt(0), 1 << 20);
        for (double v : m->pendingVolts(count))
            volts.append(v);
        return QJsonObject{{"ok", true}, {"volts", volts}};
    }
    return failure(QStringLiteral("unknown control request \"%1\"").arg(op));
}

} // namespace vmksim
