#pragma once

#include "model/faultentry.h"
#include "model/project.h"

#include <optional>

// What the fundamental of a step's signal can hold, in amperes or volts: its largest value and
// the finest step it is typed in (whole amperes, voltages to 10 V as kilovolts to 0.01, the
// zero-sequence current to 10 mA). The step table's editors take the same.
struct SignalLimits {
    double maximum;
    double resolution;
};

SignalLimits signalLimits(OutputSignal signal);

// Kilovolts as typed to 0.01 (or as the test object holds them) in volts: whole volts where the
// kilovolts' binary value times 1000 lands a hair beside them (32.3 gives 32299.999...).
double voltsOfKilovolts(double kilovolts);

// The ten fundamentals of `base` replaced by the phasors, each magnitude to its signal's
// resolution and each angle to whole degrees, from −180 (excluded) to 180: what a step can
// play of them. Everything else of `base` stays.
struct PhasorStep {
    ManualStep step;
    // The first signal whose magnitude lies beyond its limit; the step is then not to be used.
    std::optional<OutputSignal> beyondLimit;
    double beyondValue = 0.0;

    bool accepted() const { return !beyondLimit; }
};

PhasorStep stepOfPhasors(const ManualStep& base, const FaultPhasors& phasors);

// The line's nominal values, from the test object of the project.
struct NominalValues {
    double frequency = 50.0;
    // Primary amperes and volts phase to phase.
    double current = 0.0;
    double voltage = 0.0;
};

// The nominal values of the project's test object; none without one.
std::optional<NominalValues> nominalValuesOf(const Project& project);

// Where a new step starts, inserted at `row` of the test: the fundamentals and frequency of the
// step before it, so that the next step changes only what the engineer changes; where no step
// is before it, the balanced nominal values (voltages at Un / √3 in sequence A, B, C, the phase
// currents at the nominal current in phase with them, no zero-sequence current, the nominal
// frequency); without either, a default step.
ManualStep newStepAt(const Test& test, int row, const std::optional<NominalValues>& nominal);
