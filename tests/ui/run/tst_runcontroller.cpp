// When a test may be started and stopped, the hardware status line and the run state, driven
// without a window: from made-up engine reports, and through whole runs against the simulated
// crate served from this process.

#include "platform/sim/benchconfig.h"
#include "platform/sim/crateserver.h"
#include "platform/vmkapi/vmkapi.h"
#include "model/stepverdict.h"
#include "model/testverdict.h"
#include "ui/run/runcontroller.h"
#include "tests/common/bouncingbench.h"

#include <QSignalSpy>
#include <QtTest>

#include <QRegularExpression>

#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(Project)

namespace {

constexpr int kRunTimeoutMs = 60000;
// Nobody serves this port: the engine finds no crate unless a test starts one.
const char* const kNobody = "127.0.0.1:1";
const char* const kTwoModules =
    "Найден крейт SIM-CRATE-01 с модулями VMK70 SIM-VMK70-01 (основной) и SIM-VMK70-02 (дополнительный)";

Test manualTestOf(float seconds, qint32 currentA, int records = 0)
{
    ManualStep step;
    step.currentARms = currentA;
    step.timeout = seconds;
    for (int k = 0; k < records; ++k)
        step.addBlockState({0.1f * static_cast<float>(k), k % 2 == 0});
    Test test(QByteArray("t"));
    test.addStep(step);
    return test;
}

Test comtradeTestOf(int records)
{
    ComtradeSignal signal;
    signal.fileName = "rec.cfg";
    for (int k = 0; k < records; ++k)
        signal.addBlockState({0.5f * static_cast<float>(k), true});
    Test test(QByteArray("c"));
    test.setComtrade(signal);
    return test;
}

QString lastText(const QSignalSpy& spy)
{
    return spy.isEmpty() ? QString() : spy.last().at(0).toString();
}

vmksim::BenchSpec benchOf(const QByteArray& json)
{
    vmksim::BenchSpec bench = vmksim::defaultBench();
    QString error;
    if (!json.isEmpty() && !vmksim::parseBench(json, bench, error))
        qFatal("bench: %s", qPrintable(error));
    return bench;
}

// The simulated bench (the default one unless a crate file is given) on a free loopback port,
// the libraries pointed at it.
class SimulatedCrate {
public:
    explicit SimulatedCrate(const QByteArray& crateFile = QByteArray()) : server(benchOf(crateFile))
    {
        started = server.start("127.0.0.1", 0, error);
        qputenv("VMK_SERVER", QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1());
    }
    ~SimulatedCrate() { qputenv("VMK_SERVER", kNobody); }
    bool isRunning() const { return started; }
    std::string error;

private:
    vmksim::CrateServer server;
    bool started = false;
};

// The status line while the link to SIM-CRATE-01 is lost: what the last search found, if any, and
// the time of the next.
const QRegularExpression kLinkLost(QStringLiteral(
    "^Связь с крейтом SIM-CRATE-01 потеряна( \\([^)]+\\))?\\. Следующий поиск в \\d\\d:\\d\\d:\\d\\d$"));

// The default bench, served from this process on a port that stays the same when the server is
// stopped and started again, as a crate server restarted at the bench.
class RestartableCrate {
public:
    RestartableCrate() { start(0); }
    ~RestartableCrate() { qputenv("VMK_SERVER", kNobody); }
    bool start(int port)
    {
        server = std::make_unique<vmksim::CrateServer>(vmksim::defaultBench());
        if (!server->start("127.0.0.1", port, error))
            return false;
        mPort = server->port();
        qputenv("VMK_SERVER", QStringLiteral("127.0.0.1:%1").arg(mPort).toLatin1());
        return true;
    }
    bool restart() { return start(mPort); }
    void stop() { server.reset(); }
    int port() const { return mPort; }
    std::string error;

private:
    std::unique_ptr<vmksim::CrateServer> server;
    int mPort = 0;
};

} // namespace

class TestRunController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void firstTestPlayable_data();
    void firstTestPlayable();
    void hardwareStatus_data();
    void hardwareStatus();
    void failedSearchIsShown_data();
    void failedSearchIsShown();
    void runStateFollowsTheEngine();
    void nothingStartsWithoutAMaster();
    void runAgainstTheSimulatedCrate();
    void stopEndsTheRun();
    void earlierResultsStayWhenNothingPlays();
    void stoppedRunIsMarkedWhereItEnded();
    void debounceReachesTheRun_data();
    void debounceReachesTheRun();
    void lostCrateIsFoundAgain_data();
    void lostCrateIsFoundAgain();
    void runAskedForWhileTheCrateIsAway();
    void crateLostDuringARun();
};

void TestRunController::initTestCase()
{
    qputenv("VMK_SERVER", kNobody);
}

void TestRunController::firstTestPlayable_data()
{
    QTest::addColumn<Project>("project");
    QTest::addColumn<bool>("playable");

    Project none;
    QTest::newRow("no tests") << none << false;
    Project manual;
    manual.tests = {manualTestOf(1.0f, 0), Test(QByteArray("n"))};
    // Steps count, whatever they hold.
    QTest::newRow("first test manual") << manual << true;
    Project comtrade;
    comtrade.tests = {comtradeTestOf(0)};
    QTest::newRow("first test COMTRADE") << comtrade << true;
    Project later;
    later.tests = {Test(QByteArray("n")), manualTestOf(1.0f, 100)};
    later.activeTestIndex = 1;
    QTest::newRow("only a later test, active") << later << false;
}

void TestRunController::firstTestPlayable()
{
    QFETCH(Project, project);
    QFETCH(bool, playable);
    QCOMPARE(RunController::firstTestPlayable(project), playable);
}

void TestRunController::hardwareStatus_data()
{
    QTest::addColumn<bool>("playable");
    QTest::addColumn<QString>("crate");
    QTest::addColumn<QString>("master");
    QTest::addColumn<QString>("slave");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("runEnabled"); // -1: left as it was

    QTest::newRow("two modules") << true << "0042" << "M-101" << "S-202"
                                 << "Найден крейт 0042 с модулями VMK70 M-101 (основной) и S-202 (дополнительный)" << 1;
    QTest::newRow("one module") << true << "0042" << "M-101" << ""
                                << "Найден крейт 0042 с одним модулем VMK70 M-101" << 1;
    QTest::newRow("first test without a signal") << false << "0042" << "M-101" << ""
                                                 << "Найден крейт 0042 с одним модулем VMK70 M-101" << 0;
    // Nothing can play without a master module, and a Run left enabled would start nothing.
    QTest::newRow("no modules") << true << "0042" << "" << "" << "Найден крейт 0042 без модулей VMK70" << 0;
    QTest::newRow("no crate") << true << "" << "M-101" << "" << "Крейт не найден" << -1;
}

void TestRunController::hardwareStatus()
{
    QFETCH(bool, playable);
    QFETCH(QString, crate);
    QFETCH(QString, master);
    QFETCH(QString, slave);
    QFETCH(QString, text);
    QFETCH(int, runEnabled);
    Project project;
    project.tests.push_back(playable ? manualTestOf(1.0f, 100) : Test(QByteArray("n")));
    RunController run(&project);
    QSignalSpy texts(&run, &RunController::statusTextChanged);
    QSignalSpy runs(&run, &RunController::runEnabledChanged);

    run.onReadyCrate(crate, Engine::Slot{master.isEmpty() ? 0 : 1, QStringLiteral("VMK70"), master},
                     Engine::Slot{slave.isEmpty() ? 0 : 2, QStringLiteral("VMK70"), slave});
    QCOMPARE(texts.count(), 1);
    QCOMPARE(lastText(texts), text);
    if (runEnabled < 0) {
        QCOMPARE(runs.count(), 0);
        return;
    }
    QCOMPARE(runs.count(), 1);
    QCOMPARE(runs.last().at(0).toBool(), runEnabled == 1);
    QCOMPARE(run.runEnabled(), runEnabled == 1);
}

void TestRunController::failedSearchIsShown_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    QTest::newRow("server silent") << int(HardwareReport::Outcome::ServerUnreachable) << "Сервер крейтов не отвечает";
    QTest::newRow("no crate list") << int(HardwareReport::Outcome::CrateListUnreadable)
                                   << "Сервер крейтов не выдал список крейтов";
    QTest::newRow("crate refused") << int(HardwareReport::Outcome::CrateRefused) << "Крейт 0042 не открывается";
    QTest::newRow("modules refused") << int(HardwareReport::Outcome::ModulesUnusable)
                                     << "Найден крейт 0042 с неисправными модулями VMK70";
}

// A search that finds no usable modules after one that did: the status line says why, Run is
// refused, and the bench of the earlier search is no longer named.
void TestRunController::failedSearchIsShown()
{
    QFETCH(int, outcome);
    QFETCH(QString, text);
    Project project;
    project.tests.push_back(manualTestOf(1.0f, 100));
    RunController run(&project);
    run.onReadyCrate(QStringLiteral("0042"), Engine::Slot{1, QStringLiteral("VMK70"), QStringLiteral("M-101")},
                     Engine::Slot{2, QStringLiteral("VMK70"), QStringLiteral("S-202")});
    QVERIFY(run.runEnabled());
    QSignalSpy texts(&run, &RunController::statusTextChanged);

    HardwareReport report;
    report.outcome = HardwareReport::Outcome(outcome);
    report.crateSerial = QStringLiteral("0042");
    run.onHardwareReport(report);
    QCOMPARE(texts.count(), 1);
    QCOMPARE(lastText(texts), text);
    QVERIFY(!run.runEnabled());
    QCOMPARE(run.crateSerial(), QString());
    QCOMPARE(run.masterSerial(), QString());
    QCOMPARE(run.slaveSerial(), QString());
}

void TestRunController::runStateFollowsTheEngine()
{
    Project project;
    RunController run(&project);
    QSignalSpy states(&run, &RunController::runStateChanged);
    QSignalSpy runs(&run, &RunController::runEnabledChanged);
    QSignalSpy stops(&run, &RunController::stopEnabledChanged);
    QSignalSpy progress(&run, &RunController::testProgress);
    QSignalSpy errors(&run, &RunController::testError);
    QSignalSpy times(&run, &RunController::runTimeChanged);
    QSignalSpy playing(&run, &RunController::stepPlaying);

    run.enterRunState();
    QVERIFY(run.isRunning());
    QVERIFY(!run.runEnabled());
    QCOMPARE(states.count(), 1);
    QCOMPARE(states.last().at(0).toBool(), true);

    run.onTestStarted();
    QVERIFY(run.stopEnabled());
    // A recording's check before it plays shows in the same place as the time played.
    run.onRecordingCheck(42);
    QCOMPARE(lastText(times), QStringLiteral("Проверка записи: 42 %"));
    run.onTestProgress(1, 40);
    QVERIFY(run.isRunning());
    QCOMPARE(progress.last(), (QList<QVariant>{1, 40}));
    run.onTestTime(12345, 65000, true);
    QCOMPARE(lastText(times), QStringLiteral("Время теста: 0:12.3 / до 1:05.0"));
    // A step is announced once, as it begins, however often its progress moves.
    run.onTestProgress(1, 45);
    run.onTestProgress(2, 50);
    run.onTestProgress(2, 51);
    QCOMPARE(playing, (QList<QList<QVariant>>{{1}, {2}}));
    run.onTestError(QStringLiteral("Not enough performance"));
    QCOMPARE(errors.count(), 1);
    QVERIFY2(run.isRunning(), "an error leaves the run state only with the last progress report");

    // The last progress report ends the run state, after the progress is shown, and clears the
    // time.
    run.onTestProgress(-1, 0);
    QCOMPARE(progress.last(), (QList<QVariant>{-1, 0}));
    QCOMPARE(times.count(), 3);
    QCOMPARE(lastText(times), QString());
    QVERIFY(!run.isRunning());
    QCOMPARE(states.count(), 2);
    QCOMPARE(states.last().at(0).toBool(), false);
    QVERIFY(run.runEnabled());
    QVERIFY(!run.stopEnabled());
    QCOMPARE(stops.last().at(0).toBool(), false);
    QCOMPARE(runs.last().at(0).toBool(), true);

    // The next run announces its steps afresh.
    run.enterRunState();
    run.onTestStarted();
    run.onTestProgress(2, 0);
    QCOMPARE(playing.last(), (QList<QVariant>{2}));
    QCOMPARE(playing.count(), 3);
    run.onTestProgress(-1, 0);
}

void TestRunController::nothingStartsWithoutAMaster()
{
    Project project;
    project.tests = {manualTestOf(1.0f, 100, 2), comtradeTestOf(0), Test(QByteArray("n"))};
    RunController run(&project);
    QSignalSpy runs(&run, &RunController::runEnabledChanged);
    QSignalSpy states(&run, &RunController::runStateChanged);

    for (const Test& test : project.tests)
        QVERIFY(run.startFor(&test) == RunController::Start::Nothing);
    QVERIFY(run.startFor(nullptr) == RunController::Start::Nothing);
    run.signalAdded();
    run.projectReplaced();
    QCOMPARE(runs.count(), 0);
    // Started all the same, the engine plays nothing and the run state is left at once; the
    // earlier results stay.
    const Project before = project;
    run.start();
    QCOMPARE(states.count(), 2);
    QVERIFY(!run.isRunning());
    QVERIFY(project == before);
}

void TestRunController::runAgainstTheSimulatedCrate()
{
    SimulatedCrate crate;
    QVERIFY2(crate.isRunning(), crate.error.c_str());
    // 2000 A trips the simulated device, a quiet second lets it drop out.
    Test played = manualTestOf(2.0f, 2000);
    ManualStep quiet;
    played.addStep(quiet);
    Project project;
    project.tests = {played, Test(QByteArray("n"))};
    project.activeTestIndex = 0;
    RunController run(&project);
    QSignalSpy texts(&run, &RunController::statusTextChanged);
    QSignalSpy states(&run, &RunController::runStateChanged);
    QSignalSpy started(&run, &RunController::testStarted);
    QSignalSpy progress(&run, &RunController::testProgress);
    QSignalSpy errors(&run, &RunController::testError);
    QSignalSpy times(&run, &RunController::runTimeChanged);
    QSignalSpy finished(&run, &RunController::runFinished);

    run.startEngine();
    QTRY_COMPARE_WITH_TIMEOUT(lastText(texts), QString::fromUtf8(kTwoModules), kRunTimeoutMs);
    QVERIFY(run.runEnabled());
    // What the report names as the bench.
    QCOMPARE(run.crateSerial(), QStringLiteral("SIM-CRATE-01"));
    QCOMPARE(run.masterSerial(), QStringLiteral("SIM-VMK70-01"));
    QCOMPARE(run.slaveSerial(), QStringLiteral("SIM-VMK70-02"));
    Test& test = project.tests[0];
    QVERIFY(run.startFor(&test) == RunController::Start::Go);
    QVERIFY(run.startFor(&project.tests[1]) == RunController::Start::Nothing);

    run.start();
    QVERIFY(run.isRunning());
    QVERIFY(!run.runEnabled());
    // While the engine plays (three seconds), a report changes nothing but for a lost crate.
    QTRY_VERIFY_WITH_TIMEOUT(run.stopEnabled(), kRunTimeoutMs);
    QVERIFY(run.isEngineRunning());
    const int before = texts.count();
    run.onReadyCrate(QStringLiteral("SIM-CRATE-01"), Engine::Slot(), Engine::Slot());
    QCOMPARE(texts.count(), before);
    QVERIFY(!run.runEnabled());
    run.onReadyCrate(QString(), Engine::Slot(), Engine::Slot());
    QCOMPARE(lastText(texts), QStringLiteral("Крейт не найден"));
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), kRunTimeoutMs);

    QCOMPARE(errors.count(), 0);
    QCOMPARE(started.count(), 1);
    QCOMPARE(states.count(), 2);
    QCOMPARE(progress.last(), (QList<QVariant>{-1, 0}));
    // 3 s in all, read in blocks of 100 ms: the first step's 20 blocks move the bar 20 times
    // (block n is n × 100 / 30 %), then the second step begins at 66 %.
    QList<int> firstStep;
    for (const QList<QVariant>& report : progress) {
        if (report.at(0).toInt() == 0)
            firstStep.append(report.at(1).toInt());
    }
    QList<int> blocks;
    for (int n = 0; n < 20; ++n)
        blocks.append(n * 100 / 30);
    QCOMPARE(firstStep, blocks);
    QVERIFY(progress.contains(QList<QVariant>{1, 66}));
    QCOMPARE(progress.at(progress.count() - 2), (QList<QVariant>{1, 100}));
    // The status line counts the tenths of those 3 s, and is cleared at the end.
    QCOMPARE(times.count(), 32);
    QCOMPARE(times.first().at(0).toString(), QStringLiteral("Время теста: 0:00.0 / 0:03.0"));
    QCOMPARE(times.at(15).at(0).toString(), QStringLiteral("Время теста: 0:01.5 / 0:03.0"));
    QCOMPARE(times.at(30).at(0).toString(), QStringLiteral("Время теста: 0:03.0 / 0:03.0"));
    QCOMPARE(lastText(times), QString());
    QVERIFY(test.step(0)->blockStatesCount >= 1);
    QVERIFY(test.step(1)->blockStatesCount >= 1);
    // A run played to its end is no interrupted run; its end is announced with its test.
    QVERIFY(!test.interrupted);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toInt(), 0);
    QVERIFY(finished.first().at(1).toDateTime().isValid());
    QVERIFY(run.runEnabled());
    QVERIFY(!run.stopEnabled());
    QVERIFY(run.startFor(&test) == RunController::Start::Overwriting);

    // A project whose first test holds nothing replaces this one: Run follows it.
    Project other;
    other.tests = {Test(QByteArray("n"))};
    project = other;
    run.projectReplaced();
    QVERIFY(!run.runEnabled());
    run.signalAdded();
    QVERIFY(run.runEnabled());
    run.shutDown();
}

void TestRunController::stopEndsTheRun()
{
    SimulatedCrate crate;
    QVERIFY2(crate.isRunning(), crate.error.c_str());
    Project project;
    // A long quiet step expecting no change, so that the run lasts until it is stopped, and a
    // step after it.
    project.tests = {manualTestOf(60.0f, 0)};
    project.tests[0].step(0)->expectedChange = ExpectedChange::NoChange;
    project.tests[0].addStep(*project.tests[0].step(0));
    project.activeTestIndex = 0;
    RunController run(&project);
    QSignalSpy texts(&run, &RunController::statusTextChanged);
    QSignalSpy finished(&run, &RunController::runFinished);
    QSignalSpy progress(&run, &RunController::testProgress);
    run.startEngine();
    QTRY_COMPARE_WITH_TIMEOUT(lastText(texts), QString::fromUtf8(kTwoModules), kRunTimeoutMs);

    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.stopEnabled(), kRunTimeoutMs);
    // Stopped once the first step plays and some of its input has come.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), kRunTimeoutMs);
    QTest::qWait(500);
    run.requestStop();
    QVERIFY(!run.stopEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), kRunTimeoutMs);
    QVERIFY(run.runEnabled());

    // The first step's records end where the run did: it gets no verdict, though it saw no
    // change; the test is marked, and shown, as interrupted.
    const Test& test = project.tests[0];
    QVERIFY(test.interrupted);
    QCOMPARE(test.interruptedStep, 0);
    QVERIFY(test.step(0)->blockStatesCount >= 1);
    QCOMPARE(test.step(1)->blockStatesCount, 0);
    QVERIFY(!StepVerdict::of(test, 0).hasVerdict());
    QCOMPARE(TestVerdict::of(test).summary, TestVerdict::Summary::Interrupted);
    QCOMPARE(finished.count(), 1);
}

void TestRunController::earlierResultsStayWhenNothingPlays()
{
    SimulatedCrate crate;
    QVERIFY2(crate.isRunning(), crate.error.c_str());
    // Results of an earlier run; since then the second step asks for more current than the
    // output can give, so the run ends before anything plays.
    Test test = manualTestOf(1.0f, 400, 2);
    test.addStep(*manualTestOf(1.0f, 31500, 3).step(0));
    test.markInterrupted(1);
    Project project;
    project.tests = {test};
    project.activeTestIndex = 0;
    const Project before = project;
    RunController run(&project);
    QSignalSpy texts(&run, &RunController::statusTextChanged);
    QSignalSpy errors(&run, &RunController::testError);
    QSignalSpy finished(&run, &RunController::runFinished);
    run.startEngine();
    QTRY_COMPARE_WITH_TIMEOUT(lastText(texts), QString::fromUtf8(kTwoModules), kRunTimeoutMs);
    QVERIFY(run.startFor(&project.tests[0]) == RunController::Start::Overwriting);

    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), kRunTimeoutMs);
    QCOMPARE(errors.count(), 1);
    // Nothing to record either: the run record would show the earlier results as played.
    QCOMPARE(finished.count(), 0);
    QVERIFY(errors.first().at(0).toString().startsWith(QStringLiteral("Значения выходят за границы диапазона")));
    QVERIFY(project == before);
    QCOMPARE(project.tests[0].step(1)->blockStatesCount, 3);
}

void TestRunController::stoppedRunIsMarkedWhereItEnded()
{
    SimulatedCrate crate;
    QVERIFY2(crate.isRunning(), crate.error.c_str());
    // A quiet second, a long step that the stop cuts short, and a step that never plays; every
    // step holds records of an earlier run.
    Test test = manualTestOf(1.0f, 0, 3);
    test.addStep(*manualTestOf(60.0f, 2000, 3).step(0));
    test.addStep(*manualTestOf(1.0f, 0, 3).step(0));
    Project project;
    project.tests = {test};
    project.activeTestIndex = 0;
    RunController run(&project);
    QSignalSpy texts(&run, &RunController::statusTextChanged);
    QSignalSpy progress(&run, &RunController::testProgress);
    run.startEngine();
    QTRY_COMPARE_WITH_TIMEOUT(lastText(texts), QString::fromUtf8(kTwoModules), kRunTimeoutMs);

    const Test& stopped = project.tests[0];
    const auto inSecondStep = [&progress] { return !progress.isEmpty() && progress.last().at(0).toInt() == 1; };
    // A machine too busy to keep the signal flowing ends a run with "Not enough performance"
    // before Stop comes; such a run is marked as well, where it ended, and is tried again.
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        progress.clear();
        const Test beforeAttempt = stopped;
        QSignalSpy errors(&run, &RunController::testError);
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(inSecondStep() || !run.isRunning(), kRunTimeoutMs);
        if (inSecondStep())
            break;
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.first().at(1).toString(), QStringLiteral("Not enough performance"));
        int lastStep = -1;
        for (const QList<QVariant>& report : progress)
            lastStep = std::max(lastStep, report.at(0).toInt());
        if (lastStep < 0) {
            QVERIFY(stopped == beforeAttempt);
        } else {
            QVERIFY(stopped.interrupted);
            QCOMPARE(stopped.interruptedStep, lastStep);
        }
        QVERIFY2(attempt < kAttempts, "the machine never kept a run going into its second step");
    }
    run.requestStop();
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), kRunTimeoutMs);

    QVERIFY(stopped.interrupted);
    QCOMPARE(stopped.interruptedStep, 1);
    // The quiet second played whole: the contact stayed closed.
    QCOMPARE(stopped.step(0)->blockStatesCount, 1);
    QCOMPARE(stopped.step(0)->blockStates[0], (BlockState{0.0f, false, 0}));
    // Nothing of the earlier run is left in the steps that did not play to their end.
    QCOMPARE(stopped.step(2)->blockStatesCount, 0);
    QVERIFY(stopped.step(1)->blockStatesCount <= 2);
}

QTEST_MAIN(TestRunController)
// The window's debounce preference, given to the run controller, is what the run reads the
// contact with: after every change the device shows the new level for 2 ms, the old one for
// 1 ms, then the new one for good, so the trip and the reset count once each with 30 ms and
// every bounce counts without.
void TestRunController::debounceReachesTheRun_data()
{
    QTest::addColumn<double>("ignoreTime");
    QTest::addColumn<int>("records");
    QTest::newRow("debounced") << 0.03 << 2;
    QTest::newRow("every bounce") << 0.0 << 4;
}

void TestRunController::debounceReachesTheRun()
{
    QFETCH(double, ignoreTime);
    QFETCH(int, records);

    SimulatedCrate crate(kBouncingBench);
    QVERIFY2(crate.isRunning(), crate.error.c_str());
    Project project;
    project.tests = {manualTestOf(1.0f, 2000)};
    project.activeTestIndex = 0;
    RunController run(&project);
    run.setBlockStateIgnoreTime(ignoreTime);
    QSignalSpy texts(&run, &RunController::statusTextChanged);
    QSignalSpy errors(&run, &RunController::testError);
    run.startEngine();
    QTRY_VERIFY_WITH_TIMEOUT(run.runEnabled(), kRunTimeoutMs);
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), kRunTimeoutMs);
    QCOMPARE(errors.count(), 0);
    const ManualStep& step = *project.tests[0].step(0);
    QCOMPARE(step.blockStatesCount, records);
    QCOMPARE(step.blockStates[records - 1].state, true);
    run.shutDown();
}

// The window is idle when the crate goes away: the server restarts, or another client resets the
// master (which cuts this program's connections to it). Within 5 s the status line says the link
// is lost and when the next search comes; within 10 s of the crate's return it names the crate
// again, and Run follows, without anybody asking.
void TestRunController::lostCrateIsFoundAgain_data()
{
    QTest::addColumn<bool>("serverRestarts");
    QTest::newRow("server restarted") << true;
    QTest::newRow("master reset by another client") << false;
}

void TestRunController::lostCrateIsFoundAgain()
{
    QFETCH(bool, serverRestarts);

    RestartableCrate crate;
    QVERIFY2(crate.port() > 0, crate.error.c_str());
    Project project;
    project.tests = {manualTestOf(1.0f, 0)};
    project.activeTestIndex = 0;
    RunController run(&project);
    QSignalSpy texts(&run, &RunController::statusTextChanged);
    run.startEngine();
    QTRY_COMPARE_WITH_TIMEOUT(lastText(texts), QString::fromUtf8(kTwoModules), kRunTimeoutMs);
    QVERIFY(run.runEnabled());

    if (serverRestarts) {
        crate.stop();
    } else {
        VMK_Handle other;
        VMK_Init(&other);
        QCOMPARE(VMK_OpenCrate(&other, "127.0.0.1", crate.port(), 0, "SIM-CRATE-01"), 0);
        QCOMPARE(VMK_ResetModule(&other, 0, "SIM-CRATE-01", 1, 0), 0);
        VMK_Close(&other);
    }
    QTRY_VERIFY_WITH_TIMEOUT(kLinkLost.match(lastText(texts)).hasMatch(), 5000);
    QVERIFY(!run.runEnabled());
    QCOMPARE(run.crateSerial(), QString());

    if (serverRestarts) {
        // A search or two finds no server meanwhile, and says so.
        QTRY_VERIFY_WITH_TIMEOUT(lastText(texts).contains(QStringLiteral("(Сервер крейтов не отвечает)")), 5000);
        QVERIFY2(kLinkLost.match(lastText(texts)).hasMatch(), qPrintable(lastText(texts)));
        QVERIFY2(crate.restart(), crate.error.c_str());
    }
    QTRY_COMPARE_WITH_TIMEOUT(lastText(texts), QString::fromUtf8(kTwoModules), 10000);
    QVERIFY(run.runEnabled());
    QCOMPARE(run.masterSerial(), QStringLiteral("SIM-VMK70-01"));

    // Found again, it is watched again: the next loss is noticed as the first was.
    crate.stop();
    QTRY_VERIFY_WITH_TIMEOUT(kLinkLost.match(lastText(texts)).hasMatch(), 5000);
    run.shutDown();
}

// A run asked for while the crate is away says so in Russian, and plays and configures nothing.
void TestRunController::runAskedForWhileTheCrateIsAway()
{
    RestartableCrate crate;
    QVERIFY2(crate.port() > 0, crate.error.c_str());
    Project project;
    project.tests = {manualTestOf(1.0f, 0, 2)};
    project.activeTestIndex = 0;
    const Test before = project.tests[0];
    RunController run(&project);
    QSignalSpy texts(&run, &RunController::statusTextChanged);
    QSignalSpy errors(&run, &RunController::testError);
    run.startEngine();
    QTRY_COMPARE_WITH_TIMEOUT(lastText(texts), QString::fromUtf8(kTwoModules), kRunTimeoutMs);
    crate.stop();
    QTRY_VERIFY_WITH_TIMEOUT(kLinkLost.match(lastText(texts)).hasMatch(), 5000);

    run.start();
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kRunTimeoutMs);
    QVERIFY(!run.isRunning());
    const QString message = errors.first().at(0).toString();
    QCOMPARE(message, QStringLiteral("Крейт с модулями VMK70 не найден, тест не запущен. Проверьте, что сервер "
                                     "крейтов запущен, а крейт включён и подключён: программа найдёт его сама, или "
                                     "выберите «Проект › Найти модули»."));
    QVERIFY(!message.contains(QStringLiteral("Configure error")));
    // Nothing played: the earlier results stay.
    QVERIFY(project.tests[0] == before);
    run.shutDown();
}

// The crate server goes away while the second of three steps plays: the run ends within 2 s, as
// a stalled one does, with a Russian message; the first step keeps its record, the test is
// marked "Прерван" in the second, and once the server is back the crate is found again by itself.
void TestRunController::crateLostDuringARun()
{
    RestartableCrate crate;
    QVERIFY2(crate.port() > 0, crate.error.c_str());
    Project project;
    Test test = manualTestOf(1.0f, 0);
    test.addStep(*test.step(0));
    test.addStep(*test.step(0));
    project.tests = {test};
    project.activeTestIndex = 0;
    RunController run(&project);
    QSignalSpy texts(&run, &RunController::statusTextChanged);
    QSignalSpy progress(&run, &RunController::testProgress);
    QSignalSpy errors(&run, &RunController::testError);
    run.startEngine();
    QTRY_COMPARE_WITH_TIMEOUT(lastText(texts), QString::fromUtf8(kTwoModules), kRunTimeoutMs);

    run.start();
    const auto inSecondStep = [&progress] { return !progress.isEmpty() && progress.last().at(0).toInt() == 1; };
    QTRY_VERIFY_WITH_TIMEOUT(inSecondStep() || !run.isRunning(), kRunTimeoutMs);
    if (!run.isRunning() && !errors.isEmpty()
        && errors.first().at(1).toString() == QLatin1String("Not enough performance"))
        QSKIP("The machine was too busy to play the run");
    QVERIFY(run.isRunning());
    QElapsedTimer lost;
    lost.start();
    crate.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!run.isRunning(), 2000);
    QVERIFY2(lost.elapsed() <= 2000, qPrintable(QString::number(lost.elapsed())));

    QCOMPARE(errors.count(), 1);
    // Whichever connection noticed first, the input's or the sends', the user reads what happened
    // in Russian; the library's text is only in the details.
    const QString message = errors.first().at(0).toString();
    const QStringList expected{
        QStringLiteral("Связь с крейтом потеряна, тест прерван. Проверьте, что сервер крейтов запущен, а крейт включён "
                       "и подключён: программа найдёт его сама, или выберите «Проект › Найти модули»."),
        QStringLiteral("Основной модуль VMK70 не принял сигнал, тест прерван. Выберите «Проект › Найти модули» и "
                       "запустите тест снова."),
        QStringLiteral("Дополнительный модуль VMK70 не принял сигнал, тест прерван. Выберите «Проект › Найти модули» "
                       "и запустите тест снова.")};
    QVERIFY2(expected.contains(message), qPrintable(message));
    const Test& played = project.tests[0];
    QCOMPARE(played.step(0)->blockStatesCount, 1);
    QCOMPARE(played.step(2)->blockStatesCount, 0);
    QVERIFY(played.interrupted);
    QCOMPARE(played.interruptedStep, 1);
    QCOMPARE(TestVerdict::of(played).summary, TestVerdict::Summary::Interrupted);

    QTRY_VERIFY_WITH_TIMEOUT(kLinkLost.match(lastText(texts)).hasMatch(), 5000);
    QVERIFY2(crate.restart(), crate.error.c_str());
    QTRY_COMPARE_WITH_TIMEOUT(lastText(texts), QString::fromUtf8(kTwoModules), 10000);
    QVERIFY(run.runEnabled());
    run.shutDown();
}

#include "tst_runcontroller.moc"
