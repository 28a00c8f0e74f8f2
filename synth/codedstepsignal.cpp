/*
 * Rehearses and plays steps in list order. checkSteps works on a local trial and leaves mRun
 * untouched; begin then resets mRun, and render sets each entry up at its sample 0 and draws on
 * from there, so blocks must be asked for in playing order.
 */
#include "synth/codedstepsignal.h"

#include "synth/manualsignal.h"

CodedStepSignal::CodedStepSignal(const ProjectSettings& settings, const ModuleLayout& modules)
    : mSettings(settings), mModules(modules)
{
    assignChannels(modules, mMasterChannels, mSlaveChannels);
}

std::optional<SynthError> CodedStepSignal::checkSteps(const std::vector<ManualStep>& steps) const
{
    ManualRun trial;
    qint64 drawn = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const ManualStep& step = steps[i];
        if (auto error = trial.setStep(step, mSettings, mModules))
            return error;
        // Only zero or not zero matters here; casting i itself would wrap 65536 to 0 and discard a
        // second sample.
        if (ManualRun::discardsFirstSample(quint16(i == 0 ? 0 : 1), mSettings)) {
            trial.discardSample();
            ++drawn;
        }
        drawn += ManualRun::stepSamples(step);
        if (auto error = trial.checkStep(step, mSettings, mModules, drawn))
            return error;
        trial.finishStep(step.frequency);
    }
    return std::nullopt;
}

void CodedStepSignal::begin(std::vector<Entry> entries)
{
    mEntries = std::move(entries);
    mRun.beginManualRun();
}

void CodedStepSignal::render(std::size_t entry, qint64 from, int count, double* master, double* slave)
{
    // Later blocks of an entry go on from the synthesizers' present state; setting the step up
    // again would restart its ramps.
    if (from == 0) {
        mRun.setStep(stepOf(mEntries[entry].stepIndex), mSettings, mModules);
        if (ManualRun::discardsFirstSample(quint16(entry == 0 ? 0 : 1), mSettings))
            mRun.discardSample();
    }
    renderSynths(mRun.masterSynths(), mMasterChannels, master, std::size_t(count));
    renderSynths(mRun.slaveSynths(), mSlaveChannels, slave, std::size_t(count));
}
