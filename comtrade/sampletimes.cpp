/*
 * Tells what time a sample has, from a listed vector or computed from rate segments, and finds the
 * sample for a time. of() chooses the source, at() hides which one it is, and lastAtOrBefore()
 * searches through at(). Only pointers to the times or segments are kept.
 */
#include "comtrade/sampletimes.h"

#include <algorithm>

SampleTimes::SampleTimes(const std::vector<double>* times) : mTimes(times), mCount(qint64(times->size()))
{
}

SampleTimes SampleTimes::of(const ComtradeTimeAxis& axis)
{
    if (axis.listsTimes())
        return SampleTimes(&axis.times());
    SampleTimes times;
    times.mSegments = &axis.timedSegments();
    times.mCount = axis.sampleCount();
    return times;
}

double SampleTimes::at(qint64 i) const
{
    if (mTimes)
        return (*mTimes)[std::size_t(i)];
    const std::vector<ComtradeTimeAxis::TimedSegment>& segments = *mSegments;
    const ComtradeTimeAxis::TimedSegment* s = &segments[mSegment];
    if (i < s->first || i >= s->first + s->count) {
        // Finds the first segment starting after i; the one before it holds i. With starts 0 and
        // 100, sample 100 gives index 1.
        const auto after = std::partition_point(segments.begin(), segments.end(),
                                                [i](const ComtradeTimeAxis::TimedSegment& g) { return g.first <= i; });
        mSegment = std::size_t(after - segments.begin()) - 1;
        s = &segments[mSegment];
    }
    // As the axis lists it: from the segment's start, so that rounding does not add up.
    return s->start + static_cast<double>(i - s->first) * s->interval;
}

qint64 SampleTimes::lastAtOrBefore(double t, qint64 from, double origin) const
{
    // The times rise: the first sample after t, searched by halves.
    qint64 low = from + 1;
    qint64 high = mCount;
    while (low < high) {
        const qint64 middle = low + (high - low) / 2;
        if (at(middle) - origin <= t)
            low = middle + 1;
        else
            high = middle;
    }
    // from itself is never tested, so it is the answer even when its time is past t.
    return low - 1;
}
