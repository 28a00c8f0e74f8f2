#pragma once

#include "model/project.h"
#include "record/runtimeline.h"

#include <vector>

// The block contact's states after a run, on the time axis of the test's waveform: each
// record holds from its time to the next record's, or to the end of what its step played
// (where it ended on the contact, or where the run stopped). Where a step has no records (a
// run stopped before it) nothing is known, and nothing is drawn.
struct ContactSpan {
    double from = 0.0;
    double to = 0.0;
    bool tripped = false; // "Откл": the input reads 1
};

namespace ContactTrace {

// The records of every step of the timeline (RunTimeline::of the same steps), each step's
// times counted from where it starts, up to where it stopped playing.
std::vector<ContactSpan> ofSteps(const std::vector<ManualStep>& steps, const std::vector<RunTimeline::Step>& timeline);
// The records of a recording, counted from the start of the stretch it played (playFrom, its
// first sample without one), up to the stretch's end (playTo, `duration` seconds without one).
std::vector<ContactSpan> ofRecording(const ComtradeSignal& signal, double duration);

} // namespace ContactTrace
