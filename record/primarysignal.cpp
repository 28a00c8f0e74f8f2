/*
 * Computes a manual test's primary quantities with one synthesizer per output signal. setStep
 * loads a step's levels into them and render draws on from where they stand, so steps must be set
 * in playing order and rendered for their played length. peakBound works from the step values
 * alone and gives a limit for scaling.
 */
#include "record/primarysignal.h"

#include "synth/manualrun.h"
#include "synth/sinetable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kSampleRate = 48000.0;

int playedHarmonics(const ManualStep& step)
{
    // A count outside the array is clamped first, then cut to what a run plays.
    return std::min(std::clamp(step.harmonicsCount, 0, kMaxHarmonics), ManualRun::kHarmonicsPerStep);
}

double peak(double rms)
{
    return rms * M_SQRT2;
}

qint32 rampSamples(const ManualStep& step)
{
    if (!step.isInterpolated)
        return 0;
    const double samples = double(step.timeout) * kSampleRate;
    // Written as a negation so that a NaN timeout also gives no ramp.
    if (!(samples > 0.0))
        return 0;
    // Converting a double beyond the qint32 range is undefined, so long ramps stop at the maximum.
    // A timeout of 0.5 s gives 24000 samples.
    return samples >= std::numeric_limits<qint32>::max() ? std::numeric_limits<qint32>::max() : qint32(samples);
}

} // namespace

PrimarySignal::PrimarySignal()
{
    buildSineTable();
    for (Synth& synth : mSynths)
        synth.allocateVoices(ManualRun::kVoicesPerSynth);
}

void PrimarySignal::setStep(const ManualStep& step)
{
    mSilent = step.frequency == 0.0f;
    const int harmonicCount = playedHarmonics(step);
    std::vector<HarmonicLevel> harmonics(static_cast<std::size_t>(harmonicCount));
    for (OutputSignal signal : kAllOutputSignals) {
        for (int j = 0; j < harmonicCount; ++j)
            harmonics[std::size_t(j)] = HarmonicLevel{step.harmonics[j].h, peak(step.harmonics[j].rms(signal))};
        mSynths[std::size_t(signalIndex(signal))].set(peak(step.rms(signal)), step.phase(signal), step.frequency,
                                                      rampSamples(step), false, false, harmonics);
    }
}

void PrimarySignal::render(std::size_t count, const std::array<double*, kOutputSignalCount>& out)
{
    for (std::size_t i = 0; i < mSynths.size(); ++i) {
        // The synthesizers are not advanced here, so the next audible step finds them as the last
        // one left them.
        if (mSilent)
            std::fill(out[i], out[i] + count, 0.0);
        else
            mSynths[i].render(out[i], count);
    }
}

double PrimarySignal::peakBound(const std::vector<const ManualStep*>& steps, OutputSignal signal)
{
    double bound = 0.0;
    for (const ManualStep* step : steps) {
        // Fundamental of 10 rms and one harmonic of 1 rms: 14.14 + 1.41 = 15.56. Phases are
        // ignored, so the true peak may be lower but not higher.
        double sum = std::fabs(peak(step->rms(signal)));
        for (int j = 0; j < playedHarmonics(*step); ++j)
            sum += std::fabs(peak(step->harmonics[j].rms(signal)));
        bound = std::max(bound, sum);
    }
    return bound;
}
