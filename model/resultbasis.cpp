#include "model/resultbasis.h"

#include "model/project.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// The rate a run plays at; a step shorter than one of its samples plays nothing.
constexpr double kPlayedRate = 48000.0;

bool playsSignal(const ManualStep& step, OutputSignal signal)
{
    if (step.rms(signal) != 0.0)
        return true;
    const int valid = std::clamp(step.harmonicsCount, 0, kMaxHarmonics);
    return std::any_of(step.harmonics, step.harmonics + valid,
                       [signal](const Harmonic& harmonic) { return harmonic.rms(signal) != 0.0; });
}

} // namespace

RecordingStamp RecordingStamp::ofFiles(const QString& configPath, const QString& dataPath)
{
    RecordingStamp stamp;
    const QFileInfo config(configPath);
    if (config.exists()) {
        stamp.configSize = config.size();
        stamp.configModified = config.lastModified().toMSecsSinceEpoch();
    }
    const QFileInfo data(dataPath);
    if (!dataPath.isEmpty() && data.exists()) {
        stamp.dataSize = data.size();
        stamp.dataModified = data.lastModified().toMSecsSinceEpoch();
    }
    return stamp;
}

bool RecordingStamp::operator==(const RecordingStamp& o) const
{
    return configSize == o.configSize && configModified == o.configModified && dataSize == o.dataSize
        && dataModified == o.dataModified;
}

RecordingStamp ResultContext::stampOf(const QByteArray& configFileName) const
{
    return recordingStamp ? recordingStamp(configFileName) : RecordingStamp();
}

bool ResultBasis::OutputSetting::operator==(const OutputSetting& o) const
{
    return signal == o.signal && coefficient == o.coefficient && outDiv == o.outDiv && sensorType == o.sensorType;
}

bool ResultBasis::plays(const ManualStep& step)
{
    return step.used && double(step.timeout) * kPlayedRate >= 1.0;
}

void ResultBasis::addOutputSetting(OutputSignal signal, const ProjectSettings& settings)
{
    outputs.push_back({signal, settings.coefficient(signal), settings.outDiv(signal), settings.sensorType(signal)});
}

namespace {

// What a step plays, as bytes: the fields ManualStep::playsLike compares, in a fixed order.
void addPlayedBytes(QCryptographicHash& hash, const ManualStep& step)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setFloatingPointPrecision(QDataStream::DoublePrecision);
    out << step.used << double(step.timeout) << double(step.frequency) << step.isInterpolated;
    for (OutputSignal signal : kAllOutputSignals)
        out << step.rms(signal) << step.phase(signal);
    const int harmonics = std::clamp(step.harmonicsCount, 0, kMaxHarmonics);
    out << step.harmonicsCount;
    for (int h = 0; h < harmonics; ++h) {
        out << step.harmonics[h].h;
        for (OutputSignal signal : kAllOutputSignals)
            out << step.harmonics[h].rms(signal);
    }
    out << step.endsOnContact();
    if (step.endsOnContact())
        out << qint32(step.expectedChange) << step.triggerDelay;
    hash.addData(bytes);
}

quint32 signalsPlayed(const ManualStep& step)
{
    quint32 mask = 0;
    for (OutputSignal signal : kAllOutputSignals) {
        if (playsSignal(step, signal))
            mask |= 1u << signalIndex(signal);
    }
    return mask;
}

// Where the fundamental's oscillator stands, in sine-table units (48000 to a cycle): the
// oscillators run on from step to step, and a harmonic stands at its order times that. While
// every step has a whole frequency that does not ramp, each sample moves it by whole units and
// the place is exact (a step of 1 s at 50 Hz leaves it where it was); otherwise it is a digest
// of the durations and frequencies that brought it there.
class OscillatorPlace {
public:
    void advance(float frequency, qint64 samples, bool ramps)
    {
        const bool whole = std::isfinite(frequency) && frequency >= 0.0f && frequency < kTableUnits
            && frequency == std::floor(frequency);
        if (exact && whole && !ramps) {
            units = (units + qint64(frequency) * (samples % kTableUnits)) % kTableUnits;
            return;
        }
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(key());
        QByteArray moved;
        QDataStream(&moved, QIODevice::WriteOnly) << double(frequency) << samples << ramps;
        hash.addData(moved);
        digest = hash.result();
        exact = false;
    }

    QByteArray key() const
    {
        if (!exact)
            return digest;
        QByteArray bytes;
        QDataStream(&bytes, QIODevice::WriteOnly) << units;
        return bytes;
    }

private:
    static constexpr qint64 kTableUnits = 48000;
    bool exact = true;
    qint64 units = 0;
    QByteArray digest;
};

} // namespace

std::vector<ResultBasis> ResultBasis::ofSteps(const Test& test, const ProjectSettings& settings,
                                              const ResultContext& context)
{
    std::vector<ResultBasis> bases;
    bases.reserve(test.stepCount());
    // What the steps before the one at hand leave to it, worked out in one pass: the step it
    // follows, where the oscillators stand, what decided where the last contact end came, and
    // the outputs those steps play.
    const ManualStep* follows = nullptr;
    OscillatorPlace place;
    QByteArray lastContactEnd;
    quint32 earlierSignals = 0;
    const bool anyDifferentiates = std::any_of(kAllOutputSignals.cbegin(), kAllOutputSignals.cend(),
                                               [&settings](OutputSignal s) { return settings.differentiates(s); });
    // The derivative of the first sample needs one before it: drawn at the first step's
    // frequency, never played.
    if (test.stepCount() > 0 && plays(*test.step(0)) && anyDifferentiates)
        place.advance(test.step(0)->frequency, 1, false);
    for (quint16 i = 0; i < test.stepCount(); ++i) {
        const ManualStep& step = *test.step(i);
        ResultBasis basis;
        basis.mDebounce = context.debounceSeconds;
        basis.mKnown = context.known;
        basis.chain.push_back(step);
        quint32 played = earlierSignals | signalsPlayed(step);
        if (follows) {
            basis.chain.push_back(*follows);
            played |= signalsPlayed(*follows);
        }
        basis.before = lastContactEnd + place.key();
        for (OutputSignal signal : kAllOutputSignals) {
            if (played & (1u << signalIndex(signal)))
                basis.addOutputSetting(signal, settings);
        }
        bases.push_back(std::move(basis));

        if (!plays(step))
            continue;
        if (step.endsOnContact()) {
            // Where it ended, and so where everything after it begins, is the contact's answer
            // to all that this step's results depend on.
            QCryptographicHash hash(QCryptographicHash::Sha1);
            hash.addData(bases.back().before);
            addPlayedBytes(hash, step);
            earlierSignals |= signalsPlayed(step);
            if (follows) {
                addPlayedBytes(hash, *follows);
                earlierSignals |= signalsPlayed(*follows);
            }
            lastContactEnd = hash.result();
            place = OscillatorPlace();
        } else {
            const bool ramps = step.isInterpolated && (!follows || follows->frequency != step.frequency);
            place.advance(step.frequency, qint64(double(step.timeout) * kPlayedRate), ramps);
        }
        follows = &step;
    }
    return bases;
}

ResultBasis ResultBasis::ofSearch(const PickupSearch& search, const ProjectSettings& settings,
                                  const ResultContext& context)
{
    ResultBasis basis;
    basis.mDebounce = context.debounceSeconds;
    basis.mKnown = context.known;
    basis.search = search;
    basis.search->results = SearchResults();
    for (OutputSignal output : kAllOutputSignals) {
        const bool ramped = std::find(search.ramped.cbegin(), search.ramped.cend(), output) != search.ramped.cend();
        if (ramped || search.baseRms[std::size_t(signalIndex(output))] != 0.0)
            basis.addOutputSetting(output, settings);
    }
    return basis;
}

ResultBasis ResultBasis::ofTimeCharacteristic(const TimeCharacteristic& test, const ProjectSettings& settings,
                                              const ResultContext& context)
{
    ResultBasis basis;
    basis.mDebounce = context.debounceSeconds;
    basis.mKnown = context.known;
    basis.timeCharacteristic = test;
    basis.timeCharacteristic->results.clear();
    for (OutputSignal output : kAllOutputSignals) {
        const bool faulted = std::find(test.faulted.cbegin(), test.faulted.cend(), output) != test.faulted.cend();
        if (faulted || test.baseRms[std::size_t(signalIndex(output))] != 0.0)
            basis.addOutputSetting(output, settings);
    }
    return basis;
}

ResultBasis ResultBasis::ofRecording(const ComtradeSignal& signal, const ProjectSettings& settings,
                                     const ResultContext& context)
{
    ResultBasis basis;
    basis.recording = true;
    basis.mDebounce = context.debounceSeconds;
    basis.mKnown = context.known;
    basis.fileName = signal.fileName;
    basis.channels.assign(signal.channels, signal.channels + kOutputSignalCount);
    basis.playFrom = signal.playFrom;
    basis.playTo = signal.playTo;
    basis.mFiles = context.stampOf(signal.fileName);
    for (OutputSignal output : kAllOutputSignals) {
        if (!signal.channel(output).isEmpty())
            basis.addOutputSetting(output, settings);
    }
    return basis;
}

bool ResultBasis::operator==(const ResultBasis& o) const
{
    if (recording != o.recording || mDebounce != o.mDebounce || !(outputs == o.outputs))
        return false;
    if (search.has_value() != o.search.has_value())
        return false;
    if (search)
        return search->playsLike(*o.search);
    if (timeCharacteristic.has_value() != o.timeCharacteristic.has_value())
        return false;
    if (timeCharacteristic)
        return timeCharacteristic->playsLike(*o.timeCharacteristic);
    if (recording)
        return fileName == o.fileName && channels == o.channels && playFrom == o.playFrom && playTo == o.playTo
            && mFiles == o.mFiles;
    return before == o.before && chain.size() == o.chain.size()
        && std::equal(chain.cbegin(), chain.cend(), o.chain.cbegin(),
                      [](const ManualStep& a, const ManualStep& b) { return a.playsLike(b); });
}
