#pragma once

#include <QString>

#include <cstddef>
#include <vector>

// The polynomial through n points (xs[i], ys[i]) and its derivative, evaluated at x.
// 0 when n is 0 or less.
double lagrangeInterpolate(double x, const double* xs, int n, const double* ys);
double lagrangeDerivative(double x, const double* xs, int n, const double* ys);

// Spreads inputSize samples evenly over outputSize samples (input sample j at output position
// j·(outputSize − 1)/(inputSize − 1)) and interpolates each output sample from the `order` input
// samples around it; equal sizes copy. Any stretch of the output can be made on its own, and of
// several inputs of the same size at once: the weights of an output sample serve them all.
class LagrangeResampler {
public:
    LagrangeResampler(std::size_t inputSize, std::size_t outputSize, int order);

    // Why these sizes cannot be resampled; empty when they can.
    QString error() const;

    // Output samples from … from + count − 1 of each input into the matching output, sample i
    // at outputs[c][i · strides[c]] (every stride 1 without strides).
    void resample(const double* const* inputs, double* const* outputs, std::size_t inputCount, std::size_t from,
                  std::size_t count, const std::size_t* strides = nullptr) const;

private:
    std::size_t mInputSize;
    std::size_t mOutputSize;
    int mOrder;
    double mStep = 0.0;
};

// Fills output (already of the wanted size) from the whole input. Returns the error, empty on
// success.
QString resample(const std::vector<double>& input, std::vector<double>& output, int order);

// Replaces the samples by their derivative over windows of `order` samples, scaled to the RMS
// of the original, so that only shape and phase change. A constant recording becomes zeros.
// Returns the error, empty on success.
QString derivative(std::vector<double>& data, int order);
