#include "synth/manualrun.h"

#include "hardware/signalassignment.h"
#include "synth/peakbound.h"
#include "synth/sinetable.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kDividedOutputLimit = 1.0;
constexpr double kDirectOutputLimit = 10.0;
// No step is longer than this many samples (about 6000 years): beyond it, sample counts would
// no longer be exact in a double.
constexpr qint64 kLongestStep = qint64(1) << 52;

// The step's 32-bit duration times 48000, formed in double and cut toward zero: in single
// precision 0.7 s would round up to a whole 33600 samples instead of the 33599 it holds.
qint64 samplesOf(float timeout)
{
    const double samples = double(timeout) * ManualRun::kSampleRate;
    if (!(samples >= 1.0))
        return 0;
    return samples >= double(kLongestStep) ? kLongestStep : qint64(samples);
}


double rangeLimit(const ProjectSettings& settings, OutputSignal signal)
{
    return settings.outDiv(signal) ? kDividedOutputLimit : kDirectOutputLimit;
}

bool takesPart(const SignalAssignment& row, bool withSlave)
{
    return row.module == Module::Master || withSlave;
}

SynthError runtimeError(const char* message)
{
    return SynthError{SynthError::Kind::Runtime, QString::fromLatin1(message)};
}

SynthError rangeError(const QStringList& names)
{
    return SynthError{SynthError::Kind::Runtime,
                      QCoreApplication::translate("ManualRun", "Значения выходят за границы диапазона (%1)")
                          .arg(names.join(QLatin1Char(',')))};
}

bool channelTaken(const std::vector<ChannelSignal>& list, int channel)
{
    return std::any_of(list.begin(), list.end(), [channel](const ChannelSignal& s) { return s.channel == channel; });
}

const Synth& synthFor(const ManualRun& run, const SignalAssignment& row, int slaveChannelCount)
{
    const std::size_t channel = std::size_t(row.dacChannel(slaveChannelCount));
    return row.module == Module::Master ? run.masterSynths()[channel] : run.slaveSynths()[channel];
}

void finish(Lerper& lerper)
{
    lerper.value = lerper.target;
    lerper.running = false;
}

} // namespace

ManualRun::ManualRun()
{
    beginManualRun();
}

void ManualRun::beginManualRun()
{
    buildSineTable();
    mMasterSynths.assign(kMasterSynthCount, Synth());
    mSlaveSynths.assign(kSlaveSynthCount, Synth());
    for (auto* synths : {&mMasterSynths, &mSlaveSynths}) {
        for (Synth& synth : *synths)
            synth.allocateVoices(kVoicesPerSynth);
    }
}

qint64 ManualRun::stepSamples(const ManualStep& step)
{
    return samplesOf(step.timeout);
}

ManualRun::AddResult ManualRun::addChannelSignal(std::vector<ChannelSignal>& list, double amplitude,
                                                 double offset, qint32 channel, double limit)
{
    if (!(std::fabs(amplitude) + std::fabs(offset) <= std::fabs(limit)))
        return AddResult::OutOfRange;
    if (channelTaken(list, channel)) {
        qCritical("Signal already added (output=%d)", channel);
        return AddResult::DuplicateChannel;
    }
    list.push_back(ChannelSignal{amplitude, offset, channel});
    return AddResult::Added;
}

double ManualRun::outputPeakVolts(double primaryRms, float coefficient)
{
    return primaryRms * M_SQRT2 * double(coefficient) / 1000.0;
}

double ManualRun::outputRmsVolts(double primaryRms, const ProjectSettings& settings, OutputSignal signal,
                                 double frequency)
{
    const double gain = settings.differentiates(signal) ? kDerivativeGainPerHz * std::abs(frequency) : 1.0;
    return outputPeakVolts(primaryRms, settings.coefficient(signal)) / M_SQRT2 * gain;
}

std::optional<SynthError> ManualRun::setStep(const ManualStep& step, const ProjectSettings& settings,
                                             const ModuleLayout& modules)
{
    // A step read from a damaged file may claim more harmonics than it holds.
    const int harmonicCount = std::min(std::clamp(step.harmonicsCount, 0, kMaxHarmonics), kHarmonicsPerStep);
    // A smooth step ramps over its whole length.
    const qint32 rampLength = step.isInterpolated
        ? qint32(std::min<qint64>(stepSamples(step), std::numeric_limits<qint32>::max()))
        : 0;
    const double frequency = step.frequency;

    std::vector<HarmonicLevel> harmonics(static_cast<std::size_t>(harmonicCount));
    for (const SignalAssignment& row : kSignalAssignments) {
        if (!takesPart(row, modules.withSlave))
            continue;
        const float coefficient = settings.coefficient(row.signal);
        for (int j = 0; j < harmonicCount; ++j)
            harmonics[std::size_t(j)] = HarmonicLevel{step.harmonics[j].h,
                                                      outputPeakVolts(step.harmonics[j].rms(row.signal), coefficient)};
        const std::size_t channel = std::size_t(row.dacChannel(modules.slaveChannels));
        Synth& synth = row.module == Module::Master ? mMasterSynths[channel] : mSlaveSynths[channel];
        synth.set(outputPeakVolts(step.rms(row.signal), coefficient), step.phase(row.signal), frequency, rampLength,
                  settings.differentiates(row.signal), settings.inverts(row.signal), harmonics);
    }

    std::vector<ChannelSignal> masterSignals;
    std::vector<ChannelSignal> slaveSignals;
    QStringList outOfRange;
    bool refused = false;
    for (const SignalAssignment& row : kSignalAssignments) {
        if (!takesPart(row, modules.withSlave))
            continue;
        auto& list = row.module == Module::Master ? masterSignals : slaveSignals;
        const AddResult added = addChannelSignal(
            list, outputPeakVolts(step.rms(row.signal), settings.coefficient(row.signal)), 0.0,
            row.dacChannel(modules.slaveChannels), rangeLimit(settings, row.signal));
        if (added == AddResult::OutOfRange)
            outOfRange << QString::fromLatin1(row.name);
        refused = refused || added != AddResult::Added;
    }
    if (refused)
        return rangeError(outOfRange);
    return std::nullopt;
}

std::optional<SynthError> ManualRun::checkStep(const ManualStep& step, const ProjectSettings& settings,
                                               const ModuleLayout& modules, qint64 samplesAtStepEnd) const
{
    const int slaveSignals = modules.withSlave ? kSlaveSignalCount : 0;
    if (kMasterSignalCount > modules.masterChannels || slaveSignals > modules.slaveChannels)
        return runtimeError("Incorrect signal array size");
    // Written so that a rate that is not a number differs from every rate, itself included.
    if (modules.withSlave && !(modules.masterRate == modules.slaveRate))
        return runtimeError("Different out frequencies of modules");
    // A channel is fed by the synthesizer of the same index, so it needs one as well.
    for (const SignalAssignment& row : kSignalAssignments) {
        if (!takesPart(row, modules.withSlave))
            continue;
        const int channel = row.dacChannel(modules.slaveChannels);
        const int available = row.module == Module::Master ? std::min(modules.masterChannels, kMasterSynthCount)
                                                           : std::min(modules.slaveChannels, kSlaveSynthCount);
        if (channel < 0 || channel >= available)
            return runtimeError("Wrong channel");
    }
    // A module without a usable rate (never configured) cannot play anything; nor can it play a
    // frequency at or above half its rate (the test also refuses a frequency that is not a
    // number).
    const double frequency = step.frequency;
    if (!(modules.masterRate > 0.0) || !std::isfinite(modules.masterRate)
        || (frequency != 0.0 && !(modules.masterRate > 2.0 * frequency)))
        return runtimeError("Bad frequency");
    // A step at 0 Hz plays 0 V on every output.
    if (frequency == 0.0)
        return std::nullopt;

    // The fundamental alone does not bound the output: harmonics, the derivative's gain and
    // ramps can push samples past the range, where the module would clip them unnoticed.
    QStringList outOfRange;
    for (const SignalAssignment& row : kSignalAssignments) {
        if (takesPart(row, modules.withSlave)
            && !peakWithin(synthFor(*this, row, modules.slaveChannels), rangeLimit(settings, row.signal), samplesAtStepEnd))
            outOfRange << QString::fromLatin1(row.name);
    }
    if (!outOfRange.isEmpty())
        return rangeError(outOfRange);
    return std::nullopt;
}

bool ManualRun::discardsFirstSample(quint16 stepIndex, const ProjectSettings& settings)
{
    return stepIndex == 0 && std::any_of(kAllOutputSignals.begin(), kAllOutputSignals.end(),
                                         [&](OutputSignal s) { return settings.differentiates(s); });
}

void ManualRun::discardSample()
{
    for (auto* synths : {&mMasterSynths, &mSlaveSynths}) {
        for (Synth& synth : *synths)
            synth.next();
    }
}

void ManualRun::finishStep(double frequency)
{
    if (frequency == 0.0)
        return;
    for (auto* synths : {&mMasterSynths, &mSlaveSynths}) {
        for (Synth& synth : *synths) {
            finish(synth.frequencyRamp);
            finish(synth.phaseRamp);
            for (Voice& voice : synth.voices)
                finish(voice.amplitudeRamp);
        }
    }
}
