#include "preview/manualwaveform.h"

#include "preview/minmaxdecimator.h"
#include "synth/sampleblocks.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A stretch is drawn again from the checkpoint before it: with this many checkpoints at most,
// it costs no more than this share of the test.
constexpr qint64 kMaxCheckpoints = 64;

} // namespace

ManualWaveform::ManualWaveform(const std::vector<ManualStep>& steps)
    : mSteps(std::make_shared<const std::vector<ManualStep>>(steps)), mStart(mSteps)
{
    const qint64 spacing = (mStart.sampleCount() + kMaxCheckpoints - 1) / kMaxCheckpoints;
    // Whole blocks, so that a checkpoint falls where a block starts.
    mCheckpointSpacing = std::max<qint64>(1, (spacing + kBlockSamples - 1) / kBlockSamples) * kBlockSamples;
}

bool ManualWaveform::walk(ManualWaveformSource& source, qint64 to, double fromTime, double toTime, int buckets,
                          const std::atomic<bool>& cancel, Traces* traces,
                          std::vector<ManualWaveformSource>* checkpoints, qint64 checkpointSpacing)
{
    std::vector<MinMaxDecimator> decimators(kOutputSignalCount, MinMaxDecimator(fromTime, toTime, buckets));
    std::vector<double> buffer(std::size_t(kOutputSignalCount) * kBlockSamples);
    std::array<double*, kOutputSignalCount> out{};
    for (std::size_t s = 0; s < out.size(); ++s)
        out[s] = buffer.data() + s * kBlockSamples;
    while (source.position() < to) {
        if (cancel.load(std::memory_order_relaxed))
            return false;
        if (checkpoints && source.position() % checkpointSpacing == 0)
            checkpoints->push_back(source);
        const qint64 first = source.position();
        // Blocks end where a checkpoint is due.
        const qint64 count = std::min<qint64>({kBlockSamples, to - first, checkpointSpacing - first % checkpointSpacing});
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
    std::size_t bytes = sizeof(*this) + mSteps->size() * sizeof(ManualStep);
    for (const TracePoints& trace : mOverview)
        bytes += (trace.times.capacity() + trace.values.capacity()) * sizeof(double);
    for (const ManualWaveformSource& checkpoint : mCheckpoints)
        bytes += checkpoint.keptBytes();
    return bytes;
}
