#pragma once

#include "model/project.h"

#include <QtGlobal>

#include <vector>

// Where each step of a manual test lay in its last run, worked out from what that run left in
// the test: the steps play back to back at 48000 samples per second, so a step starts where the
// one before it ended. A step that ended on the contact takes what it played (the engine's
// count of its samples, StepRecords::playedSeconds) instead of its limit; the step a stop cut
// short played up to where the input showed it stopped. A test without results lies as it
// would play.
namespace RunTimeline {

struct Step {
    quint16 index = 0;  // in the test
    qint64 first = 0;   // its first sample, counted from the run's
    qint64 samples = 0; // the length it takes in the test: what it played when it ended on the contact, else its own
    // How much of it the run played: all of it, up to the stop in the step the run ended in
    // early, none in the steps after that one.
    qint64 played = 0;
};

// Every step the run sets up (ManualRun::isPlayed), in order. Where the last run ended early,
// the step it ended in counts up to where it stopped: its played length when the engine
// counted one, else up to its last contact record (all a file written before that count was
// kept can tell); the steps after it played nothing. Where the step it ended in is gone, the
// steps with records played whole and the others not at all.
std::vector<Step> of(const std::vector<ManualStep>& steps, bool interrupted, qint32 interruptedStep);
std::vector<Step> of(const Test& test);

} // namespace RunTimeline
