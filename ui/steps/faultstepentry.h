#pragma once

#include "model/faultentry.h"
#include "model/stepsignals.h"
#include "ui/dialogs/faultrequest.h"

#include <vector>

class Project;
class QWidget;
class StepsModel;

// «Задать КЗ…» for one manual step: what the dialog is opened with (the fault the step was
// entered as, or one made from the test object's nominal values), what the step would play of
// a fault, and the fault written into the step through the model as one edit. Everything a
// dialog does not decide is here, so that it is tested without one.
class FaultStepEntry {
public:
    FaultStepEntry(StepsModel* model, const Project* project, int step);

    // The row is a step of a manual test.
    bool available() const;
    // What «Задать КЗ…» is offered for: one step of a manual test selected.
    static bool offered(const Project& project, const std::vector<int>& selectedSteps);
    // Its preview asks this entry, which must outlive the dialog it opens.
    FaultRequest request() const;
    // The step's ten signals for the fault, each at the step's resolution, or why it cannot
    // hold them.
    PhasorStep stepFor(const Fault& fault) const;
    FaultPreview preview(const Fault& fault) const;
    // The step takes the fault's signals and its description; false when it cannot hold them
    // (nothing changes then).
    bool apply(const Fault& fault);
    // Asks for the fault (FaultDialog, run through the dialog seam, which refuses one the step
    // cannot hold with its reason) and applies it. False when nothing was entered.
    bool enter(QWidget* parent);

    // Why a fault cannot be played: the signal, its value and the step's limit.
    static QString refusalText(const PhasorStep& step);

private:
    StepsModel* model;
    const Project* project;
    int step;
};
