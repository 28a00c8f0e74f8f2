#pragma once

#include "comtrade/comtradetimeaxis.h"

#include <QtGlobal>

#include <vector>

// The time of each sample of a recording, in seconds from the first: read from a list, or
// computed from the rate segments as the list would hold it (the segment's start + k × its
// interval), so that a long recording played from its rates needs no memory per sample. Copies
// are cheap; what it reads must outlive it. Not for use by two threads at once (it remembers
// the segment it was last asked about).
class SampleTimes {
public:
    SampleTimes() = default;
    explicit SampleTimes(const std::vector<double>* times);
    // The axis's list where it has one, its segments otherwise.
    static SampleTimes of(const ComtradeTimeAxis& axis);

    qint64 count() const { return mCount; }
    double at(qint64 i) const;
    double front() const { return at(0); }
    double back() const { return at(mCount - 1); }
    // The last sample whose time less `origin` is at most t, searched from `from` on; `from`
    // when none is.
    qint64 lastAtOrBefore(double t, qint64 from, double origin = 0.0) const;

private:
    const std::vector<double>* mTimes = nullptr;
    const std::vector<ComtradeTimeAxis::TimedSegment>* mSegments = nullptr;
    qint64 mCount = 0;
    mutable std::size_t mSegment = 0;
};
