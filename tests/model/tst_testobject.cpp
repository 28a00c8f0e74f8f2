/*
 * Checks a protection stage's operate time, the text keys of its curves, its tolerance bands and
 * the validation of a test object made of stages. Most cases start from ProtectionStage::defaults
 * and change a few settings, so they also rest on those defaults being valid, which the last test
 * confirms. Times come back as an optional, where an empty one means that the stage does not
 * operate. Validation returns a list of problems, each naming a stage index, a field and a reason.
 * The tests share no state and can run in any order.
 */
#include "model/testobject.h"

#include <QtTest>

#include <cmath>

// A type needs this declaration before it can be a column of a Qt Test table and be read back with
// QFETCH. The stage kind goes through its table as an int instead and is cast back in the test.
Q_DECLARE_METATYPE(TimeCurve)
Q_DECLARE_METATYPE(TestObjectProblem::Field)

namespace {

// The pickup is fixed at 400 so that a test can state its current as a multiple: ×2 is 800, ×10 is
// 4000. The settings not assigned here stay at the overcurrent defaults.
ProtectionStage inverseStage(TimeCurve curve, double tms)
{
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.pickup = 400.0;
    stage.curve = curve;
    stage.tms = tms;
    return stage;
}

} // namespace

// Qt Test runs the private slots by name: one ending in _data fills the table for the slot without
// that suffix, which then runs once per row. Renaming one of a pair without the other leaves the
// test without its rows.
class TestTestObject : public QObject {
    Q_OBJECT

private slots:
    void inverseCurvesFollowTheStandardsFormulas_data();
    void inverseCurvesFollowTheStandardsFormulas();
    void stagesOperateOnlyBeyondThePickup();
    void curveKeysNameEveryCurveOnce();
    void toleranceBandsTakeTheLargerOfPercentAndMinimum();
    void impossibleSettingsAreRefusedWithTheirReason_data();
    void impossibleSettingsAreRefusedWithTheirReason();
    void defaultsAreValid();
};

void TestTestObject::inverseCurvesFollowTheStandardsFormulas_data()
{
    QTest::addColumn<TimeCurve>("curve");
    QTest::addColumn<double>("tms");
    QTest::addColumn<double>("multiple");
    QTest::addColumn<double>("expected");

    // The constants as the standards print them, applied here by hand.
    const auto iec = [](double k, double alpha, double tms, double m) { return tms * k / (std::pow(m, alpha) - 1.0); };
    const auto ieee = [](double a, double b, double p, double tms, double m) {
        return tms * (a / (std::pow(m, p) - 1.0) + b);
    };
    // 2^0.02 is about 1.01396, so the time is 0.1 · 0.14 / 0.01396, about 1.003 s. The small
    // exponent makes the denominator tiny, so an error in the constant or in the multiple shows up
    // strongly here.
    QTest::newRow("IEC NI ×2 TMS 0.1") << TimeCurve::IecNormalInverse << 0.1 << 2.0 << iec(0.14, 0.02, 0.1, 2.0);
    QTest::newRow("IEC NI ×10 TMS 1") << TimeCurve::IecNormalInverse << 1.0 << 10.0 << iec(0.14, 0.02, 1.0, 10.0);
    // Round numbers of the very- and extremely-inverse curves, worked by hand.
    QTest::newRow("IEC VI ×10 TMS 1: 13.5/9") << TimeCurve::IecVeryInverse << 1.0 << 10.0 << 1.5;
    QTest::newRow("IEC EI ×3 TMS 0.5: 0.5·80/8") << TimeCurve::IecExtremelyInverse << 0.5 << 3.0 << 5.0;
    QTest::newRow("IEC LTI ×4 TMS 0.2: 0.2·120/3") << TimeCurve::IecLongTimeInverse << 0.2 << 4.0 << 8.0;
    // TMS scales the additive constant too: 2 · (0.0515 / (5^0.02 − 1) + 0.114) is about 3.377 s.
    // Scaling the fraction alone would give about 3.263 s.
    QTest::newRow("IEEE MI ×5 TMS 2") << TimeCurve::IeeeModeratelyInverse << 2.0 << 5.0
                                      << ieee(0.0515, 0.114, 0.02, 2.0, 5.0);
    QTest::newRow("IEEE VI ×2 TMS 1: 19.61/3+0.491") << TimeCurve::IeeeVeryInverse << 1.0 << 2.0
                                                   << 19.61 / 3.0 + 0.491;
    QTest::newRow("IEEE EI ×3 TMS 1: 28.2/8+0.1217") << TimeCurve::IeeeExtremelyInverse << 1.0 << 3.0
                                                   << 28.2 / 8.0 + 0.1217;
}

void TestTestObject::inverseCurvesFollowTheStandardsFormulas()
{
    QFETCH(TimeCurve, curve);
    QFETCH(double, tms);
    QFETCH(double, multiple);
    QFETCH(double, expected);

    const ProtectionStage stage = inverseStage(curve, tms);
    // The model takes a current, not a multiple, so the row's multiple is turned into one with the
    // stage's own pickup.
    const std::optional<double> time = stage.operateTime(multiple * stage.pickup);
    // A failed QVERIFY leaves the function, which keeps the next line from reading an empty
    // optional.
    QVERIFY(time.has_value());
    // The limit is relative, so 1.5 s and 8 s are held to the same number of digits. A failure
    // prints 17 digits, enough to tell neighbouring doubles apart.
    QVERIFY2(std::abs(*time - expected) <= 1e-12 * expected, qPrintable(QString::number(*time, 'g', 17)));
}

void TestTestObject::stagesOperateOnlyBeyondThePickup()
{
    // The comparison with the pickup is strict: exactly 1000 gives no time, while 1000.5 gives the
    // full 0.3 s, however small the excess.
    ProtectionStage definite = ProtectionStage::defaults(StageKind::Overcurrent);
    definite.pickup = 1000.0;
    definite.timeSeconds = 0.3;
    QCOMPARE(definite.operateTime(1000.0), std::optional<double>());
    QCOMPARE(definite.operateTime(1000.5), std::optional<double>(0.3));

    // An inverse curve never operates at M = 1: its time there would be infinite.
    const ProtectionStage inverse = inverseStage(TimeCurve::IecVeryInverse, 1.0);
    QCOMPARE(inverse.operateTime(inverse.pickup), std::optional<double>());
    QCOMPARE(inverse.operateTime(0.5 * inverse.pickup), std::optional<double>());

    // Undervoltage mirrors the other kinds: it operates below its pickup, so 4.99 trips and 5.0
    // does not.
    ProtectionStage under = ProtectionStage::defaults(StageKind::Undervoltage);
    under.pickup = 5.0;
    under.timeSeconds = 1.5;
    QCOMPARE(under.operateTime(5.0), std::optional<double>());
    QCOMPARE(under.operateTime(4.99), std::optional<double>(1.5));

    ProtectionStage over = ProtectionStage::defaults(StageKind::Overvoltage);
    over.pickup = 7.0;
    over.timeSeconds = 0.2;
    QCOMPARE(over.operateTime(7.0), std::optional<double>());
    QCOMPARE(over.operateTime(7.01), std::optional<double>(0.2));

    // With a pickup of 0 there is no operation, although 5.0 lies above it; the stage must not
    // read a zero pickup as exceeded by every current.
    definite.pickup = 0.0;
    QCOMPARE(definite.operateTime(5.0), std::optional<double>());
}

void TestTestObject::curveKeysNameEveryCurveOnce()
{
    // The simulated device's names of the curves.
    const char* const keys[] = {"definite", "iec-normal-inverse", "iec-very-inverse", "iec-extremely-inverse",
                                "iec-long-time-inverse", "ieee-moderately-inverse", "ieee-very-inverse",
                                "ieee-extremely-inverse"};
    // The position in the array is the curve's enum value, so reordering the enum breaks this
    // test. A new curve needs its key added at the same position, because the loop runs to
    // kTimeCurveCount and indexes the array with it.
    for (int i = 0; i < kTimeCurveCount; ++i) {
        QCOMPARE(QLatin1String(timeCurveInfo(TimeCurve(i)).key), QLatin1String(keys[i]));
        QCOMPARE(timeCurveFromKey(QLatin1String(keys[i])), std::optional<TimeCurve>(TimeCurve(i)));
    }
    // Lookup is case-sensitive, and an unmatched key gives an empty optional, not a default curve.
    QCOMPARE(timeCurveFromKey(QStringLiteral("IEC-NORMAL-INVERSE")), std::optional<TimeCurve>());
}

void TestTestObject::toleranceBandsTakeTheLargerOfPercentAndMinimum()
{
    // 5 % for the pickup, 5 % for the time and a time minimum of 40 ms. The minimum is given in
    // milliseconds, while timeBand takes and returns seconds.
    const Tolerance tolerance{5.0, 5.0, 40.0};
    QCOMPARE(tolerance.pickupBand(1000.0), 50.0);
    // 5 % of 0.1 s is 5 ms, less than the minimum of 40 ms.
    QCOMPARE(tolerance.timeBand(0.1), 0.04);
    // 5 % of 2 s is 100 ms, more than the minimum.
    QCOMPARE(tolerance.timeBand(2.0), 0.1);
}

void TestTestObject::impossibleSettingsAreRefusedWithTheirReason_data()
{
    // The setting column is a keyword that the test turns into a change of one stage. The two
    // signal rows do not use their value, so their 0.0 has no meaning.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<double>("value");
    QTest::addColumn<TestObjectProblem::Field>("field");

    using F = TestObjectProblem::Field;
    const int oc = int(StageKind::Overcurrent);
    const int uv = int(StageKind::Undervoltage);
    const int ov = int(StageKind::Overvoltage);
    QTest::newRow("pickup 0") << oc << "pickup" << 0.0 << F::Pickup;
    QTest::newRow("pickup negative") << ov << "pickup" << -1.0 << F::Pickup;
    // NaN compares false with everything, so a check written as "pickup <= 0" would let it
    // through.
    QTest::newRow("pickup NaN") << uv << "pickup" << std::nan("") << F::Pickup;
    QTest::newRow("time negative") << oc << "time" << -0.001 << F::Time;
    QTest::newRow("reset time negative") << ov << "resetTime" << -0.02 << F::ResetTime;
    QTest::newRow("tms 0 on a curve") << oc << "tms" << 0.0 << F::Tms;
    // Overcurrent and overvoltage stages accept a reset ratio from 0.5 to 1, undervoltage stages
    // from 1 to 1.5. These four rows lie outside those ranges; defaultsAreValid covers edges that
    // are still allowed.
    QTest::newRow("over reset ratio above 1") << oc << "reset" << 1.01 << F::ResetRatio;
    QTest::newRow("over reset ratio below 0.5") << ov << "reset" << 0.49 << F::ResetRatio;
    QTest::newRow("under reset ratio below 1") << uv << "reset" << 0.95 << F::ResetRatio;
    QTest::newRow("under reset ratio above 1.5") << uv << "reset" << 1.51 << F::ResetRatio;
    QTest::newRow("pickup tolerance negative") << oc << "pickupPercent" << -1.0 << F::PickupTolerance;
    QTest::newRow("time tolerance above 100 %") << uv << "timePercent" << 101.0 << F::TimeTolerance;
    QTest::newRow("time minimum negative") << ov << "timeMinimum" << -5.0 << F::TimeMinimum;
    QTest::newRow("current signal on a voltage stage") << uv << "signalIA" << 0.0 << F::StageSignals;
    QTest::newRow("no signals") << oc << "noSignals" << 0.0 << F::StageSignals;
}

void TestTestObject::impossibleSettingsAreRefusedWithTheirReason()
{
    QFETCH(int, kind);
    QFETCH(QString, setting);
    QFETCH(double, value);
    QFETCH(TestObjectProblem::Field, field);

    TestObject object;
    // A valid stage goes in first, so the faulty one has index 1. A validator that reported index
    // 0 regardless would fail the check below.
    object.stages.push_back(ProtectionStage::defaults(StageKind::Overcurrent));
    ProtectionStage stage = ProtectionStage::defaults(StageKind(kind));
    if (setting == QLatin1String("pickup"))
        stage.pickup = value;
    else if (setting == QLatin1String("time"))
        stage.timeSeconds = value;
    else if (setting == QLatin1String("tms")) {
        // The row is about TMS on an inverse curve, so the curve has to be set along with the
        // value.
        stage.curve = TimeCurve::IecNormalInverse;
        stage.tms = value;
    } else if (setting == QLatin1String("resetTime"))
        stage.resetTimeSeconds = value;
    else if (setting == QLatin1String("reset"))
        stage.resetRatio = value;
    else if (setting == QLatin1String("pickupPercent"))
        stage.tolerance.pickupPercent = value;
    else if (setting == QLatin1String("timePercent"))
        stage.tolerance.timePercent = value;
    else if (setting == QLatin1String("timeMinimum"))
        stage.tolerance.timeMinimumMs = value;
    else if (setting == QLatin1String("signalIA"))
        stage.inputs.push_back(OutputSignal::CurrentA);
    else if (setting == QLatin1String("noSignals"))
        stage.inputs.clear();
    object.stages.push_back(stage);

    const std::vector<TestObjectProblem> problems = validate(object);
    // Exactly one problem is expected: a bad setting must not cause a second complaint about
    // another field. The check also guards the calls to front() below.
    QCOMPARE(int(problems.size()), 1);
    QCOMPARE(problems.front().stage, 1);
    QCOMPARE(problems.front().field, field);
    QVERIFY(!problems.front().reason.isEmpty());
}

void TestTestObject::defaultsAreValid()
{
    TestObject object;
    for (StageKind kind : {StageKind::Overcurrent, StageKind::Undervoltage, StageKind::Overvoltage})
        object.stages.push_back(ProtectionStage::defaults(kind));
    QVERIFY(validate(object).empty());

    // The edges of the reset ratio's ranges are allowed.
    object.stages[0].resetRatio = 1.0;
    // Indexes follow the order of the loop above: 0 is overcurrent, 1 undervoltage, 2 overvoltage.
    // Swapping the kinds there would put 1.5 on a stage that allows at most 1.
    object.stages[1].resetRatio = 1.5;
    object.stages[2].resetRatio = 0.5;
    QVERIFY(validate(object).empty());

    object.nominalFrequency = 0.0;
    object.nominalCurrent = -1.0;
    object.nominalVoltage = 0.0;
    const std::vector<TestObjectProblem> problems = validate(object);
    // All three problems are reported in one pass, in the order frequency, current, voltage;
    // validation does not stop at the first.
    QCOMPARE(int(problems.size()), 3);
    QCOMPARE(problems[0].field, TestObjectProblem::Field::NominalFrequency);
    QCOMPARE(problems[1].field, TestObjectProblem::Field::NominalCurrent);
    QCOMPARE(problems[2].field, TestObjectProblem::Field::NominalVoltage);
    // The stage index −1 marks a problem of the test object itself, not of one of its stages.
    QCOMPARE(problems[0].stage, -1);
}

// No application object is created, so a test added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestTestObject)
#include "tst_testobject.moc"
