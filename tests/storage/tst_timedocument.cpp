// A time characteristic test in a project file: every field read back as written, a file written
// by hand read to the values it spells, and a test without results written without them.

#include "storage/projectdocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Each call builds a new, equal object, so the tests can compare a loaded copy against a second
// call instead of keeping the original. A field not set here keeps its default, and the round trip
// would not show it being lost.
TimeCharacteristic everyField()
{
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.name = QStringLiteral("МТЗ-2");
    stage.scope = CurrentScope::Earth;
    stage.inputs = {OutputSignal::CurrentNull};
    stage.pickup = 12.5;
    stage.curve = TimeCurve::IeeeVeryInverse;
    stage.tms = 0.35;
    stage.resetTimeSeconds = 0.045;
    stage.tolerance = Tolerance{2.5, 7.5, 35.0};
    TimeCharacteristic timed = TimeCharacteristic::forStage(stage);
    timed.points = {1.25, 4.0, 20.5};
    timed.prefaultSeconds = 0.75;
    timed.prefaultValue = 0.125;
    timed.baseRms[std::size_t(signalIndex(OutputSignal::VoltageA))] = 5774;
    timed.basePhase[std::size_t(signalIndex(OutputSignal::VoltageB))] = -120;
    timed.frequency = 49.5f;
    TimePointResult first;
    first.played = true;
    // The float time is a rounded 101234 / 48000 (about 2.10904 s), while the sample number is
    // exact. The round trip test expects the operate time at double precision, which the float
    // alone can't give.
    first.records = {BlockState{0.0f, false, 0}, BlockState{float(101234.0 / 48000.0), true, 101234}};
    first.playedSeconds = 2.27;
    // Left unplayed between two played points, so the results must keep their positions: index 1
    // has to read back as no result and the third has to stay at index 2.
    TimePointResult unplayed;
    TimePointResult third;
    third.played = true;
    third.records = {BlockState{0.0f, false, 0}};
    third.playedSeconds = 4.5;
    timed.results = {first, unplayed, third};
    return timed;
}

Project projectWith(const TimeCharacteristic& timed)
{
    Project project(QByteArray("p"));
    Test test(QByteArray("ВТХ"));
    test.setTimeCharacteristic(timed);
    project.tests = {test};
    project.activeTestIndex = 0;
    return project;
}

QJsonObject timeObjectOf(const Project& project)
{
    // Reads the raw JSON instead of loading it through ProjectDocument, so that a test sees the
    // keys themselves. A missing key on this path gives an empty object, not an error.
    const QJsonObject file = QJsonDocument::fromJson(ProjectDocument::toText(project)).object();
    return file.value("tests").toArray().at(0).toObject().value("timeCharacteristic").toObject();
}

} // namespace

// Qt Test runs each private slot as a test. Q_OBJECT in a .cpp file needs the .moc include at the
// end.
class TestTimeDocument : public QObject {
    Q_OBJECT

private slots:
    void everyFieldRoundTrips();
    void fileWrittenByHand();
    void withoutResultsNoResultsKey();
};

void TestTimeDocument::everyFieldRoundTrips()
{
    const Project original = projectWith(everyField());
    Project loaded;
    QVERIFY(ProjectDocument::fromText(ProjectDocument::toText(original), loaded));
    // A failed QCOMPARE returns from the test, so the indexing below is reached only with one test
    // loaded.
    QCOMPARE(loaded.tests.size(), std::size_t(1));
    QCOMPARE(loaded.tests[0].type(), TestType::TimeCharacteristic);
    const TimeCharacteristic& timed = *loaded.tests[0].timeCharacteristic();
    QVERIFY(timed.stage == everyField().stage);
    QCOMPARE(timed.points, everyField().points);
    QCOMPARE(timed.baseRms, everyField().baseRms);
    QCOMPARE(timed.basePhase, everyField().basePhase);
    QVERIFY(timed.results == everyField().results);
    QVERIFY(!timed.result(1));
    QCOMPARE(*timed.result(0)->operateSeconds(), 101234.0 / 48000.0);
    // Compares the projects as a whole, beyond the fields picked out above.
    QVERIFY(loaded == original);
}

// The keys as a user or another tool would write them; what is missing reads as a new test's.
void TestTimeDocument::fileWrittenByHand()
{
    const QByteArray text = R"({"name": "p", "tests": [{"name": "ВТХ", "timeCharacteristic": {
        "stage": {"name": "МТЗ-1", "kind": "overcurrent", "signals": ["IA", "IB", "IC"], "pickup": 800,
                  "curve": "iec-very-inverse", "tms": 0.2},
        "faulted": ["IA", "IB"], "points": [2, 4], "pointsInAmperes": false,
        "results": [{"played": true, "playedDuration": 1.625,
                     "blockStates": [{"time": 0, "state": false}, {"time": 1.45, "state": true, "sample": 69600}]}]
    }}]})";
    Project loaded;
    QVERIFY(ProjectDocument::fromText(text, loaded));
    const TimeCharacteristic* timed = loaded.tests.at(0).timeCharacteristic();
    QVERIFY(timed);
    QCOMPARE(timed->stage.name, QStringLiteral("МТЗ-1"));
    QCOMPARE(timed->stage.curve, TimeCurve::IecVeryInverse);
    QCOMPARE(timed->stage.tms, 0.2);
    QCOMPARE(timed->faulted, (std::vector<OutputSignal>{OutputSignal::CurrentA, OutputSignal::CurrentB}));
    // Points are multiples of the pickup here, as pointsInAmperes is false: 4 × 800 = 3200 A.
    QCOMPARE(timed->current(1), 3200.0);
    // The first point is twice the pickup, so the curve gives 0.2 × 13.5 / (2 − 1) = 2.7 s.
    QCOMPARE(timed->expectedSeconds(0).value(), 0.2 * 13.5 / (2.0 - 1.0));
    // The file holds one result for two points; the list is filled up to the number of points, and
    // the added one counts as not played.
    QCOMPARE(timed->results.size(), std::size_t(2));
    QCOMPARE(timed->result(0)->playedSeconds, 1.625);
    QCOMPARE(*timed->result(0)->operateSeconds(), 1.45);
    QVERIFY(!timed->result(1));
}

void TestTimeDocument::withoutResultsNoResultsKey()
{
    TimeCharacteristic timed = everyField();
    timed.results.clear();
    const QJsonObject object = timeObjectOf(projectWith(timed));
    QVERIFY(!object.contains("results"));
    // Also proves that the object was found: an empty one would pass the check above too.
    QCOMPARE(object.value("points").toArray().size(), 3);
    QVERIFY(timeObjectOf(projectWith(everyField())).contains("results"));
}

QTEST_GUILESS_MAIN(TestTimeDocument)
#include "tst_timedocument.moc"
