#pragma once

#include "model/outputsignal.h"
#include "model/symmetricalcomponents.h"

#include <QString>

#include <array>
#include <optional>

// The kinds of fault a step can imitate: a phase to earth, two phases, two phases to earth,
// three phases.
enum class FaultType { A0, B0, C0, AB, BC, CA, AB0, BC0, CA0, ABC };

constexpr std::array<FaultType, 10> kAllFaultTypes = {
    FaultType::A0, FaultType::B0, FaultType::C0, FaultType::AB, FaultType::BC,
    FaultType::CA, FaultType::AB0, FaultType::BC0, FaultType::CA0, FaultType::ABC,
};

// "A-0", "B-C", "C-A-0", "A-B-C": how engineers write the fault, and how a step stores it.
QString faultTypeName(FaultType type);
std::optional<FaultType> faultTypeNamed(const QString& name);
// A fault between two phases alone: its voltage is the loop's, phase to phase.
bool isPhaseToPhase(FaultType type);
bool touchesEarth(FaultType type);

// A fault as an engineer states it, in primary values.
struct Fault {
    FaultType type = FaultType::A0;
    // The current in each faulted phase, amperes.
    double current = 0.0;
    // How far the current lags the voltage it flows under, degrees.
    double angle = 0.0;
    // Volts: each faulted phase to earth, or the loop phase to phase for A-B, B-C, C-A.
    double voltage = 0.0;
    // The line's nominal voltage phase to phase, volts: the healthy phases stay at its phase value.
    double nominalVoltage = 0.0;
    // What the healthy phases carry, as before the fault: amperes, lagging their voltages by
    // loadAngle degrees.
    double loadCurrent = 0.0;
    double loadAngle = 0.0;
    // The I0 output plays the residual current; off, it plays nothing, for a device that takes
    // its residual from the phase currents (an earth fault of a solidly earthed line is far
    // beyond what a core-balance sensor's output gives).
    bool residualOnI0 = true;

    bool operator==(const Fault& other) const;
    bool operator!=(const Fault& other) const { return !(*this == other); }
};

// The ten signals of the fault as phasors (RMS at an angle), indexed by signalIndex.
using FaultPhasors = std::array<Phasor, kOutputSignalCount>;

FaultPhasors phasorsOf(const Fault& fault);

// One line of text for the step's tool tip and the report: "A-B: 1200 А, 75°, 3 кВ".
QString faultDescription(const Fault& fault);
