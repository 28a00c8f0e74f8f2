#include "record/runrecord.h"

#include "hardware/signalassignment.h"
#include "record/comtradewriter.h"
#include "record/primarysignal.h"
#include "synth/manualrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPlayedRate = 48000;
constexpr int kDefaultLineFrequency = 50;

qint64 sampleOf(float seconds)
{
    return std::llround(double(seconds) * kPlayedRate);
}

const char* phaseOf(OutputSignal signal)
{
    switch (signal) {
    case OutputSignal::CurrentA:
    case OutputSignal::VoltageA:
    case OutputSignal::VoltageR: return "A";
    case OutputSignal::CurrentB:
    case OutputSignal::VoltageB:
    case OutputSignal::VoltageS: return "B";
    case OutputSignal::CurrentC:
    case OutputSignal::VoltageC:
    case OutputSignal::VoltageT: return "C";
    case OutputSignal::CurrentNull: return "N";
    }
    return "";
}

// The contact of one step, sample by sample from its start: its records in order.
class StepContact {
public:
    StepContact(const ManualStep& step, bool initial) : mStep(step), mState(initial) {}
    bool at(qint64 sample)
    {
        const int count = std::clamp(mStep.blockStatesCount, 0, kMaxBlockStates);
        while (mNext < count && sampleOf(mStep.blockStates[mNext].time) <= sample)
            mState = mStep.blockStates[mNext++].state;
        return mState;
    }

private:
    const ManualStep& mStep;
    bool mState;
    int mNext = 0;
};

} // namespace

namespace RunRecord {

std::vector<PlayedStep> playedSteps(const Test& test)
{
    std::vector<PlayedStep> played;
    for (quint16 i = 0; i < test.stepCount(); ++i) {
        const ManualStep& step = *test.step(i);
        if (!ManualRun::isPlayed(step))
            continue;
        const qint64 planned = ManualRun::stepSamples(step);
        if (!test.interrupted) {
            played.push_back({i, planned});
            continue;
        }
        if (test.interruptedStep < 0 || i > test.interruptedStep)
            break;
        if (i < test.interruptedStep) {
            played.push_back({i, planned});
            continue;
        }
        const int count = std::clamp(step.blockStatesCount, 0, kMaxBlockStates);
        const qint64 seen = count > 0 ? sampleOf(step.blockStates[count - 1].time) + 1 : 0;
        played.push_back({i, std::min(planned, seen)});
        break;
    }
    return played;
}

Files make(const Test& test, int testIndex, int rate, const QDateTime& start, const std::vector<PlayedStep>& played)
{
    if (test.type() != TestType::Manual || !ProjectSettings::isRunRecordRate(rate))
        return {};
    std::vector<const ManualStep*> steps;
    qint64 total = 0;
    for (const PlayedStep& p : played) {
        if (const ManualStep* step = test.step(p.index)) {
            steps.push_back(step);
            total += std::max<qint64>(0, p.samples);
        }
    }
    if (total == 0)
        return {};

    std::vector<ComtradeWriter::AnalogChannel> channels;
    for (OutputSignal signal : kAllOutputSignals) {
        const OutputSignalInfo& info = outputSignalInfo(signal);
        channels.push_back({QByteArray(signalAssignment(signal).name), QByteArray(phaseOf(signal)),
                            QByteArray(info.tableLabel), isVoltage(signal) ? QByteArray("V") : QByteArray("A"),
                            PrimarySignal::peakBound(steps, signal)});
    }
    const float firstFrequency = steps.front()->frequency;
    const int lineFrequency = firstFrequency >= 1.0f ? int(std::lround(firstFrequency)) : kDefaultLineFrequency;
    ComtradeWriter writer("Relvex", "test" + QByteArray::number(testIndex + 1), lineFrequency, rate, start, channels,
                          {QByteArray("contact")});

    // Every kPlayedRate / rate-th sample played is recorded, counted from the run's start.
    const qint64 every = kPlayedRate / rate;
    PrimarySignal signal;
    PrimarySignal::Sample values{};
    qint64 sampleOfRun = 0;
    bool contact = false;
    for (const PlayedStep& p : played) {
        const ManualStep* step = test.step(p.index);
        if (!step)
            continue;
        signal.setStep(*step);
        StepContact stepContact(*step, contact);
        for (qint64 n = 0; n < p.samples; ++n, ++sampleOfRun) {
            signal.next(values);
            contact = stepContact.at(n);
            if (sampleOfRun % every == 0)
                writer.append(values.data(), contact ? 1u : 0u);
        }
    }
    return {writer.configuration(), writer.data()};
}

QString basePath(const QString& projectFile, int testIndex, const QDateTime& start)
{
    const QFileInfo info(projectFile);
    const QString named = info.dir().filePath(QStringLiteral("%1-%2-%3")
                                                  .arg(info.completeBaseName())
                                                  .arg(testIndex + 1)
                                                  .arg(start.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const auto taken = [](const QString& base) {
        return QFileInfo::exists(base + QStringLiteral(".cfg")) || QFileInfo::exists(base + QStringLiteral(".dat"))
               || QFileInfo(base + QStringLiteral(".cfg")).isSymLink()
               || QFileInfo(base + QStringLiteral(".dat")).isSymLink();
    };
    QString base = named;
    for (int counter = 2; taken(base); ++counter)
        base = named + QLatin1Char('-') + QString::number(counter);
    return base;
}

RegularFile::WriteResult save(const Files& files, const QString& basePath, QString* reason)
{
    const RegularFile::WriteResult data = RegularFile::write(basePath + QStringLiteral(".dat"), files.data, reason);
    if (data != RegularFile::WriteResult::Written)
        return data;
    const RegularFile::WriteResult configuration =
        RegularFile::write(basePath + QStringLiteral(".cfg"), files.configuration, reason);
    // The name was free: the data file is this record's own, and useless without its configuration.
    if (configuration != RegularFile::WriteResult::Written)
        QFile::remove(basePath + QStringLiteral(".dat"));
    return configuration;
}

Kept keep(const Project& project, int testIndex, const QString& projectFile, const QDateTime& start)
{
    Kept kept;
    if (testIndex < 0 || testIndex >= int(project.tests.size()) || !project.settings.saveRunRecord)
        return kept;
    const Test& test = project.tests[std::size_t(testIndex)];
    if (test.type() != TestType::Manual)
        return kept;
    if (projectFile.isEmpty()) {
        kept.outcome = Kept::Outcome::NoProjectFile;
        return kept;
    }
    const Files files = make(test, testIndex, project.settings.runRecordRate, start, playedSteps(test));
    if (files.isEmpty()) {
        kept.outcome = Kept::Outcome::NothingPlayed;
        return kept;
    }
    const QString base = basePath(projectFile, testIndex, start);
    kept.configurationPath = base + QStringLiteral(".cfg");
    kept.failure = save(files, base, &kept.reason);
    kept.outcome = kept.failure == RegularFile::WriteResult::Written ? Kept::Outcome::Written : Kept::Outcome::Failed;
    return kept;
}

} // namespace RunRecord
