// What a run leaves in the test it plays, from the engine's reports alone: the earlier results
// back when nothing played, the mark of a run that was stopped or failed and where it ended.

#include "model/runoutcome.h"
#include "model/testverdict.h"
#include "tests/common/pickupsearches.h"

#include <QtTest>

namespace {

// Three steps with results from an earlier run that was stopped in the third.
Test earlierManual()
{
    Test test(QByteArray("m"));
    for (int i = 0; i < 3; ++i) {
        ManualStep step;
        step.currentARms = 100 * (i + 1);
        step.addBlockState({0.0f, false});
        step.addBlockState({0.103f, true});
        test.addStep(step);
    }
    test.markInterrupted(2);
    return test;
}

Test earlierRecording()
{
    ComtradeSignal signal;
    signal.fileName = "rec.cfg";
    signal.addBlockState({0.0f, false});
    Test test(QByteArray("c"));
    test.setComtrade(signal);
    return test;
}

} // namespace

class TestRunOutcome : public QObject {
    Q_OBJECT

private slots:
    void whatTheTestKeeps_data();
    void whatTheTestKeeps();
    void stepsStayWhereTheViewsPointWhenResultsComeBack();
    void aTestThatIsNotThereIsLeftAlone();
    void aSearchStoppedOnItsWayIsMarkedAsOneResult();
    void aTimeCharacteristicStoppedIsMarkedAsOneResult();
};

void TestRunOutcome::whatTheTestKeeps_data()
{
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QStringList>("reports"); // "3": step 3 began to play; "error"; "stop"
    QTest::addColumn<bool>("earlierKept");
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<int>("step");

    QTest::newRow("the engine started nothing") << false << QStringList{} << true << true << 2;
    QTest::newRow("range error before playing") << false << QStringList{"error"} << true << true << 2;
    QTest::newRow("Stop before anything played") << false << QStringList{"stop"} << true << true << 2;
    QTest::newRow("every step played") << false << QStringList{"0", "1", "2"} << false << false << -1;
    QTest::newRow("stopped in the second step") << false << QStringList{"0", "1", "stop"} << false << true << 1;
    QTest::newRow("failed in the first step") << false << QStringList{"0", "error"} << false << true << 0;
    QTest::newRow("failed after the last step") << false << QStringList{"0", "1", "2", "error"} << false << true << 2;
    QTest::newRow("step 1 not played, stopped in step 2") << false << QStringList{"0", "2", "stop"} << false << true << 2;
    QTest::newRow("stopped while the first step was being prepared") << false << QStringList{"stop", "0"} << false << true << 0;
    QTest::newRow("recording played") << true << QStringList{"0"} << false << false << -1;
    QTest::newRow("recording failed") << true << QStringList{"0", "error"} << false << true << 0;
    QTest::newRow("recording never started") << true << QStringList{"error"} << true << false << -1;
}

void TestRunOutcome::whatTheTestKeeps()
{
    QFETCH(bool, recording);
    QFETCH(QStringList, reports);
    QFETCH(bool, earlierKept);
    QFETCH(bool, interrupted);
    QFETCH(int, step);
    Project project;
    project.tests = {Test(QByteArray("other")), recording ? earlierRecording() : earlierManual()};
    const Project before = project;

    RunOutcome outcome;
    outcome.begin(project, 1);
    Test& test = project.tests[1];
    // Cleared when the run is asked for: nothing of the earlier run shows as this run's.
    QVERIFY(!test.hasAnyResult());
    QVERIFY(!test.interrupted);
    for (const QString& report : reports) {
        if (report == QLatin1String("error"))
            outcome.failed();
        else if (report == QLatin1String("stop"))
            outcome.stopRequested();
        else
            outcome.stepStarted(report.toInt());
    }
    outcome.end(project);

    QVERIFY(project.tests[0] == before.tests[0]);
    if (earlierKept) {
        QVERIFY(project == before);
        return;
    }
    QCOMPARE(test.interrupted, interrupted);
    QCOMPARE(test.interruptedStep, step);
    // What this run recorded is the engine's to store; nothing of the earlier run is left.
    QVERIFY(!test.hasAnyResult());
}

void TestRunOutcome::stepsStayWhereTheViewsPointWhenResultsComeBack()
{
    Project project;
    project.tests = {earlierManual()};
    const ManualStep* first = project.tests[0].step(0);
    RunOutcome outcome;
    outcome.begin(project, 0);
    outcome.failed();
    outcome.end(project);
    QCOMPARE(project.tests[0].step(0), first);
    QCOMPARE(first->blockStatesCount, 2);
}

// A search's entries report the codes of their levels; the mark of a stop is on the search as a
// whole, and its findings so far show as an interrupted run.
void TestRunOutcome::aSearchStoppedOnItsWayIsMarkedAsOneResult()
{
    Project project;
    Test test(QByteArray("s"));
    test.setSearch(overcurrentSearch());
    project.tests = {test};
    RunOutcome outcome;
    outcome.begin(project, 0);
    outcome.stepStarted(SearchEntry::code(SearchEntry::Role::Ramp, 0));
    outcome.stepStarted(SearchEntry::code(SearchEntry::Role::Back, 9));
    project.tests[0].search()->results.pickup = 1000;
    outcome.stopRequested();
    QVERIFY(outcome.end(project));
    QVERIFY(project.tests[0].interrupted);
    QCOMPARE(project.tests[0].interruptedStep, 0);
    QCOMPARE(TestVerdict::of(project.tests[0]).text(), QStringLiteral("Прерван"));
}

// A time characteristic stopped in its second point's fault: marked as a whole, the first
// point's result kept and shown as an interrupted run, never as a pass.
void TestRunOutcome::aTimeCharacteristicStoppedIsMarkedAsOneResult()
{
    Project project;
    Test test(QByteArray("t"));
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    test.setTimeCharacteristic(TimeCharacteristic::forStage(stage));
    project.tests = {test};
    RunOutcome outcome;
    outcome.begin(project, 0);
    outcome.stepStarted(TimePointEntry::code(TimePointEntry::Role::Fault, 0));
    outcome.stepStarted(TimePointEntry::code(TimePointEntry::Role::Fault, 1));
    TimePointResult first;
    first.played = true;
    first.records = {BlockState{0.0f, false, 0}, BlockState{0.1f, true, 4800}};
    project.tests[0].timeCharacteristic()->results = {first, {}, {}, {}, {}};
    outcome.stopRequested();
    QVERIFY(outcome.end(project));
    QVERIFY(project.tests[0].interrupted);
    QCOMPARE(project.tests[0].interruptedStep, 0);
    QCOMPARE(TestVerdict::of(project.tests[0]).text(), QStringLiteral("Прерван"));
}

void TestRunOutcome::aTestThatIsNotThereIsLeftAlone()
{
    Project project;
    project.tests = {earlierManual()};
    const Project before = project;
    RunOutcome outcome;
    for (int index : {-1, 1}) {
        outcome.begin(project, index);
        outcome.stepStarted(0);
        outcome.stopRequested();
        outcome.end(project);
        QVERIFY(project == before);
    }
    // An end without a beginning changes nothing either.
    outcome.stepStarted(1);
    outcome.failed();
    outcome.end(project);
    QVERIFY(project == before);
}

QTEST_APPLESS_MAIN(TestRunOutcome)
#include "tst_runoutcome.moc"
