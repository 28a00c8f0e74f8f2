#pragma once

#include "model/project.h"

// Settings under which every output plays its recording as it is, scale 1, on the ±10 V output.
inline ProjectSettings plainSettings()
{
    ProjectSettings settings;
    for (OutputSignal s : kAllOutputSignals) {
        settings.setCoefficient(s, 1000.0f);
        settings.setOutDiv(s, false);
    }
    settings.sensorTypePhaseCurrent = CtPlain;
    settings.sensorTypePhaseVoltage = DividerPlain;
    settings.sensorTypeNullCurrent = CtPlain;
    return settings;
}
