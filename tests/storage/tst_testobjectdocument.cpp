/*
 * Checks how a project's optional test object is written to the project's JSON text and read back.
 * A filled object is put into a project and turned into text, which is then either read back and
 * compared or parsed with Qt's own JSON classes to look at the keys. Hand-written texts go only
 * through the reader, to show what becomes of missing keys, unknown names and impossible values. A
 * stored older file goes through both and must come out unchanged. The tests share no state, so
 * they can run in any order.
 */
#include "storage/projectdocument.h"
#include "storage/testobjectdocument.h"
#include "tests/storage/filebytes.h"
#include "tests/storage/sampleproject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// A test object whose every value differs from a new one's, with a stage of each kind and an
// inverse curve.
TestObject fullObject()
{
    TestObject object;
    // The strings are taken by position, so moving one puts it into another field; the fourth is
    // the one expected under "substation". The last holds a line break, which JSON has to escape
    // and give back.
    object.device = {QStringLiteral("Сириус-2-Л"), QStringLiteral("терминал защиты линии"),
                     QStringLiteral("SN 0042/7"), QStringLiteral("ПС 110 кВ «Южная»"),
                     QStringLiteral("Ф-12"), QStringLiteral("уставки по карте №5\nвторая строка")};
    object.nominalFrequency = 60.0;
    object.nominalCurrent = 600.0;
    object.nominalVoltage = 6.3;
    object.operatorName = QStringLiteral("Иванов И. И.");
    object.testDate = QDate(2027, 1, 4);

    // Each stage starts from the defaults of its kind and then changes some values. What is left
    // alone matters too: this stage's scope and inputs are expected as "phase" and IA, IB, IC in
    // keysAsTheDeviceNamesThem.
    ProtectionStage inverse = ProtectionStage::defaults(StageKind::Overcurrent);
    inverse.name = QStringLiteral("МТЗ-2");
    inverse.pickup = 660.5;
    inverse.curve = TimeCurve::IeeeExtremelyInverse;
    inverse.tms = 0.35;
    inverse.timeSeconds = 0.0;
    inverse.resetRatio = 0.93;
    inverse.resetTimeSeconds = 0.045;
    // The third number is the one written as "timeToleranceMinMs".
    inverse.tolerance = {2.5, 7.5, 30.0};
    ProtectionStage earth = ProtectionStage::defaults(StageKind::Overcurrent);
    earth.scope = CurrentScope::Earth;
    earth.inputs = {OutputSignal::CurrentNull};
    earth.pickup = 12.75;
    earth.timeSeconds = 1.25;
    ProtectionStage under = ProtectionStage::defaults(StageKind::Undervoltage);
    under.inputs = {OutputSignal::VoltageR, OutputSignal::VoltageT};
    under.pickup = 2.1;
    // An undervoltage stage resets above its pickup, so its ratio is greater than 1: 2.1 × 1.2 =
    // 2.52.
    under.resetRatio = 1.2;
    ProtectionStage over = ProtectionStage::defaults(StageKind::Overvoltage);
    over.pickup = 4.4;
    over.timeSeconds = 3.0;
    // keysAsTheDeviceNamesThem looks the stages up by their place in this list, so a new stage
    // belongs at the end, and the count of 4 there has to follow.
    object.stages = {inverse, earth, under, over};
    return object;
}

// Parses the text with Qt rather than with ProjectDocument::fromText, so the keys are seen as they
// stand in the file. Without a "testObject" the result is an empty object.
QJsonObject testObjectOf(const Project& project)
{
    return QJsonDocument::fromJson(ProjectDocument::toText(project)).object().value("testObject").toObject();
}

} // namespace

class TestTestObjectDocument : public QObject {
    Q_OBJECT

private slots:
    void everyFieldRoundTrips();
    void keysAsTheDeviceNamesThem();
    void olderFileIsWrittenBackByteForByte();
    void projectWithoutTestObjectHasNoKey();
    void missingKeysReadAsANewObject();
    void unknownNamesAreLeftOut();
};

// The object rides in a full sample project, so the round trip also shows that the rest of the
// project is not disturbed by it.
void TestTestObjectDocument::everyFieldRoundTrips()
{
    Project project = SampleProject::full();
    project.testObject = fullObject();
    Project read;
    QVERIFY(ProjectDocument::fromText(ProjectDocument::toText(project), read));
    QVERIFY(read.testObject.has_value());
    QCOMPARE(read.testObject->device, project.testObject->device);
    QCOMPARE(read.testObject->stages.size(), project.testObject->stages.size());
    // The sizes were compared just before, so the index is good for both lists. The message gives
    // the index of the stage that differs.
    for (size_t i = 0; i < read.testObject->stages.size(); ++i)
        QVERIFY2(read.testObject->stages[i] == project.testObject->stages[i], qPrintable(QString::number(i)));
    QVERIFY(read == project);

    // An object without a date keeps none: the report takes the day it is made.
    project.testObject->testDate = QDate();
    // The same project is read into again while it still holds the date of the first read. The
    // reader must clear that date, not just skip it.
    QVERIFY(ProjectDocument::fromText(ProjectDocument::toText(project), read));
    QVERIFY(!read.testObject->testDate.isValid());
    QVERIFY(read == project);
}

void TestTestObjectDocument::keysAsTheDeviceNamesThem()
{
    Project project;
    project.testObject = fullObject();
    const QJsonObject object = testObjectOf(project);
    // The numbers go out in the unit the key names, with no conversion: 6.3 in the object is 6.3
    // under "nominalVoltageKv".
    QCOMPARE(object.value("nominalCurrentA").toDouble(), 600.0);
    QCOMPARE(object.value("nominalVoltageKv").toDouble(), 6.3);
    QCOMPARE(object.value("testDate").toString(), QStringLiteral("2027-01-04"));
    QCOMPARE(object.value("device").toObject().value("substation").toString(), QStringLiteral("ПС 110 кВ «Южная»"));
    const QJsonArray stages = object.value("stages").toArray();
    QCOMPARE(stages.size(), 4);
    const QJsonObject inverse = stages.at(0).toObject();
    QCOMPARE(inverse.value("kind").toString(), QStringLiteral("overcurrent"));
    QCOMPARE(inverse.value("scope").toString(), QStringLiteral("phase"));
    QCOMPARE(inverse.value("curve").toString(), QStringLiteral("ieee-extremely-inverse"));
    QCOMPARE(inverse.value("signals").toArray(), (QJsonArray{"IA", "IB", "IC"}));
    QCOMPARE(inverse.value("timeToleranceMinMs").toDouble(), 30.0);
    QCOMPARE(inverse.value("resetTime").toDouble(), 0.045);
    QCOMPARE(stages.at(1).toObject().value("scope").toString(), QStringLiteral("earth"));
    QCOMPARE(stages.at(1).toObject().value("signals").toArray(), (QJsonArray{"I0"}));
    // Voltage stages have neither scope nor curve.
    const QJsonObject under = stages.at(2).toObject();
    QCOMPARE(under.value("kind").toString(), QStringLiteral("undervoltage"));
    // Asked with contains(), because value() on an absent key gives an undefined value whose
    // toString() is empty, just as for a key holding an empty string.
    QVERIFY(!under.contains("curve"));
    QVERIFY(!under.contains("scope"));
    QCOMPARE(under.value("signals").toArray(), (QJsonArray{"UR", "UT"}));
    QCOMPARE(stages.at(3).toObject().value("kind").toString(), QStringLiteral("overvoltage"));
}

void TestTestObjectDocument::olderFileIsWrittenBackByteForByte()
{
    // The demo project as the build before test objects wrote it ("project normalize"; only
    // the recording's path was shortened by hand).
    const QByteArray older = FileBytes::read(QStringLiteral(RELVEX_SOURCE_DIR "/tests/storage/older/demo-before-test-object.json"));
    // The source folder comes from the build as a string literal. If nothing was read from there,
    // the test stops here and not at a less telling comparison.
    QVERIFY(!older.isEmpty());
    Project project;
    QVERIFY(ProjectDocument::fromText(older, project));
    QVERIFY(!project.testObject.has_value());
    // Compared as bytes, so the order of keys, the indentation and the form of the numbers all
    // count. A new key written for a project that does not use it fails here.
    QCOMPARE(ProjectDocument::toText(project), older);
}

// The search runs over the raw text, so the word must not turn up anywhere in the sample project,
// not even in a name.
void TestTestObjectDocument::projectWithoutTestObjectHasNoKey()
{
    const Project project = SampleProject::full();
    QVERIFY(!ProjectDocument::toText(project).contains("testObject"));
    Project withObject = project;
    // An object with nothing filled in is still not the same as none: it must make the projects
    // differ, be written, and be there after the read.
    withObject.testObject = TestObject();
    QVERIFY(withObject != project);
    Project read;
    QVERIFY(ProjectDocument::fromText(ProjectDocument::toText(withObject), read));
    QVERIFY(read.testObject.has_value());
    QVERIFY(read == withObject);
}

void TestTestObjectDocument::missingKeysReadAsANewObject()
{
    Project project;
    // The second stage has no "kind" and must be read as an overcurrent stage with that kind's
    // defaults.
    QVERIFY(ProjectDocument::fromText(R"({"tests": [], "testObject": {"stages": [{"kind": "undervoltage"}, {}]}})",
                                      project));
    QVERIFY(project.testObject.has_value());
    const TestObject& object = *project.testObject;
    QCOMPARE(object.nominalFrequency, TestObject().nominalFrequency);
    QCOMPARE(object.nominalCurrent, TestObject().nominalCurrent);
    QCOMPARE(object.stages.size(), size_t(2));
    QVERIFY(object.stages[0] == ProtectionStage::defaults(StageKind::Undervoltage));
    QVERIFY(object.stages[1] == ProtectionStage::defaults(StageKind::Overcurrent));

    // A "testObject" that is no object is none.
    QVERIFY(ProjectDocument::fromText(R"({"tests": [], "testObject": 5})", project));
    // The project still held the object of the first read, so the second read must have removed
    // it.
    QVERIFY(!project.testObject.has_value());
}

// The text has no "tests" key either, and reading it must succeed all the same.
void TestTestObjectDocument::unknownNamesAreLeftOut()
{
    Project project;
    QVERIFY(ProjectDocument::fromText(R"({"testObject": {"stages": [{"kind": "overcurrent", "curve": "iec-unknown",
        "signals": ["IA", "IX", "IC"], "pickup": -3}]}})",
                                      project));
    const ProtectionStage& stage = project.testObject->stages.at(0);
    // An unknown curve name does not reject the stage: its curve is the definite time one.
    QCOMPARE(stage.curve, TimeCurve::DefiniteTime);
    // Only "IX" drops out of the list; IA and IC stay, in the order of the file.
    QCOMPARE(stage.inputs, (std::vector<OutputSignal>{OutputSignal::CurrentA, OutputSignal::CurrentC}));
    // An impossible value is kept as stored, for validate() to name.
    QCOMPARE(stage.pickup, -3.0);
    // The pickup must be the first problem that validate() lists for this object.
    QCOMPARE(validate(*project.testObject).front().field, TestObjectProblem::Field::Pickup);
}

QTEST_APPLESS_MAIN(TestTestObjectDocument)
#include "tst_testobjectdocument.moc"
