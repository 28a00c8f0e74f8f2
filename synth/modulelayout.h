#pragma once

#include "platform/vmk70api/vmk70api.h"

// What the making of a run's signal needs to know of the two modules: their DAC channel counts
// and output rates, and whether the slave takes part.
struct ModuleLayout {
    int masterChannels = 0;
    int slaveChannels = 0;
    double masterRate = 0.0; // output samples per second
    double slaveRate = 0.0;
    bool withSlave = false;

    static ModuleLayout of(const VMK70_Handle& master, const VMK70_Handle& slave, bool withSlave)
    {
        return ModuleLayout{master.dacChannels, slave.dacChannels, master.outFreq, slave.outFreq, withSlave};
    }
};
