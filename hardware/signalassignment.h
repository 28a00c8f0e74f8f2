#pragma once

#include "model/outputsignal.h"

#include <array>

// Which module and DAC channel carries each of the ten output signals, and the short names the
// range messages use. The manual step set-up, the engine and the COMTRADE conditioning all take
// the assignment from here.
enum class Module { Master, Slave };

struct SignalAssignment {
    OutputSignal signal;
    const char* name; // "IA", "UB", ...
    Module module;
    int masterChannel;         // for master signals
    int slaveChannelSmall;     // slave with fewer than 5 DAC channels
    int slaveChannelLarge;     // slave with 5 or more

    int dacChannel(int slaveChannelCount) const
    {
        if (module == Module::Master)
            return masterChannel;
        return slaveChannelCount < 5 ? slaveChannelSmall : slaveChannelLarge;
    }
};

// In processing order: IA, IB, IC, UA, UB, UC, I0, UR, US, UT.
constexpr std::array<SignalAssignment, kOutputSignalCount> kSignalAssignments = {{
    {OutputSignal::CurrentA, "IA", Module::Master, 2, -1, -1},
    {OutputSignal::CurrentB, "IB", Module::Master, 1, -1, -1},
    {OutputSignal::CurrentC, "IC", Module::Master, 0, -1, -1},
    {OutputSignal::VoltageA, "UA", Module::Master, 5, -1, -1},
    {OutputSignal::VoltageB, "UB", Module::Master, 4, -1, -1},
    {OutputSignal::VoltageC, "UC", Module::Master, 3, -1, -1},
    {OutputSignal::CurrentNull, "I0", Module::Master, 6, -1, -1},
    {OutputSignal::VoltageR, "UR", Module::Slave, -1, 2, 5},
    {OutputSignal::VoltageS, "US", Module::Slave, -1, 1, 4},
    {OutputSignal::VoltageT, "UT", Module::Slave, -1, 0, 3},
}};

constexpr int kMasterSignalCount = 7;
constexpr int kSlaveSignalCount = 3;

const SignalAssignment& signalAssignment(OutputSignal signal);
