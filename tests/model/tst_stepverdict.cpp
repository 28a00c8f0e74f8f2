/*
 * Checks the verdict on one step or recording (StepVerdict) and the summary of a whole test
 * (TestVerdict) against contact records made by hand. An Assessment holds what is expected, tripAt
 * or tripAtSample make the records, and assessedStep or assessedRecording join the two into
 * something to judge. Contact times are placed by sample number, so the edges of the tolerance
 * band can be tested one sample to either side. Verdicts follow the records and the stop mark as
 * they are at the call: some tests change these between two calls and expect another answer.
 */
#include "model/stepverdict.h"
#include "model/testverdict.h"

#include <QtTest>

#include <optional>
#include <vector>

namespace {

using Outcome = StepVerdict::Outcome;

// Samples per second: neighbouring samples are about 20.8 µs apart, which is the finest difference
// the band cases rely on.
constexpr double kRate = 48000.0;

// The time of contact sample n from the step's start, held as the detection holds it.
float sampleTime(int n)
{
    // The division is done in double and rounded to float once. The result can fall on either side
    // of the decimal: sample 4800 gives 0.1000000015, sample 1920 gives 0.0399999991.
    return float(double(n) / kRate);
}

// The expectation shared by steps and recordings, so that both can be built from one table row and
// judged alike. Its initialisers are positional: change, nominal, minus, plus, percent.
struct Assessment {
    ExpectedChange change;
    // Seconds from the step's start to the expected change; not used for NoChange or Unassessed.
    double nominal;
    // Seconds the change may come early, written as a positive number; plus is the same for a late
    // change.
    double minus;
    double plus;
    // Tolerance as a percentage of nominal. On each side the wider of this and the absolute
    // tolerance counts.
    double percent;
};

// An empty record list makes a step that was never played. A played one has at least the record of
// the contact's state at 0 s.
ManualStep assessedStep(const Assessment& a, const std::vector<BlockState>& records)
{
    ManualStep step;
    step.currentARms = 2000;
    step.expectedChange = a.change;
    step.expectedTime = a.nominal;
    step.toleranceMinus = a.minus;
    step.tolerancePlus = a.plus;
    step.tolerancePercent = a.percent;
    for (const BlockState& record : records)
        step.addBlockState(record);
    return step;
}

// A COMTRADE test whose recording expects what the assessment says and recorded these records.
Test assessedRecording(const Assessment& a, const std::vector<BlockState>& records)
{
    ComtradeSignal signal;
    signal.fileName = "fault.cfg";
    signal.expectedChange = a.change;
    signal.expectedTime = a.nominal;
    signal.toleranceMinus = a.minus;
    signal.tolerancePlus = a.plus;
    signal.tolerancePercent = a.percent;
    for (const BlockState& record : records)
        signal.addBlockState(record);
    Test test(QByteArray("recording"));
    test.setComtrade(signal);
    return test;
}

// A trip expected at 0.100 s, no earlier and at most 30 ms later (the relay's own delay).
const Assessment kTripAt100ms{ExpectedChange::Trip, 0.100, 0.0, 0.030, 0.0};

// The first record is the untripped state at the start, without which the second would be a
// starting state and not a change. No sample number is given, so the verdict has to work from the
// float time.
std::vector<BlockState> tripAt(float time)
{
    return {{0.0f, false}, {time, true}};
}

// A trip recorded with its sample, as runs record it now.
std::vector<BlockState> tripAtSample(qint64 n)
{
    // The start record carries its sample too, so the whole list is in the form with sample
    // numbers.
    return {{0.0f, false, 0}, {float(double(n) / kRate), true, n}};
}

} // namespace

// Qt Test keeps column values in QVariant, so types it does not know must be declared before
// addColumn and QFETCH use them. The macro has to stand outside any namespace, which is why these
// lines follow the anonymous one.
Q_DECLARE_METATYPE(Assessment)
Q_DECLARE_METATYPE(std::vector<BlockState>)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::vector<ManualStep>)

class TestStepVerdict : public QObject {
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
    void bandTakesTheWiderTolerance_data();
    void bandTakesTheWiderTolerance();
    void unfinishedStepsHaveNoVerdict();
    void recordingsAreAssessedAsSteps();
    void testSummary_data();
    void testSummary();
};

void TestStepVerdict::verdicts_data()
{
    // The values in each row must follow this column order, and QFETCH finds them by these names.
    // An empty optional means that the verdict must hold no such value, not that the value goes
    // unchecked.
    QTest::addColumn<Assessment>("assessment");
    QTest::addColumn<std::vector<BlockState>>("records");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<std::optional<double>>("changeTime");
    QTest::addColumn<std::optional<double>>("deviationMs");

    // 0.100 s is sample 4800, 0.130 s sample 6240: both edges lie on samples.
    QTest::newRow("trip before the band") << kTripAt100ms << tripAt(sampleTime(3840)) << Outcome::Fail
                                          << std::optional<double>(0.080) << std::optional<double>(-20.0);
    // Sample 4799 is at 0.0999792 s, 0.0208 ms early. With a minus tolerance of 0 that already
    // fails.
    QTest::newRow("trip one sample before the band") << kTripAt100ms << tripAt(sampleTime(4799)) << Outcome::Fail
                                                     << std::optional<double>(4799 / kRate)
                                                     << std::optional<double>((4799 / kRate - 0.1) * 1000);
    QTest::newRow("trip on the early edge") << kTripAt100ms << tripAt(sampleTime(4800)) << Outcome::Pass
                                            << std::optional<double>(0.1) << std::optional<double>(0.0);
    QTest::newRow("trip inside the band") << kTripAt100ms << tripAt(sampleTime(4944)) << Outcome::Pass
                                          << std::optional<double>(0.103) << std::optional<double>(3.0);
    QTest::newRow("trip on the late edge") << kTripAt100ms << tripAt(sampleTime(6240)) << Outcome::Pass
                                           << std::optional<double>(0.130) << std::optional<double>(30.0);
    // Sample 6241 is at 0.1300208 s, so it misses the 30 ms by a single sample.
    QTest::newRow("trip one sample after the band") << kTripAt100ms << tripAt(sampleTime(6241)) << Outcome::Fail
                                                    << std::optional<double>(6241 / kRate)
                                                    << std::optional<double>((6241 / kRate - 0.1) * 1000);
    QTest::newRow("trip after the band") << kTripAt100ms << tripAt(sampleTime(14400)) << Outcome::Fail
                                         << std::optional<double>(0.3) << std::optional<double>(200.0);
    // A played step without the expected trip fails, and with no change found there is neither a
    // time nor a deviation to report.
    QTest::newRow("trip expected, contact stays") << kTripAt100ms << std::vector<BlockState>{{0.0f, false}}
                                                  << Outcome::Fail << std::optional<double>() << std::optional<double>();
    // The state at the step's start is no change, whatever it is.
    QTest::newRow("trip expected, tripped from the start")
        << kTripAt100ms << std::vector<BlockState>{{0.0f, true}} << Outcome::Fail << std::optional<double>()
        << std::optional<double>();
    // The reset at 0.103 s lies inside the band but is the wrong kind of change. It is not
    // reported as the change time either.
    QTest::newRow("trip expected, only a reset") << kTripAt100ms
                                                 << std::vector<BlockState>{{0.0f, true}, {sampleTime(4944), false}}
                                                 << Outcome::Fail << std::optional<double>() << std::optional<double>();
    // The first change of the expected kind counts: a reset and a second trip do not.
    QTest::newRow("trip after a reset, tripping again late")
        << kTripAt100ms
        << std::vector<BlockState>{{0.0f, true}, {sampleTime(2400), false}, {sampleTime(5280), true}, {sampleTime(7200), false}, {sampleTime(9600), true}}
        << Outcome::Pass << std::optional<double>(0.110) << std::optional<double>(10.0);

    // 600 s into a step a float holds times 61 µs apart: the sample before 600 s is stored as
    // 600.0f, and only its sample tells that it came before the band.
    const Assessment tripAt600s{ExpectedChange::Trip, 600.0, 0.0, 0.030, 0.0};
    // Sample 28799999 is 20.8 µs before 600 s, while the allowed error of the change time is 1 µs.
    // The row therefore passes only if both the outcome and the time come from the sample number
    // and not from the float.
    QTest::newRow("600 s: trip one sample before the band") << tripAt600s << tripAtSample(600 * 48000 - 1) << Outcome::Fail
                                                            << std::optional<double>(600.0 - 1 / kRate)
                                                            << std::optional<double>(-1000 / kRate);
    QTest::newRow("600 s: trip on the early edge") << tripAt600s << tripAtSample(600 * 48000) << Outcome::Pass
                                                   << std::optional<double>(600.0) << std::optional<double>(0.0);

    // The band runs from 0.040 to 0.060 s, samples 1920 to 2880. The contact starts tripped, so
    // that going to false is a reset.
    const Assessment resetAt50ms{ExpectedChange::Reset, 0.050, 0.010, 0.010, 0.0};
    QTest::newRow("reset inside") << resetAt50ms << std::vector<BlockState>{{0.0f, true}, {sampleTime(2640), false}}
                                  << Outcome::Pass << std::optional<double>(0.055) << std::optional<double>(5.0);
    // As a float this time is 0.0399999991, a hair under the edge of 0.040. It must still pass, so
    // a bare comparison of the stored time with the edge would not do.
    QTest::newRow("reset on the early edge") << resetAt50ms << std::vector<BlockState>{{0.0f, true}, {sampleTime(1920), false}}
                                             << Outcome::Pass << std::optional<double>(0.040) << std::optional<double>(-10.0);
    QTest::newRow("reset too early") << resetAt50ms << std::vector<BlockState>{{0.0f, true}, {sampleTime(1919), false}}
                                     << Outcome::Fail << std::optional<double>(1919 / kRate)
                                     << std::optional<double>((1919 / kRate - 0.05) * 1000);

    // The times and tolerances are zero as they have no part in this kind of expectation.
    const Assessment noChange{ExpectedChange::NoChange, 0.0, 0.0, 0.0, 0.0};
    QTest::newRow("no change expected, none seen") << noChange << std::vector<BlockState>{{0.0f, false}}
                                                   << Outcome::Pass << std::optional<double>() << std::optional<double>();
    // Passing depends on the state staying the same, not on which state it is.
    QTest::newRow("no change expected, tripped throughout") << noChange << std::vector<BlockState>{{0.0f, true}}
                                                            << Outcome::Pass << std::optional<double>()
                                                            << std::optional<double>();
    // The unwanted change is reported with its time, but there is no deviation because no nominal
    // time exists to measure it from.
    QTest::newRow("no change expected, a trip seen") << noChange << tripAt(sampleTime(24000)) << Outcome::Fail
                                                     << std::optional<double>(0.5) << std::optional<double>();
    // A change in either direction breaks the expectation, so a reset fails just as a trip does.
    QTest::newRow("no change expected, a reset seen")
        << noChange << std::vector<BlockState>{{0.0f, true}, {sampleTime(1632), false}} << Outcome::Fail
        << std::optional<double>(0.034) << std::optional<double>();

    // The numbers are those of kTripAt100ms and the trip at 0.103 s would pass there; the kind
    // alone takes the verdict away, and the change time with it.
    const Assessment none{ExpectedChange::Unassessed, 0.1, 0.0, 0.03, 0.0};
    QTest::newRow("not assessed") << none << tripAt(sampleTime(4944)) << Outcome::None << std::optional<double>()
                                  << std::optional<double>();
    // No records at all means no verdict, unlike the failing row above whose contact was recorded
    // at the start and then stayed.
    QTest::newRow("assessed, never played") << kTripAt100ms << std::vector<BlockState>{} << Outcome::None
                                            << std::optional<double>() << std::optional<double>();
}

void TestStepVerdict::verdicts()
{
    QFETCH(Assessment, assessment);
    QFETCH(std::vector<BlockState>, records);
    QFETCH(Outcome, outcome);
    QFETCH(std::optional<double>, changeTime);
    QFETCH(std::optional<double>, deviationMs);

    // The second argument says that the step was played to its end; with false the same records
    // would give no verdict.
    const StepVerdict verdict = StepVerdict::of(assessedStep(assessment, records), true);
    QCOMPARE(verdict.outcome, outcome);
    // Presence is compared first. QCOMPARE leaves the method on a mismatch, so the verdict's
    // optional is dereferenced below only when it holds a value.
    QCOMPARE(verdict.changeTime.has_value(), changeTime.has_value());
    // 1e-6 s leaves room for float rounding but is far below the 20.8 µs between samples, so a
    // time one sample off still fails.
    if (changeTime)
        QVERIFY2(std::abs(*verdict.changeTime - *changeTime) < 1e-6, qPrintable(QString::number(*verdict.changeTime, 'g', 12)));
    QCOMPARE(verdict.deviationMs.has_value(), deviationMs.has_value());
    // Times are floats: a deviation is good to a thousandth of a millisecond.
    if (deviationMs)
        QVERIFY2(std::abs(*verdict.deviationMs - *deviationMs) < 1e-3, qPrintable(QString::number(*verdict.deviationMs, 'g', 12)));

    // A recording with the same expectation and records is judged alike.
    const StepVerdict recorded = StepVerdict::of(assessedRecording(assessment, records), 0);
    // A recording is judged as step 0 of its test. The same outcome and deviation are expected, so
    // a rule changed for steps alone would fail here.
    QCOMPARE(recorded.outcome, outcome);
    QCOMPARE(recorded.deviationMs.has_value(), deviationMs.has_value());
    if (deviationMs)
        QVERIFY(std::abs(*recorded.deviationMs - *deviationMs) < 1e-3);
}

// Takes a recording through the summary of its test: passed, failed, expecting nothing, and
// stopped. Here the recording counts as the test's one step.
void TestStepVerdict::recordingsAreAssessedAsSteps()
{
    // Trip 3 ms late: inside 0.100 s +30 ms.
    Test passed = assessedRecording(kTripAt100ms, tripAt(sampleTime(4944)));
    // The same variable takes the result of each case in turn, so every group of checks belongs to
    // the call just above it.
    TestVerdict verdict = TestVerdict::of(passed);
    QCOMPARE(verdict.summary, TestVerdict::Summary::Passed);
    QCOMPARE(verdict.passed, 1);
    QCOMPARE(verdict.notAssessed, 0);
    // 200 ms late fails the test.
    verdict = TestVerdict::of(assessedRecording(kTripAt100ms, tripAt(sampleTime(14400))));
    QCOMPARE(verdict.summary, TestVerdict::Summary::Failed);
    QCOMPARE(verdict.failed, 1);
    // A recording that expects nothing counts no step, as before.
    verdict = TestVerdict::of(assessedRecording({ExpectedChange::Unassessed, 0.0, 0.0, 0.0, 0.0}, tripAt(0.5f)));
    // With records but no expectation the summary says that there are results, without judging
    // them.
    QCOMPARE(verdict.summary, TestVerdict::Summary::Results);
    // A step that expects nothing is counted as not assessed, a recording that expects nothing is
    // not counted at all; the sum of 0 pins that difference.
    QCOMPARE(verdict.passed + verdict.failed + verdict.notAssessed, 0);
    // A run stopped in the recording leaves it without a verdict.
    passed.markInterrupted(0);
    // The records still hold the trip at 0.103 s that passed before. The stop mark alone removes
    // the verdict.
    QCOMPARE(StepVerdict::of(passed, 0).outcome, Outcome::None);
    verdict = TestVerdict::of(passed);
    // The count moves from passed to not assessed. Nothing failed, so the summary can name the
    // interruption.
    QCOMPARE(verdict.notAssessed, 1);
    QCOMPARE(verdict.summary, TestVerdict::Summary::Interrupted);
    // A recording has no second step.
    QCOMPARE(StepVerdict::of(assessedRecording(kTripAt100ms, tripAt(sampleTime(4944))), 1).outcome, Outcome::None);
}

// Trips placed on the outermost allowed sample and one beyond it, for bands set by the percentage,
// by the absolute tolerance, by one of each, and by none.
void TestStepVerdict::bandTakesTheWiderTolerance_data()
{
    QTest::addColumn<Assessment>("assessment");
    QTest::addColumn<int>("sample"); // the trip's sample from the step's start
    QTest::addColumn<Outcome>("outcome");

    // 1 s ± 10 ms or 5 %: the percentage (50 ms) is wider on both sides.
    const Assessment percentWider{ExpectedChange::Trip, 1.0, 0.010, 0.010, 5.0};
    // Sample 49920 is 1.04 s. The absolute 10 ms would end the band at sample 48480, so this
    // passes only through the 5 %.
    QTest::newRow("percent wider: 40 ms late") << percentWider << 49920 << Outcome::Pass;
    // 1.05 s is sample 50400 and 0.95 s is sample 45600; both edges belong to the band.
    QTest::newRow("percent wider: on its late edge") << percentWider << 50400 << Outcome::Pass;
    QTest::newRow("percent wider: a sample beyond") << percentWider << 50401 << Outcome::Fail;
    QTest::newRow("percent wider: on its early edge") << percentWider << 45600 << Outcome::Pass;
    QTest::newRow("percent wider: a sample before") << percentWider << 45599 << Outcome::Fail;

    // 0.1 s −0/+30 ms or 5 %: 5 ms early is allowed by the percentage, 30 ms late by the
    // absolute tolerance; each side takes its own wider one.
    const Assessment mixed{ExpectedChange::Trip, 0.1, 0.0, 0.030, 5.0};
    // 5 % of 0.1 s is 5 ms, which beats the 0 on the early side and loses to the 30 ms on the late
    // side. The band is therefore 0.095 to 0.130 s, samples 4560 to 6240.
    QTest::newRow("mixed: 5 ms early (percent)") << mixed << 4560 << Outcome::Pass;
    QTest::newRow("mixed: a sample more than 5 ms early") << mixed << 4559 << Outcome::Fail;
    QTest::newRow("mixed: 30 ms late (absolute)") << mixed << 6240 << Outcome::Pass;
    QTest::newRow("mixed: a sample more than 30 ms late") << mixed << 6241 << Outcome::Fail;

    // Only a percentage, of a nominal time that is no whole number of samples: 0.2 s ± 10 %.
    const Assessment percentOnly{ExpectedChange::Trip, 0.2, 0.0, 0.0, 10.0};
    // 10 % of 0.2 s is 20 ms either way, so the band runs from sample 8640 to 10560. Absolute
    // tolerances of 0 do not narrow it.
    QTest::newRow("percent only: 0.22 s") << percentOnly << 10560 << Outcome::Pass;
    QTest::newRow("percent only: 0.18 s") << percentOnly << 8640 << Outcome::Pass;
    QTest::newRow("percent only: beyond 0.22 s") << percentOnly << 10561 << Outcome::Fail;
    // No tolerance at all: only the nominal sample passes.
    const Assessment exact{ExpectedChange::Trip, 0.1, 0.0, 0.0, 0.0};
    // The stored time is 0.1000000015, slightly more than the nominal 0.1. It has to count as on
    // time, so even a band of zero width must take in its own sample.
    QTest::newRow("no tolerance: on time") << exact << 4800 << Outcome::Pass;
    QTest::newRow("no tolerance: a sample late") << exact << 4801 << Outcome::Fail;
}

void TestStepVerdict::bandTakesTheWiderTolerance()
{
    QFETCH(Assessment, assessment);
    QFETCH(int, sample);
    QFETCH(Outcome, outcome);
    // Only the outcome matters here; change times and deviations are covered by verdicts().
    QCOMPARE(StepVerdict::of(assessedStep(assessment, tripAt(sampleTime(sample))), true).outcome, outcome);
}

// Follows one test through a stop, a late change of its records and a reset, asking for the
// verdicts anew after each.
void TestStepVerdict::unfinishedStepsHaveNoVerdict()
{
    // Three steps expecting no change; the run was stopped in the second: the first step keeps
    // its verdict, the second's records end early and the third has none.
    const Assessment noChange{ExpectedChange::NoChange, 0.0, 0.0, 0.0, 0.0};
    Test test(QByteArray("stopped"));
    // The first two steps have equal expectations and records, so their different verdicts below
    // can come only from the stop mark.
    test.addStep(assessedStep(noChange, {{0.0f, false}}));
    test.addStep(assessedStep(noChange, {{0.0f, false}}));
    test.addStep(assessedStep(noChange, {}));
    // Steps are counted from 0: this marks the second one.
    test.markInterrupted(1);
    QCOMPARE(StepVerdict::of(test, 0).outcome, Outcome::Pass);
    QCOMPARE(StepVerdict::of(test, 1).outcome, Outcome::None);
    QCOMPARE(StepVerdict::of(test, 2).outcome, Outcome::None);
    // An index past the last step gives no verdict, so a caller may ask for one without checking
    // the count first.
    QCOMPARE(StepVerdict::of(test, 3).outcome, Outcome::None);
    // The same step judged directly: its records alone would pass, but false says that it was not
    // finished.
    QCOMPARE(StepVerdict::of(*test.step(1), false).outcome, Outcome::None);

    // A failure that was over before the stop still counts.
    test.step(0)->addBlockState({sampleTime(4800), true});
    // The added trip at 0.1 s turns the earlier Pass into a Fail although the test is still marked
    // as stopped. The mark affects the step it names, not those finished before it.
    QCOMPARE(StepVerdict::of(test, 0).outcome, Outcome::Fail);

    // A new run clears the mark together with the records.
    test.resetResults();
    // Both parts of the mark have to go: the flag and the step index, which returns to -1 for
    // none.
    QVERIFY(!test.interrupted);
    QCOMPARE(test.interruptedStep, -1);
    // The reset emptied the records, so the step needs a starting state again before it can be
    // judged. It then passes, which shows that the old mark no longer holds it back.
    test.step(1)->addBlockState({0.0f, false});
    QCOMPARE(StepVerdict::of(test, 1).outcome, Outcome::Pass);
}

// Combines steps of known verdicts to pin which summary wins when they differ: a failure comes
// before an interruption, and a missing result before a pass.
void TestStepVerdict::testSummary_data()
{
    QTest::addColumn<std::vector<ManualStep>>("steps");
    QTest::addColumn<int>("interruptedStep"); // -1: the run was not interrupted
    // Passed as int, so the Summary type needs no metatype declaration; testSummary() casts the
    // verdict's value to match.
    QTest::addColumn<int>("summary");
    QTest::addColumn<QVector<int>>("counts"); // passed, failed, not assessed

    const Assessment noChange{ExpectedChange::NoChange, 0.0, 0.0, 0.0, 0.0};
    const Assessment none{ExpectedChange::Unassessed, 0.0, 0.0, 0.0, 0.0};
    // The building blocks: load and trip pass, lateTrip fails at 0.3 s, plain has records but no
    // expectation, and the two unplayed steps have no records.
    const ManualStep load = assessedStep(noChange, {{0.0f, false}});
    const ManualStep trip = assessedStep(kTripAt100ms, tripAt(sampleTime(4944)));
    const ManualStep lateTrip = assessedStep(kTripAt100ms, tripAt(sampleTime(14400)));
    const ManualStep plain = assessedStep(none, {{0.0f, false}});
    const ManualStep unplayed = assessedStep(none, {});
    const ManualStep assessedUnplayed = assessedStep(kTripAt100ms, {});

    QTest::newRow("all assessed pass") << std::vector<ManualStep>{load, trip} << -1
                                       << int(TestVerdict::Summary::Passed) << QVector<int>{2, 0, 0};
    // One failure decides the whole test, though the step that passed is still counted.
    QTest::newRow("one fails") << std::vector<ManualStep>{load, lateTrip} << -1 << int(TestVerdict::Summary::Failed)
                               << QVector<int>{1, 1, 0};
    // The plain step counts as not assessed but does not keep the test from passing.
    QTest::newRow("assessed and plain steps pass") << std::vector<ManualStep>{plain, trip} << -1
                                                   << int(TestVerdict::Summary::Passed) << QVector<int>{1, 0, 1};
    QTest::newRow("nothing assessed") << std::vector<ManualStep>{plain, plain} << -1
                                      << int(TestVerdict::Summary::Results) << QVector<int>{0, 0, 2};
    QTest::newRow("never run") << std::vector<ManualStep>{unplayed} << -1 << int(TestVerdict::Summary::NoResults)
                               << QVector<int>{0, 0, 1};
    // An assessed step without records holds back the pass of the whole test, unlike the plain
    // step above. The trip that passed stays in the counts.
    QTest::newRow("an assessed step not played") << std::vector<ManualStep>{trip, assessedUnplayed} << -1
                                                 << int(TestVerdict::Summary::NoResults) << QVector<int>{1, 0, 1};
    // load has a passing record, but it is the step marked as stopped, so it moves to not
    // assessed.
    QTest::newRow("stopped after a pass") << std::vector<ManualStep>{trip, load} << 1
                                          << int(TestVerdict::Summary::Interrupted) << QVector<int>{1, 0, 1};
    // The failure in step 0 was complete before the stop in step 1, so the test is Failed and not
    // Interrupted.
    QTest::newRow("stopped after a failure") << std::vector<ManualStep>{lateTrip, load} << 1
                                             << int(TestVerdict::Summary::Failed) << QVector<int>{0, 1, 1};
}

// Builds the test from the row's steps, sets the stop mark if there is one and compares the
// summary with the three counts. The recording at the end does not depend on the row.
void TestStepVerdict::testSummary()
{
    QFETCH(std::vector<ManualStep>, steps);
    QFETCH(int, interruptedStep);
    QFETCH(int, summary);
    QFETCH(QVector<int>, counts);

    Test test(QByteArray("t"));
    for (const ManualStep& step : steps)
        test.addStep(step);
    // The mark is set after the steps are in, so its index names a step that exists; -1 skips it.
    if (interruptedStep >= 0)
        test.markInterrupted(interruptedStep);
    const TestVerdict verdict = TestVerdict::of(test);
    QCOMPARE(int(verdict.summary), summary);
    // The extra parentheses keep QCOMPARE, a macro, from splitting its argument at the commas
    // inside the braces.
    QCOMPARE((QVector<int>{verdict.passed, verdict.failed, verdict.notAssessed}), counts);

    // A COMTRADE test has no steps to assess: it only has results or not.
    ComtradeSignal signal;
    // No expectation is set on this signal, so the recording is not assessed.
    signal.fileName = "r.cfg";
    Test recording(QByteArray("r"));
    recording.setComtrade(signal);
    QCOMPARE(TestVerdict::of(recording).summary, TestVerdict::Summary::NoResults);
    // The record is added through comtrade() to the signal that the test holds, as that is the one
    // the verdict reads. One starting state is enough to turn NoResults into Results.
    recording.comtrade()->addBlockState({0.0f, false});
    QCOMPARE(TestVerdict::of(recording).summary, TestVerdict::Summary::Results);
}

// Runs the private slots without an application object; a slot ending in _data supplies the rows
// for the slot of the same name.
QTEST_APPLESS_MAIN(TestStepVerdict)
#include "tst_stepverdict.moc"
