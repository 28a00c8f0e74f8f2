#pragma once

#include "model/project.h"

// A step as the long-test benchmarks play it: every signal at its own level and phase, three
// harmonics, every other step smooth, so that no drawing path is spared.
inline ManualStep longStep(int index, float seconds)
{
    ManualStep step;
    step.timeout = seconds;
    step.isInterpolated = index % 2 == 1;
    for (OutputSignal s : kAllOutputSignals) {
        step.setRms(s, isVoltage(s) ? 5774.0 : 100.0 + 10.0 * index);
        step.setPhase(s, qint16((signalIndex(s) % 3) * -120));
    }
    for (int h = 0; h < 3; ++h) {
        Harmonic harmonic;
        harmonic.h = 3 + 2 * h;
        for (OutputSignal s : kAllOutputSignals)
            harmonic.setRms(s, step.rms(s) / (10.0 * (h + 1)));
        step.addHarmonic(harmonic);
    }
    return step;
}
