/*
 * Converts a test object, with its device and protection stages, to JSON and back. Both directions
 * share one set of keys, and kinds, signals and curves are stored as text, looked up in tables on
 * the way in. A stage passes through the same pair of helpers whether it is converted alone or
 * within a whole test object. Reading reports no error: it starts from default values and replaces
 * those for which the JSON holds something usable.
 */
#include "storage/testobjectdocument.h"

#include <QJsonArray>

namespace {

// These spellings are the file format: change one and the value under the old key in a saved file
// reads as missing. The name key serves both the device and a stage.
const QLatin1String kDevice("device");
const QLatin1String kName("name");
const QLatin1String kType("type");
const QLatin1String kSerialNumber("serialNumber");
const QLatin1String kSubstation("substation");
const QLatin1String kFeeder("feeder");
const QLatin1String kNotes("notes");
const QLatin1String kNominalFrequency("nominalFrequency");
const QLatin1String kNominalCurrent("nominalCurrentA");
const QLatin1String kNominalVoltage("nominalVoltageKv");
const QLatin1String kOperator("operator");
const QLatin1String kTestDate("testDate");
const QLatin1String kStages("stages");
const QLatin1String kKind("kind");
const QLatin1String kScope("scope");
const QLatin1String kSignals("signals");
const QLatin1String kPickup("pickup");
const QLatin1String kCurve("curve");
const QLatin1String kTimeSeconds("time");
const QLatin1String kTms("tms");
const QLatin1String kResetRatio("resetRatio");
const QLatin1String kResetTime("resetTime");
const QLatin1String kPickupTolerance("pickupTolerancePercent");
const QLatin1String kTimeTolerance("timeTolerancePercent");
const QLatin1String kTimeMinimum("timeToleranceMinMs");

struct KindName {
    StageKind kind;
    const char* name;
};
// Searched in both directions, so each kind needs its own row and its own text; the first row also
// gives the name for a kind that has none.
const KindName kKindNames[] = {
    {StageKind::Overcurrent, "overcurrent"},
    {StageKind::Undervoltage, "undervoltage"},
    {StageKind::Overvoltage, "overvoltage"},
};

const char* kindName(StageKind kind)
{
    for (const KindName& entry : kKindNames) {
        if (entry.kind == kind)
            return entry.name;
    }
    // A kind without a row would be saved as "overcurrent" and come back as that, so a new kind
    // has to be added to the table as well.
    return kKindNames[0].name;
}

StageKind kindFromName(const QString& name)
{
    for (const KindName& entry : kKindNames) {
        if (name == QLatin1String(entry.name))
            return entry.kind;
    }
    // A missing kind arrives here as an empty string, matches no row and is read as overcurrent,
    // like an unknown one.
    return StageKind::Overcurrent;
}

QJsonObject stageObject(const ProtectionStage& stage)
{
    QJsonObject object;
    object.insert(kName, stage.name);
    object.insert(kKind, QLatin1String(kindName(stage.kind)));
    // Scope and curve are written for overcurrent stages only; for another kind the file has
    // neither key.
    if (stage.kind == StageKind::Overcurrent)
        object.insert(kScope, stage.scope == CurrentScope::Earth ? QLatin1String("earth") : QLatin1String("phase"));
    QJsonArray inputs;
    // Signals are stored by short name, not by number, so reordering the enumeration does not
    // change what a saved file means.
    for (OutputSignal signal : stage.inputs)
        inputs.append(QLatin1String(outputSignalInfo(signal).shortName));
    object.insert(kSignals, inputs);
    object.insert(kPickup, stage.pickup);
    if (stage.kind == StageKind::Overcurrent)
        object.insert(kCurve, QLatin1String(timeCurveInfo(stage.curve).key));
    object.insert(kTimeSeconds, stage.timeSeconds);
    object.insert(kTms, stage.tms);
    object.insert(kResetRatio, stage.resetRatio);
    object.insert(kResetTime, stage.resetTimeSeconds);
    object.insert(kPickupTolerance, stage.tolerance.pickupPercent);
    object.insert(kTimeTolerance, stage.tolerance.timePercent);
    object.insert(kTimeMinimum, stage.tolerance.timeMinimumMs);
    return object;
}

std::optional<OutputSignal> signalFromShortName(const QString& name)
{
    for (const OutputSignalInfo& info : kOutputSignalTable) {
        if (name == QLatin1String(info.shortName))
            return info.signal;
    }
    return std::nullopt;
}

ProtectionStage stageOf(const QJsonObject& object)
{
    // The kind is read first because it selects the defaults, and those are the fallbacks for the
    // values below.
    ProtectionStage stage = ProtectionStage::defaults(kindFromName(object.value(kKind).toString()));
    stage.name = object.value(kName).toString(stage.name);
    // Only "earth" changes the scope; "phase", another text or a missing key keeps the one from
    // the defaults.
    if (object.value(kScope).toString() == QLatin1String("earth"))
        stage.scope = CurrentScope::Earth;
    // An array replaces the default inputs even when it is empty, while a missing key keeps them.
    // With one known and one unknown name in the array, the stage ends up with one input.
    if (object.value(kSignals).isArray()) {
        stage.inputs.clear();
        for (const QJsonValue name : object.value(kSignals).toArray()) {
            const std::optional<OutputSignal> signal = signalFromShortName(name.toString());
            if (signal)
                stage.inputs.push_back(*signal);
        }
    }
    // The fallback applies only when the value is not a JSON number: a stored 0 or -1 is taken,
    // while the text "1.2" is not converted and leaves the default pickup.
    stage.pickup = object.value(kPickup).toDouble(stage.pickup);
    // Unlike the numbers, a curve that is not recognised becomes definite time, not the curve the
    // defaults gave.
    if (stage.kind == StageKind::Overcurrent)
        stage.curve = timeCurveFromKey(object.value(kCurve).toString()).value_or(TimeCurve::DefiniteTime);
    stage.timeSeconds = object.value(kTimeSeconds).toDouble(stage.timeSeconds);
    stage.tms = object.value(kTms).toDouble(stage.tms);
    stage.resetRatio = object.value(kResetRatio).toDouble(stage.resetRatio);
    stage.resetTimeSeconds = object.value(kResetTime).toDouble(stage.resetTimeSeconds);
    stage.tolerance.pickupPercent = object.value(kPickupTolerance).toDouble(stage.tolerance.pickupPercent);
    stage.tolerance.timePercent = object.value(kTimeTolerance).toDouble(stage.tolerance.timePercent);
    stage.tolerance.timeMinimumMs = object.value(kTimeMinimum).toDouble(stage.tolerance.timeMinimumMs);
    return stage;
}

} // namespace

namespace TestObjectDocument {

QJsonObject stageToJson(const ProtectionStage& stage)
{
    return stageObject(stage);
}

ProtectionStage stageFromJson(const QJsonObject& object)
{
    return stageOf(object);
}

QJsonObject toJson(const TestObject& object)
{
    const DeviceIdentity& device = object.device;
    QJsonObject root;
    root.insert(kDevice, QJsonObject{{kName, device.name},
                                     {kType, device.type},
                                     {kSerialNumber, device.serialNumber},
                                     {kSubstation, device.substation},
                                     {kFeeder, device.feeder},
                                     {kNotes, device.notes}});
    root.insert(kNominalFrequency, object.nominalFrequency);
    root.insert(kNominalCurrent, object.nominalCurrent);
    root.insert(kNominalVoltage, object.nominalVoltage);
    root.insert(kOperator, object.operatorName);
    // An unset date gets no key; on reading, the empty text then parses to an invalid date, so it
    // stays unset.
    if (object.testDate.isValid())
        root.insert(kTestDate, object.testDate.toString(Qt::ISODate));
    QJsonArray stages;
    for (const ProtectionStage& stage : object.stages)
        stages.append(stageObject(stage));
    root.insert(kStages, stages);
    return root;
}

TestObject fromJson(const QJsonObject& root)
{
    TestObject object;
    const QJsonObject device = root.value(kDevice).toObject();
    object.device.name = device.value(kName).toString();
    object.device.type = device.value(kType).toString();
    object.device.serialNumber = device.value(kSerialNumber).toString();
    object.device.substation = device.value(kSubstation).toString();
    object.device.feeder = device.value(kFeeder).toString();
    object.device.notes = device.value(kNotes).toString();
    object.nominalFrequency = root.value(kNominalFrequency).toDouble(object.nominalFrequency);
    object.nominalCurrent = root.value(kNominalCurrent).toDouble(object.nominalCurrent);
    object.nominalVoltage = root.value(kNominalVoltage).toDouble(object.nominalVoltage);
    object.operatorName = root.value(kOperator).toString();
    object.testDate = QDate::fromString(root.value(kTestDate).toString(), Qt::ISODate);
    // Stages keep their order in the file. An element that is not an object is not skipped: it
    // converts to an empty object and so adds an overcurrent stage.
    for (const QJsonValue stage : root.value(kStages).toArray())
        object.stages.push_back(stageOf(stage.toObject()));
    return object;
}

} // namespace TestObjectDocument
