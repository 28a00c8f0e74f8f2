// What the waveform pictures keep of a signal and how their time axis moves: the lowest and
// highest sample of every bucket at their own times, and a window that zooms about a point,
// pans and never leaves the test.

#include "preview/minmaxdecimator.h"
#include "preview/timewindow.h"

#include <QtTest>

#include <vector>

namespace {

struct Point {
    double time;
    double value;
    bool operator==(const Point& o) const { return time == o.time && value == o.value; }
};

std::vector<Point> pointsOf(const TracePoints& trace)
{
    std::vector<Point> points;
    for (std::size_t i = 0; i < trace.size(); ++i)
        points.push_back({trace.times[i], trace.values[i]});
    return points;
}

// Twelve samples at 10 per second, three buckets of four over [0, 1.2).
const std::vector<double> kValues = {0, 5, -3, 2, 1, 1, 1, 1, -1, 4, -7, 0};

} // namespace

Q_DECLARE_METATYPE(std::vector<Point>)

class TestWaveformReduction : public QObject {
    Q_OBJECT

private slots:
    void bucketsKeepTheirExtremesInTimeOrder();
    void asManyBucketsAsSamplesKeepEverySample();
    void memoryIsTwoPointsPerBucket();
    void samplesOutsideTheStretchAreLeftOut();
    void zoomKeepsTheAnchor();
    void windowStaysInsideTheTest();
    void ticksAreRoundTimes();
};

void TestWaveformReduction::bucketsKeepTheirExtremesInTimeOrder()
{
    // By hand: [0 5 −3 2] → 5 at 0.1, −3 at 0.2; [1 1 1 1] → one point, the first 1 at 0.4;
    // [−1 4 −7 0] → 4 at 0.9, −7 at 1.0.
    const std::vector<Point> expected = {{0.1, 5}, {0.2, -3}, {0.4, 1}, {0.9, 4}, {1.0, -7}};
    MinMaxDecimator even(0.0, 1.2, 3);
    even.addEvenly(kValues.data(), 5, 0, 10.0);
    even.addEvenly(kValues.data() + 5, 7, 5, 10.0);
    QCOMPARE(pointsOf(even.finish()), expected);

    std::vector<double> times;
    for (std::size_t i = 0; i < kValues.size(); ++i)
        times.push_back(double(i) / 10.0);
    MinMaxDecimator timed(0.0, 1.2, 3);
    timed.add(times.data(), kValues.data(), qint64(kValues.size()));
    QCOMPARE(pointsOf(timed.finish()), expected);
}

void TestWaveformReduction::asManyBucketsAsSamplesKeepEverySample()
{
    MinMaxDecimator decimator(0.0, 1.2, 12);
    decimator.addEvenly(kValues.data(), qint64(kValues.size()), 0, 10.0);
    const TracePoints points = decimator.finish();
    QCOMPARE(points.values, kValues);
    for (std::size_t i = 0; i < points.size(); ++i)
        QCOMPARE(points.times[i], double(i) / 10.0);
    QCOMPARE(points.peak(), 7.0);
}

// A million samples of a sine into 100 buckets: at most 200 points, each a sample, with the
// sine's peaks among them.
void TestWaveformReduction::memoryIsTwoPointsPerBucket()
{
    constexpr int kSamples = 1000000;
    std::vector<double> block(1000);
    MinMaxDecimator decimator(0.0, kSamples / 48000.0, 100);
    for (int first = 0; first < kSamples; first += int(block.size())) {
        for (std::size_t k = 0; k < block.size(); ++k)
            block[k] = std::sin(2.0 * M_PI * 50.0 * double(first + int(k)) / 48000.0);
        decimator.addEvenly(block.data(), qint64(block.size()), first, 48000.0);
    }
    const TracePoints points = decimator.finish();
    QCOMPARE(points.size(), std::size_t(200));
    QVERIFY(points.peak() > 1.0 - 1e-6);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double index = points.times[i] * 48000.0;
        QVERIFY(std::fabs(index - std::round(index)) < 1e-6);
        QVERIFY(std::fabs(points.values[i] - std::sin(2.0 * M_PI * 50.0 * std::round(index) / 48000.0)) < 1e-12);
    }
}

void TestWaveformReduction::samplesOutsideTheStretchAreLeftOut()
{
    MinMaxDecimator decimator(0.3, 0.7, 4);
    decimator.addEvenly(kValues.data(), qint64(kValues.size()), 0, 10.0);
    QCOMPARE(pointsOf(decimator.finish()), (std::vector<Point>{{0.3, 2}, {0.4, 1}, {0.5, 1}, {0.6, 1}}));
}

void TestWaveformReduction::zoomKeepsTheAnchor()
{
    TimeWindow window;
    window.setDuration(10.0);
    QVERIFY(window.showsAll());
    // Halved about 2 s, which lies at a fifth of the view: it stays at a fifth.
    window.zoom(0.5, 2.0);
    QCOMPARE(window.from(), 1.0);
    QCOMPARE(window.to(), 6.0);
    QVERIFY(!window.showsAll());
    window.pan(1.5);
    QCOMPARE(window.from(), 2.5);
    QCOMPARE(window.to(), 7.5);
    window.showAll();
    QCOMPARE(window.from(), 0.0);
    QCOMPARE(window.to(), 10.0);
}

void TestWaveformReduction::windowStaysInsideTheTest()
{
    TimeWindow window;
    window.setDuration(10.0);
    window.zoom(0.1, 9.9);
    QCOMPARE(window.span(), 1.0);
    QVERIFY(window.to() <= 10.0);
    window.pan(-100.0);
    QCOMPARE(window.from(), 0.0);
    QCOMPARE(window.span(), 1.0);
    // Never shorter than a millisecond, never longer than the test.
    window.zoom(1e-9, 0.5);
    QCOMPARE(window.span(), TimeWindow::kShortestSpan);
    window.zoom(1e9, 0.5);
    QVERIFY(window.showsAll());
    window.show(3.0, 3.0);
    QVERIFY(window.showsAll());
    window.setDuration(0.0);
    QCOMPARE(window.span(), TimeWindow::kShortestSpan);
}

void TestWaveformReduction::ticksAreRoundTimes()
{
    QCOMPARE(TimeWindow::niceStep(0.13), 0.2);
    QCOMPARE(TimeWindow::niceStep(3.0), 5.0);
    QCOMPARE(TimeWindow::niceStep(7.0), 10.0);
    TimeWindow window;
    window.setDuration(2.5);
    window.show(0.35, 1.35);
    // A span of 1 s in about 5 marks: every 0.2 s from 0.4 on.
    const std::vector<double> ticks = window.ticks(5);
    QCOMPARE(int(ticks.size()), 5);
    for (std::size_t i = 0; i < ticks.size(); ++i)
        QVERIFY(std::fabs(ticks[i] - (0.4 + 0.2 * double(i))) < 1e-12);
}

QTEST_APPLESS_MAIN(TestWaveformReduction)
#include "tst_waveformreduction.moc"
