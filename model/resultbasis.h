#pragma once

#include "model/outputsignal.h"
#include "model/pickupsearch.h"
#include "model/timecharacteristic.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Test;
struct ComtradeSignal;
struct ManualStep;
struct ProjectSettings;

// The files of a COMTRADE recording as they are on disk: a rewritten file has another size or
// modification time. A file that cannot be found has size -1.
struct RecordingStamp {
    qint64 configSize = -1;
    qint64 configModified = 0; // milliseconds since the epoch, UTC
    qint64 dataSize = -1;
    qint64 dataModified = 0;

    static RecordingStamp ofFiles(const QString& configPath, const QString& dataPath);

    bool operator==(const RecordingStamp& other) const;
    bool operator!=(const RecordingStamp& other) const { return !(*this == other); }
};

// What a run's results are read against besides the project: the debounce time of the block
// contact ("BlockStateIgnoreTime"), and the recording's files as they are now.
struct ResultContext {
    double debounceSeconds = 0.03;
    // The results were read in this context: a run's, or one a project file says. False for
    // results read from a file that does not say how they were read: they are taken as read in
    // this one, and a file written again does not claim it either.
    bool known = true;
    // The stamp of the files of the recording named by its configuration file; without it the
    // files are not looked at.
    std::function<RecordingStamp(const QByteArray& configFileName)> recordingStamp;

    RecordingStamp stampOf(const QByteArray& configFileName) const;
};

// What the results of one step of a manual test (its records, verdict, end and played length,
// the mark of a run that ended in it), or those of a COMTRADE test, were made of. They hold
// while their basis is what the test and the settings make now; any other change leaves them.
//
// A step's basis:
// - what the step plays (ManualStep::playsLike);
// - what the step it follows plays: the nearest earlier step that plays (a step that does not
//   play changes nothing), or the outputs at rest before the first. The device answers the
//   change from that step into this one, and a smooth step ramps from its values;
// - where the oscillators stand as it begins: they run on from step to step, so the durations
//   and frequencies of the earlier steps count as far as they move them (a step of whole
//   cycles leaves them where they were). An earlier step that ends on the contact ends where
//   the contact made it, so its own values, those of the step it follows and where it began
//   count as well;
// - for every output one of those steps plays (some RMS value other than 0), its coefficient,
//   its sensor type (which also decides the inversion) and its 1:10 output;
// - the debounce time.
// What the assessment expects is not part of it: the verdict follows the records and the
// assessment as they are.
// A pickup search's basis: everything it plays (PickupSearch::playsLike: the ramped signals, the
// levels and their times, the way back, the pulses, the other signals' values), the settings of
// every output it plays and the debounce time.
// A recording's basis: its file, the channel chosen per output, its files' size and
// modification time, the settings of the outputs that play a channel, and the debounce time.
class ResultBasis {
public:
    // The bases of all steps of a manual test, in step order, in one pass over them.
    static std::vector<ResultBasis> ofSteps(const Test& test, const ProjectSettings& settings,
                                            const ResultContext& context);
    static ResultBasis ofSearch(const PickupSearch& search, const ProjectSettings& settings,
                                const ResultContext& context);
    // A time characteristic's basis: everything it plays (TimeCharacteristic::playsLike), the
    // settings of every output it plays and the debounce time.
    static ResultBasis ofTimeCharacteristic(const TimeCharacteristic& test, const ProjectSettings& settings,
                                            const ResultContext& context);
    static ResultBasis ofRecording(const ComtradeSignal& signal, const ProjectSettings& settings,
                                   const ResultContext& context);

    // A step plays when it is used and lasts at least one sample at 48000 samples per second,
    // as a run counts it.
    static bool plays(const ManualStep& step);

    double debounceSeconds() const { return mDebounce; }
    const RecordingStamp& recordingStamp() const { return mFiles; }
    // ResultContext::known of the context it was taken in; not compared.
    bool known() const { return mKnown; }

    bool operator==(const ResultBasis& other) const;
    bool operator!=(const ResultBasis& other) const { return !(*this == other); }

private:
    struct OutputSetting {
        OutputSignal signal;
        float coefficient;
        bool outDiv;
        qint32 sensorType;

        bool operator==(const OutputSetting& other) const;
    };
    void addOutputSetting(OutputSignal signal, const ProjectSettings& settings);

    bool recording = false;
    // A search's definition, its assessment and results left out.
    std::optional<PickupSearch> search;
    std::optional<TimeCharacteristic> timeCharacteristic;
    // The step, then the step it follows. What the steps before those leave to it: where the
    // oscillators stand, and a digest (SHA-1) of what decided where the last contact end before
    // it came (the values of that step and of the one it follows, and where it began).
    std::vector<ManualStep> chain;
    QByteArray before;
    QByteArray fileName;
    std::vector<QByteArray> channels;
    // The stretch of the recording that played.
    std::optional<double> playFrom;
    std::optional<double> playTo;
    RecordingStamp mFiles;
    std::vector<OutputSetting> outputs;
    double mDebounce = 0.0;
    bool mKnown = true;
};
