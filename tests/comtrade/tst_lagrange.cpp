#include "comtrade/comtraderecording.h"
#include "comtrade/lagrange.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using Polynomial = std::vector<double>; // coefficients from the constant term up

double evaluate(const Polynomial& p, double x)
{
    double v = 0.0;
    for (auto c = p.rbegin(); c != p.rend(); ++c)
        v = v * x + *c;
    return v;
}

Polynomial differentiated(const Polynomial& p)
{
    Polynomial d;
    for (size_t i = 1; i < p.size(); ++i)
        d.push_back(p[i] * double(i));
    return d;
}

std::vector<double> sampled(const std::function<double(double)>& f, int n, double step = 1.0)
{
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = f(i * step);
    return v;
}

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
    return std::fabs(actual - expected) <= 1e-9 * std::max(1.0, scale);
}

const Polynomial kCubic = {0.5, -2.0, 0.75, 0.125};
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
    void resampleMatchesInterpolate();
    void resampleCopiesSameSize();
    void resampleErrors_data();
    void resampleErrors();
    void derivativeScalesToRms();
    void derivativeOfConstantIsSilence();
    void derivativeOfShortData_data();
    void derivativeOfShortData();
    void derivativeErrors();
};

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
    for (double x : {0.0, 3.0, 4.5, 9.0, 11.0}) {
        const double expected = evaluate(slope, x);
        const double actual = lagrangeDerivative(x, xs.data(), 10, ys.data());
        QVERIFY2(close(actual, expected, std::fabs(expected)),
                 qPrintable(QStringLiteral("x=%1: %2 instead of %3").arg(x).arg(actual).arg(expected)));
    }
}

void TestLagrange::resampleKeepsCubic_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("outputSamples");
    // One second at 1200 Hz becomes 48000 samples; 5000 samples at 5000 Hz become 50000.
    QTest::newRow("1200 Hz") << 1200.0 << 1200 << 48000;
    QTest::newRow("5000 Hz") << 5000.0 << 5000 << 50000;
    QTest::newRow("7678.48 Hz") << 7678.4833984375 << 300 << 2100;
    QTest::newRow("four samples") << 1000.0 << 4 << 192;
}

void TestLagrange::resampleKeepsCubic()
{
    QFETCH(double, rate);
    QFETCH(int, samples);
    QFETCH(int, outputSamples);
    const qint64 factor = ComtradeRecording::outputFactor(48000.0, rate);
    QCOMPARE(samples * factor, qint64(outputSamples));

    // Order 4 fits a cubic through every window, so any cubic comes back exactly at the
    // output positions (input sample j lies at output position j × step).
    const double t = 1.0 / samples;
    const auto cubic = [t](double j) { return evaluate(kCubic, j * t * 8.0); };
    const std::vector<double> input = sampled(cubic, samples);
    std::vector<double> output(static_cast<size_t>(outputSamples));
    QCOMPARE(resample(input, output, 4), QString());
    const double step = double(outputSamples - 1) / double(samples - 1);
    for (int k = 0; k < outputSamples; ++k) {
        const double expected = cubic(k / step);
        if (!close(output[size_t(k)], expected, 10.0))
            QFAIL(qPrintable(QStringLiteral("sample %1: %2 instead of %3").arg(k).arg(output[size_t(k)]).arg(expected)));
    }
    QCOMPARE(output.front(), input.front());
    QVERIFY(close(output.back(), input.back(), 10.0));
}

void TestLagrange::resampleMatchesInterpolate()
{
    // resample keeps each window's denominators and avoids divisions; its values must agree
    // with a direct interpolation over the same window to rounding.
    const std::vector<double> input = sampled([](double j) { return std::sin(j * 0.3) * 5.0 + j * 0.01; }, 50);
    std::vector<double> output(50 * 48);
    QCOMPARE(resample(input, output, 4), QString());
    const double step = double(output.size() - 1) / double(input.size() - 1);
    for (size_t k = 0; k < output.size(); ++k) {
        int start = int(std::floor(double(k) / step - 4 * 0.5 + 1));
        start = std::max(start, 0);
        while (start + 4 > int(input.size()))
            --start;
        double xs[4];
        for (int j = 0; j < 4; ++j)
            xs[j] = (start + j) * step;
        QCOMPARE(output[k], lagrangeInterpolate(double(k), xs, 4, input.data() + start));
    }
}

void TestLagrange::resampleCopiesSameSize()
{
    const std::vector<double> input = {1.5, -2.0, 3.25};
    std::vector<double> output(3, 99.0);
    QCOMPARE(resample(input, output, 4), QString());
    QCOMPARE(output, input);
    // A single sample to a single sample, whatever the order.
    std::vector<double> one(1);
    QCOMPARE(resample({7.0}, one, 4), QString());
    QCOMPARE(one, std::vector<double>{7.0});
}

void TestLagrange::resampleErrors_data()
{
    QTest::addColumn<int>("inputSize");
    QTest::addColumn<int>("outputSize");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty output") << 5 << 0 << 4 << "Resample empty data";
    QTest::newRow("empty input") << 0 << 48 << 4 << "Resample empty data";
    QTest::newRow("order 0") << 5 << 240 << 0 << "Resample empty data";
    QTest::newRow("negative order") << 5 << 240 << -4 << "Resample empty data";
    QTest::newRow("three samples, order 4") << 3 << 144 << 4 << "Incorrect resample rank";
    QTest::newRow("one sample, order 4") << 1 << 48 << 4 << "Incorrect resample rank";
}

void TestLagrange::resampleErrors()
{
    QFETCH(int, inputSize);
    QFETCH(int, outputSize);
    QFETCH(int, order);
    QFETCH(QString, error);
    std::vector<double> output(static_cast<size_t>(outputSize), 1.0);
    QCOMPARE(resample(std::vector<double>(static_cast<size_t>(inputSize), 2.0), output, order), error);
}

void TestLagrange::derivativeScalesToRms()
{
    // A polynomial of degree 9 is differentiated exactly by windows of 10 samples; the result
    // is p' scaled so that its RMS equals that of p.
    std::vector<double> data = sampled([](double x) { return evaluate(kDegree9, x * 0.5); }, 40);
    const std::vector<double> original = data;
    QCOMPARE(derivative(data, 10), QString());
    const Polynomial slope = differentiated(kDegree9);
    const std::vector<double> exact = sampled([&slope](double x) { return 0.5 * evaluate(slope, x * 0.5); }, 40);
    const double gain = rms(original) / rms(exact);
    for (size_t i = 0; i < data.size(); ++i)
        QVERIFY2(close(data[i], exact[i] * gain, std::fabs(exact[i] * gain) * 1e3),
                 qPrintable(QStringLiteral("sample %1: %2 instead of %3").arg(i).arg(data[i]).arg(exact[i] * gain)));
    QVERIFY(close(rms(data), rms(original), rms(original)));

    // A sine becomes the cosine of the same amplitude (the one-sided windows at both ends
    // are a little less exact than the centred ones).
    const double w = 2 * M_PI * 50 / 1000.0;
    std::vector<double> sine = sampled([w](double i) { return 3.0 * std::sin(w * i); }, 1000);
    QCOMPARE(derivative(sine, 10), QString());
    for (size_t i = 0; i < sine.size(); ++i)
        QVERIFY2(std::fabs(sine[i] - 3.0 * std::cos(w * double(i))) < 1e-4, qPrintable(QString::number(i)));
}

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
    QCOMPARE(derivative(data, 0), QStringLiteral("Derivative empty data"));
    QCOMPARE(data, (std::vector<double>{1, 2, 3}));
}

QTEST_GUILESS_MAIN(TestLagrange)
#include "tst_lagrange.moc"
