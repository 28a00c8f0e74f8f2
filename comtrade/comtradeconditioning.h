#pragma once

#include "model/project.h"
#include "synth/modulelayout.h"
#include "synth/signalsource.h"
#include "synth/syntherror.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class ComtradeRecording;
class LagrangeResampler;

// Recorded channels into output signals: scaled to output volts, differentiated where the
// sensor differentiates, checked against the output's range, resampled to the modules' rate,
// inverted where the sensor inverts. Everything up to the range check works on the recording
// before anything plays; the resampling, the inversion and the DAC words follow block by block
// while the recording plays, so what a run holds is the recording at its own rate, never at
// the modules'.

// One output's recorded channel, conditioned up to the resampling.
struct RecordedOutput {
    qint32 channel = 0;         // DAC channel on its module
    bool recorded = false;      // a channel of the recording plays on it; otherwise it plays 0 V
    std::vector<double> values; // output volts at the recording's rate
    bool invert = false;
};

// Appends the output on DAC channel `channel`: the recorded channel named channelName, or
// silence when the recording has none of that name. Returns false when the output is refused;
// ok turns false when its values leave ±limit, and error is set when the recording cannot be
// conditioned at all (a data line without the channel, a derivative of no data).
bool addComtradeSignal(std::vector<RecordedOutput>& outputs, qint32 channel, const QString& channelName,
                       const ComtradeRecording& recording, double scale, double limit, bool& ok,
                       bool differentiate, bool invert, QString* error);

// The signal of a COMTRADE test: its recording as one entry, factor output samples per recorded
// sample (ceil(output rate / recording rate)), with step index 0.
class ComtradeSignalSource : public SignalSource {
public:
    ComtradeSignalSource(const ComtradeSignal& signal, const ProjectSettings& settings, const ModuleLayout& modules);
    ~ComtradeSignalSource() override;

    // Opens and checks the recording and conditions the chosen channel of every output (the R,
    // S and T voltages only with the slave): the run's message when it cannot be played.
    std::optional<SynthError> prepare();

    void render(std::size_t entry, qint64 from, int count, double* master, double* slave) override;

private:
    ComtradeSignal mSignal;
    ProjectSettings mSettings;
    ModuleLayout mModules;
    std::vector<RecordedOutput> mMasterOutputs; // by ascending channel
    std::vector<RecordedOutput> mSlaveOutputs;
    qint64 mRecordedSamples = 0;
    qint64 mOutputSamples = 0;
    std::unique_ptr<LagrangeResampler> mResampler;
    std::vector<const double*> mInputs;
    std::vector<double*> mTargets;
    std::vector<std::size_t> mStrides;
};
