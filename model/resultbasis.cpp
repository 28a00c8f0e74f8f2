#include "model/resultbasis.h"

#include "model/project.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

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
    const ManualStep* step = test.step(index);
    if (!step)
        return basis;
    basis.chain.push_back(*step);
    for (int before = int(index) - 1; before >= 0; --before) {
        const ManualStep& earlier = *test.step(quint16(before));
        if (!plays(earlier))
            continue;
        basis.chain.push_back(earlier);
        if (!earlier.endsOnContact())
            break;
    }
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
    basis.fileName = signal.fileName;
    basis.channels.assign(signal.channels, signal.channels + kOutputSignalCount);
    basis.mFiles = context.stampOf(signal.fileName);
    for (OutputSignal output : kAllOutputSignals) {
        if (!signal.channel(output).isEmpty())
            basis.addOutputSetting(output, settings);
    }
    return basis;
}

void ResultBasis::setRecorded(double debounceSeconds, const RecordingStamp& files)
{
    mDebounce = debounceSeconds;
    if (recording)
        mFiles = files;
}

bool ResultBasis::operator==(const ResultBasis& o) const
{
    if (recording != o.recording || mDebounce != o.mDebounce || !(outputs == o.outputs))
        return false;
    if (recording)
        return fileName == o.fileName && channels == o.channels && mFiles == o.mFiles;
    return chain.size() == o.chain.size()
        && std::equal(chain.cbegin(), chain.cend(), o.chain.cbegin(),
                      [](const ManualStep& a, const ManualStep& b) { return a.playsLike(b); });
}
