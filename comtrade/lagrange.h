#pragma once

#include "comtrade/sampletimes.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// The polynomial through n points (xs[i], ys[i]) and its derivative, evaluated at x.
// 0 when n is 0 or less.
double lagrangeInterpolate(double x, const double* xs, int n, const double* ys);
double lagrangeDerivative(double x, const double* xs, int n, const double* ys);

// Makes output the `count` values at times k / outputRate (k from 0), each interpolated from
// `order` input samples around it by their times (seconds from the first sample, increasing);
// times past the last sample take its value. Fewer input samples than `order` interpolate with
// as many as there are. Returns the error, empty on success.
QString resampleByTime(const std::vector<double>& times, const std::vector<double>& input,
                       double outputRate, qint64 count, std::vector<double>& output, int order);

// A bound of |p(x)| for x in [a, b], p the polynomial through the n points (xs[i], ys[i]), n at
// most 4: never below p's largest magnitude there (its ends and the roots of its slope), nor
// below what a sum of the Lagrange basis terms computes at any x of [a, b], for which a
// rounding allowance is added. Sets *at to the x of the largest magnitude.
double lagrangeBound(double a, double b, const double* xs, int n, const double* ys, double* at);

// The derivative of a recording sample by sample, as derivative() makes it before it scales
// the result: sample i from the `points()` samples from windowStart(i) on, by their positions
// when times is null (the samples lie evenly), by their times otherwise. The times must
// outlive it.
class SampleDerivative {
public:
    SampleDerivative(int order, qint64 sampleCount, const SampleTimes* times);

    int points() const { return mPoints; }
    qint64 windowStart(qint64 i) const;
    // window: the samples windowStart(i) … windowStart(i) + points() − 1.
    double at(qint64 i, const double* window) const;

private:
    int mPoints;
    qint64 mCount;
    std::optional<SampleTimes> mTimes;
    std::vector<double> mDenominators;
    std::vector<double> mSlopes;
};

// The root mean square of values seen one at a time, scaled by the largest magnitude so far,
// so that no square overflows.
class RunningRms {
public:
    void add(double value);
    double rms() const;

private:
    double mPeak = 0.0;
    double mSum = 0.0;
    qint64 mCount = 0;
    bool mFinite = true;
};

// Replaces the samples by their derivative over windows of `order` samples, scaled to the RMS
// of the original, so that only shape and phase change. A constant recording becomes zeros.
// Returns the error, empty on success.
QString derivative(std::vector<double>& data, int order);
// The same for samples taken at the given times, which need not lie evenly.
QString derivative(std::vector<double>& data, const std::vector<double>& times, int order);
