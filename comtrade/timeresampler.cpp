/*
 * Interpolates channels at evenly spaced output times by Lagrange weights over a small window of
 * input samples. setUp() prepares the buffers for both constructors; resample() then finds the
 * place in the input and lets resampleWith() walk forward, rebuilding the window's tables through
 * setWindow() when the window changes. Position, window and weights stay in the object between
 * calls, so consecutive stretches go on where the last ended. error() must be empty before
 * resampling.
 */
#include "comtrade/timeresampler.h"

#include <algorithm>
#include <cmath>

TimeResampler::TimeResampler(std::vector<double> times, double outputRate, qint64 count, int order, double start)
    : mOwnTimes(std::move(times)), mTimes(&mOwnTimes), mRate(outputRate), mCount(count), mOrder(order), mStart(start)
{
    setUp();
}

TimeResampler::TimeResampler(const SampleTimes& times, double outputRate, qint64 count, int order, double start)
    : mTimes(times), mRate(outputRate), mCount(count), mOrder(order), mStart(start)
{
    setUp();
}

void TimeResampler::setUp()
{
    mPoints = mOrder > 0 ? int(std::min<qint64>(mOrder, mTimes.count())) : 0;
    // Leaves before the division by the rate and before front() and back() read an empty list; the
    // buffers then stay empty.
    if (!error().isEmpty())
        return;
    mPeriod = 1.0 / mRate;
    mFirst = mTimes.front();
    mLast = mTimes.back() - mFirst;
    mXs.resize(std::size_t(mPoints));
    mInverseDenominators.resize(std::size_t(mPoints));
    mWeights.resize(std::size_t(mPoints));
}

QString TimeResampler::error() const
{
    if (mCount <= 0 || mOrder <= 0 || mTimes.count() == 0 || !(mRate > 0.0))
        return QStringLiteral("Resample empty data");
    return QString();
}

int TimeResampler::sampleBelow(double t) const
{
    return int(mTimes.lastAtOrBefore(t, 0, mFirst));
}

void TimeResampler::setWindow(int start)
{
    mWindowFirst = start;
    // resampleWith() measures x from this same sample, so the two origins have to change together.
    const double origin = mTimes.at(start);
    for (int j = 0; j < mPoints; ++j)
        mXs[std::size_t(j)] = mTimes.at(start + j) - origin;
    for (int i = 0; i < mPoints; ++i) {
        double denominator = 1.0;
        for (int j = 0; j < mPoints; ++j) {
            if (j != i)
                denominator *= mXs[std::size_t(i)] - mXs[std::size_t(j)];
        }
        mInverseDenominators[std::size_t(i)] = 1.0 / denominator;
    }
}

double TimeResampler::timeOf(qint64 k) const
{
    // Written as the whole recording always was for a start of 0: 0 + x is x.
    return std::min(mStart + double(k) * mPeriod, mLast);
}

int TimeResampler::windowStart(double t) const
{
    const int n = int(mTimes.count());
    // With 4 points and 10 samples, a time in the interval after sample 5 takes samples 4 to 7;
    // after sample 0 the start is raised from -1 to 0, and at sample 9 it is lowered from 8 to 6.
    return std::max(0, std::min(sampleBelow(t) - (mPoints + 1) / 2 + 1, n - mPoints));
}

TimeResampler::Range TimeResampler::inputRange(qint64 from, std::size_t count) const
{
    if (count == 0)
        return Range{0, 0};
    // Output times never fall as k grows, so the windows of the first and last output sample
    // enclose those between.
    const qint64 first = windowStart(timeOf(from));
    const qint64 last = windowStart(timeOf(from + qint64(count) - 1));
    return Range{first, last + mPoints};
}

void TimeResampler::resample(const double* const* inputs, double* const* outputs, std::size_t inputCount,
                             qint64 from, std::size_t count, const std::size_t* strides)
{
    resample(inputs, 0, outputs, inputCount, from, count, strides);
}

void TimeResampler::resample(const double* const* inputs, qint64 inputFirst, double* const* outputs,
                             std::size_t inputCount, qint64 from, std::size_t count, const std::size_t* strides)
{
    // resampleWith() only moves mBelow forward, so a stretch that does not follow the last one
    // needs a fresh search; mNext starts at -1, which makes the first call search too.
    if (from != mNext)
        mBelow = sampleBelow(timeOf(from));
    // Order 4, what a run plays with, gets its window's size known to the compiler.
    if (mPoints == 4)
        resampleWith<4>(inputs, inputFirst, outputs, inputCount, from, count, strides);
    else
        resampleWith<0>(inputs, inputFirst, outputs, inputCount, from, count, strides);
    mNext = from + qint64(count);
}

template <int Points>
void TimeResampler::resampleWith(const double* const* inputs, qint64 inputFirst, double* const* outputs,
                                 std::size_t inputCount, qint64 from, std::size_t count, const std::size_t* strides)
{
    const int n = int(mTimes.count());
    const int points = Points > 0 ? Points : mPoints;
    const std::size_t p = std::size_t(points);
    // The numerators Π_{j≠i} (x − xs[j]) come from prefix and suffix products, so an output
    // sample costs no division; the window's abscissae and denominators change only where the
    // window moves.
    std::vector<double> products(Points > 0 ? 0 : 3 * p + 2);
    double fixed[Points > 0 ? 3 * Points + 2 : 1];
    double* d = Points > 0 ? fixed : products.data();
    double* pre = d + p;
    double* suf = pre + p + 1;
    double* weights = mWeights.data();
    for (std::size_t i = 0; i < count; ++i) {
        const qint64 k = from + qint64(i);
        const double t = timeOf(k);
        while (mBelow + 1 < n && mTimes.at(mBelow + 1) - mFirst <= t)
            ++mBelow;
        // The rule of windowStart(), repeated with the running mBelow in place of a search;
        // inputRange() is right only while the two agree.
        const int start = std::max(0, std::min(mBelow - (points + 1) / 2 + 1, n - points));
        if (start != mWindowFirst)
            setWindow(start);
        const double x = t + mFirst - mTimes.at(start);
        for (std::size_t j = 0; j < p; ++j)
            d[j] = x - mXs[j];
        pre[0] = 1.0;
        for (std::size_t j = 0; j < p; ++j)
            pre[j + 1] = pre[j] * d[j];
        suf[p] = 1.0;
        for (std::size_t j = p; j-- > 0;)
            suf[j] = suf[j + 1] * d[j];
        // pre[j] is the product of the differences before j and suf[j + 1] of those after it: for
        // j = 1 of 4, d[0] times d[2] · d[3].
        for (std::size_t j = 0; j < p; ++j)
            weights[j] = pre[j] * suf[j + 1] * mInverseDenominators[j];
        for (std::size_t c = 0; c < inputCount; ++c) {
            const double* ys = inputs[c] + (start - inputFirst);
            double sum = 0.0;
            for (std::size_t j = 0; j < p; ++j)
                sum += ys[j] * weights[j];
            outputs[c][i * (strides ? strides[c] : 1)] = sum;
        }
    }
}
