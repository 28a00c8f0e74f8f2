/*
 * Builds a JSON description of a protection device from a project's test object. Each stage's
 * pickup is converted to output volts for every signal it acts on, signals with equal volts are
 * grouped, and each group becomes one element. Nothing is kept between calls.
 */
#include "engine/devicedescription.h"

#include "synth/manualrun.h"

#include <QJsonArray>

namespace {

const char* elementType(StageKind kind)
{
    switch (kind) {
    case StageKind::Overcurrent:
        return "overcurrent";
    case StageKind::Undervoltage:
        return "undervoltage";
    case StageKind::Overvoltage:
        return "overvoltage";
    }
    // Reached only by a value outside the cases above; with no default there, compilers that check
    // enum switches can point out a kind added later.
    return "overcurrent";
}

// The stage's pickup as the output's primary unit: amperes, or volts for the kilovolts of a
// voltage stage.
double primaryPickup(const ProtectionStage& stage)
{
    return stage.kind == StageKind::Overcurrent ? stage.pickup : stage.pickup * 1000.0;
}

QJsonObject element(const ProtectionStage& stage, const QJsonArray& inputs, double pickupVolts)
{
    QJsonObject object;
    object.insert(QLatin1String("type"), QLatin1String(elementType(stage.kind)));
    object.insert(QLatin1String("signals"), inputs);
    object.insert(QLatin1String("pickup"), pickupVolts);
    // An element carries either a curve with its multiplier or a fixed delay, never both.
    if (stage.inverse()) {
        object.insert(QLatin1String("curve"), QLatin1String(timeCurveInfo(stage.curve).key));
        object.insert(QLatin1String("tms"), stage.tms);
    } else {
        object.insert(QLatin1String("operateDelayMs"), stage.timeSeconds * 1000.0);
    }
    object.insert(QLatin1String("resetRatio"), stage.resetRatio);
    object.insert(QLatin1String("resetDelayMs"), stage.resetTimeSeconds * 1000.0);
    return object;
}

} // namespace

namespace DeviceDescription {

std::optional<QJsonObject> of(const Project& project)
{
    // The order matters: the object is dereferenced only once it is known to exist.
    if (!project.testObject || !validate(*project.testObject).empty())
        return std::nullopt;
    const TestObject& object = *project.testObject;
    QJsonArray elements;
    for (const ProtectionStage& stage : object.stages) {
        // The stage's signals grouped by their pickup in volts, in the order they come.
        std::vector<std::pair<double, QJsonArray>> groups;
        for (OutputSignal signal : stage.inputs) {
            const double volts =
                ManualRun::outputRmsVolts(primaryPickup(stage), project.settings, signal, object.nominalFrequency);
            // The comparison is exact, so volts differing only by rounding make separate groups.
            // Signals giving 1.0, 2.0 and 1.0 V end as two groups: the first with the third, then
            // the second.
            auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == volts; });
            if (group == groups.end())
                group = groups.insert(groups.end(), {volts, QJsonArray()});
            group->second.append(QLatin1String(outputSignalInfo(signal).shortName));
        }
        // A stage without signals has no groups and so adds no element.
        for (const auto& [volts, inputs] : groups)
            elements.append(element(stage, inputs, volts));
    }
    QJsonObject device;
    device.insert(QLatin1String("model"), QLatin1String("protection"));
    device.insert(QLatin1String("nominalFrequency"), object.nominalFrequency);
    device.insert(QLatin1String("elements"), elements);
    return device;
}

} // namespace DeviceDescription
