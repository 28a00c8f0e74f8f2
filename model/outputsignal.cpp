/*
 * Holds the fixed description of each generated signal and the display texts of the sensor codes.
 * The project model reads a signal's row through outputSignalInfo(), for instance to learn which
 * sensor setting covers it. Both functions only read constant data, so the references and strings
 * they return stay valid for the whole run.
 */
#include "model/outputsignal.h"

namespace {

// The row order must match the OutputSignal values, because the lookup goes by position and does
// not check the first column: VoltageR has the value 7 and so gets the eighth row.
const OutputSignalInfo kInfo[kOutputSignalCount] = {
    {OutputSignal::CurrentA, "current1", "Ia", "multPhaseCurrentA", "currentAOutDiv",
     "current1Channel", SensorGroup::PhaseCurrent, 1, 3},
    {OutputSignal::CurrentB, "current2", "Ib", "multPhaseCurrentB", "currentBOutDiv",
     "current2Channel", SensorGroup::PhaseCurrent, 1, 2},
    {OutputSignal::CurrentC, "current3", "Ic", "multPhaseCurrentC", "currentCOutDiv",
     "current3Channel", SensorGroup::PhaseCurrent, 1, 1},
    {OutputSignal::CurrentNull, "currentNull", "I0", "multNullCurrent", "currentNullOutDiv",
     "currentNullChannel", SensorGroup::NullCurrent, 1, 7},
    {OutputSignal::VoltageA, "voltage1", "Ua+", "multPhaseVoltageA", "voltageAOutDiv",
     "voltage1Channel", SensorGroup::PhaseVoltage, 1, 6},
    {OutputSignal::VoltageB, "voltage2", "Ub+", "multPhaseVoltageB", "voltageBOutDiv",
     "voltage2Channel", SensorGroup::PhaseVoltage, 1, 5},
    {OutputSignal::VoltageC, "voltage3", "Uc+", "multPhaseVoltageC", "voltageCOutDiv",
     "voltage3Channel", SensorGroup::PhaseVoltage, 1, 4},
    {OutputSignal::VoltageR, "voltage4", "Ua-", "multPhaseVoltageR", "voltageROutDiv",
     "voltage4Channel", SensorGroup::PhaseVoltage, 2, 6},
    {OutputSignal::VoltageS, "voltage5", "Ub-", "multPhaseVoltageS", "voltageSOutDiv",
     "voltage5Channel", SensorGroup::PhaseVoltage, 2, 5},
    {OutputSignal::VoltageT, "voltage6", "Uc-", "multPhaseVoltageT", "voltageTOutDiv",
     "voltage6Channel", SensorGroup::PhaseVoltage, 2, 4},
};

} // namespace

const OutputSignalInfo& outputSignalInfo(OutputSignal signal)
{
    return kInfo[signalIndex(signal)];
}

const char* sensorTypeText(SensorGroup group, qint32 code)
{
    // The group decides first because both groups reuse the same numbers: code 1 is a Rogowski
    // coil for currents but C-R for voltages.
    if (group == SensorGroup::PhaseVoltage) {
        switch (code) {
        case DividerPlain: return "C-C; R-R - без обработки";
        case CrDifferentiating: return "C-R - дифференциирование";
        default: return "";
        }
    }
    switch (code) {
    case CtPlain: return "ТТ - без обработки";
    case RogowskiDifferentiating: return "КР - дифференциирование";
    case CtPhaseInverted: return group == SensorGroup::NullCurrent ? "ТТ с инверсией фазы" : "";
    default: return "";
    }
}
