#pragma once

#include <array>

namespace vmksim {

// Where the simulated device under test finds each of the ten signals it watches, by the short
// names a bench file uses. The platform sits below the program's model, so it keeps its own copy
// of the wiring; tests/platform/tst_simsignals checks it against the program's assignment.
struct SimSignal {
    const char* name;       // "IA" ... "UT"
    bool onMaster;
    int masterChannel;      // for master signals
    int slaveChannelSmall;  // slave with fewer than 5 DAC channels
    int slaveChannelLarge;  // slave with 5 or more

    int dacChannel(int slaveChannelCount) const
    {
        if (onMaster)
            return masterChannel;
        return slaveChannelCount < 5 ? slaveChannelSmall : slaveChannelLarge;
    }
};

// In the order the device under test receives the signals: IA, IB, IC, UA, UB, UC, I0, UR, US, UT.
constexpr std::array<SimSignal, 10> kSimSignals = {{
    {"IA", true, 2, -1, -1},
    {"IB", true, 1, -1, -1},
    {"IC", true, 0, -1, -1},
    {"UA", true, 5, -1, -1},
    {"UB", true, 4, -1, -1},
    {"UC", true, 3, -1, -1},
    {"I0", true, 6, -1, -1},
    {"UR", false, -1, 2, 5},
    {"US", false, -1, 1, 4},
    {"UT", false, -1, 0, 3},
}};

} // namespace vmksim
