// The real engine against the simulated crate server: discovery, a run from the step to the
// recorded contact times, progress, stop, and every failure the run can end with.

#include "enginerig.h"

#include "../platform/comtradefile.h"
#include "../platform/simbench.h"
#include "tests/common/bouncingbench.h"
#include "tests/common/expectedtrip.h"
#include "tests/common/recordreadback.h"
#include "record/runrecord.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

const char* const kDefaultCrate = "SIM-CRATE-01";
constexpr int kWaitMs = 20000;

ManualStep currentStep(int amperesA, float seconds, qint16 phaseA = 0)
{
    ManualStep step;
    step.currentARms = amperesA;
    step.currentAPhase = phaseA;
    step.timeout = seconds;
    return step;
}

ManualStep endingOnContact(ManualStep step, ExpectedChange change)
{
    step.expectedChange = change;
    step.endOnContact = true;
    return step;
}

Test manualTest(const std::vector<ManualStep>& steps)
{
    Test test(QByteArray("t"));
    for (const ManualStep& step : steps)
        test.addStep(step);
    return test;
}

Project projectWith(const Test& test)
{
    Project project(QByteArray("p"));
    project.tests.push_back(test);
    project.activeTestIndex = 0;
    return project;
}

// Each step's records in the test against what the device model expects of it.
void compareRecords(const Test& test, const std::vector<std::vector<BlockState>>& expected)
{
    for (quint16 i = 0; i < expected.size(); ++i) {
        const ManualStep& step = *test.step(i);
        const std::vector<BlockState> actual(step.blockStates, step.blockStates + step.blockStatesCount);
        QVERIFY2(actual == expected[i], qPrintable(QStringLiteral("step %1: %2 (samples %3) instead of %4 (samples %5)")
                                                       .arg(i)
                                                       .arg(ExpectedTrip::timesText(actual), ExpectedTrip::samplesText(actual),
                                                            ExpectedTrip::timesText(expected[i]),
                                                            ExpectedTrip::samplesText(expected[i]))));
    }
}

// An ASCII recording at 1200 Hz of one current "IA": silent for `quietSeconds`, then a 50 Hz
// sine of `amperes` RMS up to `seconds`.
void writeRecording(const QString& base, double quietSeconds, double seconds, double amperes,
                    const char* rates = "1\n1200,%1\n")
{
    const int samples = int(seconds * 1200);
    QFile cfg(base + QStringLiteral(".cfg"));
    if (!cfg.open(QIODevice::WriteOnly))
        return;
    cfg.write("bench,recorder,1999\n1,1A,0D\n1,IA,A,,A,1.0,0,0,-99999,99999,1,1,P\n50\n");
    cfg.write(QString::fromLatin1(rates).arg(samples).toLatin1());
    cfg.write("01/01/2024,00:00:00.000000\n01/01/2024,00:00:00.000000\nASCII\n1\n");
    QFile dat(base + QStringLiteral(".dat"));
    if (!dat.open(QIODevice::WriteOnly))
        return;
    for (int n = 0; n < samples; ++n) {
        const double t = n / 1200.0;
        const double value = t < quietSeconds ? 0.0 : amperes * std::sqrt(2.0) * std::sin(2 * M_PI * 50 * t);
        dat.write(QStringLiteral("%1,%2,%3\n").arg(n + 1).arg(n * 833).arg(value, 0, 'f', 3).toLatin1());
    }
}

Project comtradeProject(const QString& cfg)
{
    ComtradeSignal signal;
    signal.fileName = cfg.toUtf8();
    signal.channel(OutputSignal::CurrentA) = "IA";
    Test test(QByteArray("recording"));
    test.setComtrade(signal);
    return projectWith(test);
}

// Points the crate libraries at the test's server.
void useServer(const SimBench& bench)
{
    qputenv("VMK_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(bench.port()));
}

// Queues a discovery and waits for its answer.
bool discover(EngineRig& rig)
{
    const int before = rig.recorder.readyCount;
    rig.refresh();
    return QTest::qWaitFor([&]() { return rig.recorder.readyCount > before; }, kWaitMs);
}

QByteArray crateFile(const char* json)
{
    return QByteArray(json);
}

// The recording the crate server made of the master module (slot 1) in its only run.
bool readMasterRecording(const QString& dir, ComtradeFile& recording, QString& error)
{
    const QStringList files = QDir(dir).entryList({QStringLiteral("*_slot1.cfg")}, QDir::Files);
    if (files.size() != 1) {
        error = QStringLiteral("%1 recordings of the master").arg(files.size());
        return false;
    }
    return recording.read(QDir(dir).filePath(files.first()), error);
}

// Sensors that pass every signal through unchanged: IA plays RMS × √2 × 0.45 / 1000 volts peak,
// at the phase typed, from the first sample on.
ProjectSettings plainSensors()
{
    ProjectSettings settings;
    settings.sensorTypePhaseCurrent = CtPlain;
    settings.sensorTypePhaseVoltage = DividerPlain;
    settings.sensorTypeNullCurrent = CtPlain;
    return settings;
}

using Progress = QList<QPair<int, int>>;
using States = QList<Engine::RunState>;

// Whether the percentages of a run never go back.
bool neverBack(const Progress& progress)
{
    for (int i = 1; i < progress.size(); ++i) {
        if (progress[i].first >= 0 && progress[i].second < progress[i - 1].second)
            return false;
    }
    return true;
}

// A run stopped in `step`: its percentages never went back and ended there, at `from` % or
// more and below `below` %, before the end of the run; nothing came after the end.
void endedInStep(const EngineRecorder& recorder, int step, int from, int below)
{
    const Progress progress = recorder.progress();
    QVERIFY(neverBack(progress));
    QVERIFY(progress.size() >= 2);
    QCOMPARE(progress.last(), (QPair<int, int>{-1, 0}));
    const QPair<int, int> last = progress[progress.size() - 2];
    QCOMPARE(last.first, step);
    QVERIFY2(last.second >= from && last.second < below, qPrintable(QString::number(last.second)));
    for (const QPair<int, int>& p : progress)
        QVERIFY(p.first <= step);
    const int events = recorder.events.size();
    QTest::qWait(200);
    QCOMPARE(recorder.events.size(), events);
}

// Whether the run's last records came before its first report of 100 %.
bool lastRecordsBeforeFull(const EngineRecorder& recorder)
{
    int lastRecords = -1;
    int full = -1;
    for (int i = 0; i < recorder.events.size(); ++i) {
        const EngineRecorder::Event& e = recorder.events[i];
        if (e.kind == EngineRecorder::Event::Records)
            lastRecords = i;
        if (e.kind == EngineRecorder::Event::Progress && e.percent == 100 && full < 0)
            full = i;
    }
    return lastRecords >= 0 && lastRecords < full;
}

// Waits until the run has played the given share of its first step.
bool waitForPlayback(EngineRig& rig, int ms)
{
    if (!QTest::qWaitFor([&]() { return rig.recorder.events.size() >= 2; }, kWaitMs))
        return false;
    QTest::qWait(ms);
    return true;
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT

private slots:
    void discovery_data();
    void discovery();
    void noServerAnswersNothing();
    void slaveRemovedOnSecondRefresh();
    void everySearchIsReported_data();
    void everySearchIsReported();
    void crateListLostBetweenSearches();
    void manualRunRecordsTheTripToTheSample();
    void stepsPlayTheirExactLength();
    void senderLeadStaysWithinItsBound();
    void stepEndsOnTheContact_data();
    void stepEndsOnTheContact();
    void smoothStepAfterAnEarlyEndRampsFromTheFault();
    void faultEndsSoonAfterTheContact_data();
    void faultEndsSoonAfterTheContact();
    void autoRecloseRecordsBothTrips();
    void resetStepEndsOnTheReset();
    void stopDuringAStepThatEndsOnTheContact();
    void stoppedRunsRecordEndsWhereItStopped();
    void progressFollowsThePlayedBlocks_data();
    void progressFollowsThePlayedBlocks();
    void unplayedStepChangesNothing();
    void resultsLeaveTheEngineByValue();
    void runAskedForDuringASearch();
    void searchAskedForDuringARun();
    void stopDuringTheSecondOfFiveSteps();
    void failures_data();
    void failures();
    void failedStepKeepsNoResults_data();
    void failedStepKeepsNoResults();
    void stalledSendEndsTheRun();
    void configurationRefusedEndsTheRun();
    void runNeedingAnAbsentSlaveIsRefused_data();
    void runNeedingAnAbsentSlaveIsRefused();
    void bounceAndDebounce_data();
    void bounceAndDebounce();
    void stepEndsOnTheFirstTouchOfABouncingContact_data();
    void stepEndsOnTheFirstTouchOfABouncingContact();
    void comtradeRunRecordsFromTheStartOfTheRecording();
    void comtradeStretchPlays();
    void stopDuringTheRecordingCheck();
    void comtradeFailures_data();
    void comtradeFailures();
    void serverComesFromTheCaller_data();
    void serverComesFromTheCaller();
    void runStateThroughASearchAndARun();
    void runStateOfAFailedRun_data();
    void runStateOfAFailedRun();
    void stopAndWaitReturnsOnceTheRunHasEnded();
    void stopDuringASearch_data();
    void stopDuringASearch();

private:
    // Runs the project's active test to its end on a bench that is already discovered.
    void runToEnd(EngineRig& rig);
    // What the crate server recorded of a run on the master, and where IA (DAC2) is in it.
    struct RecordedRun : ComtradeFile {
        int ia = -1;
        // IA in volts, sample by sample, and one DAC step of it.
        const std::vector<double>& iaVolts() const { return analog[size_t(ia)]; }
        double iaLsb() const { return multipliers[size_t(ia)]; }
    };
    // Runs the project's test (every step played) without an error on a bench of its own that
    // records what it plays, and reads the master's recording; what the engine reported goes to
    // `reports` where one is given. False when that failed (and so has the test).
    bool runRecorded(Project& project, RecordedRun& recording, EngineRecorder* reports = nullptr);
    void recordRun(Project& project, RecordedRun& recording, EngineRecorder* reports);
};

void TestEngine::runToEnd(EngineRig& rig)
{
    QVERIFY(rig.engine->startTest());
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.runEnded(), kWaitMs);
    QVERIFY(!rig.engine->isRunning());
}

bool TestEngine::runRecorded(Project& project, RecordedRun& recording, EngineRecorder* reports)
{
    recordRun(project, recording, reports);
    return !QTest::currentTestFailed();
}

void TestEngine::recordRun(Project& project, RecordedRun& recording, EngineRecorder* reports)
{
    QTemporaryDir records;
    SimBench bench(QByteArray(), records.path().toStdString());
    QVERIFY(bench.ok());
    useServer(bench);
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    runToEnd(rig);
    if (reports)
        reports->events = rig.recorder.events;
    QVERIFY2(rig.recorder.errors().isEmpty(), qPrintable(rig.recorder.errors().join("; ")));
    QList<int> everyStep;
    for (int i = 0; i < int(project.tests[0].stepCount()); ++i)
        everyStep << i;
    QCOMPARE(rig.recorder.recordedSteps(), everyStep);
    QString error;
    QVERIFY2(readMasterRecording(records.path(), recording, error), qPrintable(error));
    recording.ia = recording.analogNames.indexOf(QStringLiteral("DAC2"));
    QVERIFY(recording.ia >= 0);
    QCOMPARE(long(recording.contact.size()), long(recording.samples));
}

void TestEngine::discovery_data()
{
    QTest::addColumn<QByteArray>("crates");
    QTest::addColumn<QString>("crateSerial");
    QTest::addColumn<int>("masterSlot");
    QTest::addColumn<int>("slaveSlot");

    QTest::newRow("default bench") << QByteArray() << "SIM-CRATE-01" << 1 << 2;
    QTest::newRow("crate without modules") << crateFile(R"({"crates": [{"serial": "EMPTY", "slots": []}]})")
                                           << "EMPTY" << 0 << 0;
    QTest::newRow("only the second crate has one")
        << crateFile(R"({"crates": [{"serial": "FIRST", "slots": []},
                                     {"serial": "SECOND", "slots": [{"slot": 4}]}]})")
        << "SECOND" << 4 << 0;
    QTest::newRow("three modules") << crateFile(R"({"crates": [{"serial": "C", "slots": [{"slot": 3}, {"slot": 5}, {"slot": 9}]}]})")
                                   << "C" << 3 << 5;
    QTest::newRow("reset and retry")
        << crateFile(R"({"crates": [{"serial": "C", "slots": [{"slot": 1, "faults": {"open": "untilReset"}}, {"slot": 2}]}]})")
        << "C" << 1 << 2;
    QTest::newRow("version 23 skipped")
        << crateFile(R"({"crates": [{"serial": "C", "slots": [{"slot": 1, "version": 23}, {"slot": 2}, {"slot": 3}]}]})")
        << "C" << 2 << 3;
    QTest::newRow("module that never opens")
        << crateFile(R"({"crates": [{"serial": "C", "slots": [{"slot": 1, "faults": {"open": "always"}}, {"slot": 2}]}]})")
        << "C" << 2 << 0;
    QTest::newRow("other module types skipped")
        << crateFile(R"({"crates": [{"serial": "C", "slots": [{"slot": 1, "type": "other"}, {"slot": 6}]}]})")
        << "C" << 6 << 0;
    QTest::newRow("crate that cannot be opened")
        << crateFile(R"({"crates": [{"serial": "BAD", "faults": {"open": true}, "slots": [{"slot": 1}]},
                                     {"serial": "GOOD", "slots": [{"slot": 2}]}]})")
        << "GOOD" << 2 << 0;
}

void TestEngine::discovery()
{
    QFETCH(QByteArray, crates);
    QFETCH(QString, crateSerial);
    QFETCH(int, masterSlot);
    QFETCH(int, slaveSlot);

    SimBench bench(crates);
    QVERIFY(bench.ok());
    useServer(bench);
    Project project;
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    QCOMPARE(rig.recorder.crateSerial, crateSerial);
    QCOMPARE(rig.recorder.master.slot, masterSlot);
    QCOMPARE(rig.recorder.slave.slot, slaveSlot);
    QCOMPARE(rig.recorder.master.serial.isEmpty(), masterSlot == 0);
    QCOMPARE(rig.recorder.slave.serial.isEmpty(), slaveSlot == 0);
    if (masterSlot != 0)
        QCOMPARE(rig.recorder.master.name, QStringLiteral("VMK70"));
    QCOMPARE(rig.engine->masterAvailable(), masterSlot != 0);
    QCOMPARE(rig.engine->allChannelsAvailable(), slaveSlot != 0);

    if (masterSlot != 0 && slaveSlot == 0) {
        // Slot 9 of "three modules" and anything beyond the slave is never opened: a client of
        // ours may still open every module the engine did not take.
        VMK70_Handle other;
        VMK70_Init(&other);
        QCOMPARE(VMK70_Open(&other, "127.0.0.1", bench.port(), crateSerial.toLatin1().constData(), masterSlot),
                 int(VMK70_E_BUSY));
    }
}

void TestEngine::noServerAnswersNothing()
{
    int freePort = 0;
    {
        SimBench bench;
        freePort = bench.port();
    }
    qputenv("VMK_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(freePort));
    Project project = projectWith(manualTest({currentStep(0, 1.0f)}));
    EngineRig rig(&project);
    rig.refresh();
    QTest::qWait(1000);
    QCOMPARE(rig.recorder.readyCount, 0);
    QVERIFY(!rig.engine->isRunning());
    QVERIFY(!rig.engine->startTest());
    QTest::qWait(200);
    QVERIFY(rig.recorder.events.isEmpty());
}

void TestEngine::slaveRemovedOnSecondRefresh()
{
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    Project project;
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    QVERIFY(rig.engine->allChannelsAvailable());

    vmksim::ModuleFaults gone;
    gone.open = vmksim::OpenFault::Always;
    QVERIFY(bench.control().setModuleFaults(kDefaultCrate, 2, gone));
    QVERIFY(discover(rig));
    QCOMPARE(rig.recorder.master.slot, 1);
    QCOMPARE(rig.recorder.slave.slot, 0);
    QVERIFY(rig.recorder.slave.serial.isEmpty());
    QVERIFY(!rig.engine->allChannelsAvailable());
    QVERIFY(rig.engine->masterAvailable());
}

void TestEngine::everySearchIsReported_data()
{
    QTest::addColumn<QByteArray>("crates");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readyCrate");

    using Outcome = HardwareReport::Outcome;
    QTest::newRow("two modules") << QByteArray() << int(Outcome::MasterAndSlave)
                                 << "Найден крейт SIM-CRATE-01 с модулями VMK70 SIM-VMK70-01 (основной) и SIM-VMK70-02 (дополнительный)"
                                 << true;
    QTest::newRow("one module") << crateFile(R"({"crates": [{"serial": "C", "slots": [{"slot": 3, "serial": "M3"}]}]})")
                                << int(Outcome::MasterOnly) << "Найден крейт C с одним модулем VMK70 M3" << true;
    QTest::newRow("no crate") << crateFile(R"({"crates": []})") << int(Outcome::NoCrate) << "Крейт не найден" << true;
    QTest::newRow("no VMK70") << crateFile(R"({"crates": [{"serial": "EMPTY", "slots": [{"slot": 1, "type": "other"}]}]})")
                              << int(Outcome::NoModules) << "Найден крейт EMPTY без модулей VMK70" << true;
    QTest::newRow("crate refused") << crateFile(R"({"crates": [{"serial": "BAD", "faults": {"open": true}, "slots": [{"slot": 1}]}]})")
                                   << int(Outcome::CrateRefused) << "Крейт BAD не открывается" << false;
    QTest::newRow("modules that never open")
        << crateFile(R"({"crates": [{"serial": "C", "slots": [{"slot": 1, "faults": {"open": "always"}}]}]})")
        << int(Outcome::ModulesUnusable) << "Найден крейт C с неисправными модулями VMK70" << false;
    QTest::newRow("a module too old") << crateFile(R"({"crates": [{"serial": "C", "slots": [{"slot": 1, "version": 23}]}]})")
                                      << int(Outcome::ModulesUnusable) << "Найден крейт C с неисправными модулями VMK70" << false;
}

// Every search ends with a report whose text says what happened; the crate serial and the
// modules come with readyCrate as well where they say it all.
void TestEngine::everySearchIsReported()
{
    QFETCH(QByteArray, crates);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    QFETCH(bool, readyCrate);

    SimBench bench(crates);
    QVERIFY(bench.ok());
    useServer(bench);
    Project project;
    EngineRig rig(&project);
    rig.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(rig.recorder.reports.size(), 1, kWaitMs);
    QCOMPARE(int(rig.recorder.reports[0].outcome), outcome);
    QCOMPARE(rig.recorder.reports[0].statusText(), text);
    QCOMPARE(rig.recorder.readyCount, readyCrate ? 1 : 0);
}

// The crate server goes away after a search: the next one says the server does not answer,
// instead of leaving the last report standing.
void TestEngine::crateListLostBetweenSearches()
{
    Project project;
    auto bench = std::make_unique<SimBench>();
    QVERIFY(bench->ok());
    useServer(*bench);
    EngineRig rig(&project);
    rig.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(rig.recorder.reports.size(), 1, kWaitMs);
    QCOMPARE(rig.recorder.reports[0].outcome, HardwareReport::Outcome::MasterAndSlave);
    bench.reset();
    rig.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(rig.recorder.reports.size(), 2, kWaitMs);
    QCOMPARE(rig.recorder.reports[1].outcome, HardwareReport::Outcome::ServerUnreachable);
    QCOMPARE(rig.recorder.reports[1].statusText(), QStringLiteral("Сервер крейтов не отвечает"));
    QCOMPARE(rig.recorder.readyCount, 1);
    QVERIFY(!rig.engine->masterAvailable());
    QVERIFY(!rig.engine->startTest());
}

void TestEngine::manualRunRecordsTheTripToTheSample()
{
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    // No current, 2000 A at 120° on IA (over the 1000 A pickup), no current again; 3.5 s in
    // all, so the send loop streams after the two seconds of preload.
    Project project = projectWith(
        manualTest({currentStep(0, 1.0f), currentStep(2000, 1.5f, 120), currentStep(0, 1.0f)}));
    // Through the default Rogowski coils of 0.45 V/kA: 0.9 V RMS, twice the pickup. The window
    // passes the pickup 3.5 ms into the fault and the device operates 100 ms later; the window
    // falls under the reset level 13.7 ms after the current stops, the contact 20 ms later.
    const auto expected = ExpectedTrip::records({{{0, 0, 0}, {0, 0, 0}, 48000},
                                                 {{2000, 0, 0}, {120, 0, 0}, 72000},
                                                 {{0, 0, 0}, {0, 0, 0}, 48000}});
    QCOMPARE(expected.size(), size_t(3));
    QCOMPARE(ExpectedTrip::timesText(expected[1]), QStringLiteral("0.000\n0.103"));
    QCOMPARE(ExpectedTrip::timesText(expected[2]), QStringLiteral("0.000\n0.034"));

    EngineRig rig(&project);
    QVERIFY(discover(rig));
    runToEnd(rig);
    QVERIFY2(rig.recorder.errors().isEmpty(), qPrintable(rig.recorder.errors().join("; ")));

    const Test& test = project.tests[0];
    const ManualStep& first = *test.step(0);
    QCOMPARE(first.blockStatesCount, 1);
    QCOMPARE(first.blockStates[0].state, false);

    const ManualStep& second = *test.step(1);
    QCOMPARE(second.blockStatesCount, 2);
    QCOMPARE(second.blockStates[0].time, 0.0f);
    QCOMPARE(second.blockStates[0].state, false);
    QCOMPARE(second.blockStates[1].state, true);
    QCOMPARE(second.blockStates[1].time, expected[1][1].time);
    // The records keep the sample beside the float: the time shown is the sample's.
    QCOMPARE(second.blockStates[0].sample, qint64(0));
    QCOMPARE(second.blockStates[1].sample, expected[1][1].sample);
    QCOMPARE(second.blockStates[1].seconds(), double(expected[1][1].sample) / 48000.0);

    const ManualStep& third = *test.step(2);
    QCOMPARE(third.blockStatesCount, 2);
    QCOMPARE(third.blockStates[0].state, true);
    QCOMPARE(third.blockStates[1].state, false);
    QCOMPARE(third.blockStates[1].time, expected[2][1].time);
    QCOMPARE(third.blockStates[1].sample, expected[2][1].sample);

    // 3.5 s in all: the fault begins 1 s in (28 %), the last step 2.5 s in (71 %).
    const Progress progress = rig.recorder.progress();
    QVERIFY(neverBack(progress));
    QCOMPARE(progress.first(), (QPair<int, int>{0, 0}));
    QVERIFY(progress.contains({1, 28}));
    QVERIFY(progress.contains({2, 71}));
    QCOMPARE(progress.mid(progress.size() - 2), (Progress{{2, 100}, {-1, 0}}));
    QCOMPARE(rig.recorder.events.first().kind, EngineRecorder::Event::Started);
    // Both modules stopped once the run was over.
    QVERIFY(!bench.control().moduleStatus(kDefaultCrate, 1).value("running").toBool());
    QVERIFY(!bench.control().moduleStatus(kDefaultCrate, 2).value("running").toBool());
}

// The input stream shows what the modules have played, 100 ms (4800 samples) per read at
// 48 kHz: after each read the run reports the step playing and the whole percent of the run's
// samples played, whenever either changed, a step at its own first sample; and the time played
// whenever another tenth of a second has, each run ending at 100 % and its whole length.
void TestEngine::progressFollowsThePlayedBlocks_data()
{
    QTest::addColumn<QList<float>>("seconds");
    QTest::addColumn<int>("unused");
    QTest::addColumn<Progress>("progress");
    QTest::addColumn<QList<qint64>>("playedMs");
    QTest::addColumn<qint64>("totalMs");
    QTest::addColumn<QList<int>>("recorded");

    // 0.5 s and 2 s: 25 blocks of 4 % each; the second step begins after the fifth.
    Progress longStep;
    QList<qint64> tenths;
    for (int n = 0; n < 25; ++n) {
        longStep.append({n < 5 ? 0 : 1, 4 * n});
        tenths.append(100 * n);
    }
    longStep << QPair<int, int>{1, 100} << QPair<int, int>{-1, 0};
    tenths.append(2500);
    QTest::newRow("a long step") << QList<float>{0.5f, 2.0f} << -1 << longStep << tenths << 2500LL << QList<int>{0, 1};

    // 0.25 s twice, 24000 samples: the second step begins 12000 samples in, in the third block
    // (50 %), and is reported there; the time at 250 ms is in the tenth already shown.
    QTest::newRow("steps end between blocks")
        << QList<float>{0.25f, 0.25f} << -1
        << Progress{{0, 0}, {0, 20}, {0, 40}, {1, 50}, {1, 60}, {1, 80}, {1, 100}, {-1, 0}}
        << QList<qint64>{0, 100, 200, 300, 400, 500} << 500LL << QList<int>{0, 1};

    // Step 2 is not used; step 4 lasts 0 s and step 5 less than one sample (possible in a
    // loaded file): none of them plays or takes a share. Three steps of 14400 samples, 43200 in
    // all: block n is n × 100 / 9 %.
    QTest::newRow("unplayed steps take no share")
        << QList<float>{0.3f, 0.3f, 0.3f, 0.3f, 0.0f, 1e-5f} << 2
        << Progress{{0, 0}, {0, 11}, {0, 22}, {1, 33}, {1, 44}, {1, 55}, {3, 66}, {3, 77}, {3, 88}, {3, 100}, {-1, 0}}
        << QList<qint64>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900} << 900LL << QList<int>{0, 1, 3};
}

void TestEngine::progressFollowsThePlayedBlocks()
{
    QFETCH(QList<float>, seconds);
    QFETCH(int, unused);
    QFETCH(Progress, progress);
    QFETCH(QList<qint64>, playedMs);
    QFETCH(qint64, totalMs);
    QFETCH(QList<int>, recorded);

    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    std::vector<ManualStep> steps;
    for (float s : seconds)
        steps.push_back(currentStep(0, s));
    Test test = manualTest(steps);
    if (unused >= 0)
        test.step(quint16(unused))->used = false;
    Project project = projectWith(test);
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    runToEnd(rig);
    QVERIFY2(rig.recorder.errors().isEmpty(), qPrintable(rig.recorder.errors().join("; ")));
    QCOMPARE(rig.recorder.progress(), progress);
    QList<EngineRecorder::RunTime> times;
    for (qint64 ms : playedMs)
        times.append({ms, totalMs, false});
    QCOMPARE(rig.recorder.times(), times);
    QCOMPARE(rig.recorder.recordedSteps(), recorded);
    for (quint16 i = 0; i < test.stepCount(); ++i)
        QCOMPARE(project.tests[0].step(i)->blockStatesCount, recorded.contains(i) ? 1 : 0);
    // 100 % comes once the last step has played to its end, after its records.
    QVERIFY(lastRecordsBeforeFull(rig.recorder));
}

// Steps of 0.25 s, 0.05 s and 0.3 s play 12000, 2400 and 14400 samples back to back, each from
// the sample where the one before ended: the crate server's recording of the master holds IA as
// a 50 Hz sine of 1000, 2000, 3000 A at 0°, 90°, 180° for exactly those samples, then nothing.
void TestEngine::stepsPlayTheirExactLength()
{
    Project project = projectWith(manualTest({currentStep(1000, 0.25f, 0), currentStep(2000, 0.05f, 90),
                                              currentStep(3000, 0.3f, 180)}));
    project.settings = plainSensors();
    RecordedRun recording;
    if (!runRecorded(project, recording))
        return;
    QVERIFY(recording.samples >= 28800);
    const std::vector<double>& played = recording.iaVolts();
    const double lsb = recording.iaLsb();
    struct Stretch {
        long long first;
        long long samples;
        double amperes;
        double degrees;
    };
    for (const Stretch& s : {Stretch{0, 12000, 1000, 0}, Stretch{12000, 2400, 2000, 90}, Stretch{14400, 14400, 3000, 180}}) {
        const double peak = s.amperes * std::sqrt(2.0) * 0.45 / 1000.0;
        for (long long n = s.first; n < s.first + s.samples; ++n) {
            const double expected = peak * std::sin(2.0 * M_PI * 50.0 * double(n) / 48000.0 + s.degrees * M_PI / 180.0);
            if (std::fabs(played[size_t(n)] - expected) > 1.5 * lsb)
                QFAIL(qPrintable(QStringLiteral("sample %1: %2 V instead of %3 V").arg(n).arg(played[size_t(n)]).arg(expected)));
        }
    }
    for (long long n = 28800; n < recording.samples; ++n)
        QCOMPARE(played[size_t(n)], 0.0);
}

// A long step, as the modules' buffer fill shows the sender's pacing: the lead over playback
// never goes past the design's bound, 2.2 s plus the one 0.1-s block sent once its first
// sample is within that (the 2 s preloaded lie inside it), and while more is to be sent it
// never falls to nothing (the modules never run dry before the end). Both modules are read,
// every 20 ms and as the server's largest.
void TestEngine::senderLeadStaysWithinItsBound()
{
    constexpr double kStepSeconds = 20.0;
    constexpr double kBoundSamples = (2.2 + 0.1) * 48000.0;
    Project project = projectWith(manualTest({currentStep(500, float(kStepSeconds))}));
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    QVERIFY(rig.engine->startTest());
    QTRY_VERIFY_WITH_TIMEOUT(rig.engine->isRunning(), kWaitMs);
    double lowest[2] = {1e9, 1e9};
    double highest[2] = {0.0, 0.0};
    QElapsedTimer clock;
    clock.start();
    while (!rig.recorder.runEnded() && clock.elapsed() < qint64(kStepSeconds * 1000) + kWaitMs) {
        for (int slot : {1, 2}) {
            const QJsonObject lead = bench.control().lead(kDefaultCrate, slot);
            QVERIFY2(!lead.isEmpty(), qPrintable(bench.control().lastError()));
            // At the end of the step everything has been sent and the lead runs out, as it must.
            if (!lead.value("running").toBool() || lead.value("sentSamples").toDouble() >= kStepSeconds * 48000.0)
                continue;
            const double seconds = lead.value("leadSeconds").toDouble();
            lowest[slot - 1] = std::min(lowest[slot - 1], seconds);
            highest[slot - 1] = std::max(highest[slot - 1], seconds);
        }
        QTest::qWait(20);
    }
    QVERIFY(rig.recorder.runEnded());
    QVERIFY2(rig.recorder.errors().isEmpty(), qPrintable(rig.recorder.errors().join("; ")));
    for (int slot : {1, 2}) {
        const QJsonObject lead = bench.control().lead(kDefaultCrate, slot);
        const double peak = lead.value("peakLeadSeconds").toDouble();
        const double peakSamples = lead.value("peakLeadSamples").toDouble();
        qInfo("slot %d: lead from %.3f s to %.3f s while it played, %.3f s at most", slot, lowest[slot - 1],
              highest[slot - 1], peak);
        QVERIFY2(peakSamples <= std::round(kBoundSamples),
                 qPrintable(QStringLiteral("slot %1: %2 samples ahead").arg(slot).arg(peakSamples)));
        QVERIFY2(highest[slot - 1] <= peak, qPrintable(QString::number(highest[slot - 1])));
        // The sender kept its lead up rather than trickling a block at a time.
        QVERIFY2(peak >= 2.2, qPrintable(QStringLiteral("slot %1: at most %2 s ahead").arg(slot).arg(peak)));
        QVERIFY2(lowest[slot - 1] > 0.0, qPrintable(QStringLiteral("slot %1: %2 s").arg(slot).arg(lowest[slot - 1])));
    }
}

// A fault step marked to end on the trip, limit 5 s, between 0.5 s of no current and a 0.5-s
// post-fault step of no current. The crate server's recording of the master shows where the
// device's contact changed and what IA played: the fault up to its end, then the post-fault
// values at once, each step the samples the run says it played. Every step's records count
// from that step's real start, as the device's model gives them for the lengths played.
void TestEngine::stepEndsOnTheContact_data()
{
    QTest::addColumn<int>("faultAmperes");
    QTest::addColumn<float>("limit");
    QTest::addColumn<double>("triggerDelay");
    QTest::addColumn<bool>("trips");

    // 2000 A through the default coils is twice the pickup: the device trips 103 ms in.
    QTest::newRow("ends on the trip") << 2000 << 5.0f << 0.0 << true;
    // A delay longer than the time the end takes to reach the modules sets it to the sample.
    QTest::newRow("ends 0.3 s after the trip") << 2000 << 5.0f << 0.3 << true;
    // 500 A stays under the pickup: the limit ends the step.
    QTest::newRow("never trips") << 500 << 1.0f << 0.0 << false;
}

void TestEngine::stepEndsOnTheContact()
{
    QFETCH(int, faultAmperes);
    QFETCH(float, limit);
    QFETCH(double, triggerDelay);
    QFETCH(bool, trips);

    ManualStep fault = endingOnContact(currentStep(faultAmperes, limit, 120), ExpectedChange::Trip);
    fault.triggerDelay = triggerDelay;
    Project project = projectWith(manualTest({currentStep(0, 0.5f), fault, currentStep(0, 0.5f)}));
    RecordedRun recording;
    EngineRecorder reports(&project);
    if (!runRecorded(project, recording, &reports))
        return;
    const std::vector<double>& played = recording.iaVolts();
    const double lsb = recording.iaLsb();

    // The fault played the fault's sine (through the differentiating coil: 90° ahead of the
    // phase typed, one sample in) for the length the run recorded, then the post-fault step its
    // 0 A for exactly its 24000 samples, and the run was over.
    constexpr long long kFaultStart = 24000;
    const long long faultSamples = std::llround(project.tests[0].step(1)->playedDuration * 48000.0);
    QCOMPARE(project.tests[0].step(1)->playedDuration, double(faultSamples) / 48000.0);
    QCOMPARE(project.tests[0].step(0)->playedDuration, 0.0); // not marked: it plays its own length
    const long long end = kFaultStart + faultSamples;
    QVERIFY(recording.samples >= end + 24000);
    const double peak = faultAmperes * std::sqrt(2.0) * 0.45 / 1000.0;
    for (long long n = kFaultStart; n < end; ++n) {
        const double expected = peak * std::sin(2.0 * M_PI * 50.0 * double(n + 1) / 48000.0 + 210.0 * M_PI / 180.0);
        if (std::fabs(played[size_t(n)] - expected) > 1.5 * lsb)
            QFAIL(qPrintable(QStringLiteral("sample %1: %2 V instead of %3 V").arg(n).arg(played[size_t(n)]).arg(expected)));
    }
    for (long long n = end; n < recording.samples; ++n)
        QCOMPARE(played[size_t(n)], 0.0);

    long long trip = kFaultStart;
    while (trip < recording.samples && recording.contact[size_t(trip)] == 0)
        ++trip;
    if (trips) {
        QVERIFY(trip < end);
        const long long afterTrip = end - trip;
        if (triggerDelay > 0.0) {
            QCOMPARE(afterTrip, std::llround(triggerDelay * 48000.0));
        } else {
            QVERIFY2(afterTrip <= 12000, qPrintable(QStringLiteral("the fault played %1 ms past the trip")
                                                        .arg(double(afterTrip) / 48.0)));
            qInfo("post-fault values %.1f ms after the trip", double(afterTrip) / 48.0);
        }
    } else {
        QCOMPARE(faultSamples, 48000LL);
        QCOMPARE(trip, recording.samples);
    }

    const auto expected = ExpectedTrip::records({{{0, 0, 0}, {0, 0, 0}, 24000},
                                                 {{double(faultAmperes), 0, 0}, {120, 0, 0}, int(faultSamples)},
                                                 {{0, 0, 0}, {0, 0, 0}, 24000}});
    QCOMPARE(expected.size(), size_t(3));
    compareRecords(project.tests[0], expected);
    if (QTest::currentTestFailed())
        return;
    if (trips)
        QCOMPARE(expected[1][1].time, float(double(trip - kFaultStart) / 48000.0));

    // Until the fault has ended, the run's length is an upper bound, the fault at its limit;
    // the fault begins at 8 % of 6 s (25 % of 2 s). Once the trip ends it, the run is shorter
    // and the percentage jumps: the post-fault step begins at its real share of the run.
    const qint64 limitSamples = 24000 + std::llround(double(limit) * 48000.0) + 24000;
    const qint64 finalSamples = 48000 + faultSamples;
    const Progress progress = reports.progress();
    QVERIFY(neverBack(progress));
    QCOMPARE(progress.first(), (QPair<int, int>{0, 0}));
    QVERIFY(progress.contains({1, int(24000 * 100 / limitSamples)}));
    QVERIFY2(progress.contains({2, int((24000 + faultSamples) * 100 / finalSamples)}),
             qPrintable(QStringLiteral("fault of %1 samples").arg(faultSamples)));
    QCOMPARE(progress.mid(progress.size() - 2), (Progress{{2, 100}, {-1, 0}}));
    QVERIFY(lastRecordsBeforeFull(reports));

    const QList<EngineRecorder::RunTime> times = reports.times();
    const qint64 limitMs = limitSamples / 48;
    const qint64 finalMs = finalSamples / 48;
    QCOMPARE(times.first(), (EngineRecorder::RunTime{0, limitMs, true}));
    QCOMPARE(times.last(), (EngineRecorder::RunTime{finalMs, finalMs, false}));
    bool bounded = true;
    for (const EngineRecorder::RunTime& t : times) {
        // Bound until the fault's end is known, exact from then on.
        if (!t.totalIsLimit)
            bounded = false;
        QCOMPARE(t.totalIsLimit, bounded);
        QCOMPARE(t.totalMs, bounded ? limitMs : finalMs);
    }
}

// A smooth step after a fault that ended on its trip ramps from the fault's values as they were
// playing at that moment: with plain sensors IA plays P·sin(ωn + 120°), P the fault's peak, up
// to the fault's last sample n0 − 1, then P·(1 − k/N)·sin(ωn + 120°) for the k-th sample of the
// smooth step (k from 1 at n0, N its 24000 samples), down to 0 and no jump anywhere.
void TestEngine::smoothStepAfterAnEarlyEndRampsFromTheFault()
{
    ManualStep fault = endingOnContact(currentStep(2000, 5.0f, 120), ExpectedChange::Trip);
    ManualStep ramp = currentStep(0, 0.5f, 120);
    ramp.isInterpolated = true;
    Project project = projectWith(manualTest({currentStep(0, 0.5f), fault, ramp, currentStep(0, 0.2f)}));
    project.settings = plainSensors();
    RecordedRun recording;
    if (!runRecorded(project, recording))
        return;
    constexpr long long kFaultStart = 24000;
    constexpr long long kRampSamples = 24000;
    const std::vector<double>& played = recording.iaVolts();
    const double lsb = recording.iaLsb();
    const long long faultEnd = kFaultStart + std::llround(project.tests[0].step(1)->playedDuration * 48000.0);
    QVERIFY2(faultEnd < kFaultStart + 48000, "the fault did not end on its trip");
    QVERIFY(recording.samples >= faultEnd + kRampSamples + 9600);
    long long trip = kFaultStart;
    while (trip < faultEnd && recording.contact[size_t(trip)] == 0)
        ++trip;
    QVERIFY(trip < faultEnd);

    const double peak = 2000 * std::sqrt(2.0) * 0.45 / 1000.0;
    const auto sine = [](long long n) { return std::sin(2.0 * M_PI * 50.0 * double(n) / 48000.0 + 120.0 * M_PI / 180.0); };
    const auto expectClose = [&](long long n, double expected, double tolerance) {
        return std::fabs(played[size_t(n)] - expected) <= tolerance;
    };
    for (long long n = kFaultStart; n < faultEnd; ++n) {
        if (!expectClose(n, peak * sine(n), 1.5 * lsb))
            QFAIL(qPrintable(QStringLiteral("fault sample %1: %2 V instead of %3 V").arg(n).arg(played[size_t(n)]).arg(peak * sine(n))));
    }
    // Where a ramp begins to count (from 0 or 1) is worth one step of it, P/N.
    for (long long k = 1; k <= kRampSamples; ++k) {
        const long long n = faultEnd + k - 1;
        const double expected = peak * (1.0 - double(k) / double(kRampSamples)) * sine(n);
        if (!expectClose(n, expected, 1.5 * lsb + peak / double(kRampSamples)))
            QFAIL(qPrintable(QStringLiteral("ramp sample %1 (%2 after the fault): %3 V instead of %4 V")
                                 .arg(n).arg(k).arg(played[size_t(n)]).arg(expected)));
    }
    for (long long n = faultEnd + kRampSamples; n < faultEnd + kRampSamples + 9600; ++n)
        QCOMPARE(played[size_t(n)], 0.0);
    // No sample anywhere steps further than the steepest sine of the fault does.
    const double steepest = peak * 2.0 * M_PI * 50.0 / 48000.0 + 3.0 * lsb;
    for (long long n = kFaultStart + 1; n < faultEnd + kRampSamples; ++n) {
        if (std::fabs(played[size_t(n)] - played[size_t(n - 1)]) > steepest)
            QFAIL(qPrintable(QStringLiteral("a jump at sample %1").arg(n)));
    }
    qInfo("the ramp began %.1f ms after the trip, from %.4f V", double(faultEnd - trip) / 48.0, played[size_t(faultEnd)]);
}

// How soon after the device's contact changes the fault is gone from the outputs, read from the
// crate server's recording alone: the first sample of IA that is no longer the fault's sine is
// the first of the post-fault step (never earlier than it; a post-fault sample that happens to
// equal the fault's at a zero crossing only makes the measure later). The fault's last sample
// lies at most 60 ms (2880 samples) after the contact's first change, whether the post-fault
// step jumps to its values or ramps from the fault's; a delay longer than that ends it the delay
// after the change, to the sample.
void TestEngine::faultEndsSoonAfterTheContact_data()
{
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<double>("triggerDelay");

    QTest::newRow("stepped post-fault") << false << 0.0;
    QTest::newRow("smooth post-fault") << true << 0.0;
    QTest::newRow("stepped, 80 ms after the change") << false << 0.08;
}

void TestEngine::faultEndsSoonAfterTheContact()
{
    QFETCH(bool, smooth);
    QFETCH(double, triggerDelay);
    constexpr long long kBoundSamples = 2880;
    constexpr long long kFaultStart = 24000;

    ManualStep fault = endingOnContact(currentStep(2000, 5.0f, 120), ExpectedChange::Trip);
    fault.triggerDelay = triggerDelay;
    ManualStep postFault = currentStep(0, 0.05f, 120);
    postFault.isInterpolated = smooth;
    Project project = projectWith(manualTest({currentStep(0, 0.5f), fault, postFault, currentStep(0, 0.2f)}));
    project.settings = plainSensors();
    RecordedRun recording;
    if (!runRecorded(project, recording))
        return;
    const std::vector<double>& played = recording.iaVolts();
    const double lsb = recording.iaLsb();
    const double peak = 2000 * std::sqrt(2.0) * 0.45 / 1000.0;
    long long change = kFaultStart;
    while (change < recording.samples && recording.contact[size_t(change)] == 0)
        ++change;
    QVERIFY2(change < recording.samples, "the device never tripped");
    long long gone = kFaultStart;
    while (gone < recording.samples
           && std::fabs(played[size_t(gone)] - peak * std::sin(2.0 * M_PI * 50.0 * double(gone) / 48000.0 + 120.0 * M_PI / 180.0))
               <= 1.5 * lsb)
        ++gone;
    QVERIFY(gone < recording.samples);
    const long long lastFault = gone - 1;
    qInfo("the fault's last sample %lld samples (%.1f ms) after the contact changed", lastFault - change,
          double(lastFault - change) / 48.0);
    // The run's own count of what the fault played agrees with the recording.
    const long long playedEnd = kFaultStart + std::llround(project.tests[0].step(1)->playedDuration * 48000.0);
    QVERIFY2(gone >= playedEnd && gone - playedEnd <= 1, qPrintable(QStringLiteral("%1 against %2").arg(gone).arg(playedEnd)));
    if (triggerDelay > 0.0)
        QCOMPARE(playedEnd - change, std::llround(triggerDelay * 48000.0));
    else
        QVERIFY2(lastFault - change <= kBoundSamples,
                 qPrintable(QStringLiteral("%1 samples after the change").arg(lastFault - change)));
}

// Auto-reclose as the bench plays it: a fault that ends on the trip, 0.3 s of dead time, a
// reclose onto the same fault that ends on the second trip, then post-fault. Both trips must be
// recorded where the device model puts them for what was really played, and each fault must
// give way to the next step soon after its trip.
void TestEngine::autoRecloseRecordsBothTrips()
{
    const ManualStep fault = endingOnContact(currentStep(2000, 5.0f, 120), ExpectedChange::Trip);
    Project project = projectWith(manualTest({currentStep(0, 0.5f), fault, currentStep(0, 0.3f), fault,
                                              currentStep(0, 0.5f)}));
    RecordedRun recording;
    if (!runRecorded(project, recording))
        return;

    std::vector<long long> samples;
    for (quint16 i = 0; i < 5; ++i) {
        const ManualStep& step = *project.tests[0].step(i);
        samples.push_back(step.endOnContact ? std::llround(step.playedDuration * 48000.0)
                                            : std::llround(double(step.timeout) * 48000.0));
    }
    QCOMPARE(samples[0], 24000LL);
    QCOMPARE(samples[2], 14400LL);
    long long total = 0;
    for (long long n : samples)
        total += n;
    QVERIFY(recording.samples >= total);

    // The contact in the recording: each fault ends after its own trip and at most 250 ms past it.
    std::vector<long long> trips;
    for (long long n = 1; n < total; ++n)
        if (recording.contact[size_t(n)] == 1 && recording.contact[size_t(n - 1)] == 0)
            trips.push_back(n);
    QCOMPARE(trips.size(), size_t(2));
    const long long faultEnds[2] = {samples[0] + samples[1], samples[0] + samples[1] + samples[2] + samples[3]};
    for (int k = 0; k < 2; ++k) {
        QVERIFY(trips[size_t(k)] < faultEnds[k]);
        QVERIFY2(faultEnds[k] - trips[size_t(k)] <= 12000,
                 qPrintable(QStringLiteral("fault %1 played %2 ms past its trip")
                                .arg(k + 1)
                                .arg(double(faultEnds[k] - trips[size_t(k)]) / 48.0)));
        qInfo("fault %d: next step %.1f ms after the trip", k + 1, double(faultEnds[k] - trips[size_t(k)]) / 48.0);
    }

    const auto expected = ExpectedTrip::records({{{0, 0, 0}, {0, 0, 0}, int(samples[0])},
                                                 {{2000, 0, 0}, {120, 0, 0}, int(samples[1])},
                                                 {{0, 0, 0}, {0, 0, 0}, int(samples[2])},
                                                 {{2000, 0, 0}, {120, 0, 0}, int(samples[3])},
                                                 {{0, 0, 0}, {0, 0, 0}, int(samples[4])}});
    QCOMPARE(expected.size(), size_t(5));
    compareRecords(project.tests[0], expected);
    if (QTest::currentTestFailed())
        return;
    // Each fault records its trip (and the dead time the reset) where the recording shows it.
    QCOMPARE(expected[1].size(), size_t(2));
    QCOMPARE(expected[1][1].time, float(double(trips[0] - samples[0]) / 48000.0));
    QCOMPARE(expected[2].size(), size_t(2));
    QVERIFY(!expected[2][1].state);
    QCOMPARE(expected[3].size(), size_t(2));
    QCOMPARE(expected[3][1].time, float(double(trips[1] - faultEnds[0] - samples[2]) / 48000.0));
    qInfo("trips %.4f s and %.4f s into their faults", double(expected[1][1].time), double(expected[3][1].time));
}

// A post-fault step marked to end on the reset: the device trips in the fault, which plays its
// whole length, and resets 34 ms into the post-fault step; that step gives way to the next soon
// after, long before its 5-s limit.
void TestEngine::resetStepEndsOnTheReset()
{
    const ManualStep postFault = endingOnContact(currentStep(0, 5.0f), ExpectedChange::Reset);
    Project project = projectWith(manualTest({currentStep(0, 0.5f), currentStep(2000, 1.0f, 120), postFault,
                                              currentStep(0, 0.5f)}));
    RecordedRun recording;
    if (!runRecorded(project, recording))
        return;

    constexpr long long kPostFaultStart = 24000 + 48000;
    const long long postFaultSamples = std::llround(project.tests[0].step(2)->playedDuration * 48000.0);
    const long long end = kPostFaultStart + postFaultSamples;
    QVERIFY(recording.samples >= end + 24000);
    long long reset = kPostFaultStart;
    while (reset < end && recording.contact[size_t(reset)] == 1)
        ++reset;
    QVERIFY(reset > kPostFaultStart);
    QVERIFY(reset < end);
    QVERIFY2(end - reset <= 12000, qPrintable(QStringLiteral("post-fault played %1 ms past the reset")
                                                  .arg(double(end - reset) / 48.0)));
    qInfo("reset %.1f ms into post-fault, next step %.1f ms after it", double(reset - kPostFaultStart) / 48.0,
          double(end - reset) / 48.0);

    const auto expected = ExpectedTrip::records({{{0, 0, 0}, {0, 0, 0}, 24000},
                                                 {{2000, 0, 0}, {120, 0, 0}, 48000},
                                                 {{0, 0, 0}, {0, 0, 0}, int(postFaultSamples)},
                                                 {{0, 0, 0}, {0, 0, 0}, 24000}});
    QCOMPARE(expected.size(), size_t(4));
    compareRecords(project.tests[0], expected);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(expected[2].size(), size_t(2));
    QCOMPARE(expected[2][1].time, float(double(reset - kPostFaultStart) / 48000.0));
}

// A stop while a marked step waits for a contact that never comes ends the run there, as for
// any step: the step keeps what was read of it and how long it played, the steps after it
// nothing, and the modules stop.
void TestEngine::stopDuringAStepThatEndsOnTheContact()
{
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    const ManualStep waiting = endingOnContact(currentStep(500, 5.0f, 120), ExpectedChange::Trip);
    Project project = projectWith(manualTest({currentStep(0, 0.5f), waiting, currentStep(0, 0.5f)}));
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    QVERIFY(rig.engine->startTest());
    // 6 s at most, the marked step at its limit: it begins at 8 %.
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.progress().contains({1, 8}), kWaitMs);
    QTest::qWait(500);
    rig.engine->requestStop();
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.runEnded(), kWaitMs);
    QVERIFY(rig.recorder.errors().isEmpty());
    endedInStep(rig.recorder, 1, 8, 100);
    // The step never ended, so the length stayed a bound.
    const EngineRecorder::RunTime last = rig.recorder.times().last();
    QVERIFY(last.totalIsLimit);
    QCOMPARE(last.totalMs, 6000LL);
    QVERIFY(last.playedMs < 6000);

    const Test& test = project.tests[0];
    QCOMPARE(test.step(1)->blockStatesCount, 1);
    QCOMPARE(test.step(1)->blockStates[0].state, false);
    QVERIFY2(test.step(1)->playedDuration > 0.0 && test.step(1)->playedDuration < 5.0,
             qPrintable(QStringLiteral("played %1 s").arg(test.step(1)->playedDuration)));
    QCOMPARE(test.step(2)->blockStatesCount, 0);
    QVERIFY(!bench.control().moduleStatus(kDefaultCrate, 1).value("running").toBool());
}

// A stop in a step of its own length: the step keeps how long it played, and the record of the
// run (every sample played) ends there, not at the step's last contact record (the reset, 34 ms
// into it) nor at its 5 s. What the engine last reported played lies inside the record.
void TestEngine::stoppedRunsRecordEndsWhereItStopped()
{
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    Project project = projectWith(manualTest({currentStep(2000, 1.0f, 120), currentStep(0, 5.0f)}));
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    QVERIFY(rig.engine->startTest());
    // 6 s in all: the second step begins at 16 %.
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.progress().contains({1, 16}), kWaitMs);
    QTest::qWait(1000);
    rig.engine->requestStop();
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.runEnded(), kWaitMs);
    QVERIFY(rig.recorder.errors().isEmpty());
    Test& test = project.tests[0];
    // As the window marks a stopped run.
    test.markInterrupted(1);
    const double stoppedAfter = test.step(1)->playedDuration;
    QVERIFY2(stoppedAfter > 0.5 && stoppedAfter < 5.0, qPrintable(QString::number(stoppedAfter)));
    const qint64 stoppedSamples = std::llround(stoppedAfter * 48000.0);
    QCOMPARE(stoppedAfter, double(stoppedSamples) / 48000.0);
    QCOMPARE(test.step(1)->blockStatesCount, 2);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.filePath(QStringLiteral("stopped"));
    QCOMPARE(RunRecord::write(test, 0, 48000, QDateTime::currentDateTime(), RunRecord::playedSteps(test), base).outcome,
             RunRecord::Kept::Outcome::Written);
    const RecordReadBack::Record record = RecordReadBack::read(base + QStringLiteral(".cfg"));
    QVERIFY(record.ok);
    QCOMPARE(qint64(record.samples), 48000 + stoppedSamples);
    const qint64 reportedMs = rig.recorder.times().last().playedMs;
    QVERIFY2(reportedMs * 48 <= record.samples && record.samples - reportedMs * 48 < 4800,
             qPrintable(QStringLiteral("%1 ms reported, %2 samples recorded").arg(reportedMs).arg(record.samples)));
    // The trip in the first step and the reset in the second, each within a sample of its record.
    const std::vector<int> changes = RecordReadBack::contactChanges(record);
    QCOMPARE(changes.size(), size_t(2));
    const double expected[] = {double(test.step(0)->blockStates[1].time),
                               1.0 + double(test.step(1)->blockStates[1].time)};
    for (int k = 0; k < 2; ++k)
        QVERIFY2(std::fabs(changes[std::size_t(k)] / 48000.0 - expected[k]) <= 1.0 / 48000.0,
                 qPrintable(QStringLiteral("%1 against %2").arg(changes[std::size_t(k)]).arg(expected[k])));
}

// A step that is not played (here one shorter than a sample, holding a level no output can
// play) neither fails the run nor moves the synthesizers: the smooth step after it ramps from
// the step before, and the device sees what it would without it.
void TestEngine::unplayedStepChangesNothing()
{
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    ManualStep impossible = currentStep(40000, 1e-5f, 90);
    impossible.frequency = 30000.0f;
    Project project = projectWith(manualTest({currentStep(0, 1.0f), impossible, currentStep(2000, 1.5f, 120),
                                              currentStep(0, 1.0f)}));
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    runToEnd(rig);
    QVERIFY2(rig.recorder.errors().isEmpty(), qPrintable(rig.recorder.errors().join("; ")));
    QCOMPARE(rig.recorder.recordedSteps(), (QList<int>{0, 2, 3}));
    const auto expected = ExpectedTrip::records({{{0, 0, 0}, {0, 0, 0}, 48000},
                                                 {{2000, 0, 0}, {120, 0, 0}, 72000},
                                                 {{0, 0, 0}, {0, 0, 0}, 48000}});
    QCOMPARE(project.tests[0].step(1)->blockStatesCount, 0);
    const ManualStep& fault = *project.tests[0].step(2);
    QCOMPARE(fault.blockStatesCount, 2);
    QCOMPARE(fault.blockStates[1].time, expected[1][1].time);
}

// The engine hands each step's records out as the step ends and writes nothing into the
// project: a receiver that keeps them to itself leaves the project as it was.
void TestEngine::resultsLeaveTheEngineByValue()
{
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    Test test = manualTest({currentStep(0, 0.5f), currentStep(2000, 1.0f), currentStep(0, 0.5f)});
    for (quint16 i = 0; i < 3; ++i)
        test.step(i)->addBlockState(BlockState{9.5f, true});
    Project project = projectWith(test);
    const Project before = project;
    EngineRig rig(&project);
    rig.recorder.store = false;
    QVERIFY(discover(rig));
    QVERIFY(rig.engine->startTest());
    // What the window changes after Run is not what plays.
    project.tests[0].step(1)->currentARms = 0;
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.runEnded(), kWaitMs);
    QVERIFY(rig.recorder.errors().isEmpty());
    project.tests[0].step(1)->currentARms = 2000;
    QVERIFY(project == before);

    // Each step's records came once, in step order, the tripping step's with the trip.
    QList<EngineRecorder::Event> records;
    for (const EngineRecorder::Event& e : rig.recorder.events) {
        if (e.kind == EngineRecorder::Event::Records)
            records.append(e);
    }
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[0].step, 0);
    QCOMPARE(records[0].percent, 1); // the number of records
    QCOMPARE(records[1].step, 1);
    QCOMPARE(records[1].percent, 2);
    QCOMPARE(records[2].step, 2);
    // Each step's records arrive before the first progress report of the step after it.
    int recordsSeen = 0;
    int reportedStep = 0;
    for (const EngineRecorder::Event& e : rig.recorder.events) {
        if (e.kind == EngineRecorder::Event::Records)
            ++recordsSeen;
        if (e.kind == EngineRecorder::Event::Progress && e.step > reportedStep) {
            QCOMPARE(recordsSeen, e.step);
            reportedStep = e.step;
        }
    }
}

// Run while the modules are being searched for: the run waits for the search and then plays on
// the modules it found, configured with the project's outputs (IA on its 1:10 output, UA on
// the direct one: the other way round from what discovery sets).
void TestEngine::runAskedForDuringASearch()
{
    QTemporaryDir records;
    SimBench bench(QByteArray(), records.path().toStdString());
    QVERIFY(bench.ok());
    useServer(bench);
    Project project = projectWith(manualTest({currentStep(500, 1.0f)}));
    project.settings.currentAOutDiv = true;
    project.settings.voltageAOutDiv = false;
    EngineRig rig(&project);
    QVERIFY(discover(rig));

    // The master fails its first open: the search resets it and waits 250 ms before trying again.
    vmksim::ModuleFaults reset;
    reset.open = vmksim::OpenFault::UntilReset;
    QVERIFY(bench.control().setModuleFaults(kDefaultCrate, 1, reset));
    const int before = rig.recorder.readyCount;
    rig.refresh();
    QVERIFY(QTest::qWaitFor([&]() { return !bench.control().moduleStatus(kDefaultCrate, 1).value("open").toBool(); },
                            kWaitMs));
    QVERIFY(rig.engine->startTest());
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.runEnded(), kWaitMs);
    QCOMPARE(rig.recorder.readyCount, before + 1);
    QVERIFY2(rig.recorder.errors().isEmpty(), qPrintable(rig.recorder.errors().join("; ")));
    QCOMPARE(project.tests[0].step(0)->blockStatesCount, 1);

    ComtradeFile recording;
    QString error;
    QVERIFY2(readMasterRecording(records.path(), recording, error), qPrintable(error));
    QCOMPARE(recording.multipliers[size_t(recording.analogNames.indexOf(QStringLiteral("DAC2")))], 1.0 / 32767);
    QCOMPARE(recording.multipliers[size_t(recording.analogNames.indexOf(QStringLiteral("DAC5")))], 10.0 / 32767);
}

// A search asked for while a run plays waits for the run to end; the run is not disturbed.
void TestEngine::searchAskedForDuringARun()
{
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    Project project = projectWith(manualTest({currentStep(0, 1.0f), currentStep(2000, 1.5f, 120), currentStep(0, 1.0f)}));
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    const int reports = rig.recorder.reports.size();
    QVERIFY(rig.engine->startTest());
    QVERIFY(waitForPlayback(rig, 500));
    rig.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(rig.recorder.reports.size(), reports + 1, kWaitMs);
    QVERIFY2(rig.recorder.errors().isEmpty(), qPrintable(rig.recorder.errors().join("; ")));
    QCOMPARE(rig.recorder.reports.last().outcome, HardwareReport::Outcome::MasterAndSlave);
    // The search came after the run's end.
    QVERIFY(rig.recorder.runEnded());
    QCOMPARE(rig.recorder.reportsAfter.last(), rig.recorder.events.size());
    const auto expected = ExpectedTrip::records({{{0, 0, 0}, {0, 0, 0}, 48000},
                                                 {{2000, 0, 0}, {120, 0, 0}, 72000},
                                                 {{0, 0, 0}, {0, 0, 0}, 48000}});
    QCOMPARE(project.tests[0].step(1)->blockStates[1].time, expected[1][1].time);
    QCOMPARE(project.tests[0].step(2)->blockStates[1].time, expected[2][1].time);
}

void TestEngine::stopDuringTheSecondOfFiveSteps()
{
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    Project project = projectWith(manualTest(std::vector<ManualStep>(5, currentStep(0, 1.0f))));
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    QVERIFY(rig.engine->startTest());
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.progress().contains({1, 20}), kWaitMs);
    QTest::qWait(350);
    rig.engine->requestStop();
    rig.engine->requestStop(); // a second request changes nothing
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.runEnded(), kWaitMs);
    QVERIFY(rig.recorder.errors().isEmpty());
    // Stopped in the second of five seconds: between 20 and 40 %.
    endedInStep(rig.recorder, 1, 20, 40);

    const Test& test = project.tests[0];
    QCOMPARE(test.step(0)->blockStatesCount, 1);
    QCOMPARE(test.step(1)->blockStatesCount, 1); // the blocks read before the stop
    for (quint16 i = 2; i < 5; ++i)
        QCOMPARE(test.step(i)->blockStatesCount, 0);
    QVERIFY(!bench.control().moduleStatus(kDefaultCrate, 1).value("running").toBool());

    // The next run starts afresh.
    rig.recorder.events.clear();
    for (quint16 i = 0; i < 5; ++i)
        project.tests[0].step(i)->blockStatesCount = 0;
    project.tests[0].step(0)->timeout = 0.5f;
    for (quint16 i = 1; i < 5; ++i)
        project.tests[0].step(i)->used = false;
    runToEnd(rig);
    QVERIFY(rig.recorder.errors().isEmpty());
    QCOMPARE(project.tests[0].step(0)->blockStatesCount, 1);
}

void TestEngine::failures_data()
{
    QTest::addColumn<QByteArray>("crates");
    QTest::addColumn<int>("currentA");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("message"); // a message ending in a space is a prefix; "*" any; "" none

    const QByteArray masterOnly = R"({"crates": [{"serial": "C", "slots": [{"slot": 1}]}]})";
    auto masterWithFaults = [](const char* faults) {
        return QByteArray(R"({"crates": [{"serial": "C", "slots": [{"slot": 1, "faults": )") + faults + "}]}]}";
    };
    auto slaveWithFaults = [](const char* faults) {
        return QByteArray(R"({"crates": [{"serial": "C", "slots": [{"slot": 1}, {"slot": 2, "faults": )") + faults + "}]}]}";
    };

    QTest::newRow("out of range") << QByteArray() << 31500 << 50.0 << 1.0
                                  << "Значения выходят за границы диапазона (IA)";
    QTest::newRow("bad frequency") << QByteArray() << 100 << 24000.0 << 1.0 << "Bad frequency";
    QTest::newRow("slave never ready") << slaveWithFaults(R"({"slaveReady": true})") << 0 << 50.0 << 1.0
                                       << "Невозможен синхронный запуск модулей";
    QTest::newRow("slave not armed") << slaveWithFaults(R"({"startRequest": true})") << 0 << 50.0 << 1.0
                                     << "Невозможен синхронный запуск модулей";
    QTest::newRow("slave does not start") << slaveWithFaults(R"({"waitDone": true})") << 0 << 50.0 << 1.0
                                          << "Невозможен синхронный запуск модулей";
    QTest::newRow("master alone does not start") << masterWithFaults(R"({"start": true})") << 0 << 50.0 << 1.0
                                                 << "Невозможно запустить модуль";
    QTest::newRow("nothing to play") << masterOnly << 0 << 50.0 << 0.0 << "Невозможно запустить модуль";
    QTest::newRow("input stalls") << masterWithFaults(R"({"inputStallAfterWords": 1000})") << 0 << 50.0 << 3.0
                                  << "Input data not ready";
    QTest::newRow("send refused while preloading") << masterWithFaults(R"({"sendFailAfter": 3})") << 0 << 50.0
                                                   << 3.0 << "Master data send error ";
    QTest::newRow("send refused while streaming") << masterWithFaults(R"({"sendFailAfter": 24})") << 0 << 50.0
                                                  << 4.0 << "Master data send error ";
    QTest::newRow("slave send refused") << slaveWithFaults(R"({"sendFailAfter": 2})") << 0 << 50.0 << 3.0
                                        << "Slave data send error ";
    // Both connections break: whichever side notices first reports it.
    QTest::newRow("connection drops") << masterWithFaults(R"({"dropAfterSends": 25})") << 0 << 50.0 << 4.0 << "*";
    // A send that takes 90 ms of the 100 ms a block plays keeps up; one of 200 ms falls
    // behind playback until the modules would run dry.
    QTest::newRow("slow sends that keep pace") << masterWithFaults(R"({"sendDelayMs": 90})") << 0 << 50.0 << 4.0 << "";
    QTest::newRow("sends slower than playback") << masterWithFaults(R"({"sendDelayMs": 200})") << 0 << 50.0 << 6.0
                                                << "Not enough performance";
}

void TestEngine::failures()
{
    QFETCH(QByteArray, crates);
    QFETCH(int, currentA);
    QFETCH(double, frequency);
    QFETCH(double, seconds);
    QFETCH(QString, message);

    SimBench bench(crates);
    QVERIFY(bench.ok());
    useServer(bench);
    ManualStep step = currentStep(currentA, float(seconds));
    step.frequency = float(frequency);
    Project project = projectWith(manualTest({step}));
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    QVERIFY(rig.engine->masterAvailable());
    runToEnd(rig);

    const QStringList errors = rig.recorder.errors();
    if (message.isEmpty()) {
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
        QCOMPARE(project.tests[0].step(0)->blockStatesCount, 1);
        return;
    }
    QCOMPARE(errors.size(), 1);
    // The step that failed keeps nothing of what was read of it.
    QCOMPARE(project.tests[0].step(0)->blockStatesCount, 0);
    if (message == QLatin1String("*"))
        QVERIFY(!errors.first().isEmpty());
    else if (message.endsWith(QLatin1Char(' ')))
        QVERIFY2(errors.first().startsWith(message), qPrintable(errors.first()));
    else
        QCOMPARE(errors.first(), message);
    // The error comes before the end of the run, which is the last thing reported.
    QCOMPARE(rig.recorder.events.size() >= 2, true);
    QCOMPARE(rig.recorder.events[rig.recorder.events.size() - 2].kind, EngineRecorder::Event::Error);
    QVERIFY(!bench.control().moduleStatus(bench.control().status().value("crates").toArray().first()
                                              .toObject().value("serial").toString().toStdString(), 1)
                 .value("running").toBool());
}

// After "Input data not ready" in the second of three steps, the first keeps its records and
// the second and third get none.
void TestEngine::failedStepKeepsNoResults_data()
{
    QTest::addColumn<bool>("marked");
    QTest::newRow("a step of its own length") << false;
    // 500 A never trips the device: the marked step is still playing when the input stalls.
    QTest::newRow("a step that ends on the contact") << true;
}

void TestEngine::failedStepKeepsNoResults()
{
    QFETCH(bool, marked);
    // 3000 words are 1.5 s of input.
    SimBench bench(R"({"crates": [{"serial": "C", "slots": [{"slot": 1, "faults": {"inputStallAfterWords": 3000}}]}]})");
    QVERIFY(bench.ok());
    useServer(bench);
    const ManualStep second = marked ? endingOnContact(currentStep(500, 1.0f), ExpectedChange::Trip) : currentStep(2000, 1.0f);
    Project project = projectWith(manualTest({currentStep(0, 1.0f), second, currentStep(0, 1.0f)}));
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    runToEnd(rig);
    QCOMPARE(rig.recorder.errors(), QStringList{QStringLiteral("Input data not ready")});
    QCOMPARE(rig.recorder.recordedSteps(), QList<int>{0});
    QCOMPARE(project.tests[0].step(0)->blockStatesCount, 1);
    QCOMPARE(project.tests[0].step(1)->blockStatesCount, 0);
    QCOMPARE(project.tests[0].step(1)->playedDuration, 0.0);
    QCOMPARE(project.tests[0].step(2)->blockStatesCount, 0);
}

// The master's sends stall for 20 s from the second second of an 8-s step: the modules play
// out what they hold and then nothing. The run ends with "Not enough performance" and keeps no
// results of the step, whenever the stalled send comes back.
void TestEngine::stalledSendEndsTheRun()
{
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    Project project = projectWith(manualTest({currentStep(2000, 8.0f)}));
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    QVERIFY(rig.engine->startTest());
    QVERIFY(waitForPlayback(rig, 1000));
    vmksim::ModuleFaults stall;
    stall.sendDelayMs = 20000;
    QVERIFY(bench.control().setModuleFaults(kDefaultCrate, 1, stall));
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.runEnded(), 60000);
    QCOMPARE(rig.recorder.errors(), QStringList{QStringLiteral("Not enough performance")});
    QCOMPARE(project.tests[0].step(0)->blockStatesCount, 0);
    QVERIFY(rig.recorder.recordedSteps().isEmpty());
}

// The modules are configured for the run in the engine thread: a configuration they refuse ends
// the run like any other failure.
void TestEngine::configurationRefusedEndsTheRun()
{
    SimBench bench(R"({"crates": [{"serial": "C", "slots": [{"slot": 1}]}]})");
    QVERIFY(bench.ok());
    useServer(bench);
    Project project = projectWith(manualTest({currentStep(0, 1.0f)}));
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    vmksim::ModuleFaults refuse;
    refuse.configure = true;
    QVERIFY(bench.control().setModuleFaults("C", 1, refuse));

    QVERIFY(rig.engine->startTest());
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.runEnded(), kWaitMs);
    QCOMPARE(rig.recorder.events.size(), 3);
    QCOMPARE(rig.recorder.events[0].kind, EngineRecorder::Event::Started);
    QVERIFY2(rig.recorder.events[1].text.startsWith(QStringLiteral("Configure error (Vmk70 module, master): (")),
             qPrintable(rig.recorder.events[1].text));
    // The user reads what it means and what to do; the library's text is only behind it.
    QVERIFY2(rig.recorder.events[1].message.startsWith(QStringLiteral("Основной модуль VMK70 не настроен для теста.")),
             qPrintable(rig.recorder.events[1].message));
    QVERIFY(!rig.recorder.events[1].message.contains(QStringLiteral("Configure error")));
    QVERIFY(!rig.engine->isRunning());
}

// A test that sets an output of the slave module plays only with the slave: without it, the
// run is refused before either module is armed, naming the outputs and what became of the
// module. The master's outputs still play on the master alone.
void TestEngine::runNeedingAnAbsentSlaveIsRefused_data()
{
    QTest::addColumn<QByteArray>("crates");
    QTest::addColumn<QString>("output");  // the output the test sets beside IA
    QTest::addColumn<bool>("comtrade");   // a recording with a channel chosen for it instead
    QTest::addColumn<QString>("message"); // "" for a run that plays

    const QByteArray masterOnly = R"({"crates": [{"serial": "C", "slots": [{"slot": 1}]}]})";
    const QByteArray slaveFaulted =
        R"({"crates": [{"serial": "C", "slots": [{"slot": 1}, {"slot": 2, "faults": {"open": "always"}}]}]})";
    const QByteArray slaveTooOld = R"({"crates": [{"serial": "C", "slots": [{"slot": 1}, {"slot": 3, "version": 23}]}]})";
    const QString uses = QStringLiteral("Тест использует выход %1 дополнительного модуля VMK70, а ");

    QTest::newRow("UR, no second module") << masterOnly << "UR" << false << uses.arg("UR") + "в крейте его нет";
    QTest::newRow("UT, the slave's slot faulted") << slaveFaulted << "UT" << false
                                                  << uses.arg("UT") + "модуль в слоте 2 не открылся";
    QTest::newRow("US, the slave's version below 24")
        << slaveTooOld << "US" << false << uses.arg("US") + "модуль в слоте 3 не подходит: версия 23, нужна не ниже 24";
    // Refused before the recording is opened: the file does not even exist.
    QTest::newRow("COMTRADE channel for UR, no second module") << masterOnly << "UR" << true
                                                               << uses.arg("UR") + "в крейте его нет";
    QTest::newRow("UA on the master alone plays") << masterOnly << "UA" << false << "";
    QTest::newRow("I0 beside a faulted slave plays") << slaveFaulted << "I0" << false << "";
}

void TestEngine::runNeedingAnAbsentSlaveIsRefused()
{
    QFETCH(QByteArray, crates);
    QFETCH(QString, output);
    QFETCH(bool, comtrade);
    QFETCH(QString, message);

    OutputSignal signal = OutputSignal::CurrentA;
    for (const SignalAssignment& assignment : kSignalAssignments) {
        if (output == QLatin1String(assignment.name))
            signal = assignment.signal;
    }
    Test test(QByteArray("t"));
    if (comtrade) {
        ComtradeSignal recording;
        recording.fileName = "/nonexistent/rec.cfg";
        recording.channel(OutputSignal::CurrentA) = "IA";
        recording.channel(signal) = "U";
        test.setComtrade(recording);
    } else {
        ManualStep step = currentStep(2000, 0.5f);
        step.setRms(signal, 10);
        test.addStep(step);
    }
    Project project = projectWith(test);

    SimBench bench(crates);
    QVERIFY(bench.ok());
    useServer(bench);
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    QVERIFY(rig.engine->masterAvailable());
    QVERIFY(!rig.engine->allChannelsAvailable());
    runToEnd(rig);

    if (message.isEmpty()) {
        QVERIFY2(rig.recorder.errors().isEmpty(), qPrintable(rig.recorder.errors().join("; ")));
        QCOMPARE(rig.recorder.recordedSteps(), QList<int>{0});
        QCOMPARE(bench.control().moduleStatus("C", 1).value("run").toInt(), 1);
        return;
    }
    QCOMPARE(rig.recorder.errors(), QStringList{message});
    QCOMPARE(rig.recorder.progress(), (Progress{{-1, 0}}));
    QVERIFY(rig.recorder.recordedSteps().isEmpty());
    const QJsonObject master = bench.control().moduleStatus("C", 1);
    QCOMPARE(master.value("run").toInt(), 0);
    QCOMPARE(master.value("playedSamples").toInt(), 0);
    QCOMPARE(master.value("sendCalls").toInt(), 0);
}

void TestEngine::bounceAndDebounce_data()
{
    QTest::addColumn<double>("ignoreTime");
    QTest::addColumn<int>("records");
    // After every change the device shows the new level for 2 ms, the old one for 1 ms, then
    // the new one for good.
    QTest::newRow("debounced") << 0.03 << 2;
    QTest::newRow("every bounce") << 0.0 << 4;
}

void TestEngine::bounceAndDebounce()
{
    QFETCH(double, ignoreTime);
    QFETCH(int, records);

    SimBench bench(kBouncingBench);
    QVERIFY(bench.ok());
    useServer(bench);
    Project project = projectWith(manualTest({currentStep(2000, 1.0f)}));
    EngineConfig config;
    config.blockStateIgnoreTime = ignoreTime;
    EngineRig rig(&project, config);
    QVERIFY(discover(rig));
    runToEnd(rig);
    QVERIFY(rig.recorder.errors().isEmpty());
    const ManualStep& step = *project.tests[0].step(0);
    QCOMPARE(step.blockStatesCount, records);
    QCOMPARE(step.blockStates[records - 1].state, true);
    if (records == 4) {
        QCOMPARE(step.blockStates[2].state, false);
        QVERIFY(qAbs(step.blockStates[2].time - step.blockStates[1].time - 0.002f) < 1e-5f);
        QVERIFY(qAbs(step.blockStates[3].time - step.blockStates[2].time - 0.001f) < 1e-5f);
        // 2 ms and 1 ms at 48 kHz.
        QCOMPARE(step.blockStates[2].sample - step.blockStates[1].sample, qint64(96));
        QCOMPARE(step.blockStates[3].sample - step.blockStates[2].sample, qint64(48));
    }
}

// A fault that ends on the trip of a contact that bounces (1 for 2 ms, 0 for 1 ms, then 1): the
// step ends its delay after the contact's first touch, which the bounce does not undo, while
// its records keep the debounce rule and hold the trip where the contact settled, 144 samples
// after the touch. A debounce longer than the time the end takes to play has the change
// confirmed from the input after the step's end, and still recorded with the step (the step
// after it holds the device tripped, so that the contact stays closed for longer than that).
void TestEngine::stepEndsOnTheFirstTouchOfABouncingContact_data()
{
    QTest::addColumn<double>("ignoreTime");
    QTest::addColumn<double>("triggerDelay");

    QTest::newRow("80 ms after the touch") << 0.03 << 0.08;
    QTest::newRow("confirmed after the end") << 0.1 << 0.0;
}

void TestEngine::stepEndsOnTheFirstTouchOfABouncingContact()
{
    QFETCH(double, ignoreTime);
    QFETCH(double, triggerDelay);

    QTemporaryDir records;
    SimBench bench(kBouncingBench, records.path().toStdString());
    QVERIFY(bench.ok());
    useServer(bench);
    ManualStep fault = endingOnContact(currentStep(2000, 1.0f), ExpectedChange::Trip);
    fault.triggerDelay = triggerDelay;
    Project project = projectWith(manualTest({fault, currentStep(2000, 0.3f, 90)}));
    EngineConfig config;
    config.blockStateIgnoreTime = ignoreTime;
    EngineRig rig(&project, config);
    QVERIFY(discover(rig));
    runToEnd(rig);
    QVERIFY2(rig.recorder.errors().isEmpty(), qPrintable(rig.recorder.errors().join("; ")));
    QCOMPARE(rig.recorder.recordedSteps(), (QList<int>{0, 1}));
    ComtradeFile recording;
    QString error;
    QVERIFY2(readMasterRecording(records.path(), recording, error), qPrintable(error));
    const long long touch = std::find(recording.contact.begin(), recording.contact.end(), 1) - recording.contact.begin();
    QVERIFY(touch < recording.samples);
    QCOMPARE(recording.contact[size_t(touch + 96)], 0);
    QCOMPARE(recording.contact[size_t(touch + 144)], 1);

    const ManualStep& played = *project.tests[0].step(0);
    const long long end = std::llround(played.playedDuration * 48000.0);
    if (triggerDelay > 0.0)
        QCOMPARE(end - touch, std::llround(triggerDelay * 48000.0));
    else
        QVERIFY2(end - touch <= 2880 + 1, qPrintable(QStringLiteral("%1 samples after the touch").arg(end - touch)));
    QVERIFY(end - touch < std::llround(ignoreTime * 48000.0) || triggerDelay > 0.0);
    QCOMPARE(played.blockStatesCount, 2);
    QCOMPARE(played.blockStates[0].state, false);
    QCOMPARE(played.blockStates[1].state, true);
    QCOMPARE(played.blockStates[1].sample, qint64(touch + 144));
    // The next step begins with the contact tripped and keeps it so.
    QCOMPARE(project.tests[0].step(1)->blockStatesCount, 1);
    QCOMPARE(project.tests[0].step(1)->blockStates[0].state, true);
}

void TestEngine::comtradeRunRecordsFromTheStartOfTheRecording()
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("fault"));
    writeRecording(base, 0.5, 2.5, 2000.0);
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    Project project = comtradeProject(base + QStringLiteral(".cfg"));
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    runToEnd(rig);
    QVERIFY2(rig.recorder.errors().isEmpty(), qPrintable(rig.recorder.errors().join("; ")));
    // 2.5 s of recording, 120000 samples: 4 % per 100-ms block, 100 % only once the whole
    // recording has played and its records have come.
    Progress progress;
    QList<EngineRecorder::RunTime> times;
    for (int n = 0; n <= 25; ++n) {
        progress.append({0, 4 * n});
        times.append({100 * n, 2500, false});
    }
    progress.append({-1, 0});
    QCOMPARE(rig.recorder.progress(), progress);
    QCOMPARE(rig.recorder.times(), times);
    QVERIFY(lastRecordsBeforeFull(rig.recorder));
    // The check went through the whole recording before it played.
    QVERIFY(!rig.recorder.checkProgress.isEmpty());
    QCOMPARE(rig.recorder.checkProgress.last(), 100);

    const ComtradeSignal& signal = *project.tests[0].comtrade();
    QCOMPARE(signal.blockStatesCount, 2);
    QCOMPARE(signal.blockStates[0].state, false);
    QCOMPARE(signal.blockStates[1].state, true);
    // The fault starts 0.5 s into the recording; the device operates 100 ms later.
    QVERIFY2(signal.blockStates[1].time > 0.6f && signal.blockStates[1].time < 0.63f,
             qPrintable(QString::number(signal.blockStates[1].time)));
}

void TestEngine::comtradeStretchPlays()
{
    // The same fault recording played from 0.4 s to 1.4 s: 1 s, 48000 samples; the fault comes
    // 0.1 s into the stretch and the device operates 100 ms later, counted from the stretch.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("fault"));
    writeRecording(base, 0.5, 2.5, 2000.0);
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    Project project = comtradeProject(base + QStringLiteral(".cfg"));
    project.tests[0].comtrade()->playFrom = 0.4;
    project.tests[0].comtrade()->playTo = 1.4;
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    runToEnd(rig);
    QVERIFY2(rig.recorder.errors().isEmpty(), qPrintable(rig.recorder.errors().join("; ")));
    QCOMPARE(rig.recorder.times().last(), (EngineRecorder::RunTime{1000, 1000, false}));
    const ComtradeSignal& signal = *project.tests[0].comtrade();
    QCOMPARE(signal.blockStatesCount, 2);
    QCOMPARE(signal.blockStates[1].state, true);
    QVERIFY2(signal.blockStates[1].time > 0.2f && signal.blockStates[1].time < 0.23f,
             qPrintable(QString::number(signal.blockStates[1].time)));
}

void TestEngine::stopDuringTheRecordingCheck()
{
    // 200 s at 10 kHz: its check takes long enough to be stopped once it has reported.
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("long"));
    {
        QFile cfg(base + QStringLiteral(".cfg"));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write("bench,recorder,1999\n1,1A,0D\n1,IA,A,,A,1.0,0,0,-99999,99999,1,1,P\n50\n1\n10000,2000000\n"
                  "01/01/2024,00:00:00.000000\n01/01/2024,00:00:00.000000\nASCII\n1\n");
        QFile dat(base + QStringLiteral(".dat"));
        QVERIFY(dat.open(QIODevice::WriteOnly));
        QByteArray text;
        for (int n = 0; n < 2000000; ++n) {
            text += QByteArray::number(n + 1) + "," + QByteArray::number(qint64(n) * 100) + ",0.5\n";
            if (text.size() > (1 << 20)) {
                dat.write(text);
                text.clear();
            }
        }
        dat.write(text);
    }
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    Project project = comtradeProject(base + QStringLiteral(".cfg"));
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    QVERIFY(rig.engine->startTest());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.recorder.checkProgress.isEmpty(), kWaitMs);
    rig.engine->requestStop();
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.runEnded(), kWaitMs);
    // Stopped before it played: no failure, no progress of the playing, no records.
    QVERIFY(rig.recorder.checkProgress.last() < 100);
    QVERIFY(rig.recorder.errors().isEmpty());
    QCOMPARE(rig.recorder.progress(), (QList<QPair<int, int>>{{-1, 0}}));
    QCOMPARE(project.tests[0].comtrade()->blockStatesCount, 0);
}

void TestEngine::comtradeFailures_data()
{
    QTest::addColumn<QString>("fileName"); // relative to the test's folder
    QTest::addColumn<double>("amperes");
    QTest::addColumn<QString>("rates");
    QTest::addColumn<bool>("withData");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("details"); // the reader's reason, %1 the test's folder; none where it read the recording

    const QString oneRate = QStringLiteral("1\n1200,%1\n");
    QTest::newRow("no configuration") << "missing.cfg" << 100.0 << oneRate << true
                                      << "Не найден файл конфигурации COMTRADE" << "%1/missing.cfg: No such file or directory";
    QTest::newRow("no data") << "rec.cfg" << 100.0 << oneRate << false << "Не найден файл данных COMTRADE"
                             << "%1/rec.dat: No such file or directory";
    QTest::newRow("rate above 1 GHz") << "rec.cfg" << 100.0 << QStringLiteral("1\n2e9,%1\n") << true
                                      << "Недопустимая частота дискретизации COMTRADE" << "the sample rate 2e+09 Hz is above 1 GHz";
    // Refused by name before anything is conditioned.
    QTest::newRow("no samples stated") << "rec.cfg" << 100.0 << QStringLiteral("1\n1200,0\n") << true
                                       << "COMTRADE: В записи нет отсчётов для воспроизведения" << QString();
    // Said as what it is, with the configuration's own reason, not as a failed start.
    QTest::newRow("configuration unreadable") << "rec.cfg" << 100.0 << QStringLiteral("x\n") << true
                                              << "Конфигурация COMTRADE не прочитана" << "configuration line 5: Invalid nrates: x";
    QTest::newRow("out of range") << "rec.cfg" << 30000.0 << oneRate << true
                                  << "COMTRADE: Значения выходят за границы диапазона (IA)" << QString();
}

void TestEngine::comtradeFailures()
{
    QFETCH(QString, fileName);
    QFETCH(double, amperes);
    QFETCH(QString, rates);
    QFETCH(bool, withData);
    QFETCH(QString, message);
    QFETCH(QString, details);

    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("rec"));
    writeRecording(base, 0.0, 1.0, amperes, qPrintable(rates));
    if (!withData)
        QFile::remove(base + QStringLiteral(".dat"));
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    Project project = comtradeProject(dir.filePath(fileName));
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    runToEnd(rig);
    // The range refusal goes on below its first line with each output's peak
    // (tst_comtradeconditioning holds those lines).
    QCOMPARE(rig.recorder.messages().size(), 1);
    QCOMPARE(rig.recorder.messages()[0].section(QLatin1Char('\n'), 0, 0), message);
    QCOMPARE(rig.recorder.errors().size(), 1);
    QCOMPARE(rig.recorder.errors()[0].section(QLatin1Char('\n'), 0, 0), details.isEmpty() ? message : details.arg(dir.path()));
    QCOMPARE(rig.recorder.progress(), (QList<QPair<int, int>>{{-1, 0}}));
    QCOMPARE(project.tests[0].comtrade()->blockStatesCount, 0);
}

QTEST_GUILESS_MAIN(TestEngine)
// The engine searches where its caller tells it; VMK_SERVER, the libraries' override, still
// wins over that.
void TestEngine::serverComesFromTheCaller_data()
{
    QTest::addColumn<bool>("configured"); // the configuration names the bench's port
    QTest::addColumn<bool>("overridden"); // VMK_SERVER names it

    QTest::newRow("the configured address") << true << false;
    QTest::newRow("VMK_SERVER over an address where nothing listens") << false << true;
}

void TestEngine::serverComesFromTheCaller()
{
    QFETCH(bool, configured);
    QFETCH(bool, overridden);

    int freePort = 0;
    {
        SimBench gone;
        freePort = gone.port();
    }
    SimBench bench;
    QVERIFY(bench.ok());
    if (overridden)
        useServer(bench);
    else
        qunsetenv("VMK_SERVER");
    EngineConfig config = EngineRig::defaultConfig();
    config.serverHost = "127.0.0.1";
    config.serverPort = configured ? bench.port() : freePort;
    Project project = projectWith(manualTest({currentStep(0, 0.5f)}));
    EngineRig rig(&project, config);
    QVERIFY(discover(rig));
    QCOMPARE(rig.recorder.crateSerial, QString::fromLatin1(kDefaultCrate));
    QVERIFY(rig.engine->masterAvailable());
    runToEnd(rig);
    QVERIFY2(rig.recorder.errors().isEmpty(), qPrintable(rig.recorder.errors().join("; ")));
    QCOMPARE(project.tests[0].step(0)->blockStatesCount, 1);
}

// A search goes from Idle to Searching and back; a run from Idle through Queued (asked for),
// Configuring and Playing back to Idle, and reads Playing from another thread while it plays.
void TestEngine::runStateThroughASearchAndARun()
{
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    Project project = projectWith(manualTest({currentStep(0, 1.5f)}));
    EngineRig rig(&project);
    QCOMPARE(rig.engine->runState(), Engine::RunState::Idle);
    QVERIFY(discover(rig));
    QTRY_COMPARE_WITH_TIMEOUT(rig.recorder.states, (States{Engine::RunState::Searching, Engine::RunState::Idle}),
                              kWaitMs);
    QCOMPARE(rig.engine->runState(), Engine::RunState::Idle);

    rig.recorder.states.clear();
    QVERIFY(rig.engine->startTest());
    QVERIFY(rig.engine->isRunning());
    QVERIFY(!rig.engine->startTest()); // one run at a time
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.progress().contains({0, 0}), kWaitMs);
    QCOMPARE(rig.engine->runState(), Engine::RunState::Playing);
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.runEnded(), kWaitMs);
    QCOMPARE(rig.engine->runState(), Engine::RunState::Idle);
    QVERIFY(!rig.engine->isRunning());
    QCOMPARE(rig.recorder.states, (States{Engine::RunState::Queued, Engine::RunState::Configuring,
                                          Engine::RunState::Playing, Engine::RunState::Idle}));
    QVERIFY(rig.recorder.errors().isEmpty());
}

// A run refused by its checks never plays; one that fails while playing ends from Playing. Both
// end Idle, after their error, and the next run may start.
void TestEngine::runStateOfAFailedRun_data()
{
    QTest::addColumn<QByteArray>("crates");
    QTest::addColumn<int>("currentA");
    QTest::addColumn<QString>("message");
    QTest::addColumn<States>("states");

    QTest::newRow("refused by the checks")
        << QByteArray() << 31500 << "Значения выходят за границы диапазона (IA)"
        << States{Engine::RunState::Queued, Engine::RunState::Configuring, Engine::RunState::Idle};
    QTest::newRow("input stalls while playing")
        << QByteArray(R"({"crates": [{"serial": "C", "slots": [{"slot": 1, "faults": {"inputStallAfterWords": 1000}}]}]})")
        << 0 << "Input data not ready"
        << States{Engine::RunState::Queued, Engine::RunState::Configuring, Engine::RunState::Playing,
                  Engine::RunState::Idle};
}

void TestEngine::runStateOfAFailedRun()
{
    QFETCH(QByteArray, crates);
    QFETCH(int, currentA);
    QFETCH(QString, message);
    QFETCH(States, states);

    SimBench bench(crates);
    QVERIFY(bench.ok());
    useServer(bench);
    Project project = projectWith(manualTest({currentStep(currentA, 3.0f)}));
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    rig.recorder.states.clear();
    runToEnd(rig);
    QCOMPARE(rig.recorder.errors(), QStringList{message});
    QCOMPARE(rig.recorder.states, states);
    QCOMPARE(rig.engine->runState(), Engine::RunState::Idle);
    QVERIFY(rig.engine->startTest());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.engine->isRunning(), kWaitMs);
}

// stopAndWait blocks until the run has ended: when it returns the engine is Idle, the modules
// no longer play, and the stopped step's records are on their way; the end of the run is still
// reported after them.
void TestEngine::stopAndWaitReturnsOnceTheRunHasEnded()
{
    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    Project project = projectWith(manualTest({currentStep(0, 5.0f), currentStep(0, 1.0f)}));
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    rig.recorder.states.clear();
    QVERIFY(rig.engine->startTest());
    QVERIFY(waitForPlayback(rig, 500));
    QVERIFY(bench.control().moduleStatus(kDefaultCrate, 1).value("running").toBool());
    rig.engine->stopAndWait();
    QCOMPARE(rig.engine->runState(), Engine::RunState::Idle);
    QVERIFY(!rig.engine->isRunning());
    QVERIFY(!bench.control().moduleStatus(kDefaultCrate, 1).value("running").toBool());
    QVERIFY(!bench.control().moduleStatus(kDefaultCrate, 2).value("running").toBool());

    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.runEnded(), kWaitMs);
    QCOMPARE(rig.recorder.states, (States{Engine::RunState::Queued, Engine::RunState::Configuring,
                                          Engine::RunState::Playing, Engine::RunState::Stopping,
                                          Engine::RunState::Idle}));
    QVERIFY(rig.recorder.errors().isEmpty());
    QCOMPARE(rig.recorder.recordedSteps(), QList<int>{0});
    QCOMPARE(project.tests[0].step(0)->blockStatesCount, 1);
    QCOMPARE(project.tests[0].step(1)->blockStatesCount, 0);
    // Nothing is left to wait for.
    rig.engine->stopAndWait();
    QCOMPARE(rig.engine->runState(), Engine::RunState::Idle);
}

// During a search there is no run to stop: a stop changes nothing and the search ends as ever.
// A run asked for during the search and stopped before its turn plays nothing: it still
// reports its start and its end, and neither module was sent anything.
void TestEngine::stopDuringASearch_data()
{
    QTest::addColumn<bool>("runAskedFor");
    QTest::addColumn<States>("states");

    QTest::newRow("no run asked for") << false << States{Engine::RunState::Searching, Engine::RunState::Idle};
    QTest::newRow("a run waits for the search")
        << true
        << States{Engine::RunState::Searching, Engine::RunState::Queued, Engine::RunState::Stopping,
                  Engine::RunState::Idle};
}

void TestEngine::stopDuringASearch()
{
    QFETCH(bool, runAskedFor);
    QFETCH(States, states);

    SimBench bench;
    QVERIFY(bench.ok());
    useServer(bench);
    Project project = projectWith(manualTest({currentStep(0, 1.0f)}));
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    rig.recorder.states.clear();

    // The master fails its first open: the search resets it and waits 250 ms before trying again.
    vmksim::ModuleFaults reset;
    reset.open = vmksim::OpenFault::UntilReset;
    QVERIFY(bench.control().setModuleFaults(kDefaultCrate, 1, reset));
    const int reports = rig.recorder.reports.size();
    rig.refresh();
    QVERIFY(QTest::qWaitFor([&]() { return !bench.control().moduleStatus(kDefaultCrate, 1).value("open").toBool(); },
                            kWaitMs));
    if (runAskedFor)
        QVERIFY(rig.engine->startTest());
    rig.engine->stopAndWait();
    QVERIFY(!rig.engine->isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(rig.recorder.reports.size(), reports + 1, kWaitMs);
    QCOMPARE(rig.recorder.reports.last().outcome, HardwareReport::Outcome::MasterAndSlave);
    if (runAskedFor)
        QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.runEnded(), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(rig.recorder.states, states, kWaitMs);
    QCOMPARE(rig.engine->runState(), Engine::RunState::Idle);
    QVERIFY(rig.recorder.errors().isEmpty());
    if (runAskedFor) {
        QCOMPARE(rig.recorder.events.first().kind, EngineRecorder::Event::Started);
        QCOMPARE(rig.recorder.progress(), (Progress{{-1, 0}}));
        QVERIFY(rig.recorder.recordedSteps().isEmpty());
    }
    for (int slot : {1, 2})
        QCOMPARE(bench.control().moduleStatus(kDefaultCrate, slot).value("sendCalls").toInt(), 0);
}

#include "tst_engine.moc"
