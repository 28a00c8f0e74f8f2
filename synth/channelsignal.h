#pragma once

#include <QtGlobal>

// The level one DAC channel of one module plays in a step, as the range check sees it.
struct ChannelSignal {
    double amplitude = 0.0; // peak volts of the fundamental
    double offset = 0.0;    // the level of every sample of a step at 0 Hz
    qint32 channel = 0;     // DAC channel on its module, from 0
};
