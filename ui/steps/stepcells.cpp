#include "ui/steps/stepcells.h"

#include "model/stepsignals.h"
#include "model/symmetricalcomponents.h"
#include "ui/run/resultstext.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char* const kHeaders[StepCells::kColumnCount] = {
    QT_TRANSLATE_NOOP("StepCells", "№"),
    QT_TRANSLATE_NOOP("StepCells", "Ia/PIa\nА/°"),
    QT_TRANSLATE_NOOP("StepCells", "Ib/PIb\nА/°"),
    QT_TRANSLATE_NOOP("StepCells", "Ic/PIc\nА/°"),
    QT_TRANSLATE_NOOP("StepCells", "Ua+/PUa\nкВ/°"),
    QT_TRANSLATE_NOOP("StepCells", "Ub+/PUb\nкВ/°"),
    QT_TRANSLATE_NOOP("StepCells", "Uc+/PUc\nкВ/°"),
    QT_TRANSLATE_NOOP("StepCells", "Ua-/PUr\nкВ/°"),
    QT_TRANSLATE_NOOP("StepCells", "Ub-/PUs\nкВ/°"),
    QT_TRANSLATE_NOOP("StepCells", "Uc-/PUt\nкВ/°"),
    QT_TRANSLATE_NOOP("StepCells", "I0/PI0\nА/°"),
    QT_TRANSLATE_NOOP("StepCells", "F (Гц)"),
    QT_TRANSLATE_NOOP("StepCells", "Изменение параметров"),
    QT_TRANSLATE_NOOP("StepCells", "Количество\nгармоник"),
    QT_TRANSLATE_NOOP("StepCells", "Условие\nперехода (с)"),
    QT_TRANSLATE_NOOP("StepCells", "Время (с)"),
    QT_TRANSLATE_NOOP("StepCells", "БК"),
    QT_TRANSLATE_NOOP("StepCells", "I1/PI1\nА/°"),
    QT_TRANSLATE_NOOP("StepCells", "I2/PI2\nА/°"),
    QT_TRANSLATE_NOOP("StepCells", "U0+/PU0+\nкВ/°"),
    QT_TRANSLATE_NOOP("StepCells", "U0-/PU0-\nкВ/°"),
    QT_TRANSLATE_NOOP("StepCells", "U1+/PU1+\nкВ/°"),
    QT_TRANSLATE_NOOP("StepCells", "U1-/PU1-\nкВ/°"),
    QT_TRANSLATE_NOOP("StepCells", "U2+/PU2+\nкВ/°"),
    QT_TRANSLATE_NOOP("StepCells", "U2-/PU2-\nкВ/°"),
    QT_TRANSLATE_NOOP("StepCells", "Ожидаемое\nизменение"),
    QT_TRANSLATE_NOOP("StepCells", "Уставка\n(с)"),
    QT_TRANSLATE_NOOP("StepCells", "Допуск\n−/+ (с)"),
    QT_TRANSLATE_NOOP("StepCells", "Допуск\n(%)"),
    QT_TRANSLATE_NOOP("StepCells", "Оценка"),
    QT_TRANSLATE_NOOP("StepCells", "До срабатывания\nБК"),
    QT_TRANSLATE_NOOP("StepCells", "Задержка\nпосле БК (с)"),
};

constexpr int kFirstSignalColumn = 1;
constexpr int kLastSignalColumn = 10;
constexpr int kLastCurrentColumn = 3;
constexpr int kLastVoltageColumn = 9;
constexpr int kFirstSequenceColumn = 17;
const QColor kPassColour(198, 239, 206);
const QColor kFailColour(255, 199, 206);
const QColor kHarmonicRowColour(240, 240, 240);

// Harmonics 1 to 5 can be edited; more only come from a file.
constexpr int kLastEditableHarmonicRow = 6;
constexpr int kOfferedHarmonicsCounts = 6; // 0 to 5
constexpr double kMaxOrderFrequency = 1000.0;
// A frequency far below the editor's range (only a file can hold one) would make the order
// list endless; no order beyond this one is offered.
constexpr int kMaxOfferedOrder = 1000;

// Columns 1 to 10 in the signal table's order.
OutputSignal signalOfColumn(int column)
{
    return kOutputSignalTable[static_cast<size_t>(column - kFirstSignalColumn)].signal;
}

bool isSignalColumn(int column)
{
    return column >= kFirstSignalColumn && column <= kLastSignalColumn;
}

bool isAssessmentColumn(int column)
{
    return column >= StepCells::kFirstAssessmentColumn && column < StepCells::ColumnVerdict;
}

// The cells of the assessment that hold a value: the change, its time and the percentage in
// row 0, the tolerance before the time in row 0 and after it in row 1.
bool holdsAssessment(int row, int column)
{
    if (!isAssessmentColumn(column))
        return false;
    return row == 0 || (row == 1 && column == StepCells::ColumnTolerance);
}

// A time in seconds as the results show theirs: three decimals.
QString secondsText(double seconds)
{
    return QString::number(seconds, 'f', 3);
}

// An RMS value as the table shows it: voltages in kilovolts, currents in their own type.
QVariant rmsValue(OutputSignal signal, double rms)
{
    if (isVoltage(signal))
        return rms / 1000.0;
    if (signal == OutputSignal::CurrentNull)
        return static_cast<float>(rms);
    return static_cast<int>(rms);
}

// Drops the fraction of a value for an integer field. Non-finite values count as 0 and the rest
// is held to the field's range, since converting them to an integer is undefined.
qint32 truncated(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double whole = std::trunc(value);
    return static_cast<qint32>(std::clamp(whole, double(std::numeric_limits<qint32>::min()),
                                          double(std::numeric_limits<qint32>::max())));
}

// Kilovolts typed with decimals are whole volts, whatever their binary value times 1000.
qint32 wholeVolts(double kilovolts)
{
    return truncated(voltsOfKilovolts(kilovolts));
}

// The value to store for an RMS cell: amperes as int or float, volts from kilovolts.
double storedRms(OutputSignal signal, const QVariant& value)
{
    if (isVoltage(signal))
        return wholeVolts(value.toDouble());
    if (signal == OutputSignal::CurrentNull)
        return value.toDouble();
    return value.toInt();
}

// Text that is not a number is false; a number is true unless it is 0.
bool boolOf(const QVariant& value)
{
    if (value.type() == QVariant::String)
        return value.toString().toDouble() != 0.0;
    return value.toBool();
}

double round2(double x)
{
    const double r = std::round(x * 100.0) / 100.0;
    return r == 0.0 ? 0.0 : r; // no "-0" in the table
}

struct SequenceColumn {
    PhaseSet set;
    Sequence sequence;
};

const SequenceColumn kSequenceColumns[] = {
    {PhaseSet::Currents, Sequence::Positive},       {PhaseSet::Currents, Sequence::Negative},
    {PhaseSet::VoltagesFirst, Sequence::Zero},      {PhaseSet::VoltagesSecond, Sequence::Zero},
    {PhaseSet::VoltagesFirst, Sequence::Positive},  {PhaseSet::VoltagesSecond, Sequence::Positive},
    {PhaseSet::VoltagesFirst, Sequence::Negative},  {PhaseSet::VoltagesSecond, Sequence::Negative},
};

// The spin box of an RMS value: whole amperes, kilovolts to 100 V, zero-sequence amperes to 10 mA;
// the limits and the finest value typed are the signal's own.
StepCells::EditorRange rmsRange(int column)
{
    const SignalLimits limits = signalLimits(signalOfColumn(column));
    if (column <= kLastCurrentColumn)
        return {StepCells::Editor::Int, 0, limits.maximum, 1, {}, {}, limits.resolution, QStringLiteral("А")};
    if (column <= kLastVoltageColumn)
        return {StepCells::Editor::Decimal, 0, limits.maximum / 1000.0, 0.1, {}, {}, limits.resolution / 1000.0,
                QStringLiteral("кВ")};
    return {StepCells::Editor::Decimal, 0, limits.maximum, 0.01, {}, {}, limits.resolution, QStringLiteral("А")};
}

// Which cells take an editor, and which kind; it does not depend on the step's values.
StepCells::Editor editorOf(int row, int column)
{
    using Editor = StepCells::Editor;
    const Editor rms = column <= kLastCurrentColumn ? Editor::Int : Editor::Decimal;
    if (holdsAssessment(row, column))
        return column == StepCells::ColumnExpectedChange ? Editor::List : Editor::Decimal;
    if (row == 0) {
        if (isSignalColumn(column))
            return rms;
        switch (column) {
        case StepCells::ColumnFrequency:
        case StepCells::ColumnTimeout:
        case StepCells::ColumnTriggerDelay:
            return Editor::Decimal;
        case StepCells::ColumnChange:
        case StepCells::ColumnHarmonicsCount:
            return Editor::List;
        default:
            return Editor::None;
        }
    }
    if (row == 1)
        return isSignalColumn(column) ? Editor::Decimal : Editor::None;
    if (row > kLastEditableHarmonicRow)
        return Editor::None;
    if (isSignalColumn(column))
        return rms;
    return column == StepCells::ColumnFrequency ? Editor::List : Editor::None;
}

StepCells::EditorRange listOf(const QStringList& choices, const QVariantList& values)
{
    return {StepCells::Editor::List, 0, 0, 0, choices, values, 0, QString()};
}

} // namespace

StepCells::StepCells(int index, ManualStep* manualStep, int maxVisible, bool stepFinished, bool interrupted)
    : stepIndex(index),
      step(manualStep),
      maxVisibleBlockStates(maxVisible),
      finished(stepFinished),
      interruptedHere(interrupted)
{
}

QString StepCells::changeText(bool isInterpolated)
{
    return isInterpolated ? tr("Плавное") : tr("Ступенчатое");
}

QString StepCells::expectedChangeText(ExpectedChange change)
{
    switch (change) {
    case ExpectedChange::Unassessed: return QString();
    case ExpectedChange::Trip: return tr("Откл");
    case ExpectedChange::Reset: return tr("Вкл");
    case ExpectedChange::NoChange: return tr("нет изменения");
    }
    return QString();
}

QString StepCells::widestText(int column)
{
    switch (column) {
    case ColumnExpectedChange: return expectedChangeText(ExpectedChange::NoChange);
    case ColumnExpectedTime: return secondsText(100.0);
    case ColumnTolerance: return QStringLiteral("−") + secondsText(100.0);
    case ColumnTolerancePercent: return QStringLiteral("100.0");
    case ColumnVerdict: return QStringLiteral("✗ ") + tr("изменение в %1 с").arg(secondsText(100.0));
    case ColumnTriggerDelay: return secondsText(100.0);
    case ColumnStates: {
        ResultsText end;
        appendStepEnd(end, StepEnd{StepEnd::Kind::Limit, 100.0});
        return end.states;
    }
    default: return QString();
    }
}

QColor StepCells::verdictColour(const StepVerdict& verdict)
{
    switch (verdict.outcome) {
    case StepVerdict::Outcome::Pass: return kPassColour;
    case StepVerdict::Outcome::Fail: return kFailColour;
    case StepVerdict::Outcome::None: break;
    }
    return QColor();
}

// A time and its tolerance belong to an expected trip or reset only.
bool StepCells::timedAssessment() const
{
    return step->expectedChange == ExpectedChange::Trip || step->expectedChange == ExpectedChange::Reset;
}

QStringList StepCells::harmonicOrders(double frequency)
{
    QStringList orders;
    if (!(frequency > 0.0))
        return orders;
    for (int n = 2; n <= kMaxOfferedOrder && n * frequency <= kMaxOrderFrequency; ++n)
        orders << QStringLiteral("%1 - %2").arg(n).arg(n * frequency, 0, 'g', 6);
    return orders;
}


StepCells::EditorRange StepCells::editorRange(int row, int column) const
{
    if (column == ColumnExpectedChange && row == 0) {
        QStringList choices{tr("—")};
        QVariantList values{int(ExpectedChange::Unassessed)};
        for (ExpectedChange change : {ExpectedChange::Trip, ExpectedChange::Reset, ExpectedChange::NoChange}) {
            choices << expectedChangeText(change);
            values << int(change);
        }
        return listOf(choices, values);
    }
    if (row == 0 && column == ColumnTriggerDelay) {
        if (!step->endsOnContact())
            return {};
        return {Editor::Decimal, 0, 100, 0.001, {}, {}, 0.001, QStringLiteral("с")};
    }
    if (holdsAssessment(row, column)) {
        if (!timedAssessment())
            return {};
        if (column == ColumnTolerancePercent)
            return {Editor::Decimal, 0, 100, 0.1, {}, {}, 0.1, QStringLiteral("%")};
        return {Editor::Decimal, 0, 100, 0.001, {}, {}, 0.001, QStringLiteral("с")};
    }
    switch (editorOf(row, column)) {
    case Editor::None:
        return {};
    case Editor::Int:
    case Editor::Decimal:
        if (row == 1)
            return {Editor::Decimal, -180, 180, 1, {}, {}, 1, QStringLiteral("°")};
        if (isSignalColumn(column))
            return rmsRange(column);
        if (column == ColumnFrequency)
            return {Editor::Decimal, 40, 1000, 0.01, {}, {}, 0.01, QStringLiteral("Гц")};
        // The transition condition; a smooth change lasts at most kMaxSmoothSeconds.
        return {Editor::Decimal, 0.1, step->isInterpolated ? kMaxSmoothSeconds : 100, 0.1, {}, {}, 0.001,
                QStringLiteral("с")};
    case Editor::List:
        break;
    }
    if (column == ColumnChange)
        return listOf({changeText(false), changeText(true)}, {false, true});
    QStringList choices;
    QVariantList values;
    if (column == ColumnHarmonicsCount) {
        for (int count = 0; count < kOfferedHarmonicsCounts; ++count) {
            choices << QString::number(count);
            values << count;
        }
    } else {
        choices = harmonicOrders(static_cast<double>(step->frequency));
        for (int i = 0; i < choices.size(); ++i)
            values << i + 2;
    }
    return listOf(choices, values);
}

bool StepCells::holdsValue(int row, int column) const
{
    if (isSignalColumn(column) || holdsAssessment(row, column))
        return true;
    if (row == 0)
        return (column >= ColumnFrequency && column <= ColumnTimeout) || column >= ColumnEndOnContact;
    return row >= 2 && column == ColumnFrequency;
}



QVariant StepCells::data(int row, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return displayData(row, column);
    case Qt::EditRole:
        return editData(row, column);
    case Qt::ToolTipRole:
        if (row <= 1 && isSignalColumn(column))
            return faultText();
        return row == 0 ? endOnContactData(column, role) : QVariant();
    case Qt::CheckStateRole:
        return row == 0 ? endOnContactData(column, role) : QVariant();
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        if (row == 0 && column == ColumnVerdict) {
            const QColor colour = verdictColour(StepVerdict::of(*step, finished));
            return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
        }
        return row >= 2 ? QVariant(QBrush(kHarmonicRowColour)) : QVariant();
    default:
        return QVariant();
    }
}

QVariant StepCells::displayData(int row, int column) const
{
    if (column >= ColumnEndOnContact)
        return row == 0 ? endOnContactData(column, Qt::DisplayRole) : QVariant();
    if (column >= kFirstAssessmentColumn)
        return assessmentData(row, column);
    if (column >= kFirstSequenceColumn)
        return sequenceData(row, column);
    if (row == 0)
        return fundamentalData(column);
    if (row == 1)
        return phaseData(column);
    return harmonicData(row - 2, column);
}

// The value of a cell in the type it is edited in; invalid for derived cells.
QVariant StepCells::editData(int row, int column) const
{
    if (!holdsValue(row, column))
        return QVariant();
    if (row == 0 && column == ColumnChange)
        return step->isInterpolated;
    if (row == 0 && column == ColumnEndOnContact)
        return step->endsOnContact();
    if (row == 0 && column == ColumnTriggerDelay)
        return step->triggerDelay;
    if (holdsAssessment(row, column)) {
        switch (column) {
        case ColumnExpectedChange: return int(step->expectedChange);
        case ColumnExpectedTime: return step->expectedTime;
        case ColumnTolerance: return row == 0 ? step->toleranceMinus : step->tolerancePlus;
        default: return step->tolerancePercent;
        }
    }
    if (row >= 2 && column == ColumnFrequency) {
        const qint32 order = step->harmonics[row - 2].h;
        return order != 0 ? order : row;
    }
    return displayData(row, column);
}

QVariant StepCells::fundamentalData(int column) const
{
    if (isSignalColumn(column)) {
        const OutputSignal signal = signalOfColumn(column);
        return rmsValue(signal, step->rms(signal));
    }
    switch (column) {
    case ColumnNumber:
        return stepIndex + 1;
    case ColumnFrequency:
        return step->frequency;
    case ColumnChange:
        return changeText(step->isInterpolated);
    case ColumnHarmonicsCount:
        return step->harmonicsCount;
    case ColumnTimeout:
        return step->timeout;
    case ColumnTimes:
        return results().times;
    case ColumnStates:
        return results().states;
    default:
        return QVariant();
    }
}

ResultsText StepCells::results() const
{
    ResultsText text = resultsText(step->blockStates, step->blockStatesCount, maxVisibleBlockStates, interruptedHere);
    appendStepEnd(text, StepEnd::of(*step, finished));
    return text;
}

QVariant StepCells::phaseData(int column) const
{
    if (!isSignalColumn(column))
        return QVariant();
    return int(step->phase(signalOfColumn(column)));
}

QVariant StepCells::harmonicData(int k, int column) const
{
    const Harmonic& harmonic = step->harmonics[k];
    if (isSignalColumn(column)) {
        const OutputSignal signal = signalOfColumn(column);
        return rmsValue(signal, harmonic.rms(signal));
    }
    if (column != ColumnFrequency)
        return QVariant();
    // An order of 0 has never been set; the row then stands for the order of its position.
    const qint32 order = harmonic.h != 0 ? harmonic.h : k + 2;
    const float frequency = static_cast<float>(order) * step->frequency;
    return QStringLiteral("%1 - %2").arg(order).arg(static_cast<double>(frequency), 0, 'g', 6);
}

// Row 0 shows the expected change, the nominal time, the tolerance before it, the percentage
// and the verdict; row 1 the tolerance after it. Times and tolerances show for an expected trip
// or reset only.
QVariant StepCells::assessmentData(int row, int column) const
{
    if (row == 0 && column == ColumnExpectedChange)
        return expectedChangeText(step->expectedChange);
    if (row == 0 && column == ColumnVerdict)
        return StepVerdict::of(*step, finished).text();
    if (!holdsAssessment(row, column) || !timedAssessment())
        return QVariant();
    switch (column) {
    case ColumnExpectedTime:
        return secondsText(step->expectedTime);
    case ColumnTolerance:
        return row == 0 ? QStringLiteral("−") + secondsText(step->toleranceMinus)
                        : QStringLiteral("+") + secondsText(step->tolerancePlus);
    default:
        return step->tolerancePercent;
    }
}

// The mark shows whether the step ends on the contact as it would play now: a mark stored on a
// step that expects no trip or reset shows unchecked, and cannot be set until it does. The delay
// shows for a step that ends on the contact.
QVariant StepCells::endOnContactData(int column, int role) const
{
    const bool marked = step->endsOnContact();
    if (column == ColumnEndOnContact) {
        if (role == Qt::CheckStateRole)
            return marked ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::ToolTipRole) {
            return timedAssessment()
                       ? tr("Шаг заканчивается, как только БК сделает ожидаемое изменение и пройдёт задержка, "
                            "и не позже своего условия перехода")
                       : tr("Шаг может заканчиваться по БК, когда ожидается изменение «Откл» или «Вкл»");
        }
        return QVariant();
    }
    if (column != ColumnTriggerDelay)
        return QVariant();
    if (role == Qt::ToolTipRole)
        return marked ? tr("Задержка от срабатывания БК до конца шага") : QVariant();
    return role == Qt::DisplayRole && marked ? QVariant(secondsText(step->triggerDelay)) : QVariant();
}

QVariant StepCells::sequenceData(int row, int column) const
{
    if (row > 1)
        return QVariant();
    const SequenceColumn& s = kSequenceColumns[column - kFirstSequenceColumn];
    const Phasor x = sequenceOf(*step, s.set, s.sequence);
    const double magnitude = round2(x.magnitude());
    if (row == 1)
        return magnitude > 0.0 ? round2(x.angleDegrees()) : 0.0;
    return s.set == PhaseSet::Currents ? magnitude : magnitude / 1000.0;
}

bool StepCells::setData(int row, int column, const QVariant& value, int role)
{
    if (!holdsValue(row, column) || isHarmonicsCount(row, column))
        return false;
    const bool checking = role == Qt::CheckStateRole && row == 0 && column == ColumnEndOnContact;
    if (role != Qt::EditRole && !checking)
        return false;
    if (row == 0 && column >= ColumnEndOnContact)
        setEndOnContact(column, value, role);
    else if (holdsAssessment(row, column))
        setAssessment(row, column, value);
    else if (row == 0)
        setFundamental(column, value);
    else if (row == 1)
        setPhase(column, value);
    else
        setHarmonic(row - 2, column, value);
    return true;
}

QVariant StepCells::faultText() const
{
    return step->fault ? QVariant(tr("КЗ %1").arg(faultDescription(*step->fault))) : QVariant();
}

void StepCells::keepFaultIfItHolds(const ManualStep& before)
{
    for (OutputSignal signal : kAllOutputSignals) {
        if (step->rms(signal) != before.rms(signal) || step->phase(signal) != before.phase(signal)) {
            step->fault.reset();
            return;
        }
    }
}

void StepCells::dropResultsIfReplayed(const ManualStep& before)
{
    if (!step->playsLike(before))
        step->clearResults();
}

std::vector<StepCells::Cell> StepCells::cells(Qt::ItemFlags base) const
{
    std::vector<Cell> all;
    all.reserve(static_cast<size_t>(lineCount() * kColumnCount));
    for (int row = 0; row < lineCount(); ++row) {
        for (int column = 0; column < kColumnCount; ++column) {
            const QVariant checked = row == 0 ? endOnContactData(column, Qt::CheckStateRole) : QVariant();
            all.push_back({displayData(row, column), checked, flags(row, column, base)});
        }
    }
    return all;
}

void StepCells::setFundamental(int column, const QVariant& value)
{
    if (isSignalColumn(column)) {
        const OutputSignal signal = signalOfColumn(column);
        step->setRms(signal, storedRms(signal, value));
        return;
    }
    switch (column) {
    case ColumnFrequency:
        step->frequency = static_cast<float>(value.toDouble());
        break;
    case ColumnChange:
        step->isInterpolated = boolOf(value);
        break;
    case ColumnTimeout:
        step->timeout = static_cast<float>(value.toDouble());
        break;
    default:
        break;
    }
}

// Times and tolerances are not negative; text that is no number, like any other cell, is 0.
void StepCells::setAssessment(int row, int column, const QVariant& value)
{
    if (column == ColumnExpectedChange) {
        const int code = value.toInt();
        if (code >= int(ExpectedChange::Unassessed) && code <= int(ExpectedChange::NoChange))
            step->expectedChange = static_cast<ExpectedChange>(code);
        return;
    }
    const double number = value.toDouble();
    const double seconds = std::isfinite(number) && number > 0.0 ? number : 0.0;
    switch (column) {
    case ColumnExpectedTime: step->expectedTime = seconds; break;
    case ColumnTolerance: (row == 0 ? step->toleranceMinus : step->tolerancePlus) = seconds; break;
    default: step->tolerancePercent = seconds; break;
    }
}

// The check box sends a check state, an edit a number or a bool; the delay, like a time of the
// assessment, is not negative.
void StepCells::setEndOnContact(int column, const QVariant& value, int role)
{
    if (column == ColumnEndOnContact) {
        step->endOnContact = role == Qt::CheckStateRole ? value.toInt() == Qt::Checked : boolOf(value);
        return;
    }
    const double number = value.toDouble();
    step->triggerDelay = std::isfinite(number) && number > 0.0 ? number : 0.0;
}

void StepCells::setPhase(int column, const QVariant& value)
{
    if (isSignalColumn(column))
        step->setPhase(signalOfColumn(column), static_cast<qint16>(truncated(value.toDouble())));
}

void StepCells::setHarmonic(int k, int column, const QVariant& value)
{
    Harmonic& harmonic = step->harmonics[k];
    if (isSignalColumn(column)) {
        const OutputSignal signal = signalOfColumn(column);
        harmonic.setRms(signal, storedRms(signal, value));
    } else if (column == ColumnFrequency) {
        harmonic.h = value.toInt();
    }
}

void StepCells::setHarmonicsCount(const QVariant& value, LineChanges& changes)
{
    // The step holds no more harmonics than its capacity; a count beyond it would make lines
    // of memory that is not there.
    const int count = std::clamp(value.toInt(), 0, kMaxHarmonics);
    const ManualStep played = *step;
    const int old = step->harmonicsCount;
    if (count > old) {
        changes.beginInsertLines(old + 2, count + 1);
        step->harmonicsCount = count;
        changes.endInsertLines();
    } else if (count < old) {
        changes.beginRemoveLines(count + 2, old + 1);
        step->harmonicsCount = count;
        changes.endRemoveLines();
    }
    for (int k = 0; k < count; ++k) {
        if (step->harmonics[k].h == 0)
            step->harmonics[k].h = k + 2;
    }
    // Before anyone hears of the edit: whoever shows the step shows it as it now is.
    dropResultsIfReplayed(played);
}

std::vector<StepCells::ChangedRun> StepCells::changedRuns(const std::vector<Cell>& before,
                                                         const std::vector<Cell>& after)
{
    std::vector<ChangedRun> runs;
    const int lines = static_cast<int>(std::min(before.size(), after.size())) / kColumnCount;
    for (int line = 0; line < lines; ++line) {
        int first = -1;
        for (int column = 0; column <= kColumnCount; ++column) {
            const size_t at = static_cast<size_t>(line * kColumnCount + column);
            const bool changed = column < kColumnCount
                                 && (before[at].shown != after[at].shown || before[at].checked != after[at].checked
                                     || before[at].flags != after[at].flags);
            if (changed && first < 0)
                first = column;
            if (!changed && first >= 0) {
                runs.push_back({line, first, column - 1});
                first = -1;
            }
        }
    }
    return runs;
}

QString StepCells::header(int column)
{
    return column >= 0 && column < kColumnCount ? tr(kHeaders[column]) : QString();
}

QString StepCells::headerToolTip(int column)
{
    return header(column).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

Qt::ItemFlags StepCells::flags(int row, int column, Qt::ItemFlags base) const
{
    // Harmonics play only in stepped steps: the choice is locked while the step has any.
    if (row == 0 && column == ColumnChange && step->harmonicsCount > 0)
        return base & ~Qt::ItemIsEnabled;
    // Only a step that expects a trip or a reset has a change to end on.
    if (row == 0 && column == ColumnEndOnContact)
        return timedAssessment() ? base | Qt::ItemIsUserCheckable : (base | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEnabled;
    if (row == 0 && column == ColumnTriggerDelay && !step->endsOnContact())
        return base;
    if (editorOf(row, column) == Editor::None)
        return base;
    // The time and tolerances of an assessment that expects no timed change take no value.
    if (holdsAssessment(row, column) && column != ColumnExpectedChange && !timedAssessment())
        return base;
    return base | Qt::ItemIsEditable;
}
