/*
 * Undoes and redoes an edit by copying a whole saved state over the project's tests, settings,
 * test object and active index, so no kind of edit needs an inverse of its own. Results of a later
 * run are written into both saved states, so that stepping through the history does not lose them.
 */
#include "ui/project/projectsnapshotcommand.h"

#include <utility>

ProjectSnapshotCommand::Snapshot ProjectSnapshotCommand::Snapshot::of(const Project& project)
{
    // The empty braces leave the step selection unset, since the project does not hold it.
    return Snapshot{project.tests, project.settings, project.testObject, project.activeTestIndex, {}};
}

void ProjectSnapshotCommand::Snapshot::applyTo(Project& project) const
{
    project.tests = tests;
    project.settings = settings;
    project.testObject = testObject;
    project.activeTestIndex = activeTestIndex;
}

void ProjectSnapshotCommand::Snapshot::takeResultsOf(const Test& ran, const ResultContext& context)
{
    for (Test& test : tests) {
        // Matched by identity, not by index: the test may stand in another row of this state or be
        // absent from it.
        if (test.identity() == ran.identity())
            test.takeResultsOf(ran, settings, context);
    }
}

void ProjectSnapshotCommand::takeResultsOf(const Test& ran, const ResultContext& context)
{
    before.takeResultsOf(ran, context);
    after.takeResultsOf(ran, context);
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
