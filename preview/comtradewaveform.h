#pragma once

#include "comtrade/comtraderecording.h"
#include "preview/tracepoints.h"

#include <QString>

#include <atomic>
#include <optional>
#include <vector>

// The analog channels of a COMTRADE recording as a picture needs them: every channel over the
// whole recording in primary values (secondary values times the channel's ratio), reduced to
// the points of a given number of buckets, and any stretch of it again in as much detail as
// asked. The recording is read by the run's reader (missing values bridged, the samples timed by
// the rates or the time stamps); of it only the reduced copy stays, and a stretch reads the
// recording again, of its samples only those in the stretch.
class ComtradeWaveform {
public:
    using Channel = ComtradeRecording::Channel;

    explicit ComtradeWaveform(const QString& configPath);

    // Reads the recording and reduces every analog channel; false when it cannot be read
    // (problem() says why) or when cancelled.
    bool build(int buckets, const std::atomic<bool>& cancel);

    // Why the recording cannot be shown: the run's message for it; empty when it can.
    const QString& problem() const { return mProblem; }
    // What opening the recording found at the last build.
    const ComtradeRecording::Outcome& outcome() const { return mOutcome; }
    const std::vector<Channel>& channels() const { return mChannels; }
    double duration() const { return mDuration; }
    // Of the whole recording, one per analog channel in file order.
    const std::vector<TracePoints>& overview() const { return mOverview; }

    // The points of [from, to) seconds in `buckets` buckets, the recording read again; none
    // when cancelled or no longer readable.
    std::optional<std::vector<TracePoints>> stretch(double from, double to, int buckets,
                                                    const std::atomic<bool>& cancel) const;

    // The memory the waveform keeps, in bytes.
    std::size_t keptBytes() const;

private:
    struct Reading {
        ComtradeRecording::Outcome outcome;
        std::vector<Channel> channels;
        double duration = 0.0;
        std::optional<std::vector<TracePoints>> traces;
    };

    // [from, to) of the recording; to below from stands for the whole recording.
    static Reading read(const QString& configPath, double from, double to, int buckets,
                        const std::atomic<bool>& cancel);

    QString mConfigPath;
    QString mProblem;
    ComtradeRecording::Outcome mOutcome;
    std::vector<Channel> mChannels;
    double mDuration = 0.0;
    std::vector<TracePoints> mOverview;
};
