// A time characteristic test as the model holds it: its points and what each plays, the expected
// times against the standards' formulas written out here, the tolerance band, the verdicts, what
// it refuses and the rule that its results belong to what played.

#include "model/project.h"
#include "model/resultbasis.h"
#include "model/testverdict.h"
#include "model/timecharacteristic.h"

#include <QtTest>

#include <cmath>

namespace {

// The pickup stays at the overcurrent default, which the tests below count on being 1000 A: a
// multiple of 2 is then 2000 A.
ProtectionStage inverseStage(TimeCurve curve, double tms)
{
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.name = QStringLiteral("МТЗ-2");
    stage.curve = curve;
    stage.tms = tms;
    return stage;
}

// The curve is left at the default, which has to be definite time for `seconds` to be the operate
// time at any current above the pickup.
ProtectionStage definiteStage(double seconds)
{
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.name = QStringLiteral("МТЗ-1");
    stage.timeSeconds = seconds;
    return stage;
}

// The fault's records of a point: not tripped at its start, tripped `seconds` later.
TimePointResult trippedAfter(double seconds)
{
    // The trip is placed on a grid of 48000 samples per second, rounded to the nearest sample: 0.3
    // s becomes sample 14400. The record holds both that number and the time derived from it as a
    // float. Playing ends 0.17 s after the trip, so the played time is deliberately different from
    // the trip time and cannot stand in for it.
    TimePointResult result;
    result.played = true;
    const qint64 sample = qint64(std::llround(seconds * 48000.0));
    result.records = {BlockState{0.0f, false, 0}, BlockState{float(double(sample) / 48000.0), true, sample}};
    result.playedSeconds = seconds + 0.17;
    return result;
}

// The context is marked as known, so the debounce given here counts when results are compared with
// what they were read under.
ResultContext readWith(double debounce)
{
    ResultContext context;
    context.debounceSeconds = debounce;
    context.known = true;
    return context;
}

// The single record is the untripped state at the start, and the fault then plays for the whole
// limit. This differs from a default TimePointResult, which stands for a point not played yet.
TimePointResult neverTripped(double limit)
{
    TimePointResult result;
    result.played = true;
    result.records = {BlockState{0.0f, false, 0}};
    result.playedSeconds = limit;
    return result;
}

} // namespace

// Enum values go through the tables as int and are cast back in the tests, since this test
// declares no metatypes for them.
class TestTimeCharacteristic : public QObject {
    Q_OBJECT

private slots:
    void pointsAreMultiplesOrAmperes();
    void expectedTimesFollowTheCurve_data();
    void expectedTimesFollowTheCurve();
    void eachPointPlaysFaultEndingOnTheTripThenAPause();
    void verdicts_data();
    void verdicts();
    void theTestPassesWhenEveryPointDoes();
    void refusals_data();
    void refusals();
    void resultsHoldOnWhatPlayed();
    void takesOnlyAnEmptyTest();
};

void TestTimeCharacteristic::pointsAreMultiplesOrAmperes()
{
    // The default points are multiples of the pickup, so point 0 is 1.5 · 1000 = 1500 A. The stage
    // passed in becomes part of the test, its name included.
    TimeCharacteristic test = TimeCharacteristic::forStage(definiteStage(0.3));
    QCOMPARE(test.points, (std::vector<double>{1.5, 2, 3, 5, 10}));
    QCOMPARE(test.faulted, (std::vector<OutputSignal>{OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC}));
    QCOMPARE(test.stage.name, QStringLiteral("МТЗ-1"));
    QCOMPARE(test.current(0), 1500.0);
    QCOMPARE(test.multiple(4), 10.0);
    // The flag changes how the same numbers are read: 2500 is now a current, and the multiple is
    // derived from it, 2500 / 1000 = 2.5. Left as multiples, the number would mean 2.5 million
    // amperes.
    test.pointsInAmperes = true;
    test.points = {2500.0};
    QCOMPARE(test.current(0), 2500.0);
    QCOMPARE(test.multiple(0), 2.5);
}

void TestTimeCharacteristic::expectedTimesFollowTheCurve_data()
{
    QTest::addColumn<int>("curve");
    QTest::addColumn<double>("tms");
    QTest::addColumn<double>("multiple");
    QTest::addColumn<double>("seconds");
    // IEC 60255-151: t = TMS · k / (M^α − 1); IEEE C37.112: t = TMS · (A / (M^p − 1) + B).
    QTest::newRow("IEC standard inverse, TMS 0.1, 2×") << int(TimeCurve::IecNormalInverse) << 0.1 << 2.0
                                                       << 0.1 * 0.14 / (std::pow(2.0, 0.02) - 1.0);
    QTest::newRow("IEC standard inverse, TMS 0.1, 10×") << int(TimeCurve::IecNormalInverse) << 0.1 << 10.0
                                                        << 0.1 * 0.14 / (std::pow(10.0, 0.02) - 1.0);
    // The very inverse exponent is 1, so the denominator is 3 − 1 = 2 and the time 0.5 · 13.5 / 2
    // = 3.375 s.
    QTest::newRow("IEC very inverse, TMS 0.5, 3×") << int(TimeCurve::IecVeryInverse) << 0.5 << 3.0 << 0.5 * 13.5 / 2.0;
    QTest::newRow("IEC extremely inverse, TMS 1, 5×") << int(TimeCurve::IecExtremelyInverse) << 1.0 << 5.0 << 80.0 / 24.0;
    QTest::newRow("IEEE very inverse, TMS 2, 1.5×") << int(TimeCurve::IeeeVeryInverse) << 2.0 << 1.5
                                                    << 2.0 * (19.61 / (1.5 * 1.5 - 1.0) + 0.491);
    // The expected 0.3 s comes from definiteStage in the test; the TMS and the multiple of 3 have
    // no influence on it.
    QTest::newRow("definite time") << int(TimeCurve::DefiniteTime) << 1.0 << 3.0 << 0.3;
}

void TestTimeCharacteristic::expectedTimesFollowTheCurve()
{
    QFETCH(int, curve);
    QFETCH(double, tms);
    QFETCH(double, multiple);
    QFETCH(double, seconds);
    // Definite time needs its own branch because inverseStage sets no time, only a curve and its
    // TMS.
    ProtectionStage stage = curve == int(TimeCurve::DefiniteTime) ? definiteStage(0.3) : inverseStage(TimeCurve(curve), tms);
    TimeCharacteristic test = TimeCharacteristic::forStage(stage);
    test.points = {multiple};
    // The optional is checked first because the next lines dereference it.
    QVERIFY(test.expectedSeconds(0));
    QVERIFY2(std::abs(*test.expectedSeconds(0) - seconds) < 1e-12, qPrintable(QString::number(*test.expectedSeconds(0), 'g', 17)));
    // The fault is allowed twice the expected time plus 1 s: 0.3 s gives a limit of 1.6 s, 3.375 s
    // gives 7.75 s. The added second keeps the limit usable when the expected time is very short.
    QCOMPARE(test.limitSeconds(0), 2.0 * seconds + 1.0);
}

// The fault plays the faulted signals at the point's current, as a three-phase fault, and ends
// on the trip; the pause plays them at 0 for the stage's reset time and 0.3 s; the pre-fault at
// its value.
void TestTimeCharacteristic::eachPointPlaysFaultEndingOnTheTripThenAPause()
{
    TimeCharacteristic test = TimeCharacteristic::forStage(inverseStage(TimeCurve::IecNormalInverse, 0.1));
    test.prefaultSeconds = 0.5;
    test.prefaultValue = 200;
    // A base value belongs to a signal that is not faulted. It must appear unchanged in both the
    // fault and the pause, as the checks on VoltageA below show.
    test.baseRms[std::size_t(signalIndex(OutputSignal::VoltageA))] = 5774;
    // Point 1 of the default points is the multiple 2, hence 2000 A in the faulted phases.
    const ManualStep fault = test.faultStep(1);
    QCOMPARE(fault.rms(OutputSignal::CurrentA), 2000.0);
    QCOMPARE(fault.rms(OutputSignal::CurrentC), 2000.0);
    QCOMPARE(fault.phase(OutputSignal::CurrentB), qint16(-120));
    QCOMPARE(fault.phase(OutputSignal::CurrentC), qint16(120));
    QCOMPARE(fault.rms(OutputSignal::VoltageA), 5774.0);
    QVERIFY(fault.endsOnContact());
    QCOMPARE(fault.expectedChange, ExpectedChange::Trip);
    // The step stores its timeout as a float, so the expected value is narrowed the same way
    // before comparing. It is the limit of this point: about 2 · 1.003 + 1 = 3.006 s.
    QCOMPARE(fault.timeout, float(2.0 * 0.1 * 0.14 / (std::pow(2.0, 0.02) - 1.0) + 1.0));
    const ManualStep pause = test.pauseStep();
    QCOMPARE(pause.rms(OutputSignal::CurrentA), 0.0);
    QCOMPARE(pause.rms(OutputSignal::VoltageA), 5774.0);
    QVERIFY(!pause.endsOnContact());
    // 0.02 s is the default reset time of the overcurrent stage; a change of that default has to
    // be followed here.
    QCOMPARE(pause.timeout, float(0.02 + 0.3));
    const ManualStep prefault = test.prefaultStep();
    QCOMPARE(prefault.rms(OutputSignal::CurrentB), 200.0);
    QCOMPARE(prefault.timeout, 0.5f);
}

void TestTimeCharacteristic::verdicts_data()
{
    QTest::addColumn<double>("measured"); // seconds; negative: no trip
    QTest::addColumn<int>("outcome");
    QTest::addColumn<double>("deviationMs");
    // Definite 0.3 s, 5 % or 40 ms: the band is 40 ms (5 % is 15 ms). Deviations checked where
    // the sample grid holds them exactly.
    QTest::newRow("on time") << 0.3 << int(TimePointVerdict::Outcome::Pass) << 0.0;
    QTest::newRow("39.9 ms late, inside the minimum") << 0.3399375 << int(TimePointVerdict::Outcome::Pass) << 39.9375;
    QTest::newRow("40.02 ms early, outside") << 0.2599792 << int(TimePointVerdict::Outcome::Fail) << -40.0208;
    QTest::newRow("no trip") << -1.0 << int(TimePointVerdict::Outcome::Fail) << 0.0;
}

void TestTimeCharacteristic::verdicts()
{
    QFETCH(double, measured);
    QFETCH(int, outcome);
    QFETCH(double, deviationMs);
    TimeCharacteristic test = TimeCharacteristic::forStage(definiteStage(0.3));
    test.points = {2.0};
    // The missing trip is given the point's own limit as its played time, 2 · 0.3 + 1 = 1.6 s,
    // which is the figure the reason text must quote.
    test.results = {measured < 0 ? neverTripped(test.limitSeconds(0)) : trippedAfter(measured)};
    const TimePointVerdict verdict = TimePointVerdict::of(test, 0);
    QCOMPARE(int(verdict.outcome), outcome);
    QCOMPARE(verdict.bandMs, 40.0);
    // Without a trip there is nothing to measure, so the deviation stays empty instead of being 0,
    // which would read as on time. The early return keeps the code below from dereferencing it.
    if (measured < 0) {
        QVERIFY(!verdict.deviationMs);
        QCOMPARE(verdict.reason, QStringLiteral("Нет срабатывания за 1.6 с"));
        return;
    }
    QVERIFY(verdict.deviationMs);
    // The same rounding as in trippedAfter: 0.2599792 s falls on sample 12479, which is 0.25997917
    // s and so 40.0208 ms early.
    const double sampled = std::llround(measured * 48000.0) / 48000.0;
    // The limit of 1e-9 ms requires the deviation to come from the sample number. The record's
    // float time for 0.3 s is off by about 1.2e-5 ms and would fail.
    QVERIFY(std::abs(*verdict.deviationMs - (sampled - 0.3) * 1000.0) < 1e-9);
    // One sample lasts about 0.0208 ms, so a limit of 0.01 ms allows for the rounding of the
    // table's figures but still catches a result one sample off.
    QVERIFY(std::abs(*verdict.deviationMs - deviationMs) < 0.01);
}

// The band of a long inverse time is its percentage: 5 % of 10 s is 500 ms, beyond the minimum.
void TestTimeCharacteristic::theTestPassesWhenEveryPointDoes()
{
    TimeCharacteristic test = TimeCharacteristic::forStage(inverseStage(TimeCurve::IecVeryInverse, 1.0));
    // With TMS 1 the very inverse time is 13.5 / (M − 1): 10 s at 2.35 and 6.75 s at 3. The bands
    // are 500 ms and 337.5 ms. Both currents, 2350 A and 3000 A, are whole, as problem() demands
    // of phase currents.
    test.points = {2.35, 3.0};
    const double first = 13.5 / 1.35;
    const double second = 13.5 / 2.0;
    QCOMPARE(test.problem(), QString());
    Test holder(QByteArray("ВТХ"));
    QVERIFY(holder.setTimeCharacteristic(test));
    QCOMPARE(TestVerdict::of(holder).summary, TestVerdict::Summary::NoResults);

    // The second point is not played yet. The first passes, 450 ms late within 500 ms, but the
    // whole test has no verdict until each point has its own.
    test.results = {trippedAfter(first + 0.45), TimePointResult()};
    QCOMPARE(TimePointVerdict::of(test, 0).bandMs, first * 0.05 * 1000.0);
    QCOMPARE(TimePointVerdict::of(test, 0).outcome, TimePointVerdict::Outcome::Pass);
    QCOMPARE(TimeCharacteristicVerdict::of(test), TimePointVerdict::Outcome::None);

    test.results = {trippedAfter(first + 0.45), trippedAfter(second - 0.3)};
    QCOMPARE(TimeCharacteristicVerdict::of(test), TimePointVerdict::Outcome::Pass);
    // A test that already holds a characteristic accepts a new state of it, so results are handed
    // over with the same call that set it up.
    QVERIFY(holder.setTimeCharacteristic(test));
    QCOMPARE(TestVerdict::of(holder).summary, TestVerdict::Summary::Passed);
    QVERIFY(holder.hasResults());

    // 340 ms is just beyond the 337.5 ms band of this point, though it would be well within the
    // 500 ms of the first. One failed point fails the whole test.
    test.results[1] = trippedAfter(second + 0.34);
    QCOMPARE(TimePointVerdict::of(test, 1).outcome, TimePointVerdict::Outcome::Fail);
    QCOMPARE(TimeCharacteristicVerdict::of(test), TimePointVerdict::Outcome::Fail);
    QVERIFY(holder.setTimeCharacteristic(test));
    QCOMPARE(TestVerdict::of(holder).summary, TestVerdict::Summary::Failed);
}

void TestTimeCharacteristic::refusals_data()
{
    // `change` is a keyword that the test turns into an edit of a valid characteristic; `problem`
    // is the complete message, so any rewording of the model's text must be repeated here. The
    // literals are read as UTF-8.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("problem");
    // A current equal to the pickup is refused, as the stage operates strictly above it. Messages
    // count points from 1, so index 1 is called point 2.
    QTest::newRow("a point at the pickup") << "at pickup" << "Точка 2: ток 1000 А не выше уставки 1000 А, ступень не сработает";
    // 1.5005 · 1000 A is 1500.5 A: the check applies to the resulting current, not to the multiple
    // as entered.
    QTest::newRow("a phase current not whole") << "fraction" << "Точка 1: ток 1500.5 А не целый, а фазные токи задаются целыми";
    QTest::newRow("no faulted signal") << "no signals" << "Не выбраны сигналы тока повреждения";
    QTest::newRow("a voltage as the fault") << "voltage" << "Ток повреждения задаётся только токовыми сигналами";
    QTest::newRow("no points") << "no points" << "Не задано ни одной точки";
    QTest::newRow("a voltage stage") << "voltage stage" << "Времятоковая характеристика снимается только для токовой ступени";
}

void TestTimeCharacteristic::refusals()
{
    QFETCH(QString, change);
    QFETCH(QString, problem);
    TimeCharacteristic test = TimeCharacteristic::forStage(definiteStage(0.3));
    // The unedited characteristic must be accepted first, otherwise the message below could come
    // from something other than the change.
    QCOMPARE(test.problem(), QString());
    if (change == QLatin1String("at pickup"))
        test.points = {2.0, 1.0};
    else if (change == QLatin1String("fraction"))
        test.points = {1.5005};
    else if (change == QLatin1String("no signals"))
        test.faulted.clear();
    else if (change == QLatin1String("voltage"))
        test.faulted = {OutputSignal::VoltageA};
    else if (change == QLatin1String("no points"))
        test.points.clear();
    else if (change == QLatin1String("voltage stage"))
        test.stage = ProtectionStage::defaults(StageKind::Undervoltage);
    QCOMPARE(test.problem(), problem);
}

// A change of what plays (a point, the stage's curve, a coefficient of a faulted output, the
// debounce) removes the results; a change of the tolerance, which only judges, keeps them.
void TestTimeCharacteristic::resultsHoldOnWhatPlayed()
{
    ProjectSettings settings;
    const ResultContext context = readWith(0.03);
    TimeCharacteristic timed = TimeCharacteristic::forStage(inverseStage(TimeCurve::IecNormalInverse, 0.1));
    // One result for each of the five default points; results and points are matched by index.
    timed.results = std::vector<TimePointResult>(5, trippedAfter(1.0));
    Test test(QByteArray("ВТХ"));
    QVERIFY(test.setTimeCharacteristic(timed));
    // Stamping records what the results were played with, and keepResultsThatHold compares against
    // that later. It has to follow setTimeCharacteristic and come before the edits, or there would
    // be no earlier state to differ from.
    test.stampResults(0, settings, context);

    test.timeCharacteristic()->stage.tolerance.timePercent = 7.5;
    // The return value tells whether results were removed, so false here means that they were
    // kept.
    QVERIFY(!test.keepResultsThatHold(settings, context));
    QVERIFY(test.hasResults());

    ProjectSettings other = settings;
    // VoltageA is not among the faulted signals, so its coefficient does not affect these results.
    // CurrentB below is faulted, and its coefficient does.
    other.setCoefficient(OutputSignal::VoltageA, 0.05f);
    QVERIFY(!test.keepResultsThatHold(other, context));
    QVERIFY(test.hasResults());

    // Each case from here on edits its own copy, because keepResultsThatHold removes results from
    // the object it is called on and the next case needs them intact.
    Test changedPoint = test;
    // One point moves from 3 to 4 times the pickup, and the results of all five go, not just that
    // of the edited one.
    changedPoint.timeCharacteristic()->points[2] = 4.0;
    QVERIFY(changedPoint.keepResultsThatHold(settings, context));
    QVERIFY(!changedPoint.hasAnyResult());

    Test changedCurve = test;
    changedCurve.timeCharacteristic()->stage.tms = 0.2;
    QVERIFY(changedCurve.keepResultsThatHold(settings, context));
    QVERIFY(!changedCurve.hasAnyResult());

    // Starting again from the original settings drops the VoltageA change, which leaves CurrentB
    // as the one difference under test.
    other = settings;
    other.setCoefficient(OutputSignal::CurrentB, 0.5f);
    Test coefficient = test;
    QVERIFY(coefficient.keepResultsThatHold(other, context));
    QVERIFY(!coefficient.hasAnyResult());

    Test debounce = test;
    QVERIFY(debounce.keepResultsThatHold(settings, readWith(0.05)));
    QVERIFY(!debounce.hasAnyResult());
}

void TestTimeCharacteristic::takesOnlyAnEmptyTest()
{
    Test manual(QByteArray("шаги"));
    // A single manual step is enough to make the test non-empty, and a time characteristic is then
    // refused.
    QVERIFY(manual.addStep());
    QVERIFY(!manual.setTimeCharacteristic(TimeCharacteristic::forStage(definiteStage(0.3))));
    Test empty(QByteArray("ВТХ"));
    QVERIFY(empty.setTimeCharacteristic(TimeCharacteristic::forStage(definiteStage(0.3))));
    QCOMPARE(empty.type(), TestType::TimeCharacteristic);
    // The exclusion works both ways: once the test holds a characteristic, neither steps nor a
    // pickup search can be added.
    QVERIFY(!empty.addStep());
    QVERIFY(!empty.setSearch(PickupSearch()));
    // Resetting must also work on a characteristic that has not been played.
    empty.resetResults();
    QVERIFY(!empty.hasAnyResult());
}

// This main creates a core application without a GUI, so the tests here must not use widgets or
// windows.
QTEST_GUILESS_MAIN(TestTimeCharacteristic)
#include "tst_timecharacteristic.moc"
