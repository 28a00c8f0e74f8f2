#pragma once

// One cycle of the sine in 48000 steps. Synthesizers read it instead of calling the sine
// function; one table unit is 1/48000 of a cycle, so one degree is 48000/360 units.
constexpr int kSineTableSize = 48000;

// Entry i holds sin(2π·i/48000). Two extra entries repeat entries 0 and 1, so that an
// interpolation from any entry up to a full cycle reads its pair without wrapping the index.
extern double SineTable[kSineTableSize + 2];

// Fills SineTable. Called at the start of every manual run, before any synthesizer draws.
void buildSineTable();
