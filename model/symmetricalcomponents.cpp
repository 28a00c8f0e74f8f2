/*
 * Splits three phase signals of a step into symmetrical components by plain complex arithmetic.
 * sequenceOf() picks the three signals with phasesOf(), turns them into phasors, rotates two of
 * them as the sequence demands and takes a third of the sum. Nothing is stored between calls.
 */
#include "model/symmetricalcomponents.h"

#include "model/project.h"

#include <array>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

Phasor rotated(Phasor x, double degrees)
{
    const double t = degrees * kPi / 180.0;
    return {x.re * std::cos(t) - x.im * std::sin(t), x.im * std::cos(t) + x.re * std::sin(t)};
}

Phasor third(Phasor x)
{
    return {x.re * (1.0 / 3.0), x.im * (1.0 / 3.0)};
}

std::array<OutputSignal, 3> phasesOf(PhaseSet set)
{
    switch (set) {
    case PhaseSet::Currents:
        return {OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC};
    case PhaseSet::VoltagesFirst:
        return {OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC};
    case PhaseSet::VoltagesSecond:
        break;
    }
    return {OutputSignal::VoltageR, OutputSignal::VoltageS, OutputSignal::VoltageT};
}

} // namespace

double Phasor::magnitude() const
{
    return std::sqrt(re * re + im * im);
}

double Phasor::angleDegrees() const
{
    // A zero phasor gives 0 degrees, as atan2(0, 0) is 0.
    return std::atan2(im, re) * 180.0 / kPi;
}

Phasor operator+(Phasor a, Phasor b)
{
    return {a.re + b.re, a.im + b.im};
}

Phasor phasorOf(const ManualStep& step, OutputSignal signal)
{
    const double r = step.rms(signal);
    const double phi = step.phase(signal) * kPi / 180.0;
    return {r * std::cos(phi), r * std::sin(phi)};
}

Phasor sequenceOf(const ManualStep& step, PhaseSet set, Sequence sequence)
{
    const std::array<OutputSignal, 3> phases = phasesOf(set);
    const Phasor a = phasorOf(step, phases[0]);
    const Phasor b = phasorOf(step, phases[1]);
    const Phasor c = phasorOf(step, phases[2]);
    switch (sequence) {
    case Sequence::Zero:
        return third(a + b + c);
    case Sequence::Positive:
        // Two turns of 120° make a². For equal phases at 0°, −120° and 120°, B turns to 0° and C
        // to 360°, so the sum is three times A and the result is A itself; the negative and zero
        // sums cancel.
        return third(a + rotated(b, 120.0) + rotated(rotated(c, 120.0), 120.0));
    case Sequence::Negative:
        break;
    }
    return third(a + rotated(rotated(b, 120.0), 120.0) + rotated(c, 120.0));
}
