#pragma once

#include "ui/projectsnapshotcommand.h"

#include <QObject>
#include <QUndoStack>

#include <functional>
#include <vector>

class Project;

// Undo and redo of the edits of the tests list and the step tables. The window reports each
// edit once it is in the project; undoing or redoing one puts the project's tests back as they
// were, with the steps that were selected then, and asks the window to show them again.
class EditHistory : public QObject {
    Q_OBJECT

public:
    explicit EditHistory(Project* project, QObject* parent = nullptr);

    QUndoStack* stack() { return &undoStack; }

    // Where the window's selected steps are read (rows of the step table, ascending).
    void setSelectionSource(std::function<std::vector<int>()> source);

    // Names the edit made while it lives, as its undo and redo read ("вставка воздействия");
    // the selection it starts from is what its undo shows again. Edits made without one are
    // named "изменение".
    class Named {
    public:
        Named(EditHistory& history, const QString& name);
        ~Named();
        Named(const Named&) = delete;
        Named& operator=(const Named&) = delete;

    private:
        EditHistory& history;
    };

    // The project has just been edited; an edit that changed nothing is not kept.
    void record();
    // The project was replaced or a run wrote its results: what came before cannot be restored
    // without losing them, so the history starts again from the project as it is.
    void restart();

    void undo();
    void redo();

    // The texts of the undo and redo actions, naming the edit they would undo or redo.
    QString undoText() const;
    QString redoText() const;

signals:
    // The project's tests were put back by undo or redo; these steps of the active test were
    // selected then.
    void restored(const std::vector<int>& selectedSteps);

private:
    void restore(bool undoing);
    std::vector<int> selection() const;

    Project* project;
    QUndoStack undoStack;
    ProjectSnapshotCommand::Snapshot current;
    std::function<std::vector<int>()> selectionSource;
    // Set while a Named edit is made.
    QString editName;
    std::vector<int> selectionBefore;
};
