/*
 * Takes samples one at a time and holds a single open bucket, mBucket, with its running lowest and
 * highest; a sample that belongs to another bucket closes it, which appends one or two points to
 * mPoints. add() looks up the bucket of each time, while addEvenly() works out the index where the
 * next bucket starts and compares indices until then. The open bucket outlives a call, so a signal
 * can be fed in blocks. finish() comes last, since the open bucket's points reach mPoints only
 * when it closes.
 */
#include "preview/minmaxdecimator.h"

#include <algorithm>
#include <cmath>
#include <limits>

double TracePoints::peak() const
{
    double largest = 0.0;
    for (double v : values)
        largest = std::max(largest, std::fabs(v));
    return largest;
}

MinMaxDecimator::MinMaxDecimator(double from, double to, int buckets)
    : mFrom(from), mTo(to), mBuckets(std::max(1, buckets)), mBucketLength((to - from) / std::max(1, buckets))
{
    mPoints.times.reserve(2 * std::size_t(mBuckets));
    mPoints.values.reserve(2 * std::size_t(mBuckets));
}

int MinMaxDecimator::bucketOf(double time) const
{
    int bucket = mBucketLength > 0.0 ? std::clamp(int((time - mFrom) / mBucketLength), 0, mBuckets - 1) : 0;
    // Placed by the same bucket ends that close the buckets, whatever the division rounded.
    while (bucket > 0 && time < bucketEnd(bucket - 1))
        --bucket;
    while (bucket < mBuckets - 1 && time >= bucketEnd(bucket))
        ++bucket;
    return bucket;
}

double MinMaxDecimator::bucketEnd(int bucket) const
{
    // The last bucket ends at mTo itself, not at a rounded sum. From 0 to 1 in 4 buckets, bucket 1
    // ends at 0.5 and bucket 3 at exactly 1.
    return bucket + 1 >= mBuckets ? mTo : mFrom + double(bucket + 1) * mBucketLength;
}

void MinMaxDecimator::closeBucket()
{
    if (mBucket < 0)
        return;
    // Only addEvenly() sets the indices; after add() they are -1 and the times already stand.
    if (mMinIndex >= 0) {
        mMinTime = double(mMinIndex) / mRate;
        mMaxTime = double(mMaxIndex) / mRate;
    }
    // A bucket of one sample, or of equal values, has both extremes at one time and gives one
    // point.
    if (mMinTime == mMaxTime) {
        mPoints.append(mMinTime, mMinValue);
    } else if (mMinTime < mMaxTime) {
        mPoints.append(mMinTime, mMinValue);
        mPoints.append(mMaxTime, mMaxValue);
    } else {
        mPoints.append(mMaxTime, mMaxValue);
        mPoints.append(mMinTime, mMinValue);
    }
    mBucket = -1;
    mMinIndex = mMaxIndex = -1;
}

void MinMaxDecimator::enter(int bucket, double time, double value)
{
    closeBucket();
    mBucket = bucket;
    mMinTime = mMaxTime = time;
    mMinValue = mMaxValue = value;
}

void MinMaxDecimator::add(double time, double value)
{
    // Negated so that a NaN time is refused as well.
    if (!(time >= mFrom && time < mTo))
        return;
    const int bucket = bucketOf(time);
    if (bucket != mBucket) {
        enter(bucket, time, value);
        return;
    }
    // The first of equal values is kept: a flat stretch is drawn from where it starts.
    if (value < mMinValue) {
        mMinValue = value;
        mMinTime = time;
    }
    if (value > mMaxValue) {
        mMaxValue = value;
        mMaxTime = time;
    }
}

void MinMaxDecimator::add(const double* times, const double* values, qint64 count)
{
    for (qint64 k = 0; k < count; ++k)
        add(times[k], values[k]);
}

void MinMaxDecimator::addEvenly(const double* values, qint64 count, qint64 firstIndex, double rate)
{
    mRate = rate;
    for (qint64 k = 0; k < count; ++k) {
        const qint64 index = firstIndex + k;
        const double value = values[k];
        if (mBucket >= 0 && index < mNextBucketIndex) {
            if (value < mMinValue) {
                mMinValue = value;
                mMinIndex = index;
            }
            if (value > mMaxValue) {
                mMaxValue = value;
                mMaxIndex = index;
            }
            continue;
        }
        const double time = double(index) / rate;
        if (!(time >= mFrom && time < mTo)) {
            // mBucket is -1 after this, so the following samples are checked against the stretch
            // again.
            closeBucket();
            continue;
        }
        const int bucket = bucketOf(time);
        enter(bucket, time, value);
        mMinIndex = mMaxIndex = index;
        // The first sample at or after the bucket's end, as the division by the rate places it.
        const double end = bucketEnd(bucket);
        // Rounding can put this product slightly off, so the loops correct it with the same
        // division that forms the sample times. For an end of 0.5 s at 1000 per second, next is
        // 500: 499 / 1000 still lies before the end.
        qint64 next = std::max(index + 1, qint64(std::ceil(end * rate)));
        while (next - 1 > index && double(next - 1) / rate >= end)
            --next;
        while (double(next) / rate < end)
            ++next;
        mNextBucketIndex = next;
    }
}

TracePoints MinMaxDecimator::finish()
{
    closeBucket();
    return std::move(mPoints);
}
