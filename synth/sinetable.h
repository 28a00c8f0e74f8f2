#pragma once

// One cycle of the sine in 48000 steps. Synthesizers read it instead of calling the sine
// function; one table unit is 1/48000 of a cycle, so one degree is 48000/360 units.
constexpr int kSineTableSize = 48000;

// Entry i holds sin(2π·i/48000). The extra entry at kSineTableSize repeats entry 0.
extern double SineTable[kSineTableSize + 1];

// The same table as the synthesizers read it, over two cycles: entry j holds T[j] and
// T[j+1] − T[j], indices taken modulo 48000. A phase offset plus an oscillator position (each
// within a cycle) then finds its entry without a wrap, and an interpolation costs one lookup.
struct SineSegment {
    double value;
    double slope;
};
extern SineSegment SineSegments[2 * kSineTableSize + 1];

// Fills SineTable and SineSegments. Called at the start of every manual run, before any
// synthesizer draws.
void buildSineTable();
