/*
 * Computes one sine cycle, then derives from it the value and rise pairs that interpolation reads.
 */
#include "synth/sinetable.h"

#include <cmath>

double SineTable[kSineTableSize + 2];
alignas(16) double SineSteps[2 * (2 * kSineTableSize + 1)];

void buildSineTable()
{
    const double step = 2.0 * M_PI / kSineTableSize;
    for (int i = 0; i < kSineTableSize; ++i)
        SineTable[i] = std::sin(step * i);
    // The last pair below reads index 48000, so this copy has to come first.
    SineTable[kSineTableSize] = SineTable[0];
    SineTable[kSineTableSize + 1] = SineTable[1];
    for (int i = 0; i <= 2 * kSineTableSize; ++i) {
        const double* pair = SineTable + i % kSineTableSize;
        SineSteps[2 * i] = pair[0];
        SineSteps[2 * i + 1] = pair[1] - pair[0];
    }
}
