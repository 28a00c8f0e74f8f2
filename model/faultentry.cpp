#include "model/faultentry.h"

#include <cmath>

// The phasor relations. The phases stand at their nominal angles, a(A) = 0°, a(B) = −120°,
// a(C) = 120°, each at Uph = Un / √3 to earth. A phase the fault leaves alone keeps Uph∠a and
// carries the load current Il∠(a − φl) it carried before the fault. For the faulted phases, with
// the fault current I lagging its voltage by φ:
//
//  - phase to earth (p-0): Up = Uf∠a(p), Ip = I∠(a(p) − φ); the voltage drops along its own
//    axis, the current lags it.
//  - two phases (p-q: A-B, B-C, C-A): the loop voltage Upq = Up − Uq, nominally √3·Uph at
//    a(p) + 30°, falls to Uf along the same axis while the loop's midpoint (Up + Uq)/2 = −Ur/2
//    (r the healthy phase) stays where it is, so Up = −Ur/2 + (Uf/2)∠(a(p) + 30°) and
//    Uq = −Ur/2 − (Uf/2)∠(a(p) + 30°). The loop's current flows out on p and back on q:
//    Ip = I∠(a(p) + 30° − φ), Iq = −Ip. This is what keeps the third phase and the earth out
//    of the fault: no zero sequence, |I1| = |I2|.
//  - two phases to earth (p-q-0) and three phases (A-B-C): each faulted phase is a loop to
//    earth of its own, Up = Uf∠a(p) and Ip = I∠(a(p) − φ).
//
// The I0 output imitates a sensor around all three phases (a core-balance transformer), so it
// plays their sum, the residual current IA + IB + IC = 3·I0 of the symmetrical components:
// for A-0 without load it is IA itself (or nothing, where the device forms the residual from the
// phase currents and the fault's is beyond that sensor). Both voltage sets see the same fault: the two sides of
// the closed switch they are measured on.
namespace {

constexpr double kPi = 3.14159265358979323846;

Phasor polar(double magnitude, double degrees)
{
    const double t = degrees * kPi / 180.0;
    return {magnitude * std::cos(t), magnitude * std::sin(t)};
}

Phasor scaled(Phasor x, double factor)
{
    return {x.re * factor, x.im * factor};
}

Phasor negated(Phasor x)
{
    return {-x.re, -x.im};
}

constexpr double kNominalAngle[3] = {0.0, -120.0, 120.0};

struct Phases {
    bool faulted[3] = {false, false, false};
};

Phases phasesOf(FaultType type)
{
    Phases p;
    switch (type) {
    case FaultType::A0: p.faulted[0] = true; break;
    case FaultType::B0: p.faulted[1] = true; break;
    case FaultType::C0: p.faulted[2] = true; break;
    case FaultType::AB:
    case FaultType::AB0: p.faulted[0] = p.faulted[1] = true; break;
    case FaultType::BC:
    case FaultType::BC0: p.faulted[1] = p.faulted[2] = true; break;
    case FaultType::CA:
    case FaultType::CA0: p.faulted[2] = p.faulted[0] = true; break;
    case FaultType::ABC: p.faulted[0] = p.faulted[1] = p.faulted[2] = true; break;
    }
    return p;
}

// The loop p-q of a fault between two phases: the phase the current leaves by, the one it comes
// back on, and the healthy one.
struct Loop {
    int out;
    int back;
    int healthy;
};

Loop loopOf(FaultType type)
{
    switch (type) {
    case FaultType::BC: return {1, 2, 0};
    case FaultType::CA: return {2, 0, 1};
    default: return {0, 1, 2};
    }
}

const char* const kNames[] = {"A-0", "B-0", "C-0", "A-B", "B-C", "C-A", "A-B-0", "B-C-0", "C-A-0", "A-B-C"};

constexpr OutputSignal kCurrents[3] = {OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC};
constexpr OutputSignal kFirstSet[3] = {OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC};
constexpr OutputSignal kSecondSet[3] = {OutputSignal::VoltageR, OutputSignal::VoltageS, OutputSignal::VoltageT};

// Numbers in a description as typed: no trailing zeros.
QString number(double value)
{
    return QString::number(value, 'g', 10);
}

} // namespace

QString faultTypeName(FaultType type)
{
    return QString::fromLatin1(kNames[static_cast<int>(type)]);
}

std::optional<FaultType> faultTypeNamed(const QString& name)
{
    for (FaultType type : kAllFaultTypes) {
        if (faultTypeName(type) == name)
            return type;
    }
    return std::nullopt;
}

bool isPhaseToPhase(FaultType type)
{
    return type == FaultType::AB || type == FaultType::BC || type == FaultType::CA;
}

bool touchesEarth(FaultType type)
{
    return !isPhaseToPhase(type) && type != FaultType::ABC;
}

bool Fault::operator==(const Fault& o) const
{
    return type == o.type && current == o.current && angle == o.angle && voltage == o.voltage
           && nominalVoltage == o.nominalVoltage && loadCurrent == o.loadCurrent && loadAngle == o.loadAngle && residualOnI0 == o.residualOnI0;
}

FaultPhasors phasorsOf(const Fault& fault)
{
    const double phaseVoltage = fault.nominalVoltage / std::sqrt(3.0);
    Phasor current[3];
    Phasor voltage[3];
    const Phases phases = phasesOf(fault.type);
    for (int p = 0; p < 3; ++p) {
        if (phases.faulted[p]) {
            voltage[p] = polar(fault.voltage, kNominalAngle[p]);
            current[p] = polar(fault.current, kNominalAngle[p] - fault.angle);
        } else {
            voltage[p] = polar(phaseVoltage, kNominalAngle[p]);
            current[p] = polar(fault.loadCurrent, kNominalAngle[p] - fault.loadAngle);
        }
    }
    if (isPhaseToPhase(fault.type)) {
        const Loop loop = loopOf(fault.type);
        const double loopAngle = kNominalAngle[loop.out] + 30.0;
        const Phasor middle = scaled(voltage[loop.healthy], -0.5);
        const Phasor half = polar(fault.voltage / 2.0, loopAngle);
        voltage[loop.out] = middle + half;
        voltage[loop.back] = middle + negated(half);
        current[loop.out] = polar(fault.current, loopAngle - fault.angle);
        current[loop.back] = negated(current[loop.out]);
    }
    FaultPhasors out{};
    for (int p = 0; p < 3; ++p) {
        out[static_cast<size_t>(signalIndex(kCurrents[p]))] = current[p];
        out[static_cast<size_t>(signalIndex(kFirstSet[p]))] = voltage[p];
        out[static_cast<size_t>(signalIndex(kSecondSet[p]))] = voltage[p];
    }
    if (fault.residualOnI0)
        out[static_cast<size_t>(signalIndex(OutputSignal::CurrentNull))] = current[0] + current[1] + current[2];
    return out;
}

QString faultDescription(const Fault& fault)
{
    QString text = QStringLiteral("%1: %2 А, %3°, %4 кВ")
                       .arg(faultTypeName(fault.type), number(fault.current), number(fault.angle),
                            number(fault.voltage / 1000.0));
    if (fault.loadCurrent != 0.0)
        text += QStringLiteral("; нагрузка %1 А, %2°").arg(number(fault.loadCurrent), number(fault.loadAngle));
    return text;
}
