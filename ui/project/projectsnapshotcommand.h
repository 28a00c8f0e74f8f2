#pragma once

#include "model/project.h"

#include <QUndoCommand>

#include <vector>

// One edit of the tests list, a step table, the project's settings or its test object as the
// tests, the settings and the test object were before and after it. Whole tests are kept, results included, so undoing the
// removal of a test brings its results back with it.
class ProjectSnapshotCommand : public QUndoCommand {
public:
    struct Snapshot {
        std::vector<Test> tests;
        ProjectSettings settings;
        std::optional<TestObject> testObject;
        qint32 activeTestIndex = -1;
        // The steps of the active test selected in the window; not part of the project.
        std::vector<int> selectedSteps;

        static Snapshot of(const Project& project);
        void applyTo(Project& project) const;
        bool sameEdits(const Snapshot& other) const
        {
            return tests == other.tests && settings == other.settings && testObject == other.testObject;
        }
        // The test `ran` has just been run: its state here takes the run's results where they
        // hold (Test::takeResultsOf).
        void takeResultsOf(const Test& ran, const ResultContext& context);
    };

    // The edit is already in the project: the first redo, which the undo stack makes on push,
    // leaves it as it is.
    ProjectSnapshotCommand(Project* project, Snapshot before, Snapshot after, const QString& text);

    void undo() override;
    void redo() override;

    // The steps selected in the state the last undo or redo put back.
    const std::vector<int>& shownSelection() const { return done ? after.selectedSteps : before.selectedSteps; }
    // Both states take the results of a run of `ran` where they hold.
    void takeResultsOf(const Test& ran, const ResultContext& context);

private:
    Project* project;
    Snapshot before;
    Snapshot after;
    bool done = true;
};
