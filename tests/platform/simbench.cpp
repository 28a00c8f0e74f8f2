/*
 * Builds a bench from the crate file, starts a server in this process on a port the system
 * chooses, and connects the control channel to it. The module helpers then open handles against
 * that server and fill in their configuration, which they do not send.
 */
#include "simbench.h"

#include "platform/sim/simlog.h"

#include <QDebug>

SimBench::SimBench(const QByteArray& crateFile, const std::string& recordDir)
    : SimBench(crateFile, vmksim::CrateServer::Options{recordDir})
{
}

SimBench::SimBench(const QByteArray& crateFile, const vmksim::CrateServer::Options& options)
{
    vmksim::setSimLogEnabled(qEnvironmentVariableIsSet("SIM_LOG"));
    vmksim::BenchSpec bench = vmksim::defaultBench();
    QString error;
    // An empty crate file skips parsing and keeps the default bench.
    if (!crateFile.isEmpty() && !vmksim::parseBench(crateFile, bench, error)) {
        qWarning() << "crate file:" << error;
        return;
    }
    auto server = std::make_unique<vmksim::CrateServer>(bench, options);
    std::string startError;
    if (!server->start("127.0.0.1", 0, startError)) {
        qWarning() << "server:" << startError.c_str();
        return;
    }
    // Stored only after a successful start, so ok() is false after either failure.
    mServer = std::move(server);
    mControl.connectTo("127.0.0.1", mServer->port());
}

// Members are destroyed in reverse order, the control connection before the server.
SimBench::~SimBench() = default;

int SimBench::port() const
{
    return mServer ? mServer->port() : 0;
}

int SimBench::openModule(VMK70_Handle& handle, const char* crate, int slot)
{
    VMK70_Init(&handle);
    return VMK70_Open(&handle, host(), port(), crate, slot);
}

// Channels not listed keep their settings, so configureMaster can call this twice with different
// outputs.
void SimBench::configureChannels(VMK70_Handle& handle, const std::vector<int>& channels, int output, int role)
{
    for (int ch : channels) {
        handle.config.channel[ch].enabled = 1;
        handle.config.channel[ch].output = static_cast<uint8_t>(output);
    }
    handle.config.outEnable = 1;
    handle.config.syncEnable = 1;
    handle.config.role = static_cast<uint8_t>(role);
    VMK70_FillOutFreq(&handle.config, 48000.0, nullptr);
}

void SimBench::configureMaster(VMK70_Handle& handle)
{
    configureChannels(handle, {0, 1, 2}, VMK70_OUTPUT_DIRECT, VMK70_ROLE_MASTER);
    configureChannels(handle, {3, 4, 5, 6}, VMK70_OUTPUT_DIV10, VMK70_ROLE_MASTER);
    handle.config.diMode = 2;
    handle.config.diSource = 1;
    VMK70_FillDIAcqFreq(&handle.config, 48000.0, nullptr);
}

void SimBench::configureSlave(VMK70_Handle& handle)
{
    // dacChannels must already be known, so open the module first. A four-channel module gets
    // 0..2, an eight-channel one 3..5.
    const std::vector<int> channels = handle.dacChannels <= 4 ? std::vector<int>{0, 1, 2} : std::vector<int>{3, 4, 5};
    configureChannels(handle, channels, VMK70_OUTPUT_DIV10, VMK70_ROLE_SLAVE);
}
