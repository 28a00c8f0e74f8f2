#pragma once

#include "hardware/signalassignment.h"
#include "model/project.h"

// How the long-recording benchmarks play the 10-minute recording of 30 channels: each output
// its own channel (ch0, ch3, … ch27) through the 10 V outputs at a coefficient of 500, the
// phase currents as Rogowski coils deliver them (differentiated).
inline void chooseStreamedPlay(ComtradeSignal* signal, ProjectSettings* settings)
{
    int c = 0;
    for (const SignalAssignment& row : kSignalAssignments) {
        signal->channel(row.signal) = QByteArray("ch") + QByteArray::number(c);
        c += 3;
        settings->setCoefficient(row.signal, 500.0f);
        settings->setOutDiv(row.signal, false);
    }
    settings->sensorTypePhaseCurrent = RogowskiDifferentiating;
    settings->sensorTypePhaseVoltage = DividerPlain;
    settings->sensorTypeNullCurrent = CtPlain;
}
