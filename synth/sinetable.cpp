#include "synth/sinetable.h"

#include <cmath>

double SineTable[kSineTableSize + 1];
SineSegment SineSegments[2 * kSineTableSize + 1];

void buildSineTable()
{
    const double step = 2.0 * M_PI / kSineTableSize;
    for (int i = 0; i < kSineTableSize; ++i)
        SineTable[i] = std::sin(step * i);
    SineTable[kSineTableSize] = SineTable[0];
    for (int i = 0; i < kSineTableSize; ++i)
        SineSegments[i] = SineSegment{SineTable[i], SineTable[i + 1] - SineTable[i]};
    for (int i = kSineTableSize; i <= 2 * kSineTableSize; ++i)
        SineSegments[i] = SineSegments[i - kSineTableSize];
}
