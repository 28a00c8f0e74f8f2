// The device under test on its own, sample by sample: when the contact changes is computed here
// independently from the codes fed to it, and must match to the sample.

#include "platform/sim/benchconfig.h"
#include "platform/sim/deviceundertest.h"
#include "platform/vmk70api/vmk70api.h"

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

QTEST_GUILESS_MAIN(TestDeviceUnderTest)
#include "tst_deviceundertest.moc"
