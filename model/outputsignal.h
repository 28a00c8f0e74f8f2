#pragma once

#include <QtGlobal>

#include <array>

// The ten generated signals, in the order in which every per-signal array of the model is stored.
enum class OutputSignal : int {
    CurrentA = 0,
    CurrentB,
    CurrentC,
    CurrentNull,
    VoltageA,
    VoltageB,
    VoltageC,
    VoltageR,
    VoltageS,
    VoltageT,
};

constexpr int kOutputSignalCount = 10;

constexpr std::array<OutputSignal, kOutputSignalCount> kAllOutputSignals = {
    OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC,
    OutputSignal::CurrentNull, OutputSignal::VoltageA, OutputSignal::VoltageB,
    OutputSignal::VoltageC, OutputSignal::VoltageR, OutputSignal::VoltageS,
    OutputSignal::VoltageT,
};

// Sensor type codes as stored in the project settings. The current group uses 0..2 (2 only
// for the zero-sequence sensor), the voltage group 0..1.
enum SensorType : qint32 {
    CtPlain = 0,
    RogowskiDifferentiating = 1,
    CtPhaseInverted = 2,
    DividerPlain = 0,
    CrDifferentiating = 1,
};

enum class SensorGroup { PhaseCurrent, PhaseVoltage, NullCurrent };

// Everything the program derives from a signal's position: file keys, labels, the module output
// under which the settings dialog offers its divider.
struct OutputSignalInfo {
    OutputSignal signal;
    const char* jsonStem;         // "current1": step keys stem + "Rms" / stem + "Phase"
    const char* tableLabel;       // step-table and CSV label: "Ia", "Ua+", ...
    const char* coefficientKey;   // settings key of the conversion coefficient
    const char* outDivKey;        // settings key of the output divider
    const char* comtradeKey;      // "current1Channel", ...
    SensorGroup sensorGroup;
    int module;                   // 1 master, 2 slave
    int output;                   // module output number, from 1
};

const OutputSignalInfo& outputSignalInfo(OutputSignal signal);

inline int signalIndex(OutputSignal signal) { return static_cast<int>(signal); }

inline bool isVoltage(OutputSignal signal)
{
    return signal >= OutputSignal::VoltageA;
}

// Display texts of the sensor codes ("ТТ - без обработки", ...); empty for a code the group
// does not have.
const char* sensorTypeText(SensorGroup group, qint32 code);
