/*
 * Turns recorded channels into scaled, optionally differentiated values, a stretch at a time.
 * make() fills the stream far enough for the derivative's window, adds the new values of each
 * output and lets go of recorded samples it no longer needs; release() drops made values the
 * caller has finished with. mStored, mBase and mMade, in rising order, mark the first held, first
 * wanted and next unmade sample.
 */
#include "engine/comtradeconditioner.h"

#include <algorithm>

namespace {

// Outputs on positions 3, 5 and 3 give 3 and 5, so a shared channel is streamed once; the
// constructor maps them to 0, 1 and 0.
std::vector<int> positionsOf(const std::vector<ComtradeConditioner::Output>& outputs)
{
    std::vector<int> positions;
    for (const ComtradeConditioner::Output& output : outputs) {
        if (std::find(positions.begin(), positions.end(), output.position) == positions.end())
            positions.push_back(output.position);
    }
    return positions;
}

} // namespace

// The initializers read mOutputs, as the parameter has been moved from, and mDerivative takes
// mTimes, so the declaration order of these members matters.
ComtradeConditioner::ComtradeConditioner(const ComtradeRecording& recording, std::vector<Output> outputs, bool measure)
    : mRecording(recording),
      mOutputs(std::move(outputs)),
      mStream(recording, positionsOf(mOutputs)),
      mTimes(SampleTimes::of(recording.timeAxis())),
      mDerivative(kDerivativeOrder, recording.sampleCount(), recording.timeAxis().isUniform() ? nullptr : &mTimes),
      mMeasure(measure),
      mValues(mOutputs.size()),
      mScaledRms(mOutputs.size()),
      mDerivativeRms(mOutputs.size())
{
    const std::vector<int> positions = positionsOf(mOutputs);
    for (const Output& output : mOutputs) {
        mStreamIndex.push_back(int(std::find(positions.begin(), positions.end(), output.position) - positions.begin()));
        mAnyDifferentiated = mAnyDifferentiated || output.differentiate;
    }
}

bool ComtradeConditioner::make(qint64 end)
{
    const qint64 n = mStream.sampleCount();
    end = std::min(end, n);
    if (end <= mMade)
        return true;
    // A derivative reads ahead of its sample; the windows only move forward.
    const qint64 needed = mAnyDifferentiated ? std::max(end, mDerivative.windowStart(end - 1) + mDerivative.points()) : end;
    if (!mStream.fill(needed)) {
        mError = mStream.error();
        return false;
    }
    const qint64 streamFirst = mStream.first();
    const int points = mDerivative.points();
    double window[ComtradeConditioner::kDerivativeOrder];
    for (std::size_t k = 0; k < mOutputs.size(); ++k) {
        const Output& output = mOutputs[k];
        const double* recorded = mStream.values(mStreamIndex[k]) - streamFirst; // indexed by sample
        std::vector<double>& values = mValues[k];
        values.resize(std::size_t(end - mStored));
        double* out = values.data() - mStored;
        for (qint64 s = mMade; s < end; ++s) {
            // As the whole channel was conditioned: scaled first, then differentiated.
            const double scaled = recorded[s] * output.scale;
            if (!output.differentiate) {
                out[s] = scaled;
                continue;
            }
            const qint64 start = mDerivative.windowStart(s);
            for (int j = 0; j < points; ++j)
                window[j] = recorded[start + j] * output.scale;
            const double d = mDerivative.at(s, window);
            out[s] = d * output.gain;
            // The RMS takes the derivative before the gain, since the gain is worked out from it.
            if (mMeasure) {
                mScaledRms[k].add(scaled);
                mDerivativeRms[k].add(d);
            }
        }
    }
    mMade = end;
    // The window of the next value may start before mMade, so its recorded samples have to stay in
    // the stream.
    mStream.release(mAnyDifferentiated ? std::min(mMade, mDerivative.windowStart(mMade)) : mMade);
    return true;
}

void ComtradeConditioner::release(qint64 sample)
{
    sample = std::min(sample, mMade);
    if (sample <= mBase)
        return;
    mBase = sample;
    // With mStored 0 and mMade 1000, release(400) only moves mBase, while release(500) erases 500
    // values and shifts the other 500. An erase thus never shifts more values than it drops.
    if (mBase - mStored < mMade - mBase)
        return;
    for (std::vector<double>& values : mValues)
        values.erase(values.begin(), values.begin() + std::ptrdiff_t(mBase - mStored));
    mStored = mBase;
}
