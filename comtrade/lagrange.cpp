#include "comtrade/lagrange.h"

#include <algorithm>
#include <cmath>

namespace {

// The first point of a window of `order` points around position `centre`, kept inside [0, n).
int windowStart(double centre, int order, int n)
{
    double start = std::floor(centre - order * 0.5 + 1.0);
    if (!(start >= 0.0))
        start = 0.0;
    start = std::min(start, static_cast<double>(n - order));
    return static_cast<int>(start);
}

// Π_{j≠i} (x − xs[j]), the numerator of the i-th basis polynomial.
double basisNumerator(double x, const double* xs, int n, int i)
{
    double numerator = 1.0;
    for (int j = 0; j < n; ++j) {
        if (j != i)
            numerator *= x - xs[j];
    }
    return numerator;
}

// Π_{j≠i} (xs[i] − xs[j]), the denominator of the i-th basis polynomial.
double basisDenominator(const double* xs, int n, int i)
{
    double denominator = 1.0;
    for (int j = 0; j < n; ++j) {
        if (j != i)
            denominator *= xs[i] - xs[j];
    }
    return denominator;
}

// The derivative of Π_{j≠i} (x − xs[j]) at x: Σ_{k≠i} Π_{j≠i,k} (x − xs[j]).
double basisNumeratorSlope(double x, const double* xs, int n, int i)
{
    double slope = 0.0;
    for (int k = 0; k < n; ++k) {
        if (k == i)
            continue;
        double product = 1.0;
        for (int j = 0; j < n; ++j) {
            if (j != i && j != k)
                product *= x - xs[j];
        }
        slope += product;
    }
    return slope;
}

// RMS computed on values scaled by their largest magnitude, so that squares cannot overflow.
double rms(const std::vector<double>& v)
{
    double peak = 0.0;
    for (double x : v)
        peak = std::max(peak, std::fabs(x));
    if (peak == 0.0 || !std::isfinite(peak))
        return peak;
    double sum = 0.0;
    for (double x : v) {
        const double r = x / peak;
        sum += r * r;
    }
    return peak * std::sqrt(sum / static_cast<double>(v.size()));
}

} // namespace

double lagrangeInterpolate(double x, const double* xs, int n, const double* ys)
{
    if (n <= 0)
        return 0.0;
    if (n == 1)
        return ys[0];
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += ys[i] * basisNumerator(x, xs, n, i) / basisDenominator(xs, n, i);
    return sum;
}

double lagrangeDerivative(double x, const double* xs, int n, const double* ys)
{
    if (n <= 1)
        return 0.0;
    // The derivative does not change when a constant is taken from every ordinate; taking ys[0]
    // makes it exactly 0 for a constant window instead of a rounding residue.
    double sum = 0.0;
    for (int i = 1; i < n; ++i) {
        const double y = ys[i] - ys[0];
        if (y != 0.0)
            sum += y * basisNumeratorSlope(x, xs, n, i) / basisDenominator(xs, n, i);
    }
    return sum;
}

LagrangeResampler::LagrangeResampler(std::size_t inputSize, std::size_t outputSize, int order)
    : mInputSize(inputSize), mOutputSize(outputSize), mOrder(order)
{
    if (error().isEmpty() && inputSize != outputSize)
        mStep = static_cast<double>(outputSize - 1) / static_cast<double>(inputSize - 1);
}

QString LagrangeResampler::error() const
{
    if (mOutputSize == 0 || mOrder <= 0 || mInputSize == 0)
        return QStringLiteral("Resample empty data");
    if (mOutputSize != mInputSize && static_cast<std::size_t>(mOrder) > mInputSize)
        return QStringLiteral("Incorrect resample rank");
    return QString();
}

void LagrangeResampler::resample(const double* const* inputs, double* const* outputs, std::size_t inputCount,
                                 std::size_t from, std::size_t count, const std::size_t* strides) const
{
    const auto strideOf = [strides](std::size_t c) { return strides ? strides[c] : std::size_t(1); };
    if (mInputSize == mOutputSize) {
        for (std::size_t c = 0; c < inputCount; ++c) {
            for (std::size_t i = 0; i < count; ++i)
                outputs[c][i * strideOf(c)] = inputs[c][from + i];
        }
        return;
    }
    const int n = static_cast<int>(mInputSize);
    // Consecutive output samples share their window: its abscissae and the reciprocals of its
    // basis denominators are computed once per window. The numerators Π_{j≠i} (x − xs[j])
    // come from prefix and suffix products, so an output sample costs no division.
    const std::size_t points = static_cast<std::size_t>(mOrder);
    std::vector<double> xs(points);
    std::vector<double> inverseDenominators(points);
    std::vector<double> distances(points);
    std::vector<double> prefix(points + 1);
    std::vector<double> suffix(points + 1);
    std::vector<double> weights(points);
    int windowFirst = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t k = from + i;
        const double x = static_cast<double>(k);
        const int start = windowStart(x / mStep, mOrder, n);
        if (start != windowFirst) {
            windowFirst = start;
            for (std::size_t j = 0; j < points; ++j)
                xs[j] = static_cast<double>(start + static_cast<int>(j)) * mStep;
            for (std::size_t j = 0; j < points; ++j)
                inverseDenominators[j] = 1.0 / basisDenominator(xs.data(), mOrder, static_cast<int>(j));
        }
        for (std::size_t j = 0; j < points; ++j)
            distances[j] = x - xs[j];
        prefix[0] = 1.0;
        for (std::size_t j = 0; j < points; ++j)
            prefix[j + 1] = prefix[j] * distances[j];
        suffix[points] = 1.0;
        for (std::size_t j = points; j-- > 0;)
            suffix[j] = suffix[j + 1] * distances[j];
        for (std::size_t j = 0; j < points; ++j)
            weights[j] = prefix[j] * suffix[j + 1] * inverseDenominators[j];
        for (std::size_t c = 0; c < inputCount; ++c) {
            const double* ys = inputs[c] + start;
            double sum = 0.0;
            for (std::size_t j = 0; j < points; ++j)
                sum += ys[j] * weights[j];
            outputs[c][i * strideOf(c)] = sum;
        }
    }
}

QString resample(const std::vector<double>& input, std::vector<double>& output, int order)
{
    const LagrangeResampler resampler(input.size(), output.size(), order);
    const QString error = resampler.error();
    if (!error.isEmpty())
        return error;
    const double* in = input.data();
    double* out = output.data();
    resampler.resample(&in, &out, 1, 0, output.size());
    return QString();
}

QString derivative(std::vector<double>& data, int order)
{
    if (order <= 0 || data.empty())
        return QStringLiteral("Derivative empty data");

    const int n = static_cast<int>(data.size());
    // A recording shorter than the window is differentiated over all its samples.
    const int points = std::min(order, n);
    // With integer abscissae every window is the window 0 … points−1 shifted, and x − xs[j]
    // is exact: the basis slopes depend only on where x lies in the window, so they are
    // computed once per position.
    std::vector<double> xs(static_cast<size_t>(points));
    for (int j = 0; j < points; ++j)
        xs[static_cast<size_t>(j)] = j;
    std::vector<double> denominators(static_cast<size_t>(points));
    for (int j = 0; j < points; ++j)
        denominators[static_cast<size_t>(j)] = basisDenominator(xs.data(), points, j);
    std::vector<double> slopes(static_cast<size_t>(points * points));
    for (int r = 0; r < points; ++r) {
        for (int j = 0; j < points; ++j)
            slopes[static_cast<size_t>(r * points + j)] = basisNumeratorSlope(r, xs.data(), points, j);
    }

    std::vector<double> d(data.size());
    for (int i = 0; i < n; ++i) {
        const int start = windowStart(i, points, n);
        const double* ys = data.data() + start;
        const double* slope = slopes.data() + static_cast<size_t>((i - start) * points);
        // As in lagrangeDerivative: measured from the window's first value.
        double sum = 0.0;
        for (int j = 1; j < points; ++j) {
            const double y = ys[j] - ys[0];
            if (y != 0.0)
                sum += y * slope[j] / denominators[static_cast<size_t>(j)];
        }
        d[static_cast<size_t>(i)] = sum;
    }

    const double rmsData = rms(data);
    const double rmsDerivative = rms(d);
    // A constant recording has no derivative to scale up; it plays as silence.
    const double gain = rmsDerivative == 0.0 ? 0.0 : rmsData / rmsDerivative;
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = d[i] * gain;
    return QString();
}
