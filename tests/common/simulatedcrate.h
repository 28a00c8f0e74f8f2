#pragma once

#include "platform/sim/benchconfig.h"
#include "platform/sim/crateserver.h"

#include <QString>

#include <string>

// The default simulated bench on a free loopback port: a crate with two VMK70 modules and an
// overcurrent device on the block contact.
class SimulatedCrate {
public:
    SimulatedCrate() : server(vmksim::defaultBench()) { started = server.start("127.0.0.1", 0, error); }
    bool isRunning() const { return started; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }
    std::string error;

private:
    vmksim::CrateServer server;
    bool started = false;
};
