#pragma once

#include "comtrade/comtradeoddities.h"
#include "comtrade/comtraderecording.h"
#include "preview/tracepoints.h"

#include <QString>
#include <QStringList>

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

    // The memory a preview may take for the recording it reads whole, unless its previewer
    // says otherwise: a recording that needs more is not read, and says so.
    static constexpr qint64 kDefaultMemoryLimit = sizeof(void*) >= 8 ? qint64(2) << 30 : qint64(512) << 20;

    // The names are read in `encoding`; without one, in the code page that finds the most of
    // the `chosen` names (a choice made in another code page than the guess).
    explicit ComtradeWaveform(const QString& configPath, qint64 memoryLimit = kDefaultMemoryLimit,
                              std::optional<ComtradeEncoding> encoding = std::nullopt,
                              const QStringList& chosen = QStringList());

    // Reads the recording and reduces every analog channel; false when it cannot be read
    // (problem() says why) or when cancelled. A recording larger than the memory limit, memory
    // running out and any failure of the reader are problems, never the end of the program.
    bool build(int buckets, const std::atomic<bool>& cancel);

    // Why the recording cannot be shown: the run's message for it, or that it does not fit the
    // memory the preview may take; empty when it can.
    const QString& problem() const { return mProblem; }
    // What opening the recording found at the last build.
    const ComtradeRecording::Outcome& outcome() const { return mOutcome; }
    const std::vector<Channel>& channels() const { return mChannels; }
    // What the samples' times show of the recording (gaps in the stamps, a recording sampled
    // too slowly), once built; the configuration's own oddities are the reader's to tell.
    const std::vector<ComtradeOddity>& timeOddities() const { return mTimeOddities; }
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
        QString problem;
        std::vector<Channel> channels;
        std::vector<ComtradeOddity> timeOddities;
        std::optional<ComtradeEncoding> encoding;
        double duration = 0.0;
        std::optional<std::vector<TracePoints>> traces;
    };

    // [from, to) of the recording; to below from stands for the whole recording.
    Reading read(double from, double to, int buckets, const std::atomic<bool>& cancel) const;
    // read() with every failure it throws turned into the reading's problem.
    Reading guardedRead(double from, double to, int buckets, const std::atomic<bool>& cancel) const;

    QString mConfigPath;
    qint64 mMemoryLimit;
    std::optional<ComtradeEncoding> mEncoding;
    QStringList mChosen;
    QString mProblem;
    ComtradeRecording::Outcome mOutcome;
    std::vector<Channel> mChannels;
    std::vector<ComtradeOddity> mTimeOddities;
    double mDuration = 0.0;
    std::vector<TracePoints> mOverview;
};
