#pragma once

#include "model/project.h"
#include "synth/synth.h"

#include <array>
#include <vector>

// The quantities a manual test describes, as its run plays them: the current in amperes or the
// voltage in volts of every signal on the primary side, before a sensor's differentiation or
// inversion, at 48000 samples per second. The steps' values go through the run's own synthesis
// (ramps of smooth steps, harmonics by order, phases and oscillators carried from step to
// step), but nothing is taken from what was sent to the modules: it is an account of the test
// independent of the DAC path.
class PrimarySignal {
public:
    PrimarySignal();

    // Sets the next step up; call it for the steps a run sets up, in their order.
    void setStep(const ManualStep& step);
    // The next `count` samples of every signal: out[signalIndex(s)] receives those of signal s;
    // 0 throughout a step at 0 Hz. Drawn as a sample at a time would draw them, bit for bit.
    void render(std::size_t count, const std::array<double*, kOutputSignalCount>& out);

    // The largest magnitude the signal reaches over the steps: its fundamental and the
    // harmonics a step plays, at their peaks and added up, in the step where they add up
    // highest. A ramp between two steps moves every amplitude in a straight line, so it stays
    // below the larger of them.
    static double peakBound(const std::vector<const ManualStep*>& steps, OutputSignal signal);

private:
    std::array<Synth, kOutputSignalCount> mSynths;
    // A step at 0 Hz plays nothing, and its synthesizers stand still.
    bool mSilent = false;
};
