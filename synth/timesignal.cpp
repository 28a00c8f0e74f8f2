/*
 * Turns a time characteristic test into a fixed list of coded entries. prepare builds and checks
 * the list before handing it to begin, and stepOf turns an entry's code back into the step to
 * play, working from the signal's own copy of the test.
 */
#include "synth/timesignal.h"

TimeSignal::TimeSignal(const TimeCharacteristic& test, const ProjectSettings& settings, const ModuleLayout& modules)
    : CodedStepSignal(settings, modules), mTest(test)
{
    mTest.results.clear();
}

ManualStep TimeSignal::stepOf(qint32 code) const
{
    switch (TimePointEntry::role(code)) {
    case TimePointEntry::Role::Fault: return mTest.faultStep(TimePointEntry::point(code));
    case TimePointEntry::Role::Pause: return mTest.pauseStep();
    // Pre-fault leaves the switch for the return below, which also serves a code whose role has no
    // case.
    case TimePointEntry::Role::Prefault: break;
    }
    return mTest.prefaultStep();
}

SignalSource::Entry TimeSignal::entryOf(TimePointEntry::Role role, int point) const
{
    const qint32 code = TimePointEntry::code(role, point);
    const ManualStep step = stepOf(code);
    Entry entry{code, ManualRun::stepSamples(step)};
    entry.endsOnContact = step.endsOnContact();
    entry.contactState = true;
    return entry;
}

std::optional<SynthError> TimeSignal::prepare()
{
    mEntries.clear();
    const QString problem = mTest.problem();
    if (!problem.isEmpty())
        return SynthError{SynthError::Kind::Runtime, problem};
    std::vector<Entry> entries;
    for (int point = 0; point < mTest.pointCount(); ++point) {
        // Two points give six entries with a pre-fault time, four without.
        if (mTest.prefaultSeconds > 0.0)
            entries.push_back(entryOf(TimePointEntry::Role::Prefault, point));
        entries.push_back(entryOf(TimePointEntry::Role::Fault, point));
        entries.push_back(entryOf(TimePointEntry::Role::Pause, point));
    }
    std::vector<ManualStep> steps;
    // Steps are rebuilt from the entries' codes, so the check covers what stepOf returns for them.
    for (const Entry& entry : entries)
        steps.push_back(stepOf(entry.stepIndex));
    if (auto error = checkSteps(steps))
        return error;
    begin(std::move(entries));
    return std::nullopt;
}
