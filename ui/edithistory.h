#pragma once

#include "ui/projectsnapshotcommand.h"

#include <QObject>
#include <QUndoStack>

class Project;

// Undo and redo of the edits of the tests list and the step tables. The window reports each
// edit once it is in the project; undoing or redoing one puts the project's tests back as they
// were and asks the window to show them again.
class EditHistory : public QObject {
    Q_OBJECT

public:
    explicit EditHistory(Project* project, QObject* parent = nullptr);

    QUndoStack* stack() { return &undoStack; }

    // The project has just been edited; an edit that changed nothing is not kept.
    void record();
    // The project was replaced or a run wrote its results: what came before cannot be restored
    // without losing them, so the history starts again from the project as it is.
    void restart();

    void undo();
    void redo();

signals:
    // The project's tests were put back by undo or redo.
    void restored();

private:
    void restore(void (QUndoStack::*move)());

    Project* project;
    QUndoStack undoStack;
    ProjectSnapshotCommand::Snapshot current;
};
