/*
 * Carries control requests to the crate server as compact JSON text inside a protocol message, one
 * exchange at a time over one connection. connectTo() has to succeed first; request() then does
 * all the transport and turns every failure it detects into an object with "ok" and "error". The
 * other calls build a request body, and pass the reply through succeeded(), which also keeps the
 * error text for lastError().
 */
#include "platform/sim/simcontrol.h"

#include "platform/common/socketio.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vmksim {

SimControl::~SimControl()
{
    vmkproto::closeSocket(mFd);
}

// Replaces any connection already held. Host and port are stored before the attempt, because
// request() needs them to connect again.
bool SimControl::connectTo(const std::string& host, int port)
{
    mHost = host;
    mPort = port;
    vmkproto::closeSocket(mFd);
    mFd = vmkproto::connectTcp(host, port, 3000);
    return mFd >= 0;
}

QJsonObject SimControl::request(const QJsonObject& body)
{
    if (mFd < 0)
        return QJsonObject{{"ok", false}, {"error", "not connected"}};
    vmkproto::Message message = vmkproto::Message::request(vmkproto::Op::Control);
    message.putString(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
    vmkproto::Message reply;
    int32_t status = 0;
    vmkproto::IoResult result = vmkproto::call(mFd, message, vmkproto::Op::Control, reply, status, 30000);
    // The server closes a connection that stayed silent for long; every request may be made
    // twice, so it is made once more on a new one.
    if (result == vmkproto::IoResult::Closed && connectTo(mHost, mPort))
        result = vmkproto::call(mFd, message, vmkproto::Op::Control, reply, status, 30000);
    if (result != vmkproto::IoResult::Ok) {
        // After a failed exchange the stream may still hold part of a reply, which the next
        // request could mistake for its own answer.
        vmkproto::closeSocket(mFd);
        return QJsonObject{{"ok", false}, {"error", "the connection to the crate server broke"}};
    }
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(reply.getString()));
    if (!reply.ok() || !document.isObject())
        return QJsonObject{{"ok", false}, {"error", "the crate server's answer is not a JSON object"}};
    return document.object();
}

// Overwrites the last error on every call, so a successful reply without "error" empties it.
bool SimControl::succeeded(const QJsonObject& reply)
{
    mLastError = reply.value("error").toString();
    return reply.value("ok").toBool();
}

bool SimControl::setModuleFaults(const std::string& crate, int slot, const ModuleFaults& faults)
{
    return succeeded(request({{"op", "setModuleFaults"}, {"crate", QString::fromStdString(crate)}, {"slot", slot},
                              {"faults", moduleFaultsToJson(faults)}}));
}

bool SimControl::setCrateOpenFault(const std::string& crate, bool fails)
{
    return succeeded(request({{"op", "setCrateFaults"}, {"crate", QString::fromStdString(crate)},
                              {"faults", QJsonObject{{"open", fails}}}}));
}

bool SimControl::setModuleVersion(const std::string& crate, int slot, int version)
{
    return succeeded(request({{"op", "setModuleVersion"}, {"crate", QString::fromStdString(crate)}, {"slot", slot},
                              {"version", version}}));
}

bool SimControl::setDevice(const std::string& crate, const QJsonObject& device)
{
    return succeeded(request({{"op", "setDevice"}, {"crate", QString::fromStdString(crate)}, {"device", device}}));
}

bool SimControl::setListening(bool listening, int forMs)
{
    return succeeded(request({{"op", "setListening"}, {"listening", listening}, {"forMs", forMs}}));
}

// The reply is returned whether or not it succeeded; succeeded() is called only to record the
// error.
QJsonObject SimControl::status()
{
    const QJsonObject reply = request({{"op", "status"}});
    succeeded(reply);
    return reply;
}

// Fetches the state of the whole bench and searches it. A failed request has no "crates" and so
// ends in the same empty object as an unknown module; lastError() tells the two apart.
QJsonObject SimControl::moduleStatus(const std::string& crate, int slot)
{
    const QJsonObject all = status();
    for (const QJsonValue& c : all.value("crates").toArray()) {
        if (c.toObject().value("serial").toString().toStdString() != crate)
            continue;
        for (const QJsonValue& m : c.toObject().value("modules").toArray()) {
            if (m.toObject().value("slot").toInt() == slot)
                return m.toObject();
        }
    }
    return {};
}

QJsonObject SimControl::lead(const std::string& crate, int slot)
{
    const QJsonObject reply = request({{"op", "lead"}, {"crate", QString::fromStdString(crate)}, {"slot", slot}});
    return succeeded(reply) ? reply : QJsonObject{};
}

// An empty result means a failed request or nothing queued.
std::vector<double> SimControl::pendingVolts(const std::string& crate, int slot, int count)
{
    const QJsonObject reply
        = request({{"op", "pending"}, {"crate", QString::fromStdString(crate)}, {"slot", slot}, {"count", count}});
    std::vector<double> volts;
    if (!succeeded(reply))
        return volts;
    for (const QJsonValue& v : reply.value("volts").toArray())
        volts.push_back(v.toDouble());
    return volts;
}

} // namespace vmksim
