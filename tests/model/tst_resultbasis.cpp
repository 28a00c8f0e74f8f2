#include "../common/resultchanges.h"

#include "model/project.h"
#include "model/resultbasis.h"

#include <QTest>

using ResultChanges::Bench;
using ResultChanges::Change;

namespace {

ManualStep stepOf(qint32 amperes, float seconds = 1.0f)
{
    ManualStep step;
    step.currentARms = amperes;
    step.timeout = seconds;
    step.addBlockState({0.0f, false});
    step.addBlockState({0.25f, true});
    return step;
}

Test testOf(std::initializer_list<ManualStep> steps)
{
    Test test("T");
    for (const ManualStep& step : steps)
        test.addStep(step);
    return test;
}

int records(const Test& test, quint16 index)
{
    return test.step(index)->blockStatesCount;
}

} // namespace

class TestResultBasis : public QObject {
    Q_OBJECT

private slots:
    void changesLeaveTheResultsThatDependOnThem_data();
    void changesLeaveTheResultsThatDependOnThem();
    void stepsThatDoNotPlayChangeNothing();
    void markOfAStoppedRunGoesWithItsStep();
    void statesKeptTakeARunsResultsWhereTheyHold();
    void recordingResultsGoWithTheStretchPlayed();
    void resultsNeverStampedAreLeftAlone();
};

void TestResultBasis::changesLeaveTheResultsThatDependOnThem_data()
{
    ResultChanges::addEditRows();
    ResultChanges::addReadingRows();
}

void TestResultBasis::changesLeaveTheResultsThatDependOnThem()
{
    QFETCH(Change, change);
    QFETCH(QString, kept);
    Bench bench;
    bench.project.stampAllResults(bench.context);
    QCOMPARE(bench.marks(), QStringLiteral("+++++"));
    QVERIFY(!bench.project.keepResultsThatHold(bench.context));

    bench.apply(change);
    const bool anyGone = bench.project.keepResultsThatHold(bench.context);
    QCOMPARE(bench.marks(), kept);
    QCOMPARE(anyGone, kept.contains(QLatin1Char('-')));
    // What went has no basis left: it does not come back by itself.
    QVERIFY(!bench.project.keepResultsThatHold(bench.context));
    const Test& steps = bench.project.tests[0];
    for (quint16 i = 0; i < 4; ++i) {
        QCOMPARE(steps.resultBasis(i) != nullptr, kept[i] == QLatin1Char('+'));
        if (kept[i] == QLatin1Char('-'))
            QCOMPARE(steps.step(i)->playedDuration, 0.0);
    }
    QCOMPARE(steps.step(2)->playedDuration, kept[2] == QLatin1Char('+') ? 0.459 : 0.0);
}

void TestResultBasis::stepsThatDoNotPlayChangeNothing()
{
    // 0 plays; 1 is not used; 2 lasts less than a sample (20 µs); 3 ramps from 0.
    ManualStep unused = stepOf(700);
    unused.used = false;
    unused.blockStatesCount = 0;
    ManualStep instant = stepOf(800, 0.00002f);
    instant.blockStatesCount = 0;
    ManualStep smooth = stepOf(300);
    smooth.isInterpolated = true;
    Test test = testOf({stepOf(100), unused, instant, smooth});
    const ProjectSettings settings;
    ResultContext context;
    test.stampAllResults(settings, context);

    test.step(1)->currentARms = 900;
    test.step(2)->currentARms = 900;
    QVERIFY(!test.keepResultsThatHold(settings, context));
    QCOMPARE(records(test, 3), 2);

    // A step of 0.1 ms, 4 samples, plays: the smooth step now ramps from it.
    test.step(2)->timeout = 0.0001f;
    QVERIFY(ResultBasis::plays(*test.step(2)));
    QVERIFY(test.keepResultsThatHold(settings, context));
    QCOMPARE(records(test, 3), 0);
    QCOMPARE(records(test, 0), 2);
}

void TestResultBasis::markOfAStoppedRunGoesWithItsStep()
{
    const ProjectSettings settings;
    ResultContext context;
    // Stopped in step 1 of 3, which keeps what was read of it; step 2 never played.
    Test test = testOf({stepOf(100), stepOf(200), stepOf(300)});
    test.step(2)->blockStatesCount = 0;
    test.markInterrupted(1);
    test.stampAllResults(settings, context);
    QVERIFY(!test.stepFinished(1));

    // The assessment is not what played: the mark stays.
    test.step(1)->expectedChange = ExpectedChange::Trip;
    QVERIFY(!test.keepResultsThatHold(settings, context));
    QVERIFY(test.interrupted);

    // Another current in the step where the run stopped: its records and the mark go, and
    // the step before it is a finished one.
    test.step(1)->currentARms = 250;
    QVERIFY(test.keepResultsThatHold(settings, context));
    QVERIFY(!test.interrupted);
    QCOMPARE(test.interruptedStep, -1);
    QCOMPARE(records(test, 1), 0);
    QVERIFY(test.stepFinished(0));

    // An error in a step before any record: the mark alone stands for it, and goes with an
    // edit of that step too.
    Test failed = testOf({stepOf(100), stepOf(200)});
    failed.step(1)->blockStatesCount = 0;
    failed.markInterrupted(1);
    failed.stampAllResults(settings, context);
    QVERIFY(failed.resultBasis(1));
    failed.step(1)->frequency = 60.0f;
    QVERIFY(failed.keepResultsThatHold(settings, context));
    QVERIFY(!failed.interrupted);
    QCOMPARE(records(failed, 0), 2);
}

void TestResultBasis::statesKeptTakeARunsResultsWhereTheyHold()
{
    const ProjectSettings settings;
    ResultContext context;
    // Before an edit of step 1 from 200 A to 250 A; the results then are of an earlier run.
    Test before = testOf({stepOf(100), stepOf(200), stepOf(300)});
    before.stampAllResults(settings, context);
    // The run clears them and records its own.
    Test ran = before;
    ran.resetResults();
    ran.step(1)->currentARms = 250;
    for (quint16 i = 0; i < 3; ++i) {
        ran.step(i)->addBlockState({0.0f, false});
        ran.step(i)->addBlockState({0.5f + i, true});
    }
    ran.markInterrupted(2);
    ran.stampAllResults(settings, context);

    before.takeResultsOf(ran, settings, context);
    // Step 0 played as it stands there: the run's records. Step 1 was played with 250 A, and
    // step 2 followed that: nothing of the run, nor of the earlier one, and no mark.
    QCOMPARE(records(before, 0), 2);
    QCOMPARE(before.step(0)->blockStates[1].time, 0.5f);
    QCOMPARE(records(before, 1), 0);
    QCOMPARE(records(before, 2), 0);
    QVERIFY(!before.interrupted);

    // The state the run played takes everything, the mark included.
    Test after = ran;
    after.resetResults();
    after.takeResultsOf(ran, settings, context);
    QVERIFY(after == ran);
    QVERIFY(after.interrupted);
    QCOMPARE(after.interruptedStep, 2);
    QCOMPARE(after.step(2)->blockStates[1].time, 2.5f);
}

void TestResultBasis::recordingResultsGoWithTheStretchPlayed()
{
    const ProjectSettings settings;
    const ResultContext context;
    ComtradeSignal signal;
    signal.fileName = "rec.cfg";
    signal.channel(OutputSignal::CurrentA) = "IA";
    signal.playFrom = 0.2;
    Test test(QByteArray("recording"));
    test.setComtrade(signal);
    test.comtrade()->addBlockState({0.1f, true});
    test.stampAllResults(settings, context);
    QVERIFY(!test.keepResultsThatHold(settings, context));
    QCOMPARE(test.comtrade()->blockStatesCount, 1);
    // Played to another end, the recording's contact times are no longer these.
    test.comtrade()->playTo = 0.8;
    QVERIFY(test.keepResultsThatHold(settings, context));
    QCOMPARE(test.comtrade()->blockStatesCount, 0);
}

void TestResultBasis::resultsNeverStampedAreLeftAlone()
{
    // Records put in by hand were never read against anything: no rule can say they went.
    Test test = testOf({stepOf(100), stepOf(200)});
    test.step(0)->currentARms = 150;
    QVERIFY(!test.keepResultsThatHold(ProjectSettings(), ResultContext()));
    QCOMPARE(records(test, 1), 2);
    QVERIFY(!test.resultBasis(1));
}

QTEST_GUILESS_MAIN(TestResultBasis)
#include "tst_resultbasis.moc"
