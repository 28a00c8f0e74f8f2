#pragma once

// The client side of the crate server's control requests: switch faults, replace the device
// under test, stop and resume listening, and read the state of every module. Tests use it
// against a server in the same process or in another one; vmk-crate-sim --control uses it from
// the command line.

#include "platform/sim/benchconfig.h"

#include <QJsonObject>
#include <QString>

#include <string>
#include <vector>

namespace vmksim {

class SimControl {
public:
    SimControl() = default;
    ~SimControl();
    SimControl(const SimControl&) = delete;
    SimControl& operator=(const SimControl&) = delete;

    bool connectTo(const std::string& host, int port);
    bool isConnected() const { return mFd >= 0; }

    // Any request; on a transport failure the reply is {"ok": false, "error": ...}.
    QJsonObject request(const QJsonObject& request);

    bool setModuleFaults(const std::string& crate, int slot, const ModuleFaults& faults);
    bool setCrateOpenFault(const std::string& crate, bool fails);
    bool setModuleVersion(const std::string& crate, int slot, int version);
    bool setDevice(const std::string& crate, const QJsonObject& device);
    // Off closes the listening socket; forMs > 0 opens it again after that long.
    bool setListening(bool listening, int forMs = 0);
    QJsonObject status();
    // The status record of one module, empty when there is none.
    QJsonObject moduleStatus(const std::string& crate, int slot);
    // The sender's lead over the module's playback: "leadSamples" and "leadSeconds" now,
    // "peakLeadSamples" and "peakLeadSeconds" the largest since the run's configuration, and
    // "bufferedWords" (the buffer's fill) and "sentSamples" (frames sent since then). Empty when the request failed.
    QJsonObject lead(const std::string& crate, int slot);
    // The volts of the first count words queued for playback, as the server decodes them.
    std::vector<double> pendingVolts(const std::string& crate, int slot, int count);

    QString lastError() const { return mLastError; }

private:
    bool succeeded(const QJsonObject& reply);

    std::string mHost;
    int mPort = 0;
    int mFd = -1;
    QString mLastError;
};

} // namespace vmksim
