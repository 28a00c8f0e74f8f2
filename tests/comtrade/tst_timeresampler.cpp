/*
 * Checks that resampling in pieces gives the same numbers as resampling in one go. A single
 * resampleByTime call makes the reference, and TimeResampler objects built from the same times,
 * rate, count and order must then reproduce it in forward blocks, backward blocks and single
 * samples. A second test writes two channels through strides into one shared block, and a third
 * checks the error text left by the constructor. Input values come from a formula and block sizes
 * from a seeded generator, so a failure repeats on the next run.
 */
#include "comtrade/lagrange.h"
#include "comtrade/timeresampler.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Values = std::vector<double>;

// A sine of amplitude 3 on a slow ramp, so neighbouring samples differ and a block written at the
// wrong offset shows. With shift 0, v[0] is 0 and v[1] is about 1.095; another shift gives a
// channel values of its own.
Values wave(std::size_t n, double shift)
{
    Values v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::sin(double(i) * 0.37 + shift) * 3.0 + double(i) * 0.01;
    return v;
}

} // namespace

// QFETCH and addColumn carry values in a QVariant, which needs the type declared to Qt's metatype
// system.
Q_DECLARE_METATYPE(Values)

class TestTimeResampler : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs each test with the slot of the same name ending in _data, and runs the test
    // once per row.
    void anyStretchGivesTheWholeOutput_data();
    void anyStretchGivesTheWholeOutput();
    void interleavesChannelsByStride();
    void refusesWhatCannotBeResampled_data();
    void refusesWhatCannotBeResampled();
};

void TestTimeResampler::anyStretchGivesTheWholeOutput_data()
{
    QTest::addColumn<Values>("times");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("order");

    // 4000 samples a second from 0 to 0.09975 s, so 48000 output samples a second put 12 on each
    // input interval and 2000 take every second input sample.
    Values even;
    for (int j = 0; j < 400; ++j)
        even.push_back(j / 4000.0);
    QTest::newRow("one rate, stretched 12 to 1") << even << 48000.0 << 4;
    QTest::newRow("one rate, every other") << even << 2000.0 << 4;
    // The slower part begins at 0.1 s, one regular 0.25 ms step after the last even sample, and
    // goes on in steps of 5 ms.
    Values twoRates = even;
    for (int j = 0; j < 80; ++j)
        twoRates.push_back(0.1 + j / 200.0);
    QTest::newRow("two rates") << twoRates << 48000.0 << 4;
    // Gaps repeat as 1.2, 1.2 and 0.6 ms, and a single hole of 41.2 ms lies between samples 150
    // and 151.
    Values stamps;
    for (int j = 0; j < 300; ++j)
        stamps.push_back(j * 0.001 + (j % 3) * 0.0002 + (j > 150 ? 0.04 : 0.0));
    QTest::newRow("uneven stamps") << stamps << 48000.0 << 4;
    QTest::newRow("order 6") << stamps << 48000.0 << 6;
    // Fewer samples than the order asks for. Here count is 96 + 50 = 146; with the one sample
    // below it is just the 50 extra ones.
    QTest::newRow("three samples, order 4") << Values{0.0, 0.001, 0.002} << 48000.0 << 4;
    QTest::newRow("one sample") << Values{0.0} << 48000.0 << 4;
}

// However a run cuts the output into blocks, and in whatever order they are asked for, each
// output sample is the value the whole resampling gives it, bit for bit.
void TestTimeResampler::anyStretchGivesTheWholeOutput()
{
    QFETCH(Values, times);
    QFETCH(double, rate);
    QFETCH(int, order);

    const Values input = wave(times.size(), 0.0);
    // Some samples past the last one's time, which hold its value.
    const qint64 count = std::llround(times.back() * rate) + 50;
    Values whole;
    QCOMPARE(resampleByTime(times, input, rate, count, whole, order), QString());
    QCOMPARE(qint64(whole.size()), count);

    QRandomGenerator random(20);
    // Consecutive stretches of uneven sizes.
    TimeResampler consecutive(times, rate, count, order);
    QCOMPARE(consecutive.error(), QString());
    Values pieces(static_cast<std::size_t>(count));
    for (qint64 from = 0; from < count;) {
        // From 1 to 700 samples, cut to what is left, so the loop ends exactly at count.
        const std::size_t size = std::min<std::size_t>(std::size_t(count - from), 1 + random.bounded(700));
        const double* in = input.data();
        // The input pointer stays at the start of the recording, while the output pointer is moved
        // to where sample number from belongs.
        double* out = pieces.data() + from;
        consecutive.resample(&in, &out, 1, from, size);
        from += qint64(size);
    }
    // Comparing vectors uses their operator==, so each element has to be exactly equal, with no
    // rounding allowance.
    QCOMPARE(pieces, whole);

    // Stretches asked for backwards, and single samples anywhere.
    TimeResampler jumping(times, rate, count, order);
    Values backwards(static_cast<std::size_t>(count));
    for (qint64 to = count; to > 0;) {
        // From 1 to 300 samples ending just before to. The clamp at 0 makes the last stretch
        // shorter instead of starting before the output.
        const qint64 from = std::max<qint64>(0, to - 1 - random.bounded(300));
        const double* in = input.data();
        double* out = backwards.data() + from;
        jumping.resample(&in, &out, 1, from, std::size_t(to - from));
        to = from;
    }
    QCOMPARE(backwards, whole);
    // The same resampler goes on after its backward walk, so anything it keeps between calls must
    // not affect a jump to an arbitrary sample.
    for (int i = 0; i < 50; ++i) {
        const qint64 k = qint64(random.bounded(quint32(count)));
        double value = 0.0;
        const double* in = input.data();
        double* out = &value;
        jumping.resample(&in, &out, 1, k, 1);
        QCOMPARE(value, whole[std::size_t(k)]);
    }
}

void TestTimeResampler::interleavesChannelsByStride()
{
    // Three channels resampled at once into one interleaved block of stride 3, the middle one
    // left alone: each equals its own resampling.
    Values times;
    for (int j = 0; j < 100; ++j)
        times.push_back(j / 1000.0);
    const std::vector<Values> inputs = {wave(100, 0.0), wave(100, 1.0), wave(100, 2.0)};
    const qint64 count = 4800;
    TimeResampler resampler(times, 48000.0, count, 4);
    // The inputs stay between -3 and 4, so -7 marks a slot that was not written.
    Values block(3 * std::size_t(count), -7.0);
    const double* in[] = {inputs[0].data(), inputs[2].data()};
    // The second output starts two slots in, so with stride 3 its sample k lands at 3k + 2.
    double* out[] = {block.data(), block.data() + 2};
    const std::size_t strides[] = {3, 3};
    resampler.resample(in, out, 2, 0, std::size_t(count), strides);
    for (int c : {0, 2}) {
        Values alone;
        QCOMPARE(resampleByTime(times, inputs[std::size_t(c)], 48000.0, count, alone, 4), QString());
        for (qint64 k = 0; k < count; ++k)
            QCOMPARE(block[std::size_t(k) * 3 + std::size_t(c)], alone[std::size_t(k)]);
    }
    for (qint64 k = 0; k < count; ++k)
        QCOMPARE(block[std::size_t(k) * 3 + 1], -7.0);
}

void TestTimeResampler::refusesWhatCannotBeResampled_data()
{
    QTest::addColumn<Values>("times");
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("error");
    const Values times = {0.0, 0.001, 0.002, 0.003, 0.004};
    QTest::newRow("resamplable") << times << 48000.0 << qint64(240) << 4 << QString();
    QTest::newRow("no output") << times << 48000.0 << qint64(0) << 4 << "Resample empty data";
    QTest::newRow("no samples") << Values() << 48000.0 << qint64(240) << 4 << "Resample empty data";
    QTest::newRow("order 0") << times << 48000.0 << qint64(240) << 0 << "Resample empty data";
    // Each ordered comparison with NaN is false, so a plain test for a rate of zero or less would
    // let it through.
    QTest::newRow("rate not a number") << times << std::nan("") << qint64(240) << 4 << "Resample empty data";
}

void TestTimeResampler::refusesWhatCannotBeResampled()
{
    QFETCH(Values, times);
    QFETCH(double, rate);
    QFETCH(qint64, count);
    QFETCH(int, order);
    QFETCH(QString, error);
    const TimeResampler resampler(times, rate, count, order);
    QCOMPARE(resampler.error(), error);
    // The requested count is still reported after a refusal: the row without samples expects 240.
    QCOMPARE(resampler.count(), count);
}

QTEST_GUILESS_MAIN(TestTimeResampler)
#include "tst_timeresampler.moc"
