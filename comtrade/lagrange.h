#pragma once

#include <QString>

#include <vector>

// The polynomial through n points (xs[i], ys[i]) and its derivative, evaluated at x.
// 0 when n is 0 or less.
double lagrangeInterpolate(double x, const double* xs, int n, const double* ys);
double lagrangeDerivative(double x, const double* xs, int n, const double* ys);

// Fills output (already of the wanted size) from input by interpolating `order` neighbouring
// input samples spread evenly over the output. Returns the error, empty on success.
QString resample(const std::vector<double>& input, std::vector<double>& output, int order);

// Replaces the samples by their derivative over windows of `order` samples, scaled to the RMS
// of the original, so that only shape and phase change. A constant recording becomes zeros.
// Returns the error, empty on success.
QString derivative(std::vector<double>& data, int order);
