// The phasor diagram of a step: where each arrow points and how long it is, worked out by hand
// from a table of steps, and the symmetrical components it lists.

#include "model/project.h"
#include "preview/phasordiagram.h"
#include "preview/phasorlayout.h"

#include <QtTest>

#include <cmath>

namespace {

struct Typed {
    OutputSignal signal;
    double rms;
    int degrees;
};

ManualStep stepOf(const QList<Typed>& values)
{
    ManualStep step;
    for (const Typed& v : values) {
        step.setRms(v.signal, v.rms);
        step.setPhase(v.signal, qint16(v.degrees));
    }
    return step;
}

// An arrow as expected: its length on the circle of its kind and where its tip lies.
struct Expected {
    OutputSignal signal;
    double length;
    double degrees; // the direction it points in
};

} // namespace

Q_DECLARE_METATYPE(QList<Typed>)
Q_DECLARE_METATYPE(QList<Expected>)

class TestPhasorDiagram : public QObject {
    Q_OBJECT

private slots:
    void arrowsPointWhereTheStepSays_data();
    void arrowsPointWhereTheStepSays();
    void componentsAsTheStepTableRoundsThem();
    void emptyAndSilentSteps();
    void layoutKeepsCircleAndTextApart_data();
    void layoutKeepsCircleAndTextApart();
};

void TestPhasorDiagram::arrowsPointWhereTheStepSays_data()
{
    QTest::addColumn<QList<Typed>>("typed");
    QTest::addColumn<QList<Expected>>("expected");
    QTest::addColumn<double>("currentScale");
    QTest::addColumn<double>("voltageScale");

    // A phase-A fault: 1500 A on A, 500 A on B and C; the largest current reaches the circle.
    QTest::newRow("phase A fault")
        << QList<Typed>{{OutputSignal::CurrentA, 1500, -80}, {OutputSignal::CurrentB, 500, -120},
                        {OutputSignal::CurrentC, 500, 120}, {OutputSignal::VoltageA, 2000, 0},
                        {OutputSignal::VoltageB, 5774, -120}, {OutputSignal::VoltageC, 5774, 120}}
        << QList<Expected>{{OutputSignal::CurrentA, 1.0, -80}, {OutputSignal::CurrentB, 1.0 / 3.0, -120},
                           {OutputSignal::CurrentC, 1.0 / 3.0, 120}, {OutputSignal::VoltageA, 2000.0 / 5774.0, 0},
                           {OutputSignal::VoltageB, 1.0, -120}, {OutputSignal::VoltageC, 1.0, 120}}
        << 1500.0 << 5774.0;
    // Both voltage sets share a scale: the second at half the first is half as long. The
    // zero-sequence current is a current like the others.
    QTest::newRow("two voltage sets")
        << QList<Typed>{{OutputSignal::VoltageA, 6000, 90}, {OutputSignal::VoltageR, 3000, 90},
                        {OutputSignal::VoltageS, 3000, -30}, {OutputSignal::VoltageT, 1500, -150},
                        {OutputSignal::CurrentNull, 2.5, 45}, {OutputSignal::CurrentA, 10, 180}}
        << QList<Expected>{{OutputSignal::VoltageA, 1.0, 90}, {OutputSignal::VoltageR, 0.5, 90},
                           {OutputSignal::VoltageS, 0.5, -30}, {OutputSignal::VoltageT, 0.25, -150},
                           {OutputSignal::CurrentNull, 0.25, 45}, {OutputSignal::CurrentA, 1.0, 180}}
        << 10.0 << 6000.0;
    // A negative value, which only a file can hold, points the opposite way.
    QTest::newRow("negative value from a file")
        << QList<Typed>{{OutputSignal::CurrentA, 200, 0}, {OutputSignal::CurrentNull, -100, 30}}
        << QList<Expected>{{OutputSignal::CurrentA, 1.0, 0}, {OutputSignal::CurrentNull, 0.5, 210}}
        << 200.0 << 0.0;
}

void TestPhasorDiagram::arrowsPointWhereTheStepSays()
{
    QFETCH(QList<Typed>, typed);
    QFETCH(QList<Expected>, expected);
    QFETCH(double, currentScale);
    QFETCH(double, voltageScale);

    const PhasorDiagram diagram = PhasorDiagram::of(stepOf(typed));
    QVERIFY(!diagram.isEmpty());
    QCOMPARE(diagram.currentScale(), currentScale);
    QCOMPARE(diagram.voltageScale(), voltageScale);
    for (const Expected& e : expected) {
        const PhasorDiagram::Arrow& arrow = diagram.arrow(e.signal);
        QCOMPARE(arrow.signal, e.signal);
        QVERIFY(arrow.drawn);
        const double t = e.degrees * M_PI / 180.0;
        QVERIFY2(std::fabs(arrow.length - e.length) < 1e-12, qPrintable(arrow.label));
        QVERIFY2(std::fabs(arrow.x - e.length * std::cos(t)) < 1e-12 && std::fabs(arrow.y - e.length * std::sin(t)) < 1e-12,
                 qPrintable(QStringLiteral("%1 at (%2, %3)").arg(arrow.label).arg(arrow.x).arg(arrow.y)));
    }
    // Signals the table leaves at 0 have no arrow.
    int drawn = 0;
    for (const PhasorDiagram::Arrow& arrow : diagram.arrows())
        drawn += arrow.drawn ? 1 : 0;
    QCOMPARE(drawn, expected.size());
}

void TestPhasorDiagram::componentsAsTheStepTableRoundsThem()
{
    // IA 300∠30 alone: a third in every sequence (100 A ∠30°); the first voltage set balanced
    // at 5774 V: U1 5.774 kV ∠0°, nothing else.
    const PhasorDiagram diagram = PhasorDiagram::of(stepOf({{OutputSignal::CurrentA, 300, 30},
                                                           {OutputSignal::VoltageA, 5774, 0},
                                                           {OutputSignal::VoltageB, 5774, -120},
                                                           {OutputSignal::VoltageC, 5774, 120}}));
    QCOMPARE(diagram.componentLines(),
             QStringList({"I1 = 100 А ∠30°", "I2 = 100 А ∠30°", "U1+ = 5.774 кВ ∠0°", "U2+ = 0 кВ", "U0+ = 0 кВ",
                          "U1- = 0 кВ", "U2- = 0 кВ", "U0- = 0 кВ"}));
    QCOMPARE(diagram.currentScaleText(), QStringLiteral("300 А"));
    QCOMPARE(diagram.voltageScaleText(), QStringLiteral("5.774 кВ"));
    QCOMPARE(diagram.arrow(OutputSignal::VoltageS).label, QStringLiteral("US"));
    QCOMPARE(diagram.arrow(OutputSignal::VoltageS).kind, PhasorDiagram::Kind::VoltageSecond);
    QCOMPARE(diagram.arrow(OutputSignal::VoltageB).kind, PhasorDiagram::Kind::VoltageFirst);
    QCOMPARE(diagram.arrow(OutputSignal::CurrentNull).kind, PhasorDiagram::Kind::Current);
}

void TestPhasorDiagram::emptyAndSilentSteps()
{
    QVERIFY(PhasorDiagram().isEmpty());
    const PhasorDiagram silent = PhasorDiagram::of(ManualStep());
    QVERIFY(!silent.isEmpty());
    for (const PhasorDiagram::Arrow& arrow : silent.arrows())
        QVERIFY(!arrow.drawn && arrow.length == 0.0);
    QVERIFY(silent.currentScaleText().isEmpty());
    QVERIFY(silent.voltageScaleText().isEmpty());
}

void TestPhasorDiagram::layoutKeepsCircleAndTextApart_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("beside");
    QTest::newRow("wide") << QSizeF(600, 300) << true;
    QTest::newRow("tall") << QSizeF(300, 700) << false;
}

// The circle is square, inside the picture with room for labels, the text beside it where the
// picture is wide and below where it is tall, never over it; a point of the diagram maps with
// y up.
void TestPhasorDiagram::layoutKeepsCircleAndTextApart()
{
    QFETCH(QSizeF, size);
    QFETCH(bool, beside);
    const double line = 15.0;
    const PhasorLayout layout = PhasorLayout::of(size, QSizeF(160, 10 * line), line);
    QCOMPARE(layout.circle.width(), layout.circle.height());
    QVERIFY(layout.circle.width() > 100);
    QVERIFY(QRectF(QPointF(), size).contains(layout.circle.adjusted(-line, -line, line, line)));
    QVERIFY(!layout.circle.intersects(layout.text));
    QCOMPARE(layout.text.left() >= layout.circle.right(), beside);
    QCOMPARE(layout.text.top() >= layout.circle.bottom(), !beside);
    QCOMPARE(layout.map(0, 0), layout.circle.center());
    QCOMPARE(layout.map(1, 0), QPointF(layout.circle.right(), layout.circle.center().y()));
    QCOMPARE(layout.map(0, 1), QPointF(layout.circle.center().x(), layout.circle.top()));
}

QTEST_APPLESS_MAIN(TestPhasorDiagram)
#include "tst_phasordiagram.moc"
