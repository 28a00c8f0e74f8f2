#include "model/faultentry.h"
#include "model/project.h"
#include "model/stepsignals.h"
#include "model/symmetricalcomponents.h"

#include <QtTest>

#include <array>
#include <cmath>
#include <complex>

namespace {

using Complex = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;

// The fault every row states: 50 A (a residual the I0 output can play), 2 kV on the faulted
// phases or loop, a 10 kV line.
constexpr double kCurrent = 50.0;
constexpr double kFaultVoltage = 2000.0;
constexpr double kNominal = 10000.0;
const double kPhaseVoltage = kNominal / std::sqrt(3.0); // 5773.50 V

Complex at(double magnitude, double degrees)
{
    return std::polar(magnitude, degrees * kPi / 180.0);
}

// The ten signals in the step table's order, each written out by hand per row.
struct Expected {
    Complex ia, ib, ic, ua, ub, uc, i0;
};

Complex of(const FaultPhasors& phasors, OutputSignal signal)
{
    const Phasor x = phasors[static_cast<size_t>(signalIndex(signal))];
    return {x.re, x.im};
}

Complex componentOf(const ManualStep& step, PhaseSet set, Sequence sequence)
{
    const Phasor x = sequenceOf(step, set, sequence);
    return {x.re, x.im};
}

Fault faultOf(FaultType type, double angle)
{
    Fault fault;
    fault.type = type;
    fault.current = kCurrent;
    fault.angle = angle;
    fault.voltage = kFaultVoltage;
    fault.nominalVoltage = kNominal;
    return fault;
}

void compare(Complex actual, Complex expected, const char* name, double tolerance = 1e-9)
{
    QVERIFY2(std::abs(actual - expected) <= tolerance * std::max(1.0, std::abs(expected)),
             qPrintable(QStringLiteral("%1: %2∠%3, expected %4∠%5")
                            .arg(QLatin1String(name))
                            .arg(std::abs(actual))
                            .arg(std::arg(actual) * 180.0 / kPi)
                            .arg(std::abs(expected))
                            .arg(std::arg(expected) * 180.0 / kPi)));
}

// The step keeps the magnitude to its resolution and the angle to whole degrees.
void compareStored(const ManualStep& step, OutputSignal signal, Complex expected)
{
    const double resolution = isVoltage(signal) ? 10.0 : signal == OutputSignal::CurrentNull ? 0.01 : 1.0;
    const QString name = QString::fromLatin1(outputSignalInfo(signal).shortName);
    QVERIFY2(std::abs(step.rms(signal) - std::abs(expected)) <= resolution / 2 + 1e-9,
             qPrintable(QStringLiteral("%1: %2, expected %3").arg(name).arg(step.rms(signal)).arg(std::abs(expected))));
    if (std::abs(expected) < resolution / 2) {
        QCOMPARE(step.phase(signal), qint16(0));
        return;
    }
    const double degrees = std::arg(expected) * 180.0 / kPi;
    double off = std::fmod(std::abs(step.phase(signal) - degrees), 360.0);
    off = std::min(off, 360.0 - off);
    QVERIFY2(off <= 0.5 + 1e-9, qPrintable(QStringLiteral("%1: %2°, expected %3°").arg(name).arg(step.phase(signal)).arg(degrees)));
}

} // namespace

Q_DECLARE_METATYPE(FaultType)
Q_DECLARE_METATYPE(Expected)

class TestFaultEntry : public QObject {
    Q_OBJECT

private slots:
    void phasors_data();
    void phasors();
    void loopVoltageByHand_data();
    void loopVoltageByHand();
    void symmetricalComponents_data();
    void symmetricalComponents();
    void healthyPhasesCarryTheLoad();
    void residualBeyondTheI0Output();
    void names();
};

// Each row's values from the relations a protection engineer uses, written out per fault:
// nominal phases at 0°, −120°, 120°; the faulted phase's current lags its voltage by φ; a loop
// p-q keeps its midpoint −Ur/2 and turns on the axis of Upq (a(p) + 30°) with Iq = −Ip.
void TestFaultEntry::phasors_data()
{
    QTest::addColumn<FaultType>("type");
    QTest::addColumn<double>("angle");
    QTest::addColumn<Expected>("expected");

    const Complex ua = at(kPhaseVoltage, 0), ub = at(kPhaseVoltage, -120), uc = at(kPhaseVoltage, 120);
    const Complex none;
    for (double phi : {0.0, 75.0, -30.0}) {
        const QByteArray deg = QByteArray::number(phi) + "°";
        const Complex ia = at(kCurrent, -phi), ib = at(kCurrent, -120 - phi), ic = at(kCurrent, 120 - phi);
        const Complex fa = at(kFaultVoltage, 0), fb = at(kFaultVoltage, -120), fc = at(kFaultVoltage, 120);
        QTest::newRow(("A-0 " + deg).constData()) << FaultType::A0 << phi << Expected{ia, none, none, fa, ub, uc, ia};
        QTest::newRow(("B-0 " + deg).constData()) << FaultType::B0 << phi << Expected{none, ib, none, ua, fb, uc, ib};
        QTest::newRow(("C-0 " + deg).constData()) << FaultType::C0 << phi << Expected{none, none, ic, ua, ub, fc, ic};

        const Complex half = kFaultVoltage / 2.0;
        const Complex iab = at(kCurrent, 30 - phi), ibc = at(kCurrent, -90 - phi), ica = at(kCurrent, 150 - phi);
        QTest::newRow(("A-B " + deg).constData())
            << FaultType::AB << phi
            << Expected{iab, -iab, none, -uc / 2.0 + half * at(1, 30), -uc / 2.0 - half * at(1, 30), uc, none};
        QTest::newRow(("B-C " + deg).constData())
            << FaultType::BC << phi
            << Expected{none, ibc, -ibc, ua, -ua / 2.0 + half * at(1, -90), -ua / 2.0 - half * at(1, -90), none};
        QTest::newRow(("C-A " + deg).constData())
            << FaultType::CA << phi
            << Expected{-ica, none, ica, -ub / 2.0 - half * at(1, 150), ub, -ub / 2.0 + half * at(1, 150), none};

        QTest::newRow(("A-B-0 " + deg).constData())
            << FaultType::AB0 << phi << Expected{ia, ib, none, fa, fb, uc, ia + ib};
        QTest::newRow(("B-C-0 " + deg).constData())
            << FaultType::BC0 << phi << Expected{none, ib, ic, ua, fb, fc, ib + ic};
        QTest::newRow(("C-A-0 " + deg).constData())
            << FaultType::CA0 << phi << Expected{ia, none, ic, fa, ub, fc, ia + ic};
        QTest::newRow(("A-B-C " + deg).constData())
            << FaultType::ABC << phi << Expected{ia, ib, ic, fa, fb, fc, none};
    }
}

void TestFaultEntry::phasors()
{
    QFETCH(FaultType, type);
    QFETCH(double, angle);
    QFETCH(Expected, expected);

    const FaultPhasors p = phasorsOf(faultOf(type, angle));
    compare(of(p, OutputSignal::CurrentA), expected.ia, "IA");
    compare(of(p, OutputSignal::CurrentB), expected.ib, "IB");
    compare(of(p, OutputSignal::CurrentC), expected.ic, "IC");
    // Without load the healthy phases carry nothing and the sum has no error to speak of.
    compare(of(p, OutputSignal::CurrentNull), expected.i0, "I0", 1e-9);
    compare(of(p, OutputSignal::VoltageA), expected.ua, "UA");
    compare(of(p, OutputSignal::VoltageB), expected.ub, "UB");
    compare(of(p, OutputSignal::VoltageC), expected.uc, "UC");
    // The second set sees the same fault.
    compare(of(p, OutputSignal::VoltageR), expected.ua, "UR");
    compare(of(p, OutputSignal::VoltageS), expected.ub, "US");
    compare(of(p, OutputSignal::VoltageT), expected.uc, "UT");

    // What the step stores of them: each magnitude to its resolution, each angle to a degree.
    const PhasorStep made = stepOfPhasors(ManualStep(), p);
    QVERIFY(made.accepted());
    compareStored(made.step, OutputSignal::CurrentA, expected.ia);
    compareStored(made.step, OutputSignal::CurrentB, expected.ib);
    compareStored(made.step, OutputSignal::CurrentC, expected.ic);
    compareStored(made.step, OutputSignal::CurrentNull, expected.i0);
    compareStored(made.step, OutputSignal::VoltageA, expected.ua);
    compareStored(made.step, OutputSignal::VoltageB, expected.ub);
    compareStored(made.step, OutputSignal::VoltageC, expected.uc);
    compareStored(made.step, OutputSignal::VoltageR, expected.ua);
    compareStored(made.step, OutputSignal::VoltageS, expected.ub);
    compareStored(made.step, OutputSignal::VoltageT, expected.uc);
}

// The loops' voltages worked out on paper for 2 kV on a 10 kV line (Uph = 5773.50 V):
// A-B: −UC/2 = 2886.75∠−60° = 1443.38 − j2500, (Uf/2)∠30° = 866.03 + j500, so
// UA = 2309.40 − j2000 = 3055.05∠−40.89° and UB = 577.35 − j3000 = 3055.05∠−79.11°.
// B-C and C-A are the same figure turned by −120° and 120°.
void TestFaultEntry::loopVoltageByHand_data()
{
    QTest::addColumn<FaultType>("type");
    QTest::addColumn<int>("outPhase");   // 0 A, 1 B, 2 C
    QTest::addColumn<double>("outDeg");
    QTest::addColumn<int>("backPhase");
    QTest::addColumn<double>("backDeg");
    QTest::newRow("A-B") << FaultType::AB << 0 << -40.89 << 1 << -79.11;
    QTest::newRow("B-C") << FaultType::BC << 1 << -160.89 << 2 << 160.89;
    QTest::newRow("C-A") << FaultType::CA << 2 << 79.11 << 0 << 40.89;
}

void TestFaultEntry::loopVoltageByHand()
{
    QFETCH(FaultType, type);
    QFETCH(int, outPhase);
    QFETCH(double, outDeg);
    QFETCH(int, backPhase);
    QFETCH(double, backDeg);
    const OutputSignal voltages[3] = {OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC};
    const FaultPhasors p = phasorsOf(faultOf(type, 75.0));
    const Complex out = of(p, voltages[outPhase]), back = of(p, voltages[backPhase]);
    QVERIFY(std::abs(std::abs(out) - 3055.05) < 0.01);
    QVERIFY(std::abs(std::abs(back) - 3055.05) < 0.01);
    QVERIFY(std::abs(std::arg(out) * 180 / kPi - outDeg) < 0.01);
    QVERIFY(std::abs(std::arg(back) * 180 / kPi - backDeg) < 0.01);
    // The loop voltage is the one stated, the healthy phase untouched.
    QVERIFY(std::abs(std::abs(out - back) - kFaultVoltage) < 1e-6);
    const FaultPhasors stored = phasorsOf(faultOf(type, 75.0));
    const PhasorStep step = stepOfPhasors(ManualStep(), stored);
    QCOMPARE(step.step.rms(voltages[outPhase]), 3060.0);
    QCOMPARE(step.step.phase(voltages[outPhase]), qint16(std::lround(outDeg)));
    QCOMPARE(step.step.rms(voltages[3 - outPhase - backPhase]), 5770.0);
}

// What the step table shows of a fault, computed by its own function from the step as stored:
// A-0 gives I1 = I2 = I0 = IA/3, a fault between two phases no zero sequence and |I1| = |I2|,
// a three-phase fault only the positive sequence, voltages alike.
void TestFaultEntry::symmetricalComponents_data()
{
    QTest::addColumn<FaultType>("type");
    QTest::addColumn<double>("i1");
    QTest::addColumn<double>("i2");
    QTest::addColumn<double>("i0");
    QTest::addColumn<double>("u1");
    QTest::addColumn<double>("u2");
    QTest::addColumn<double>("u0");
    // A-0: (50 + 0 + 0)/3 = 16.67 A each; U0 = (2000 − 5773.50)/3 = 1257.83 V,
    // U1 = (2000 + 2·5773.50)/3 = 4515.67 V, U2 = U0.
    QTest::newRow("A-0") << FaultType::A0 << 16.67 << 16.67 << 16.67 << 4515.67 << 1257.83 << 1257.83;
    QTest::newRow("C-0") << FaultType::C0 << 16.67 << 16.67 << 16.67 << 4515.67 << 1257.83 << 1257.83;
    // A-B: I1 = IA(1 − a)/3, |1 − a| = √3: 50/√3 = 28.87 A, the same for I2. The loop's voltages:
    // U1 = (√3·Uph + Uf)/(2√3) = (10000 + 2000)/3.464 = 3464.10 V, U2 = (10000 − 2000)/3.464 = 2309.40 V.
    QTest::newRow("A-B") << FaultType::AB << 28.87 << 28.87 << 0.0 << 3464.10 << 2309.40 << 0.0;
    QTest::newRow("B-C") << FaultType::BC << 28.87 << 28.87 << 0.0 << 3464.10 << 2309.40 << 0.0;
    QTest::newRow("A-B-C") << FaultType::ABC << 50.0 << 0.0 << 0.0 << 2000.0 << 0.0 << 0.0;
}

void TestFaultEntry::symmetricalComponents()
{
    QFETCH(FaultType, type);
    QFETCH(double, i1);
    QFETCH(double, i2);
    QFETCH(double, i0);
    QFETCH(double, u1);
    QFETCH(double, u2);
    QFETCH(double, u0);
    // The step keeps whole amperes, 10 V and whole degrees; the components follow within that.
    const ManualStep step = stepOfPhasors(ManualStep(), phasorsOf(faultOf(type, 75.0))).step;
    const auto near = [](Complex x, double expected, double within) { return std::abs(std::abs(x) - expected) <= within; };
    QVERIFY(near(componentOf(step, PhaseSet::Currents, Sequence::Positive), i1, 0.01));
    QVERIFY(near(componentOf(step, PhaseSet::Currents, Sequence::Negative), i2, 0.01));
    QVERIFY(near(componentOf(step, PhaseSet::Currents, Sequence::Zero), i0, 0.01));
    QVERIFY(near(componentOf(step, PhaseSet::VoltagesFirst, Sequence::Positive), u1, 10.0));
    QVERIFY(near(componentOf(step, PhaseSet::VoltagesFirst, Sequence::Negative), u2, 10.0));
    QVERIFY(near(componentOf(step, PhaseSet::VoltagesFirst, Sequence::Zero), u0, 10.0));
    QVERIFY(near(componentOf(step, PhaseSet::VoltagesSecond, Sequence::Positive), u1, 10.0));
    // The I0 output is the residual, three times the zero sequence.
    QVERIFY(std::abs(step.rms(OutputSignal::CurrentNull) - 3 * i0) <= 0.02);
    if (type == FaultType::A0) {
        // I1, I2 and I0 of A-0 all lie on IA, at −75°.
        for (Sequence s : {Sequence::Positive, Sequence::Negative, Sequence::Zero})
            QVERIFY(std::abs(std::arg(componentOf(step, PhaseSet::Currents, s)) * 180 / kPi + 75.0) < 0.01);
    }
}

// The healthy phases carry the load as it flowed before the fault; the faulted ones the fault
// current alone, which is what the device is to measure; the residual sums what plays.
void TestFaultEntry::healthyPhasesCarryTheLoad()
{
    Fault fault = faultOf(FaultType::A0, 75.0);
    fault.loadCurrent = 20.0;
    fault.loadAngle = 30.0;
    const FaultPhasors p = phasorsOf(fault);
    compare(of(p, OutputSignal::CurrentA), at(50, -75), "IA");
    compare(of(p, OutputSignal::CurrentB), at(20, -150), "IB");
    compare(of(p, OutputSignal::CurrentC), at(20, 90), "IC");
    // IB + IC = 20∠−150° + 20∠90° = (−17.32 − j10) + j20 = 20∠150°: minus the load phase A
    // would carry, 20∠−30°, as two of a balanced set add to minus the third.
    compare(of(p, OutputSignal::CurrentNull), at(50, -75) + at(20, 150), "I0");
}

// An earth fault of a solidly earthed line: its residual is beyond the I0 output, which the step
// cannot play; a device that forms its residual from the phase currents needs none.
void TestFaultEntry::residualBeyondTheI0Output()
{
    Fault fault = faultOf(FaultType::A0, 75.0);
    fault.current = 1000.0;
    PhasorStep made = stepOfPhasors(ManualStep(), phasorsOf(fault));
    QVERIFY(!made.accepted());
    QCOMPARE(*made.beyondLimit, OutputSignal::CurrentNull);
    QCOMPARE(made.beyondValue, 1000.0);

    fault.residualOnI0 = false;
    made = stepOfPhasors(ManualStep(), phasorsOf(fault));
    QVERIFY(made.accepted());
    QCOMPARE(made.step.rms(OutputSignal::CurrentA), 1000.0);
    QCOMPARE(made.step.rms(OutputSignal::CurrentNull), 0.0);

    // A phase current beyond 31500 A is named as the first signal out of range.
    fault.current = 31501.0;
    made = stepOfPhasors(ManualStep(), phasorsOf(fault));
    QCOMPARE(*made.beyondLimit, OutputSignal::CurrentA);
}

void TestFaultEntry::names()
{
    const QStringList expected{"A-0", "B-0", "C-0", "A-B", "B-C", "C-A", "A-B-0", "B-C-0", "C-A-0", "A-B-C"};
    for (size_t i = 0; i < kAllFaultTypes.size(); ++i) {
        QCOMPARE(faultTypeName(kAllFaultTypes[i]), expected.at(int(i)));
        QCOMPARE(faultTypeNamed(expected.at(int(i))), std::optional<FaultType>(kAllFaultTypes[i]));
    }
    QVERIFY(!faultTypeNamed(QStringLiteral("A-B-C-0")));
    QVERIFY(isPhaseToPhase(FaultType::CA) && !isPhaseToPhase(FaultType::CA0));
    QVERIFY(touchesEarth(FaultType::B0) && touchesEarth(FaultType::AB0) && !touchesEarth(FaultType::ABC));
}

QTEST_APPLESS_MAIN(TestFaultEntry)
#include "tst_faultentry.moc"
