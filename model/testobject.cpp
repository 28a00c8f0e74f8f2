/*
 * Computes when a protection stage should operate for a measured value, supplies default stages
 * and checks a test object's settings. operateTime first decides whether the value passes the
 * pickup, then returns the fixed time or goes through inverseCurveTime, which reads its constants
 * from the curve table. validate checks the nominal values and appends what validateStage finds in
 * each stage, collecting problems instead of stopping at the first. The calculation does not
 * depend on validation having run: it guards its own divisions and answers nullopt where no time
 * exists.
 */
#include "model/testobject.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// IEC 60255-151: t = TMS · k / (M^α − 1); IEEE C37.112: t = TMS · (A / (M^p − 1) + B).
constexpr std::array<TimeCurveInfo, kTimeCurveCount> kCurves = {{
    {TimeCurve::DefiniteTime, "definite", "независимая", {}},
    {TimeCurve::IecNormalInverse, "iec-normal-inverse", "МЭК нормально инверсная", {0.14, 0.0, 0.02}},
    {TimeCurve::IecVeryInverse, "iec-very-inverse", "МЭК сильно инверсная", {13.5, 0.0, 1.0}},
    {TimeCurve::IecExtremelyInverse, "iec-extremely-inverse", "МЭК чрезвычайно инверсная", {80.0, 0.0, 2.0}},
    {TimeCurve::IecLongTimeInverse, "iec-long-time-inverse", "МЭК длительно инверсная", {120.0, 0.0, 1.0}},
    {TimeCurve::IeeeModeratelyInverse, "ieee-moderately-inverse", "IEEE умеренно инверсная",
     {0.0515, 0.114, 0.02}},
    {TimeCurve::IeeeVeryInverse, "ieee-very-inverse", "IEEE сильно инверсная", {19.61, 0.491, 2.0}},
    {TimeCurve::IeeeExtremelyInverse, "ieee-extremely-inverse", "IEEE чрезвычайно инверсная",
     {28.2, 0.1217, 2.0}},
}};

// Only decodes the literal as UTF-8; no translation is looked up here.
QString tr(const char* text)
{
    return QString::fromUtf8(text);
}

QString number(double value)
{
    // Fifteen significant digits hide the binary tail of a decimal, so 0.95 shows as 0,95, and the
    // 'g' format drops trailing zeros.
    return QString::number(value, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

const TimeCurveInfo& timeCurveInfo(TimeCurve curve)
{
    // The enum value is the table index, so the rows of kCurves must stay in enumerator order. A
    // value outside the enum is clamped to the first or last row instead of reading past the
    // table.
    const int index = std::clamp(int(curve), 0, kTimeCurveCount - 1);
    return kCurves[size_t(index)];
}

std::optional<TimeCurve> timeCurveFromKey(const QString& key)
{
    // The match is exact and case-sensitive. An unknown key gives nullopt, so the caller can tell
    // it from a real curve.
    for (const TimeCurveInfo& info : kCurves) {
        if (key == QLatin1String(info.key))
            return info.curve;
    }
    return std::nullopt;
}

double Tolerance::pickupBand(double pickup) const
{
    return std::abs(pickup) * pickupPercent / 100.0;
}

double Tolerance::timeBand(double seconds) const
{
    // The wider band wins, which keeps short times from getting an unusably narrow one: with 5 %
    // and a 30 ms minimum, 0.1 s gets 30 ms rather than 5 ms, while 2 s gets 100 ms.
    return std::max(std::abs(seconds) * timePercent / 100.0, timeMinimumMs / 1000.0);
}

bool Tolerance::operator==(const Tolerance& o) const
{
    return pickupPercent == o.pickupPercent && timePercent == o.timePercent && timeMinimumMs == o.timeMinimumMs;
}

std::optional<double> inverseCurveTime(TimeCurve curve, double tms, double multiple)
{
    // A definite-time curve has no constants to compute with. The negated comparison also turns
    // away NaN, and a multiple of exactly 1 would make the denominator zero.
    if (curve == TimeCurve::DefiniteTime || !(multiple > 1.0))
        return std::nullopt;
    const CurveConstants& c = timeCurveInfo(curve).constants;
    const double denominator = std::pow(multiple, c.p) - 1.0;
    // A multiple barely above 1 raised to a small power such as 0.02 can round to exactly 1, so
    // the denominator needs its own check before the division.
    if (!(denominator > 0.0))
        return std::nullopt;
    // The multiplier scales the constant term as well. IEEE extremely inverse at multiple 3 with
    // tms 2: 28.2 / 8 = 3.525, plus 0.1217 is 3.6467, times 2 is 7.2934 s.
    return tms * (c.a / denominator + c.b);
}

std::optional<double> ProtectionStage::operateTime(double measured) const
{
    // Without a positive pickup there is no threshold to pass, and the division below would have
    // no meaning. Here and below, nullopt means the stage does not operate.
    if (!(pickup > 0.0))
        return std::nullopt;
    // An undervoltage stage operates below its pickup and takes the fixed time here whatever its
    // curve. A value equal to the pickup operates neither this kind nor the others.
    if (kind == StageKind::Undervoltage)
        return measured < pickup ? std::optional<double>(timeSeconds) : std::nullopt;
    if (!(measured > pickup))
        return std::nullopt;
    if (inverse())
        return inverseCurveTime(curve, tms, measured / pickup);
    return timeSeconds;
}

ProtectionStage ProtectionStage::defaults(StageKind kind)
{
    // Fields that the switch does not assign keep the member defaults of ProtectionStage.
    ProtectionStage stage;
    stage.kind = kind;
    switch (kind) {
    case StageKind::Overcurrent:
        stage.name = tr("МТЗ");
        stage.inputs = {OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC};
        stage.pickup = 1000.0;
        stage.timeSeconds = 0.1;
        stage.resetRatio = 0.95;
        break;
    case StageKind::Undervoltage:
        stage.name = tr("ЗМН");
        stage.inputs = {OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC};
        stage.pickup = 4.0;
        stage.timeSeconds = 0.5;
        // Above 1 because an undervoltage stage resets on a rising value: a pickup of 4.0 resets
        // at 4.2. The over stages use 0.95 and reset below their pickup.
        stage.resetRatio = 1.05;
        break;
    case StageKind::Overvoltage:
        stage.name = tr("ЗПН");
        stage.inputs = {OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC};
        stage.pickup = 7.0;
        stage.timeSeconds = 0.5;
        stage.resetRatio = 0.95;
        break;
    }
    return stage;
}

bool ProtectionStage::operator==(const ProtectionStage& o) const
{
    // Numbers are compared exactly, without a tolerance. A field added to the stage must be added
    // here too, or stages differing only in it would compare equal.
    return name == o.name && kind == o.kind && scope == o.scope && inputs == o.inputs && pickup == o.pickup
        && curve == o.curve && timeSeconds == o.timeSeconds && tms == o.tms && resetRatio == o.resetRatio
        && resetTimeSeconds == o.resetTimeSeconds && tolerance == o.tolerance;
}

bool DeviceIdentity::operator==(const DeviceIdentity& o) const
{
    return name == o.name && type == o.type && serialNumber == o.serialNumber && substation == o.substation
        && feeder == o.feeder && notes == o.notes;
}

bool TestObject::operator==(const TestObject& o) const
{
    // Stages are compared element by element, so the same stages in another order make a different
    // object.
    return device == o.device && nominalFrequency == o.nominalFrequency && nominalCurrent == o.nominalCurrent
        && nominalVoltage == o.nominalVoltage && stages == o.stages && operatorName == o.operatorName
        && testDate == o.testDate;
}

bool stageMeasures(StageKind kind, CurrentScope scope, OutputSignal signal)
{
    const SensorGroup group = outputSignalInfo(signal).sensorGroup;
    // The scope matters only to overcurrent stages; voltage stages of either kind ignore it.
    if (kind != StageKind::Overcurrent)
        return group == SensorGroup::PhaseVoltage;
    return scope == CurrentScope::Earth ? group == SensorGroup::NullCurrent : group == SensorGroup::PhaseCurrent;
}

std::vector<TestObjectProblem> validateStage(const ProtectionStage& stage, int index)
{
    using Field = TestObjectProblem::Field;
    std::vector<TestObjectProblem> problems;
    // Each problem carries the stage's index, so problems from several stages can share one list.
    const auto refuse = [&](Field field, const QString& reason) { problems.push_back({index, field, reason}); };

    if (stage.inputs.empty()) {
        refuse(Field::StageSignals, tr("ступень не измеряет ни одного сигнала"));
    } else {
        for (OutputSignal signal : stage.inputs) {
            if (!stageMeasures(stage.kind, stage.scope, signal)) {
                refuse(Field::StageSignals, tr("сигнал %1 не измеряется ступенью этого вида")
                                                .arg(QLatin1String(outputSignalInfo(signal).shortName)));
                // One foreign signal is enough to refuse the list; the first is named and the rest
                // are not reported.
                break;
            }
        }
    }
    // The negated comparison catches NaN as well as zero and negatives; isfinite adds infinity.
    // The checks below follow the same pattern.
    if (!(stage.pickup > 0.0) || !std::isfinite(stage.pickup))
        refuse(Field::Pickup, tr("уставка срабатывания должна быть больше 0"));
    // Only the setting that the curve uses is checked: the fixed time here, where 0 is allowed, or
    // the multiplier further down, which must be above 0. A leftover value in the other one does
    // not refuse the stage.
    if (!stage.inverse() && (!(stage.timeSeconds >= 0.0) || !std::isfinite(stage.timeSeconds)))
        refuse(Field::Time, tr("время срабатывания не может быть отрицательным"));
    if (!(stage.resetTimeSeconds >= 0.0) || !std::isfinite(stage.resetTimeSeconds))
        refuse(Field::ResetTime, tr("время возврата не может быть отрицательным"));
    if (stage.inverse() && (!(stage.tms > 0.0) || !std::isfinite(stage.tms)))
        refuse(Field::Tms, tr("множитель времени должен быть больше 0"));

    const double low = stage.isOver() ? TestObjectLimits::kMinOverResetRatio : TestObjectLimits::kMinUnderResetRatio;
    const double high = stage.isOver() ? TestObjectLimits::kMaxOverResetRatio : TestObjectLimits::kMaxUnderResetRatio;
    // NaN and infinities fail a range with two finite bounds, so no isfinite is needed here or in
    // percentOk.
    if (!(stage.resetRatio >= low && stage.resetRatio <= high))
        refuse(Field::ResetRatio, tr("коэффициент возврата должен быть от %1 до %2").arg(number(low), number(high)));

    const auto percentOk = [](double value) { return value >= 0.0 && value <= TestObjectLimits::kMaxPercent; };
    if (!percentOk(stage.tolerance.pickupPercent))
        refuse(Field::PickupTolerance, tr("допуск по уставке должен быть от 0 до 100 %"));
    if (!percentOk(stage.tolerance.timePercent))
        refuse(Field::TimeTolerance, tr("допуск по времени должен быть от 0 до 100 %"));
    if (!(stage.tolerance.timeMinimumMs >= 0.0) || !std::isfinite(stage.tolerance.timeMinimumMs))
        refuse(Field::TimeMinimum, tr("наименьший допуск по времени не может быть отрицательным"));
    return problems;
}

std::vector<TestObjectProblem> validate(const TestObject& object)
{
    using Field = TestObjectProblem::Field;
    std::vector<TestObjectProblem> problems;
    if (!(object.nominalFrequency >= TestObjectLimits::kMinFrequency
          && object.nominalFrequency <= TestObjectLimits::kMaxFrequency)) {
        // Index −1 marks a problem of the object itself rather than of one of its stages.
        problems.push_back({-1, Field::NominalFrequency,
                            tr("номинальная частота должна быть от %1 до %2 Гц")
                                .arg(number(TestObjectLimits::kMinFrequency), number(TestObjectLimits::kMaxFrequency))});
    }
    if (!(object.nominalCurrent > 0.0) || !std::isfinite(object.nominalCurrent))
        problems.push_back({-1, Field::NominalCurrent, tr("номинальный ток должен быть больше 0")});
    if (!(object.nominalVoltage > 0.0) || !std::isfinite(object.nominalVoltage))
        problems.push_back({-1, Field::NominalVoltage, tr("номинальное напряжение должно быть больше 0")});
    for (size_t i = 0; i < object.stages.size(); ++i) {
        // The position in the list becomes the index in the problems, so it refers to the object
        // as passed and goes stale once stages are moved or removed.
        const std::vector<TestObjectProblem> stageProblems = validateStage(object.stages[i], int(i));
        problems.insert(problems.end(), stageProblems.begin(), stageProblems.end());
    }
    return problems;
}
