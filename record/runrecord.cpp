/*
 * Makes a COMTRADE record of a manual run after the fact, by synthesizing the played steps again.
 * jobFor checks whether a record is wanted and gathers what it needs; keep picks a free name and
 * calls write, which draws the signals through PrimarySignal, adds the contact states stored in
 * the steps and feeds both to ComtradeWriter. The data file is committed before the configuration
 * is written, and it is removed if the configuration fails. Each way out returns a Kept that tells
 * the outcome.
 */
#include "record/runrecord.h"

#include "hardware/signalassignment.h"
#include "record/comtradewriter.h"
#include "record/primarysignal.h"
#include "record/runtimeline.h"
#include "synth/manualrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <new>

namespace {

constexpr int kPlayedRate = 48000;
constexpr int kDefaultLineFrequency = 50;

// Where the record holds no sample (a file written before it was kept), the nearest to its
// float time.
qint64 sampleOf(const BlockState& record)
{
    // A negative sample marks one that was not kept; a time of 0.5 s then gives 24000.
    return record.sample >= 0 ? record.sample : std::llround(double(record.time) * kPlayedRate);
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
    // The initial state is the one the previous step ended with, so the contact does not drop back
    // to open at a step boundary. The step is held by reference and must outlive this object.
    StepContact(const ManualStep& step, bool initial) : mStep(step), mState(initial) {}
    bool at(qint64 sample)
    {
        const int count = std::clamp(mStep.blockStatesCount, 0, kMaxBlockStates);
        // mNext only moves forward, so samples must be asked for in rising order. Several records
        // at or before the same sample are all consumed, and the last one decides.
        while (mNext < count && sampleOf(mStep.blockStates[mNext]) <= sample)
            mState = mStep.blockStates[mNext++].state;
        return mState;
    }

private:
    const ManualStep& mStep;
    bool mState;
    int mNext = 0;
};

// The samples of the steps drawn at a time, at 48 kHz.
constexpr qint64 kBlockSamples = 4800;

// Writes the data of the played steps, every `every`-th sample of the run from its first,
// made again block by block.
void writeSamples(const Test& test, const std::vector<RunRecord::PlayedStep>& played, qint64 every,
                  ComtradeWriter& writer)
{
    // One set of buffers serves the whole run, so memory does not grow with its length.
    std::array<std::vector<double>, kOutputSignalCount> blocks;
    std::array<double*, kOutputSignalCount> out{};
    for (std::size_t s = 0; s < blocks.size(); ++s) {
        blocks[s].resize(std::size_t(kBlockSamples));
        out[s] = blocks[s].data();
    }
    PrimarySignal signal;
    std::array<double, kOutputSignalCount> values{};
    // Not reset between steps, so the kept samples stay evenly spaced across boundaries. With
    // every = 10 and a first step of 48005 samples, the second step's first kept sample is its
    // offset 5, sample 48010 of the run.
    qint64 sampleOfRun = 0;
    bool contact = false;
    for (const RunRecord::PlayedStep& p : played) {
        const ManualStep* step = test.step(p.index);
        if (!step)
            continue;
        signal.setStep(*step);
        StepContact stepContact(*step, contact);
        for (qint64 done = 0; done < p.samples;) {
            // The last block of a step may be shorter: 10000 samples are drawn as 4800, 4800 and
            // 400.
            const qint64 count = std::min(kBlockSamples, p.samples - done);
            signal.render(std::size_t(count), out);
            for (qint64 n = 0; n < count; ++n, ++sampleOfRun) {
                // Asked for skipped samples as well: a change after the last kept sample of a step
                // must still carry over into the next step.
                contact = stepContact.at(done + n);
                if (sampleOfRun % every != 0)
                    continue;
                for (std::size_t s = 0; s < values.size(); ++s)
                    values[s] = blocks[s][std::size_t(n)];
                // The contact is the one digital channel, in bit 0.
                writer.append(values.data(), contact ? 1u : 0u);
            }
            done += count;
        }
    }
    writer.finish();
}

} // namespace

namespace RunRecord {

std::vector<PlayedStep> playedSteps(const Test& test)
{
    std::vector<PlayedStep> played;
    for (const RunTimeline::Step& step : RunTimeline::of(test)) {
        // The shortened step itself belongs to the record, so it is added before the loop stops.
        played.push_back({step.index, step.played});
        // The run ended early in this step.
        if (step.played < step.samples)
            break;
    }
    return played;
}

QString basePath(const QString& projectFile, int testIndex, const QDateTime& start)
{
    // The record lies beside the project file. Only the last suffix is dropped and the test number
    // counts from 1, so plant.v2.prj with testIndex 2 gives a name starting with plant.v2-3-.
    const QFileInfo info(projectFile);
    const QString named = info.dir().filePath(QStringLiteral("%1-%2-%3")
                                                  .arg(info.completeBaseName())
                                                  .arg(testIndex + 1)
                                                  .arg(start.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    // A name is free only if neither file of the pair is there. Links are asked about separately,
    // because exists() follows a link and returns false when its target is missing.
    const auto taken = [](const QString& base) {
        return QFileInfo::exists(base + QStringLiteral(".cfg")) || QFileInfo::exists(base + QStringLiteral(".dat"))
               || QFileInfo(base + QStringLiteral(".cfg")).isSymLink()
               || QFileInfo(base + QStringLiteral(".dat")).isSymLink();
    };
    QString base = named;
    // The first name has no counter; the following ones end in -2, -3 and so on.
    for (int counter = 2; taken(base); ++counter)
        base = named + QLatin1Char('-') + QString::number(counter);
    return base;
}

Kept write(const Test& test, int testIndex, int rate, const QDateTime& start, const std::vector<PlayedStep>& played,
           const QString& basePath)
{
    Kept kept;
    if (test.type() != TestType::Manual || !ProjectSettings::isRunRecordRate(rate))
        return kept;
    std::vector<const ManualStep*> steps;
    qint64 total = 0;
    for (const PlayedStep& p : played) {
        // Steps the test no longer finds are passed over here just as writeSamples does, so the
        // peaks and the data cover the same steps.
        if (const ManualStep* step = test.step(p.index)) {
            steps.push_back(step);
            total += std::max<qint64>(0, p.samples);
        }
    }
    if (total == 0) {
        kept.outcome = Kept::Outcome::NothingPlayed;
        return kept;
    }

    const QString dataPath = basePath + QStringLiteral(".dat");
    kept.configurationPath = basePath + QStringLiteral(".cfg");
    // Set ahead of the work, so the returns below report a failure unless the end is reached. The
    // configuration path is already filled in for them.
    kept.outcome = Kept::Outcome::Failed;
    if (RegularFile::isRefusedTarget(dataPath) || RegularFile::isRefusedTarget(kept.configurationPath)) {
        kept.failure = RegularFile::WriteResult::NotRegularFile;
        return kept;
    }
    RegularFile::Writer data(dataPath);
    kept.failure = data.open();
    if (kept.failure != RegularFile::WriteResult::Written) {
        kept.reason = data.reason();
        return kept;
    }

    std::vector<ComtradeWriter::AnalogChannel> channels;
    // The writer matches values to channels by position, and writeSamples orders values by
    // signalIndex, so this loop has to follow the same order.
    for (OutputSignal signal : kAllOutputSignals) {
        const OutputSignalInfo& info = outputSignalInfo(signal);
        channels.push_back({QByteArray(signalAssignment(signal).name), QByteArray(phaseOf(signal)),
                            QByteArray(info.tableLabel), isVoltage(signal) ? QByteArray("V") : QByteArray("A"),
                            PrimarySignal::peakBound(steps, signal)});
    }
    // The list can't be empty here, since a total above 0 needs at least one step. A first step of
    // 49.6 Hz gives 50, and one below 1 Hz gives the default.
    const float firstFrequency = steps.front()->frequency;
    const int lineFrequency = firstFrequency >= 1.0f ? int(std::lround(firstFrequency)) : kDefaultLineFrequency;
    ComtradeWriter writer("Relvex", "test" + QByteArray::number(testIndex + 1), lineFrequency, rate, start, channels,
                          {QByteArray("contact")}, &data);
    // Integer division: 48000 / 4800 keeps one sample in 10. The rate must divide 48000 evenly for
    // the configuration to state the true spacing.
    writeSamples(test, played, kPlayedRate / rate, writer);
    // Without a commit the data written so far is dropped.
    kept.failure = data.commit();
    if (kept.failure != RegularFile::WriteResult::Written) {
        kept.reason = data.reason();
        return kept;
    }
    // Has to follow writeSamples, because the text contains the sample count.
    kept.failure = RegularFile::write(kept.configurationPath, writer.configuration(), &kept.reason);
    // The name was free: the data file is this record's own, and useless without its configuration.
    if (kept.failure != RegularFile::WriteResult::Written) {
        QFile::remove(dataPath);
        return kept;
    }
    kept.outcome = Kept::Outcome::Written;
    return kept;
}

Job jobFor(const Project& project, int testIndex, const QString& projectFile, const QDateTime& start)
{
    Job job;
    // Stands for the cases where no record is expected. A missing project file is reported
    // separately, and only once a record was wanted for an existing manual test.
    job.declined = Kept::Outcome::NotWanted;
    if (testIndex < 0 || testIndex >= int(project.tests.size()) || !project.settings.saveRunRecord)
        return job;
    const Test& test = project.tests[std::size_t(testIndex)];
    if (test.type() != TestType::Manual)
        return job;
    if (projectFile.isEmpty()) {
        job.declined = Kept::Outcome::NoProjectFile;
        return job;
    }
    // An empty declined is what lets keep go on to write.
    job.declined.reset();
    job.test = test;
    job.testIndex = testIndex;
    job.rate = project.settings.runRecordRate;
    job.start = start;
    job.projectFile = projectFile;
    return job;
}

Kept keep(const Job& job)
{
    if (job.declined) {
        Kept kept;
        kept.outcome = *job.declined;
        return kept;
    }
    // The name is chosen as the record is written, so that records waiting their turn never
    // take the same free name.
    QString base;
    // Written on a worker's thread, where an exception would end the program: a failure is
    // reported as the record's, and the unfinished .dat (a QSaveFile) is not left behind.
    Kept failed;
    // Prepared before the try, so that the handlers have just the reason left to add.
    failed.outcome = Kept::Outcome::Failed;
    failed.failure = RegularFile::WriteResult::WriteFailed;
    try {
        base = basePath(job.projectFile, job.testIndex, job.start);
        return write(job.test, job.testIndex, job.rate, job.start, playedSteps(job.test), base);
    } catch (const std::bad_alloc&) {
        failed.reason = QCoreApplication::translate("RunRecord", "недостаточно памяти");
    } catch (const std::exception& e) {
        failed.reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failed.reason = QCoreApplication::translate("RunRecord", "непредвиденная ошибка");
    }
    // The base is still empty if choosing the name was what failed; there is then no path to
    // report.
    failed.configurationPath = base.isEmpty() ? QString() : base + QStringLiteral(".cfg");
    return failed;
}

Kept keep(const Project& project, int testIndex, const QString& projectFile, const QDateTime& start)
{
    // Does both stages at once on the calling thread.
    return keep(jobFor(project, testIndex, projectFile, start));
}

} // namespace RunRecord
