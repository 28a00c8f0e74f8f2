/*
 * Plans a search for the value at which a protection trips and resets, and judges what was found.
 * forStage derives the range, step and expectations from a protection stage; problem says why a
 * search cannot be played; levelCount, level and the two step builders turn it into manual steps.
 * Once results are stored in the search, SearchVerdict::of weighs them against the expectations
 * and summary words them for display.
 */
#include "model/pickupsearch.h"

#include "model/heldsignals.h"
#include "model/project.h"
#include "model/testobject.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("PickupSearch", text);
}

QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

bool whole(double value)
{
    return std::floor(value) == value;
}

} // namespace

bool SearchResults::operator==(const SearchResults& o) const
{
    return pickup == o.pickup && pickupRecords == o.pickupRecords && dropOff == o.dropOff
        && dropOffRecords == o.dropOffRecords && lastRampLevel == o.lastRampLevel && rampEnded == o.rampEnded
        && lastBackLevel == o.lastBackLevel && backEnded == o.backEnded;
}

// The last step may be shorter than the others: 100 to 125 by 10 gives ceil(2.5) + 1 = 4 levels,
// 100, 110, 120 and 125. A range that cannot be divided counts as one level. The limit is applied
// while the count is still a double, since a huge one would not fit an int; kMaxLevels + 1 then
// stands for "too many", which problem() looks for.
int PickupSearch::levelCount() const
{
    if (!(stepSize > 0.0) || !std::isfinite(start) || !std::isfinite(end) || start == end)
        return 1;
    const double steps = std::ceil(std::abs(end - start) / stepSize);
    return steps + 1.0 > double(kMaxLevels) ? kMaxLevels + 1 : int(steps) + 1;
}

double PickupSearch::level(int index) const
{
    // The last level is the end value itself, not a multiple of the step, so the ramp neither
    // overshoots it nor misses it by rounding.
    if (index >= levelCount() - 1)
        return end;
    return rising() ? start + index * stepSize : start - index * stepSize;
}

bool PickupSearch::rampsCurrent() const
{
    return ramped.empty() || !isVoltage(ramped.front());
}

QString PickupSearch::unit() const
{
    return rampsCurrent() ? QStringLiteral("A") : QStringLiteral("V");
}

ManualStep PickupSearch::prefaultStep() const
{
    ManualStep step = stepOfHeldValues(baseRms, basePhase, frequency, prefaultSeconds);
    // Replaces the held values of the ramped signals, so it has to follow the step's construction.
    for (OutputSignal signal : ramped)
        step.setRms(signal, prefaultValue);
    return step;
}

// Starts from the prefault step so that the signals not ramped keep the same values, phases and
// frequency at each level. The way back waits for the reset of the contact instead of the trip.
ManualStep PickupSearch::levelStep(double value, bool back) const
{
    ManualStep step = prefaultStep();
    for (OutputSignal signal : ramped)
        step.setRms(signal, value);
    step.timeout = float(holdSeconds);
    step.expectedChange = back ? ExpectedChange::Reset : ExpectedChange::Trip;
    step.endOnContact = true;
    return step;
}

// Returns the first objection, or an empty string. The order matters: the empty check protects
// front(), and the range and step are validated before levels are counted from them.
QString PickupSearch::problem() const
{
    if (ramped.empty())
        return tr("Не выбраны сигналы, величина которых ищется");
    const bool voltage = isVoltage(ramped.front());
    if (std::any_of(ramped.cbegin(), ramped.cend(), [voltage](OutputSignal s) { return isVoltage(s) != voltage; }))
        return tr("Вместе ищется величина либо токов, либо напряжений");
    for (double value : {start, end, stepSize, prefaultValue}) {
        if (!std::isfinite(value) || value < 0.0)
            return tr("Начальное, конечное значения, шаг и предаварийное значение не могут быть отрицательными");
    }
    if (start == end)
        return tr("Начальное и конечное значения совпадают");
    if (!(stepSize > 0.0))
        return tr("Шаг должен быть больше 0");
    // Fractions are allowed only when all ramped signals can hold them; a single phase current or
    // voltage among them makes whole numbers necessary.
    const bool fractionHeld = std::all_of(ramped.cbegin(), ramped.cend(), [](OutputSignal s) { return !heldWhole(s); });
    if (!fractionHeld && !(whole(start) && whole(end) && whole(stepSize) && whole(prefaultValue)))
        return tr("Значения %1 задаются целыми: начальное, конечное значения, шаг и предаварийное значение")
            .arg(voltage ? tr("напряжений, В") : tr("фазных токов, А"));
    const QString held = heldValuesProblem(baseRms);
    if (!held.isEmpty())
        return held;
    if (levelCount() > kMaxLevels)
        return tr("Больше %1 ступеней: увеличьте шаг").arg(kMaxLevels);
    // Written as a negated comparison so that NaN is refused too.
    if (!(holdSeconds >= 0.02) || holdSeconds > 3600.0)
        return tr("Время ступени должно быть от 0.02 до 3600 с");
    if (!(prefaultSeconds >= 0.0) || prefaultSeconds > 3600.0)
        return tr("Время предаварийного режима должно быть от 0 до 3600 с");
    if (pulse && !(prefaultSeconds >= 0.02))
        return tr("Импульсный режим требует предаварийного режима не короче 0.02 с");
    if (!(frequency > 0.0f))
        return tr("Частота должна быть больше 0");
    return QString();
}

// For an overcurrent stage with pickup 1000 A, tolerance 5 % and reset ratio 0.95, the step is 10
// A, the start 950 − 50 = 900 A and the end 1000 + 100 = 1100 A. A stage that is not "over" runs
// downwards, its start above the drop-off and its end below the pickup, neither going below 0.
PickupSearch PickupSearch::forStage(const ProtectionStage& stage)
{
    PickupSearch search;
    search.ramped = stage.inputs;
    const bool voltage = stage.kind != StageKind::Overcurrent;
    // The search works in volts, the stage in thousands of volts; operateTime below is therefore
    // given the end value divided by 1000 again.
    const double pickup = voltage ? stage.pickup * 1000.0 : stage.pickup;
    const double percent = std::min(stage.tolerance.pickupPercent / 5.0, 1.0);
    // A fifth of the tolerance, at most 1 % of the pickup, rounded down to whole units but never
    // below 1.
    search.stepSize = std::max(1.0, std::floor(pickup * percent / 100.0));
    const double direction = stage.isOver() ? 1.0 : -1.0;
    // The way back runs to the start: a few steps past where the reset ratio puts the drop-off.
    const double dropOff = pickup * stage.resetRatio;
    search.start = std::max(0.0, std::round(dropOff - direction * 5.0 * search.stepSize));
    search.end = std::max(0.0, std::round(pickup + direction * 10.0 * search.stepSize));
    const double operate = stage.operateTime(search.end / (voltage ? 1000.0 : 1.0)).value_or(stage.timeSeconds);
    // Rounded up to a tenth of a second: 0.5 s operating and 0.05 s reset time give 0.75 s, so 0.8
    // s is held.
    search.holdSeconds = std::ceil((operate + stage.resetTimeSeconds + 0.2) * 10.0) / 10.0;
    search.expectedPickup = pickup;
    search.pickupTolerancePercent = stage.tolerance.pickupPercent;
    search.expectedResetRatio = stage.resetRatio;
    search.resetRatioTolerancePercent = stage.tolerance.pickupPercent;
    search.stageName = stage.name;
    return search;
}

// Compares what shapes the played steps. Expectations, tolerances, stage name and results stay
// out, so changing those alone leaves two searches alike here.
bool PickupSearch::playsLike(const PickupSearch& o) const
{
    return ramped == o.ramped && start == o.start && end == o.end && stepSize == o.stepSize
        && holdSeconds == o.holdSeconds && findDropOff == o.findDropOff && pulse == o.pulse
        && prefaultSeconds == o.prefaultSeconds && prefaultValue == o.prefaultValue && baseRms == o.baseRms
        && basePhase == o.basePhase && frequency == o.frequency;
}

bool PickupSearch::operator==(const PickupSearch& o) const
{
    return playsLike(o) && expectedPickup == o.expectedPickup && pickupTolerancePercent == o.pickupTolerancePercent
        && expectedResetRatio == o.expectedResetRatio && resetRatioTolerancePercent == o.resetRatioTolerancePercent
        && stageName == o.stageName && results == o.results;
}

QString SearchVerdict::summary(const PickupSearch& search)
{
    const SearchResults& results = search.results;
    // With nothing found yet there is no text at all, rather than lines saying "not found".
    if (!results.any())
        return QString();
    const QString unit = search.rampsCurrent() ? tr("А") : tr("В");
    const auto value = [&](const std::optional<double>& found) {
        return found ? QStringLiteral("%1 %2").arg(numberText(*found), unit) : tr("не найдено");
    };
    QStringList lines{tr("Срабатывание: %1").arg(value(results.pickup))};
    const SearchVerdict verdict = of(search);
    if (search.findDropOff) {
        lines << tr("Возврат: %1").arg(value(results.dropOff));
        if (verdict.resetRatio)
            lines << tr("Коэффициент возврата: %1").arg(QString::number(*verdict.resetRatio, 'f', 3));
    }
    if (!verdict.reason.isEmpty())
        lines << verdict.reason;
    return lines.join(QLatin1Char('\n'));
}

// Checks run from pickup to drop-off to ratio, and the first failure decides the reason. A missing
// pickup or drop-off fails only if its ramp ran to the end; otherwise the outcome stays at its
// initial value.
SearchVerdict SearchVerdict::of(const PickupSearch& search)
{
    SearchVerdict verdict;
    const SearchResults& results = search.results;
    const QString unit = search.rampsCurrent() ? tr("А") : tr("В");
    const auto fail = [&](const QString& reason) {
        verdict.outcome = Outcome::Fail;
        verdict.reason = reason;
        return verdict;
    };
    if (!results.pickup) {
        if (results.rampEnded)
            return fail(tr("Нет срабатывания до конечного значения %1 %2").arg(numberText(search.end), unit));
        return verdict;
    }
    const double pickup = *results.pickup;
    // A contact that already trips at the first level shows only that the threshold was reached by
    // then, not where it lies.
    if (pickup == search.level(0))
        return fail(tr("Срабатывание уже на начальном значении %1 %2: начните поиск дальше от уставки")
                        .arg(numberText(pickup), unit));
    // Set before the tolerance checks, so a pickup outside its band still reports its ratio. A
    // pickup of 0 has none.
    if (results.dropOff && pickup != 0.0)
        verdict.resetRatio = *results.dropOff / pickup;
    const bool judgesPickup = search.expectedPickup > 0.0;
    const bool judgesRatio = search.findDropOff && search.expectedResetRatio > 0.0;
    if (judgesPickup) {
        // The limits themselves pass: 1000 A with 5 % accepts 950 to 1050 A.
        const double band = search.expectedPickup * search.pickupTolerancePercent / 100.0;
        if (std::abs(pickup - search.expectedPickup) > band)
            return fail(tr("Срабатывание при %1 %2 вне %3 ± %4 %2")
                            .arg(numberText(pickup), unit, numberText(search.expectedPickup), numberText(band)));
    }
    if (search.findDropOff && !results.dropOff) {
        if (results.backEnded)
            return fail(tr("Нет возврата до значения %1 %2").arg(numberText(search.start), unit));
        return verdict;
    }
    if (judgesRatio && verdict.resetRatio) {
        // The tolerance is a percentage of the expected ratio, not points of it: 0.95 with 5 %
        // allows ± 0.0475.
        const double band = search.expectedResetRatio * search.resetRatioTolerancePercent / 100.0;
        if (std::abs(*verdict.resetRatio - search.expectedResetRatio) > band)
            return fail(tr("Коэффициент возврата %1 вне %2 ± %3")
                            .arg(numberText(*verdict.resetRatio), numberText(search.expectedResetRatio),
                                 numberText(band)));
    }
    // A search without expectations has nothing to pass, so its outcome is left as it was.
    if (judgesPickup || judgesRatio)
        verdict.outcome = Outcome::Pass;
    return verdict;
}
