#include "model/stepverdict.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

// Contact times are whole samples (20.8 µs apart at 48 kHz), in files written before the sample
// was kept only as 32-bit floats, and the band is typed in decimals: a time on an edge must not
// fall out of the band by the rounding of either. One microsecond is far below a sample, so no
// time a sample away counts as inside.
constexpr double kEdgeSlack = 1e-6;

double nonNegative(double value)
{
    return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

double percentOfNominal(const ManualStep& step)
{
    return nonNegative(step.tolerancePercent) / 100.0 * std::fabs(step.expectedTime);
}

bool changesTo(const ManualStep& step, bool state, const BlockState& record)
{
    return step.expectedChange == ExpectedChange::NoChange || record.state == state;
}

} // namespace

double StepVerdict::earliest(const ManualStep& step)
{
    return step.expectedTime - std::max(nonNegative(step.toleranceMinus), percentOfNominal(step));
}

double StepVerdict::latest(const ManualStep& step)
{
    return step.expectedTime + std::max(nonNegative(step.tolerancePlus), percentOfNominal(step));
}

StepVerdict StepVerdict::of(const Test& test, quint16 stepIndex)
{
    if (const ComtradeSignal* recording = test.comtrade(); recording && test.type() == TestType::Comtrade) {
        const bool finished = recording->blockStatesCount > 0 && !test.interrupted;
        return stepIndex == 0 ? of(*recording, finished) : StepVerdict{};
    }
    const ManualStep* step = test.step(stepIndex);
    return step ? of(*step, test.stepFinished(stepIndex)) : StepVerdict{};
}

StepVerdict StepVerdict::of(const ComtradeSignal& signal, bool finished)
{
    // The recording as one step: the same records, expectation and band.
    ManualStep asStep;
    asStep.expectedChange = signal.expectedChange;
    asStep.expectedTime = signal.expectedTime;
    asStep.toleranceMinus = signal.toleranceMinus;
    asStep.tolerancePlus = signal.tolerancePlus;
    asStep.tolerancePercent = signal.tolerancePercent;
    asStep.blockStatesCount = std::clamp(signal.blockStatesCount, 0, kMaxBlockStates);
    std::copy(signal.blockStates, signal.blockStates + asStep.blockStatesCount, asStep.blockStates);
    return of(asStep, finished);
}

StepVerdict StepVerdict::of(const ManualStep& step, bool finished)
{
    StepVerdict verdict;
    const int count = std::clamp(step.blockStatesCount, 0, kMaxBlockStates);
    if (step.expectedChange == ExpectedChange::Unassessed || count == 0 || !finished)
        return verdict;

    const bool tripped = step.expectedChange == ExpectedChange::Trip;
    const BlockState* first = step.blockStates + 1;
    const BlockState* end = step.blockStates + count;
    const BlockState* change = std::find_if(first, end, [&](const BlockState& r) { return changesTo(step, tripped, r); });
    if (change != end)
        verdict.changeTime = change->seconds();

    if (step.expectedChange == ExpectedChange::NoChange) {
        verdict.outcome = verdict.changeTime ? Outcome::Fail : Outcome::Pass;
        return verdict;
    }
    if (!verdict.changeTime) {
        verdict.outcome = Outcome::Fail;
        return verdict;
    }
    const double time = *verdict.changeTime;
    verdict.deviationMs = (time - step.expectedTime) * 1000.0;
    const bool inside = time >= earliest(step) - kEdgeSlack && time <= latest(step) + kEdgeSlack;
    verdict.outcome = inside ? Outcome::Pass : Outcome::Fail;
    return verdict;
}

QString StepVerdict::outcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Pass: return QCoreApplication::translate("StepVerdict", "Пройден");
    case Outcome::Fail: return QCoreApplication::translate("StepVerdict", "Не пройден");
    case Outcome::None: break;
    }
    return QString();
}

QString StepVerdict::deviationText(double milliseconds)
{
    // Rounded first, so that a deviation that shows as 0.0 has no sign of its own.
    const double shown = std::round(milliseconds * 10.0) / 10.0;
    return QStringLiteral("%1%2 %3")
        .arg(shown < 0.0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(std::fabs(shown), 0, 'f', 1)
        .arg(QCoreApplication::translate("StepVerdict", "мс"));
}

QString StepVerdict::text() const
{
    if (outcome == Outcome::None)
        return QString();
    const QString mark = outcome == Outcome::Pass ? QStringLiteral("✓ ") : QStringLiteral("✗ ");
    if (deviationMs)
        return mark + deviationText(*deviationMs);
    if (changeTime) {
        return mark + QCoreApplication::translate("StepVerdict", "изменение в %1 с").arg(*changeTime, 0, 'f', 3);
    }
    return mark + QCoreApplication::translate("StepVerdict", "нет изменения");
}
