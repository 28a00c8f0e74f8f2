/*
 * Sends one status request over a connection of its own and turns the reply into yes or no. The
 * first step that fails gives false, so the result does not tell an absent server from a real
 * crate.
 */
#include "hardware/simulatorprobe.h"

#include "platform/common/socketio.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 2000;

} // namespace

namespace SimulatorProbe {

bool answers(const QByteArray& host, int port)
{
    std::string server;
    int serverPort = 0;
    if (!vmkproto::resolveServer(host.constData(), port, server, serverPort))
        return false;
    int fd = vmkproto::connectTcp(server, serverPort, kConnectMs);
    if (fd < 0)
        return false;
    vmkproto::Message request = vmkproto::Message::request(vmkproto::Op::Control);
    request.putString(R"({"op": "status"})");
    vmkproto::Message reply;
    int32_t status = 0;
    const vmkproto::IoResult result = vmkproto::call(fd, request, vmkproto::Op::Control, reply, status, kAnswerMs);
    // Closed before the result is judged, so that neither return below leaves the socket open.
    vmkproto::closeSocket(fd);
    if (result != vmkproto::IoResult::Ok || !reply.ok())
        return false;
    const QJsonDocument answer = QJsonDocument::fromJson(QByteArray::fromStdString(reply.getString()));
    // Text that is not JSON yields no object, and a missing or non-boolean "ok" reads as false.
    return answer.isObject() && answer.object().value(QStringLiteral("ok")).toBool();
}

} // namespace SimulatorProbe
