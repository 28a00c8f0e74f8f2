/*
 * Keeps undo and redo as pairs of project snapshots. `current` holds the project as last recorded
 * or refreshed; record() compares the project with it and, on a difference, pushes a command with
 * the state before and the state after. A Named object alive at that moment supplies the name, the
 * selection and the active test of the state before. A change made to the project outside record()
 * has to refresh `current`, or the undo of the next edit would take that change back as well.
 */
#include "ui/project/edithistory.h"

#include "engine/resultreading.h"
#include "model/project.h"

#include <utility>

EditHistory::EditHistory(Project* project, QObject* parent)
    : QObject(parent), project(project), current(ProjectSnapshotCommand::Snapshot::of(*project))
{
}

void EditHistory::setSelectionSource(std::function<std::vector<int>()> source)
{
    selectionSource = std::move(source);
}

std::vector<int> EditHistory::selection() const
{
    return selectionSource ? selectionSource() : std::vector<int>();
}

EditHistory::Named::Named(EditHistory& edited, const QString& name) : history(edited)
{
    // The selection and the active test are read here, so the object has to be made before the
    // edit touches either.
    history.editName = name;
    history.selectionBefore = history.selection();
    history.activeBefore = history.project->activeTestIndex;
}

EditHistory::Named::~Named()
{
    history.editName.clear();
    history.selectionBefore.clear();
}

void EditHistory::record()
{
    ProjectSnapshotCommand::Snapshot now = ProjectSnapshotCommand::Snapshot::of(*project);
    if (now.sameEdits(current))
        return;
    now.selectedSteps = selection();
    ProjectSnapshotCommand::Snapshot before = std::move(current);
    // An edit of a value leaves the selection where it was. A named edit may make another test
    // active (a test added): its undo shows the one active when it began.
    before.selectedSteps = editName.isEmpty() ? now.selectedSteps : selectionBefore;
    if (!editName.isEmpty())
        before.activeTestIndex = activeBefore;
    const QString name = editName.isEmpty() ? tr("изменение") : editName;
    // Copied, not moved, as `now` still has to go into the command. push() calls the command's
    // redo() at once, with the edit already in the project.
    current = now;
    undoStack.push(new ProjectSnapshotCommand(project, std::move(before), std::move(now), name));
}

void EditHistory::restart()
{
    undoStack.clear();
    current = ProjectSnapshotCommand::Snapshot::of(*project);
}

void EditHistory::keepRun(int testIndex)
{
    if (testIndex >= 0 && testIndex < static_cast<int>(project->tests.size())) {
        const Test& ran = project->tests[static_cast<size_t>(testIndex)];
        const ResultContext context = resultContextReadWith(resultDebounce);
        // count() covers undone commands too, so states reachable only by redo take the results as
        // well.
        for (int i = 0; i < undoStack.count(); ++i) {
            // The stack hands out its commands read-only; they are ours, and only their kept
            // states change, never what they undo.
            auto* command = static_cast<ProjectSnapshotCommand*>(const_cast<QUndoCommand*>(undoStack.command(i)));
            command->takeResultsOf(ran, context);
        }
    }
    current = ProjectSnapshotCommand::Snapshot::of(*project);
}

void EditHistory::activeTestChanged()
{
    if (editName.isEmpty())
        current.activeTestIndex = project->activeTestIndex;
}

void EditHistory::resultsLeft()
{
    current = ProjectSnapshotCommand::Snapshot::of(*project);
}

void EditHistory::undo()
{
    if (undoStack.canUndo())
        restore(true);
}

void EditHistory::redo()
{
    if (undoStack.canRedo())
        restore(false);
}

QString EditHistory::undoText() const
{
    return undoStack.canUndo() ? tr("Отменить: %1").arg(undoStack.undoText()) : tr("Отменить");
}

QString EditHistory::redoText() const
{
    return undoStack.canRedo() ? tr("Повторить: %1").arg(undoStack.redoText()) : tr("Повторить");
}

void EditHistory::restore(bool undoing)
{
    // index() is the command redo would run next: at index 2, undo concerns command 1 and redo
    // command 2. It is read first because undo() and redo() move it.
    const int index = undoing ? undoStack.index() - 1 : undoStack.index();
    const auto* command = static_cast<const ProjectSnapshotCommand*>(undoStack.command(index));
    if (undoing)
        undoStack.undo();
    else
        undoStack.redo();
    // A recording rewritten since the state was kept leaves the results made of it.
    project->keepResultsThatHold(resultContextReadWith(resultDebounce));
    // Taken after the results are sorted out, so the next record() compares with the restored
    // project.
    current = ProjectSnapshotCommand::Snapshot::of(*project);
    emit restored(command->shownSelection());
}
