/*
 * Checks where a new step takes its starting values from and how phasors are rounded into a step.
 * newStepAt gets a test, a row and optional nominal values, and the cases pin its order of choice:
 * the step just before the row, then a balanced load from the nominal values, then a default
 * ManualStep. stepOfPhasors is tested apart from that, with angles and magnitudes that need
 * rounding. busyStep and testOf build the input so that a value taken from the wrong source shows
 * up as a different number.
 */
#include "model/project.h"
#include "model/stepsignals.h"

#include <QtTest>

namespace {

// A step that differs from the default in every field a new step could take or leave.
ManualStep busyStep()
{
    ManualStep step;
    int k = 1;
    for (OutputSignal signal : kAllOutputSignals) {
        // CurrentNull goes up to 80, so 100 times k would not fit it; 1.25 does and is exact as a
        // float. k advances for it as well, so no two signals share a phase.
        step.setRms(signal, signal == OutputSignal::CurrentNull ? 1.25 : 100.0 * k);
        step.setPhase(signal, qint16(-10 * k));
        ++k;
    }
    step.frequency = 49.5f;
    step.timeout = 7.5f;
    step.isInterpolated = true;
    step.expectedChange = ExpectedChange::Trip;
    step.expectedTime = 0.3;
    step.endOnContact = true;
    // One contact record and one harmonic make both counts nonzero, so a zero count in the new
    // step proves that they were left behind.
    step.addBlockState(BlockState{0.25f, true, 12000});
    Harmonic h;
    h.h = 3;
    h.currentARms = 5;
    step.addHarmonic(h);
    return step;
}

// Steps are added in list order, so a step's place in the list is its row in the test; an empty
// list gives a test without steps.
Test testOf(const std::vector<ManualStep>& steps)
{
    Test test(QByteArrayLiteral("t"));
    for (const ManualStep& step : steps)
        test.addStep(step);
    return test;
}

} // namespace

class TestStepSignals : public QObject {
    Q_OBJECT

private slots:
    void continuesFromTheStepBefore_data();
    void continuesFromTheStepBefore();
    void balancedNominalWhereNoStepIsBefore();
    void defaultWithoutEither();
    void limitsOfTheStepTable();
    void anglesWrapIntoTheCells();
};

void TestStepSignals::continuesFromTheStepBefore_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("before");
    // Row 2 of a two-step test lies behind the last step, so step 1 is the one to continue; row 1
    // lies between the two, so it is step 0.
    QTest::newRow("appended") << 2 << 1;
    QTest::newRow("between") << 1 << 0;
}

// The fundamentals and the frequency go on as they were; the step's own duration, change,
// harmonics, assessment and results are the new step's defaults.
void TestStepSignals::continuesFromTheStepBefore()
{
    QFETCH(int, row);
    QFETCH(int, before);
    ManualStep other;
    other.setRms(OutputSignal::CurrentA, 7.0);
    // The busy step goes to the index that should be continued and the plain 7 A step to the other
    // one, so continuing the wrong neighbour fails the comparison of CurrentA.
    const Test test = before == 1 ? testOf({other, busyStep()}) : testOf({busyStep(), other});
    // Nominal values are given although a step is before the row: 60 Hz in the result instead of
    // 49.5 would show that they had wrongly won.
    const NominalValues nominal{60.0, 400.0, 10000.0};
    const ManualStep fresh = newStepAt(test, row, nominal);
    const ManualStep& source = *test.step(quint16(before));
    for (OutputSignal signal : kAllOutputSignals) {
        QCOMPARE(fresh.rms(signal), source.rms(signal));
        QCOMPARE(fresh.phase(signal), source.phase(signal));
    }
    QCOMPARE(fresh.frequency, 49.5f);
    const ManualStep defaults;
    QCOMPARE(fresh.timeout, defaults.timeout);
    QCOMPARE(fresh.isInterpolated, false);
    QCOMPARE(fresh.harmonicsCount, 0);
    QCOMPARE(fresh.blockStatesCount, 0);
    QCOMPARE(fresh.expectedChange, ExpectedChange::Unassessed);
    QCOMPARE(fresh.endOnContact, false);
}

// 10 kV: 10000/√3 = 5773.50 V, kept as 5770 V (the cells' 0.01 kV); 400 A in phase with each
// voltage; the sum of a balanced set is no residual.
void TestStepSignals::balancedNominalWhereNoStepIsBefore()
{
    const NominalValues nominal{60.0, 400.0, 10000.0};
    // Row 0 has nothing before it, both in an empty test and in front of an existing step. The
    // busy step then comes after the new one and must not be its source.
    for (const Test& test : {testOf({}), testOf({busyStep()})}) {
        const ManualStep fresh = newStepAt(test, 0, nominal);
        const OutputSignal currents[3] = {OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC};
        const OutputSignal first[3] = {OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC};
        const OutputSignal second[3] = {OutputSignal::VoltageR, OutputSignal::VoltageS, OutputSignal::VoltageT};
        const qint16 angles[3] = {0, -120, 120};
        for (int p = 0; p < 3; ++p) {
            QCOMPARE(fresh.rms(currents[p]), 400.0);
            QCOMPARE(fresh.phase(currents[p]), angles[p]);
            QCOMPARE(fresh.rms(first[p]), 5770.0);
            QCOMPARE(fresh.phase(first[p]), angles[p]);
            // The second set of voltages gets the same magnitudes and angles as the first.
            QCOMPARE(fresh.rms(second[p]), 5770.0);
            QCOMPARE(fresh.phase(second[p]), angles[p]);
        }
        QCOMPARE(fresh.rms(OutputSignal::CurrentNull), 0.0);
        QCOMPARE(fresh.phase(OutputSignal::CurrentNull), qint16(0));
        QCOMPARE(fresh.frequency, 60.0f);
        QCOMPARE(fresh.timeout, ManualStep().timeout);
    }
}

void TestStepSignals::defaultWithoutEither()
{
    // std::nullopt stands for no nominal values, which leaves the defaults as the last choice.
    QVERIFY(newStepAt(testOf({}), 0, std::nullopt) == ManualStep());
    QVERIFY(newStepAt(testOf({busyStep()}), 0, std::nullopt) == ManualStep());
    // A row beyond the steps has no step before it either.
    QVERIFY(newStepAt(testOf({busyStep()}), 5, std::nullopt) == ManualStep());
}

void TestStepSignals::limitsOfTheStepTable()
{
    // One signal stands for each kind: phase currents in whole amperes, voltages in steps of 10 V,
    // CurrentNull in steps of 0.01 A.
    QCOMPARE(signalLimits(OutputSignal::CurrentB).maximum, 31500.0);
    QCOMPARE(signalLimits(OutputSignal::CurrentB).resolution, 1.0);
    QCOMPARE(signalLimits(OutputSignal::VoltageT).maximum, 45000.0);
    QCOMPARE(signalLimits(OutputSignal::VoltageT).resolution, 10.0);
    QCOMPARE(signalLimits(OutputSignal::CurrentNull).maximum, 80.0);
    QCOMPARE(signalLimits(OutputSignal::CurrentNull).resolution, 0.01);
}

// Angles land in the phase cells' −180 to 180, a half degree going to the nearer whole one; a
// magnitude to its resolution, 10 mA as the decimal typed.
void TestStepSignals::anglesWrapIntoTheCells()
{
    FaultPhasors phasors{};
    // Turns magnitude and degrees into the two rectangular parts, so the expected values below can
    // be read against polar numbers.
    const auto polar = [](double m, double deg) {
        const double t = deg * 3.14159265358979323846 / 180.0;
        return Phasor{m * std::cos(t), m * std::sin(t)};
    };
    phasors[size_t(signalIndex(OutputSignal::CurrentA))] = polar(10.4, 179.6);
    // −179.6 rounds to −180, the same direction as 180. The check below wants 180, so a half turn
    // has one spelling whichever side it is reached from.
    phasors[size_t(signalIndex(OutputSignal::CurrentB))] = polar(10.6, -179.6);
    phasors[size_t(signalIndex(OutputSignal::CurrentC))] = polar(1.0, -90.4);
    phasors[size_t(signalIndex(OutputSignal::CurrentNull))] = polar(0.294, 10.0);
    phasors[size_t(signalIndex(OutputSignal::VoltageA))] = polar(5773.5, 30.0);
    const PhasorStep made = stepOfPhasors(ManualStep(), phasors);
    // QVERIFY leaves the method on failure, so the values below are compared only for an accepted
    // step.
    QVERIFY(made.accepted());
    QCOMPARE(made.step.rms(OutputSignal::CurrentA), 10.0);
    QCOMPARE(made.step.phase(OutputSignal::CurrentA), qint16(180));
    QCOMPARE(made.step.rms(OutputSignal::CurrentB), 11.0);
    QCOMPARE(made.step.phase(OutputSignal::CurrentB), qint16(180));
    QCOMPARE(made.step.phase(OutputSignal::CurrentC), qint16(-90));
    // The magnitude comes back as a float widened to double. 0.29f is about 8e-9 below 0.29, more
    // than QCOMPARE lets pass between doubles, so the expected value has to go through float too.
    QCOMPARE(made.step.rms(OutputSignal::CurrentNull), double(0.29f));
    QCOMPARE(made.step.rms(OutputSignal::VoltageA), 5770.0);
    QCOMPARE(made.step.phase(OutputSignal::VoltageA), qint16(30));
    // Signals without a phasor play nothing.
    QCOMPARE(made.step.rms(OutputSignal::VoltageB), 0.0);
}

// No application object is made; the cases compare plain values and need no event loop.
QTEST_APPLESS_MAIN(TestStepSignals)
#include "tst_stepsignals.moc"
