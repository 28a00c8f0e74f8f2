#include "storage/projectdocument.h"
#include "tests/storage/documentkeys.h"
#include "tests/storage/sampleproject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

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

QJsonObject rootOf(const Project& project)
{
    return QJsonDocument::fromJson(ProjectDocument::toText(project)).object();
}

QJsonObject firstStep(const QJsonObject& root)
{
    return root.value("tests").toArray().at(0).toObject().value("signalManual").toArray().at(0).toObject();
}

} // namespace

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
};

void TestProjectDocument::everyFieldRoundTrips()
{
    const Project original = SampleProject::full();
    Project loaded;
    QVERIFY(ProjectDocument::fromText(ProjectDocument::toText(original), loaded));
    QCOMPARE(loaded.uuid, original.uuid);
    QCOMPARE(loaded.tests.size(), size_t(3));
    QCOMPARE(loaded.tests[0].stepCount(), quint16(3));
    QCOMPARE(loaded.tests[0].step(0)->harmonicsCount, kMaxHarmonics);
    QCOMPARE(loaded.tests[0].step(0)->blockStatesCount, kMaxBlockStates);
    QCOMPARE(loaded.tests[1].type(), TestType::Comtrade);
    QCOMPARE(loaded.tests[2].type(), TestType::None);
    QVERIFY(loaded == original);
}

void TestProjectDocument::everyKeyIsWritten()
{
    const QJsonObject root = rootOf(SampleProject::full());
    QCOMPARE(DocumentKeys::problems(root), QStringList());

    const QJsonArray tests = root.value("tests").toArray();
    QVERIFY(tests.at(0).toObject().contains("signalManual"));
    QVERIFY(tests.at(1).toObject().contains("signalComtrade"));
    QCOMPARE(tests.at(2).toObject().keys(), QStringList{"name"});
    QCOMPARE(firstStep(root).value("harmonics").toArray().size(), kMaxHarmonics);
    QCOMPARE(firstStep(root).value("blockStates").toArray().size(), kMaxBlockStates);

    // A default project writes every key as well, zeros and empty arrays included.
    Project plain;
    plain.tests.emplace_back(QByteArray("t"));
    plain.tests[0].addStep();
    QCOMPARE(DocumentKeys::problems(rootOf(plain)), QStringList());
}

void TestProjectDocument::numbersKeepTheirKind()
{
    const Project project = SampleProject::full();
    const QByteArray text = ProjectDocument::toText(project);
    QVERIFY(text.contains("\"multPhaseCurrentA\": 0.44999998807907104"));
    QVERIFY(text.contains("\n    \"activeTestIndex\": 1,\n"));

    const QJsonObject step = firstStep(QJsonDocument::fromJson(text).object());
    QCOMPARE(step.value("timeout").toDouble(), double(2.7f));
    QCOMPARE(step.value("frequency").toDouble(), double(49.9f));
    QCOMPARE(step.value("currentNullRms").toDouble(), double(0.45f));
    QCOMPARE(step.value("blockStates").toArray().at(3).toObject().value("time").toDouble(), double(0.013f * 3));
    QVERIFY(text.contains("\"current1Rms\": 107,"));
    QVERIFY(text.contains("\"current1Phase\": -30,"));
}

void TestProjectDocument::missingOrMistypedKeysReadAsZero_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("empty settings") << QByteArray("{\"settings\": {}, \"tests\": []}");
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
    Project project(QByteArray("before"));
    project.tests.emplace_back(QByteArray("old"));
    QVERIFY(ProjectDocument::fromText(json, project));

    QVERIFY(project.name.isEmpty());
    QCOMPARE(project.activeTestIndex, 0);
    QVERIFY(project.uuid.isEmpty());
    QVERIFY(project.tests.empty());
    QVERIFY(project.settings == zeroSettings());
}

void TestProjectDocument::emptyStepIsNotPlayed()
{
    Project project;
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
    const ManualStep& second = *project.tests[0].step(1);
    QCOMPARE(second.harmonicsCount, 1);
    QVERIFY(second.harmonics[0] == Harmonic());
    QCOMPARE(second.blockStatesCount, 1);
    QVERIFY(second.blockStates[0] == BlockState());
}

void TestProjectDocument::testTypeFollowsTheKeys_data()
{
    QTest::addColumn<QByteArray>("test");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QByteArray>("fileName");

    QTest::newRow("name only") << QByteArray("{\"name\": \"t\"}") << int(TestType::None) << 0 << QByteArray();
    QTest::newRow("no keys") << QByteArray("{}") << int(TestType::None) << 0 << QByteArray();
    QTest::newRow("not an object") << QByteArray("7") << int(TestType::None) << 0 << QByteArray();
    QTest::newRow("manual") << QByteArray("{\"signalManual\": [{}, {}]}") << int(TestType::Manual) << 2 << QByteArray();
    QTest::newRow("empty manual") << QByteArray("{\"signalManual\": []}") << int(TestType::None) << 0 << QByteArray();
    QTest::newRow("comtrade") << QByteArray("{\"signalComtrade\": {\"fileName\": \"a.cfg\"}}")
                              << int(TestType::Comtrade) << 0 << QByteArray("a.cfg");
    QTest::newRow("empty comtrade") << QByteArray("{\"signalComtrade\": {}}") << int(TestType::Comtrade) << 0 << QByteArray();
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
    QVERIFY(loaded.makeComtrade());
    QCOMPARE(loaded.comtrade()->fileName, fileName);
}

void TestProjectDocument::signalOutsideTheTypeIsNotStored()
{
    ComtradeSignal signal;
    signal.fileName = "hidden.cfg";
    signal.addBlockState(BlockState{0.5f, true});
    Test test(QByteArray("t"));
    test.setComtrade(signal);
    test.clearComtrade();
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
        back.clearManual();
        QVERIFY(back.makeComtrade());
        QVERIFY(*back.comtrade() == ComtradeSignal());
    }
}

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
    QCOMPARE(loaded.harmonics[9].h, 10);
    QCOMPARE(loaded.harmonics[9].voltageARms, 1000);
    QCOMPARE(loaded.blockStatesCount, kMaxBlockStates);
    QCOMPARE(loaded.blockStates[99].time, 49.5f);
    QVERIFY(!loaded.blockStates[99].state);
    QCOMPARE(project.tests[1].comtrade()->blockStatesCount, kMaxBlockStates);

    const QJsonObject saved = firstStep(rootOf(project));
    QCOMPARE(saved.value("harmonics").toArray().size(), kMaxHarmonics);
    QCOMPARE(saved.value("blockStates").toArray().size(), kMaxBlockStates);
}

void TestProjectDocument::valuesKeptAsTheModelHoldsThem()
{
    Project project;
    QVERIFY(ProjectDocument::fromText(
        "{\"activeTestIndex\": 7, \"tests\": [{\"name\": \"a\"},"
        " {\"name\": \"b\", \"signalManual\": [{\"current2Phase\": 40000, \"currentNullRms\": 0.25,"
        " \"current1Rms\": 3}]}]}",
        project));
    QCOMPARE(project.activeTestIndex, 7);
    QCOMPARE(project.tests.size(), size_t(2));
    const ManualStep& step = *project.tests[1].step(0);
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
    QTest::newRow("cut short") << ProjectDocument::toText(SampleProject::full()).left(300);
    QTest::newRow("not JSON") << QByteArray("name = x");
    QTest::newRow("trailing text") << QByteArray("{} {}");
    // A few bytes per test or step would become kilobytes in memory.
    auto repeated = [](const char* head, int count, const char* element, const char* tail) {
        QByteArray text(head);
        for (int i = 0; i < count; ++i)
            text += (i ? "," : "") + QByteArray(element);
        return text + tail;
    };
    QTest::newRow("too many tests") << repeated(R"({"tests": [)", ProjectDocument::kMaxTests + 1, "{}", "]}");
    QTest::newRow("too many steps in a test")
        << repeated(R"({"tests": [{"signalManual": [)", ProjectDocument::kMaxStepsPerTest + 1, "{}", "]}]}");
    QTest::newRow("too many steps in all")
        << repeated(R"({"tests": [)", int(ProjectDocument::kMaxSteps / 50000) + 1,
                    repeated(R"({"signalManual": [)", 50000, "{}", "]}").constData(), "]}");
}

void TestProjectDocument::textThatIsNotJsonLeavesTheProject()
{
    QFETCH(QByteArray, text);
    const Project before = SampleProject::full();
    Project project = before;
    QVERIFY(!ProjectDocument::fromText(text, project));
    QVERIFY(project == before);
}

void TestProjectDocument::limitsStillTakeAFullProject()
{
    QByteArray text(R"({"tests": [)");
    for (int t = 0; t < ProjectDocument::kMaxTests; ++t)
        text += (t ? "," : "") + QByteArray(t == 0 ? R"({"signalManual": [{}, {"used": true}]})" : "{}");
    text += "]}";
    Project project;
    QVERIFY(ProjectDocument::fromText(text, project));
    QCOMPARE(int(project.tests.size()), ProjectDocument::kMaxTests);
    QCOMPARE(project.tests[0].stepCount(), quint16(2));
}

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
    failed.markInterrupted(0);
    Test stepGone(QByteArray("step gone"));
    stepGone.addStep();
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
    const QByteArray extra = keys.isEmpty() ? QByteArray() : ", " + keys;
    const QByteArray manual =
        R"({"name": "t", "signalManual": [{"used": true, "timeout": 1}, {"used": true, "timeout": 1}])" + extra + "}";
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

QTEST_GUILESS_MAIN(TestProjectDocument)
#include "tst_projectdocument.moc"
