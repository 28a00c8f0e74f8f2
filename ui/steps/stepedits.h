#pragma once

#include "ui/steps/steporder.h"

#include <QObject>

class Project;
class QWidget;
class StepTable;

// The edits of the active test's steps that the step actions make: a manual step or a COMTRADE
// signal added, the selected steps copied, removed, moved, a step inserted above them, a fault
// entered into the selected step. Every one
// goes through the step table's model and leaves the steps it names selected. Whoever shows the
// list of tests hears what an edit changed of the active test's row.
class StepEdits : public QObject {
    Q_OBJECT

public:
    // The steps are the step table's: its model and its selection.
    StepEdits(Project* project, StepTable* steps, QObject* parent = nullptr);

    // A step with the default values at the end of the active test, which becomes a manual test
    // if it was none.
    void addManualStep();
    // The active test, if it was none, becomes a COMTRADE test.
    void addComtradeSignal();
    // Copies of the selected steps at the end of the test; the first selected step stays selected.
    void copySelectedSteps();
    // The selected steps go, or the recording of a COMTRADE test, selected or not; the place of
    // the first step that went is selected again.
    void removeSelectedSteps();
    // A new step goes above the first selected one and is selected.
    void insertStepAboveSelected();
    // Moved steps stay selected.
    void moveSelectedSteps(StepOrder::Direction direction);
    // «Задать КЗ…»: offered for one selected step of a manual test (FaultStepEntry), whose
    // dialog opens on `dialogParent`.
    bool faultOffered() const;
    void enterFault(QWidget* dialogParent);

signals:
    // The active test became another kind (its first step, a recording, its last step or its
    // recording gone): the list's rows are rebuilt.
    void kindChanged();
    // A signal was added: the active test is shown again with the actions it now offers.
    void signalAdded();
    // The steps of the active test changed within its kind: its row's cells follow.
    void stepsChanged();
    // The project was changed.
    void modified();

private:
    Project* project;
    StepTable* steps;
};
