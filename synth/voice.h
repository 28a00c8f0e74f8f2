#pragma once

#include "synth/lerper.h"

// One sinusoidal component of a synthesizer.
struct Voice {
    double harmonic = 1.0;   // order: a multiple of the synthesizer's frequency, 1 for the fundamental
    Lerper amplitudeRamp;    // peak amplitude in output volts
    Lerper phaseRamp;        // phase in degrees: the order times the synthesizer's phase
    double position = 0.0;   // oscillator position in table units, in [0, 48000)
    double wrappedPhase = 0.0; // the current phase reduced to [0, 360) degrees
    double phaseOffset = 0.0;  // wrappedPhase in table units
};
