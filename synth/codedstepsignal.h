#pragma once

#include "model/project.h"
#include "synth/manualrun.h"
#include "synth/modulelayout.h"
#include "synth/signalsource.h"
#include "synth/syntherror.h"

#include <optional>
#include <vector>

// A signal made of manual steps a test derives as it plays (a pickup search's levels, a time
// characteristic's points): each entry's stepIndex is a code the test reads back into the step
// it plays (stepOf), so that its records say what played. The steps play on one set of
// synthesizers carried from entry to entry, as a manual test's do.
class CodedStepSignal : public SignalSource {
public:
    // The step an entry of this source plays.
    virtual ManualStep stepOf(qint32 code) const = 0;

    void render(std::size_t entry, qint64 from, int count, double* master, double* slave) override;

protected:
    CodedStepSignal(const ProjectSettings& settings, const ModuleLayout& modules);

    // Sets the steps up once, in the order they play, on a trial copy of the synthesizers with
    // every check of a manual step; the first error stops it.
    std::optional<SynthError> checkSteps(const std::vector<ManualStep>& steps) const;
    // Takes the entries and starts the synthesizers from silence.
    void begin(std::vector<Entry> entries);

    ProjectSettings mSettings;
    ModuleLayout mModules;

private:
    ManualRun mRun;
};
