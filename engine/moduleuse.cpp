/*
 * Decides which outputs a test drives and words the refusal when the slave module is absent.
 * missingSlave() gets the names from outputsUsed(), which asks uses() about each output assigned
 * to the module, and uses() applies a separate rule to each type of test. Nothing is kept between
 * calls.
 */
#include "engine/moduleuse.h"

#include "hardware/modulelimits.h"
#include "synth/manualrun.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

bool stepUses(const ManualStep& step, OutputSignal signal)
{
    if (!ManualRun::isPlayed(step))
        return false;
    if (step.rms(signal) != 0.0)
        return true;
    // The clamp keeps a negative count from making the range below run backwards: -1 becomes 0,
    // and no harmonic is looked at.
    const int played = std::min(std::clamp(step.harmonicsCount, 0, kMaxHarmonics), ManualRun::kHarmonicsPerStep);
    return std::any_of(step.harmonics, step.harmonics + played,
                       [signal](const Harmonic& harmonic) { return harmonic.rms(signal) != 0.0; });
}

QString tr(const char* text)
{
    return QCoreApplication::translate("ModuleUse", text);
}

} // namespace

namespace ModuleUse {

bool uses(const Test& test, OutputSignal signal)
{
    if (test.type() == TestType::Comtrade)
        return !test.comtrade()->channel(signal).isEmpty();
    if (const PickupSearch* search = test.search()) {
        // A ramp counts when its larger end is not 0: from 0 to 5 it does, from 0 to 0 the signal
        // is used only if its base value is not 0.
        const bool ramped = std::find(search->ramped.cbegin(), search->ramped.cend(), signal) != search->ramped.cend();
        return (ramped && std::max(search->start, search->end) != 0.0)
            || search->baseRms[std::size_t(signalIndex(signal))] != 0.0;
    }
    if (const TimeCharacteristic* timed = test.timeCharacteristic()) {
        // A faulted signal counts whatever its values are; any other counts by its base value.
        const bool faulted = std::find(timed->faulted.cbegin(), timed->faulted.cend(), signal) != timed->faulted.cend();
        return faulted || timed->baseRms[std::size_t(signalIndex(signal))] != 0.0;
    }
    if (test.type() != TestType::Manual)
        return false;
    for (quint16 i = 0; i < test.stepCount(); ++i) {
        if (stepUses(*test.step(i), signal))
            return true;
    }
    return false;
}

QStringList outputsUsed(const Test& test, Module module)
{
    QStringList names;
    // The order of this table is the order of the names in the message.
    for (const SignalAssignment& assignment : kSignalAssignments) {
        if (assignment.module == module && uses(test, assignment.signal))
            names << QLatin1String(assignment.name);
    }
    return names;
}

QString missingSlave(const Test& test, const SlaveAbsence& absence)
{
    const QStringList outputs = outputsUsed(test, Module::Slave);
    if (outputs.isEmpty())
        return QString();
    const QString used = (outputs.size() == 1 ? tr("Тест использует выход %1 дополнительного модуля VMK70")
                                              : tr("Тест использует выходы %1 дополнительного модуля VMK70"))
                             .arg(outputs.join(QLatin1String(", ")));
    // The slot must be checked before the version: refusedVersion is -1 by default too, so the
    // other order would report a module in slot 0 that did not open.
    if (absence.refusedSlot <= 0)
        return used + tr(", а в крейте его нет");
    if (absence.refusedVersion < 0)
        return used + tr(", а модуль в слоте %1 не открылся").arg(absence.refusedSlot);
    return used + tr(", а модуль в слоте %1 не подходит: версия %2, нужна не ниже %3")
                      .arg(absence.refusedSlot)
                      .arg(absence.refusedVersion)
                      .arg(ModuleLimits::kMinimumVersion);
}

} // namespace ModuleUse
