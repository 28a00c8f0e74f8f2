/*
 * Keeps a snapshot of the project as last recorded or restored and turns a difference in its tests
 * into an undo command.
 */
#include "ui/edithistory.h"

#include "model/project.h"

EditHistory::EditHistory(Project* project, QObject* parent)
    : QObject(parent), project(project), current(ProjectSnapshotCommand::Snapshot::of(*project))
{
}

void EditHistory::record()
{
    ProjectSnapshotCommand::Snapshot now = ProjectSnapshotCommand::Snapshot::of(*project);
    if (now.tests == current.tests)
        return;
    // push() calls the command's redo() at once, when the project already holds the new state.
    undoStack.push(new ProjectSnapshotCommand(project, current, now, tr("Изменение")));
    current = std::move(now);
}

void EditHistory::restart()
{
    undoStack.clear();
    current = ProjectSnapshotCommand::Snapshot::of(*project);
}

void EditHistory::undo()
{
    if (undoStack.canUndo())
        restore(&QUndoStack::undo);
}

void EditHistory::redo()
{
    if (undoStack.canRedo())
        restore(&QUndoStack::redo);
}

void EditHistory::restore(void (QUndoStack::*move)())
{
    (undoStack.*move)();
    // Without this the next record() could take the undo itself for a new edit.
    current = ProjectSnapshotCommand::Snapshot::of(*project);
    emit restored();
}
