/*
 * Presents one manual step as a Qt table and leaves the meaning of its cells to the rules object.
 * An edit first records the cells and the step, then lets the rules change the step, drops results
 * and a fault description that no longer match, and announces the cells that differ. When the
 * number of harmonics changes, the rules call back into the model so that rows are inserted or
 * removed between Qt's begin and end calls.
 */
#include "ui/steps/manualmodel.h"

#include <algorithm>

// The model and its rules hold the same step pointer, so the model sees what the rules change.
// Neither owns the step, which must outlive both.
ManualModel::ManualModel(int index, ManualStep* manualStep, int maxVisible, bool stepFinished, bool interrupted)
    : step(manualStep),
      rules(index, manualStep, maxVisible, stepFinished, interrupted)
{
}

ManualModel::EditorRange ManualModel::editorRange(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return rules.editorRange(index.row(), index.column());
}

// A table has no children: a valid parent has no rows or columns under it.
int ManualModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rules.lineCount();
}

int ManualModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ManualModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    return rules.data(index.row(), index.column(), role);
}

bool ManualModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const int row = index.row();
    const int column = index.column();
    // Taken before anything changes, and for the whole table, because one edit can alter other
    // cells: expecting a trip also makes the time and tolerance cells editable.
    const std::vector<StepCells::Cell> before = rules.cells(QAbstractTableModel::flags(index));
    const ManualStep played = *step;
    if (rules.isHarmonicsCount(row, column) && role == Qt::EditRole) {
        rules.setHarmonicsCount(value, *this);
        // Harmonics play only in stepped steps.
        if (step->harmonicsCount != 0)
            setData(this->index(0, ColumnChange), 0, Qt::EditRole);
        emit editCompleted(true);
    } else if (!rules.setData(row, column, value, role)) {
        return false;
    }
    // Both clean-ups come before the comparison of cells, so that cleared results are among the
    // changes reported.
    rules.dropResultsIfReplayed(played);
    rules.keepFaultIfItHolds(played);
    reportChangedCells(before);
    emit editCompleted(false);
    return true;
}

void ManualModel::reportChangedCells(const std::vector<StepCells::Cell>& before)
{
    const std::vector<StepCells::Cell> after = rules.cells(QAbstractTableModel::flags(index(0, 0)));
    for (const StepCells::ChangedRun& run : StepCells::changedRuns(before, after))
        emit dataChanged(index(run.line, run.first), index(run.line, run.last));
}

QVariant ManualModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= kColumnCount)
        return QVariant();
    return StepCells::header(section);
}

Qt::ItemFlags ManualModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return base;
    return rules.flags(index.row(), index.column(), base);
}
