#pragma once

#include "synth/lerper.h"
#include "synth/voice.h"

#include <QtGlobal>

#include <cstddef>
#include <vector>

// The sample stream of one analog output at 48000 samples per second: a fundamental and its
// harmonics, with ramps between settings, optionally as a differentiating sensor would deliver
// it (the time derivative, gain 1 at 50 Hz) and optionally negated.
struct Synth {
    bool differentiate = false;
    bool invert = false;
    Lerper frequencyRamp;        // frequency of the fundamental in Hz
    quint32 harmonicsCount = 0;  // voices from 0 on that are summed into the output
    std::vector<Voice> voices;   // voice 0 is the fundamental

    // Replaces the voices by count silent ones of orders 1, 2, …; nothing sounds until
    // harmonicsCount is set.
    void allocateVoices(quint32 count);

    // Gives every voice the amplitude (volts) and the phase (degrees, times the voice's order)
    // and the synthesizer the frequency, at once or along ramps of rampLength samples.
    void set(double amplitude, double phase, double frequency, qint32 rampLength,
             bool differentiateOutput, bool invertOutput);

    // Ramps the amplitude of one voice, or of every voice for index -1; other indices outside
    // the voices change nothing.
    void setVoiceAmplitude(double amplitude, qint32 rampLength, qint32 voiceIndex);

    // Advances every voice by one sample and returns the output sample in volts.
    double next();

    // count successive samples of next() into out; returns the largest magnitude among them.
    double render(double* out, std::size_t count);
};
