#include "model/resultbasis.h"

#include "model/project.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <set>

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

ResultBasis ResultBasis::ofStep(const Test& test, quint16 index, const ProjectSettings& settings,
                                const ResultContext& context)
{
    ResultBasis basis;
    basis.mDebounce = context.debounceSeconds;
    basis.mKnown = context.known;
    if (!test.step(index))
        return basis;
    // The steps whose values count, latest first: this one, the one it follows, and every
    // earlier one that ends on the contact with the one that one follows.
    std::set<int, std::greater<int>> counted{int(index)};
    int follows = -1;
    for (int k = int(index) - 1; k >= 0; --k) {
        const ManualStep& earlier = *test.step(quint16(k));
        if (!plays(earlier))
            continue;
        if (follows < 0) {
            follows = k;
            counted.insert(k);
        }
        if (earlier.endsOnContact()) {
            counted.insert(k);
            for (int j = k - 1; j >= 0; --j) {
                if (plays(*test.step(quint16(j)))) {
                    counted.insert(j);
                    break;
                }
            }
        }
        basis.timing.emplace_back(earlier.timeout, earlier.frequency);
    }
    for (int k : counted)
        basis.chain.push_back(*test.step(quint16(k)));
    for (OutputSignal signal : kAllOutputSignals) {
        if (std::any_of(basis.chain.cbegin(), basis.chain.cend(),
                        [signal](const ManualStep& s) { return playsSignal(s, signal); }))
            basis.addOutputSetting(signal, settings);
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
    if (recording)
        return fileName == o.fileName && channels == o.channels && mFiles == o.mFiles;
    return timing == o.timing && chain.size() == o.chain.size()
        && std::equal(chain.cbegin(), chain.cend(), o.chain.cbegin(),
                      [](const ManualStep& a, const ManualStep& b) { return a.playsLike(b); });
}
