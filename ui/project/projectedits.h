#pragma once

#include "ui/steps/stepedits.h"

#include <QObject>

class EditHistory;
class Project;
class QWidget;
class StepTable;
class TestsList;

// The edits of the tests list (TestsList) and of the active test's steps (StepEdits, on the
// step table's model and selection, followed by the list), each kept in the edit history under
// its name. Those that take tests or results away ask the user first (through the dialogs' seam,
// with `questionParent` as the boxes' parent).
class ProjectEdits : public QObject {
    Q_OBJECT

public:
    ProjectEdits(Project* project, EditHistory* history, TestsList* tests, StepTable* steps, QWidget* questionParent,
                 QObject* parent = nullptr);

    void addTest();
    void copyTest();
    void removeSelectedTest();
    void removeAllTests();
    void clearActiveTest();
    void resetActiveResults();

    void addManualStep();
    void addComtradeSignal();
    void copySteps();
    void removeSteps();
    void insertStep();
    void moveStepsUp();
    void moveStepsDown();
    void enterFault();

    // Asks a Yes/No question; true for Yes.
    static bool ask(QWidget* parent, const QString& text);

signals:
    // The active test has just got a signal.
    void signalAdded();

private:
    const Project* project;
    EditHistory* history;
    TestsList* tests;
    StepEdits stepEdits;
    QWidget* questionParent;
};
