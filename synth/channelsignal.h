#pragma once

#include <QtGlobal>

#include <vector>

// The signal of one DAC channel of one module, in output volts at 48000 samples per second.
struct ChannelSignal {
    double amplitude = 0.0;      // peak volts of the fundamental; 0 for recorded channels
    double offset = 0.0;         // the level of every sample of a step at 0 Hz
    std::vector<double> samples;
    qint32 channel = 0;          // DAC channel on its module, from 0
    double peak = 0.0;           // largest sample magnitude, noted by generateSamples
};
