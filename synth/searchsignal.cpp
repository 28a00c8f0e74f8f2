/*
 * Builds the play list of a pickup search and rewrites its tail when the contact changes. The
 * entries carry only codes and lengths; stepOf works the manual step out again from the code, so
 * an entry and what is played for it come from the same settings. prepare must succeed first, as
 * contactChanged turns down any index outside the list.
 */
#include "synth/searchsignal.h"

#include <algorithm>
#include <cmath>

SearchSignal::SearchSignal(const PickupSearch& search, const ProjectSettings& settings, const ModuleLayout& modules)
    : CodedStepSignal(settings, modules), mSearch(search)
{
    mSearch.results = SearchResults();
}

// The level counts only for Ramp and Back; a pre-fault code gives the same step whatever its
// level.
ManualStep SearchSignal::stepOf(qint32 code) const
{
    const int level = SearchEntry::level(code);
    switch (SearchEntry::role(code)) {
    case SearchEntry::Role::Ramp: return mSearch.levelStep(mSearch.level(level), false);
    case SearchEntry::Role::Back: return mSearch.levelStep(mSearch.level(level), true);
    case SearchEntry::Role::Prefault: break;
    }
    return mSearch.prefaultStep();
}

SignalSource::Entry SearchSignal::entryOf(SearchEntry::Role role, int level) const
{
    const qint32 code = SearchEntry::code(role, level);
    const ManualStep step = stepOf(code);
    Entry entry{code, ManualRun::stepSamples(step)};
    entry.endsOnContact = step.endsOnContact();
    entry.contactState = step.expectedChange == ExpectedChange::Trip;
    entry.turnsAfter = true;
    return entry;
}

std::optional<SynthError> SearchSignal::prepare()
{
    // Cleared before the checks, so a refused search leaves no entries from an earlier call.
    mEntries.clear();
    const QString problem = mSearch.problem();
    if (!problem.isEmpty())
        return SynthError{SynthError::Kind::Runtime, problem};
    const bool prefault = mSearch.prefaultSeconds > 0.0;
    std::vector<ManualStep> trialSteps;
    if (prefault)
        trialSteps.push_back(mSearch.prefaultStep());
    trialSteps.push_back(stepOf(SearchEntry::code(SearchEntry::Role::Ramp, 0)));
    trialSteps.push_back(stepOf(SearchEntry::code(SearchEntry::Role::Ramp, mSearch.levelCount() - 1)));
    if (auto error = checkSteps(trialSteps))
        return error;
    std::vector<Entry> entries;
    if (prefault && !mSearch.pulse)
        entries.push_back(entryOf(SearchEntry::Role::Prefault, 0));
    // Three levels give pre-fault, 0, 1, 2 in a plain ramp, but pre-fault, 0, pre-fault, 1,
    // pre-fault, 2 in pulse mode.
    for (int level = 0; level < mSearch.levelCount(); ++level) {
        if (mSearch.pulse)
            entries.push_back(entryOf(SearchEntry::Role::Prefault, level));
        entries.push_back(entryOf(SearchEntry::Role::Ramp, level));
    }
    begin(std::move(entries));
    return std::nullopt;
}

bool SearchSignal::contactChanged(std::size_t changed, std::size_t kept)
{
    // Without this check, a kept beyond the end would make resize below append default entries.
    if (changed >= mEntries.size() || kept >= mEntries.size())
        return false;
    const qint32 code = mEntries[changed].stepIndex;
    mEntries.resize(kept + 1);
    if (SearchEntry::role(code) == SearchEntry::Role::Ramp && mSearch.findDropOff) {
        // A trip at level 3 appends levels 2, 1, 0; a trip at level 0 appends nothing, so the run
        // ends with kept.
        for (int level = SearchEntry::level(code) - 1; level >= 0; --level)
            mEntries.push_back(entryOf(SearchEntry::Role::Back, level));
    }
    return true;
}
