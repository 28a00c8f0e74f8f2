#pragma once

#include "comtrade/comtraderecording.h"
#include "engine/comtradeconditioner.h"
#include "engine/runfailure.h"
#include "model/project.h"
#include "synth/modulelayout.h"
#include "synth/signalsource.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TimeResampler;

// Recorded channels into output signals: scaled to output volts, differentiated where the
// sensor differentiates, checked against the output's range, resampled by time to the modules'
// rate (so that a recording plays in its real duration, whatever its rates), inverted where the
// sensor inverts. Before anything plays, one pass through the files checks every output sample
// against the range (the interpolation between the recorded samples included) and finds the
// derivative's gain; while the recording plays, it is read, conditioned and resampled block by
// block again, so that what a run holds is a few stretches of the recording, never all of it.
class ComtradeSignalSource : public SignalSource {
public:
    // How far the check has gone through the data file, in bytes; false stops it.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    ComtradeSignalSource(const ComtradeSignal& signal, const ProjectSettings& settings, const ModuleLayout& modules);
    ~ComtradeSignalSource() override;

    // Opens and checks the recording and the chosen channel of every output (the R, S and T
    // voltages only with the slave): the run's failure when it cannot be played. A recording
    // none of whose channels is chosen for a played output is refused, and so is one whose
    // output leaves an output's range at a recorded sample or between two. A stop asked for
    // through `progress` ends it early with no failure and no entry (stopped()).
    RunResult prepare(const Progress& progress = Progress());
    bool stopped() const { return mStopped; }
    // What opening the recording found at the last prepare(), whatever refused the run after it.
    const ComtradeRecording::Outcome& recordingOutcome() const { return mRecordingOutcome; }
    // Why the recording stopped playing as it was checked (the file changed or went away while
    // it played); empty while it plays. Safe to ask from another thread than render's.
    QString playFailure() const override;

    void render(std::size_t entry, qint64 from, int count, double* master, double* slave) override;

private:
    // One played output: the recorded channel it plays (or silence) and how.
    struct Output {
        const char* name = "";     // "IA", …
        OutputSignal signal = OutputSignal::CurrentA;
        qint32 channel = 0;        // DAC channel on its module
        bool master = true;
        int recorded = -1;         // its place among the conditioner's outputs; -1: plays 0 V
        QString channelName;
        bool invert = false;
        double limit = 10.0;
    };

    RunResult check(const Progress& progress);
    // The line of the refusal that says what the output's peak was, where, and what would fit.
    QString refusalLine(const Output& output, double peak, double at, bool atSample) const;
    bool restart();

    ComtradeSignal mSignal;
    ProjectSettings mSettings;
    ModuleLayout mModules;
    ComtradeRecording::Outcome mRecordingOutcome;
    ComtradeRecording mRecording;
    std::vector<Output> mOutputs; // master's by ascending channel, then the slave's
    std::vector<ComtradeConditioner::Output> mConditioned;
    std::unique_ptr<ComtradeConditioner> mConditioner;
    std::unique_ptr<TimeResampler> mResampler;
    double mStart = 0.0;
    bool mStopped = false;
    std::vector<const double*> mInputs;
    std::vector<double*> mTargets;
    std::vector<std::size_t> mStrides;
    mutable std::mutex mFailureMutex;
    QString mPlayFailure;
};
