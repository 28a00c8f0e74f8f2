#pragma once

#include "preview/manualwaveformsource.h"
#include "preview/tracepoints.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// The waveform of a manual test as a picture needs it: every signal over the whole test reduced
// to the points of a given number of buckets, and any stretch of it again in as much detail as
// asked, down to single samples. The test is walked once, block by block through reused
// buffers, drawing in each bucket only the periods that hold its extremes and moving the
// synthesizers over the rest where they can do that exactly; what stays is the reduced copy and
// a few copies of the synthesizers along the way (checkpoints), from which a stretch is drawn
// again without walking the test from its start.
class ManualWaveform {
public:
    using Traces = std::array<TracePoints, kOutputSignalCount>;

    // The steps are copied: the test may change while the waveform is made. Where they hold the
    // results of a run, each step lies where it played (RunTimeline; `interrupted` and
    // `interruptedStep` say how the run ended, as a Test's do).
    explicit ManualWaveform(const std::vector<ManualStep>& steps, bool interrupted = false, qint32 interruptedStep = -1);

    // Walks the whole test; false when cancelled before the end.
    bool build(int buckets, const std::atomic<bool>& cancel);

    double duration() const { return double(mStart.sampleCount()) / ManualWaveformSource::kSampleRate; }
    qint64 sampleCount() const { return mStart.sampleCount(); }
    const std::vector<ManualWaveformSource::PlayedStep>& playedSteps() const { return mStart.playedSteps(); }
    const std::vector<ManualStep>& steps() const { return *mSteps; }
    // Where each step lies and how much of it the last run played.
    const std::vector<RunTimeline::Step>& timeline() const { return mTimeline; }
    // Of the whole test, indexed by signalIndex.
    const Traces& overview() const { return mOverview; }

    // The points of [from, to) seconds in `buckets` buckets; none when cancelled.
    std::optional<Traces> stretch(double from, double to, int buckets, const std::atomic<bool>& cancel) const;

    // The memory the waveform keeps, in bytes: the reduced copy and the checkpoints.
    std::size_t keptBytes() const;

private:
    // Feeds samples [from, to) of a source that stands at `from` to one decimator per signal.
    bool walk(ManualWaveformSource& source, qint64 to, double fromTime, double toTime, int buckets,
              const std::atomic<bool>& cancel, Traces* traces, std::vector<ManualWaveformSource>* checkpoints,
              qint64 checkpointSpacing) const;

    std::shared_ptr<const std::vector<ManualStep>> mSteps;
    std::vector<RunTimeline::Step> mTimeline;
    ManualWaveformSource mStart;
    qint64 mCheckpointSpacing = 0;
    std::vector<ManualWaveformSource> mCheckpoints;
    Traces mOverview;
};
