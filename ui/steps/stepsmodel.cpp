/*
 * Serves the active test to Qt's views as a two-level tree: a manual test has a top row per step
 * with the step's further lines as child rows, a COMTRADE test one row with columns of its own.
 * The model holds no steps itself; it reads the test on each call and leaves the content of a
 * step's cells to a StepCells made for the request. What it does keep is an identity per step,
 * carried by the child indexes. Inserting, removing and moving change the test and the identities
 * together between Qt's begin and end calls, then renumber. A test replaced from outside needs
 * reset().
 */
#include "ui/steps/stepsmodel.h"

#include "model/project.h"
#include "model/stepsignals.h"
#include "ui/run/resultstext.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

// A step's lines below the first are its children: line l is child row l - 1.
constexpr int kFirstChildLine = 1;

// Only marked for translation here; headerData() translates them and has to use the same
// "StepTable" context. The order is that of the recording's columns, since the section number is
// the index.
const char* const kRecordingHeaders[StepsModel::kRecordingColumnCount] = {
    QT_TRANSLATE_NOOP("StepTable", "№"),
    QT_TRANSLATE_NOOP("StepTable", "Файл"),
    QT_TRANSLATE_NOOP("StepTable", "Время (с)"),
    QT_TRANSLATE_NOOP("StepTable", "БК"),
};

} // namespace

// Tells the views of harmonic lines that come or go under their step's row.
class StepsModel::LineAnnouncer : public StepCells::LineChanges {
public:
    LineAnnouncer(StepsModel& stepsModel, int stepRow) : model(stepsModel), step(stepRow) {}

    void beginInsertLines(int first, int last) override
    {
        model.beginInsertRows(model.index(step, 0), first - kFirstChildLine, last - kFirstChildLine);
    }
    void endInsertLines() override { model.endInsertRows(); }
    void beginRemoveLines(int first, int last) override
    {
        model.beginRemoveRows(model.index(step, 0), first - kFirstChildLine, last - kFirstChildLine);
    }
    void endRemoveLines() override { model.endRemoveRows(); }

private:
    StepsModel& model;
    int step;
};

StepsModel::StepsModel(Project* openProject, QObject* parent) : QAbstractItemModel(parent), project(openProject)
{
    renumber();
}

Test* StepsModel::test() const
{
    return project->activeTest();
}

bool StepsModel::isRecording() const
{
    const Test* active = test();
    return active && active->type() == TestType::Comtrade;
}

// Identities start afresh but nextIdentity runs on, so a child index left from before the reset
// finds no row instead of pointing into another step.
void StepsModel::reset()
{
    beginResetModel();
    identities.clear();
    renumber();
    endResetModel();
}

// Gives every step without an identity one, and finds each identity's row again.
void StepsModel::renumber()
{
    const Test* active = test();
    const size_t count = active ? active->stepCount() : 0;
    // Missing identities are added at the end and surplus ones cut from the end. An edit in the
    // middle must therefore put its identities in place before calling this, or the lines of one
    // step would pass to another.
    while (identities.size() < count)
        identities.push_back(nextIdentity++);
    identities.resize(count);
    rowOfIdentity.clear();
    rowOfIdentity.reserve(static_cast<int>(count));
    for (size_t row = 0; row < count; ++row)
        rowOfIdentity.insert(identities[row], static_cast<int>(row));
}

void StepsModel::setResultsLimit(int limit)
{
    if (limit == resultsLimit)
        return;
    resultsLimit = limit;
    resultsChanged(0, rowCount() - 1);
}

// The range is clamped, so callers may pass one that reaches past the steps. Without rows, last
// becomes -1 and nothing is emitted.
void StepsModel::resultsChanged(int first, int last)
{
    const int rows = rowCount();
    first = std::max(first, 0);
    last = std::min(last, rows - 1);
    if (first > last)
        return;
    // A step's results show in its first line alone: its times, states and verdict.
    emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

// After steps were appended, `first` equals the row count: no step follows them and neither signal
// goes out.
void StepsModel::stepsChangedFrom(int first)
{
    resultsChanged(first, rowCount() - 1);
    if (first < rowCount())
        emit headerDataChanged(Qt::Vertical, first, rowCount() - 1);
}

// Also turns away the -1 that stepOf() gives for an index whose step is gone.
bool StepsModel::holdsStep(int step) const
{
    const Test* active = test();
    return active && step >= 0 && step < active->stepCount();
}

// Needs an active test and a step within it, as both are used unchecked; callers ask holdsStep()
// or compare with the row count first.
StepCells StepsModel::cellsOf(int step) const
{
    Test& active = *test();
    const auto at = static_cast<quint16>(step);
    return StepCells(step, active.step(at), resultsLimit, active.stepFinished(at),
                     active.interrupted && active.interruptedStep == step);
}

// An internal id of 0 marks a step's own row, so an identity must never be 0. Any other id is
// looked up in the map of the index's own model, which gives the step's present row even after
// steps before it came or went.
int StepsModel::stepOf(const QModelIndex& index)
{
    if (!index.isValid())
        return -1;
    if (index.internalId() == 0)
        return index.row();
    const auto* model = qobject_cast<const StepsModel*>(index.model());
    return model ? model->rowOfIdentity.value(index.internalId(), -1) : -1;
}

int StepsModel::lineOf(const QModelIndex& index)
{
    if (!index.isValid())
        return -1;
    return index.internalId() == 0 ? 0 : index.row() + kFirstChildLine;
}

QModelIndex StepsModel::lineIndex(int step, int line, int column) const
{
    if (line == 0)
        return index(step, column);
    return index(line - kFirstChildLine, column, index(step, 0));
}

QModelIndex StepsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, quintptr(0));
    // A test replaced from outside shows through its old rows until the model is reset.
    if (static_cast<size_t>(parent.row()) >= identities.size())
        return QModelIndex();
    // The child carries its step's identity, not its row. Qt adjusts the rows of persistent
    // indexes when steps move but leaves the ids of their children alone, so a row number kept
    // here would soon name another step.
    return createIndex(row, column, identities[static_cast<size_t>(parent.row())]);
}

QModelIndex StepsModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return QModelIndex();
    const int step = rowOfIdentity.value(child.internalId(), -1);
    // The parent is given in column 0, the only column under which rowCount() reports lines.
    return step < 0 ? QModelIndex() : createIndex(step, 0, quintptr(0));
}

int StepsModel::rowCount(const QModelIndex& parent) const
{
    const Test* active = test();
    if (!active)
        return 0;
    if (isRecording())
        return parent.isValid() ? 0 : 1;
    if (!parent.isValid())
        return active->stepCount();
    // Only a step's row holds lines, under its first column; a test replaced from outside shows
    // nothing of its old rows until the model is reset.
    if (parent.internalId() != 0 || parent.column() != 0 || parent.row() >= active->stepCount())
        return 0;
    // A step has two lines more than harmonics, and the first is its own row: 3 harmonics make 5
    // lines, 4 of them child rows. Without harmonics one child row remains.
    return active->step(static_cast<quint16>(parent.row()))->harmonicsCount + 2 - kFirstChildLine;
}

int StepsModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.internalId() != 0)
        return 0;
    return isRecording() ? kRecordingColumnCount : kColumnCount;
}

Qt::ItemFlags StepsModel::baseFlags(int line) const
{
    const Qt::ItemFlags base = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return line == 0 ? base : base | Qt::ItemNeverHasChildren;
}

QVariant StepsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    // A recording keeps its results in the signal, not in steps, so its cells are answered here
    // without StepCells.
    if (isRecording()) {
        const Test& active = *test();
        const ComtradeSignal& signal = *active.comtrade();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return QVariant();
        switch (index.column()) {
        case RecordingNumber: return QVariant();
        case RecordingFile: return QString::fromUtf8(signal.fileName);
        default: break;
        }
        // Times and states are built for display alone; for the edit role only the file name has a
        // value.
        if (role != Qt::DisplayRole)
            return QVariant();
        // The whole recording counts as step 0 when a run was interrupted.
        const ResultsText results = resultsText(signal.blockStates, signal.blockStatesCount, resultsLimit,
                                                active.interrupted && active.interruptedStep == 0);
        // The number and file columns have returned above, which leaves times and states.
        return index.column() == RecordingTimes ? results.times : results.states;
    }
    // A step's number belongs to its row, not to the step: it is the row's vertical heading.
    if ((index.column() == ColumnNumber && role == Qt::DisplayRole) || !holdsStep(stepOf(index)))
        return QVariant();
    return cellsOf(stepOf(index)).data(lineOf(index), index.column(), role);
}

bool StepsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    if (isRecording())
        return role == Qt::EditRole && index.column() == RecordingFile && setRecordingFile(value);
    const int step = stepOf(index);
    if (!holdsStep(step))
        return false;
    const int line = lineOf(index);
    StepCells cells = cellsOf(step);
    // Taken before the write, for reportChangedCells() to compare with. Both snapshots use the
    // same base flags, so these cannot show up as a difference.
    const std::vector<StepCells::Cell> before = cells.cells(baseFlags(0));
    ManualStep& edited = *test()->step(static_cast<quint16>(step));
    // A copy, because `edited` refers to the live step and changes with the write. The results and
    // the fault are judged against these earlier values.
    const ManualStep played = edited;
    if (cells.isHarmonicsCount(line, index.column()) && role == Qt::EditRole) {
        // rowCount() reads the harmonics count from the step, so the views have to be told of
        // lines coming or going around the very change of that count.
        LineAnnouncer announcer(*this, step);
        cells.setHarmonicsCount(value, announcer);
        // Harmonics play only in stepped steps.
        if (edited.harmonicsCount != 0)
            cells.setData(0, ColumnChange, 0, Qt::EditRole);
    } else if (!cells.setData(line, index.column(), value, role)) {
        return false;
    }
    // Results and fault are settled before the cells are compared, so that cells emptied by this
    // are reported with the edited one.
    cells.dropResultsIfReplayed(played);
    cells.keepFaultIfItHolds(played);
    reportChangedCells(step, before);
    // The local variable `edited` hides the signal of the same name, hence `this->`.
    emit this->edited();
    return true;
}

// Takes over only the RMS values and phases of `values`; the rest of the step stays as it is. The
// fault is stored as given, without the check that setData() makes after an edit.
bool StepsModel::setSignals(int step, const ManualStep& values, const std::optional<Fault>& fault)
{
    Test* active = test();
    if (!active || isRecording() || step < 0 || step >= active->stepCount())
        return false;
    StepCells cells = cellsOf(step);
    const std::vector<StepCells::Cell> before = cells.cells(baseFlags(0));
    ManualStep& edited = *active->step(static_cast<quint16>(step));
    const ManualStep played = edited;
    for (OutputSignal signal : kAllOutputSignals) {
        edited.setRms(signal, values.rms(signal));
        edited.setPhase(signal, values.phase(signal));
    }
    edited.fault = fault;
    // Values equal to the old ones are a success, but nothing is emitted and the project does not
    // count as changed.
    if (edited == played)
        return true;
    cells.dropResultsIfReplayed(played);
    reportChangedCells(step, before);
    // The description shows in the tool tips of the signals' cells and of the step's number.
    emit dataChanged(lineIndex(step, 0, 0), lineIndex(step, 0, kColumnCount - 1), {Qt::ToolTipRole});
    emit headerDataChanged(Qt::Vertical, step, step);
    emit this->edited();
    return true;
}

void StepsModel::reportChangedCells(int step, const std::vector<StepCells::Cell>& before)
{
    // Read through a new StepCells, because the old one was given the step's finished and
    // interrupted state before the edit. Each run is a stretch of neighbouring columns in one line
    // and becomes one signal.
    const std::vector<StepCells::Cell> after = cellsOf(step).cells(baseFlags(0));
    for (const StepCells::ChangedRun& run : StepCells::changedRuns(before, after))
        emit dataChanged(lineIndex(step, run.line, run.first), lineIndex(step, run.line, run.last));
}

// The recording's file is what the user chose or typed; results of another recording do not
// belong to this one.
bool StepsModel::setRecordingFile(const QVariant& value)
{
    ComtradeSignal& signal = *test()->comtrade();
    const QByteArray fileName = value.toString().toUtf8();
    // The same name stored again keeps the results.
    if (fileName != signal.fileName) {
        signal.fileName = fileName;
        signal.blockStatesCount = 0;
    }
    emit dataChanged(index(0, 0), index(0, kRecordingColumnCount - 1));
    emit edited();
    return true;
}

bool StepsModel::setRecording(const ComtradeSignal& chosen)
{
    if (!isRecording())
        return false;
    Test& active = *test();
    ComtradeSignal& signal = *active.comtrade();
    // Has to be asked before the copying below, after which both signals would have the same file
    // and channels. A choice that plays as before keeps the results.
    const bool playsAsBefore = chosen.playsLike(signal);
    signal.fileName = chosen.fileName;
    std::copy(std::begin(chosen.channels), std::end(chosen.channels), std::begin(signal.channels));
    if (!playsAsBefore && active.hasAnyResult())
        active.resetResults();
    emit dataChanged(index(0, 0), index(0, kRecordingColumnCount - 1));
    emit edited();
    return true;
}

QVariant StepsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (section < 0 || section >= rowCount())
            return QVariant();
        // The section was checked above, which cellsOf() relies on; a recording has no step to
        // describe.
        if (role == Qt::ToolTipRole)
            return isRecording() ? QVariant() : cellsOf(section).faultText();
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    }
    if (section < 0 || section >= columnCount())
        return QVariant();
    if (isRecording())
        return role == Qt::DisplayRole ? QVariant(QCoreApplication::translate("StepTable", kRecordingHeaders[section]))
                                       : QVariant();
    if (role == Qt::DisplayRole)
        return StepCells::header(section);
    return role == Qt::ToolTipRole ? QVariant(StepCells::headerToolTip(section)) : QVariant();
}

Qt::ItemFlags StepsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    if (isRecording()) {
        // Any line but 0 gives the flags of a row that never has children, which holds for the
        // recording's single row.
        const Qt::ItemFlags base = baseFlags(1);
        return index.column() == RecordingFile ? base | Qt::ItemIsEditable : base;
    }
    const int line = lineOf(index);
    if (!holdsStep(stepOf(index)))
        return Qt::NoItemFlags;
    return cellsOf(stepOf(index)).flags(line, index.column(), baseFlags(line));
}

// StepItemDelegate picks and limits a cell's editor by this. A recording's cells and stale indexes
// get a default range.
StepsModel::EditorRange StepsModel::editorRange(const QModelIndex& index) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid) || isRecording()
        || !holdsStep(stepOf(index)))
        return {};
    return cellsOf(stepOf(index)).editorRange(lineOf(index), index.column());
}

// Each new step goes on from the one before it (the first from the line's nominal values), so a
// run of new steps all start as the step before the first.
bool StepsModel::insertRows(int row, int count, const QModelIndex& parent)
{
    // A row equal to the step count is allowed and appends. Recordings and too many steps are
    // refused by insertSteps().
    const Test* active = test();
    if (parent.isValid() || count <= 0 || !active || row < 0 || row > active->stepCount())
        return false;
    return insertSteps(row, std::vector<ManualStep>(static_cast<size_t>(count),
                                                    newStepAt(*active, row, nominalValuesOf(*project))));
}

// Steps are addressed by quint16, so a test holds at most 65535: with 65530 present, 5 more are
// accepted and 6 refused. The new steps are stored in the given order and without results, even
// when they are copies of steps that had some.
bool StepsModel::insertSteps(int row, const std::vector<ManualStep>& steps)
{
    Test* active = test();
    if (!active || isRecording() || steps.empty() || row < 0 || row > active->stepCount()
        || active->stepCount() + steps.size() > std::numeric_limits<quint16>::max())
        return false;
    beginInsertRows(QModelIndex(), row, row + static_cast<int>(steps.size()) - 1);
    for (size_t i = 0; i < steps.size(); ++i) {
        ManualStep copy = steps[i];
        copy.clearResults();
        active->insertStep(static_cast<quint16>(row + static_cast<int>(i)), copy);
        // The identity goes in at the same place as the step. Left to renumber(), it would be
        // added at the end and every later step would take its neighbour's identity.
        identities.insert(identities.begin() + row + static_cast<int>(i), nextIdentity++);
    }
    // Must come before endInsertRows(), since the views then ask for parents, which are found
    // through the renewed map.
    renumber();
    endInsertRows();
    // The steps after the new ones have other numbers, and the one that now follows a new step
    // has lost its records.
    stepsChangedFrom(row + static_cast<int>(steps.size()));
    emit edited();
    return true;
}

bool StepsModel::removeRows(int row, int count, const QModelIndex& parent)
{
    Test* active = test();
    if (parent.isValid() || !active || isRecording() || count <= 0 || row < 0 || row + count > active->stepCount())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    // From the last to the first, so that the rows still to be removed keep their numbers: for row
    // 2 and count 3 the steps 4, 3 and 2 go.
    for (int i = row + count - 1; i >= row; --i)
        active->removeStep(static_cast<quint16>(i));
    identities.erase(identities.begin() + row, identities.begin() + row + count);
    renumber();
    endRemoveRows();
    stepsChangedFrom(row);
    emit edited();
    return true;
}

// As usual in Qt, destinationChild is the row the steps land in front of, counted before the move.
// A destination inside the block or directly at either edge would move nothing and is refused.
bool StepsModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                          const QModelIndex& destinationParent, int destinationChild)
{
    Test* active = test();
    // A recording counts as 0 steps here, so the range check below refuses any move in it.
    const int steps = active && !isRecording() ? active->stepCount() : 0;
    if (sourceParent.isValid() || destinationParent.isValid() || count <= 0 || sourceRow < 0
        || sourceRow + count > steps || destinationChild < 0 || destinationChild > steps
        || (destinationChild >= sourceRow && destinationChild <= sourceRow + count))
        return false;
    // The step at position p afterwards is the one at order[p] before.
    std::vector<int> order(static_cast<size_t>(steps));
    std::iota(order.begin(), order.end(), 0);
    const auto first = order.begin() + sourceRow;
    const auto last = first + count;
    // Of 5 steps, moving 3 and 4 in front of 1 gives the order 0 3 4 1 2. Moving 1 and 2 down in
    // front of 4 gives 0 3 1 2 4.
    if (destinationChild < sourceRow)
        std::rotate(order.begin() + destinationChild, first, last);
    else
        std::rotate(first, last, order.begin() + destinationChild);
    // Asked before the test is touched, so that a refusal leaves everything as it was.
    if (!beginMoveRows(sourceParent, sourceRow, sourceRow + count - 1, destinationParent, destinationChild))
        return false;
    active->reorderSteps(order);
    // The identities go through the same order as the steps, so each step keeps its own and its
    // lines stay with it: with the order 0 3 1 2 4, place 1 receives the identity that was at 3.
    std::vector<quintptr> moved(identities.size());
    for (size_t p = 0; p < order.size(); ++p)
        moved[p] = identities[static_cast<size_t>(order[p])];
    identities = std::move(moved);
    renumber();
    endMoveRows();
    // Numbers and records change from the first place the move touched.
    stepsChangedFrom(std::min(sourceRow, destinationChild));
    emit edited();
    return true;
}
