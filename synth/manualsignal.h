#pragma once

#include "model/project.h"
#include "synth/manualrun.h"
#include "synth/modulelayout.h"
#include "synth/signalsource.h"
#include "synth/syntherror.h"

#include <optional>
#include <vector>

// The signal of a manual test: its played steps back to back, each its exact number of
// samples, drawn from the run's synthesizers as the blocks are made. Outside a run it gives a
// test's waveform the same way.
// The DAC channels of the ten signals on each module as the layout has them, ascending: the
// channels a signal of steps feeds.
void assignChannels(const ModuleLayout& modules, std::vector<int>& master, std::vector<int>& slave);

class ManualSignal : public SignalSource {
public:
    ManualSignal(const Test& test, const ProjectSettings& settings, const ModuleLayout& modules);

    // Sets every played step up once on a copy of the synthesizers and makes every check of
    // the run before anything is drawn, so that a step that would fail stops the run before
    // its first sample plays: the first error in step order, or none. The entries then list
    // the played steps.
    std::optional<SynthError> prepare();

    void render(std::size_t entry, qint64 from, int count, double* master, double* slave) override;

    // The synthesizers the blocks are drawn from, as the last block left them.
    const ManualRun& run() const { return mRun; }

private:
    std::vector<ManualStep> mSteps;
    ProjectSettings mSettings;
    ModuleLayout mModules;
    ManualRun mRun;
};
