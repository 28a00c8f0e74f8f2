// A pickup search in a project file: every field read back as written, a file written by hand
// read to the values it spells, and a search without results written without them.

#include "model/resultbasis.h"
#include "storage/projectdocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// The start lies above the end and the drop-off is not searched for, so the values run against an
// ordinary rising search. Three of the tests below build on this one search and change only what
// they need.
PickupSearch everyField()
{
    PickupSearch search;
    search.ramped = {OutputSignal::VoltageA, OutputSignal::VoltageC};
    search.start = 123457;
    search.end = 98765;
    search.stepSize = 7;
    search.holdSeconds = 0.123456789;
    search.findDropOff = false;
    search.pulse = true;
    search.prefaultSeconds = 0.25;
    search.prefaultValue = 57735;
    // Both arrays are indexed by signalIndex(), and only the signals set here are expected in the
    // written "baseRms". Setting one more changes what withoutResultsNoResultsKey must compare
    // with.
    search.baseRms[std::size_t(signalIndex(OutputSignal::CurrentNull))] = 0.125;
    search.baseRms[std::size_t(signalIndex(OutputSignal::CurrentB))] = 321;
    search.basePhase[std::size_t(signalIndex(OutputSignal::CurrentB))] = -120;
    search.frequency = 49.5f;
    search.expectedPickup = 100000.5;
    search.pickupTolerancePercent = 2.5;
    search.expectedResetRatio = 1.04;
    search.resetRatioTolerancePercent = 1.25;
    search.stageName = QStringLiteral("ЗМН-1");
    search.results.pickup = 100001;
    search.results.pickupRecords = {BlockState{0.0f, false, 0}, BlockState{0.1234f, true, 5923}};
    search.results.dropOff = 104503;
    // The sample number -1 has to come back as -1, just as 0 and 5923 do in the pickup records.
    search.results.dropOffRecords = {BlockState{0.0f, true, 0}, BlockState{0.0625f, false, -1}};
    search.results.lastRampLevel = 100008;
    search.results.lastBackLevel = 104496;
    return search;
}

// Wraps the search as the only test of a project, so the tests below find it at index 0. The
// test's name is Cyrillic, which takes non-ASCII bytes through the JSON text as well.
Project projectWith(const PickupSearch& search)
{
    Project project(QByteArray("p"));
    Test test(QByteArray("поиск"));
    test.setSearch(search);
    project.tests = {test};
    project.activeTestIndex = 0;
    return project;
}

} // namespace

class TestSearchDocument : public QObject {
    Q_OBJECT

private slots:
    void everyFieldRoundTrips();
    void fileWrittenByHand();
    void withoutResultsNoResultsKey();
    void resultsReadByARunHoldAfterTheRead();
};

// The single comparisons come first so that a failure points at the field. The comparison of the
// whole projects at the end stands for the fields not listed.
void TestSearchDocument::everyFieldRoundTrips()
{
    const Project original = projectWith(everyField());
    Project loaded;
    QVERIFY(ProjectDocument::fromText(ProjectDocument::toText(original), loaded));
    QCOMPARE(loaded.tests.size(), std::size_t(1));
    // QCOMPARE leaves the function on a mismatch, so a test read as another type ends here, before
    // search() is dereferenced.
    QCOMPARE(loaded.tests[0].type(), TestType::Search);
    const PickupSearch& search = *loaded.tests[0].search();
    QCOMPARE(search.ramped, everyField().ramped);
    QCOMPARE(search.holdSeconds, 0.123456789);
    QCOMPARE(search.baseRms, everyField().baseRms);
    QCOMPARE(search.basePhase, everyField().basePhase);
    QCOMPARE(search.results, everyField().results);
    QVERIFY(loaded == original);
}

// The round trip would still pass if the writer and the reader changed a key together. This text
// is fixed, so such a change fails here.
void TestSearchDocument::fileWrittenByHand()
{
    // The first pickup state has no "sample" and must still count as a record. The results have no
    // drop-off at all, although "findDropOff" is true.
    const QByteArray text = R"({"tests": [{"name": "s", "pickupSearch": {
        "signals": ["IA", "IB", "IC"], "start": 900, "end": 1100, "step": 10, "hold": 0.3,
        "findDropOff": true, "pulse": false, "prefaultTime": 0, "prefaultValue": 0, "frequency": 50,
        "baseRms": {"UA": 57735}, "basePhase": {"UB": -120},
        "expectedPickup": 1000, "pickupTolerance": 5, "expectedResetRatio": 0.95, "resetRatioTolerance": 5,
        "stage": "МТЗ", "results": {"pickup": 1010, "pickupStates": [{"time": 0, "state": false},
        {"time": 0.125, "state": true, "sample": 6000}], "rampEnded": false}}}]})";
    Project project;
    QVERIFY(ProjectDocument::fromText(text, project));
    const PickupSearch* search = project.tests.at(0).search();
    QVERIFY(search);
    QCOMPARE(search->ramped, (std::vector<OutputSignal>{OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC}));
    QCOMPARE(search->start, 900.0);
    QCOMPARE(search->end, 1100.0);
    QCOMPARE(search->stepSize, 10.0);
    QCOMPARE(search->holdSeconds, 0.3);
    QVERIFY(search->findDropOff);
    // The file names one signal in each object, and the value must land at the index of that
    // signal: "UA" at VoltageA, "UB" at VoltageB.
    QCOMPARE(search->baseRms[std::size_t(signalIndex(OutputSignal::VoltageA))], 57735.0);
    QCOMPARE(search->basePhase[std::size_t(signalIndex(OutputSignal::VoltageB))], qint16(-120));
    QCOMPARE(search->expectedResetRatio, 0.95);
    QCOMPARE(search->stageName, QStringLiteral("МТЗ"));
    QCOMPARE(*search->results.pickup, 1010.0);
    QCOMPARE(search->results.pickupRecords.size(), 2);
    QCOMPARE(search->results.pickupRecords.at(1).sample, qint64(6000));
    QVERIFY(!search->results.dropOff);
    // The values read must also make a search that problem() has nothing to say against.
    QCOMPARE(search->problem(), QString());
}

void TestSearchDocument::withoutResultsNoResultsKey()
{
    PickupSearch search = everyField();
    // The results and the stage name are both emptied, since each of them must then leave its key
    // out of the text.
    search.results = SearchResults();
    search.stageName.clear();
    const QJsonObject written = QJsonDocument::fromJson(ProjectDocument::toText(projectWith(search)))
                                    .object()
                                    .value("tests")
                                    .toArray()
                                    .at(0)
                                    .toObject();
    // QJsonObject::keys() is sorted, so this list is exact: one more key written for the test
    // fails here.
    QCOMPARE(written.keys(), (QStringList{"name", "pickupSearch"}));
    const QJsonObject keys = written.value("pickupSearch").toObject();
    QVERIFY(!keys.contains("results"));
    QVERIFY(!keys.contains("stage"));
    QCOMPARE(keys.value("signals").toArray(), (QJsonArray{"UA", "UC"}));
    // Signals left unset must not be written, not even as zeros, because the whole object is
    // compared.
    QCOMPARE(keys.value("baseRms").toObject(), (QJsonObject{{"I0", 0.125}, {"IB", 321}}));
}

// A run's results carry the debounce they were read with; read back, they hold on it and go
// when the project is read with another.
void TestSearchDocument::resultsReadByARunHoldAfterTheRead()
{
    Project project = projectWith(everyField());
    ResultContext run;
    run.debounceSeconds = 0.02;
    // The results must be stamped before the text is made: the stamp puts the run's debounce of
    // 0.02 s with them, and the text then shows it as "blockStateIgnoreTime".
    project.tests[0].stampResults(0, project.settings, run);
    const QByteArray text = ProjectDocument::toText(project);
    QVERIFY(text.contains("\"blockStateIgnoreTime\": 0.02"));
    Project loaded;
    QVERIFY(ProjectDocument::fromText(text, loaded));
    // False means that nothing was dropped. This call has to come before the one with 0.03 s,
    // which takes the results out of the same project.
    QVERIFY(!loaded.keepResultsThatHold(run));
    QVERIFY(loaded.tests[0].search()->results.pickup);
    ResultContext other;
    other.debounceSeconds = 0.03;
    QVERIFY(loaded.keepResultsThatHold(other));
    QVERIFY(!loaded.tests[0].search()->results.any());
}

QTEST_APPLESS_MAIN(TestSearchDocument)
#include "tst_searchdocument.moc"
