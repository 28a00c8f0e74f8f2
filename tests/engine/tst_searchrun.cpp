// A pickup search played by the engine on a bench that records what its modules played: the
// turn after the contact changed comes within the bound the engine promises, and nothing of
// what the search would have played without the change ever plays.

#include "enginerig.h"

#include "../platform/comtradefile.h"
#include "../platform/simbench.h"
#include "tests/common/pickupsearches.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWaitMs = 30000;
constexpr double kRate = 48000.0;
// From a contact change to the turn, as the engine's design bounds it: the change is acted on
// at its first touch, seen within one 5-ms read of the input; by then at most the lead of
// 40 ms plus one 5-ms block has been made ahead: 50 ms, within the 60 ms promised.
constexpr double kTurnBoundSeconds = 0.06;

// IA through a plain current transformer: RMS × √2 × 0.45 / 1000 volts peak.
double peakVolts(double amperes)
{
    return amperes * std::sqrt(2.0) * 0.45 / 1000.0;
}

} // namespace

class TestSearchRun : public QObject {
    Q_OBJECT

private slots:
    void turnsWithinTheBoundAndPlaysNothingReplaced();
};

// Levels of 700, 900, 1100 and 1300 A held 0.4 s: the default device (0.45 V RMS, 1000 A)
// trips at 1100 A; the way back plays 900 A, where it resets (below 950 A), and the run ends.
void TestSearchRun::turnsWithinTheBoundAndPlaysNothingReplaced()
{
    QTemporaryDir records;
    SimBench bench(QByteArray(), records.path().toStdString());
    QVERIFY(bench.ok());
    qputenv("VMK_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(bench.port()));
    PickupSearch search = overcurrentSearch();
    search.ramped = {OutputSignal::CurrentA};
    search.start = 700;
    search.end = 1300;
    search.stepSize = 200;
    search.holdSeconds = 0.4;
    Project project;
    project.settings.sensorTypePhaseCurrent = CtPlain;
    Test test(QByteArray("search"));
    test.setSearch(search);
    project.tests = {test};
    project.activeTestIndex = 0;

    EngineRig rig(&project);
    const int before = rig.recorder.readyCount;
    rig.refresh();
    QVERIFY(QTest::qWaitFor([&]() { return rig.recorder.readyCount > before; }, kWaitMs));
    QVERIFY(rig.engine->startTest());
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.runEnded(), kWaitMs);
    QVERIFY2(rig.recorder.errors().isEmpty(), qPrintable(rig.recorder.errors().join("; ")));
    const SearchResults& found = project.tests[0].search()->results;
    QCOMPARE(found.pickup, std::optional<double>(1100));
    QCOMPARE(found.dropOff, std::optional<double>(900));
    QCOMPARE(rig.recorder.recordedSteps(),
             (QList<int>{SearchEntry::code(SearchEntry::Role::Ramp, 0), SearchEntry::code(SearchEntry::Role::Ramp, 1),
                         SearchEntry::code(SearchEntry::Role::Ramp, 2), SearchEntry::code(SearchEntry::Role::Back, 1)}));

    const QStringList files = QDir(records.path()).entryList({QStringLiteral("*_slot1.cfg")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    ComtradeFile recording;
    QString error;
    QVERIFY2(recording.read(QDir(records.path()).filePath(files.first()), error), qPrintable(error));
    const int ia = recording.analogNames.indexOf(QStringLiteral("DAC2"));
    QVERIFY(ia >= 0);
    const std::vector<double>& played = recording.analog[std::size_t(ia)];
    const double lsb = recording.multipliers[std::size_t(ia)];

    // 1300 A, the level that would have followed without the trip, never played.
    double highest = 0.0;
    for (double v : played)
        highest = std::max(highest, std::abs(v));
    QVERIFY2(highest <= peakVolts(1100) + 2 * lsb, qPrintable(QString::number(highest)));
    QVERIFY(highest >= peakVolts(1100) - 2 * lsb);

    // The 1100-A level: its samples above what 900 A reaches. It ends at the turn, at most half a
    // period after its last such sample.
    const double between = (peakVolts(900) + peakVolts(1100)) / 2.0;
    long long lastHigh = -1;
    for (long long n = 0; n < recording.samples; ++n) {
        if (std::abs(played[std::size_t(n)]) > between)
            lastHigh = n;
    }
    QVERIFY(lastHigh > 0);
    const long long tripped = std::find(recording.contact.begin(), recording.contact.end(), 1) - recording.contact.begin();
    QVERIFY(tripped < recording.samples);
    const long long turn = lastHigh + 480;
    qInfo("the turn at most %.1f ms after the trip", double(turn - tripped) / 48.0);
    QVERIFY2(turn - tripped <= std::llround(kTurnBoundSeconds * kRate),
             qPrintable(QStringLiteral("turn %1 samples after the trip").arg(turn - tripped)));
    // Not before the trip.
    QVERIFY(lastHigh >= tripped);

    // After the reset at 900 A the run ends within the same bound.
    const long long reset = std::find(recording.contact.begin() + tripped, recording.contact.end(), 0) - recording.contact.begin();
    QVERIFY(reset < recording.samples);
    QVERIFY2(recording.samples - reset <= std::llround(kTurnBoundSeconds * kRate),
             qPrintable(QStringLiteral("ended %1 samples after the reset").arg(recording.samples - reset)));
}

QTEST_GUILESS_MAIN(TestSearchRun)
#include "tst_searchrun.moc"
