#pragma once

#include "platform/sim/benchconfig.h"
#include "platform/sim/crateserver.h"

#include <QString>

#include <string>
#include <utility>

// A simulated bench on a free loopback port; by default a crate with two VMK70 modules and an
// overcurrent device on the block contact.
class SimulatedCrate {
public:
    explicit SimulatedCrate(vmksim::BenchSpec bench = vmksim::defaultBench()) : server(std::move(bench))
    {
        started = server.start("127.0.0.1", 0, error);
    }
    bool isRunning() const { return started; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }
    std::string error;

private:
    vmksim::CrateServer server;
    bool started = false;
};
