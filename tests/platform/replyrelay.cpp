/*
 * Listens on a loopback port and forwards each accepted connection to the server through a
 * connection of its own. One thread accepts, and one more thread per client carries requests and
 * rewritten replies. The socket list is shared under the mutex, so the destructor can wake blocked
 * threads, join them and only then close the descriptors.
 */
#include "replyrelay.h"

#include "platform/common/socketio.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using vmkproto::IoResult;
using vmkproto::Message;

// The port is left 0, so the system picks a free one and getsockname reads it back. On failure no
// thread starts and ok() stays false.
ReplyRelay::ReplyRelay(int serverPort, Rewrite rewrite) : mServerPort(serverPort), mRewrite(std::move(rewrite))
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    mListenFd = fd;
    mPort = ntohs(address.sin_port);
    mAcceptThread = std::thread([this] { acceptLoop(); });
}

ReplyRelay::~ReplyRelay()
{
    // Set before the shutdowns: a relay that registers its server socket after them still sees the
    // flag and leaves its loop.
    mStopping = true;
    if (mAcceptThread.joinable())
        mAcceptThread.join();
    {
        // Released before the joins, because a relay may need this mutex to finish.
        std::lock_guard<std::mutex> lock(mMutex);
        for (int fd : mSockets)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& thread : mThreads)
        thread.join();
    for (int fd : mSockets)
        ::close(fd);
    if (mListenFd >= 0)
        ::close(mListenFd);
}

void ReplyRelay::acceptLoop()
{
    while (!mStopping) {
        pollfd p{mListenFd, POLLIN, 0};
        // The 20 ms limit lets the loop notice mStopping when nobody connects.
        if (::poll(&p, 1, 20) != 1)
            continue;
        const int client = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard<std::mutex> lock(mMutex);
        mSockets.push_back(client);
        mThreads.emplace_back([this, client] { relay(client); });
    }
}

void ReplyRelay::relay(int clientFd)
{
    int serverFd = vmkproto::connectTcp("127.0.0.1", mServerPort, 3000);
    if (serverFd >= 0) {
        std::lock_guard<std::mutex> lock(mMutex);
        mSockets.push_back(serverFd);
    }
    // If the server could not be reached, the loop is skipped and the client's connection is shut
    // down.
    while (serverFd >= 0 && !mStopping) {
        Message request;
        Message reply;
        if (vmkproto::readFrame(clientFd, request, -1) != IoResult::Ok
            || vmkproto::writeFrame(serverFd, request) != IoResult::Ok
            || vmkproto::readFrame(serverFd, reply, -1) != IoResult::Ok)
            break;
        const uint16_t op = reply.getU16();
        const int32_t status = reply.getI32();
        if (vmkproto::writeFrame(clientFd, mRewrite(op, status, reply)) != IoResult::Ok)
            break;
    }
    // Both ends stay open until the relay goes, so that no descriptor is reused under it.
    ::shutdown(clientFd, SHUT_RDWR);
    if (serverFd >= 0)
        ::shutdown(serverFd, SHUT_RDWR);
}
