#pragma once

#include "hardware/signalassignment.h"
#include "platform/vmk70api/vmk70api.h"

#include <cstring>

// A master and a slave module as a run of the benchmarks finds them: 48000 samples per second,
// 8 DAC channels each, every output of the signal assignment enabled on its direct output, and no
// connection.
class WiredModules {
public:
    WiredModules()
    {
        for (VMK70_Handle* handle : {&master, &slave}) {
            std::memset(handle, 0, sizeof *handle);
            handle->outFreq = 48000.0;
            handle->inWordRate = 2000.0;
            handle->dacChannels = 8;
        }
        for (const SignalAssignment& row : kSignalAssignments) {
            VMK70_Handle& handle = row.module == Module::Master ? master : slave;
            handle.config.channel[row.dacChannel(slave.dacChannels)].enabled = 1;
        }
    }
    VMK70_Handle master;
    VMK70_Handle slave;
};
