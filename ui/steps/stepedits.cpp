/*
 * Carries out edits on the project's active test: adding, copying, removing, inserting and moving
 * steps, taking a Comtrade signal and entering a fault. The table supplies the selected rows and
 * its model makes the changes to manual steps. Where an edit moves the selection, the new rows are
 * selected before stepsChanged and modified go out.
 */
#include "ui/steps/stepedits.h"

#include "model/project.h"
#include "ui/steps/faultstepentry.h"
#include "ui/steps/stepsmodel.h"
#include "ui/steps/steptable.h"

StepEdits::StepEdits(Project* openProject, StepTable* stepTable, QObject* parent)
    : QObject(parent), project(openProject), steps(stepTable)
{
}

void StepEdits::addManualStep()
{
    if (Test* active = project->activeTest()) {
        steps->model()->insertRows(active->stepCount(), 1);
        // A count of 1 after the insertion means the test had no steps before, so this step
        // settles its kind.
        if (active->stepCount() == 1)
            emit kindChanged();
    }
    emit signalAdded();
    emit modified();
}

void StepEdits::addComtradeSignal()
{
    if (Test* active = project->activeTest()) {
        active->makeComtrade();
        // The type is read back after the call, so kindChanged goes out only if the test is
        // Comtrade now.
        if (active->type() == TestType::Comtrade)
            emit kindChanged();
    }
    emit signalAdded();
    emit modified();
}

void StepEdits::copySelectedSteps()
{
    const std::vector<int> rows = steps->selectedRows();
    if (rows.empty())
        return;
    Test* active = project->activeTest();
    if (active && active->type() == TestType::Manual) {
        for (int row : rows) {
            // Copies go to the end, so the rows still to be copied do not shift: with 5 steps,
            // rows 1 and 3 are copied to 5 and 6.
            if (row < active->stepCount())
                steps->model()->insertSteps(active->stepCount(), {*active->step(static_cast<quint16>(row))});
        }
        steps->selectRows({rows.front()});
        emit stepsChanged();
    }
    emit modified();
}

void StepEdits::removeSelectedSteps()
{
    Test* active = project->activeTest();
    if (active && active->type() == TestType::Comtrade) {
        active->clearComtrade();
        emit kindChanged();
        emit modified();
    }
    const std::vector<int> rows = steps->selectedRows();
    if (rows.empty())
        return;
    active = project->activeTest();
    if (active && active->type() == TestType::Manual) {
        // Goes from the back, as removing a row shifts those below it: with rows 1 and 3, removing
        // 1 first would leave the other step at row 2. This relies on the rows being in ascending
        // order.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (*it >= active->stepCount())
                continue;
            steps->model()->removeRows(*it, 1);
            if (active->stepCount() == 0)
                emit kindChanged();
        }
        // The place of the first step that went is selected again, as after any rebuild.
        steps->selectRows({rows.front()});
        emit stepsChanged();
    }
    emit modified();
}

void StepEdits::insertStepAboveSelected()
{
    Test* active = project->activeTest();
    const std::vector<int> rows = steps->selectedRows();
    if (!StepOrder::offered(active, rows).insertAbove)
        return;
    const int row = StepOrder::insertionRow(rows);
    steps->model()->insertRows(row, 1);
    steps->selectRows({row});
    emit stepsChanged();
    emit modified();
}

void StepEdits::moveSelectedSteps(StepOrder::Direction direction)
{
    Test* active = project->activeTest();
    const std::vector<int> rows = steps->selectedRows();
    if (!active || active->type() != TestType::Manual)
        return;
    if (StepOrder::moved(active->stepCount(), rows, direction).empty())
        return;
    // Each run of selected steps moves past the unselected step beside it, as one block.
    for (const StepOrder::Run& run : StepOrder::runsOf(rows)) {
        const int count = run.last - run.first + 1;
        // The destination is the row the block goes in front of, counted before the move. Rows 2
        // to 3 go up with destination 1, and down with 5: row 4 would be the block's own place,
        // which is no move.
        if (direction == StepOrder::Direction::Up)
            steps->model()->moveRows(QModelIndex(), run.first, count, QModelIndex(), run.first - 1);
        else
            steps->model()->moveRows(QModelIndex(), run.first, count, QModelIndex(), run.last + 2);
    }
    steps->selectRows(StepOrder::rowsAfter(rows, direction));
    emit stepsChanged();
    emit modified();
}

bool StepEdits::faultOffered() const
{
    return FaultStepEntry::offered(*project, steps->selectedRows());
}

void StepEdits::enterFault(QWidget* dialogParent)
{
    if (!faultOffered())
        return;
    // A false result from the entry leaves the project unreported as modified.
    if (FaultStepEntry(steps->model(), project, steps->selectedRows().front()).enter(dialogParent))
        emit modified();
}
