#pragma once

#include <QString>
#include <QtGlobal>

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

// Replaces the samples by their derivative over windows of `order` samples, scaled to the RMS
// of the original, so that only shape and phase change. A constant recording becomes zeros.
// Returns the error, empty on success.
QString derivative(std::vector<double>& data, int order);
// The same for samples taken at the given times, which need not lie evenly.
QString derivative(std::vector<double>& data, const std::vector<double>& times, int order);
