/*
 * Checks how a project becomes JSON text and how such text is read back. The tests build a Project
 * in memory or a JSON literal, pass it through ProjectDocument::toText or fromText, and compare
 * the parsed JSON or the loaded model with what they expect. Two outcomes of fromText are kept
 * apart: refused text returns false and leaves the target project as it was, while valid JSON with
 * absent or unusable values returns true and replaces the target's content. The tests share
 * constants and helper functions but no changing state, so none depends on another having run.
 */
#include "storage/csvexport.h"
#include "storage/projectcipher.h"
#include "storage/projectdocument.h"
#include "storage/projectfile.h"
#include "tests/storage/documentkeys.h"
#include "tests/storage/sampleproject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// The settings that a document without usable settings keys reads as. saveRunRecord and
// runRecordRate stay as a new ProjectSettings has them, because their absence reads as false and
// 4000 rather than as zero.
ProjectSettings zeroSettings()
{
    ProjectSettings settings;
    for (OutputSignal signal : kAllOutputSignals) {
        settings.setCoefficient(signal, 0.0f);
        settings.setOutDiv(signal, false);
    }
    settings.sensorTypePhaseCurrent = 0;
    settings.sensorTypePhaseVoltage = 0;
    settings.sensorTypeNullCurrent = 0;
    settings.currGroupCheckIndex = 0;
    settings.voltGroupCheckIndex = 0;
    return settings;
}

// Goes through the text and parses it again, so that the tests look at what is in the document and
// not at the model. Text that did not parse would give an empty object here.
QJsonObject rootOf(const Project& project)
{
    return QJsonDocument::fromJson(ProjectDocument::toText(project)).object();
}

// Expects the first test to be a manual one. A level that is absent gives an empty array or object
// on the way down, so the result is then an empty object and the caller's comparison fails without
// a crash.
QJsonObject firstStep(const QJsonObject& root)
{
    return root.value("tests").toArray().at(0).toObject().value("signalManual").toArray().at(0).toObject();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data is not a test: it runs before the slot with the same name without the suffix and fills a
// table, and that test then runs once for each row. A new test has to be declared among these
// slots to be run, and the two names of a pair have to stay in step.
class TestProjectDocument : public QObject {
    Q_OBJECT

private slots:
    void everyFieldRoundTrips();
    void everyKeyIsWritten();
    void numbersKeepTheirKind();
    void missingOrMistypedKeysReadAsZero_data();
    void missingOrMistypedKeysReadAsZero();
    void emptyStepIsNotPlayed();
    void testTypeFollowsTheKeys_data();
    void testTypeFollowsTheKeys();
    void signalOutsideTheTypeIsNotStored();
    void playWindowIsOptional();
    void excessHarmonicsAndResultsAreIgnored();
    void valuesKeptAsTheModelHoldsThem();
    void topLevelThatIsNotAnObject_data();
    void topLevelThatIsNotAnObject();
    void textThatIsNotJsonLeavesTheProject_data();
    void textThatIsNotJsonLeavesTheProject();
    void limitsStillTakeAFullProject();
    void interruptionIsWrittenOnlyWhenItHappened();
    void interruptionIsRead_data();
    void interruptionIsRead();
    void optionalKeysRoundTrip();
    void optionalKeysAreTheOnlyDifference();
    void olderFilesReadAndWriteAsBefore();
    void optionalKeysOutOfRange_data();
    void optionalKeysOutOfRange();
    void longStepRecordsReadBackToTheSample_data();
    void longStepRecordsReadBackToTheSample();
    void sampleThatIsNoSampleLeavesTheTime_data();
    void sampleThatIsNoSampleLeavesTheTime();
    void faultNotHeldWholeDescribesNothing_data();
    void faultNotHeldWholeDescribesNothing();
};

namespace {

// Keys that are written when the project has something to say under them and are otherwise left
// out. The list serves both to strip a document of them and to check that a plain project writes
// none, so a further optional key that assessedProject sets belongs here too. playFrom and playTo
// are not listed; playWindowIsOptional covers them.
const char* const kOptionalKeys[] = {"expectedChange", "expectedTime", "toleranceMinus", "tolerancePlus",
                                     "tolerancePercent", "interrupted", "interruptedStep", "saveRunRecord",
                                     "runRecordRate", "endOnContact", "triggerDelay", "playedDuration", "sample",
                                     "fault"};

// The demo's trip test as the issue states it: no change under load, a trip 0.100 s −0/+30 ms
// into the fault, a reset on the way back; and a stopped run.
Project assessedProject()
{
    // The full sample has a manual test with three steps first and a recording second, which the
    // indexes used from here on rely on.
    Project project = SampleProject::full();
    Test& test = project.tests[0];
    ManualStep& load = *test.step(0);
    // NoChange is an expectation of its own and is written as "none". A step without any
    // expectation is Unassessed and writes no expectedChange key.
    load.expectedChange = ExpectedChange::NoChange;
    ManualStep& fault = *test.step(1);
    fault.expectedChange = ExpectedChange::Trip;
    // toleranceMinus and tolerancePercent are not set for this step, so it covers zero tolerances
    // beside a set one; the reset step sets all three.
    fault.expectedTime = 0.1;
    fault.tolerancePlus = 0.03;
    // The fault ends 20 ms after the trip; the last run saw it at 0.103 s.
    fault.endOnContact = true;
    fault.triggerDelay = 0.02;
    // The trip at 0.103 s plus the delay of 0.02 s gives 0.123 s.
    fault.playedDuration = 0.123;
    // Entered as a fault between two phases, with a load on the third.
    Fault entered;
    // The type is stored as text, "B-C" for this one, and not as the number of the enumerator.
    entered.type = FaultType::BC;
    entered.current = 1250.0;
    entered.angle = 72.5;
    entered.voltage = 3150.0;
    entered.nominalVoltage = 10500.0;
    entered.loadCurrent = 120.0;
    entered.loadAngle = -15.0;
    // False is the value that proves the mark is carried, since a fault without this key reads as
    // true.
    entered.residualOnI0 = false;
    fault.fault = entered;
    // The records of the last run at 48 kHz: the level at the start, the trip 4944 samples in.
    fault.blockStatesCount = 0;
    // With the count set back to 0 the records are added from the front again, so these two become
    // entries 0 and 1. Sample 0 is a real position and has to be written; the value for no sample
    // is -1.
    fault.addBlockState(BlockState{0.0f, false, 0});
    // 0.103 s × 48000 samples per second = 4944, so the float time and the sample name the same
    // instant.
    fault.addBlockState(BlockState{0.103f, true, 4944});
    ManualStep& back = *test.step(2);
    back.expectedChange = ExpectedChange::Reset;
    back.expectedTime = 1.1175;
    back.toleranceMinus = 0.0125;
    back.tolerancePlus = 0.0125;
    back.tolerancePercent = 2.5;
    // A delay kept for when the step is marked again.
    back.triggerDelay = 0.5;
    // Steps count from 0, so this is the third step of three and the highest index that still
    // reads back; index 3 would be read as -1.
    test.markInterrupted(2);
    // The recording expects its trip 0.6 s in, −10/+20 ms.
    ComtradeSignal& recording = *project.tests[1].comtrade();
    recording.expectedChange = ExpectedChange::Trip;
    recording.expectedTime = 0.6;
    recording.toleranceMinus = 0.01;
    recording.tolerancePlus = 0.02;
    project.settings.saveRunRecord = true;
    // A rate has to divide 48000 to be accepted, and 48000 / 8000 = 6. It also has to differ from
    // the default, or the key would not be written.
    project.settings.runRecordRate = 8000;
    return project;
}

// Works on a copy and calls itself for nested objects, so a key is removed at whatever depth it
// stands: in the settings, a test, a step or a block state.
QJsonObject withoutOptionalKeys(QJsonObject object)
{
    // The keys go before the walk over the members starts. Removing them during the walk would
    // invalidate the iterator, and a "fault" object that is to go need not be entered at all.
    for (const char* key : kOptionalKeys)
        object.remove(QLatin1String(key));
    // The walk replaces values under existing keys and neither inserts nor removes one, which
    // keeps the iterator valid.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isObject()) {
            it.value() = withoutOptionalKeys(it.value().toObject());
        } else if (it.value().isArray()) {
            // toArray gives a copy, so the changed array has to be put back under its key after
            // the loop. Objects in the array are entered; an array directly inside an array is
            // left as it is.
            QJsonArray array = it.value().toArray();
            for (int i = 0; i < array.size(); ++i) {
                if (array.at(i).isObject())
                    array[i] = withoutOptionalKeys(array.at(i).toObject());
            }
            it.value() = array;
        }
    }
    return object;
}

} // namespace

// The comparisons before the last one cover parts of what the whole comparison covers. They come
// first so that a failure names the part that was lost instead of saying only that the projects
// differ.
void TestProjectDocument::everyFieldRoundTrips()
{
    const Project original = SampleProject::full();
    Project loaded;
    QVERIFY(ProjectDocument::fromText(ProjectDocument::toText(original), loaded));
    // A new Project has a UUID of its own, so equality here means that it was taken from the
    // document.
    QCOMPARE(loaded.uuid, original.uuid);
    QCOMPARE(loaded.tests.size(), size_t(3));
    QCOMPARE(loaded.tests[0].stepCount(), quint16(3));
    // The sample fills the first step to both limits, so a loop that stops one entry early shows
    // here.
    QCOMPARE(loaded.tests[0].step(0)->harmonicsCount, kMaxHarmonics);
    QCOMPARE(loaded.tests[0].step(0)->blockStatesCount, kMaxBlockStates);
    QCOMPARE(loaded.tests[1].type(), TestType::Comtrade);
    QCOMPARE(loaded.tests[2].type(), TestType::None);
    QVERIFY(loaded == original);
}

// DocumentKeys::problems returns what is wrong with the keys as a list, and an empty list is the
// pass. Comparing with an empty QStringList makes a failure print an entry of the list.
void TestProjectDocument::everyKeyIsWritten()
{
    const QJsonObject root = rootOf(SampleProject::full());
    QCOMPARE(DocumentKeys::problems(root), QStringList());

    const QJsonArray tests = root.value("tests").toArray();
    QVERIFY(tests.at(0).toObject().contains("signalManual"));
    QVERIFY(tests.at(1).toObject().contains("signalComtrade"));
    // A test without a signal writes its name and nothing else, not even an empty array for the
    // steps.
    QCOMPARE(tests.at(2).toObject().keys(), QStringList{"name"});
    QCOMPARE(firstStep(root).value("harmonics").toArray().size(), kMaxHarmonics);
    QCOMPARE(firstStep(root).value("blockStates").toArray().size(), kMaxBlockStates);

    // A default project writes every key as well, zeros and empty arrays included.
    Project plain;
    // One test with one untouched step is needed, or the keys of a test and a step would not be
    // reached at all.
    plain.tests.emplace_back(QByteArray("t"));
    plain.tests[0].addStep();
    QCOMPARE(DocumentKeys::problems(rootOf(plain)), QStringList());
}

// Float fields are written as the double they widen to, while integer fields are written without a
// fraction. The float 0.45 therefore appears as 0.44999998807907104; rounding it to 0.45 in the
// text would change the document.
void TestProjectDocument::numbersKeepTheirKind()
{
    const Project project = SampleProject::full();
    const QByteArray text = ProjectDocument::toText(project);
    QVERIFY(text.contains("\"multPhaseCurrentA\": 0.44999998807907104"));
    // The line break and four spaces are the indentation that QJsonDocument gives to the first
    // level, so this checks the layout together with the number.
    QVERIFY(text.contains("\n    \"activeTestIndex\": 1,\n"));

    const QJsonObject step = firstStep(QJsonDocument::fromJson(text).object());
    QCOMPARE(step.value("timeout").toDouble(), double(2.7f));
    QCOMPARE(step.value("frequency").toDouble(), double(49.9f));
    QCOMPARE(step.value("currentNullRms").toDouble(), double(0.45f));
    // The product is formed in float and widened afterwards. With 0.013 as a double the last
    // digits would differ from those of the stored time.
    QCOMPARE(step.value("blockStates").toArray().at(3).toObject().value("time").toDouble(), double(0.013f * 3));
    // The comma is part of the search so that the number must end there: 107.5 or 1070 would not
    // match.
    QVERIFY(text.contains("\"current1Rms\": 107,"));
    QVERIFY(text.contains("\"current1Phase\": -30,"));
}

void TestProjectDocument::missingOrMistypedKeysReadAsZero_data()
{
    // In each row no usable value is left for the name, the active index, the UUID, the tests or
    // the settings, so one set of expectations serves them all.
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("empty settings") << QByteArray("{\"settings\": {}, \"tests\": []}");
    // The values are close to the right type but not of it: digits in a string, 1 for a flag, true
    // for a number, 2.5 for an index. None of them is converted; each reads as if the key were
    // absent.
    QTest::newRow("mistyped") << QByteArray(
        "{\"name\": 5, \"activeTestIndex\": \"7\", \"uuid\": [], \"tests\": {},"
        " \"settings\": {\"multPhaseCurrentA\": \"0.45\", \"currentNullOutDiv\": 1,"
        " \"sensorTypePhaseCurrent\": true, \"voltGroupCheckIndex\": 2.5}}");
    QTest::newRow("null values") << QByteArray(
        "{\"name\": null, \"activeTestIndex\": null, \"settings\": {\"multNullCurrent\": null,"
        " \"voltageTOutDiv\": null}}");
}

void TestProjectDocument::missingOrMistypedKeysReadAsZero()
{
    QFETCH(QByteArray, json);
    // The project starts with a name and a test so that the checks pass only if reading replaces
    // the old content and does not merge into it.
    Project project(QByteArray("before"));
    project.tests.emplace_back(QByteArray("old"));
    QVERIFY(ProjectDocument::fromText(json, project));

    QVERIFY(project.name.isEmpty());
    QCOMPARE(project.activeTestIndex, 0);
    // An absent or mistyped UUID stays empty. Reading neither keeps the one the project had nor
    // makes up a new one.
    QVERIFY(project.uuid.isEmpty());
    QVERIFY(project.tests.empty());
    QVERIFY(project.settings == zeroSettings());
}

// A step object counts as a step even if it holds nothing, but it reads as not used, with zero for
// its times and signals.
void TestProjectDocument::emptyStepIsNotPlayed()
{
    Project project;
    // The second step has a value of the wrong kind under each signal or timing key it gives.
    // current1Rms is a whole number in the model, so 2.5 is not rounded to 2 or 3 but reads as 0.
    QVERIFY(ProjectDocument::fromText(
        "{\"tests\": [{\"name\": \"t\", \"signalManual\": [{}, {\"used\": \"yes\", \"timeout\": \"1\","
        " \"current1Rms\": 2.5, \"voltage6Phase\": \"90\", \"harmonics\": [{}], \"blockStates\": [{}]}]}]}",
        project));
    QCOMPARE(project.tests.size(), size_t(1));
    QCOMPARE(project.tests[0].stepCount(), quint16(2));

    for (quint16 i = 0; i < 2; ++i) {
        const ManualStep& step = *project.tests[0].step(i);
        QVERIFY(!step.used);
        QCOMPARE(step.timeout, 0.0f);
        QCOMPARE(step.frequency, 0.0f);
        QVERIFY(!step.isInterpolated);
        for (OutputSignal signal : kAllOutputSignals) {
            QCOMPARE(step.rms(signal), 0.0);
            QCOMPARE(step.phase(signal), qint16(0));
        }
    }
    // Empty objects in the two arrays still count as entries and read as default ones, so
    // positions in the arrays do not shift.
    const ManualStep& second = *project.tests[0].step(1);
    QCOMPARE(second.harmonicsCount, 1);
    QVERIFY(second.harmonics[0] == Harmonic());
    QCOMPARE(second.blockStatesCount, 1);
    QVERIFY(second.blockStates[0] == BlockState());
}

// The type of a test is not stored under a key of its own; it follows from which signal key is
// there and, for a manual test, from whether it has steps.
void TestProjectDocument::testTypeFollowsTheKeys_data()
{
    QTest::addColumn<QByteArray>("test");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QByteArray>("fileName");

    QTest::newRow("name only") << QByteArray("{\"name\": \"t\"}") << int(TestType::None) << 0 << QByteArray();
    QTest::newRow("no keys") << QByteArray("{}") << int(TestType::None) << 0 << QByteArray();
    // An element that is no object still becomes a test, without name or signal, so the tests
    // after it keep their indexes.
    QTest::newRow("not an object") << QByteArray("7") << int(TestType::None) << 0 << QByteArray();
    QTest::newRow("manual") << QByteArray("{\"signalManual\": [{}, {}]}") << int(TestType::Manual) << 2 << QByteArray();
    // An empty list of steps leaves the test without a type, whereas an empty recording object,
    // two rows on, is enough to make a recording.
    QTest::newRow("empty manual") << QByteArray("{\"signalManual\": []}") << int(TestType::None) << 0 << QByteArray();
    QTest::newRow("comtrade") << QByteArray("{\"signalComtrade\": {\"fileName\": \"a.cfg\"}}")
                              << int(TestType::Comtrade) << 0 << QByteArray("a.cfg");
    QTest::newRow("empty comtrade") << QByteArray("{\"signalComtrade\": {}}") << int(TestType::Comtrade) << 0 << QByteArray();
    // The rows with both keys show that signalManual decides by being there, not by holding steps:
    // when it is empty the recording is passed over as well and the type is None.
    QTest::newRow("both: manual wins") << QByteArray("{\"signalManual\": [{}], \"signalComtrade\": {\"fileName\": \"a.cfg\"}}")
                                       << int(TestType::Manual) << 1 << QByteArray();
    // A repeated key counts with its last value.
    QTest::newRow("repeated key") << QByteArray("{\"signalManual\": [{}], \"signalManual\": [{}, {}, {}]}")
                                  << int(TestType::Manual) << 3 << QByteArray();
    QTest::newRow("both, empty manual") << QByteArray("{\"signalManual\": [], \"signalComtrade\": {\"fileName\": \"a.cfg\"}}")
                                        << int(TestType::None) << 0 << QByteArray();
}

void TestProjectDocument::testTypeFollowsTheKeys()
{
    QFETCH(QByteArray, test);
    QFETCH(int, type);
    QFETCH(int, steps);
    QFETCH(QByteArray, fileName);

    Project project;
    QVERIFY(ProjectDocument::fromText("{\"tests\": [" + test + "]}", project));
    QCOMPARE(project.tests.size(), size_t(1));
    Test& loaded = project.tests[0];
    QCOMPARE(int(loaded.type()), type);
    QCOMPARE(int(loaded.stepCount()), steps);
    // Whatever the file held under the key that lost is not kept behind the test's back.
    loaded.clearManual();
    // Asking for a recording brings out whatever signal the test still holds. A recording row must
    // get back the a.cfg it loaded, and the other rows must get an empty file name.
    QVERIFY(loaded.makeComtrade());
    QCOMPARE(loaded.comtrade()->fileName, fileName);
}

// A signal that was set and then cleared must not reach the document, whether the test becomes a
// manual one afterwards or is left without a type.
void TestProjectDocument::signalOutsideTheTypeIsNotStored()
{
    ComtradeSignal signal;
    signal.fileName = "hidden.cfg";
    signal.addBlockState(BlockState{0.5f, true});
    Test test(QByteArray("t"));
    test.setComtrade(signal);
    test.clearComtrade();
    // The copy is taken before the step is added, so it stays without a type while the first test
    // becomes manual. Both have had the same recording set and cleared.
    Test none = test;
    test.addStep();

    Project project;
    project.tests = {test, none};
    const QJsonArray tests = rootOf(project).value("tests").toArray();
    QVERIFY(!tests.at(0).toObject().contains("signalComtrade"));
    QCOMPARE(tests.at(1).toObject().keys(), QStringList{"name"});

    Project loaded;
    QVERIFY(ProjectDocument::fromText(ProjectDocument::toText(project), loaded));
    QVERIFY(loaded == project);
    for (Test& back : loaded.tests) {
        // Once the steps are cleared, a recording made anew has to equal a default one. This shows
        // that neither the file name nor the block state came back through the document.
        back.clearManual();
        QVERIFY(back.makeComtrade());
        QVERIFY(*back.comtrade() == ComtradeSignal());
    }
}

void TestProjectDocument::playWindowIsOptional()
{
    ComtradeSignal signal;
    signal.fileName = "a.cfg";
    Test test(QByteArray("t"));
    test.setComtrade(signal);
    Project project;
    project.tests = {test};
    // Without a stretch the signal is written as it always was.
    QJsonObject written = rootOf(project).value("tests").toArray().at(0).toObject().value("signalComtrade").toObject();
    QVERIFY(!written.contains("playFrom") && !written.contains("playTo"));

    project.tests[0].comtrade()->playFrom = 0.25;
    // The value needs a double. The nearest float is about 1.00000012, and the difference is large
    // enough for the comparison to fail if the bound went through a float on its way.
    project.tests[0].comtrade()->playTo = 1.0000001;
    written = rootOf(project).value("tests").toArray().at(0).toObject().value("signalComtrade").toObject();
    QCOMPARE(written.value("playFrom").toDouble(), 0.25);
    QCOMPARE(written.value("playTo").toDouble(), 1.0000001);
    Project loaded;
    QVERIFY(ProjectDocument::fromText(ProjectDocument::toText(project), loaded));
    QVERIFY(loaded == project);
    QCOMPARE(loaded.tests[0].comtrade()->playTo, std::optional<double>(1.0000001));

    // A bound that is no number is read as none of the numbers, for the run to refuse by name.
    QVERIFY(ProjectDocument::fromText("{\"tests\": [{\"signalComtrade\": {\"fileName\": \"a.cfg\", \"playTo\": \"x\"}}]}",
                                      loaded));
    // No bound and an unreadable bound have to stay apart: the first is an empty optional, the
    // second holds NaN. NaN is not equal even to itself, so it is tested with isnan and not
    // compared.
    QVERIFY(loaded.tests[0].comtrade()->playTo && std::isnan(*loaded.tests[0].comtrade()->playTo));
    // The two bounds are read independently, and a bad playTo does not bring a playFrom into
    // being.
    QVERIFY(!loaded.tests[0].comtrade()->playFrom);
}

// Builds longer arrays than a step takes and checks that reading keeps the entries from the front
// and drops the rest without refusing the document.
void TestProjectDocument::excessHarmonicsAndResultsAreIgnored()
{
    QJsonArray harmonics;
    for (int i = 1; i <= 12; ++i)
        harmonics.append(QJsonObject{{"h", i}, {"voltage1Rms", i * 100}});
    QJsonArray states;
    for (int i = 0; i < 105; ++i)
        states.append(QJsonObject{{"time", i * 0.5}, {"state", i % 2 == 0}});
    const QJsonObject step{{"used", true}, {"harmonics", harmonics}, {"blockStates", states}};
    const QJsonObject comtrade{{"fileName", "a.cfg"}, {"blockStates", states}};
    const QJsonObject root{{"tests", QJsonArray{QJsonObject{{"signalManual", QJsonArray{step}}},
                                                QJsonObject{{"signalComtrade", comtrade}}}}};

    Project project;
    QVERIFY(ProjectDocument::fromText(QJsonDocument(root).toJson(), project));
    const ManualStep& loaded = *project.tests[0].step(0);
    QCOMPARE(loaded.harmonicsCount, kMaxHarmonics);
    // Harmonic i carries the number i and the voltage i × 100, so entry 9, the tenth, has to be 10
    // with 1000. Any shift or reordering would show in both.
    QCOMPARE(loaded.harmonics[9].h, 10);
    QCOMPARE(loaded.harmonics[9].voltageARms, 1000);
    QCOMPARE(loaded.blockStatesCount, kMaxBlockStates);
    // Record 99 has the time 99 × 0.5 = 49.5 s, and its state is false because 99 is odd.
    QCOMPARE(loaded.blockStates[99].time, 49.5f);
    QVERIFY(!loaded.blockStates[99].state);
    // A recording has the same limit on its block states as a step.
    QCOMPARE(project.tests[1].comtrade()->blockStatesCount, kMaxBlockStates);

    const QJsonObject saved = firstStep(rootOf(project));
    QCOMPARE(saved.value("harmonics").toArray().size(), kMaxHarmonics);
    QCOMPARE(saved.value("blockStates").toArray().size(), kMaxBlockStates);
}

// Some values that look out of place are neither corrected nor refused on reading; the model takes
// them as its fields can hold them and writes them back that way.
void TestProjectDocument::valuesKeptAsTheModelHoldsThem()
{
    Project project;
    QVERIFY(ProjectDocument::fromText(
        "{\"activeTestIndex\": 7, \"tests\": [{\"name\": \"a\"},"
        " {\"name\": \"b\", \"signalManual\": [{\"current2Phase\": 40000, \"currentNullRms\": 0.25,"
        " \"current1Rms\": 3}]}]}",
        project));
    // The index is kept although there are only two tests. Code that uses it after loading has to
    // check it against the number of tests.
    QCOMPARE(project.activeTestIndex, 7);
    QCOMPARE(project.tests.size(), size_t(2));
    const ManualStep& step = *project.tests[1].step(0);
    // The phase is a 16-bit number, so 40000 wraps to 40000 − 65536 = −25536. The wrapped value is
    // also what is saved.
    QCOMPARE(step.currentBPhase, qint16(-25536));
    QCOMPARE(step.currentNullRms, 0.25f);
    QCOMPARE(step.currentARms, 3);

    const QByteArray saved = ProjectDocument::toText(project);
    QVERIFY(saved.contains("\"current2Phase\": -25536,"));
    QVERIFY(saved.contains("\"activeTestIndex\": 7,"));
}

void TestProjectDocument::topLevelThatIsNotAnObject_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("array") << QByteArray("[{\"name\": \"x\", \"tests\": [{}]}]");
    QTest::newRow("empty array") << QByteArray("[]");
}

// An array at the top is valid JSON, so the reading succeeds, but it is treated like an object
// without keys. The name and the test inside the array are not looked for.
void TestProjectDocument::topLevelThatIsNotAnObject()
{
    QFETCH(QByteArray, json);
    Project project(QByteArray("before"));
    project.tests.emplace_back(QByteArray("old"));
    QVERIFY(ProjectDocument::fromText(json, project));
    QVERIFY(project.name.isEmpty());
    QVERIFY(project.uuid.isEmpty());
    QVERIFY(project.tests.empty());
    QVERIFY(project.settings == zeroSettings());
}

void TestProjectDocument::textThatIsNotJsonLeavesTheProject_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    // The first 300 bytes of the sample end before its outermost object is closed, which makes the
    // text invalid as a whole. What was readable up to there must not reach the project.
    QTest::newRow("cut short") << ProjectDocument::toText(SampleProject::full()).left(300);
    QTest::newRow("not JSON") << QByteArray("name = x");
    // Each half would be a valid document by itself; anything but white space after the first
    // value makes the text invalid.
    QTest::newRow("trailing text") << QByteArray("{} {}");
    // A few bytes per test or step would become kilobytes in memory.
    auto repeated = [](const char* head, int count, const char* element, const char* tail) {
        // Puts a comma before each element but the first, since JSON allows none after the last. A
        // stray comma would have the text refused as invalid instead of for its size.
        QByteArray text(head);
        for (int i = 0; i < count; ++i)
            text += (i ? "," : "") + QByteArray(element);
        return text + tail;
    };
    // One more than the limit is the smallest number that must be refused;
    // limitsStillTakeAFullProject checks that the limit itself is accepted.
    QTest::newRow("too many tests") << repeated(R"({"tests": [)", ProjectDocument::kMaxTests + 1, "{}", "]}");
    QTest::newRow("too many steps in a test")
        << repeated(R"({"tests": [{"signalManual": [)", ProjectDocument::kMaxStepsPerTest + 1, "{}", "]}]}");
    // Rounding down and adding one test gives more than kMaxSteps in total: for a limit of 120000
    // it would be 2 + 1 tests, or 150000 steps. For the total to be what refuses the text, 50000
    // must stay within kMaxStepsPerTest and the number of tests within kMaxTests. The inner text
    // is a temporary that lives until the whole statement ends, so its pointer is valid while the
    // outer call copies from it.
    QTest::newRow("too many steps in all")
        << repeated(R"({"tests": [)", int(ProjectDocument::kMaxSteps / 50000) + 1,
                    repeated(R"({"signalManual": [)", 50000, "{}", "]}").constData(), "]}");
}

void TestProjectDocument::textThatIsNotJsonLeavesTheProject()
{
    QFETCH(QByteArray, text);
    // Kept apart from the project that is read into, so that the comparison afterwards covers the
    // whole content and a partly applied document would show.
    const Project before = SampleProject::full();
    Project project = before;
    QVERIFY(!ProjectDocument::fromText(text, project));
    QVERIFY(project == before);
}

void TestProjectDocument::limitsStillTakeAFullProject()
{
    QByteArray text(R"({"tests": [)");
    // Exactly kMaxTests tests. The first holds steps so that the check also sees some content
    // being read, not only the count.
    for (int t = 0; t < ProjectDocument::kMaxTests; ++t)
        text += (t ? "," : "") + QByteArray(t == 0 ? R"({"signalManual": [{}, {"used": true}]})" : "{}");
    text += "]}";
    Project project;
    QVERIFY(ProjectDocument::fromText(text, project));
    QCOMPARE(int(project.tests.size()), ProjectDocument::kMaxTests);
    QCOMPARE(project.tests[0].stepCount(), quint16(2));
}

// The four tests cover a stop in a known step, a stopped recording, a stop whose step is not
// known, and a run that was not cut short.
void TestProjectDocument::interruptionIsWrittenOnlyWhenItHappened()
{
    Project project;
    Test stopped(QByteArray("stopped"));
    stopped.addStep();
    stopped.addStep();
    stopped.markInterrupted(1);
    Test failed(QByteArray("failed"));
    ComtradeSignal signal;
    signal.fileName = "rec.cfg";
    failed.setComtrade(signal);
    // For a recording, which has no steps, the index 0 is written and read back like a step index.
    failed.markInterrupted(0);
    Test stepGone(QByteArray("step gone"));
    stepGone.addStep();
    // -1 stands for no known step. The test is still marked as interrupted, and the -1 is written
    // and not left out.
    stepGone.markInterrupted(-1);
    Test whole(QByteArray("whole"));
    whole.addStep();
    project.tests = {stopped, failed, stepGone, whole};

    const QJsonObject root = rootOf(project);
    QCOMPARE(DocumentKeys::problems(root), QStringList());
    const QJsonArray tests = root.value("tests").toArray();
    QCOMPARE(tests.at(0).toObject().value("interrupted"), QJsonValue(true));
    QCOMPARE(tests.at(0).toObject().value("interruptedStep"), QJsonValue(1));
    QCOMPARE(tests.at(1).toObject().value("interruptedStep"), QJsonValue(0));
    QCOMPARE(tests.at(2).toObject().value("interruptedStep"), QJsonValue(-1));
    // A run that was not cut short writes the test as before.
    QVERIFY(!tests.at(3).toObject().contains("interrupted"));
    QVERIFY(!tests.at(3).toObject().contains("interruptedStep"));

    Project loaded;
    QVERIFY(ProjectDocument::fromText(ProjectDocument::toText(project), loaded));
    QVERIFY(loaded == project);
    QCOMPARE(loaded.tests[0].interruptedStep, 1);
    QVERIFY(loaded.tests[2].interrupted);
    QVERIFY(!loaded.tests[3].interrupted);
}

void TestProjectDocument::interruptionIsRead_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<int>("step");

    // A manual test of two steps.
    QTest::newRow("a file from before: no keys") << QByteArray() << false << -1;
    QTest::newRow("stopped in the second step") << QByteArray(R"("interrupted": true, "interruptedStep": 1)") << true << 1;
    QTest::newRow("no step named") << QByteArray(R"("interrupted": true)") << true << -1;
    // The test has the steps 0 and 1, so 2 is the first index past the end. The mark itself stays,
    // since the run was cut short whichever step it was.
    QTest::newRow("a step the test does not have") << QByteArray(R"("interrupted": true, "interruptedStep": 2)") << true << -1;
    QTest::newRow("a negative step") << QByteArray(R"("interrupted": true, "interruptedStep": -5)") << true << -1;
    QTest::newRow("a step that is no number") << QByteArray(R"("interrupted": true, "interruptedStep": "1")") << true << -1;
    QTest::newRow("not interrupted: the step means nothing") << QByteArray(R"("interrupted": false, "interruptedStep": 1)") << false << -1;
    QTest::newRow("mistyped flag") << QByteArray(R"("interrupted": "true", "interruptedStep": 1)") << false << -1;
}

void TestProjectDocument::interruptionIsRead()
{
    QFETCH(QByteArray, keys);
    QFETCH(bool, interrupted);
    QFETCH(int, step);
    // The comma comes only with keys after it; without this the row that adds none would give
    // invalid JSON.
    const QByteArray extra = keys.isEmpty() ? QByteArray() : ", " + keys;
    const QByteArray manual =
        R"({"name": "t", "signalManual": [{"used": true, "timeout": 1}, {"used": true, "timeout": 1}])" + extra + "}";
    // Gets the same keys as the manual test, so each row also shows that they are passed over
    // where there is no signal.
    const QByteArray none = R"({"name": "n")" + extra + "}";
    Project project;
    QVERIFY(ProjectDocument::fromText(R"({"tests": [)" + manual + ", " + none + "]}", project));
    QCOMPARE(project.tests.size(), size_t(2));
    QCOMPARE(project.tests[0].stepCount(), quint16(2));
    QCOMPARE(project.tests[0].interrupted, interrupted);
    QCOMPARE(project.tests[0].interruptedStep, step);
    // A test without a signal has no run to be marked.
    QVERIFY(!project.tests[1].interrupted);
    QCOMPARE(project.tests[1].interruptedStep, -1);
}

// Looks at the document first, key by key, and then at the model read back from it. A key that was
// misnamed both in writing and in reading would survive the round trip and shows only in the first
// half.
void TestProjectDocument::optionalKeysRoundTrip()
{
    const Project original = assessedProject();
    const QJsonObject root = rootOf(original);
    const QJsonArray steps = root.value("tests").toArray().at(0).toObject().value("signalManual").toArray();
    QCOMPARE(steps.at(0).toObject().value("expectedChange").toString(), QStringLiteral("none"));
    const QJsonObject fault = steps.at(1).toObject();
    QCOMPARE(fault.value("expectedChange").toString(), QStringLiteral("trip"));
    QCOMPARE(fault.value("expectedTime").toDouble(), 0.1);
    QCOMPARE(fault.value("toleranceMinus").toDouble(), 0.0);
    QCOMPARE(fault.value("tolerancePlus").toDouble(), 0.03);
    QCOMPARE(fault.value("tolerancePercent").toDouble(), 0.0);
    QCOMPARE(fault.value("endOnContact").toBool(), true);
    QCOMPARE(fault.value("triggerDelay").toDouble(), 0.02);
    QCOMPARE(fault.value("playedDuration").toDouble(), 0.123);
    // The object is compared as a whole, so a key too many fails as well as a wrong value. The
    // brackets around the expected object are needed because the macro would otherwise split its
    // arguments at the commas.
    QCOMPARE(fault.value("fault").toObject(),
             (QJsonObject{{"type", "B-C"}, {"current", 1250}, {"angle", 72.5}, {"voltage", 3150},
                          {"nominalVoltage", 10500}, {"loadCurrent", 120}, {"loadAngle", -15}, {"residualOnI0", false}}));
    QVERIFY(!steps.at(0).toObject().contains("fault"));
    const QJsonArray records = fault.value("blockStates").toArray();
    QCOMPARE(records.at(1).toObject(), (QJsonObject{{"time", double(0.103f)}, {"state", true}, {"sample", 4944}}));
    // The fallback of -1 tells a written 0 from an absent key, which toInt without it would also
    // give as 0.
    QCOMPARE(records.at(0).toObject().value("sample").toInt(-1), 0);
    QVERIFY(!steps.at(0).toObject().value("blockStates").toArray().at(0).toObject().contains("sample"));
    // The sample has to be written as a plain integer, with the comma directly after it, and not
    // with a fraction or an exponent.
    QVERIFY(ProjectDocument::toText(original).contains("\"sample\": 4944,\n"));
    const QJsonObject back = steps.at(2).toObject();
    QCOMPARE(back.value("expectedChange").toString(), QStringLiteral("reset"));
    QCOMPARE(back.value("expectedTime").toDouble(), 1.1175);
    QCOMPARE(back.value("tolerancePercent").toDouble(), 2.5);
    QVERIFY(!back.contains("endOnContact"));
    // A delay is written whenever it is not zero, whether or not the step ends on the contact, so
    // the value survives the mark being taken off.
    QCOMPARE(back.value("triggerDelay").toDouble(), 0.5);
    QVERIFY(!back.contains("playedDuration"));
    QVERIFY(!steps.at(0).toObject().contains("endOnContact"));
    QVERIFY(!steps.at(0).toObject().contains("triggerDelay"));
    const QJsonObject test = root.value("tests").toArray().at(0).toObject();
    QCOMPARE(test.value("interrupted").toBool(), true);
    QCOMPARE(test.value("interruptedStep").toInt(), 2);
    QCOMPARE(root.value("settings").toObject().value("saveRunRecord").toBool(), true);
    QCOMPARE(root.value("settings").toObject().value("runRecordRate").toInt(), 8000);
    const QJsonObject recording = root.value("tests").toArray().at(1).toObject().value("signalComtrade").toObject();
    QCOMPARE(recording.value("expectedChange").toString(), QStringLiteral("trip"));
    QCOMPARE(recording.value("expectedTime").toDouble(), 0.6);
    QCOMPARE(recording.value("toleranceMinus").toDouble(), 0.01);
    QCOMPARE(recording.value("tolerancePlus").toDouble(), 0.02);
    QCOMPARE(recording.value("tolerancePercent").toDouble(), 0.0);

    Project loaded;
    QVERIFY(ProjectDocument::fromText(ProjectDocument::toText(original), loaded));
    QVERIFY(loaded == original);
    QCOMPARE(loaded.tests[0].step(2)->expectedChange, ExpectedChange::Reset);
    QVERIFY(loaded.tests[0].step(1)->endOnContact);
    QCOMPARE(loaded.tests[0].step(1)->triggerDelay, 0.02);
    QCOMPARE(loaded.tests[0].step(1)->playedDuration, 0.123);
    QCOMPARE(loaded.tests[0].step(1)->blockStates[1].sample, qint64(4944));
    // Records without a sample come back with -1 and not with 0, which would claim the start of
    // the step.
    QCOMPARE(loaded.tests[0].step(0)->blockStates[1].sample, qint64(-1));
    QVERIFY(!loaded.tests[0].step(2)->endOnContact);
    QCOMPARE(loaded.tests[0].step(2)->triggerDelay, 0.5);
    QCOMPARE(loaded.tests[0].interruptedStep, 2);
    QCOMPARE(loaded.settings.runRecordRate, 8000);
    QCOMPARE(loaded.tests[1].comtrade()->expectedChange, ExpectedChange::Trip);
    QCOMPARE(loaded.tests[1].comtrade()->tolerancePlus, 0.02);
}

void TestProjectDocument::optionalKeysAreTheOnlyDifference()
{
    // With the new keys taken out, the document is that of the project without what they hold
    // (a new project object gets a UUID of its own).
    Project plain = assessedProject();
    for (quint16 i = 0; i < plain.tests[0].stepCount(); ++i) {
        ManualStep& step = *plain.tests[0].step(i);
        // The steps keep their expected times and tolerances here. Without an expected change
        // those are not written, which the search through the plain text further down confirms.
        step.expectedChange = ExpectedChange::Unassessed;
        step.endOnContact = false;
        step.triggerDelay = 0.0;
        step.playedDuration = 0.0;
        step.fault.reset();
        for (int k = 0; k < step.blockStatesCount; ++k)
            step.blockStates[k].sample = -1;
    }
    plain.tests[0].interrupted = false;
    // Both fields have to go back together; -1 is also what a test without the two keys reads as.
    plain.tests[0].interruptedStep = -1;
    plain.tests[1].comtrade()->expectedChange = ExpectedChange::Unassessed;
    plain.tests[1].comtrade()->expectedTime = 0.0;
    plain.tests[1].comtrade()->toleranceMinus = 0.0;
    plain.tests[1].comtrade()->tolerancePlus = 0.0;
    plain.settings.saveRunRecord = false;
    // The default rate is the one that is not written, so any other value here would bring the key
    // back into the document.
    plain.settings.runRecordRate = kDefaultRunRecordRate;
    const Project assessed = assessedProject();
    plain.uuid = assessed.uuid;
    // Only the assessed document is stripped. The plain one is compared as it was written, so an
    // optional key in it would make the two differ.
    QCOMPARE(withoutOptionalKeys(rootOf(assessed)), rootOf(plain));

    // The search includes the quotes, so a key is found as a whole name and not as part of a
    // longer one.
    const QByteArray plainText = ProjectDocument::toText(plain);
    for (const char* key : kOptionalKeys)
        QVERIFY2(!plainText.contains(QByteArray("\"") + key + "\""), key);
    QCOMPARE(DocumentKeys::problems(QJsonDocument::fromJson(plainText).object()), QStringList());
}

void TestProjectDocument::olderFilesReadAndWriteAsBefore()
{
    // A document as earlier versions wrote it: it reads without assessment, run mark or run
    // record, and is written back with the same keys and values.
    const QByteArray older = R"({"name": "old", "activeTestIndex": 0, "uuid": "u", "settings": {"multPhaseCurrentA": 0.5},
        "tests": [{"name": "t", "signalManual": [{"used": true, "timeout": 1, "frequency": 50,
        "isInterpolated": false, "current1Rms": 2000, "current1Phase": 0, "current2Rms": 0, "current2Phase": 0,
        "current3Rms": 0, "current3Phase": 0, "currentNullRms": 0, "currentNullPhase": 0,
        "voltage1Rms": 0, "voltage1Phase": 0, "voltage2Rms": 0, "voltage2Phase": 0, "voltage3Rms": 0,
        "voltage3Phase": 0, "voltage4Rms": 0, "voltage4Phase": 0, "voltage5Rms": 0, "voltage5Phase": 0,
        "voltage6Rms": 0, "voltage6Phase": 0, "harmonics": [],
        "blockStates": [{"time": 0, "state": false}, {"time": 0.103, "state": true}]}]}]})";
    Project project;
    QVERIFY(ProjectDocument::fromText(older, project));
    const Test& test = project.tests[0];
    QCOMPARE(test.step(0)->expectedChange, ExpectedChange::Unassessed);
    QVERIFY(!test.step(0)->endOnContact);
    QCOMPARE(test.step(0)->triggerDelay, 0.0);
    QCOMPARE(test.step(0)->playedDuration, 0.0);
    QVERIFY(!test.interrupted);
    QCOMPARE(test.interruptedStep, -1);
    // Records without a sample show their float time.
    QCOMPARE(test.step(0)->blockStates[1].sample, qint64(-1));
    // With no sample, seconds() falls back on the float time. The expected value is therefore the
    // float widened to double and not 0.103 itself.
    QCOMPARE(test.step(0)->blockStates[1].seconds(), double(0.103f));
    QVERIFY(!project.settings.saveRunRecord);
    QCOMPARE(project.settings.runRecordRate, 4000);

    // The expected document starts as the older text and is then changed in just two places: the
    // settings, which are filled up, and the block state times. Any other difference from what is
    // written makes the comparison fail.
    QJsonObject expected = QJsonDocument::fromJson(older).object();
    QJsonObject settings = rootOf(project).value("settings").toObject();
    // Settings keys missing from the older file are written with the values read (0, false).
    expected.insert("settings", settings);
    QJsonObject written = rootOf(project);
    // The block-state time went through a float, as it always has.
    QJsonArray tests = expected.value("tests").toArray();
    QJsonObject t = tests.at(0).toObject();
    // Each toArray or toObject gives a copy, so the changed step has to be put back level by
    // level: step into steps, steps into the test, test into the tests, and those into the root.
    QJsonArray steps = t.value("signalManual").toArray();
    QJsonObject step = steps.at(0).toObject();
    step.insert("blockStates", QJsonArray{QJsonObject{{"time", 0.0}, {"state", false}},
                                          QJsonObject{{"time", double(0.103f)}, {"state", true}}});
    steps[0] = step;
    t.insert("signalManual", steps);
    tests[0] = t;
    expected.insert("tests", tests);
    QCOMPARE(written, expected);
    // And so the file's text: the same bytes the earlier version writes for that document.
    QCOMPARE(ProjectDocument::toText(project), QJsonDocument(expected).toJson(QJsonDocument::Indented));
}

void TestProjectDocument::optionalKeysOutOfRange_data()
{
    QTest::addColumn<QByteArray>("json");
    // The enumerator is given as a number: 0 is Unassessed and 2 is Reset. Each row states all
    // four results, so it also shows that one bad key leaves the others at their defaults or as
    // given.
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("endOnContact");
    QTest::addColumn<double>("triggerDelay");

    // Makes a document with one step and the given members. Empty strings give an empty step or
    // empty settings, so that a row can test one side alone.
    const auto document = [](const char* step, const char* settings) {
        return QByteArray(R"({"settings": {)") + settings + R"(}, "tests": [{"signalManual": [{)" + step + "}]}]}";
    };
    QTest::newRow("unknown change") << document(R"("expectedChange": "later")", "") << 0 << 4000 << false << 0.0;
    QTest::newRow("change in capitals") << document(R"("expectedChange": "TRIP")", "") << 0 << 4000 << false << 0.0;
    // The change is read from its text alone; a number is not taken as the enumerator with that
    // value.
    QTest::newRow("change as a number") << document(R"("expectedChange": 1)", "") << 0 << 4000 << false << 0.0;
    QTest::newRow("reset") << document(R"("expectedChange": "reset")", "") << 2 << 4000 << false << 0.0;
    // 48000 / 4500 is 10.67, so the played samples cannot be thinned out evenly to this rate.
    QTest::newRow("rate not dividing 48000") << document("", R"("runRecordRate": 4500)") << 0 << 4000 << false << 0.0;
    // 500 does divide 48000, by 96, so this row fails for being too low and not for the division.
    QTest::newRow("rate too low") << document("", R"("runRecordRate": 500)") << 0 << 4000 << false << 0.0;
    QTest::newRow("rate above the played rate") << document("", R"("runRecordRate": 96000)") << 0 << 4000 << false << 0.0;
    QTest::newRow("rate as text") << document("", R"("runRecordRate": "8000")") << 0 << 4000 << false << 0.0;
    // 48000 / 1200 = 40, so this rate is taken. Together with the next row, where the ratio is 1,
    // it shows accepted rates far apart.
    QTest::newRow("rate 1200") << document("", R"("runRecordRate": 1200)") << 0 << 1200 << false << 0.0;
    QTest::newRow("rate 48000") << document("", R"("runRecordRate": 48000)") << 0 << 48000 << false << 0.0;
    QTest::newRow("ends on the contact") << document(R"("endOnContact": true, "triggerDelay": 0.25)", "") << 0 << 4000
                                         << true << 0.25;
    QTest::newRow("mark as text") << document(R"("endOnContact": "true")", "") << 0 << 4000 << false << 0.0;
    QTest::newRow("mark as a number") << document(R"("endOnContact": 1)", "") << 0 << 4000 << false << 0.0;
    // Each key is judged by itself: the negative delay becomes 0, and the mark to end on the
    // contact stays.
    QTest::newRow("negative delay") << document(R"("endOnContact": true, "triggerDelay": -0.1)", "") << 0 << 4000
                                    << true << 0.0;
    QTest::newRow("delay as text") << document(R"("triggerDelay": "0.1")", "") << 0 << 4000 << false << 0.0;
}

void TestProjectDocument::optionalKeysOutOfRange()
{
    QFETCH(QByteArray, json);
    QFETCH(int, change);
    QFETCH(int, rate);
    QFETCH(bool, endOnContact);
    QFETCH(double, triggerDelay);
    Project project;
    QVERIFY(ProjectDocument::fromText(json, project));
    QCOMPARE(int(project.tests[0].step(0)->expectedChange), change);
    QCOMPARE(project.settings.runRecordRate, rate);
    QCOMPARE(project.tests[0].step(0)->endOnContact, endOnContact);
    QCOMPARE(project.tests[0].step(0)->triggerDelay, triggerDelay);
}

// A step of 600 s records its trip long after a float stops telling samples apart (2^24
// samples, 349.5 s at 48 kHz): written to a project file and read back, each record keeps its
// sample, its time is that sample / 48000, and the CSV shows that time.
void TestProjectDocument::longStepRecordsReadBackToTheSample_data()
{
    QTest::addColumn<qint64>("sample");
    QTest::addColumn<QString>("shown"); // sample / 48000 with three decimals, by hand

    // 16777217 = 349 × 48000 + 25217; 25217 / 48000 = 0.52535…
    QTest::newRow("2^24 + 1 samples") << qint64(16777217) << "349.525";
    // 28799881 = 599 × 48000 + 47881; 47881 / 48000 = 0.997520…, which rounds up; the nearest
    // float, 599.9974976, would show 599.997.
    QTest::newRow("599.997520 s") << qint64(28799881) << "599.998";
    // 600 × 48000 − 1: 20.8 µs before 600 s, which is the nearest float.
    QTest::newRow("the step's last sample") << qint64(600 * 48000 - 1) << "600.000";
}

void TestProjectDocument::longStepRecordsReadBackToTheSample()
{
    QFETCH(qint64, sample);
    QFETCH(QString, shown);
    // The division is done in double, which tells neighbouring samples apart at this length.
    const double exact = double(sample) / 48000.0;
    Project project(QByteArray("long"));
    Test test(QByteArray("t"));
    ManualStep step;
    step.timeout = 600.0f;
    step.currentARms = 2000;
    step.addBlockState(BlockState{0.0f, false, 0});
    // The record carries both forms of its time: the float, which is already rounded here, and the
    // sample, from which the exact time is worked out again.
    step.addBlockState(BlockState{float(exact), true, sample});
    test.addStep(step);
    project.tests.push_back(test);
    project.activeTestIndex = 0;

    // The directory and the file in it are removed when this object goes out of scope, so every
    // row starts with an empty one.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.prj"));
    const ProjectCipher cipher(0x1122334455667788ULL);
    QCOMPARE(ProjectFile::save(project, cipher, path), ProjectFile::SaveResult::Saved);
    Project loaded;
    QCOMPARE(ProjectFile::load(path, cipher, loaded), ProjectFile::LoadResult::Loaded);
    const BlockState& record = loaded.tests[0].step(0)->blockStates[1];
    QCOMPARE(record.sample, sample);
    // Compared with == on purpose. QCOMPARE allows doubles a small relative difference, and the
    // claim here is that the time is the same to the last bit. The message prints 17 digits,
    // enough to tell any two doubles apart.
    QVERIFY2(record.seconds() == exact, qPrintable(QString::number(record.seconds(), 'g', 17)));
    // The float is still written for older readers, as it always was, and alone it misses the
    // sample.
    QCOMPARE(record.time, float(exact));
    // Makes sure the row proves something: if the float held the time exactly, a lost sample would
    // go unnoticed. Floats between 256 and 512 s lie 30.5 µs apart, and above that 61 µs, while
    // samples are 20.8 µs apart.
    QVERIFY(double(record.time) != exact);
    QVERIFY(loaded == project);

    // The times are plain ASCII in the Windows-1251 file, one record per line of the cell.
    const QByteArray csv = CsvExport::encode(loaded, QStringLiteral("date"));
    // Both times stand in one quoted cell. The search takes in the opening and the closing quote,
    // so the cell must hold these two records and nothing else.
    QVERIFY2(csv.contains(QByteArray("\"0.000\r\n") + shown.toLatin1() + '"'), csv.constData());
}

// A "sample" that is no whole number of samples from 0 up is passed over: the record reads as
// a file without the key gives it.
void TestProjectDocument::sampleThatIsNoSampleLeavesTheTime_data()
{
    QTest::addColumn<QByteArray>("sample");
    QTest::addColumn<qint64>("read");
    QTest::newRow("whole") << QByteArray("4944") << qint64(4944);
    QTest::newRow("negative") << QByteArray("-4944") << qint64(-1);
    QTest::newRow("fraction") << QByteArray("4944.5") << qint64(-1);
    QTest::newRow("text") << QByteArray("\"4944\"") << qint64(-1);
    // As a double, 1e300 is a whole number, so the test for a fraction alone would let it pass.
    // Above 2^53 doubles no longer hold every whole number, and a sample there could not be
    // trusted to be the one written.
    QTest::newRow("beyond 2^53") << QByteArray("1e300") << qint64(-1);
    QTest::newRow("null") << QByteArray("null") << qint64(-1);
}

void TestProjectDocument::sampleThatIsNoSampleLeavesTheTime()
{
    QFETCH(QByteArray, sample);
    QFETCH(qint64, read);
    const QByteArray json = R"({"tests": [{"signalManual": [{"blockStates": [{"time": 0.103, "state": true, "sample": )"
        + sample + "}]}]}]}";
    Project project;
    QVERIFY(ProjectDocument::fromText(json, project));
    const BlockState& record = project.tests[0].step(0)->blockStates[0];
    QCOMPARE(record.sample, read);
    QCOMPARE(record.time, 0.103f);
    // With the sample the time is 4944 / 48000 = 0.103 in double. Without it the float is widened,
    // which differs from 0.103 by more than the comparison allows, so the two cases cannot be
    // mistaken for each other.
    QCOMPARE(record.seconds(), read >= 0 ? 0.103 : double(0.103f));
}


void TestProjectDocument::faultNotHeldWholeDescribesNothing_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<bool>("described");
    // Holds every number of a fault but not its type, so the first rows differ in the type alone.
    // residualOnI0 is left out on purpose: it is the one key whose absence does not make the
    // description incomplete.
    const QByteArray whole = R"("current": 900, "angle": 80, "voltage": 2500, "nominalVoltage": 10000, "loadCurrent": 0, "loadAngle": 0)";
    QTest::newRow("whole") << QByteArray(R"({"type": "A-B-0", )" + whole + "}") << true;
    QTest::newRow("unknown type") << QByteArray(R"({"type": "A-B-C-0", )" + whole + "}") << false;
    QTest::newRow("type in lower case") << QByteArray(R"({"type": "a-b-0", )" + whole + "}") << false;
    // The type is valid here and in the next row, so it is the current, absent or given as text,
    // that makes the description fall away.
    QTest::newRow("no current") << QByteArray(R"({"type": "A-0", "angle": 80, "voltage": 2500, "nominalVoltage": 10000, "loadCurrent": 0, "loadAngle": 0})") << false;
    QTest::newRow("current as text") << QByteArray(R"({"type": "A-0", "current": "900", "angle": 80, "voltage": 2500, "nominalVoltage": 10000, "loadCurrent": 0, "loadAngle": 0})") << false;
    QTest::newRow("not an object") << QByteArray(R"("A-0")") << false;
}

// A description the file does not hold whole is none; the step's values, which alone play, are
// read as they are either way.
void TestProjectDocument::faultNotHeldWholeDescribesNothing()
{
    QFETCH(QByteArray, fault);
    QFETCH(bool, described);
    const QByteArray json = R"({"tests": [{"signalManual": [{"used": true, "current1Rms": 900, "current1Phase": -80, "fault": )"
                            + fault + "}]}]}";
    Project project;
    QVERIFY(ProjectDocument::fromText(json, project));
    const ManualStep& step = *project.tests[0].step(0);
    // Checked before the description, because these values must be the same in every row. The
    // step's phase of -80 and the fault's angle of 80 come from their own keys, and reading
    // derives neither from the other.
    QCOMPARE(step.rms(OutputSignal::CurrentA), 900.0);
    QCOMPARE(step.phase(OutputSignal::CurrentA), qint16(-80));
    // The fault is optional as a whole. If one part cannot be read there is no fault at all, not
    // one with a zero in place of that part.
    QCOMPARE(bool(step.fault), described);
    if (described) {
        QCOMPARE(step.fault->type, FaultType::AB0);
        QCOMPARE(step.fault->current, 900.0);
        QCOMPARE(step.fault->angle, 80.0);
        QCOMPARE(step.fault->voltage, 2500.0);
        QCOMPARE(step.fault->nominalVoltage, 10000.0);
        // A file without the mark plays the residual, as a fault entered today does.
        QVERIFY(step.fault->residualOnI0);
    }
}

// Starts the tests without a GUI application, so they run where there is no display. The include
// after it brings in the code that moc generates for the class, which is needed because the class
// is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestProjectDocument)
#include "tst_projectdocument.moc"
