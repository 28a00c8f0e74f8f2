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

// Everything the program derives from a signal: file keys, labels, the module output that carries
// it and the short name the range messages use.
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
    const char* shortName;        // "IA", "UB", ...: range messages, run records, the simulator
};

// The one table of the ten signals, in the step table's column order: the phase currents, the six
// voltages, then the zero-sequence current. The step table's columns and the channel assignment
// (each module's signals in this order, the master's first) are derived from it.
inline constexpr std::array<OutputSignalInfo, kOutputSignalCount> kOutputSignalTable = {{
    {OutputSignal::CurrentA, "current1", "Ia", "multPhaseCurrentA", "currentAOutDiv",
     "current1Channel", SensorGroup::PhaseCurrent, 1, 3, "IA"},
    {OutputSignal::CurrentB, "current2", "Ib", "multPhaseCurrentB", "currentBOutDiv",
     "current2Channel", SensorGroup::PhaseCurrent, 1, 2, "IB"},
    {OutputSignal::CurrentC, "current3", "Ic", "multPhaseCurrentC", "currentCOutDiv",
     "current3Channel", SensorGroup::PhaseCurrent, 1, 1, "IC"},
    {OutputSignal::VoltageA, "voltage1", "Ua+", "multPhaseVoltageA", "voltageAOutDiv",
     "voltage1Channel", SensorGroup::PhaseVoltage, 1, 6, "UA"},
    {OutputSignal::VoltageB, "voltage2", "Ub+", "multPhaseVoltageB", "voltageBOutDiv",
     "voltage2Channel", SensorGroup::PhaseVoltage, 1, 5, "UB"},
    {OutputSignal::VoltageC, "voltage3", "Uc+", "multPhaseVoltageC", "voltageCOutDiv",
     "voltage3Channel", SensorGroup::PhaseVoltage, 1, 4, "UC"},
    {OutputSignal::VoltageR, "voltage4", "Ua-", "multPhaseVoltageR", "voltageROutDiv",
     "voltage4Channel", SensorGroup::PhaseVoltage, 2, 6, "UR"},
    {OutputSignal::VoltageS, "voltage5", "Ub-", "multPhaseVoltageS", "voltageSOutDiv",
     "voltage5Channel", SensorGroup::PhaseVoltage, 2, 5, "US"},
    {OutputSignal::VoltageT, "voltage6", "Uc-", "multPhaseVoltageT", "voltageTOutDiv",
     "voltage6Channel", SensorGroup::PhaseVoltage, 2, 4, "UT"},
    {OutputSignal::CurrentNull, "currentNull", "I0", "multNullCurrent", "currentNullOutDiv",
     "currentNullChannel", SensorGroup::NullCurrent, 1, 7, "I0"},
}};

constexpr const OutputSignalInfo& outputSignalInfo(OutputSignal signal)
{
    for (const OutputSignalInfo& info : kOutputSignalTable) {
        if (info.signal == signal)
            return info;
    }
    return kOutputSignalTable.front();
}

inline int signalIndex(OutputSignal signal) { return static_cast<int>(signal); }

inline bool isVoltage(OutputSignal signal)
{
    return signal >= OutputSignal::VoltageA;
}

// Display texts of the sensor codes ("ТТ - без обработки", ...); empty for a code the group
// does not have.
const char* sensorTypeText(SensorGroup group, qint32 code);
