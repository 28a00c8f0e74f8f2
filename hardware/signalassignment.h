#pragma once

#include "model/outputsignal.h"

#include <array>

// Which module and DAC channel carries each of the ten output signals, and the short names the
// range messages use, as the model's signal table gives them. The manual step set-up, the engine
// and the COMTRADE conditioning all take the assignment from here.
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

namespace signalassignment_detail {

// Output n of a module is DAC channel n - 1; a slave with fewer than 5 DAC channels carries its
// outputs 4 to 6 on channels 0 to 2.
constexpr int kSmallSlaveFirstOutput = 4;

constexpr SignalAssignment assignmentOf(const OutputSignalInfo& info)
{
    if (info.module == 1)
        return {info.signal, info.shortName, Module::Master, info.output - 1, -1, -1};
    return {info.signal, info.shortName, Module::Slave, -1, info.output - kSmallSlaveFirstOutput,
            info.output - 1};
}

constexpr std::array<SignalAssignment, kOutputSignalCount> processingOrder()
{
    std::array<SignalAssignment, kOutputSignalCount> order{};
    size_t next = 0;
    for (int module : {1, 2}) {
        for (const OutputSignalInfo& info : kOutputSignalTable) {
            if (info.module == module)
                order[next++] = assignmentOf(info);
        }
    }
    return order;
}

constexpr int countOnModule(int module)
{
    int count = 0;
    for (const OutputSignalInfo& info : kOutputSignalTable)
        count += info.module == module ? 1 : 0;
    return count;
}

} // namespace signalassignment_detail

// In processing order, the master's signals first: IA, IB, IC, UA, UB, UC, I0, UR, US, UT.
inline constexpr std::array<SignalAssignment, kOutputSignalCount> kSignalAssignments =
    signalassignment_detail::processingOrder();

constexpr int kMasterSignalCount = signalassignment_detail::countOnModule(1);
constexpr int kSlaveSignalCount = signalassignment_detail::countOnModule(2);

const SignalAssignment& signalAssignment(OutputSignal signal);
