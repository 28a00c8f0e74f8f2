// What the records of a time characteristic's entries leave in its test: each fault's records
// and played length become its point's result; pre-fault and pause records are no result; a
// fault a stop cut short before the trip leaves its point unplayed.

#include "engine/steprecords.h"

#include <QtTest>

namespace {

using Role = TimePointEntry::Role;

Project projectWithTime()
{
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.timeSeconds = 0.25;
    TimeCharacteristic timed = TimeCharacteristic::forStage(stage);
    timed.points = {2.0, 3.0, 5.0};
    Test test(QByteArray("ВТХ"));
    test.setTimeCharacteristic(timed);
    Project project;
    project.tests = {test};
    return project;
}

StepRecords entry(Role role, int point, QVector<BlockState> states, double played, bool stopped = false)
{
    return StepRecords{0, TimePointEntry::code(role, point), std::move(states), played, stopped};
}

const QVector<BlockState> kTripped{BlockState{0.0f, false, 0}, BlockState{0.25f, true, 12000}};
const QVector<BlockState> kQuiet{BlockState{0.0f, false, 0}};

} // namespace

class TestTimeRecords : public QObject {
    Q_OBJECT

private slots:
    void faultsBecomeTheirPointsResults();
    void aStopBeforeTheTripLeavesThePointUnplayed();
};

void TestTimeRecords::faultsBecomeTheirPointsResults()
{
    Project project = projectWithTime();
    QVERIFY(storeStepRecords(project, entry(Role::Fault, 0, kTripped, 0.42)));
    QVERIFY(storeStepRecords(project, entry(Role::Pause, 0, {BlockState{0.0f, true, 0}, BlockState{0.04f, false, 1920}}, 0.32)));
    QVERIFY(storeStepRecords(project, entry(Role::Fault, 2, kQuiet, 1.5)));
    const TimeCharacteristic& timed = *project.tests[0].timeCharacteristic();
    QVERIFY(timed.result(0));
    QCOMPARE(timed.result(0)->records, kTripped);
    QCOMPARE(timed.result(0)->playedSeconds, 0.42);
    QCOMPARE(*timed.result(0)->operateSeconds(), 0.25);
    QVERIFY(!timed.result(1));
    QVERIFY(timed.result(2));
    QVERIFY(!timed.result(2)->operateSeconds());
    QCOMPARE(TimePointVerdict::of(timed, 2).outcome, TimePointVerdict::Outcome::Fail);
    QVERIFY(!project.tests[0].hasResults());
    QVERIFY(project.tests[0].hasAnyResult());
    // An entry the test has no point for is no record of it.
    QVERIFY(!storeStepRecords(project, entry(Role::Fault, 3, kTripped, 0.42)));
}

void TestTimeRecords::aStopBeforeTheTripLeavesThePointUnplayed()
{
    Project project = projectWithTime();
    QVERIFY(storeStepRecords(project, entry(Role::Fault, 0, kQuiet, 0.1, true)));
    QVERIFY(!project.tests[0].timeCharacteristic()->result(0));
    QVERIFY(storeStepRecords(project, entry(Role::Fault, 1, kTripped, 0.3, true)));
    QVERIFY(project.tests[0].timeCharacteristic()->result(1));
}

QTEST_GUILESS_MAIN(TestTimeRecords)
#include "tst_timerecords.moc"
