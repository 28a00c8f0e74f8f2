#include "preview/manualwaveform.h"

#include "preview/minmaxdecimator.h"
#include "synth/signalsource.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A stretch is drawn again from the checkpoint before it: with this many checkpoints at most,
// it costs no more than this share of the test.
constexpr qint64 kMaxCheckpoints = 64;

} // namespace

ManualWaveform::ManualWaveform(const std::vector<ManualStep>& steps, bool interrupted, qint32 interruptedStep)
    : mSteps(std::make_shared<const std::vector<ManualStep>>(steps)),
      mTimeline(RunTimeline::of(*mSteps, interrupted, interruptedStep)), mStart(mSteps, mTimeline)
{
    const qint64 spacing = (mStart.sampleCount() + kMaxCheckpoints - 1) / kMaxCheckpoints;
    // Whole blocks, so that a checkpoint falls where a block starts.
    mCheckpointSpacing = std::max<qint64>(1, (spacing + kBlockSamples - 1) / kBlockSamples) * kBlockSamples;
}

namespace {

// Where samples must be drawn for a picture of [from, to) in buckets, and where they may be
// skipped. Drawn are the first and the last window of every bucket and of every played step, a
// window being a period of the step's frequency and a sample (a block at most); the
// synthesizers are moved over the rest without drawing. At rest the waveform repeats with the
// period, so each bucket's lowest and highest samples are among the drawn ones; along a ramp the
// extremes lie at its ends, which are drawn. Before the stretch nothing is drawn.
class DrawPlan {
public:
    // The window of a step at `frequency` Hz; a step at 0 Hz plays 0 throughout.
    static qint64 windowOf(double frequency)
    {
        if (frequency == 0.0)
            return 1;
        const double period = ManualWaveformSource::kSampleRate / std::fabs(frequency);
        return period < kBlockSamples ? qint64(std::ceil(period)) + 1 : kBlockSamples;
    }

    DrawPlan(double from, double to, int buckets)
        : mFrom(from), mBuckets(std::max(1, buckets)), mBucketLength((to - from) / std::max(1, buckets)),
          mFirst(sampleAt(from))
    {
    }

    // The next place after `position` where drawing starts or stops, and whether the samples
    // from `position` up to it are drawn.
    qint64 nextChange(qint64 position, const ManualWaveformSource::PlayedStep& step, qint64 window, bool* draw) const
    {
        if (position < mFirst) {
            *draw = false;
            return mFirst;
        }
        const int bucket = std::clamp(int((double(position) / ManualWaveformSource::kSampleRate - mFrom) / mBucketLength), 0,
                                      mBuckets - 1);
        // Rounding may place a sample in the bucket beside; a window a sample off is as good.
        const qint64 bucketStart = std::max(mFirst, sampleAt(mFrom + bucket * mBucketLength));
        const qint64 bucketEnd = std::max(position + 1, sampleAt(mFrom + (bucket + 1) * mBucketLength));
        const qint64 stepEnd = step.first + step.samples;
        const qint64 changes[] = {bucketStart + window, bucketEnd - window, bucketEnd,
                                  step.first + window, stepEnd - window, stepEnd};
        *draw = position < bucketStart + window || position >= bucketEnd - window || position < step.first + window
            || position >= stepEnd - window;
        qint64 next = stepEnd;
        for (qint64 change : changes) {
            if (change > position)
                next = std::min(next, change);
        }
        return next;
    }

private:
    static qint64 sampleAt(double time) { return qint64(std::ceil(time * ManualWaveformSource::kSampleRate)); }

    double mFrom;
    int mBuckets;
    double mBucketLength;
    qint64 mFirst;
};

} // namespace

bool ManualWaveform::walk(ManualWaveformSource& source, qint64 to, double fromTime, double toTime, int buckets,
                          const std::atomic<bool>& cancel, Traces* traces,
                          std::vector<ManualWaveformSource>* checkpoints, qint64 checkpointSpacing) const
{
    std::vector<MinMaxDecimator> decimators(kOutputSignalCount, MinMaxDecimator(fromTime, toTime, buckets));
    std::vector<double> buffer(std::size_t(kOutputSignalCount) * kBlockSamples);
    std::array<double*, kOutputSignalCount> out{};
    for (std::size_t s = 0; s < out.size(); ++s)
        out[s] = buffer.data() + s * kBlockSamples;
    const DrawPlan plan(fromTime, toTime, buckets);
    while (source.position() < to) {
        if (cancel.load(std::memory_order_relaxed))
            return false;
        if (checkpoints && source.position() % checkpointSpacing == 0)
            checkpoints->push_back(source);
        const qint64 first = source.position();
        const ManualWaveformSource::PlayedStep* step = source.currentStep();
        if (!step)
            break;
        bool draw = true;
        const qint64 window = DrawPlan::windowOf(mSteps->at(std::size_t(step->stepIndex)).frequency);
        // Pieces end where a checkpoint is due.
        const qint64 end = std::min<qint64>({plan.nextChange(first, *step, window, &draw), to,
                                             first + checkpointSpacing - first % checkpointSpacing});
        if (!draw && source.skip(end - first) > 0)
            continue;
        const qint64 count = std::min<qint64>(kBlockSamples, end - first);
        source.render(count, out);
        for (std::size_t s = 0; s < out.size(); ++s)
            decimators[s].addEvenly(out[s], count, first, ManualWaveformSource::kSampleRate);
    }
    for (std::size_t s = 0; s < out.size(); ++s)
        (*traces)[s] = decimators[s].finish();
    return true;
}

bool ManualWaveform::build(int buckets, const std::atomic<bool>& cancel)
{
    mCheckpoints.clear();
    ManualWaveformSource source = mStart;
    Traces traces;
    if (!walk(source, source.sampleCount(), 0.0, std::max(duration(), 1.0 / ManualWaveformSource::kSampleRate),
              buckets, cancel, &traces, &mCheckpoints, mCheckpointSpacing)) {
        mCheckpoints.clear();
        return false;
    }
    mOverview = std::move(traces);
    return true;
}

std::optional<ManualWaveform::Traces> ManualWaveform::stretch(double from, double to, int buckets,
                                                              const std::atomic<bool>& cancel) const
{
    const qint64 total = mStart.sampleCount();
    const qint64 first = std::clamp<qint64>(qint64(std::floor(from * ManualWaveformSource::kSampleRate)), 0, total);
    const qint64 last = std::clamp<qint64>(qint64(std::ceil(to * ManualWaveformSource::kSampleRate)) + 1, first, total);
    const std::size_t checkpoint = std::size_t(first / mCheckpointSpacing);
    ManualWaveformSource source = checkpoint < mCheckpoints.size() ? mCheckpoints[checkpoint] : mStart;
    Traces traces;
    // Up to the stretch the samples are drawn to move the synthesizers on, and left out.
    if (!walk(source, last, from, to, buckets, cancel, &traces, nullptr, mCheckpointSpacing))
        return std::nullopt;
    return traces;
}

std::size_t ManualWaveform::keptBytes() const
{
    std::size_t bytes = sizeof(*this) + mSteps->size() * sizeof(ManualStep)
        + mTimeline.capacity() * sizeof(RunTimeline::Step);
    for (const TracePoints& trace : mOverview)
        bytes += (trace.times.capacity() + trace.values.capacity()) * sizeof(double);
    for (const ManualWaveformSource& checkpoint : mCheckpoints)
        bytes += checkpoint.keptBytes();
    return bytes;
}
