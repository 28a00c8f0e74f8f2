/*
 * Plays a manual test's steps as one run of samples, with one synthesizer per signal. A cursor
 * made of the position, the current played step and a flag telling whether that step is set up
 * drives both drawing and skipping. Each sets a step up when it first reaches it, then moves the
 * cursor through the same function. The synthesizers carry their state from step to step, so steps
 * are passed in order.
 */
#include "preview/manualwaveformsource.h"

#include "synth/manualrun.h"
#include "synth/sinetable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

double primaryPeak(double rms)
{
    return rms * M_SQRT2;
}

} // namespace

ManualWaveformSource::ManualWaveformSource(std::shared_ptr<const std::vector<ManualStep>> steps,
                                           const std::vector<RunTimeline::Step>& timeline)
    : mSteps(std::move(steps))
{
    buildSineTable();
    for (Synth& synth : mSynths)
        synth.allocateVoices(ManualRun::kVoicesPerSynth);
    for (const RunTimeline::Step& step : timeline) {
        mPlayed.push_back(PlayedStep{int(step.index), step.first, step.samples});
        // The end of the last step, not a sum: the timeline has to be in playing order. An empty
        // one leaves 0.
        mSampleCount = step.first + step.samples;
    }
}

void ManualWaveformSource::enterStep(const PlayedStep& played)
{
    const ManualStep& step = (*mSteps)[std::size_t(played.stepIndex)];
    const int harmonicCount =
        std::min(std::clamp(step.harmonicsCount, 0, kMaxHarmonics), ManualRun::kHarmonicsPerStep);
    // A smooth step ramps over its whole length, as the run sets it up, also where the step
    // ended on the contact before its ramp did.
    const qint32 rampLength = step.isInterpolated
        ? qint32(std::min<qint64>(ManualRun::stepSamples(step), std::numeric_limits<qint32>::max()))
        : 0;
    // One buffer serves every signal: the loop below overwrites all its entries before each
    // synthesizer is set.
    std::vector<HarmonicLevel> harmonics(static_cast<std::size_t>(harmonicCount));
    for (OutputSignal signal : kAllOutputSignals) {
        for (int j = 0; j < harmonicCount; ++j)
            harmonics[std::size_t(j)] = HarmonicLevel{step.harmonics[j].h, primaryPeak(step.harmonics[j].rms(signal))};
        mSynths[std::size_t(signalIndex(signal))].set(primaryPeak(step.rms(signal)), step.phase(signal),
                                                      step.frequency, rampLength, false, false, harmonics);
    }
    mEntered = true;
}

void ManualWaveformSource::render(qint64 count, const std::array<double*, kOutputSignalCount>& out)
{
    // A request may cross steps: with 100 samples left in a step and 256 asked for, the first pass
    // draws 100 and the second sets up the next step and draws 156. Past the last step the rest of
    // the buffers is left untouched.
    qint64 done = 0;
    while (done < count && mCurrent < mPlayed.size()) {
        const PlayedStep& played = mPlayed[mCurrent];
        if (!mEntered)
            enterStep(played);
        const qint64 left = played.first + played.samples - mPosition;
        const qint64 now = std::min(left, count - done);
        // A step at 0 Hz plays 0 V, and its synthesizers stand still.
        const bool silent = (*mSteps)[std::size_t(played.stepIndex)].frequency == 0.0f;
        for (std::size_t s = 0; s < kOutputSignalCount; ++s) {
            double* to = out[s] + done;
            if (silent)
                std::fill(to, to + now, 0.0);
            else
                mSynths[s].render(to, std::size_t(now));
        }
        done += now;
        advance(now);
    }
}

void ManualWaveformSource::advance(qint64 count)
{
    const PlayedStep& played = mPlayed[mCurrent];
    mPosition += count;
    // Equality is enough because both callers cap the count at the step's end. A step of no
    // samples is left here too, by a count of 0.
    if (mPosition == played.first + played.samples) {
        ++mCurrent;
        mEntered = false;
    }
}

qint64 ManualWaveformSource::skip(qint64 count)
{
    if (count <= 0 || mCurrent >= mPlayed.size())
        return 0;
    const PlayedStep& played = mPlayed[mCurrent];
    if (!mEntered)
        enterStep(played);
    const qint64 now = std::min(count, played.first + played.samples - mPosition);
    // At 0 Hz the synthesizers stand still; otherwise all of them move, or none.
    if ((*mSteps)[std::size_t(played.stepIndex)].frequency != 0.0f) {
        const std::array<Synth, kOutputSignalCount> before = mSynths;
        for (Synth& synth : mSynths) {
            if (!synth.skip(quint64(now))) {
                // Synthesizers before the refusing one have already moved. Putting all back keeps
                // the signals on the same sample; the step stays set up, so render can draw from
                // here.
                mSynths = before;
                return 0;
            }
        }
    }
    advance(now);
    return now;
}

std::size_t ManualWaveformSource::keptBytes() const
{
    std::size_t bytes = sizeof(*this) + mPlayed.capacity() * sizeof(PlayedStep);
    for (const Synth& synth : mSynths)
        bytes += synth.voices.capacity() * sizeof(Voice);
    return bytes;
}
