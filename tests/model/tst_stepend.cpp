#include "model/stepend.h"

#include <QtTest>

namespace {

constexpr double kRate = 48000.0;

using Kind = StepEnd::Kind;

// A fault step of the given limit, marked to end on the trip, that played `played` samples.
ManualStep playedStep(float timeout, qint64 played)
{
    ManualStep step;
    step.currentARms = 2000;
    step.timeout = timeout;
    step.expectedChange = ExpectedChange::Trip;
    step.endOnContact = true;
    step.addBlockState({0.0f, false});
    step.addBlockState({0.1035f, true});
    step.playedDuration = double(played) / kRate;
    return step;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestStepEnd : public QObject {
    Q_OBJECT

private slots:
    void kindOfEnd_data();
    void kindOfEnd();
    void stepWhereTheRunStoppedTellsNoEnd();
};

void TestStepEnd::kindOfEnd_data()
{
    QTest::addColumn<float>("timeout");
    QTest::addColumn<qint64>("played");
    QTest::addColumn<QString>("change");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");

    // 0.1035 s to the trip, 30 ms of debounce, a 20-ms read and 120 ms made ahead at most.
    QTest::newRow("cut at 0.2605 s of 5 s") << 5.0f << qint64(12504) << "" << Kind::Contact << "по БК";
    QTest::newRow("whole limit") << 1.0f << qint64(48000) << "" << Kind::Limit << "по времени";
    // 0.1 s is 4800.0001 samples as a float: the step plays 4800 of them.
    QTest::newRow("whole limit of 0.1 s") << 0.1f << qint64(4800) << "" << Kind::Limit << "по времени";
    QTest::newRow("one sample under the limit") << 0.1f << qint64(4799) << "" << Kind::Contact << "по БК";
    QTest::newRow("ends on the reset") << 5.0f << qint64(8000) << "reset" << Kind::Contact << "по БК";
    QTest::newRow("not marked") << 5.0f << qint64(12504) << "unmarked" << Kind::None << "";
    QTest::newRow("marked, nothing expected to end on") << 5.0f << qint64(12504) << "no change" << Kind::None << "";
    QTest::newRow("marked, not assessed") << 5.0f << qint64(12504) << "unassessed" << Kind::None << "";
    // Results kept by a build that did not note the played length.
    QTest::newRow("no played length") << 5.0f << qint64(0) << "" << Kind::None << "";
}

void TestStepEnd::kindOfEnd()
{
    QFETCH(float, timeout);
    QFETCH(qint64, played);
    QFETCH(QString, change);
    QFETCH(Kind, kind);
    QFETCH(QString, text);
    ManualStep step = playedStep(timeout, played);
    if (change == QLatin1String("reset"))
        step.expectedChange = ExpectedChange::Reset;
    else if (change == QLatin1String("unmarked"))
        step.endOnContact = false;
    else if (change == QLatin1String("no change"))
        step.expectedChange = ExpectedChange::NoChange;
    else if (change == QLatin1String("unassessed"))
        step.expectedChange = ExpectedChange::Unassessed;

    const StepEnd end = StepEnd::of(step, true);
    QCOMPARE(end.kind, kind);
    QCOMPARE(end.text(), text);
    QCOMPARE(end.known(), kind != Kind::None);
    if (kind == Kind::None) {
        QCOMPARE(end.secondsText(), QString());
        return;
    }
    QCOMPARE(end.playedSeconds, double(played) / kRate);
    QCOMPARE(end.secondsText(), QString::number(double(played) / kRate, 'f', 3));
}

void TestStepEnd::stepWhereTheRunStoppedTellsNoEnd()
{
    Test test("АПВ");
    QVERIFY(test.addStep(playedStep(5.0f, 12504)));
    QVERIFY(test.addStep(playedStep(5.0f, 30000)));
    QCOMPARE(StepEnd::of(test, 0).kind, Kind::Contact);
    QCOMPARE(StepEnd::of(test, 1).kind, Kind::Contact);
    QCOMPARE(StepEnd::of(test, 1).secondsText(), QStringLiteral("0.625"));
    // A stop 0.625 s into the second step is no end on the contact.
    test.markInterrupted(1);
    QCOMPARE(StepEnd::of(test, 0).kind, Kind::Contact);
    QCOMPARE(StepEnd::of(test, 1).kind, Kind::None);
    QCOMPARE(StepEnd::of(test, 2).kind, Kind::None);
}

QTEST_GUILESS_MAIN(TestStepEnd)
#include "tst_stepend.moc"
