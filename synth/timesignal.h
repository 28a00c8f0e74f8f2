#pragma once

#include "model/project.h"
#include "synth/codedstepsignal.h"
#include "synth/modulelayout.h"
#include "synth/syntherror.h"

#include <optional>

// The signal of a time characteristic test: for each point its pre-fault state (when it has a
// time), its fault ending on the trip with the point's limit, and the pause that lets the stage
// reset. The list is fixed before the run: the engine ends each fault on the contact as it ends
// a manual step that does. Each entry's stepIndex is its TimePointEntry code, so that its
// records say which point they belong to.
class TimeSignal : public CodedStepSignal {
public:
    TimeSignal(const TimeCharacteristic& test, const ProjectSettings& settings, const ModuleLayout& modules);

    // Refuses a test that cannot play (TimeCharacteristic::problem), and sets the pre-fault
    // state, the pause and every fault up once on a trial copy of the synthesizers with every
    // check of a manual step, in the order they play.
    std::optional<SynthError> prepare();

    ManualStep stepOf(qint32 code) const override;

private:
    Entry entryOf(TimePointEntry::Role role, int point) const;

    TimeCharacteristic mTest;
};
