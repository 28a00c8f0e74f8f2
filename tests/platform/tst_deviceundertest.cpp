// The device under test on its own, sample by sample: when the contact changes is computed here
// independently from the codes fed to it, and must match to the sample.

#include "platform/sim/benchconfig.h"
#include "platform/sim/deviceundertest.h"
#include "platform/vmk70api/vmk70api.h"
#include "standardcurves.h"

#include <QJsonDocument>
#include <QtTest>

#include <cmath>

using vmksim::DeviceUnderTest;
using vmksim::kSignalCount;

namespace {

constexpr double kRate = 48000.0;
constexpr int kWindow = 960; // one 50 Hz period

using Codes = std::array<int32_t, kSignalCount>;
using Ranges = std::array<double, kSignalCount>;

int32_t codeFor(double volts, double range)
{
    return static_cast<int32_t>(std::lround(volts / range * VMK70_DAC_CODE_MAX));
}

// The RMS in volts over the window ending at sample n, from scratch.
double windowRms(const std::vector<int32_t>& codes, int n, double range)
{
    double sum = 0.0;
    for (int i = std::max(0, n - kWindow + 1); i <= n; ++i)
        sum += static_cast<double>(codes[i]) * codes[i];
    return std::sqrt(sum / kWindow) * range / VMK70_DAC_CODE_MAX;
}

// The same for every sample at once, through prefix sums.
std::vector<double> windowRmsAll(const std::vector<int32_t>& codes, double range)
{
    std::vector<double> prefix(codes.size() + 1, 0.0);
    for (size_t i = 0; i < codes.size(); ++i)
        prefix[i + 1] = prefix[i] + static_cast<double>(codes[i]) * codes[i];
    std::vector<double> rms(codes.size());
    for (size_t n = 0; n < codes.size(); ++n) {
        const size_t from = n + 1 >= kWindow ? n + 1 - kWindow : 0;
        rms[n] = std::sqrt((prefix[n + 1] - prefix[from]) / kWindow) * range / VMK70_DAC_CODE_MAX;
    }
    return rms;
}

vmksim::DeviceSpec device(const char* json)
{
    vmksim::DeviceSpec spec;
    QString error;
    if (!vmksim::parseDevice(QJsonDocument::fromJson(json).object(), spec, error))
        qFatal("device: %s", qPrintable(error));
    return spec;
}

// Feeds one signal (the others at 0 V) and returns the contact level of every sample.
std::vector<int> run(DeviceUnderTest& dut, int signal, const std::vector<int32_t>& codes, double range)
{
    Ranges ranges;
    ranges.fill(range);
    std::vector<int> levels;
    for (int32_t c : codes) {
        Codes in{};
        in[static_cast<size_t>(signal)] = c;
        levels.push_back(dut.step(in, ranges));
    }
    return levels;
}

int firstChange(const std::vector<int>& levels, int from)
{
    for (int n = from + 1; n < static_cast<int>(levels.size()); ++n) {
        if (levels[n] != levels[n - 1])
            return n;
    }
    return -1;
}

} // namespace

class TestDeviceUnderTest : public QObject {
    Q_OBJECT

private slots:
    void overcurrentOperatesAndResetsOnTheExactSample_data();
    void overcurrentOperatesAndResetsOnTheExactSample();
    void interruptedConditionRestartsTheDelay();
    void undervoltageOnSelectedChannelsOnly();
    void idleLevelOneTripsToZero();
    void bounceTogglesAfterEveryTransition();
    void patternAndFixedLevels();
    void replacementKeepsTheMeasurementWindow();
    void longestDelayStillCountsInSamples();
    void inverseCurveOperatesOnTheSampleTheFormulaGives_data();
    void inverseCurveOperatesOnTheSampleTheFormulaGives();
    void inverseTimeIntegratesAChangingCurrent();
    void inverseTimeCountThroughADip_data();
    void inverseTimeCountThroughADip();
    void overvoltagePicksUpAndResetsOnTheExactSample();
};

void TestDeviceUnderTest::overcurrentOperatesAndResetsOnTheExactSample_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<double>("amplitude"); // peak volts
    QTest::addColumn<double>("range");
    QTest::newRow("IA, twice the pickup") << 0 << 2.0 * 0.45 * std::sqrt(2.0) << 10.0;
    QTest::newRow("IB, 1% over the pickup") << 1 << 1.01 * 0.45 * std::sqrt(2.0) << 10.0;
    QTest::newRow("IC on the 1:10 output") << 2 << 0.8 << 1.0;
}

void TestDeviceUnderTest::overcurrentOperatesAndResetsOnTheExactSample()
{
    QFETCH(int, signal);
    QFETCH(double, amplitude);
    QFETCH(double, range);
    DeviceUnderTest dut(vmksim::defaultDevice(), kRate);
    QCOMPARE(dut.windowLength(), kWindow);
    // 0 V, then 0.5 s of 50 Hz current starting at an odd phase, then 0 V again.
    const int onset = 1234, off = onset + 24000, total = off + 6000;
    std::vector<int32_t> codes(total, 0);
    for (int n = onset; n < off; ++n)
        codes[n] = codeFor(amplitude * std::sin(2 * M_PI * 50.0 * n / kRate + 0.3), range);
    const std::vector<int> levels = run(dut, signal, codes, range);

    int pickupSample = -1, dropSample = -1;
    for (int n = 0; n < total && dropSample < 0; ++n) {
        const double rms = windowRms(codes, n, range);
        if (pickupSample < 0 && rms > 0.45)
            pickupSample = n;
        else if (pickupSample >= 0 && n >= off && rms < 0.45 * 0.95)
            dropSample = n;
    }
    QVERIFY(pickupSample > onset && dropSample > off);
    QCOMPARE(levels[0], 0);
    QCOMPARE(firstChange(levels, 0), pickupSample + 4800);
    QCOMPARE(levels[pickupSample + 4800], 1);
    QCOMPARE(firstChange(levels, pickupSample + 4800), dropSample + 960);
    QCOMPARE(levels.back(), 0);
}

void TestDeviceUnderTest::interruptedConditionRestartsTheDelay()
{
    DeviceUnderTest dut(device(R"({"elements": [{"type": "overcurrent", "signals": ["IA"], "pickup": 1.0,
        "operateDelayMs": 30, "resetDelayMs": 0}], "nominalFrequency": 50})"),
                        kRate);
    // 2 V DC passes 1 V RMS once a quarter of the window holds it (sample 240); 0 V from 500 to
    // 1499 brings it back below at sample 1219, before the 30 ms (1440 samples) have passed.
    std::vector<int32_t> codes(6000, codeFor(2.0, 10.0));
    for (int n = 500; n < 1500; ++n)
        codes[n] = 0;
    const std::vector<int> levels = run(dut, 0, codes, 10.0);
    const std::vector<double> rms = windowRmsAll(codes, 10.0);
    int lastStart = -1;
    for (int n = 0; n < 6000; ++n) {
        if (rms[n] > 1.0 && (n == 0 || rms[n - 1] <= 1.0))
            lastStart = n;
        if (lastStart >= 0 && n - lastStart == 1440 && rms[n] > 1.0)
            break;
    }
    QCOMPARE(lastStart, 1500 + 240);
    QCOMPARE(firstChange(levels, 0), lastStart + 1440);
}

void TestDeviceUnderTest::undervoltageOnSelectedChannelsOnly()
{
    const char* json = R"({"elements": [{"type": "undervoltage", "signals": ["UR"], "pickup": 0.5,
        "operateDelayMs": 5, "resetRatio": 1.1, "resetDelayMs": 10}]})";
    DeviceUnderTest dut(device(json), kRate);
    const int ur = vmksim::signalIndex("UR");
    QCOMPARE(ur, 7);
    std::vector<int32_t> codes(30000, codeFor(0.7, 1.0)); // 0.7 V DC
    for (int n = 10000; n < 20000; ++n)
        codes[n] = codeFor(0.3, 1.0);
    const std::vector<int> levels = run(dut, ur, codes, 1.0);
    const std::vector<double> rms = windowRmsAll(codes, 1.0);
    // The window holds 0 V before the start: undervoltage from sample 0, operating after 5 ms.
    QVERIFY(rms[240] < 0.5);
    QCOMPARE(levels[239], 0);
    QCOMPARE(firstChange(levels, 0), 240);
    const int reset = int(std::find_if(rms.begin(), rms.end(), [](double r) { return r > 0.55; }) - rms.begin());
    const int drop = int(std::find_if(rms.begin() + 10000, rms.end(), [](double r) { return r < 0.5; }) - rms.begin());
    QCOMPARE(firstChange(levels, 240), reset + 480);
    QCOMPARE(firstChange(levels, reset + 480), drop + 240);

    // The same dip on a signal the element does not watch changes nothing.
    DeviceUnderTest other(device(json), kRate);
    Ranges ranges;
    ranges.fill(1.0);
    int changes = 0, previous = -1;
    for (int n = 0; n < 30000; ++n) {
        Codes in{};
        in[static_cast<size_t>(ur)] = codeFor(0.7, 1.0);
        in[static_cast<size_t>(vmksim::signalIndex("US"))] = codes[n];
        const int level = other.step(in, ranges);
        changes += previous >= 0 && level != previous;
        previous = level;
    }
    QCOMPARE(changes, 2); // operated at the start, reset once the window filled
}

void TestDeviceUnderTest::idleLevelOneTripsToZero()
{
    DeviceUnderTest dut(device(R"({"idleLevel": 1, "elements": [{"type": "overcurrent", "signals": ["I0"],
        "pickup": 0.1, "operateDelayMs": 0, "resetDelayMs": 0}]})"),
                        kRate);
    std::vector<int32_t> codes(3000, 0);
    for (int n = 1000; n < 3000; ++n)
        codes[n] = codeFor(1.0, 10.0);
    const std::vector<int> levels = run(dut, vmksim::signalIndex("I0"), codes, 10.0);
    QCOMPARE(levels[0], 1);
    // 1 V DC: the window passes 0.1 V RMS after 10 samples (0.01 x 960 = 9.6); no delay.
    QCOMPARE(firstChange(levels, 0), 1000 + 9);
    QCOMPARE(levels.back(), 0);
}

void TestDeviceUnderTest::bounceTogglesAfterEveryTransition()
{
    DeviceUnderTest dut(device(R"({"model": "pattern", "level": 0, "bounceSamples": [5, 2, 3],
        "events": [{"sample": 100, "level": 1}, {"sample": 200, "level": 0}, {"sample": 300, "level": 1},
                   {"sample": 303, "level": 0}]})"),
                        kRate);
    const std::vector<int> levels = run(dut, 0, std::vector<int32_t>(400, 0), 10.0);
    auto expect = [&](int from, int to, int level) {
        for (int n = from; n < to; ++n) {
            if (levels[n] != level)
                QFAIL(qPrintable(QString("sample %1 is %2, expected %3").arg(n).arg(levels[n]).arg(level)));
        }
    };
    expect(0, 100, 0);
    expect(100, 105, 1); // the new state ...
    expect(105, 107, 0); // ... bounces back ...
    expect(107, 200, 1); // ... and settles
    expect(200, 205, 0);
    expect(205, 207, 1);
    expect(207, 300, 0);
    // A transition during a bounce starts a bounce of its own.
    expect(300, 303, 1);
    expect(303, 308, 0);
    expect(308, 310, 1);
    expect(310, 400, 0);

    // Milliseconds are rounded to samples: 0.1 ms is 5 samples at 48 kHz.
    DeviceUnderTest inMs(device(R"({"model": "pattern", "bounceMs": [0.1, 1], "events": [{"ms": 10, "level": 1}]})"), kRate);
    const std::vector<int> msLevels = run(inMs, 0, std::vector<int32_t>(600, 0), 10.0);
    QCOMPARE(firstChange(msLevels, 0), 480);
    QCOMPARE(firstChange(msLevels, 480), 485);
    QCOMPARE(firstChange(msLevels, 485), 533);
}

void TestDeviceUnderTest::patternAndFixedLevels()
{
    DeviceUnderTest fixed(device(R"({"model": "fixed", "level": 1})"), kRate);
    const std::vector<int> fixedLevels = run(fixed, 0, std::vector<int32_t>(100, codeFor(9.0, 10.0)), 10.0);
    QCOMPARE(std::count(fixedLevels.begin(), fixedLevels.end(), 1), 100L);

    // Events are applied in time order whatever order the file lists them in; one at sample 0
    // sets the level of the very first sample.
    DeviceUnderTest pattern(device(R"({"model": "pattern", "level": 1,
        "events": [{"ms": 2, "level": 1}, {"sample": 0, "level": 0}, {"sample": 50, "level": 1}]})"),
                            kRate);
    const std::vector<int> levels = run(pattern, 0, std::vector<int32_t>(120, 0), 10.0);
    QCOMPARE(levels[0], 0);
    QCOMPARE(firstChange(levels, 0), 50);
    QCOMPARE(levels[119], 1);
}

void TestDeviceUnderTest::replacementKeepsTheMeasurementWindow()
{
    const char* json = R"({"elements": [{"type": "overcurrent", "signals": ["IA"], "pickup": 1.0,
        "operateDelayMs": 0, "resetDelayMs": 0}]})";
    DeviceUnderTest first(device(json), kRate);
    std::vector<int32_t> codes(2000, codeFor(2.0, 10.0));
    run(first, 0, std::vector<int32_t>(codes.begin(), codes.begin() + 200), 10.0);
    DeviceUnderTest second(device(json), kRate);
    second.adoptHistory(first);
    QCOMPARE(second.samplesSeen(), 200);
    const std::vector<int> levels = run(second, 0, std::vector<int32_t>(codes.begin() + 200, codes.end()), 10.0);
    // Without the first 200 samples the window would cross 1 V RMS 200 samples later.
    QCOMPARE(firstChange(levels, 0), 240 - 200);
}

// The longest delay a file may give, at the fastest rate a module plays: 9e15 samples, which
// an overflow to samples would have turned into a trip within milliseconds.
void TestDeviceUnderTest::longestDelayStillCountsInSamples()
{
    const vmksim::DeviceSpec spec = device(R"({"elements": [{"type": "overcurrent", "signals": ["IA"],
                                                "pickup": 0.1, "operateDelayMs": 46875000000000}]})");
    const double rate = 24576000.0 / 128;
    DeviceUnderTest dut(spec, rate);
    Ranges ranges;
    ranges.fill(10.0);
    Codes codes{};
    // 1 V peak on IA, far beyond the 0.1 V pickup, for a second.
    for (int n = 0; n < int(rate); ++n) {
        codes[0] = codeFor(std::sin(2 * M_PI * 50.0 * n / rate), 10.0);
        QCOMPARE(dut.step(codes, ranges), 0);
    }
    QString error;
    vmksim::DeviceSpec tooLong;
    QVERIFY(!vmksim::parseDevice(QJsonDocument::fromJson(R"({"elements": [{"type": "overcurrent", "signals": ["IA"],
                                                            "operateDelayMs": 46875000000001}]})").object(),
                                 tooLong, error));
    QVERIFY2(error.contains("\"operateDelayMs\""), qPrintable(error));
}

namespace {

QByteArray inverseElement(const QString& curve, double tms, double pickup, double resetDelayMs)
{
    return QString(R"({"elements": [{"type": "overcurrent", "signals": ["IA"], "pickup": %1, "curve": "%2",
        "tms": %3, "resetDelayMs": %4}]})")
        .arg(pickup, 0, 'g', 17).arg(curve).arg(tms, 0, 'g', 17).arg(resetDelayMs, 0, 'g', 17)
        .toUtf8();
}

// A 50 Hz current of this RMS on the 10 V output from sample `from` on, whole periods of it
// the same codes.
void addCurrent(std::vector<int32_t>& codes, int from, int to, double rms)
{
    for (int n = from; n < to; ++n)
        codes[size_t(n)] = codeFor(rms * std::sqrt(2.0) * std::sin(2 * M_PI * n / kWindow + 0.4), 10.0);
}

} // namespace

void TestDeviceUnderTest::inverseCurveOperatesOnTheSampleTheFormulaGives_data()
{
    QTest::addColumn<QString>("curve");
    QTest::addColumn<double>("multiple");
    QTest::addColumn<double>("tms");
    for (double tms : {0.1, 1.0}) {
        for (double multiple : {2.0, 5.0, 10.0})
            QTest::addRow("iec-normal-inverse at %g x pickup, TMS %g", multiple, tms) << "iec-normal-inverse" << multiple << tms;
    }
    QTest::newRow("iec-very-inverse at 3 x pickup, TMS 0.5") << "iec-very-inverse" << 3.0 << 0.5;
    QTest::newRow("iec-extremely-inverse at 4 x pickup, TMS 0.2") << "iec-extremely-inverse" << 4.0 << 0.2;
    QTest::newRow("iec-long-time-inverse at 2 x pickup, TMS 0.1") << "iec-long-time-inverse" << 2.0 << 0.1;
    QTest::newRow("ieee-moderately-inverse at 5 x pickup, TMS 1") << "ieee-moderately-inverse" << 5.0 << 1.0;
    QTest::newRow("ieee-very-inverse at 5 x pickup, TMS 2") << "ieee-very-inverse" << 5.0 << 2.0;
    QTest::newRow("ieee-extremely-inverse at 8 x pickup, TMS 0.5") << "ieee-extremely-inverse" << 8.0 << 0.5;
}

// A constant current from the element's first sample on: the window is already full (the
// device replaced while the current flows), so M is the same at every sample and the element
// must operate exactly ceil(t(M) x rate) samples after it picked up.
void TestDeviceUnderTest::inverseCurveOperatesOnTheSampleTheFormulaGives()
{
    QFETCH(QString, curve);
    QFETCH(double, multiple);
    QFETCH(double, tms);
    constexpr double pickup = 0.5;
    std::vector<int32_t> period(kWindow);
    addCurrent(period, 0, kWindow, multiple * pickup);
    const long double measured = standardcurves::windowRms(period, kWindow, 10.0).back() / pickup;
    QVERIFY(std::abs(measured - multiple) < 1e-4);
    const long double samples
        = standardcurves::operateSeconds(*standardcurves::curveNamed(qPrintable(curve)), tms, measured) * kRate;
    const long double expected = std::ceil(samples);
    QVERIFY2(expected - samples > 1e-6 && samples - (expected - 1) > 1e-6, "the case lies on the edge of two samples");

    DeviceUnderTest before(vmksim::defaultDevice(), kRate);
    run(before, 0, period, 10.0);
    DeviceUnderTest dut(device(inverseElement(curve, tms, pickup, 20).constData()), kRate);
    dut.adoptHistory(before);
    std::vector<int32_t> codes(size_t(expected) + 100);
    for (size_t n = 0; n < codes.size(); ++n)
        codes[n] = period[n % kWindow];
    const std::vector<int> levels = run(dut, 0, codes, 10.0);
    QCOMPARE(levels[0], 0);
    QCOMPARE(firstChange(levels, 0), int(expected));
}

// The window filling, then a step up of the current: the operate time is the integral of the
// curve over the RMS measured sample by sample. The reset after the current stops is definite.
void TestDeviceUnderTest::inverseTimeIntegratesAChangingCurrent()
{
    constexpr double pickup = 0.5;
    const int onset = 300, stepUp = 6300, off = 40000, total = 45000;
    std::vector<int32_t> codes(total, 0);
    addCurrent(codes, onset, stepUp, 2 * pickup);
    addCurrent(codes, stepUp, off, 6 * pickup);
    DeviceUnderTest dut(device(inverseElement("iec-very-inverse", 0.2, pickup, 20).constData()), kRate);
    const std::vector<int> levels = run(dut, 0, codes, 10.0);

    const std::vector<long double> rms = standardcurves::windowRms(codes, kWindow, 10.0);
    const standardcurves::Trip trip
        = standardcurves::inverseTrip({standardcurves::curveNamed("iec-very-inverse"), 0.2L, pickup, 0.95, 960, kRate}, rms);
    QVERIFY(trip.sample > stepUp && trip.sample < off);
    QVERIFY2(trip.margin > 1e-9, "the case lies on the edge of two samples");
    QCOMPARE(firstChange(levels, 0), int(trip.sample));
    int drop = off;
    while (rms[size_t(drop)] >= pickup * 0.95)
        ++drop;
    QCOMPARE(firstChange(levels, int(trip.sample)), drop + 960);
    QCOMPARE(firstChange(levels, drop + 960), -1);
}

void TestDeviceUnderTest::inverseTimeCountThroughADip_data()
{
    QTest::addColumn<int>("dipLength");
    QTest::addColumn<double>("dipRms");
    QTest::addColumn<bool>("kept");
    // The reset delay is 2400 samples; 0 V drops below the reset level some 700 samples into
    // the dip (the window's tail) and stays there until some 200 samples after its end.
    QTest::newRow("below the reset level, shorter than the reset delay") << 2000 << 0.0 << true;
    QTest::newRow("below the reset level, longer than the reset delay") << 4000 << 0.0 << false;
    QTest::newRow("between the reset level and the pickup, long") << 20000 << 0.97 * 0.5 << true;
}

// Below the pickup the count stays; it is cleared only once the current has stayed below the
// reset level for the reset delay.
void TestDeviceUnderTest::inverseTimeCountThroughADip()
{
    QFETCH(int, dipLength);
    QFETCH(double, dipRms);
    QFETCH(bool, kept);
    constexpr double pickup = 0.5;
    const int dip = 10000, back = dip + dipLength, total = back + 30000;
    std::vector<int32_t> codes(total, 0);
    addCurrent(codes, 0, dip, 5 * pickup);
    addCurrent(codes, dip, back, dipRms);
    addCurrent(codes, back, total, 5 * pickup);
    DeviceUnderTest dut(device(inverseElement("iec-normal-inverse", 0.1, pickup, 50).constData()), kRate);
    const std::vector<int> levels = run(dut, 0, codes, 10.0);

    const standardcurves::Curve* curve = standardcurves::curveNamed("iec-normal-inverse");
    const std::vector<long double> rms = standardcurves::windowRms(codes, kWindow, 10.0);
    const standardcurves::Trip trip = standardcurves::inverseTrip({curve, 0.1L, pickup, 0.95, 2400, kRate}, rms);
    QVERIFY2(trip.margin > 1e-9, "the case lies on the edge of two samples");
    QCOMPARE(firstChange(levels, 0), int(trip.sample));
    // What the first stretch of current counted shortens the time after the dip, or not.
    const long double wholeTime = standardcurves::operateSeconds(*curve, 0.1L, rms[size_t(dip - 1)] / pickup) * kRate;
    QVERIFY(trip.sample > back);
    QCOMPARE(trip.sample - back < wholeTime, kept);
}

void TestDeviceUnderTest::overvoltagePicksUpAndResetsOnTheExactSample()
{
    const char* json = R"({"elements": [{"type": "overvoltage", "signals": ["UA", "UB"], "pickup": 0.5,
        "operateDelayMs": 10, "resetDelayMs": 5}]})";
    QCOMPARE(device(json).elements[0].resetRatio, 0.95);
    // 0.3 V DC, 0.7 V over the pickup, 0.49 V between the reset level (0.475 V) and the pickup,
    // then 0.3 V again: one trip, held through the 0.49 V.
    std::vector<int32_t> codes(24000, codeFor(0.3, 1.0));
    std::fill(codes.begin() + 3000, codes.begin() + 10000, codeFor(0.7, 1.0));
    std::fill(codes.begin() + 10000, codes.begin() + 16000, codeFor(0.49, 1.0));
    const std::vector<long double> rms = standardcurves::windowRms(codes, kWindow, 1.0);
    const int pickup = int(std::find_if(rms.begin(), rms.end(), [](long double r) { return r > 0.5L; }) - rms.begin());
    const int drop = int(std::find_if(rms.begin() + 16000, rms.end(), [](long double r) { return r < 0.475L; }) - rms.begin());
    QVERIFY(pickup > 3000 && pickup < 4000 && drop > 16000 && drop < 17000);

    DeviceUnderTest dut(device(json), kRate);
    const std::vector<int> levels = run(dut, vmksim::signalIndex("UB"), codes, 1.0);
    QCOMPARE(levels[0], 0);
    QCOMPARE(firstChange(levels, 0), pickup + 480);
    QCOMPARE(firstChange(levels, pickup + 480), drop + 240);
    QCOMPARE(firstChange(levels, drop + 240), -1);

    DeviceUnderTest unwatched(device(json), kRate);
    const std::vector<int> unwatchedLevels = run(unwatched, vmksim::signalIndex("UC"), codes, 1.0);
    QCOMPARE(firstChange(unwatchedLevels, 0), -1);
    QCOMPARE(unwatchedLevels[0], 0);
}

QTEST_GUILESS_MAIN(TestDeviceUnderTest)
#include "tst_deviceundertest.moc"
