/*
 * Checks how a project's protection stages turn into the JSON description of a simulated device:
 * pickups typed in primary units come out as sensor output volts, and seconds as milliseconds.
 * Each test builds its own Project through projectWith and compares the resulting elements with a
 * hand calculation, so the tests share no state and can run in any order. Tests that care whether
 * a description exists at all call DeviceDescription::of themselves; the others go through
 * elementsOf.
 */
#include "engine/devicedescription.h"

#include <QJsonArray>
#include <QtTest>

#include <cmath>

namespace {

// Everything but the test object keeps the Project defaults, and the expected volts below rest on
// the default sensor coefficients.
Project projectWith(std::vector<ProtectionStage> stages, double frequency = 50.0)
{
    Project project;
    TestObject object;
    object.nominalFrequency = frequency;
    object.stages = std::move(stages);
    project.testObject = object;
    return project;
}

// An absent description and one without elements both give an empty array here, so this cannot
// tell a refused project from a device with no stages.
QJsonArray elementsOf(const Project& project)
{
    const std::optional<QJsonObject> device = DeviceDescription::of(project);
    return device ? device->value("elements").toArray() : QJsonArray();
}

// Output volts compared with a hand calculation from the float coefficient.
bool near(double value, double expected)
{
    // The tolerance is relative, so an expected value of 0 would demand exact equality. It is also
    // tighter than float precision: 0.45f differs from 0.45 by about 1e-8, which is why the
    // expectations use double(0.45f).
    return std::abs(value - expected) <= 1e-12 * std::abs(expected);
}

} // namespace

// Qt Test finds the slots through the meta-object, and since the class lives in a source file its
// generated moc code has to be included at the end.
class TestDeviceDescription : public QObject {
    Q_OBJECT

private slots:
    void definiteOvercurrentAsTheDefaultDevice();
    void inverseStageTakesItsCurveAndMultiplier();
    void voltageStagesInOutputVolts();
    void differentiatingSensorsGainAtTheNominalFrequency();
    void signalsOfDifferentCoefficientsSplitTheStage();
    void nothingForAnAbsentOrImpossibleObject();
};

void TestDeviceDescription::definiteOvercurrentAsTheDefaultDevice()
{
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.pickup = 1000.0;
    stage.timeSeconds = 0.1;
    stage.resetRatio = 0.95;
    stage.resetTimeSeconds = 0.02;
    const Project project = projectWith({stage});
    const std::optional<QJsonObject> device = DeviceDescription::of(project);
    QVERIFY(device.has_value());
    QCOMPARE(device->value("model").toString(), QStringLiteral("protection"));
    QCOMPARE(device->value("nominalFrequency").toDouble(), 50.0);
    const QJsonArray elements = device->value("elements").toArray();
    QCOMPARE(elements.size(), 1);
    const QJsonObject element = elements.at(0).toObject();
    QCOMPARE(element.value("type").toString(), QStringLiteral("overcurrent"));
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into more macro arguments.
    QCOMPARE(element.value("signals").toArray(), (QJsonArray{"IA", "IB", "IC"}));
    // 1000 A at 0.45 V/kA (held as a float) gives 0.45 V RMS.
    QVERIFY(near(element.value("pickup").toDouble(), 1000.0 * double(0.45f) / 1000.0));
    QCOMPARE(element.value("operateDelayMs").toDouble(), 100.0);
    QCOMPARE(element.value("resetRatio").toDouble(), 0.95);
    QCOMPARE(element.value("resetDelayMs").toDouble(), 20.0);
    // A definite-time stage leaves the inverse-time keys out altogether; an inverse stage in turn
    // leaves out operateDelayMs.
    QVERIFY(!element.contains("curve"));
    QVERIFY(!element.contains("tms"));
}

void TestDeviceDescription::inverseStageTakesItsCurveAndMultiplier()
{
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.scope = CurrentScope::Earth;
    stage.inputs = {OutputSignal::CurrentNull};
    stage.pickup = 30.0;
    stage.curve = TimeCurve::IecVeryInverse;
    stage.tms = 0.25;
    // If no element came back, at(0) yields an undefined value and an empty object, so the
    // comparisons below fail instead of crashing.
    const QJsonObject element = elementsOf(projectWith({stage})).at(0).toObject();
    QCOMPARE(element.value("signals").toArray(), (QJsonArray{"I0"}));
    QCOMPARE(element.value("curve").toString(), QStringLiteral("iec-very-inverse"));
    QCOMPARE(element.value("tms").toDouble(), 0.25);
    QVERIFY(!element.contains("operateDelayMs"));
    // 30 A at 6.67 V/kA; the zero-sequence sensor differentiates, gain 1 at 50 Hz.
    QVERIFY(near(element.value("pickup").toDouble(), 30.0 * double(6.67f) / 1000.0));
}

void TestDeviceDescription::voltageStagesInOutputVolts()
{
    ProtectionStage under = ProtectionStage::defaults(StageKind::Undervoltage);
    // Voltage pickups are typed in kilovolts, current pickups in amperes, hence 4.0 here against
    // 4000.0 in the expectation.
    under.pickup = 4.0;
    under.timeSeconds = 0.5;
    under.resetRatio = 1.05;
    ProtectionStage over = ProtectionStage::defaults(StageKind::Overvoltage);
    over.pickup = 7.5;
    over.timeSeconds = 1.25;
    const QJsonArray elements = elementsOf(projectWith({under, over}));
    QCOMPARE(elements.size(), 2);
    const QJsonObject u = elements.at(0).toObject();
    QCOMPARE(u.value("type").toString(), QStringLiteral("undervoltage"));
    QCOMPARE(u.value("signals").toArray(), (QJsonArray{"UA", "UB", "UC"}));
    // 4 kV at 0.0226 V/kV on a plain divider.
    QVERIFY(near(u.value("pickup").toDouble(), 4000.0 * double(0.0226f) / 1000.0));
    QCOMPARE(u.value("operateDelayMs").toDouble(), 500.0);
    QCOMPARE(u.value("resetRatio").toDouble(), 1.05);
    const QJsonObject o = elements.at(1).toObject();
    QCOMPARE(o.value("type").toString(), QStringLiteral("overvoltage"));
    QVERIFY(near(o.value("pickup").toDouble(), 7500.0 * double(0.0226f) / 1000.0));
    QCOMPARE(o.value("operateDelayMs").toDouble(), 1250.0);
}

void TestDeviceDescription::differentiatingSensorsGainAtTheNominalFrequency()
{
    // At 60 Hz a Rogowski coil gives 60/50 of its 50-Hz output: the device sees the pickup's
    // current 1.2 times as many volts.
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.pickup = 1000.0;
    ProtectionStage voltage = ProtectionStage::defaults(StageKind::Overvoltage);
    voltage.pickup = 10.0;
    const QJsonArray elements = elementsOf(projectWith({stage, voltage}, 60.0));
    // 1000 A cancels the division by 1000, leaving 1.2 × 0.45 = 0.54 V.
    QVERIFY(near(elements.at(0).toObject().value("pickup").toDouble(), 1.2 * double(0.45f)));
    // The voltage divider does not differentiate.
    QVERIFY(near(elements.at(1).toObject().value("pickup").toDouble(), 10.0 * double(0.0226f)));
}

void TestDeviceDescription::signalsOfDifferentCoefficientsSplitTheStage()
{
    Project project = projectWith({ProtectionStage::defaults(StageKind::Overcurrent)});
    project.testObject->stages[0].pickup = 2000.0;
    // Only phase B changes, so one stage must become two elements: A and C at 2 kA × 0.45 = 0.9 V,
    // B at 2 kA × 0.5 = 1 V.
    project.settings.multPhaseCurrentB = 0.5f;
    const QJsonArray elements = elementsOf(project);
    QCOMPARE(elements.size(), 2);
    QCOMPARE(elements.at(0).toObject().value("signals").toArray(), (QJsonArray{"IA", "IC"}));
    QVERIFY(near(elements.at(0).toObject().value("pickup").toDouble(), 2.0 * double(0.45f)));
    QCOMPARE(elements.at(1).toObject().value("signals").toArray(), (QJsonArray{"IB"}));
    QVERIFY(near(elements.at(1).toObject().value("pickup").toDouble(), 1.0));
}

void TestDeviceDescription::nothingForAnAbsentOrImpossibleObject()
{
    QVERIFY(!DeviceDescription::of(Project()).has_value());
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.pickup = 0.0;
    // One stage with a zero pickup refuses the whole description rather than being dropped from
    // it.
    QVERIFY(!DeviceDescription::of(projectWith({stage})).has_value());
    // An object without stages is a device that never trips.
    const std::optional<QJsonObject> none = DeviceDescription::of(projectWith({}));
    QVERIFY(none.has_value());
    QVERIFY(none->value("elements").toArray().isEmpty());
}

// No application object is created, so tests added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestDeviceDescription)
#include "tst_devicedescription.moc"
