#pragma once

#include "ui/project/projectsnapshotcommand.h"

#include <QObject>
#include <QUndoStack>

#include <functional>
#include <vector>

class Project;

// Undo and redo of the edits of the tests list, the step tables and the project's settings. The
// window reports each edit once it is in the project; undoing or redoing one puts the project's
// tests and settings back as they were, with the test that was edited active and the steps that
// were selected then, and asks the window to show them again.
//
// A run is not an edit: its results stay through undo and redo wherever the values they were
// made on are back (the states kept take them where their bases hold, model/resultbasis), and
// nowhere else; the results of the runs before it are not brought back, as a run replaces them.
class EditHistory : public QObject {
    Q_OBJECT

public:
    explicit EditHistory(Project* project, QObject* parent = nullptr);

    QUndoStack* stack() { return &undoStack; }

    // The debounce time the window reads the contact with: kept states take a run's results,
    // and an undone or redone state keeps its results, where they hold on it.
    void setResultDebounce(double seconds) { resultDebounce = seconds; }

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

    // A Named edit is being made (a dialog of it may still be open).
    bool editing() const { return !editName.isEmpty(); }

    // The project has just been edited; an edit that changed nothing is not kept.
    void record();
    // The project was replaced: the history starts again from the project as it is.
    void restart();
    // A run of the test at testIndex has stored its results: every state kept takes them where
    // they hold, and the project as it is now is where the next edit starts.
    void keepRun(int testIndex);
    // Another test became the active one without an edit: an edit made in it next is undone
    // with it active, not the test active at the edit before.
    void activeTestChanged();
    // Results went without an edit (a recording was rewritten): the next edit starts from the
    // project as it is.
    void resultsLeft();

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
    double resultDebounce = 0.0;
    QUndoStack undoStack;
    ProjectSnapshotCommand::Snapshot current;
    std::function<std::vector<int>()> selectionSource;
    // Set while a Named edit is made.
    QString editName;
    std::vector<int> selectionBefore;
    qint32 activeBefore = -1;
};
