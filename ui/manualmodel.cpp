/*
 * Presents one manual step as an editable Qt table: row 0 holds the RMS values and step settings,
 * row 1 the phases, and each row from 2 on one harmonic. Reads go from data() through
 * displayData() to a function chosen by row, while the columns from 17 on are calculated from the
 * stored phasors. Edits go through setData() into the step itself, after which the whole table is
 * reported as changed and editCompleted is emitted. The number of rows follows the step's
 * harmonicsCount, so while a view is attached that count must change only through
 * setHarmonicsCount().
 */
#include "ui/manualmodel.h"

#include "ui/resultstext.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Indexed by column number, so the order must match the Column constants, signalOfColumn() and
// kSequenceColumns. The macro only marks the texts for translation; headerData() translates them.
const char* const kHeaders[ManualModel::kColumnCount] = {
    QT_TRANSLATE_NOOP("ManualModel", "№"),
    QT_TRANSLATE_NOOP("ManualModel", "Ia/PIa\nА/°"),
    QT_TRANSLATE_NOOP("ManualModel", "Ib/PIb\nА/°"),
    QT_TRANSLATE_NOOP("ManualModel", "Ic/PIc\nА/°"),
    QT_TRANSLATE_NOOP("ManualModel", "Ua+/PUa\nкВ/°"),
    QT_TRANSLATE_NOOP("ManualModel", "Ub+/PUb\nкВ/°"),
    QT_TRANSLATE_NOOP("ManualModel", "Uc+/PUc\nкВ/°"),
    QT_TRANSLATE_NOOP("ManualModel", "Ua-/PUr\nкВ/°"),
    QT_TRANSLATE_NOOP("ManualModel", "Ub-/PUs\nкВ/°"),
    QT_TRANSLATE_NOOP("ManualModel", "Uc-/PUt\nкВ/°"),
    QT_TRANSLATE_NOOP("ManualModel", "I0/PI0\nА/°"),
    QT_TRANSLATE_NOOP("ManualModel", "F (Гц)"),
    QT_TRANSLATE_NOOP("ManualModel", "Изменение параметров"),
    QT_TRANSLATE_NOOP("ManualModel", "Количество\nгармоник"),
    QT_TRANSLATE_NOOP("ManualModel", "Условие\nперехода (с)"),
    QT_TRANSLATE_NOOP("ManualModel", "Время (с)"),
    QT_TRANSLATE_NOOP("ManualModel", "БК"),
    QT_TRANSLATE_NOOP("ManualModel", "I1/PI1\nА/°"),
    QT_TRANSLATE_NOOP("ManualModel", "I2/PI2\nА/°"),
    QT_TRANSLATE_NOOP("ManualModel", "U0+/PU0+\nкВ/°"),
    QT_TRANSLATE_NOOP("ManualModel", "U0-/PU0-\nкВ/°"),
    QT_TRANSLATE_NOOP("ManualModel", "U1+/PU1+\nкВ/°"),
    QT_TRANSLATE_NOOP("ManualModel", "U1-/PU1-\nкВ/°"),
    QT_TRANSLATE_NOOP("ManualModel", "U2+/PU2+\nкВ/°"),
    QT_TRANSLATE_NOOP("ManualModel", "U2-/PU2-\nкВ/°"),
};

constexpr double kPi = 3.14159265358979323846;
constexpr int kFirstSignalColumn = 1;
constexpr int kLastSignalColumn = 10;
// From this column on, cells are calculated and nothing is stored for them.
constexpr int kFirstSequenceColumn = 17;
const QColor kHarmonicRowColour(240, 240, 240);

// Columns 1 to 10: the three phase currents, the six voltages, then the zero-sequence current.
OutputSignal signalOfColumn(int column)
{
    // The position in this array is the column minus 1, so column 4 gives VoltageA. There is no
    // range check: callers must test isSignalColumn() first.
    static const OutputSignal kSignals[] = {
        OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC,
        OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC,
        OutputSignal::VoltageR, OutputSignal::VoltageS, OutputSignal::VoltageT,
        OutputSignal::CurrentNull,
    };
    return kSignals[column - kFirstSignalColumn];
}

bool isSignalColumn(int column)
{
    return column >= kFirstSignalColumn && column <= kLastSignalColumn;
}

// An RMS value as the table shows it: voltages in kilovolts, currents in their own type.
QVariant rmsValue(OutputSignal signal, double rms)
{
    if (isVoltage(signal))
        return rms / 1000.0;
    // The zero-sequence current keeps its fraction; the phase currents below lose theirs, so 5.9
    // is shown as 5.
    if (signal == OutputSignal::CurrentNull)
        return static_cast<float>(rms);
    return static_cast<int>(rms);
}

// Drops the fraction of a value for an integer field. Non-finite values count as 0 and the rest
// is held to the field's range, since converting them to an integer is undefined.
qint32 truncated(double value)
{
    // NaN would pass through std::clamp unchanged, so it has to be caught before the cast.
    if (!std::isfinite(value))
        return 0;
    const double whole = std::trunc(value);
    return static_cast<qint32>(std::clamp(whole, double(std::numeric_limits<qint32>::min()),
                                          double(std::numeric_limits<qint32>::max())));
}

// Kilovolts typed with one decimal are whole volts, but their binary value times 1000 can land
// a hair below the integer (32.3 gives 32299.999...), so that representation error is removed
// before the fraction is dropped.
qint32 wholeVolts(double kilovolts)
{
    double volts = kilovolts * 1000.0;
    const double nearest = std::round(volts);
    // The tolerance is a millionth of a volt: 32299.999999999996 becomes 32300, while a real
    // fraction such as 32300.5 is left alone and then cut to 32300.
    if (std::abs(volts - nearest) < 1e-6)
        volts = nearest;
    return truncated(volts);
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
    // QVariant's own toBool() takes text such as "abc" or "0.0" as true, so text is converted to a
    // number first.
    if (value.type() == QVariant::String)
        return value.toString().toDouble() != 0.0;
    return value.toBool();
}

double round2(double x)
{
    // Rounds to two decimals: 0.126 gives 0.13. A small negative such as -0.001 rounds to -0.0,
    // which equals 0.0 and is replaced by it.
    const double r = std::round(x * 100.0) / 100.0;
    return r == 0.0 ? 0.0 : r; // no "-0" in the table
}

// A complex value in rectangular form, in which phasors can be added part by part.
struct Phasor {
    double re;
    double im;
};

Phasor operator+(Phasor a, Phasor b)
{
    return {a.re + b.re, a.im + b.im};
}

// Turns the phasor counterclockwise and keeps its length: (1, 0) turned by 120 degrees becomes
// about (-0.5, 0.866).
Phasor rotated(Phasor x, double degrees)
{
    const double t = degrees * kPi / 180.0;
    return {x.re * std::cos(t) - x.im * std::sin(t), x.im * std::cos(t) + x.re * std::sin(t)};
}

Phasor third(Phasor x)
{
    return {x.re * (1.0 / 3.0), x.im * (1.0 / 3.0)};
}

// The length is the RMS value, not the peak, so components calculated from these phasors are RMS
// values too. Stored phases are in degrees, hence the conversion.
Phasor phasorOf(const ManualStep& step, OutputSignal signal)
{
    const double r = step.rms(signal);
    const double phi = step.phase(signal) * kPi / 180.0;
    return {r * std::cos(phi), r * std::sin(phi)};
}

enum class Sequence { Zero, Positive, Negative };

// Calculates a symmetrical component as a third of the sum of the three phasors, with b and c
// turned first. For 100 at 0, -120 and 120 degrees, the positive sequence turns b by 120 and c by
// 240, so all three line up and give 300 / 3 = 100; the zero and negative sums cancel out.
Phasor sequenceOf(const ManualStep& step, Sequence sequence, OutputSignal a, OutputSignal b,
                  OutputSignal c)
{
    const Phasor pa = phasorOf(step, a);
    const Phasor pb = phasorOf(step, b);
    const Phasor pc = phasorOf(step, c);
    switch (sequence) {
    case Sequence::Zero:
        return third(pa + pb + pc);
    case Sequence::Positive:
        return third(pa + rotated(pb, 120.0) + rotated(rotated(pc, 120.0), 120.0));
    case Sequence::Negative:
        return third(pa + rotated(rotated(pb, 120.0), 120.0) + rotated(pc, 120.0));
    }
    return {0.0, 0.0};
}

struct SequenceColumn {
    Sequence sequence;
    OutputSignal a;
    OutputSignal b;
    OutputSignal c;
};

// Entry i describes column 17 + i, so the order must match the last headers. The three signals of
// an entry are of one kind, all currents or all voltages, which lets sequenceData() choose the
// unit from the first.
const SequenceColumn kSequenceColumns[] = {
    {Sequence::Positive, OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC},
    {Sequence::Negative, OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC},
    {Sequence::Zero, OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC},
    {Sequence::Zero, OutputSignal::VoltageR, OutputSignal::VoltageS, OutputSignal::VoltageT},
    {Sequence::Positive, OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC},
    {Sequence::Positive, OutputSignal::VoltageR, OutputSignal::VoltageS, OutputSignal::VoltageT},
    {Sequence::Negative, OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC},
    {Sequence::Negative, OutputSignal::VoltageR, OutputSignal::VoltageS, OutputSignal::VoltageT},
};

} // namespace

// Only the pointer is kept and it is used without a null check, so the step must exist for as long
// as the model is used. The index counts from 0; the table shows it plus 1.
ManualModel::ManualModel(int index, ManualStep* manualStep, int maxVisible)
    : stepIndex(index), step(manualStep), maxVisibleBlockStates(maxVisible)
{
}

// These texts are for display only. An editor must hand setData() a bool or a number, since
// boolOf() reads either text as false.
QString ManualModel::changeText(bool isInterpolated)
{
    return isInterpolated ? tr("Плавное") : tr("Ступенчатое");
}

// A table has no children: a valid parent has no rows or columns under it.
int ManualModel::rowCount(const QModelIndex& parent) const
{
    // The two fixed rows come before the harmonics: a step with 3 harmonics has 5 rows.
    return parent.isValid() ? 0 : step->harmonicsCount + 2;
}

int ManualModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ManualModel::data(const QModelIndex& index, int role) const
{
    // The range check also protects the harmonics array, because a row from 2 on is used as an
    // index into it without another test.
    if (!index.isValid()
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return displayData(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        return index.row() >= 2 ? QVariant(QBrush(kHarmonicRowColour)) : QVariant();
    // The edit role ends here too, so an editor that asks for it gets an empty value.
    default:
        return QVariant();
    }
}

QVariant ManualModel::displayData(int row, int column) const
{
    // Tested before the row, because the functions chosen by row below return nothing for the
    // calculated columns.
    if (column >= kFirstSequenceColumn)
        return sequenceData(row, column);
    if (row == 0)
        return fundamentalData(column);
    if (row == 1)
        return phaseData(column);
    return harmonicData(row - 2, column);
}

QVariant ManualModel::fundamentalData(int column) const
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
        return resultsText(step->blockStates, step->blockStatesCount, maxVisibleBlockStates).times;
    case ColumnStates:
        return resultsText(step->blockStates, step->blockStatesCount, maxVisibleBlockStates).states;
    default:
        return QVariant();
    }
}

QVariant ManualModel::phaseData(int column) const
{
    if (!isSignalColumn(column))
        return QVariant();
    return int(step->phase(signalOfColumn(column)));
}

QVariant ManualModel::harmonicData(int k, int column) const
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
    // The frequency is calculated on each read, so it follows the fundamental: order 3 at 50 Hz
    // reads "3 - 150".
    const float frequency = static_cast<float>(order) * step->frequency;
    return QStringLiteral("%1 - %2").arg(order).arg(static_cast<double>(frequency), 0, 'g', 6);
}

QVariant ManualModel::sequenceData(int row, int column) const
{
    if (row > 1)
        return QVariant();
    const SequenceColumn& s = kSequenceColumns[column - kFirstSequenceColumn];
    const Phasor x = sequenceOf(*step, s.sequence, s.a, s.b, s.c);
    // Rounding comes before the angle test below. A balanced set leaves a tiny remainder instead
    // of an exact zero, and its angle would be meaningless; once rounded to 0 it shows angle 0.
    const double magnitude = round2(std::sqrt(x.re * x.re + x.im * x.im));
    if (row == 1)
        return magnitude > 0.0 ? round2(std::atan2(x.im, x.re) * 180.0 / kPi) : 0.0;
    // Voltages are rounded in volts and only then turned into kilovolts, so 57735.027 V is shown
    // as 57.73503.
    return isVoltage(s.a) ? magnitude / 1000.0 : magnitude;
}

// Picks the setter by row, then notifies views and listeners. Setting the harmonics count
// re-enters this method through setHarmonicsCount(), so one such edit can emit the signals more
// than once.
bool ManualModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid()
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const int row = index.row();
    if (row == 0)
        setFundamental(index.column(), value);
    else if (row == 1)
        setPhase(index.column(), value);
    else
        setHarmonic(row - 2, index.column(), value);
    // Derived cells (components, harmonic frequencies, results) may follow any stored value.
    emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, kColumnCount - 1));
    emit editCompleted(false);
    return true;
}

void ManualModel::setFundamental(int column, const QVariant& value)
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
    case ColumnHarmonicsCount:
        setHarmonicsCount(value.toInt());
        break;
    case ColumnTimeout:
        step->timeout = static_cast<float>(value.toDouble());
        break;
    default:
        break;
    }
}

void ManualModel::setPhase(int column, const QVariant& value)
{
    // Phases are stored as whole degrees with the fraction dropped: 119.9 becomes 119 and -30.7
    // becomes -30. Other columns of this row store nothing.
    if (isSignalColumn(column))
        step->setPhase(signalOfColumn(column), static_cast<qint16>(truncated(value.toDouble())));
}

void ManualModel::setHarmonic(int k, int column, const QVariant& value)
{
    Harmonic& harmonic = step->harmonics[k];
    if (isSignalColumn(column)) {
        const OutputSignal signal = signalOfColumn(column);
        harmonic.setRms(signal, storedRms(signal, value));
    } else if (column == ColumnFrequency) {
        // An entry of 0, or text that is not an integer, stores 0, and harmonicData() then shows
        // the order of the row's position.
        harmonic.h = value.toInt();
    }
}

void ManualModel::setHarmonicsCount(int requested)
{
    // The step holds no more harmonics than its capacity; a count beyond it would make rows
    // of memory that is not there.
    const int count = std::clamp(requested, 0, kMaxHarmonics);
    const int old = step->harmonicsCount;
    if (count > old) {
        // Views need the affected rows announced before the count changes. Harmonic k sits in row
        // k + 2, so going from 1 to 3 inserts rows 3 to 4.
        beginInsertRows(QModelIndex(), old + 2, count + 1);
        step->harmonicsCount = count;
        endInsertRows();
    } else if (count < old) {
        // The same rows in reverse: going from 3 to 1 removes rows 3 to 4. The harmonics' values
        // are not cleared, so they reappear if the count grows again.
        beginRemoveRows(QModelIndex(), count + 2, old + 1);
        step->harmonicsCount = count;
        endRemoveRows();
    }
    if (count != 0) {
        // Harmonics play only in stepped steps.
        setData(index(0, ColumnChange), 0, Qt::EditRole);
        for (int k = 0; k < count; ++k) {
            // Orders already set are kept; the others get their default, so the first three
            // harmonics become 2, 3 and 4.
            if (step->harmonics[k].h == 0)
                step->harmonics[k].h = k + 2;
        }
    }
    // Emitted even when the count stays the same. The setData() call that led here still emits its
    // own editCompleted(false) afterwards, so true is not the last value listeners receive.
    emit editCompleted(true);
}

QVariant ManualModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= kColumnCount)
        return QVariant();
    return tr(kHeaders[section]);
}

Qt::ItemFlags ManualModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return base;
    // Keeps the user from switching a step with harmonics back to smooth change, in line with
    // setHarmonicsCount(). That method can still write the cell, since setData() does not look at
    // the flags.
    if (index.row() == 0 && index.column() == ColumnChange && step->harmonicsCount > 0)
        return base & ~Qt::ItemIsEnabled;
    return base | Qt::ItemIsEditable;
}
