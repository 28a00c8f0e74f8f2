#include "comtrade/lagrange.h"

#include "comtrade/timeresampler.h"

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

// data := derivative scaled to the RMS of data, so that only shape and phase change.
void replaceKeepingRms(std::vector<double>& data, const std::vector<double>& derivative)
{
    const double rmsData = rms(data);
    const double rmsDerivative = rms(derivative);
    // A constant recording has no derivative to scale up; it plays as silence.
    const double gain = rmsDerivative == 0.0 ? 0.0 : rmsData / rmsDerivative;
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = derivative[i] * gain;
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

QString resampleByTime(const std::vector<double>& times, const std::vector<double>& input,
                       double outputRate, qint64 count, std::vector<double>& output, int order)
{
    if (times.size() != input.size())
        return QStringLiteral("Resample empty data");
    TimeResampler resampler(times, outputRate, count, order);
    const QString error = resampler.error();
    if (!error.isEmpty())
        return error;
    // Every value is written once: no zeros first, which a recording of minutes would touch in
    // vain.
    output.clear();
    output.reserve(static_cast<size_t>(count));
    std::vector<double> block(std::min<size_t>(static_cast<size_t>(count), 4096));
    const double* in = input.data();
    double* out = block.data();
    for (qint64 from = 0; from < count; from += static_cast<qint64>(block.size())) {
        const size_t n = static_cast<size_t>(std::min<qint64>(count - from, static_cast<qint64>(block.size())));
        resampler.resample(&in, &out, 1, from, n);
        output.insert(output.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    }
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

    replaceKeepingRms(data, d);
    return QString();
}

QString derivative(std::vector<double>& data, const std::vector<double>& times, int order)
{
    if (order <= 0 || data.empty() || times.size() != data.size())
        return QStringLiteral("Derivative empty data");

    const int n = static_cast<int>(data.size());
    const int points = std::min(order, n);
    std::vector<double> xs(static_cast<size_t>(points));
    std::vector<double> d(data.size());
    for (int i = 0; i < n; ++i) {
        const int start = windowStart(i, points, n);
        const double origin = times[static_cast<size_t>(start)];
        for (int j = 0; j < points; ++j)
            xs[static_cast<size_t>(j)] = times[static_cast<size_t>(start + j)] - origin;
        d[static_cast<size_t>(i)] = lagrangeDerivative(times[static_cast<size_t>(i)] - origin, xs.data(),
                                                        points, data.data() + start);
    }
    replaceKeepingRms(data, d);
    return QString();
}
