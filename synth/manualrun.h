#pragma once

#include "model/project.h"
#include "synth/channelsignal.h"
#include "synth/stepblocksresult.h"
#include "synth/synth.h"

#include <QtGlobal>

#include <vector>

class EngineTransmitter;

// The synthesizers of one manual test run and the set-up of each played step on them. The
// synthesizers carry amplitudes, phases and the frequency from one played step to the next, so
// a smooth step ramps from wherever the previous one stopped: every component, the fundamental
// and each harmonic by its order, from the amplitude it was playing (0 when it was not there).
class ManualRun {
public:
    static constexpr int kMasterSynthCount = 7;
    static constexpr int kSlaveSynthCount = 6;
    // A step plays the first five harmonics of its list.
    static constexpr int kHarmonicsPerStep = 5;
    // The fundamental and, while a smooth step ramps from one set of harmonics to another,
    // both sets.
    static constexpr int kVoicesPerSynth = 1 + 2 * kHarmonicsPerStep;

    enum class AddResult { Added, OutOfRange, DuplicateChannel };

    ManualRun();

    // Starts a run from silence: fills the sine table and makes fresh synthesizers.
    void beginManualRun();

    // A run sets a step up when it is used and its duration is not 0, and then plays
    // stepSamples of it: trunc(1000 × duration) ms cut to whole blocks of 4800 samples (0 for a
    // step shorter than one block).
    static bool isPlayed(const ManualStep& step) { return step.used && step.timeout != 0.0f; }
    static qint64 stepSamples(const ManualStep& step);

    // Sets the synthesizers up for the step, checks the output ranges and generates its DAC
    // blocks. Call it for the played steps only, in their order.
    StepBlocksResult buildManualStep(const ManualStep& step, quint16 stepIndex,
                                     const ProjectSettings& settings, bool withSlave,
                                     int slaveChannelCount, const EngineTransmitter& transmitter);

    // Appends a signal unless its level exceeds the output's limit or its channel is taken.
    static AddResult addChannelSignal(std::vector<ChannelSignal>& list, double amplitude,
                                      double offset, qint32 channel, double limit);

    std::vector<Synth>& masterSynths() { return mMasterSynths; }
    std::vector<Synth>& slaveSynths() { return mSlaveSynths; }

private:
    std::vector<Synth> mMasterSynths;
    std::vector<Synth> mSlaveSynths;
};
