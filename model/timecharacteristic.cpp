/*
 * Turns a stage and a list of currents into the steps a run plays, then judges the operate times
 * the run recorded. problem() comes first: the step builders and time limits assume a positive
 * pickup and points above it. Each point then yields a pre-fault, a fault and a pause step, all
 * built on the same held values, and its records land in results under the same index. The
 * verdicts read them back through result() and compare them with expectedSeconds(), which is
 * computed afresh from the stage copy rather than stored.
 */
#include "model/timecharacteristic.h"

#include "model/heldsignals.h"
#include "model/project.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("TimeCharacteristic", text);
}

// Six significant digits without trailing zeros: 1800.0 reads "1800" and 0.1234567 reads
// "0.123457".
QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

std::optional<double> TimePointResult::operateSeconds() const
{
    // The first record is the level at the fault's start; a later one is a change.
    for (int i = 1; i < records.size(); ++i) {
        // A contact already tripped in record 0 is not an operation; it has to release and trip
        // again within the fault to be counted.
        if (records[i].state)
            return records[i].seconds();
    }
    return std::nullopt;
}

bool TimePointResult::operator==(const TimePointResult& o) const
{
    return records == o.records && played == o.played && playedSeconds == o.playedSeconds;
}

// With a pickup of 1200 A, a point of 1.5 gives 1800 A; with pointsInAmperes the stored 1800 is
// returned as it is. The index is not checked, so callers keep it within pointCount().
double TimeCharacteristic::current(int point) const
{
    const double value = points[std::size_t(point)];
    return pointsInAmperes ? value : value * stage.pickup;
}

// The inverse of current(): 1800 A over a 1200 A pickup is 1.5. It divides by the pickup, which
// problem() requires to be positive.
double TimeCharacteristic::multiple(int point) const
{
    const double value = points[std::size_t(point)];
    return pointsInAmperes ? value / stage.pickup : value;
}

std::optional<double> TimeCharacteristic::expectedSeconds(int point) const
{
    return stage.operateTime(current(point));
}

double TimeCharacteristic::limitSeconds(int point) const
{
    // An expected 0.5 s allows 2 · 0.5 + 1 = 2 s. A point with no expected time gets the extra
    // second alone.
    return kLimitFactor * expectedSeconds(point).value_or(0.0) + kLimitExtraSeconds;
}

double TimeCharacteristic::pauseSeconds() const
{
    return stage.resetTimeSeconds + kPauseExtraSeconds;
}

ManualStep TimeCharacteristic::prefaultStep() const
{
    ManualStep step = stepOfHeldValues(baseRms, basePhase, frequency, prefaultSeconds);
    // The faulted signals override the base values, so this has to follow the step's construction
    // from them.
    for (OutputSignal signal : faulted)
        step.setRms(signal, prefaultValue);
    return step;
}

ManualStep TimeCharacteristic::faultStep(int point) const
{
    ManualStep step = prefaultStep();
    for (OutputSignal signal : faulted)
        step.setRms(signal, current(point));
    // Replaces the pre-fault duration inherited from prefaultStep(); without this the fault would
    // last prefaultSeconds.
    step.timeout = float(limitSeconds(point));
    step.expectedChange = ExpectedChange::Trip;
    step.endOnContact = true;
    return step;
}

ManualStep TimeCharacteristic::pauseStep() const
{
    ManualStep step = prefaultStep();
    // Zero rather than prefaultValue, since a high pre-fault current could keep the stage from
    // resetting before the next point.
    for (OutputSignal signal : faulted)
        step.setRms(signal, 0.0);
    step.timeout = float(pauseSeconds());
    return step;
}

QString TimeCharacteristic::problem() const
{
    if (stage.kind != StageKind::Overcurrent)
        return tr("Времятоковая характеристика снимается только для токовой ступени");
    // Checked before the points because their currents and expected times derive from the pickup.
    // The negated comparison also catches NaN, which would slip through "pickup <= 0".
    if (!(stage.pickup > 0.0) || !std::isfinite(stage.pickup))
        return tr("Уставка ступени по току должна быть больше 0");
    if (stage.inverse() && !(stage.tms > 0.0))
        return tr("Коэффициент времени ступени должен быть больше 0");
    if (faulted.empty())
        return tr("Не выбраны сигналы тока повреждения");
    if (std::any_of(faulted.cbegin(), faulted.cend(), [](OutputSignal s) { return isVoltage(s); }))
        return tr("Ток повреждения задаётся только токовыми сигналами");
    if (points.empty())
        return tr("Не задано ни одной точки");
    if (pointCount() > kMaxPoints)
        return tr("Больше %1 точек").arg(kMaxPoints);
    // All faulted signals share one current, so a single signal held in whole amperes forces whole
    // values on every point. With a 25 A pickup, 1.5 gives 37.5 A and is refused, while 2 gives 50
    // A and is accepted.
    const bool fractionHeld = std::all_of(faulted.cbegin(), faulted.cend(), [](OutputSignal s) { return !heldWhole(s); });
    for (int point = 0; point < pointCount(); ++point) {
        const double amperes = current(point);
        if (!std::isfinite(amperes) || amperes <= 0.0)
            return tr("Точка %1: ток должен быть больше 0").arg(point + 1);
        if (!fractionHeld && std::floor(amperes) != amperes)
            return tr("Точка %1: ток %2 А не целый, а фазные токи задаются целыми").arg(point + 1).arg(numberText(amperes));
        // A multiple of exactly 1 is refused too: the stage operates strictly above its pickup.
        if (!expectedSeconds(point))
            return tr("Точка %1: ток %2 А не выше уставки %3 А, ступень не сработает")
                .arg(point + 1)
                .arg(numberText(amperes), numberText(stage.pickup));
        // The limit is compared, not the expected time: 2 · t + 1 > 3600 already refuses a point
        // expected to take more than 1799.5 s.
        if (limitSeconds(point) > 3600.0)
            return tr("Точка %1: ожидаемое время больше допустимой длительности ступени").arg(point + 1);
    }
    if (!std::isfinite(prefaultValue) || prefaultValue < 0.0 || (!fractionHeld && std::floor(prefaultValue) != prefaultValue))
        return tr("Предаварийный ток задаётся целым числом от 0");
    if (!(prefaultSeconds >= 0.0) || prefaultSeconds > 3600.0)
        return tr("Время предаварийного режима должно быть от 0 до 3600 с");
    const QString held = heldValuesProblem(baseRms);
    if (!held.isEmpty())
        return held;
    if (!(frequency > 0.0f))
        return tr("Частота должна быть больше 0");
    return QString();
}

TimeCharacteristic TimeCharacteristic::forStage(const ProtectionStage& stage)
{
    // Points, zero base values and frequency keep their member defaults. The stage's kind is not
    // checked here; a voltage stage is copied as well and then reported by problem().
    TimeCharacteristic test;
    test.stage = stage;
    test.faulted = stage.inputs;
    test.basePhase[std::size_t(signalIndex(OutputSignal::CurrentB))] = -120;
    test.basePhase[std::size_t(signalIndex(OutputSignal::CurrentC))] = 120;
    return test;
}

const TimePointResult* TimeCharacteristic::result(int point) const
{
    // Covers a point outside the list, a run that has stored nothing yet and an entry whose point
    // has not played, so callers need a single null check.
    if (point < 0 || std::size_t(point) >= results.size() || !results[std::size_t(point)].played)
        return nullptr;
    return &results[std::size_t(point)];
}

bool TimeCharacteristic::anyResult() const
{
    return std::any_of(results.cbegin(), results.cend(), [](const TimePointResult& r) { return r.played; });
}

bool TimeCharacteristic::complete() const
{
    for (int point = 0; point < pointCount(); ++point) {
        if (!result(point))
            return false;
    }
    // Without points the loop finds nothing missing, yet an empty test must not count as complete.
    return !points.empty();
}

bool TimeCharacteristic::playsLike(const TimeCharacteristic& o) const
{
    // The stage settings that shape expected times, limits and pauses. Name and tolerance are left
    // out, so changing a tolerance leaves recorded results comparable; the signals played are
    // compared through faulted.
    const auto playedSettings = [](const ProtectionStage& s) {
        return std::make_tuple(s.kind, s.curve, s.pickup, s.timeSeconds, s.tms, s.resetTimeSeconds);
    };
    return playedSettings(stage) == playedSettings(o.stage) && faulted == o.faulted && points == o.points
        && pointsInAmperes == o.pointsInAmperes && prefaultSeconds == o.prefaultSeconds
        && prefaultValue == o.prefaultValue && baseRms == o.baseRms && basePhase == o.basePhase
        && frequency == o.frequency;
}

bool TimeCharacteristic::operator==(const TimeCharacteristic& o) const
{
    // playsLike() skips part of the stage, so the whole stage is compared again here.
    return playsLike(o) && stage == o.stage && results == o.results;
}

TimePointVerdict TimePointVerdict::of(const TimeCharacteristic& test, int point)
{
    TimePointVerdict verdict;
    const TimePointResult* result = test.result(point);
    const std::optional<double> expected = test.expectedSeconds(point);
    if (!result || !expected)
        return verdict;
    // Set before the trip is looked for, so a point that failed without operating still carries
    // its band.
    verdict.bandMs = test.stage.tolerance.timeBand(*expected) * 1000.0;
    const std::optional<double> measured = result->operateSeconds();
    // The fault played without a trip: a failure with a reason but no deviationMs.
    if (!measured) {
        verdict.outcome = Outcome::Fail;
        verdict.reason = tr("Нет срабатывания за %1 с").arg(numberText(test.limitSeconds(point)));
        return verdict;
    }
    // Positive when the relay is late. Measured 2.08 s against 2 s is +80 ms, a pass in a 100 ms
    // band and a failure in a 40 ms one; a deviation equal to the band passes.
    verdict.deviationMs = (*measured - *expected) * 1000.0;
    const bool within = std::abs(*verdict.deviationMs) <= verdict.bandMs;
    verdict.outcome = within ? Outcome::Pass : Outcome::Fail;
    if (!within)
        verdict.reason = tr("Время %1 с вне %2 ± %3 мс")
                             .arg(numberText(*measured), numberText(*expected), numberText(verdict.bandMs));
    return verdict;
}

TimePointVerdict::Outcome TimeCharacteristicVerdict::of(const TimeCharacteristic& test)
{
    bool anyFail = false;
    for (int point = 0; point < test.pointCount(); ++point)
        anyFail = anyFail || TimePointVerdict::of(test, point).outcome == TimePointVerdict::Outcome::Fail;
    if (anyFail)
        return TimePointVerdict::Outcome::Fail;
    // One failed point has already decided the test, even with others unplayed. Without a failure,
    // a missing point holds the verdict at None: four passes out of five are not yet a pass.
    return test.complete() ? TimePointVerdict::Outcome::Pass : TimePointVerdict::Outcome::None;
}

QString TimeCharacteristicVerdict::summary(const TimeCharacteristic& test)
{
    QStringList lines;
    for (int point = 0; point < test.pointCount(); ++point) {
        const TimePointResult* result = test.result(point);
        // Unplayed points leave no line, so a test without results gives an empty string.
        if (!result)
            continue;
        const std::optional<double> measured = result->operateSeconds();
        const QString time = measured ? tr("%1 с").arg(QString::number(*measured, 'f', 3)) : tr("нет срабатывания");
        lines << tr("%1 А (%2 × Iср): %3").arg(numberText(test.current(point)), numberText(test.multiple(point)), time);
    }
    return lines.join(QLatin1Char('\n'));
}
