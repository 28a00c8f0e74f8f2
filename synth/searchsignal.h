#pragma once

#include "model/project.h"
#include "synth/codedstepsignal.h"
#include "synth/modulelayout.h"
#include "synth/syntherror.h"

#include <optional>

// The signal of a pickup search, decided as it plays. It lists what plays while the contact
// says nothing: the levels of the ramp one after another (in pulse mode each after the
// pre-fault state), every level an entry that ends on a trip. When the engine reports that a
// level tripped (contactChanged), the entries after it become the way back, level by level down
// from the one below it, each ending on a reset; when one of those resets, nothing more
// follows and the run ends. The engine knows none of this: it plays entries, ends them on the
// contact and passes the change on. Each entry's stepIndex is its SearchEntry code, so that its
// records say what it played.
class SearchSignal : public CodedStepSignal {
public:
    SearchSignal(const PickupSearch& search, const ProjectSettings& settings, const ModuleLayout& modules);

    // Refuses a search that cannot play (PickupSearch::problem) and sets the pre-fault step and
    // the ramp's first and last levels up once on a trial copy of the synthesizers with every
    // check of a manual step; the levels between lie within them. The entries then list the ramp.
    std::optional<SynthError> prepare();

    bool contactChanged(std::size_t changed, std::size_t kept) override;

    ManualStep stepOf(qint32 code) const override;

private:
    Entry entryOf(SearchEntry::Role role, int level) const;

    PickupSearch mSearch;
};
