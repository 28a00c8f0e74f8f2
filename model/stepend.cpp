#include "model/stepend.h"

#include <QCoreApplication>

#include <cmath>

namespace {

constexpr double kSampleRate = 48000.0;

} // namespace

double StepEnd::limitSeconds(const ManualStep& step)
{
    const double samples = double(step.timeout) * kSampleRate;
    return samples >= 1.0 ? std::floor(samples) / kSampleRate : 0.0;
}

StepEnd StepEnd::of(const Test& test, quint16 stepIndex)
{
    const ManualStep* step = test.step(stepIndex);
    return step ? of(*step, test.stepFinished(stepIndex)) : StepEnd{};
}

StepEnd StepEnd::of(const ManualStep& step, bool finished)
{
    StepEnd end;
    if (!step.endsOnContact() || !finished || !(step.playedDuration > 0.0))
        return end;
    end.playedSeconds = step.playedDuration;
    // The played length is counted in input samples: a step that played its whole limit comes
    // within a sample of it, one cut short on the contact at least a sample under it.
    const double shortBy = (limitSeconds(step) - step.playedDuration) * kSampleRate;
    end.kind = shortBy >= 0.5 ? Kind::Contact : Kind::Limit;
    return end;
}

QString StepEnd::text() const
{
    switch (kind) {
    case Kind::Contact: return QCoreApplication::translate("StepEnd", "по БК");
    case Kind::Limit: return QCoreApplication::translate("StepEnd", "по времени");
    case Kind::None: break;
    }
    return QString();
}

QString StepEnd::secondsText() const
{
    return known() ? QString::number(playedSeconds, 'f', 3) : QString();
}
