/*
 * Swaps the project's whole test list and active index for the copy taken before or after an edit.
 * The done flag tells which of the two is in place, and so whether redo() has to act and which
 * selection is shown.
 */
#include "ui/projectsnapshotcommand.h"

#include <utility>

ProjectSnapshotCommand::Snapshot ProjectSnapshotCommand::Snapshot::of(const Project& project)
{
    return Snapshot{project.tests, project.activeTestIndex, {}};
}

void ProjectSnapshotCommand::Snapshot::applyTo(Project& project) const
{
    project.tests = tests;
    project.activeTestIndex = activeTestIndex;
}

ProjectSnapshotCommand::ProjectSnapshotCommand(Project* project, Snapshot before, Snapshot after,
                                               const QString& text)
    : QUndoCommand(text), project(project), before(std::move(before)), after(std::move(after))
{
}

void ProjectSnapshotCommand::undo()
{
    before.applyTo(*project);
    done = false;
}

void ProjectSnapshotCommand::redo()
{
    if (done)
        return;
    after.applyTo(*project);
    done = true;
}
