#pragma once

#include "comtrade/comtraderecording.h"
#include "model/project.h"
#include "synth/modulelayout.h"
#include "synth/signalsource.h"
#include "synth/syntherror.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class TimeResampler;

// Recorded channels into output signals: scaled to output volts, differentiated where the
// sensor differentiates, checked against the output's range, resampled by time to the modules'
// rate (so that a recording plays in its real duration, whatever its rates), inverted where the
// sensor inverts. Everything up to the range check works on the recording before anything plays;
// the resampling, the inversion and the DAC words follow block by block while the recording
// plays, so what a run holds is the recording at its own rates, never at the modules'.

// One output's recorded channel, conditioned up to the resampling.
struct RecordedOutput {
    qint32 channel = 0;         // DAC channel on its module
    bool recorded = false;      // a channel of the recording plays on it; otherwise it plays 0 V
    std::vector<double> values; // output volts, one per recorded sample
    bool invert = false;
};

// Appends the output on DAC channel `channel`: the recorded channel named channelName of a
// recording opened with status Ok, or silence when the recording has none of that name. Returns
// false when the output is refused; ok turns false when its values leave ±limit, and error is
// set when the recording cannot be conditioned at all (unusable data, a derivative of no data).
bool addComtradeSignal(std::vector<RecordedOutput>& outputs, qint32 channel, const QString& channelName,
                       const ComtradeRecording& recording, double scale, double limit, bool& ok,
                       bool differentiate, bool invert, QString* error);

// The signal of a COMTRADE test: its recording as one entry with step index 0, as many output
// samples as cover the recording's duration at the master's rate.
class ComtradeSignalSource : public SignalSource {
public:
    ComtradeSignalSource(const ComtradeSignal& signal, const ProjectSettings& settings, const ModuleLayout& modules);
    ~ComtradeSignalSource() override;

    // Opens and checks the recording and conditions the chosen channel of every output (the R,
    // S and T voltages only with the slave): the run's message when it cannot be played. A
    // recording none of whose channels is chosen for a played output is refused.
    std::optional<SynthError> prepare();
    // What opening the recording found at the last prepare(), whatever refused the run after it.
    const ComtradeRecording::Outcome& recordingOutcome() const { return mRecordingOutcome; }

    void render(std::size_t entry, qint64 from, int count, double* master, double* slave) override;

private:
    ComtradeSignal mSignal;
    ProjectSettings mSettings;
    ModuleLayout mModules;
    ComtradeRecording::Outcome mRecordingOutcome;
    std::vector<RecordedOutput> mMasterOutputs; // by ascending channel
    std::vector<RecordedOutput> mSlaveOutputs;
    std::unique_ptr<TimeResampler> mResampler;
    std::vector<const double*> mInputs;
    std::vector<double*> mTargets;
    std::vector<std::size_t> mStrides;
};
