#pragma once

#include "model/project.h"
#include "synth/channelsignal.h"
#include "synth/modulelayout.h"
#include "synth/synth.h"
#include "synth/syntherror.h"

#include <QtGlobal>

#include <optional>
#include <vector>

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
    static constexpr double kSampleRate = 48000.0;

    enum class AddResult { Added, OutOfRange, DuplicateChannel };

    ManualRun();

    // Starts a run from silence: fills the sine table and makes fresh synthesizers.
    void beginManualRun();

    // The samples a step plays: its 32-bit duration times 48000, cut toward zero (0 for a
    // duration that is not positive). A step is played when it is used and that is not 0; a
    // step that is not played is never set up, so it changes nothing.
    static qint64 stepSamples(const ManualStep& step);
    static bool isPlayed(const ManualStep& step) { return step.used && stepSamples(step) > 0; }

    // Sets the synthesizers up for a played step (call it for the played steps in their order)
    // and checks the fundamental of every output against its range: the range error names
    // every output over it.
    std::optional<SynthError> setStep(const ManualStep& step, const ProjectSettings& settings, const ModuleLayout& modules);

    // The checks of a step that need no drawing, for a step just set: the modules can play its
    // signals at its frequency, and no sample of the step leaves its output's range (decided
    // with peakWithin, samplesAtStepEnd counted from the start of the run).
    std::optional<SynthError> checkStep(const ManualStep& step, const ProjectSettings& settings,
                                        const ModuleLayout& modules, qint64 samplesAtStepEnd) const;

    // The derivative of the first step's first sample has no predecessor: when the step with
    // index 0 is played and any sensor differentiates, every synthesizer draws one sample that
    // is not played.
    static bool discardsFirstSample(quint16 stepIndex, const ProjectSettings& settings);
    void discardSample();

    // Where drawing a whole step of `frequency` leaves the synthesizers, without drawing it:
    // every ramp at its end (a ramp never outlasts its step). A step at 0 Hz draws nothing.
    void finishStep(double frequency);

    // The peak in output volts a primary RMS value (amperes, volts) is played at, through the
    // output's coefficient (volts per 1000 primary units); a differentiating sensor's gain
    // comes on top of it as the synthesizer draws.
    static double outputPeakVolts(double primaryRms, float coefficient);
    // The RMS in output volts a device wired to the output sees for a sinusoid of that primary
    // RMS at `frequency`: the peak above over √2, times the gain of a differentiating sensor.
    static double outputRmsVolts(double primaryRms, const ProjectSettings& settings, OutputSignal signal,
                                 double frequency);

    // Appends a signal unless its level exceeds the output's limit or its channel is taken.
    static AddResult addChannelSignal(std::vector<ChannelSignal>& list, double amplitude,
                                      double offset, qint32 channel, double limit);

    std::vector<Synth>& masterSynths() { return mMasterSynths; }
    std::vector<Synth>& slaveSynths() { return mSlaveSynths; }
    const std::vector<Synth>& masterSynths() const { return mMasterSynths; }
    const std::vector<Synth>& slaveSynths() const { return mSlaveSynths; }

private:
    std::vector<Synth> mMasterSynths;
    std::vector<Synth> mSlaveSynths;
};
