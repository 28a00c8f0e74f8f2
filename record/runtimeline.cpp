/*
 * Rebuilds where the steps of a manual test lay in its last run from what the test still holds.
 * Both overloads pass a step accessor to timelineOf(), which skips steps that are not played, lays
 * the rest end to end with a running sample count, and decides from the interruption mark how much
 * of each was played.
 */
#include "record/runtimeline.h"

#include "synth/manualrun.h"

#include <algorithm>
#include <cmath>

namespace {

qint64 samplesOf(double seconds)
{
    return std::llround(seconds * ManualRun::kSampleRate);
}

int recordCount(const ManualStep& step)
{
    return std::clamp(step.blockStatesCount, 0, kMaxBlockStates);
}

// Up to the sample of its last record, for a step whose played length was not kept.
qint64 lastRecordEnd(const ManualStep& step)
{
    const int count = recordCount(step);
    if (count == 0)
        return 0;
    const BlockState& last = step.blockStates[count - 1];
    // A record with a negative sample is placed by its time instead. The added one turns a sample
    // index into a count: a last record at sample 99 means 100 samples were played.
    return (last.sample >= 0 ? last.sample : samplesOf(double(last.time))) + 1;
}

// The steps are those of a test or of a copy of them: stepAt(i) for i below count.
template <typename StepAt>
std::vector<RunTimeline::Step> timelineOf(int count, StepAt stepAt, bool interrupted, qint32 interruptedStep)
{
    std::vector<RunTimeline::Step> timeline;
    qint64 first = 0;
    // The entry keeps its index as quint16, so steps past 65535 are left out rather than wrapped
    // round to 0.
    for (int i = 0; i < count && i <= 0xFFFF; ++i) {
        const ManualStep& step = stepAt(i);
        if (!ManualRun::isPlayed(step))
            continue;
        const qint64 own = ManualRun::stepSamples(step);
        const qint64 counted = step.playedDuration > 0.0 ? std::min(own, samplesOf(step.playedDuration)) : -1;
        RunTimeline::Step entry;
        entry.index = quint16(i);
        entry.first = first;
        entry.samples = own;
        // In an interrupted run whose step of interruption is unknown (negative), having contact
        // records is what marks a step as played.
        const bool whole = !interrupted || (interruptedStep >= 0 ? i < interruptedStep : recordCount(step) > 0);
        if (whole) {
            if (step.endsOnContact() && counted >= 0)
                entry.samples = counted;
            entry.played = entry.samples;
        } else if (i == interruptedStep) {
            entry.played = counted >= 0 ? counted : std::min(own, lastRecordEnd(step));
        }
        timeline.push_back(entry);
        first += entry.samples;
    }
    return timeline;
}

} // namespace

namespace RunTimeline {

std::vector<Step> of(const std::vector<ManualStep>& steps, bool interrupted, qint32 interruptedStep)
{
    return timelineOf(int(steps.size()), [&steps](int i) -> const ManualStep& { return steps[std::size_t(i)]; },
                      interrupted, interruptedStep);
}

std::vector<Step> of(const Test& test)
{
    return timelineOf(test.stepCount(), [&test](int i) -> const ManualStep& { return *test.step(quint16(i)); },
                      test.interrupted, test.interruptedStep);
}

} // namespace RunTimeline

