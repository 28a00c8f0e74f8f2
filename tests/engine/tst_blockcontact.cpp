#include "engine/blockcontact.h"

#include <QtTest>

#include <vector>

Q_DECLARE_METATYPE(std::vector<BlockState>)

namespace {

constexpr double kRate = 48000.0;

// Level segments: (level, samples), packed as the master's input bytes.
using Segments = std::vector<std::pair<bool, int>>;

std::vector<uint8_t> pack(const Segments& segments)
{
    std::vector<bool> samples;
    for (const auto& [level, length] : segments)
        samples.insert(samples.end(), static_cast<size_t>(length), level);
    std::vector<uint8_t> bytes((samples.size() + 7) / 8, 0);
    for (size_t n = 0; n < samples.size(); ++n) {
        if (samples[n])
            bytes[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
    }
    return bytes;
}

// Feeds samples at one level, at most 32 at a time.
void feedLevel(BlockContactDetector& detector, bool level, qint64 samples)
{
    for (; samples > 0; samples -= 32)
        detector.feed(level ? ~0u : 0u, int(std::min<qint64>(samples, 32)));
}

int ms(double milliseconds)
{
    return static_cast<int>(milliseconds * kRate / 1000.0);
}

} // namespace

class TestBlockContact : public QObject {
    Q_OBJECT

private slots:
    void detection_data();
    void detection();
    void bitOrderWithinByte();
    void emptyInputRecordsNothing();
    void capacityDropsButKeepsTrackingState();
    void appendsAfterExistingRecords();
    void firstChangeToEachState_data();
    void firstChangeToEachState();
    void recordsKeepTheirSample_data();
    void recordsKeepTheirSample();
};

void TestBlockContact::detection_data()
{
    QTest::addColumn<Segments>("segments");
    QTest::addColumn<double>("ignoreTime");
    QTest::addColumn<std::vector<BlockState>>("expected");

    const float edge10ms = float(480 / kRate);
    QTest::newRow("all zero") << Segments{{false, ms(1000)}} << 0.03
                              << std::vector<BlockState>{{0.0f, false}};
    QTest::newRow("all one") << Segments{{true, ms(200)}} << 0.03
                             << std::vector<BlockState>{{0.0f, true}};
    QTest::newRow("10 ms edge") << Segments{{false, 480}, {true, ms(990)}} << 0.03
                                << std::vector<BlockState>{{0.0f, false}, {edge10ms, true}};
    QTest::newRow("20 ms pulse ignored") << Segments{{false, ms(100)}, {true, ms(20)}, {false, ms(200)}}
                                         << 0.03 << std::vector<BlockState>{{0.0f, false}};
    QTest::newRow("40 ms pulse")
        << Segments{{false, 4800}, {true, 1920}, {false, 9600}} << 0.03
        << std::vector<BlockState>{{0.0f, false}, {float(4800 / kRate), true}, {float(6720 / kRate), false}};
    // 0 -> 1 for 5 samples -> 0 for 2 -> 1 for 100 ms: recorded at the last rising edge.
    QTest::newRow("bounce")
        << Segments{{false, 1000}, {true, 5}, {false, 2}, {true, ms(100)}} << 0.03
        << std::vector<BlockState>{{0.0f, false}, {float(1007 / kRate), true}};
    QTest::newRow("bounce visible without debounce")
        << Segments{{false, 1000}, {true, 5}, {false, 2}, {true, 105}} << 0.0
        << std::vector<BlockState>{{0.0f, false}, {float(1000 / kRate), true},
                                   {float(1005 / kRate), false}, {float(1007 / kRate), true}};
    // A single sample at the other level is no change even without debounce: the next sample
    // has to confirm it.
    QTest::newRow("one-sample glitch, debounce 0") << Segments{{false, 100}, {true, 1}, {false, 100}}
                                                   << 0.0 << std::vector<BlockState>{{0.0f, false}};
    QTest::newRow("change too close to the end")
        << Segments{{false, ms(990)}, {true, ms(10)}} << 0.03 << std::vector<BlockState>{{0.0f, false}};
    // On the flip of "longer than the debounce time": a pulse confirms itself at its last
    // sample n, when n / f minus its start, stored as a float, exceeds 0.03 s. Its last sample
    // lies 1440 samples after its first in a pulse of 1441 samples, 1441 after it in one of
    // 1442. How the float start rounds decides the 1441-sample pulse.
    QTest::newRow("start 375 exact as float, 1441 samples last exactly 0.03 s: dropped")
        << Segments{{false, 375}, {true, 1441}, {false, 2000}} << 0.03
        << std::vector<BlockState>{{0.0f, false}};
    QTest::newRow("start 375 exact as float, 1442 samples last 0.0300208 s: recorded")
        << Segments{{false, 375}, {true, 1442}, {false, 2000}} << 0.03
        << std::vector<BlockState>{{0.0f, false}, {float(375 / kRate), true}, {float(1817 / kRate), false}};
    QTest::newRow("start 100 rounded up as float, 1441 samples last 0.0299999999 s: dropped")
        << Segments{{false, 100}, {true, 1441}, {false, 2000}} << 0.03
        << std::vector<BlockState>{{0.0f, false}};
    QTest::newRow("start 100 rounded up as float, 1442 samples last 0.0300208 s: recorded")
        << Segments{{false, 100}, {true, 1442}, {false, 20}} << 0.03
        << std::vector<BlockState>{{0.0f, false}, {float(100 / kRate), true}};
    QTest::newRow("start 101 rounded down as float, 1440 samples last 0.0299792 s: dropped")
        << Segments{{false, 101}, {true, 1440}, {false, 2000}} << 0.03
        << std::vector<BlockState>{{0.0f, false}};
    QTest::newRow("start 101 rounded down as float, 1441 samples last 0.0300000000043 s: recorded")
        << Segments{{false, 101}, {true, 1441}, {false, 2000}} << 0.03
        << std::vector<BlockState>{{0.0f, false}, {float(101 / kRate), true}, {float(1542 / kRate), false}};
}

void TestBlockContact::detection()
{
    QFETCH(Segments, segments);
    QFETCH(double, ignoreTime);
    QFETCH(std::vector<BlockState>, expected);

    const std::vector<uint8_t> bytes = pack(segments);
    ManualStep step;
    detectBlockStates(bytes.data(), bytes.size(), kRate, ignoreTime, step);
    QCOMPARE(step.blockStatesCount, qint32(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(step.blockStates[i].state, expected[i].state);
        QCOMPARE(step.blockStates[i].time, expected[i].time);
    }
}

void TestBlockContact::bitOrderWithinByte()
{
    // 1000 0000: one sample at 1 (the earliest), then seven at 0.
    const uint8_t bytes[] = {0x80, 0x00, 0x00};
    ComtradeSignal signal;
    detectBlockStates(bytes, sizeof bytes, kRate, 0.0, signal);
    QCOMPARE(signal.blockStatesCount, 2);
    QCOMPARE(signal.blockStates[0].state, true);
    QCOMPARE(signal.blockStates[1].state, false);
    QCOMPARE(signal.blockStates[1].time, float(1 / kRate));
}

void TestBlockContact::emptyInputRecordsNothing()
{
    ManualStep step;
    detectBlockStates(nullptr, 0, kRate, 0.03, step);
    QCOMPARE(step.blockStatesCount, 0);
}

void TestBlockContact::capacityDropsButKeepsTrackingState()
{
    // 150 confirmed changes of 100 samples each, debounce 0.
    Segments segments;
    for (int k = 0; k < 151; ++k)
        segments.push_back({k % 2 == 1, 100});
    const std::vector<uint8_t> bytes = pack(segments);
    ManualStep step;
    detectBlockStates(bytes.data(), bytes.size(), kRate, 0.0, step);
    QCOMPARE(step.blockStatesCount, kMaxBlockStates);
    // The initial state and the first 99 changes.
    QCOMPARE(step.blockStates[0].time, 0.0f);
    QCOMPARE(step.blockStates[99].time, float(9900 / kRate));
    QCOMPARE(step.blockStates[99].state, true);
}

void TestBlockContact::appendsAfterExistingRecords()
{
    ManualStep step;
    step.addBlockState({5.0f, true});
    const uint8_t bytes[] = {0x00, 0x00};
    detectBlockStates(bytes, sizeof bytes, kRate, 0.03, step);
    QCOMPARE(step.blockStatesCount, 2);
    QCOMPARE(step.blockStates[1].time, 0.0f);
}

// What a step that ends on the contact waits for: the first sample of the first confirmed change
// to the state, known once the change is confirmed; the level at the start is no change, and a
// bounce is none either.
void TestBlockContact::firstChangeToEachState_data()
{
    QTest::addColumn<Segments>("segments");
    QTest::addColumn<qint64>("toTrue");
    QTest::addColumn<qint64>("toFalse");
    // The first touch of each state, confirmed or not: a bounce back does not undo it.
    QTest::addColumn<qint64>("edgeToTrue");
    QTest::addColumn<qint64>("edgeToFalse");

    QTest::newRow("no change") << Segments{{true, ms(200)}} << qint64(-1) << qint64(-1) << qint64(-1) << qint64(-1);
    // 5304 samples fill whole bytes: the packing's padding adds no fall.
    QTest::newRow("trip") << Segments{{false, 500}, {true, 4804}} << qint64(500) << qint64(-1) << qint64(500)
                          << qint64(-1);
    // Falling back before the debounce is no change to false: the settled level was never left.
    QTest::newRow("bounce, then trip") << Segments{{false, 500}, {true, ms(20)}, {false, 100}, {true, ms(100)}}
                                       << qint64(500 + ms(20) + 100) << qint64(-1) << qint64(500) << qint64(-1);
    QTest::newRow("not yet confirmed") << Segments{{false, 500}, {true, ms(30)}} << qint64(-1) << qint64(-1)
                                       << qint64(500) << qint64(-1);
    QTest::newRow("trip, reset, trip") << Segments{{false, 500}, {true, 2000}, {false, 3000}, {true, 2000}}
                                       << qint64(500) << qint64(2500) << qint64(500) << qint64(2500);
}

void TestBlockContact::firstChangeToEachState()
{
    QFETCH(Segments, segments);
    QFETCH(qint64, toTrue);
    QFETCH(qint64, toFalse);
    const std::vector<uint8_t> bytes = pack(segments);
    BlockContactDetector detector(kRate, 0.03);
    for (uint8_t byte : bytes)
        detector.feed(byte, 8);
    QCOMPARE(detector.firstChangeTo(true), toTrue);
    QCOMPARE(detector.firstChangeTo(false), toFalse);
    QFETCH(qint64, edgeToTrue);
    QFETCH(qint64, edgeToFalse);
    QCOMPARE(detector.firstEdgeTo(true), edgeToTrue);
    QCOMPARE(detector.firstEdgeTo(false), edgeToFalse);
}

// A trip 599.9975 s into an entry, far past where a float tells samples apart: the record
// holds its sample at 48000 per second, which is the input's own sample at that rate and, at a
// rate the module reports a little off, the nearest 48-kHz sample to the same time.
void TestBlockContact::recordsKeepTheirSample_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("sample");

    QTest::newRow("48000 Hz") << 48000.0 << qint64(28799881);
    // 28799881 × 48000 / 47999.5 = 28800181.0019
    QTest::newRow("47999.5 Hz") << 47999.5 << qint64(28800181);
}

void TestBlockContact::recordsKeepTheirSample()
{
    QFETCH(double, rate);
    QFETCH(qint64, sample);
    constexpr qint64 kTrip = 28799881;
    BlockContactDetector detector(rate, 0.03);
    feedLevel(detector, false, kTrip);
    feedLevel(detector, true, 2000);
    const QVector<BlockState>& records = detector.records();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0], (BlockState{0.0f, false, 0}));
    QCOMPARE(records[1].sample, sample);
    QCOMPARE(records[1].time, float(double(kTrip) / rate));
    QCOMPARE(detector.firstChangeTo(true), kTrip);
}

QTEST_APPLESS_MAIN(TestBlockContact)
#include "tst_blockcontact.moc"
