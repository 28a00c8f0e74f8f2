/*
 * Rounds computed phasors to values a manual step can hold and builds the starting contents of an
 * inserted step. newStepAt copies the preceding row when there is one; otherwise it describes a
 * balanced fault at the nominal values and passes its phasors to stepOfPhasors, which checks each
 * signal against its limit. The functions share no state and work in volts, so nominalValuesOf
 * converts the test object's kilovolts.
 */
#include "model/stepsignals.h"

#include <cmath>

namespace {

// A magnitude at the signal's resolution: the multiple nearest to it.
double atResolution(double value, double resolution)
{
    const double steps = std::round(value / resolution);
    // Resolutions below one (10 mA) are no binary fractions: the decimal as typed.
    return resolution < 1.0 ? steps / std::round(1.0 / resolution) : steps * resolution;
}

qint16 wholeDegrees(double degrees)
{
    // Rounding comes before wrapping: −179.6 becomes −180 and then 180, whereas wrapping first
    // would end on the excluded −180. fmod keeps the sign, so both corrections below are needed;
    // 270 gives −90.
    double whole = std::round(degrees);
    whole = std::fmod(whole, 360.0);
    if (whole > 180.0)
        whole -= 360.0;
    if (whole <= -180.0)
        whole += 360.0;
    return static_cast<qint16>(whole);
}

} // namespace

SignalLimits signalLimits(OutputSignal signal)
{
    if (signal == OutputSignal::CurrentNull)
        return {80.0, 0.01};
    if (isVoltage(signal))
        return {45000.0, 10.0};
    return {31500.0, 1.0};
}

double voltsOfKilovolts(double kilovolts)
{
    const double volts = kilovolts * 1000.0;
    const double nearest = std::round(volts);
    return std::abs(volts - nearest) < 1e-6 ? nearest : volts;
}

PhasorStep stepOfPhasors(const ManualStep& base, const FaultPhasors& phasors)
{
    PhasorStep out{base, std::nullopt, 0.0};
    for (const OutputSignalInfo& info : kOutputSignalTable) {
        const Phasor x = phasors[static_cast<size_t>(signalIndex(info.signal))];
        const SignalLimits limits = signalLimits(info.signal);
        const double magnitude = atResolution(x.magnitude(), limits.resolution);
        // The rounded value is compared, so 80.004 A of zero-sequence current passes as 80. Later
        // signals are still filled in, but only the first excess is kept.
        if (magnitude > limits.maximum && !out.beyondLimit) {
            out.beyondLimit = info.signal;
            out.beyondValue = magnitude;
        }
        out.step.setRms(info.signal, magnitude);
        // A signal that plays nothing has no angle to keep.
        out.step.setPhase(info.signal, magnitude > 0.0 ? wholeDegrees(x.angleDegrees()) : qint16(0));
    }
    return out;
}

std::optional<NominalValues> nominalValuesOf(const Project& project)
{
    if (!project.testObject)
        return std::nullopt;
    const TestObject& object = *project.testObject;
    return NominalValues{object.nominalFrequency, object.nominalCurrent, voltsOfKilovolts(object.nominalVoltage)};
}

ManualStep newStepAt(const Test& test, int row, const std::optional<NominalValues>& nominal)
{
    ManualStep fresh;
    // The bounds keep row - 1 a valid index; a row equal to stepCount() copies the last step.
    if (row > 0 && row <= test.stepCount()) {
        const ManualStep& before = *test.step(static_cast<quint16>(row - 1));
        for (OutputSignal signal : kAllOutputSignals) {
            fresh.setRms(signal, before.rms(signal));
            fresh.setPhase(signal, before.phase(signal));
        }
        fresh.frequency = before.frequency;
        return fresh;
    }
    if (!nominal)
        return fresh;
    // A three-phase fault at the nominal current and voltage, in phase: the balanced set.
    Fault balanced;
    balanced.type = FaultType::ABC;
    balanced.current = nominal->current;
    // Phase-to-phase voltage becomes phase voltage: 10000 V gives 5773.5, which stepOfPhasors
    // rounds to 5770.
    balanced.voltage = nominal->voltage / std::sqrt(3.0);
    balanced.nominalVoltage = nominal->voltage;
    fresh.frequency = static_cast<float>(nominal->frequency);
    const PhasorStep made = stepOfPhasors(fresh, phasorsOf(balanced));
    // A refused set leaves the default signals, but the nominal frequency set above stays.
    return made.accepted() ? made.step : fresh;
}
