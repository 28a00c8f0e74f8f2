#include "synth/timesignal.h"

#include "synth/manualsignal.h"

TimeSignal::TimeSignal(const TimeCharacteristic& test, const ProjectSettings& settings, const ModuleLayout& modules)
    : mTest(test), mSettings(settings), mModules(modules)
{
    mTest.results.clear();
    assignChannels(modules, mMasterChannels, mSlaveChannels);
}

ManualStep TimeSignal::stepOf(qint32 code) const
{
    switch (TimePointEntry::role(code)) {
    case TimePointEntry::Role::Fault: return mTest.faultStep(TimePointEntry::point(code));
    case TimePointEntry::Role::Pause: return mTest.pauseStep();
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
        if (mTest.prefaultSeconds > 0.0)
            entries.push_back(entryOf(TimePointEntry::Role::Prefault, point));
        entries.push_back(entryOf(TimePointEntry::Role::Fault, point));
        entries.push_back(entryOf(TimePointEntry::Role::Pause, point));
    }
    ManualRun trial;
    qint64 drawn = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ManualStep step = stepOf(entries[i].stepIndex);
        if (auto error = trial.setStep(step, mSettings, mModules))
            return error;
        if (ManualRun::discardsFirstSample(quint16(i == 0 ? 0 : 1), mSettings)) {
            trial.discardSample();
            ++drawn;
        }
        drawn += ManualRun::stepSamples(step);
        if (auto error = trial.checkStep(step, mSettings, mModules, drawn))
            return error;
        trial.finishStep(step.frequency);
    }
    mEntries = std::move(entries);
    mRun.beginManualRun();
    return std::nullopt;
}

void TimeSignal::render(std::size_t entry, qint64 from, int count, double* master, double* slave)
{
    if (from == 0) {
        mRun.setStep(stepOf(mEntries[entry].stepIndex), mSettings, mModules);
        if (ManualRun::discardsFirstSample(quint16(entry == 0 ? 0 : 1), mSettings))
            mRun.discardSample();
    }
    renderSynths(mRun.masterSynths(), mMasterChannels, master, std::size_t(count));
    renderSynths(mRun.slaveSynths(), mSlaveChannels, slave, std::size_t(count));
}
