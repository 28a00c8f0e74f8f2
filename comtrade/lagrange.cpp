#include "comtrade/lagrange.h"

#include "comtrade/timeresampler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The most points a derivative window takes by time.
constexpr int kMaxDerivativePoints = 64;

// The first point of a window of `order` points around position `centre`, kept inside [0, n).
int derivativeWindowStart(double centre, int order, int n)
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

SampleDerivative::SampleDerivative(int order, qint64 sampleCount, const SampleTimes* times)
    : mPoints(int(std::min<qint64>(order, sampleCount))), mCount(sampleCount)
{
    if (times)
        mTimes = *times;
    if (mTimes || mPoints <= 0)
        return;
    // With integer abscissae every window is the window 0 … points−1 shifted, and x − xs[j]
    // is exact: the basis slopes depend only on where x lies in the window, so they are
    // computed once per position.
    const int points = mPoints;
    std::vector<double> xs(static_cast<size_t>(points));
    for (int j = 0; j < points; ++j)
        xs[static_cast<size_t>(j)] = j;
    mDenominators.resize(static_cast<size_t>(points));
    for (int j = 0; j < points; ++j)
        mDenominators[static_cast<size_t>(j)] = basisDenominator(xs.data(), points, j);
    mSlopes.resize(static_cast<size_t>(points * points));
    for (int r = 0; r < points; ++r) {
        for (int j = 0; j < points; ++j)
            mSlopes[static_cast<size_t>(r * points + j)] = basisNumeratorSlope(r, xs.data(), points, j);
    }
}

qint64 SampleDerivative::windowStart(qint64 i) const
{
    return derivativeWindowStart(double(i), mPoints, int(std::min<qint64>(mCount, std::numeric_limits<int>::max())));
}

double SampleDerivative::at(qint64 i, const double* ys) const
{
    const qint64 start = windowStart(i);
    const int points = mPoints;
    if (mTimes) {
        const double origin = mTimes->at(start);
        double xs[kMaxDerivativePoints];
        for (int j = 0; j < points; ++j)
            xs[j] = mTimes->at(start + j) - origin;
        return lagrangeDerivative(mTimes->at(i) - origin, xs, points, ys);
    }
    const double* slope = mSlopes.data() + static_cast<size_t>((i - start) * points);
    // As in lagrangeDerivative: measured from the window's first value.
    double sum = 0.0;
    for (int j = 1; j < points; ++j) {
        const double y = ys[j] - ys[0];
        if (y != 0.0)
            sum += y * slope[j] / mDenominators[static_cast<size_t>(j)];
    }
    return sum;
}

void RunningRms::add(double value)
{
    ++mCount;
    const double magnitude = std::fabs(value);
    if (!std::isfinite(magnitude)) {
        mFinite = false;
        mPeak = std::isnan(mPeak) ? mPeak : magnitude;
        return;
    }
    if (magnitude > mPeak) {
        const double r = mPeak / magnitude;
        mSum = mSum * r * r + 1.0;
        mPeak = magnitude;
    } else if (mPeak > 0.0) {
        const double r = value / mPeak;
        mSum += r * r;
    }
}

double RunningRms::rms() const
{
    if (!mFinite || mPeak == 0.0)
        return mPeak;
    return mPeak * std::sqrt(mSum / static_cast<double>(mCount));
}

double lagrangeBound(double a, double b, const double* xs, int n, const double* ys, double* at)
{
    *at = a;
    if (n <= 0)
        return 0.0;
    double sumMagnitude = 0.0;
    for (int j = 0; j < n; ++j)
        sumMagnitude += std::fabs(ys[j]);
    if (!std::isfinite(sumMagnitude))
        return std::numeric_limits<double>::infinity();
    // What a sum of basis terms computes differs from p by a few roundings of each term; the
    // coefficients and their evaluation here are as far off, and a turning point found a little
    // off reads a little low: all bounded by a share of the terms' largest sum over the
    // interval, Σ |y_j| · max |L_j|.
    double terms = 0.0;
    for (int j = 0; j < n; ++j) {
        double numerator = 1.0;
        for (int m = 0; m < n; ++m) {
            if (m != j)
                numerator *= std::max(std::fabs(a - xs[m]), std::fabs(b - xs[m]));
        }
        terms += std::fabs(ys[j]) * numerator / std::fabs(basisDenominator(xs, n, j));
    }
    // Beyond a cubic the turning points are not sought: the terms' sum bounds p itself.
    if (n > 4)
        return terms;
    // The coefficients of p in s = x − a, from its divided differences.
    double z[4];
    double f[4];
    for (int j = 0; j < n; ++j) {
        z[j] = xs[j] - a;
        f[j] = ys[j];
    }
    for (int level = 1; level < n; ++level) {
        for (int j = n - 1; j >= level; --j)
            f[j] = (f[j] - f[j - 1]) / (z[j] - z[j - level]);
    }
    double c[4] = {f[n - 1], 0.0, 0.0, 0.0};
    int degree = 0;
    for (int j = n - 2; j >= 0; --j) {
        // c := c · (s − z[j]) + f[j]
        for (int k = degree + 1; k > 0; --k)
            c[k] = c[k - 1] - z[j] * c[k];
        c[0] = -z[j] * c[0] + f[j];
        ++degree;
    }
    double best = -1.0;
    const auto consider = [&](double s) {
        if (!(s >= 0.0 && s <= b - a))
            return;
        const double v = std::fabs(((c[3] * s + c[2]) * s + c[1]) * s + c[0]);
        if (v > best) {
            best = v;
            *at = a + s;
        }
    };
    consider(0.0);
    consider(b - a);
    // The slope 3·c3·s² + 2·c2·s + c1 vanishes where p turns.
    const double qa = 3.0 * c[3];
    const double qb = 2.0 * c[2];
    const double qc = c[1];
    if (qa != 0.0) {
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc >= 0.0) {
            const double root = std::sqrt(disc);
            const double q = -0.5 * (qb + (qb >= 0.0 ? root : -root));
            consider(q / qa);
            if (q != 0.0)
                consider(qc / q);
        }
    } else if (qb != 0.0) {
        consider(-qc / qb);
    }
    return best + 1e-12 * terms;
}

QString derivative(std::vector<double>& data, int order)
{
    if (order <= 0 || data.empty())
        return QStringLiteral("Derivative empty data");
    const qint64 n = static_cast<qint64>(data.size());
    // A recording shorter than the window is differentiated over all its samples.
    const SampleDerivative slope(order, n, nullptr);
    std::vector<double> d(data.size());
    for (qint64 i = 0; i < n; ++i)
        d[static_cast<size_t>(i)] = slope.at(i, data.data() + slope.windowStart(i));
    replaceKeepingRms(data, d);
    return QString();
}

QString derivative(std::vector<double>& data, const std::vector<double>& times, int order)
{
    if (order <= 0 || data.empty() || times.size() != data.size())
        return QStringLiteral("Derivative empty data");
    const qint64 n = static_cast<qint64>(data.size());
    const SampleTimes sampleTimes(&times);
    const SampleDerivative slope(order, n, &sampleTimes);
    std::vector<double> d(data.size());
    for (qint64 i = 0; i < n; ++i)
        d[static_cast<size_t>(i)] = slope.at(i, data.data() + slope.windowStart(i));
    replaceKeepingRms(data, d);
    return QString();
}
