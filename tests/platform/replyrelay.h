#pragma once

// A crate server that answers what no module would: it passes every request on to a real
// (simulated) server and every reply back to the client, after letting the test rewrite the
// replies it wants. The protocol is one reply per request on each connection, so each
// connection is relayed by a thread of its own, request by request.

#include "platform/common/message.h"

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

class ReplyRelay {
public:
    // Gets the operation and the reply as the server sent it (positioned after the status);
    // returns the reply the client is to see, which may be that one as it is.
    using Rewrite = std::function<vmkproto::Message(uint16_t op, int32_t status, vmkproto::Message& reply)>;

    ReplyRelay(int serverPort, Rewrite rewrite);
    ~ReplyRelay();
    ReplyRelay(const ReplyRelay&) = delete;
    ReplyRelay& operator=(const ReplyRelay&) = delete;

    bool ok() const { return mListenFd >= 0; }
    int port() const { return mPort; }

private:
    void acceptLoop();
    void relay(int clientFd);

    int mServerPort;
    Rewrite mRewrite;
    int mListenFd = -1;
    int mPort = 0;
    std::atomic<bool> mStopping{false};
    std::thread mAcceptThread;
    std::mutex mMutex;
    std::list<int> mSockets; // both ends of every relayed connection, to cut them when done
    std::list<std::thread> mThreads;
};
