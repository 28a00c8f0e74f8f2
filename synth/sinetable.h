#pragma once

// One cycle of the sine in 48000 steps. Synthesizers read it instead of calling the sine
// function; one table unit is 1/48000 of a cycle, so one degree is 48000/360 units.
constexpr int kSineTableSize = 48000;

// Entry i holds sin(2π·i/48000). The extra entry at kSineTableSize repeats entry 0, so the
// interpolation between entry j and the next one never has to wrap the index.
extern double SineTable[kSineTableSize + 1];

// Fills SineTable. Called at the start of every manual run, before any synthesizer draws.
void buildSineTable();
