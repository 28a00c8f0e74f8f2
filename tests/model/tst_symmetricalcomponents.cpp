#include "model/project.h"
#include "model/symmetricalcomponents.h"

#include <QtTest>

#include <cmath>

namespace {

struct Value {
    double rms;
    int degrees;
};

// One three-phase set of a step, the other signals 0.
ManualStep stepWith(PhaseSet set, Value a, Value b, Value c)
{
    static const OutputSignal kPhases[3][3] = {
        {OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC},
        {OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC},
        {OutputSignal::VoltageR, OutputSignal::VoltageS, OutputSignal::VoltageT},
    };
    ManualStep step;
    const Value values[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        step.setRms(kPhases[int(set)][k], values[k].rms);
        step.setPhase(kPhases[int(set)][k], qint16(values[k].degrees));
    }
    return step;
}

} // namespace

Q_DECLARE_METATYPE(PhaseSet)

class TestSymmetricalComponents : public QObject {
    Q_OBJECT

private slots:
    void components_data();
    void components();
    void otherSetsDoNotCount();
};

// Expected values worked out by hand with a = 1∠120°.
void TestSymmetricalComponents::components_data()
{
    QTest::addColumn<PhaseSet>("set");
    QTest::addColumn<double>("aRms");
    QTest::addColumn<int>("aDeg");
    QTest::addColumn<double>("bRms");
    QTest::addColumn<int>("bDeg");
    QTest::addColumn<double>("cRms");
    QTest::addColumn<int>("cDeg");
    // Each component as magnitude and angle.
    QTest::addColumn<double>("positive");
    QTest::addColumn<double>("positiveDeg");
    QTest::addColumn<double>("negative");
    QTest::addColumn<double>("negativeDeg");
    QTest::addColumn<double>("zero");
    QTest::addColumn<double>("zeroDeg");

    // A·B·C lagging by 120°: all positive sequence.
    QTest::newRow("balanced currents") << PhaseSet::Currents << 100.0 << 0 << 100.0 << -120 << 100.0 << 120
                                       << 100.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
    // B and C swapped (phase B typed at +120°): all negative sequence.
    QTest::newRow("swapped phases") << PhaseSet::Currents << 100.0 << 0 << 100.0 << 120 << 100.0 << -120
                                    << 0.0 << 0.0 << 100.0 << 0.0 << 0.0 << 0.0;
    // One phase alone: a third in every sequence, at its angle.
    QTest::newRow("phase A to earth") << PhaseSet::Currents << 300.0 << 30 << 0.0 << 0 << 0.0 << 0
                                      << 100.0 << 30.0 << 100.0 << 30.0 << 100.0 << 30.0;
    // B−C fault, IB = −IC = 100∠−90°: a·IB = 100∠30°, a²·IC = 100∠−30°, sum 173.2∠0°, a third
    // 57.74∠0°; a²·IB + a·IC = 100∠150° + 100∠210° = 173.2∠180°.
    QTest::newRow("phase B to C") << PhaseSet::Currents << 0.0 << 0 << 100.0 << -90 << 100.0 << 90
                                  << 100.0 / std::sqrt(3.0) << 0.0 << 100.0 / std::sqrt(3.0) << 180.0 << 0.0
                                  << 0.0;
    // All three in phase: zero sequence only.
    QTest::newRow("first voltages in phase") << PhaseSet::VoltagesFirst << 5000.0 << 45 << 5000.0 << 45 << 5000.0
                                             << 45 << 0.0 << 0.0 << 0.0 << 0.0 << 5000.0 << 45.0;
    // Phase S lost from a balanced second set of 6 kV: A + a·B + a²·C = 6000∠0 + 0 + 6000∠0,
    // positive 4000∠0°; A + a²·B + a·C = 6000∠0 + 6000∠240°, 2000∠−60°; zero
    // (6000∠0 + 6000∠120)/3 = 2000∠60°.
    QTest::newRow("second voltages, S lost") << PhaseSet::VoltagesSecond << 6000.0 << 0 << 0.0 << -120 << 6000.0
                                             << 120 << 4000.0 << 0.0 << 2000.0 << -60.0 << 2000.0 << 60.0;
}

void TestSymmetricalComponents::components()
{
    QFETCH(PhaseSet, set);
    QFETCH(double, aRms);
    QFETCH(int, aDeg);
    QFETCH(double, bRms);
    QFETCH(int, bDeg);
    QFETCH(double, cRms);
    QFETCH(int, cDeg);
    QFETCH(double, positive);
    QFETCH(double, positiveDeg);
    QFETCH(double, negative);
    QFETCH(double, negativeDeg);
    QFETCH(double, zero);
    QFETCH(double, zeroDeg);

    const ManualStep step = stepWith(set, {aRms, aDeg}, {bRms, bDeg}, {cRms, cDeg});
    const struct {
        Sequence sequence;
        double magnitude;
        double degrees;
    } expected[] = {{Sequence::Positive, positive, positiveDeg},
                    {Sequence::Negative, negative, negativeDeg},
                    {Sequence::Zero, zero, zeroDeg}};
    for (const auto& e : expected) {
        const Phasor x = sequenceOf(step, set, e.sequence);
        // Compared as complex numbers: an angle of ±180° is one direction.
        const double t = e.degrees * M_PI / 180.0;
        const double limit = 1e-6 * std::max(1.0, aRms + bRms + cRms);
        QVERIFY2(std::fabs(x.magnitude() - e.magnitude) < limit && std::fabs(x.re - e.magnitude * std::cos(t)) < limit
                     && std::fabs(x.im - e.magnitude * std::sin(t)) < limit,
                 qPrintable(QStringLiteral("sequence %1: %2∠%3°, expected %4∠%5°")
                                .arg(int(e.sequence)).arg(x.magnitude()).arg(x.angleDegrees()).arg(e.magnitude).arg(e.degrees)));
    }
}

// The zero-sequence current and the other sets take no part in a set's components.
void TestSymmetricalComponents::otherSetsDoNotCount()
{
    ManualStep step = stepWith(PhaseSet::Currents, {100.0, 0}, {100.0, -120}, {100.0, 120});
    step.setRms(OutputSignal::CurrentNull, 50.0);
    step.setRms(OutputSignal::VoltageA, 1000.0);
    step.setRms(OutputSignal::VoltageR, 2000.0);
    QCOMPARE(sequenceOf(step, PhaseSet::Currents, Sequence::Zero).magnitude() < 1e-9, true);
    QVERIFY(std::fabs(sequenceOf(step, PhaseSet::VoltagesFirst, Sequence::Zero).magnitude() - 1000.0 / 3.0) < 1e-9);
    QVERIFY(std::fabs(sequenceOf(step, PhaseSet::VoltagesSecond, Sequence::Positive).magnitude() - 2000.0 / 3.0) < 1e-9);
    const Phasor a = phasorOf(step, OutputSignal::CurrentB);
    QVERIFY(std::fabs(a.re - 100.0 * std::cos(-120.0 * M_PI / 180.0)) < 1e-9);
    QVERIFY(std::fabs(a.im - 100.0 * std::sin(-120.0 * M_PI / 180.0)) < 1e-9);
}

QTEST_APPLESS_MAIN(TestSymmetricalComponents)
#include "tst_symmetricalcomponents.moc"
