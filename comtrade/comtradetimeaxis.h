#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

class ComtradeRecord;

// When each sample of a recording was taken, in seconds from the first. Rate segments time the
// samples where the configuration gives usable rates: the samples of a segment lie 1/rate
// apart, and the first sample of the next segment comes 1/rate after the last of this one, so
// a segment of n samples lasts n/rate. Otherwise the data file's time stamps, scaled by the
// time multiplier, time them.
class ComtradeTimeAxis {
public:
    enum class Source { None, Rates, Timestamps };

    struct Segment {
        double rate;
        qint64 first; // index of its first sample, from 0
        qint64 count;
    };

    ComtradeTimeAxis() = default;

    // Samples closer than this (a rate above 1 GHz) are no recording that can be played: the
    // interpolation between them would lose every digit.
    static constexpr double kShortestInterval = 1e-9;

    // The first `sampleCount` samples timed by the record's rates; segments of no samples (an
    // endsamp repeated or lower than the one before) are skipped. Empty with `error` set for a
    // rate above 1 GHz or a duration beyond any count.
    // table false: the times are not listed (times() is empty) but computed where asked
    // (SampleTimes), so that the axis takes no memory for each sample.
    static ComtradeTimeAxis fromRates(const ComtradeRecord& record, qint64 sampleCount, QString* error,
                                      bool table = true);
    // Time stamps in microseconds (NaN where missing) times the multiplier (1 when 0). Empty
    // with `error` set when a stamp is missing or does not come at least 1 ns after the one
    // before; 32-bit stamps that wrap around are unwrapped.
    static ComtradeTimeAxis fromTimestamps(const std::vector<double>& stamps, double multiplier,
                                           QString* error);
    // The segments of the record's rates that time `sampleCount` samples.
    static std::vector<Segment> segments(const ComtradeRecord& record, qint64 sampleCount);

    Source source() const { return mSource; }
    // Each sample's time, unless the axis was made without its table.
    const std::vector<double>& times() const { return mTimes; }
    bool listsTimes() const { return mTabled; }
    qint64 sampleCount() const { return mCount; }
    // The rate segments that time the samples (Source::Rates), each with its first sample's time.
    struct TimedSegment {
        qint64 first;
        qint64 count;
        double start;
        double interval;
    };
    const std::vector<TimedSegment>& timedSegments() const { return mSegments; }
    // From the first sample to the end of the last sample's interval.
    double duration() const { return mDuration; }
    // One rate for every sample: the samples lie evenly, 1/rate() apart.
    bool isUniform() const { return mUniformRate > 0.0; }
    double uniformRate() const { return mUniformRate; }

    // Samples at outputRate that cover the duration; 0 when there are none or the duration
    // gives no usable count.
    qint64 outputCount(double outputRate) const;

private:
    Source mSource = Source::None;
    std::vector<double> mTimes;
    std::vector<TimedSegment> mSegments;
    qint64 mCount = 0;
    bool mTabled = true;
    double mDuration = 0.0;
    double mUniformRate = 0.0;
};
