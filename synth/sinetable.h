#pragma once

// One cycle of the sine in 48000 steps. Synthesizers read it instead of calling the sine
// function; one table unit is 1/48000 of a cycle, so one degree is 48000/360 units.
constexpr int kSineTableSize = 48000;

// Entry i holds sin(2π·i/48000). Two extra entries repeat entries 0 and 1, so that an
// interpolation from any entry up to a full cycle reads its pair without wrapping the index.
extern double SineTable[kSineTableSize + 2];

// The table as the synthesizers interpolate it: for every position i of two whole cycles (an
// oscillator's position plus a phase offset, each within a cycle) the entry and the step to the
// next one, side by side: SineSteps[2i] = SineTable[i mod 48000], SineSteps[2i + 1] =
// SineTable[i mod 48000 + 1] − SineTable[i mod 48000]. One aligned load gives both.
extern double SineSteps[2 * (2 * kSineTableSize + 1)];

// Fills SineTable and SineSteps. Called at the start of every manual run, before any
// synthesizer draws.
void buildSineTable();
