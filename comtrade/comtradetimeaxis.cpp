/*
 * Works out when the samples of a recording were taken, from the record's rate segments or from
 * time stamps. Both builders fill a local axis only after their checks pass, so a failure sets the
 * error text and returns an axis with source None and no samples. The resulting duration is what
 * outputCount converts into a number of output samples.
 */
#include "comtrade/comtradetimeaxis.h"

#include "comtrade/comtraderecord.h"

#include <cmath>
#include <limits>

namespace {

// 2^32, the span of an unsigned 32-bit counter.
constexpr double kStampWrap = 4294967296.0;

} // namespace

// Each end sample is clipped to sampleCount. With ends 100, 100, 250 and 200 samples, the result
// is 0 to 99 and 100 to 199; the repeated end adds nothing. Samples beyond the last end stay
// untimed.
std::vector<ComtradeTimeAxis::Segment> ComtradeTimeAxis::segments(const ComtradeRecord& record,
                                                                  qint64 sampleCount)
{
    std::vector<Segment> result;
    qint64 first = 0;
    for (int i = 0; i < record.ratesCount() && first < sampleCount; ++i) {
        const qint64 last = qMin<qint64>(record.lastSample(i), sampleCount);
        if (last <= first)
            continue;
        result.push_back({record.sampleRate(i), first, last - first});
        first = last;
    }
    return result;
}

ComtradeTimeAxis ComtradeTimeAxis::fromRates(const ComtradeRecord& record, qint64 sampleCount, QString* error,
                                             bool table)
{
    ComtradeTimeAxis axis;
    const std::vector<Segment> parts = segments(record, sampleCount);
    qint64 timed = 0;
    double duration = 0.0;
    for (const Segment& s : parts) {
        // Written as a negated comparison so that a NaN rate fails too. A rate of 0 passes with an
        // infinite interval and is caught by the duration check below.
        if (!(1.0 / s.rate >= kShortestInterval)) {
            *error = QStringLiteral("the sample rate %1 Hz is above 1 GHz").arg(s.rate);
            return axis;
        }
        timed += s.count;
        duration += static_cast<double>(s.count) / s.rate;
    }
    if (!std::isfinite(duration)) {
        *error = QStringLiteral("the sample rates give no finite duration");
        return axis;
    }
    axis.mSource = Source::Rates;
    axis.mCount = timed;
    axis.mTabled = table;
    // The segments follow one another from sample 0, so the sum of their counts covers every index
    // written below.
    if (table)
        axis.mTimes.resize(static_cast<size_t>(timed));
    double start = 0.0;
    bool uniform = true;
    for (const Segment& s : parts) {
        const double interval = 1.0 / s.rate;
        axis.mSegments.push_back({s.first, s.count, start, interval});
        // Each sample's time from the segment's start, so that rounding does not add up.
        for (qint64 k = 0; table && k < s.count; ++k)
            axis.mTimes[static_cast<size_t>(s.first + k)] = start + static_cast<double>(k) * interval;
        // 100 samples at 1000 Hz put the next segment's start at 0.1 s.
        start += static_cast<double>(s.count) * interval;
        uniform = uniform && s.rate == parts.front().rate;
    }
    axis.mDuration = start;
    axis.mUniformRate = uniform && !parts.empty() ? parts.front().rate : 0.0;
    return axis;
}

ComtradeTimeAxis ComtradeTimeAxis::fromTimestamps(const std::vector<double>& stamps, double multiplier,
                                                  QString* error)
{
    ComtradeTimeAxis axis;
    // Stamps are in microseconds, the axis in seconds; a zero, negative or NaN multiplier counts
    // as 1.
    const double scale = (multiplier > 0.0 ? multiplier : 1.0) * 1e-6;
    std::vector<double> times(stamps.size());
    double unwrap = 0.0;
    for (size_t s = 0; s < stamps.size(); ++s) {
        if (!std::isfinite(stamps[s])) {
            *error = QStringLiteral("the time stamp of sample %1 is missing").arg(s + 1);
            return axis;
        }
        // A drop of more than half the span is taken as a wrap: 4294967290 followed by 4 adds 2^32
        // and gives a step of 10. A smaller drop is left alone and fails the order check.
        if (s > 0 && stamps[s] + unwrap < stamps[s - 1] + unwrap - kStampWrap / 2)
            unwrap += kStampWrap;
        times[s] = (stamps[s] + unwrap - stamps[0]) * scale;
        if (s > 0 && !(times[s] > times[s - 1])) {
            *error = QStringLiteral("the time stamp of sample %1 does not come after the one before").arg(s + 1);
            return axis;
        }
        if (s > 0 && !(times[s] - times[s - 1] >= kShortestInterval && std::isfinite(times[s]))) {
            *error = QStringLiteral("the time stamp of sample %1 lies less than 1 ns after the one before").arg(s + 1);
            return axis;
        }
    }
    axis.mSource = Source::Timestamps;
    axis.mTimes = std::move(times);
    axis.mCount = static_cast<qint64>(axis.mTimes.size());
    const size_t n = axis.mTimes.size();
    // The last sample lasts as long as the one before it.
    const double last = n > 1 ? axis.mTimes[n - 1] - axis.mTimes[n - 2] : 0.0;
    // A single stamp gives a duration of 0, for which outputCount still returns one sample.
    axis.mDuration = n > 0 ? axis.mTimes[n - 1] + last : 0.0;
    return axis;
}

qint64 ComtradeTimeAxis::outputCount(double outputRate) const
{
    if (mCount == 0 || !std::isfinite(outputRate) || outputRate <= 0.0)
        return 0;
    const double count = std::round(mDuration * outputRate);
    // The limit keeps the conversion to qint64 in range.
    if (!std::isfinite(count) || count > static_cast<double>(std::numeric_limits<qint64>::max() / 2))
        return 0;
    return qMax<qint64>(1, static_cast<qint64>(count));
}
