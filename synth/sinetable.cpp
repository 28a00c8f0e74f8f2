#include "synth/sinetable.h"

#include <cmath>

double SineTable[kSineTableSize + 2];

void buildSineTable()
{
    const double step = 2.0 * M_PI / kSineTableSize;
    for (int i = 0; i < kSineTableSize; ++i)
        SineTable[i] = std::sin(step * i);
    SineTable[kSineTableSize] = SineTable[0];
    SineTable[kSineTableSize + 1] = SineTable[1];
}
