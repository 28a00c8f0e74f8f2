/*
 * Plays a test's steps in two passes. prepare() rehearses them on a local run and, only if each
 * played step passes, publishes the entries and resets mRun; render() then repeats the set-up on
 * mRun and draws. Both must discard the same first sample, or the played signal would be one
 * sample off the checked one.
 */
#include "synth/manualsignal.h"

#include "hardware/signalassignment.h"

#include <algorithm>
#include <cmath>

ManualSignal::ManualSignal(const Test& test, const ProjectSettings& settings, const ModuleLayout& modules)
    : mSettings(settings), mModules(modules)
{
    for (quint16 i = 0; i < test.stepCount(); ++i)
        mSteps.push_back(*test.step(i));
    assignChannels(modules, mMasterChannels, mSlaveChannels);
}

// Appends without clearing, so both lists must come in empty; the slave's stays empty when the
// slave takes no part.
void assignChannels(const ModuleLayout& modules, std::vector<int>& master, std::vector<int>& slave)
{
    for (const SignalAssignment& row : kSignalAssignments) {
        if (row.module == Module::Master)
            master.push_back(row.dacChannel(modules.slaveChannels));
        else if (modules.withSlave)
            slave.push_back(row.dacChannel(modules.slaveChannels));
    }
    std::sort(master.begin(), master.end());
    std::sort(slave.begin(), slave.end());
}

std::optional<SynthError> ManualSignal::prepare()
{
    mEntries.clear();
    std::vector<Entry> entries;
    ManualRun trial;
    qint64 drawn = 0;
    for (std::size_t i = 0; i < mSteps.size(); ++i) {
        const ManualStep& step = mSteps[i];
        if (!ManualRun::isPlayed(step))
            continue;
        if (auto error = trial.setStep(step, mSettings, mModules))
            return error;
        // The index in the test counts, not the place in the run: when step 0 is not played,
        // nothing is discarded.
        if (ManualRun::discardsFirstSample(quint16(i), mSettings)) {
            trial.discardSample();
            ++drawn;
        }
        const qint64 samples = ManualRun::stepSamples(step);
        // The discarded sample counts as well: a first step of 0.7 s ends at 33599 + 1 = 33600
        // when a sensor differentiates.
        drawn += samples;
        if (auto error = trial.checkStep(step, mSettings, mModules, drawn))
            return error;
        // The next step's ramps start from where this one's end, so the trial has to be brought
        // there without drawing.
        trial.finishStep(step.frequency);
        Entry entry{qint32(i), samples};
        if (step.endsOnContact()) {
            entry.endsOnContact = true;
            entry.contactState = step.expectedChange == ExpectedChange::Trip;
            // Rounded to the nearest sample, where step lengths are cut: 479.99999 gives 480.
            entry.delaySamples = qint64(std::llround(step.triggerDelay * ManualRun::kSampleRate));
        }
        entries.push_back(entry);
    }
    mEntries = std::move(entries);
    mRun.beginManualRun();
    return std::nullopt;
}

void ManualSignal::render(std::size_t entry, qint64 from, int count, double* master, double* slave)
{
    const quint16 index = quint16(mEntries[entry].stepIndex);
    const ManualStep& step = mSteps[index];
    if (from == 0) {
        mRun.setStep(step, mSettings, mModules);
        if (ManualRun::discardsFirstSample(index, mSettings))
            mRun.discardSample();
    }
    // A step at 0 Hz plays 0 V, and its synthesizers stand still.
    const bool silent = step.frequency == 0.0f;
    const auto draw = [&](std::vector<Synth>& synths, const std::vector<int>& channels, double* out) {
        // finishStep() passes over 0 Hz steps in the same way, so the trial and the played run
        // both keep their ramps where they were.
        if (silent) {
            std::fill(out, out + std::size_t(count) * channels.size(), 0.0);
            return;
        }
        renderSynths(synths, channels, out, std::size_t(count));
    };
    draw(mRun.masterSynths(), mMasterChannels, master);
    draw(mRun.slaveSynths(), mSlaveChannels, slave);
}
