#pragma once

#include "model/project.h"
#include "record/runtimeline.h"
#include "synth/synth.h"

#include <QtGlobal>

#include <array>
#include <memory>
#include <vector>

// The primary values of a manual test's ten signals, in amperes and volts (what the sensors
// measure, before a coefficient turns them into output volts or a sensor differentiates or
// inverts them), drawn by the run's synthesizers as a run plays the test: the played steps
// back to back, each set up on the synthesizers as the run sets it up, smooth steps ramping
// from where the step before left them; a step that ended on the contact in the last run lasts
// as long as it played there.
//
// This is the one place the preview takes the run's synthesis from. A copy is a checkpoint: it
// goes on from where the original stood.
class ManualWaveformSource {
public:
    static constexpr double kSampleRate = 48000.0;

    struct PlayedStep {
        int stepIndex;  // in the test
        qint64 first;   // its first sample from the start of the test
        qint64 samples; // how many it plays
    };

    // The steps lie as the timeline says (RunTimeline::of the same steps).
    ManualWaveformSource(std::shared_ptr<const std::vector<ManualStep>> steps,
                         const std::vector<RunTimeline::Step>& timeline);

    // The steps a run plays, in order, with the samples each takes.
    const std::vector<PlayedStep>& playedSteps() const { return mPlayed; }
    qint64 sampleCount() const { return mSampleCount; }
    // The next sample render draws.
    qint64 position() const { return mPosition; }

    // The next `count` samples (no more than are left) of every signal: out[signalIndex(s)]
    // receives those of signal s.
    void render(qint64 count, const std::array<double*, kOutputSignalCount>& out);

    // Moves on by up to `count` samples without drawing them, as drawing them would, within the
    // played step the position lies in; returns how many it moved, 0 where the synthesizers
    // cannot skip exactly (see Synth::skip).
    qint64 skip(qint64 count);
    // The played step the position lies in; none at the end.
    const PlayedStep* currentStep() const { return mCurrent < mPlayed.size() ? &mPlayed[mCurrent] : nullptr; }

    // The memory a copy of the source holds besides the steps it shares, in bytes.
    std::size_t keptBytes() const;

private:
    // Sets the synthesizers up for the played step the position has reached.
    void enterStep(const PlayedStep& played);
    // Moves the position on by `count` samples of the current step, to its next one at its end.
    void advance(qint64 count);

    std::shared_ptr<const std::vector<ManualStep>> mSteps;
    std::vector<PlayedStep> mPlayed;
    qint64 mSampleCount = 0;
    qint64 mPosition = 0;
    // The played step the position lies in, and whether it has been set up.
    std::size_t mCurrent = 0;
    bool mEntered = false;
    std::array<Synth, kOutputSignalCount> mSynths;
};
