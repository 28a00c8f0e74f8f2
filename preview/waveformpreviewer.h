#pragma once

#include "comtrade/comtradeoddities.h"
#include "comtrade/comtraderecording.h"
#include "model/project.h"
#include "preview/waveformplot.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>

class ComtradeWaveform;
class ManualWaveform;

// Makes the waveform picture of a test away from the GUI thread: the whole test first, then,
// as the user zooms in, the stretch in view in more detail. A newer request makes an older one
// moot: it is cancelled, and what it would still deliver is dropped. The picture shown stays
// until its successor is ready, so the window never waits and never goes blank.
class WaveformPreviewer : public QObject {
    Q_OBJECT

public:
    // The whole test is reduced to this many buckets at least; a wider view asks for more.
    static constexpr int kOverviewBuckets = 2048;

    explicit WaveformPreviewer(QObject* parent = nullptr);
    ~WaveformPreviewer() override;

    // The test is copied before this returns.
    void showManual(const Test& test);
    // The recording is read anew; its channels chosen in the signal are highlighted. Its names
    // are read in `encoding`, or without one in the code page that finds the chosen ones.
    void showRecording(const ComtradeSignal& signal, std::optional<ComtradeEncoding> encoding = std::nullopt);
    // Another choice of channels for the recording shown, without reading it again.
    void updateChosen(const ComtradeSignal& signal);
    void showMessage(const QString& message);

    // The stretch in view and its width in points; detail is made for it unless the whole
    // test's copy already holds every sample there.
    void setWindow(double from, double to, int buckets);
    void setTraceVisible(int trace, bool visible);
    // The memory a recording read whole for its picture may take (ComtradeWaveform's default
    // until set); a larger one shows a message instead. For the next recording shown.
    void setMemoryLimit(qint64 bytes) { mMemoryLimit = bytes; }

    const WaveformPlot& plot() const { return mPlot; }
    // What reading the recording shown found; none until a recording is shown.
    const std::optional<ComtradeRecording::Outcome>& recordingOutcome() const { return mRecordingOutcome; }
    // What the samples' times of the recording shown tell (ComtradeWaveform::timeOddities).
    const std::vector<ComtradeOddity>& recordingOddities() const { return mRecordingOddities; }
    bool isBusy() const { return mBusy > 0; }
    // Blocks until no job is left and what they made is taken in; for tests and benchmarks.
    void waitForDone();

signals:
    // A new test or recording is shown: lanes, traces and duration may all have changed.
    void plotReplaced();
    // Detail arrived, or a signal was shown or hidden.
    void plotUpdated();
    void busyChanged(bool busy);

private:
    void cancelAll();
    void beginJob();
    void finishJob();
    int overviewBuckets() const;

    QThreadPool mPool;
    WaveformPlot mPlot;
    std::shared_ptr<const ManualWaveform> mManual;
    std::shared_ptr<const ComtradeWaveform> mRecording;
    std::optional<ComtradeRecording::Outcome> mRecordingOutcome;
    std::vector<ComtradeOddity> mRecordingOddities;
    // Bumped by every request; a result of an older one is dropped.
    quint64 mGeneration = 0;
    quint64 mDetailGeneration = 0;
    std::shared_ptr<std::atomic<bool>> mCancelShow;
    std::shared_ptr<std::atomic<bool>> mCancelDetail;
    int mBusy = 0;
    int mViewBuckets = kOverviewBuckets;
    qint64 mMemoryLimit;
};
