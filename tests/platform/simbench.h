#pragma once

// A crate server in the test's own process, on a free loopback port, with the test's crate
// file; and the module set-up the engine uses, so each test starts from a working bench.

#include "platform/sim/crateserver.h"
#include "platform/sim/simcontrol.h"
#include "platform/vmk70api/vmk70api.h"

#include <QByteArray>

#include <memory>
#include <string>
#include <vector>

class SimBench {
public:
    // An empty crate file gives the default bench.
    explicit SimBench(const QByteArray& crateFile = QByteArray(), const std::string& recordDir = std::string());
    SimBench(const QByteArray& crateFile, const vmksim::CrateServer::Options& options);
    ~SimBench();

    bool ok() const { return mServer != nullptr; }
    int port() const;
    const char* host() const { return "127.0.0.1"; }
    vmksim::SimControl& control() { return mControl; }

    // Open, then configure as the engine does at discovery: the master with channels 0..6
    // (0..2 direct, 3..6 on the 1:10 output) and the digital-input stream, the slave with
    // three channels on the 1:10 output.
    int openModule(VMK70_Handle& handle, const char* crate, int slot);
    static void configureMaster(VMK70_Handle& handle);
    static void configureSlave(VMK70_Handle& handle);
    static void configureChannels(VMK70_Handle& handle, const std::vector<int>& channels, int output, int role);

private:
    std::unique_ptr<vmksim::CrateServer> mServer;
    vmksim::SimControl mControl;
};
