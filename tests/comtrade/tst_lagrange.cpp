/*
 * Checks polynomial interpolation, differentiation, resampling, peak bounds and a running RMS
 * against results known in closed form or worked out a second way. The main lever is that n points
 * determine a polynomial of degree n - 1, so a cubic must survive windows of 4 and a degree 9
 * polynomial windows of 10, up to rounding. The helpers build samples and exact slopes from
 * coefficient lists, and the tests compare them with what the library returns. Resampling and
 * differentiation report failure as a text, and an empty text means success. Differentiation
 * overwrites its input, so tests that need the original copy it first.
 */
#include "comtrade/lagrange.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using Polynomial = std::vector<double>; // coefficients from the constant term up

// Horner's scheme, from the highest coefficient down. kCubic at 2 runs 0.125, then 0.125 * 2 +
// 0.75 = 1, then 1 * 2 - 2 = 0, then 0 * 2 + 0.5 = 0.5. An empty list gives 0.
double evaluate(const Polynomial& p, double x)
{
    double v = 0.0;
    for (auto c = p.rbegin(); c != p.rend(); ++c)
        v = v * x + *c;
    return v;
}

// Coefficient i times i moves one place down, so kCubic becomes -2, 1.5, 0.375. A constant yields
// an empty list, which evaluate takes as 0.
Polynomial differentiated(const Polynomial& p)
{
    Polynomial d;
    for (size_t i = 1; i < p.size(); ++i)
        d.push_back(p[i] * double(i));
    return d;
}

// Each argument is i * step rather than a running sum, so rounding does not pile up along the
// samples. The count must not be negative, because it is cast to an unsigned size.
std::vector<double> sampled(const std::function<double(double)>& f, int n, double step = 1.0)
{
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = f(i * step);
    return v;
}

// Needs at least one value: an empty vector would give 0 / 0, which is not a number.
double rms(const std::vector<double>& v)
{
    double sum = 0.0;
    for (double x : v)
        sum += x * x;
    return std::sqrt(sum / double(v.size()));
}

// Within rounding of the largest magnitude involved.
bool close(double actual, double expected, double scale)
{
    // The tolerance is relative for scales above 1 and an absolute 1e-9 below, so expected values
    // near 0 do not demand an impossible match. A result that is not a number fails, since the
    // comparison is then false.
    return std::fabs(actual - expected) <= 1e-9 * std::max(1.0, scale);
}

// Four coefficients, the highest degree that four points reproduce; a further term would break the
// tests with order 4.
const Polynomial kCubic = {0.5, -2.0, 0.75, 0.125};
// Ten coefficients, the same limit for windows of 10 samples.
const Polynomial kDegree9 = {1, -0.5, 0.25, 0.2, -0.05, 0.01, 0.002, -0.0003, 0.00001, 0.0000005};

} // namespace

class TestLagrange : public QObject {
    Q_OBJECT
private slots:
    void interpolateReproducesCubic_data();
    void interpolateReproducesCubic();
    void interpolateDegenerate();
    void derivativeOfDegree9();
    void resampleKeepsCubic_data();
    void resampleKeepsCubic();
    void resampleCopiesTheSameRate();
    void derivativeScalesToRms();
    void derivativeOfConstantIsSilence();
    void derivativeOfShortData_data();
    void derivativeOfShortData();
    void derivativeErrors();
    void resampleByTimeMatchesInterpolate();
    void resampleByTimeErrors_data();
    void resampleByTimeErrors();
    void derivativeByTime();
    void boundOfTheInterpolation_data();
    void boundOfTheInterpolation();
    void runningRmsIsTheRms();
};

// On a node, a formula that divides by the distance to each node would meet 0 / 0, so that case
// has its own row. The last row lies 2.5 past the last node, where the same cubic must still
// continue.
void TestLagrange::interpolateReproducesCubic_data()
{
    QTest::addColumn<std::vector<double>>("xs");
    QTest::addColumn<double>("x");
    QTest::newRow("evenly spaced, inside") << std::vector<double>{0, 1, 2, 3} << 1.37;
    QTest::newRow("unevenly spaced") << std::vector<double>{-2.5, 0.1, 0.7, 4} << 2.2;
    QTest::newRow("on a node") << std::vector<double>{0, 1, 2, 3} << 2.0;
    QTest::newRow("outside the nodes") << std::vector<double>{10, 11, 13, 14} << 16.5;
}

void TestLagrange::interpolateReproducesCubic()
{
    QFETCH(std::vector<double>, xs);
    QFETCH(double, x);
    std::vector<double> ys;
    for (double xi : xs)
        ys.push_back(evaluate(kCubic, xi));
    const double expected = evaluate(kCubic, x);
    QVERIFY2(close(lagrangeInterpolate(x, xs.data(), 4, ys.data()), expected, std::fabs(expected)),
             qPrintable(QString::number(lagrangeInterpolate(x, xs.data(), 4, ys.data()), 'g', 17)));
    // The derivative of the same cubic, exactly.
    const double slope = evaluate(differentiated(kCubic), x);
    QVERIFY(close(lagrangeDerivative(x, xs.data(), 4, ys.data()), slope, std::fabs(slope)));
}

// One point is a constant: its value holds at any distance and its slope is 0. With a count of 0
// or below the result is 0 and not the -7.5 in the array, so the count alone decides.
void TestLagrange::interpolateDegenerate()
{
    const double xs[] = {3.0};
    const double ys[] = {-7.5};
    QCOMPARE(lagrangeInterpolate(100.0, xs, 1, ys), -7.5);
    QCOMPARE(lagrangeInterpolate(1.0, xs, 0, ys), 0.0);
    QCOMPARE(lagrangeInterpolate(1.0, xs, -3, ys), 0.0);
    QCOMPARE(lagrangeDerivative(1.0, xs, 1, ys), 0.0);
    QCOMPARE(lagrangeDerivative(1.0, xs, 0, ys), 0.0);
}

void TestLagrange::derivativeOfDegree9()
{
    const std::vector<double> xs = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<double> ys;
    for (double x : xs)
        ys.push_back(evaluate(kDegree9, x));
    const Polynomial slope = differentiated(kDegree9);
    // Covers both end nodes, an inner node, a point between nodes and one outside them.
    for (double x : {0.0, 3.0, 4.5, 9.0, 11.0}) {
        const double expected = evaluate(slope, x);
        const double actual = lagrangeDerivative(x, xs.data(), 10, ys.data());
        QVERIFY2(close(actual, expected, std::fabs(expected)),
                 qPrintable(QStringLiteral("x=%1: %2 instead of %3").arg(x).arg(actual).arg(expected)));
    }
}

// The output count is samples / rate * 48000, rounded down: 4 / 1000 * 48000 = 192, and 300
// samples at 7678.48 Hz give 1875. The last sample lies one interval before the end of that
// duration, so with four samples the outputs from 145 on come after 0.003 s and test the held
// value.
void TestLagrange::resampleKeepsCubic_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("outputSamples");
    // Output samples at 48000 Hz over the samples' own duration.
    QTest::newRow("1200 Hz") << 1200.0 << 1200 << 48000;
    QTest::newRow("5000 Hz") << 5000.0 << 5000 << 48000;
    QTest::newRow("7678.48 Hz") << 7678.4833984375 << 300 << 1875;
    QTest::newRow("four samples") << 1000.0 << 4 << 192;
    // The output is slower than the input here: each output time falls on every second sample.
    QTest::newRow("96000 Hz") << 96000.0 << 400 << 200;
}

void TestLagrange::resampleKeepsCubic()
{
    QFETCH(double, rate);
    QFETCH(int, samples);
    QFETCH(int, outputSamples);

    // Order 4 fits a cubic through every window, so any cubic comes back exactly at every
    // output time; past the last sample the last value holds.
    const auto cubic = [](double t) { return evaluate(kCubic, t * 8.0); };
    const std::vector<double> times = sampled([rate](double j) { return j / rate; }, samples);
    const std::vector<double> input = sampled([rate, &cubic](double j) { return cubic(j / rate); }, samples);
    std::vector<double> output;
    QCOMPARE(resampleByTime(times, input, 48000.0, outputSamples, output, 4), QString());
    QCOMPARE(int(output.size()), outputSamples);
    for (int k = 0; k < outputSamples; ++k) {
        // The clamp to the last time expresses the hold past the end; without it the cubic would
        // run on and the tail would not match.
        const double expected = cubic(std::min(k / 48000.0, times.back()));
        // The failure text is built only on a miss, since this loop makes up to 48000 passes.
        if (!close(output[size_t(k)], expected, 10.0))
            QFAIL(qPrintable(QStringLiteral("sample %1: %2 instead of %3").arg(k).arg(output[size_t(k)]).arg(expected)));
    }
    QCOMPARE(output.front(), input.front());
}

void TestLagrange::resampleCopiesTheSameRate()
{
    // At the samples' own rate every output time is a sample's time: its value comes back.
    const std::vector<double> input = {1.5, -2.0, 3.25, 0.5, 7.0};
    const std::vector<double> times = {0, 0.001, 0.002, 0.003, 0.004};
    // Starts with the wrong size and foreign values, to show that the output is resized and
    // overwritten rather than appended to.
    std::vector<double> output(3, 99.0);
    QCOMPARE(resampleByTime(times, input, 1000.0, 5, output, 4), QString());
    QCOMPARE(output.size(), size_t(5));
    for (size_t i = 0; i < input.size(); ++i)
        QVERIFY(close(output[i], input[i], 7.0));
    // A single sample holds, whatever the order.
    std::vector<double> one;
    // One sample cannot fill a window of order 4, so the order has to shrink to the single value,
    // which then fills all 48 outputs.
    QCOMPARE(resampleByTime({0.0}, {7.0}, 48000.0, 48, one, 4), QString());
    QCOMPARE(one, std::vector<double>(48, 7.0));
}

void TestLagrange::derivativeScalesToRms()
{
    // A polynomial of degree 9 is differentiated exactly by windows of 10 samples; the result
    // is p' scaled so that its RMS equals that of p.
    std::vector<double> data = sampled([](double x) { return evaluate(kDegree9, x * 0.5); }, 40);
    // derivative works in place, and the RMS of the input is needed afterwards.
    const std::vector<double> original = data;
    QCOMPARE(derivative(data, 10), QString());
    const Polynomial slope = differentiated(kDegree9);
    // The samples are p(0.5 x), so the chain rule brings a factor of 0.5. It cancels in the gain
    // below, as would any constant positive factor.
    const std::vector<double> exact = sampled([&slope](double x) { return 0.5 * evaluate(slope, x * 0.5); }, 40);
    const double gain = rms(original) / rms(exact);
    // The extra factor of 1e3 widens the tolerance to about 1e-6 of the value, as differences of
    // neighbouring samples lose digits.
    for (size_t i = 0; i < data.size(); ++i)
        QVERIFY2(close(data[i], exact[i] * gain, std::fabs(exact[i] * gain) * 1e3),
                 qPrintable(QStringLiteral("sample %1: %2 instead of %3").arg(i).arg(data[i]).arg(exact[i] * gain)));
    QVERIFY(close(rms(data), rms(original), rms(original)));

    // A sine becomes the cosine of the same amplitude (the one-sided windows at both ends
    // are a little less exact than the centred ones).
    const double w = 2 * M_PI * 50 / 1000.0;
    // 50 Hz at 1000 Hz is 20 samples a cycle, so 1000 samples hold 50 whole cycles. Sine and
    // cosine then have the same RMS, and the scaling returns the amplitude of 3; a broken cycle
    // would shift it.
    std::vector<double> sine = sampled([w](double i) { return 3.0 * std::sin(w * i); }, 1000);
    QCOMPARE(derivative(sine, 10), QString());
    for (size_t i = 0; i < sine.size(); ++i)
        QVERIFY2(std::fabs(sine[i] - 3.0 * std::cos(w * double(i))) < 1e-4, qPrintable(QString::number(i)));
}

// A constant has slope 0, so scaling its RMS back to that of the input would divide by 0. Levels
// such as -0.1 have no exact binary form, and any rounding remainder must not be blown up to the
// input's level: the comparison asks for exact zeros.
void TestLagrange::derivativeOfConstantIsSilence()
{
    for (double level : {0.0, 1.0, -0.1, 12345.678}) {
        std::vector<double> data(500, level);
        QCOMPARE(derivative(data, 10), QString());
        QCOMPARE(data, std::vector<double>(500, 0.0));
    }
}

void TestLagrange::derivativeOfShortData_data()
{
    QTest::addColumn<std::vector<double>>("data");
    QTest::addColumn<std::vector<double>>("expected");
    // Fewer samples than the window: the window shrinks to the samples there are.
    QTest::newRow("one sample") << std::vector<double>{5} << std::vector<double>{0};
    // The slope is 1 at each sample, with an RMS of 1. The input's RMS is the root of (1 + 4 + 9)
    // / 3, about 2.16, so that is what each sample becomes.
    QTest::newRow("ramp of three") << std::vector<double>{1, 2, 3}
                                   << std::vector<double>(3, std::sqrt(14.0 / 3.0));
    QTest::newRow("constant of nine") << std::vector<double>(9, 2.0) << std::vector<double>(9, 0.0);
}

void TestLagrange::derivativeOfShortData()
{
    QFETCH(std::vector<double>, data);
    QFETCH(std::vector<double>, expected);
    QCOMPARE(derivative(data, 10), QString());
    QCOMPARE(data.size(), expected.size());
    for (size_t i = 0; i < data.size(); ++i)
        QVERIFY(close(data[i], expected[i], 1.0));
}

void TestLagrange::derivativeErrors()
{
    std::vector<double> empty;
    QCOMPARE(derivative(empty, 10), QStringLiteral("Derivative empty data"));
    std::vector<double> data = {1, 2, 3};
    // A window of 0 gets the same text as empty data, and the samples must stay as they were,
    // which the next line checks.
    QCOMPARE(derivative(data, 0), QStringLiteral("Derivative empty data"));
    QCOMPARE(data, (std::vector<double>{1, 2, 3}));
}

void TestLagrange::resampleByTimeMatchesInterpolate()
{
    // Samples that lie unevenly; every output value is the cubic through the four samples
    // around its time, two on each side where they exist.
    std::vector<double> times;
    // The steps are 0.0023 three times, then 0.0011, and one of 0.0523 between samples 30 and 31.
    // The times keep rising, which the search for the window below relies on.
    for (int j = 0; j < 60; ++j)
        times.push_back(j * 0.002 + (j % 4) * 0.0003 + (j > 30 ? 0.05 : 0.0));
    const std::vector<double> input = sampled([](double j) { return std::sin(j * 0.3) * 5.0 + j * 0.01; }, 60);
    const double rate = 4000.0;
    std::vector<double> output;
    // The last time is 0.1689 s, or 675.6 output steps, rounded to 676. The five extra outputs,
    // 676 to 680, lie past the end and test the held value.
    QCOMPARE(resampleByTime(times, input, rate, std::llround(times.back() * rate) + 5, output, 4), QString());
    for (size_t k = 0; k < output.size(); ++k) {
        const double t = std::min(double(k) / rate, times.back());
        int below = 0;
        // Finds the last sample at or before t; a time exactly on a sample counts as that sample.
        while (below + 1 < int(times.size()) && times[size_t(below) + 1] <= t)
            ++below;
        // One sample before that one starts the window, clamped so that four samples fit: sample 0
        // gives start 0 instead of -1, and sample 59 gives 56 instead of 58.
        const int start = std::min(std::max(below - 1, 0), int(times.size()) - 4);
        double xs[4];
        for (int j = 0; j < 4; ++j)
            xs[j] = times[size_t(start + j)] - times[size_t(start)];
        // Shifting the nodes and the time by the same amount leaves the polynomial unchanged and
        // keeps the numbers small, which costs less rounding.
        const double expected = lagrangeInterpolate(t - times[size_t(start)], xs, 4, input.data() + start);
        QVERIFY2(close(output[k], expected, 5.0), qPrintable(QStringLiteral("sample %1: %2 instead of %3")
                                                                 .arg(k).arg(output[k]).arg(expected)));
    }
}

// Apart from the empty input, each row spoils one argument of an otherwise valid call, so the
// error can be traced to it. A rate that is not a number needs its own row because a test such as
// rate <= 0 is false for it.
void TestLagrange::resampleByTimeErrors_data()
{
    QTest::addColumn<int>("inputSize");
    QTest::addColumn<int>("timesSize");
    QTest::addColumn<int>("outputSize");
    QTest::addColumn<int>("order");
    QTest::addColumn<double>("rate");
    QTest::newRow("no output") << 5 << 5 << 0 << 4 << 48000.0;
    QTest::newRow("negative output") << 5 << 5 << -48 << 4 << 48000.0;
    QTest::newRow("empty input") << 0 << 0 << 48 << 4 << 48000.0;
    QTest::newRow("times and values differ") << 5 << 4 << 48 << 4 << 48000.0;
    QTest::newRow("order 0") << 5 << 5 << 48 << 0 << 48000.0;
    QTest::newRow("rate 0") << 5 << 5 << 48 << 4 << 0.0;
    QTest::newRow("rate not a number") << 5 << 5 << 48 << 4 << std::nan("");
}

void TestLagrange::resampleByTimeErrors()
{
    QFETCH(int, inputSize);
    QFETCH(int, timesSize);
    QFETCH(int, outputSize);
    QFETCH(int, order);
    QFETCH(double, rate);
    std::vector<double> times(static_cast<size_t>(timesSize));
    for (size_t i = 0; i < times.size(); ++i)
        times[i] = double(i) * 0.001;
    std::vector<double> output;
    QCOMPARE(resampleByTime(times, std::vector<double>(static_cast<size_t>(inputSize), 2.0), rate, outputSize,
                            output, order),
             QStringLiteral("Resample empty data"));
}

void TestLagrange::derivativeByTime()
{
    // Evenly spaced times give the derivative of evenly spaced samples: the RMS scaling takes
    // the spacing out.
    const std::vector<double> wave = sampled([](double j) { return std::sin(j * 0.2) + 0.1 * j; }, 200);
    std::vector<double> byIndex = wave;
    std::vector<double> byTime = wave;
    QCOMPARE(derivative(byIndex, 10), QString());
    // With times 0.00025 apart, the raw slope is 4000 times the slope by index; equal results show
    // that the scaling removes that factor.
    QCOMPARE(derivative(byTime, sampled([](double j) { return j; }, 200, 0.00025), 10), QString());
    for (size_t i = 0; i < wave.size(); ++i)
        QVERIFY(close(byTime[i], byIndex[i], 1.0));

    // Uneven times: a polynomial of degree 9 is still differentiated exactly.
    std::vector<double> times;
    // The steps run 0.6, 0.6, 0.3 and repeat, so a derivative that assumed even spacing would miss
    // the exact slope.
    for (int j = 0; j < 40; ++j)
        times.push_back(j * 0.5 + (j % 3) * 0.1);
    std::vector<double> data;
    for (double t : times)
        data.push_back(evaluate(kDegree9, t * 0.1));
    const std::vector<double> original = data;
    QCOMPARE(derivative(data, times, 10), QString());
    const Polynomial slope = differentiated(kDegree9);
    std::vector<double> exact;
    // The factor of 0.1 is the chain rule for p(0.1 t); the argument itself stays below 2, as the
    // last time is 19.5.
    for (double t : times)
        exact.push_back(0.1 * evaluate(slope, t * 0.1));
    const double gain = rms(original) / rms(exact);
    for (size_t i = 0; i < data.size(); ++i)
        QVERIFY2(close(data[i], exact[i] * gain, std::fabs(exact[i] * gain) * 1e3),
                 qPrintable(QStringLiteral("sample %1: %2 instead of %3").arg(i).arg(data[i]).arg(exact[i] * gain)));

    // Three values with two times: a mismatch is reported with the same text as missing data.
    std::vector<double> mismatched = {1, 2, 3};
    QCOMPARE(derivative(mismatched, std::vector<double>{0, 1}, 10), QStringLiteral("Derivative empty data"));
}

void TestLagrange::boundOfTheInterpolation_data()
{
    QTest::addColumn<std::vector<double>>("xs");
    QTest::addColumn<std::vector<double>>("ys");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("peak"); // the polynomial's largest magnitude on [a, b], by hand
    QTest::addColumn<double>("at");

    // Through 0, 0.96, 0.96, 0 at 0 … 3: 0.48·x·(3 − x), 1.08 at 1.5, between the samples.
    QTest::newRow("turns between samples") << std::vector<double>{0, 1, 2, 3} << std::vector<double>{0, 0.96, 0.96, 0}
                                           << 1.0 << 2.0 << 1.08 << 1.5;
    // x³ − 3x on [0.5, 1.5] (nodes −1, 0, 2, 3): its slope 3x² − 3 vanishes at 1, where it is −2.
    QTest::newRow("a cubic's turning point") << std::vector<double>{-1, 0, 2, 3} << std::vector<double>{2, 0, 2, 18}
                                             << 0.5 << 1.5 << 2.0 << 1.0;
    // The same cubic on [1.5, 1.8]: rising from −1.125 to 0.432, largest in magnitude at the
    // interval's start.
    QTest::newRow("monotone: at an end") << std::vector<double>{-1, 0, 2, 3} << std::vector<double>{2, 0, 2, 18}
                                         << 1.5 << 1.8 << 1.125 << 1.5;
    // Unevenly spaced nodes, as time stamps give them: x² − 1 through −1, 0.1, 0.25, 2 on
    // [−0.2, 0.1], largest |·| at 0: 1.
    QTest::newRow("uneven nodes") << std::vector<double>{-1, 0.1, 0.25, 2} << std::vector<double>{0, -0.99, -0.9375, 3}
                                  << -0.2 << 0.1 << 1.0 << 0.0;
    // Fewer points: a line and a single value.
    QTest::newRow("two points") << std::vector<double>{0, 1} << std::vector<double>{-0.5, 0.25} << 0.0 << 1.0 << 0.5 << 0.0;
    // A constant has its peak everywhere; the row expects the position 0, the start of the
    // interval.
    QTest::newRow("one point") << std::vector<double>{0} << std::vector<double>{-3} << 0.0 << 1.0 << 3.0 << 0.0;
}

void TestLagrange::boundOfTheInterpolation()
{
    QFETCH(std::vector<double>, xs);
    QFETCH(std::vector<double>, ys);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, peak);
    QFETCH(double, at);
    double where = 0.0;
    const double bound = lagrangeBound(a, b, xs.data(), int(xs.size()), ys.data(), &where);
    // Never below the peak, and above it by no more than the rounding allowance.
    QVERIFY2(bound >= peak && bound - peak < 1e-9, qPrintable(QString::number(bound, 'g', 17)));
    // The position may be off by more than the value because a curve is flat at its turning point:
    // in the first row an error of 1e-6 in x changes the value by 0.48 * 1e-12.
    QVERIFY2(std::fabs(where - at) < 1e-6, qPrintable(QString::number(where, 'g', 17)));
    // Nor below what the sum of basis terms computes anywhere in the interval.
    for (int i = 0; i <= 1000; ++i) {
        // These points include both ends of the interval. The comparison has no tolerance, so the
        // bound itself must already cover the rounding of the interpolation.
        const double x = a + (b - a) * i / 1000.0;
        QVERIFY(std::fabs(lagrangeInterpolate(x, xs.data(), int(xs.size()), ys.data())) <= bound);
    }
}

void TestLagrange::runningRmsIsTheRms()
{
    // √((0.25 + 16 + 9 + 0) / 4); a larger value coming later rescales what was summed.
    RunningRms rms;
    // The largest magnitude arrives second and is negative, and the closing 0 adds nothing to the
    // sum but still counts as a fourth value.
    for (double v : {0.5, -4.0, 3.0, 0.0})
        rms.add(v);
    QVERIFY(std::fabs(rms.rms() - std::sqrt((0.25 + 16.0 + 9.0) / 4.0)) < 1e-15);
    RunningRms rising;
    // Plain squares would fail at both ends of this range: 1e300 squared overflows and 1e-300
    // squared becomes 0. Beside 1e300 the other three values vanish, so the RMS is 1e300 divided
    // by the root of 4.
    for (double v : {1e-300, 1e-10, 1e200, 1e300})
        rising.add(v);
    QVERIFY(std::fabs(rising.rms() / (1e300 / 2.0) - 1.0) < 1e-15);
    // Without values the result is 0, not the undefined 0 / 0.
    QCOMPARE(RunningRms().rms(), 0.0);
    RunningRms infinite;
    infinite.add(1.0);
    // Scaling by the largest magnitude would divide infinity by infinity here, which is not a
    // number. The expected result is positive infinity, although the value added is negative.
    infinite.add(-std::numeric_limits<double>::infinity());
    QCOMPARE(infinite.rms(), std::numeric_limits<double>::infinity());
}

QTEST_GUILESS_MAIN(TestLagrange)
#include "tst_lagrange.moc"
