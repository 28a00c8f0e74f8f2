#pragma once

// One simulated crate: its modules, the device under test wired to them, and the real-time
// playback. advance() plays every running module up to an instant of the server's time base;
// everything in between is computed from sample numbers, so when advance() is called changes
// nothing but latency.

#include "platform/sim/benchconfig.h"
#include "platform/sim/deviceundertest.h"
#include "platform/sim/simmodule.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace vmksim {

class SimCrate {
public:
    struct Recording {
        std::string dir;             // empty: no recording
        int64_t wallMicrosAtTickZero = 0; // system clock at tick 0, to date the recordings
    };

    explicit SimCrate(CrateSpec spec);

    CrateSpec spec;
    std::vector<std::unique_ptr<SimModule>> modules; // in slot order

    SimModule* module(int slot);
    void advance(int64_t tick);
    // The tick of the last advance().
    int64_t advancedTo() const { return mAdvancedTo; }
    bool anyRunning() const;
    // Starts the module and, when it is a master, every armed slave of the crate on the same
    // sample. Returns the modules started.
    std::vector<SimModule*> start(SimModule& master, int64_t tick, uint32_t run, const Recording& recording);
    void stop(SimModule& module, int64_t tick);
    void setDevice(const DeviceSpec& device);

private:
    SimModule* deviceMaster() const;
    SimModule* deviceSlave() const;
    void playModule(SimModule& m, int64_t target, bool keepChunk);
    void noteUnderrun(SimModule& m, bool underrun);
    void noteOverrun(SimModule& m);
    void openRecorder(SimModule& m, const Recording& recording);

    std::unique_ptr<DeviceUnderTest> mDevice;
    // The slave's samples of the current advance() step, so the master's samples can be
    // matched with the slave samples that played at the same instant.
    std::vector<std::array<int32_t, VMK70_MAX_CHANNELS>> mSlaveChunk;
    std::array<int32_t, VMK70_MAX_CHANNELS> mSlaveBefore{};
    int64_t mSlaveChunkStart = 0;
    int64_t mAdvancedTo = 0;
};

} // namespace vmksim
