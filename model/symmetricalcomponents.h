#pragma once

#include "model/outputsignal.h"

struct ManualStep;

// A fundamental as a complex number: RMS value (amperes or volts) at its phase.
struct Phasor {
    double re = 0.0;
    double im = 0.0;

    double magnitude() const;
    // In degrees, −180 to 180.
    double angleDegrees() const;
};

Phasor operator+(Phasor a, Phasor b);

// The fundamental of one signal of a step, as typed: its RMS value at its phase.
Phasor phasorOf(const ManualStep& step, OutputSignal signal);

enum class Sequence { Zero, Positive, Negative };

// The three-phase sets of a step whose symmetrical components are shown: the phase currents,
// the first voltage set (A, B, C) and the second (R, S, T).
enum class PhaseSet { Currents, VoltagesFirst, VoltagesSecond };

// A sequence component of a set, with the operator a = 1∠120°:
// positive (A + a·B + a²·C)/3, negative (A + a²·B + a·C)/3, zero (A + B + C)/3.
Phasor sequenceOf(const ManualStep& step, PhaseSet set, Sequence sequence);
