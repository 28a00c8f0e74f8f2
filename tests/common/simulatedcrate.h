#pragma once

#include "platform/sim/benchconfig.h"
#include "platform/sim/crateserver.h"

#include <QString>

#include <memory>
#include <string>
#include <utility>

// A simulated bench on a free loopback port; by default a crate with two VMK70 modules and an
// overcurrent device on the block contact. It can be stopped and started again on the same
// port, as a crate server restarted at the bench.
class SimulatedCrate {
public:
    explicit SimulatedCrate(vmksim::BenchSpec bench = vmksim::defaultBench()) : spec(std::move(bench)) { start(0); }
    bool isRunning() const { return server != nullptr; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(mPort); }
    int port() const { return mPort; }
    void stop() { server.reset(); }
    bool restart() { return start(mPort); }
    std::string error;

private:
    bool start(int port)
    {
        auto started = std::make_unique<vmksim::CrateServer>(spec);
        if (!started->start("127.0.0.1", port, error))
            return false;
        mPort = started->port();
        server = std::move(started);
        return true;
    }

    vmksim::BenchSpec spec;
    std::unique_ptr<vmksim::CrateServer> server;
    int mPort = 0;
};
