/*
 * Turns contact state records into time spans for drawing, either along the steps a manual run
 * played or along the played stretch of a recording. Both clamp the record count to the array's
 * size and share one helper that places the records between a start and an end.
 */
#include "preview/contacttrace.h"

#include "synth/manualrun.h"

#include <algorithm>

namespace {

// A record lasts until the next one, the last until end. With start 1, end 2 and records at 0,
// 0.25 and 1.5 s, the spans are 1 to 1.25 and 1.25 to 2; the third would begin at 2.5 and is
// dropped.
void appendRecords(const BlockState* records, int count, double start, double end, std::vector<ContactSpan>* spans)
{
    for (int k = 0; k < count; ++k) {
        const double from = start + records[k].seconds();
        const double to = k + 1 < count ? start + records[k + 1].seconds() : end;
        if (from < end && to > from)
            spans->push_back(ContactSpan{from, std::min(to, end), records[k].state});
    }
}

} // namespace

std::vector<ContactSpan> ContactTrace::ofSteps(const std::vector<ManualStep>& steps,
                                               const std::vector<RunTimeline::Step>& timeline)
{
    std::vector<ContactSpan> spans;
    for (const RunTimeline::Step& p : timeline) {
        const ManualStep& step = steps[std::size_t(p.index)];
        const double start = double(p.first) / ManualRun::kSampleRate;
        const double end = double(p.first + p.played) / ManualRun::kSampleRate;
        appendRecords(step.blockStates, std::clamp(step.blockStatesCount, 0, kMaxBlockStates), start, end, &spans);
    }
    return spans;
}

std::vector<ContactSpan> ContactTrace::ofRecording(const ComtradeSignal& signal, double duration)
{
    std::vector<ContactSpan> spans;
    // The run's time 0 is the start of the stretch it played.
    appendRecords(signal.blockStates, std::clamp(signal.blockStatesCount, 0, kMaxBlockStates),
                  signal.playFrom.value_or(0.0), signal.playTo.value_or(duration), &spans);
    return spans;
}
