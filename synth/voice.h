#pragma once

#include "synth/lerper.h"

// One sinusoidal component of a synthesizer: the fundamental or one harmonic.
struct Voice {
    double harmonic = 1.0;     // order: a whole multiple of the synthesizer's frequency, 1 for the fundamental
    Lerper amplitudeRamp;      // peak amplitude in output volts
    double position = 0.0;     // oscillator position in table units, in [0, 48000)
    double wrappedPhase = 0.0; // the order times the synthesizer's phase (plus the derivative's lead), in [0, 360)
    double phaseOffset = 0.0;  // wrappedPhase in table units
};
