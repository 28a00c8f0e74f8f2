/*
 * Connects one manual step with the fault dialog. The request offers the units a current can be
 * typed in and a starting fault, and carries a preview callback. That callback and the final apply
 * both convert the fault through stepFor, so what the dialog previews is what the model is given.
 * The entry keeps only pointers and a row and looks the step up anew on each call, which is why
 * availability is checked before the step is read.
 */
#include "ui/steps/faultstepentry.h"

#include "model/project.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/faultdialog.h"
#include "ui/steps/stepsmodel.h"

#include <QCoreApplication>

#include <cmath>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("FaultStepEntry", text);
}

// A magnitude as its cell shows it, with the unit it is typed in.
QString magnitudeText(OutputSignal signal, double rms)
{
    // Voltages are held in volts and shown in kilovolts: 6350 becomes 6.35.
    if (isVoltage(signal))
        return QStringLiteral("%1 кВ").arg(rms / 1000.0, 0, 'f', 2);
    if (signal == OutputSignal::CurrentNull)
        return QStringLiteral("%1 А").arg(rms, 0, 'f', 2);
    return QStringLiteral("%1 А").arg(rms, 0, 'f', 0);
}

} // namespace

FaultStepEntry::FaultStepEntry(StepsModel* stepsModel, const Project* openProject, int stepRow)
    : model(stepsModel), project(openProject), step(stepRow)
{
}

bool FaultStepEntry::available() const
{
    const Test* active = project->activeTest();
    return active && active->type() == TestType::Manual && step >= 0 && step < active->stepCount();
}

bool FaultStepEntry::offered(const Project& project, const std::vector<int>& selectedSteps)
{
    // The null model is enough, as available() reads only the project and the row; front() is
    // reached only when the selection holds exactly one row.
    return selectedSteps.size() == 1 && FaultStepEntry(nullptr, &project, selectedSteps.front()).available();
}

FaultRequest FaultStepEntry::request() const
{
    FaultRequest request;
    request.title = tr("Задать КЗ: воздействие %1").arg(step + 1);
    request.bases.push_back({tr("А"), 1.0});
    if (project->testObject) {
        const TestObject& object = *project->testObject;
        // Only positive values become bases, since no multiple of zero could express a current.
        // Amperes are added before them without a condition, so the list is never empty.
        if (object.nominalCurrent > 0.0)
            request.bases.push_back({tr("× Iном"), object.nominalCurrent});
        for (const ProtectionStage& stage : object.stages) {
            if (stage.kind == StageKind::Overcurrent && stage.pickup > 0.0)
                request.bases.push_back({tr("× Iср %1").arg(stage.name), stage.pickup});
        }
    }
    const ManualStep* current = available() ? project->activeTest()->step(static_cast<quint16>(step)) : nullptr;
    if (current && current->fault) {
        request.initial = *current->fault;
    } else {
        // A fault between two phases at twice the nominal current, half the loop's nominal
        // voltage: something to start from that every step can hold.
        const std::optional<NominalValues> nominal = nominalValuesOf(*project);
        // Without nominal values the starting fault is still complete: 10000 V between phases and
        // 1000 A.
        const double line = nominal ? nominal->voltage : 10000.0;
        request.initial.type = FaultType::AB;
        request.initial.current = nominal && nominal->current > 0.0 ? std::round(2.0 * nominal->current) : 1000.0;
        request.initial.angle = 75.0;
        // Half the line voltage, rounded to tens of volts: 415 / 20 is 20.75, which rounds to 21
        // and gives 210 V.
        request.initial.voltage = std::round(line / 20.0) * 10.0;
        request.initial.nominalVoltage = line;
    }
    request.preview = [this](const Fault& fault) { return preview(fault); };
    return request;
}

PhasorStep FaultStepEntry::stepFor(const Fault& fault) const
{
    // The step is copied, so a preview leaves the project untouched. When the row is no manual
    // step, a default step takes its place.
    const ManualStep base = available() ? *project->activeTest()->step(static_cast<quint16>(step)) : ManualStep();
    return stepOfPhasors(base, phasorsOf(fault));
}

FaultPreview FaultStepEntry::preview(const Fault& fault) const
{
    const PhasorStep made = stepFor(fault);
    FaultPreview shown;
    for (const OutputSignalInfo& info : kOutputSignalTable) {
        shown.lines << QStringLiteral("%1: %2, %3°")
                           .arg(QLatin1String(info.tableLabel), magnitudeText(info.signal, made.step.rms(info.signal)))
                           .arg(made.step.phase(info.signal));
    }
    // The lines are filled for a refused fault too, so the values appear together with the reason.
    if (!made.accepted())
        shown.refusal = refusalText(made);
    return shown;
}

QString FaultStepEntry::refusalText(const PhasorStep& made)
{
    if (made.accepted())
        return QString();
    // Reading beyondLimit relies on a step that is not accepted naming its signal, hence the early
    // return above.
    const OutputSignal signal = *made.beyondLimit;
    QString text = tr("Воздействие не может задать %1 = %2: не больше %3.")
                       .arg(QLatin1String(outputSignalInfo(signal).tableLabel), magnitudeText(signal, made.beyondValue),
                            magnitudeText(signal, signalLimits(signal).maximum));
    if (signal == OutputSignal::CurrentNull)
        text += QLatin1Char(' ') + tr("Если устройство берёт 3I0 из фазных токов, снимите «Выход I0 — ток 3I0».");
    return text;
}

bool FaultStepEntry::apply(const Fault& fault)
{
    if (!available())
        return false;
    const PhasorStep made = stepFor(fault);
    // A refused step stops before the model is called; otherwise the result is whatever the model
    // answers.
    return made.accepted() && model->setSignals(step, made.step, fault);
}

bool FaultStepEntry::enter(QWidget* parent)
{
    if (!available())
        return false;
    // The dialog is confirmed only with a fault the step can play, as its preview is this entry's.
    FaultDialog dialog(request(), parent);
    if (Dialogs::instance().run(dialog) != QDialog::Accepted)
        return false;
    const std::optional<Fault> fault = dialog.fault();
    // apply() checks the row and converts the fault again, so the dialog's answer alone never
    // writes to the step.
    return fault && apply(*fault);
}
