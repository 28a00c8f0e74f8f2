#pragma once

#include "preview/tracepoints.h"

#include <QtGlobal>

// Reduces a signal to what a picture of it needs: the stretch [from, to) is cut into buckets of
// equal length, and of the samples in each bucket only the lowest and the highest are kept, each
// at its own time, in time order. A bucket with one sample keeps it; where the buckets are as
// many as the samples, every sample is kept. Memory is two points per bucket, whatever the
// number of samples fed.
class MinMaxDecimator {
public:
    MinMaxDecimator(double from, double to, int buckets);

    // Samples in ascending time; those outside the stretch are left out.
    void add(double time, double value);
    void add(const double* times, const double* values, qint64 count);
    // Samples that lie evenly at `rate` per second: sample i at i / rate. Fed in ascending
    // index, not mixed with the other form.
    void addEvenly(const double* values, qint64 count, qint64 firstIndex, double rate);

    // The points, the last bucket closed.
    TracePoints finish();

private:
    // The bucket of a time inside the stretch.
    int bucketOf(double time) const;
    double bucketEnd(int bucket) const;
    void closeBucket();
    void enter(int bucket, double time, double value);

    double mFrom;
    double mTo;
    int mBuckets;
    double mBucketLength;
    int mBucket = -1;
    double mMinTime = 0.0;
    double mMinValue = 0.0;
    double mMaxTime = 0.0;
    double mMaxValue = 0.0;
    // Samples at an even rate: the first index of the next bucket, and the open bucket's lowest
    // and highest sample by index (their times are formed when the bucket closes).
    qint64 mNextBucketIndex = 0;
    qint64 mMinIndex = -1;
    qint64 mMaxIndex = -1;
    double mRate = 0.0;
    TracePoints mPoints;
};
