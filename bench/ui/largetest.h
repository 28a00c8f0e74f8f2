#pragma once

// The manual test the step table benchmarks load: `steps` steps of balanced currents, each with
// `harmonics` harmonics and `results` records, the only test of its project and the active one.

#include "model/project.h"

inline Project largeProject(int steps, int harmonics, int results)
{
    Test test("Большой тест");
    for (int i = 0; i < steps; ++i) {
        ManualStep step;
        step.currentARms = 100 + i;
        step.currentBRms = 100 + i;
        step.currentBPhase = -120;
        step.currentCRms = 100 + i;
        step.currentCPhase = 120;
        step.voltageARms = 5774;
        for (int k = 0; k < harmonics; ++k) {
            Harmonic h;
            h.h = k + 2;
            h.currentARms = 10;
            step.addHarmonic(h);
        }
        for (int k = 0; k < results; ++k)
            step.addBlockState({0.05f * static_cast<float>(k), k % 2 == 0});
        test.addStep(step);
    }
    Project project("Нагрузка");
    project.tests.push_back(test);
    project.activeTestIndex = 0;
    return project;
}
