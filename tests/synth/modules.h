#pragma once

#include "platform/common/dacword.h"
#include "platform/vmk70api/vmk70api.h"
#include "synth/modulelayout.h"

#include <cstring>
#include <initializer_list>

// A master and a slave module as the engine leaves them after configuration, without any
// connection: DAC channel counts, rates and the enabled outputs are all the blocks need.
class Modules {
public:
    explicit Modules(int masterChannels = 7, int slaveChannels = 8)
    {
        init(master, masterChannels);
        init(slave, slaveChannels);
    }

    // Enables exactly these channels of a module, each on the given output.
    static void enable(VMK70_Handle& handle, std::initializer_list<int> channels,
                       uint8_t output = VMK70_OUTPUT_DIRECT)
    {
        for (VMK70_ChannelConfig& c : handle.config.channel)
            c.enabled = 0;
        for (int c : channels) {
            handle.config.channel[c].enabled = 1;
            handle.config.channel[c].output = output;
        }
    }

    ModuleLayout layout(bool withSlave) const { return ModuleLayout::of(master, slave, withSlave); }

    VMK70_Handle master;
    VMK70_Handle slave;

private:
    static void init(VMK70_Handle& handle, int channels)
    {
        std::memset(&handle, 0, sizeof handle);
        handle.dacChannels = uint8_t(channels);
        handle.outFreq = 48000.0;
        handle.diFreq = 48000.0;
        handle.inWordRate = 2000.0;
        for (int c = 0; c < channels && c < VMK70_MAX_CHANNELS; ++c)
            handle.config.channel[c].enabled = 1;
    }
};
