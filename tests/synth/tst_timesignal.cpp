// What a time characteristic's signal lists for the engine: for each point the pre-fault state
// (when it has a time), the fault ending on the trip with its limit, and the pause, with lengths
// from the entries' seconds; and what it refuses before anything plays.

#include "modules.h"

#include "synth/timesignal.h"

#include <QtTest>

namespace {

using Role = TimePointEntry::Role;

TimeCharacteristic definite()
{
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.timeSeconds = 0.25;
    TimeCharacteristic timed = TimeCharacteristic::forStage(stage);
    timed.points = {2.0, 3.0};
    return timed;
}

// An entry's length by the rule a run counts it by: trunc(32-bit seconds × 48000).
qint64 samples(double seconds)
{
    return qint64(double(float(seconds)) * 48000.0);
}

} // namespace

class TestTimeSignal : public QObject {
    Q_OBJECT

private slots:
    void entriesFollowThePoints_data();
    void entriesFollowThePoints();
    void aTestThatCannotPlayIsRefused();
};

void TestTimeSignal::entriesFollowThePoints_data()
{
    QTest::addColumn<double>("prefault");
    QTest::newRow("without a pre-fault state") << 0.0;
    QTest::newRow("with a pre-fault state of 0.5 s") << 0.5;
}

void TestTimeSignal::entriesFollowThePoints()
{
    QFETCH(double, prefault);
    Modules modules;
    TimeCharacteristic timed = definite();
    timed.prefaultSeconds = prefault;
    TimeSignal source(timed, ProjectSettings(), modules.layout(true));
    QVERIFY(!source.prepare());
    std::vector<SignalSource::Entry> expected;
    for (int point = 0; point < 2; ++point) {
        if (prefault > 0.0)
            expected.push_back({TimePointEntry::code(Role::Prefault, point), samples(prefault)});
        // The limit: twice the expected 0.25 s, and a second.
        SignalSource::Entry fault{TimePointEntry::code(Role::Fault, point), samples(2 * 0.25 + 1.0)};
        fault.endsOnContact = true;
        fault.contactState = true;
        expected.push_back(fault);
        // The stage's reset time of 0.02 s and 0.3 s.
        expected.push_back({TimePointEntry::code(Role::Pause, point), samples(0.02 + 0.3)});
    }
    const std::vector<SignalSource::Entry>& entries = source.entries();
    QCOMPARE(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries[i].stepIndex, expected[i].stepIndex);
        QCOMPARE(entries[i].samples, expected[i].samples);
        QCOMPARE(entries[i].endsOnContact, expected[i].endsOnContact);
        if (entries[i].endsOnContact)
            QCOMPARE(entries[i].contactState, true);
        QVERIFY(!entries[i].turnsAfter);
    }
    QCOMPARE(source.stepOf(TimePointEntry::code(Role::Fault, 1)).rms(OutputSignal::CurrentB), 3000.0);
    QCOMPARE(source.stepOf(TimePointEntry::code(Role::Pause, 1)).rms(OutputSignal::CurrentB), 0.0);
}

// The model's refusal, and a point whose current leaves the output's range, stop the run before
// its first sample.
void TestTimeSignal::aTestThatCannotPlayIsRefused()
{
    Modules modules;
    TimeCharacteristic atPickup = definite();
    atPickup.points = {1.0};
    TimeSignal refused(atPickup, ProjectSettings(), modules.layout(true));
    const std::optional<SynthError> error = refused.prepare();
    QVERIFY(error);
    QCOMPARE(error->message, atPickup.problem());
    QVERIFY(refused.entries().empty());

    // 30 × 1000 A at 0.45 V/kA is 19 V peak, beyond the ±10 V output.
    TimeCharacteristic tooLarge = definite();
    tooLarge.points = {2.0, 30.0};
    TimeSignal outOfRange(tooLarge, ProjectSettings(), modules.layout(true));
    QVERIFY(outOfRange.prepare());
    QVERIFY(outOfRange.entries().empty());
}

QTEST_GUILESS_MAIN(TestTimeSignal)
#include "tst_timesignal.moc"
