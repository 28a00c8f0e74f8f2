#include "synth/manualrun.h"

#include "hardware/signalassignment.h"
#include "synth/sampleblocks.h"
#include "synth/sinetable.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kSampleRate = 48000.0;
constexpr double kDividedOutputLimit = 1.0;
constexpr double kDirectOutputLimit = 10.0;

// Products of the step's 32-bit time, cut toward zero. They are formed in double: in single
// precision 0.7 s would round up to a whole 33600 samples instead of the 33599 it holds.
qint32 truncToInt(double x)
{
    if (!(x > std::numeric_limits<qint32>::min()))
        return std::isnan(x) ? 0 : std::numeric_limits<qint32>::min();
    if (x >= std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    return static_cast<qint32>(x);
}

double peakVolts(double rms, float coefficient)
{
    return rms * M_SQRT2 * double(coefficient) / 1000.0;
}

double rangeLimit(const ProjectSettings& settings, OutputSignal signal)
{
    return settings.outDiv(signal) ? kDividedOutputLimit : kDirectOutputLimit;
}

bool takesPart(const SignalAssignment& row, bool withSlave)
{
    return row.module == Module::Master || withSlave;
}

SynthError rangeError(const QStringList& names)
{
    return SynthError{SynthError::Kind::Runtime,
                      QCoreApplication::translate("ManualRun", "Значения выходят за границы диапазона (%1)")
                          .arg(names.join(QLatin1Char(',')))};
}

const ChannelSignal* findChannel(const std::vector<ChannelSignal>& list, int channel)
{
    const auto it = std::find_if(list.begin(), list.end(),
                                 [channel](const ChannelSignal& s) { return s.channel == channel; });
    return it == list.end() ? nullptr : &*it;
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
    constexpr qint32 kBlockMs = 100;
    const qint32 durationMs = truncToInt(double(step.timeout) * 1000.0);
    return qint64(std::max(0, durationMs / kBlockMs)) * kBlockSamples;
}

ManualRun::AddResult ManualRun::addChannelSignal(std::vector<ChannelSignal>& list, double amplitude,
                                                 double offset, qint32 channel, double limit)
{
    if (!(std::fabs(amplitude) + std::fabs(offset) <= std::fabs(limit)))
        return AddResult::OutOfRange;
    if (findChannel(list, channel)) {
        qCritical("Signal already added (output=%d)", channel);
        return AddResult::DuplicateChannel;
    }
    ChannelSignal signal;
    signal.amplitude = amplitude;
    signal.offset = offset;
    signal.channel = channel;
    list.push_back(std::move(signal));
    return AddResult::Added;
}

StepBlocksResult ManualRun::buildManualStep(const ManualStep& step, quint16 stepIndex,
                                            const ProjectSettings& settings, bool withSlave,
                                            int slaveChannelCount, const EngineTransmitter& transmitter)
{
    // A step read from a damaged file may claim more harmonics than it holds.
    const int harmonicCount = std::min(std::clamp(step.harmonicsCount, 0, kMaxHarmonics), kHarmonicsPerStep);

    const double timeout = step.timeout;
    const qint32 rampLength = step.isInterpolated ? truncToInt(timeout * kSampleRate) : 0;
    const qint32 durationMs = truncToInt(timeout * 1000.0);
    const double frequency = step.frequency;

    const auto synthFor = [&](const SignalAssignment& row) -> Synth& {
        const int channel = row.dacChannel(slaveChannelCount);
        return row.module == Module::Master ? mMasterSynths[std::size_t(channel)]
                                            : mSlaveSynths[std::size_t(channel)];
    };

    std::vector<HarmonicLevel> harmonics(static_cast<std::size_t>(harmonicCount));
    for (const SignalAssignment& row : kSignalAssignments) {
        if (!takesPart(row, withSlave))
            continue;
        const float coefficient = settings.coefficient(row.signal);
        for (int j = 0; j < harmonicCount; ++j)
            harmonics[std::size_t(j)] = HarmonicLevel{step.harmonics[j].h,
                                                      peakVolts(step.harmonics[j].rms(row.signal), coefficient)};
        synthFor(row).set(peakVolts(step.rms(row.signal), coefficient), step.phase(row.signal), frequency,
                          rampLength, settings.differentiates(row.signal), settings.inverts(row.signal),
                          harmonics);
    }

    std::vector<ChannelSignal> masterSignals;
    std::vector<ChannelSignal> slaveSignals;
    QStringList outOfRange;
    bool refused = false;
    for (const SignalAssignment& row : kSignalAssignments) {
        if (!takesPart(row, withSlave))
            continue;
        auto& list = row.module == Module::Master ? masterSignals : slaveSignals;
        const AddResult added = addChannelSignal(
            list, peakVolts(step.rms(row.signal), settings.coefficient(row.signal)), 0.0,
            row.dacChannel(slaveChannelCount), rangeLimit(settings, row.signal));
        if (added == AddResult::OutOfRange)
            outOfRange << QString::fromLatin1(row.name);
        refused = refused || added != AddResult::Added;
    }
    if (refused)
        return rangeError(outOfRange);

    // The derivative of the first step's first sample has no predecessor; it is not played.
    const bool anyDifferentiating = std::any_of(kAllOutputSignals.begin(), kAllOutputSignals.end(),
                                                [&](OutputSignal s) { return settings.differentiates(s); });
    if (stepIndex == 0 && anyDifferentiating) {
        for (auto* synths : {&mMasterSynths, &mSlaveSynths}) {
            for (Synth& synth : *synths)
                synth.next();
        }
    }

    StepBlocksResult result = generateSamples(transmitter, masterSignals, slaveSignals, frequency,
                                              mMasterSynths, mSlaveSynths, durationMs);
    if (!result.ok())
        return result;

    // The fundamental alone does not bound the output: harmonics, the derivative's gain and
    // ramps can push samples past the range, where the module would clip them unnoticed.
    for (const SignalAssignment& row : kSignalAssignments) {
        if (!takesPart(row, withSlave))
            continue;
        const auto& list = row.module == Module::Master ? masterSignals : slaveSignals;
        const ChannelSignal* signal = findChannel(list, row.dacChannel(slaveChannelCount));
        if (signal && signal->peak > rangeLimit(settings, row.signal))
            outOfRange << QString::fromLatin1(row.name);
    }
    if (!outOfRange.isEmpty())
        return rangeError(outOfRange);
    return result;
}
