#include "comtrade/comtradeconditioning.h"
#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtraderecording.h"
#include "platform/common/dacword.h"
#include "tests/comtrade/comtradetesting.h"
#include "tests/comtrade/warningcapture.h"
#include "tests/synth/modules.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr double kCodeStep = 10.0 / VMK70_DAC_CODE_MAX;

using Column = std::vector<double>;

// An ASCII recording whose channels hold the given physical values (multiplier 1, offset 0).
struct RecordingText {
    QByteArray cfg;
    QByteArray dat;
};

// rateLines: the nrates line and the rate lines; empty for one line of `rate` over every sample.
// stamps: each sample's time stamp in microseconds; 0 for all when empty.
RecordingText recordingText(double rate, const QStringList& names, const std::vector<Column>& columns,
                            const QByteArray& rateLines = QByteArray(), const Column& stamps = Column())
{
    const size_t n = columns.empty() ? 0 : columns.front().size();
    RecordingText text;
    text.cfg = "st,dev,1999\n" + QByteArray::number(names.size()) + "," + QByteArray::number(names.size())
        + "A,0D\n";
    for (int i = 0; i < names.size(); ++i)
        text.cfg += QByteArray::number(i + 1) + "," + names[i].toUtf8() + ",,,A,1,0,0,-99999,99999\n";
    text.cfg += "50\n"
        + (rateLines.isEmpty() ? "1\n" + QByteArray::number(rate, 'g', 17) + "," + QByteArray::number(qulonglong(n)) + "\n"
                               : rateLines)
        + "01/02/2020,10:20:30.000\n01/02/2020,10:20:30.000\nASCII\n1\n";
    for (size_t s = 0; s < n; ++s) {
        text.dat += QByteArray::number(qulonglong(s + 1)) + ","
            + QByteArray::number(s < stamps.size() ? stamps[s] : 0.0, 'g', 17);
        for (const Column& column : columns)
            text.dat += "," + QByteArray::number(column[s], 'g', 17);
        text.dat += "\n";
    }
    return text;
}

// A cubic in time: order-4 interpolation gives it back exactly at any time, however the
// samples lie.
double cubic(double t)
{
    return 0.2 + t * (1.5 - t * (4.0 - 3.0 * t));
}

Column sampled(const std::function<double(double)>& f, int n)
{
    Column v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = f(i);
    return v;
}

// Settings under which every output plays its recording as it is, scale 1, on the ±10 V output.
ProjectSettings plainSettings()
{
    ProjectSettings settings;
    for (OutputSignal s : kAllOutputSignals) {
        settings.setCoefficient(s, 1000.0f);
        settings.setOutDiv(s, false);
    }
    settings.sensorTypePhaseCurrent = CtPlain;
    settings.sensorTypePhaseVoltage = DividerPlain;
    settings.sensorTypeNullCurrent = CtPlain;
    return settings;
}

// The volts one DAC channel plays, from the blocks of a module whose enabled channels are
// channelCount consecutive ones from 0.
Column played(const std::vector<std::vector<quint32>>& blocks, int channel, int channelCount)
{
    Column volts;
    for (const std::vector<quint32>& block : blocks) {
        for (size_t w = size_t(channel); w < block.size(); w += size_t(channelCount)) {
            if (vmk70::dacWordChannel(block[w]) != channel)
                return {};
            volts.push_back(vmk70::decodeDacWord(block[w], 10.0));
        }
    }
    return volts;
}

// The output a recorded channel plays on its own on the 10 V output at 48000 samples per
// second; empty, with the failure reported, when it is refused.
Column play(const ComtradeRecording& recording, const QString& name, bool differentiate = false, double scale = 1.0)
{
    std::vector<ChannelSignal> list;
    bool ok = false;
    QString error;
    if (!addComtradeSignal(list, 0, name, recording, 48000.0, scale, 10.0, ok, differentiate, false, &error)) {
        qWarning("%s refused: %s", qPrintable(name), qPrintable(error));
        return {};
    }
    return list[0].samples;
}

QString failure(const StepBlocksResult& result)
{
    return result.ok() ? QString() : result.error().message;
}

} // namespace

class TestComtradeConditioning : public QObject {
    Q_OBJECT
private slots:
    void resamplesTheChosenChannel_data();
    void resamplesTheChosenChannel();
    void playsEveryTimingInItsRealDuration_data();
    void playsEveryTimingInItsRealDuration();
    void differentiatesByTime();
    void playsFewSamples_data();
    void playsFewSamples();
    void bridgesMissingValuesInPlay();
    void scalesDifferentiatesAndInverts();
    void rangeCheck_data();
    void rangeCheck();
    void unchosenChannelPlaysSilence_data();
    void unchosenChannelPlaysSilence();
    void refusesSecondSignalOnAChannel();
    void buildsBlocksOfTheWholeRecording();
    void slaveOutputsFollowItsChannelCount_data();
    void slaveOutputsFollowItsChannelCount();
    void buildRefusals_data();
    void buildRefusals();
    void namesEveryOutputOutOfRange();
    void playsSharedRecordings_data();
    void playsSharedRecordings();

private:
    QString write(const QString& name, const RecordingText& text);
    bool open(ComtradeRecording& recording, const QString& name, const RecordingText& text);
    QTemporaryDir mDir;
};

QString TestComtradeConditioning::write(const QString& name, const RecordingText& text)
{
    writeFile(mDir.filePath(name + ".dat"), text.dat);
    return writeFile(mDir.filePath(name + ".cfg"), text.cfg);
}

bool TestComtradeConditioning::open(ComtradeRecording& recording, const QString& name,
                                    const RecordingText& text)
{
    return recording.open(write(name, text)) == ComtradeRecording::Status::Ok;
}

void TestComtradeConditioning::resamplesTheChosenChannel_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("outputSamples");
    // The output lasts as long as the recording: samples / rate seconds at 48000 per second.
    QTest::newRow("1200 Hz, one second") << 1200.0 << 1200 << 48000;
    QTest::newRow("5000 Hz, one second") << 5000.0 << 5000 << 48000;
    QTest::newRow("7678.48 Hz") << 7678.4833984375 << 3584 << 22404;
    QTest::newRow("48000 Hz, copied") << 48000.0 << 480 << 480;
    QTest::newRow("96000 Hz, every other") << 96000.0 << 480 << 240;
}

void TestComtradeConditioning::resamplesTheChosenChannel()
{
    QFETCH(double, rate);
    QFETCH(int, samples);
    QFETCH(int, outputSamples);

    const auto wave = [rate](double j) { return cubic(j / rate); };
    ComtradeRecording recording;
    QVERIFY(open(recording, "cubic", recordingText(rate, {"other", "wave"}, {Column(size_t(samples), 9.0), sampled(wave, samples)})));

    std::vector<ChannelSignal> list;
    bool ok = false;
    QString error;
    QVERIFY(addComtradeSignal(list, 2, "wave", recording, 48000.0, 1.0, 10.0, ok, false, false, &error));
    QVERIFY(ok);
    QCOMPARE(error, QString());
    QCOMPARE(list.size(), size_t(1));
    QCOMPARE(list[0].channel, 2);
    QCOMPARE(list[0].amplitude, 0.0);
    QCOMPARE(list[0].offset, 0.0);
    const Column& out = list[0].samples;
    QCOMPARE(int(out.size()), outputSamples);
    // Output sample k plays time k / 48000; past the last sample its value holds.
    const double last = (samples - 1) / rate;
    for (int k = 0; k < outputSamples; ++k) {
        const double expected = cubic(std::min(k / 48000.0, last));
        if (std::fabs(out[size_t(k)] - expected) > 1e-9)
            QFAIL(qPrintable(QStringLiteral("sample %1: %2 instead of %3").arg(k).arg(out[size_t(k)]).arg(expected)));
    }
}

void TestComtradeConditioning::playsEveryTimingInItsRealDuration_data()
{
    QTest::addColumn<QByteArray>("rateLines");
    QTest::addColumn<Column>("times"); // of each sample, seconds
    QTest::addColumn<Column>("stamps");

    // 0.1 s at 4000 Hz, then 0.4 s at 200 Hz: 0.5 s in all, 24000 output samples.
    Column times;
    for (int s = 0; s < 400; ++s)
        times.push_back(s / 4000.0);
    for (int s = 0; s < 80; ++s)
        times.push_back(0.1 + s / 200.0);
    QTest::newRow("4000 Hz then 200 Hz") << QByteArray("2\n4000,400\n200,480\n") << times << Column();
    // A zero-length segment and a repeated end sample change nothing.
    QTest::newRow("with empty segments") << QByteArray("4\n4000,400\n1000,400\n200,480\n100,480\n") << times
                                         << Column();
    // No rates: the stamps (µs × timemult 1) time the samples, irregularly.
    Column irregular;
    Column stamps;
    for (int s = 0; s < 300; ++s) {
        irregular.push_back(s * 0.001 + (s % 3) * 0.0002);
        stamps.push_back(std::round(irregular.back() * 1e6));
    }
    QTest::newRow("time stamps") << QByteArray("0\n0,300\n") << irregular << stamps;
}

void TestComtradeConditioning::playsEveryTimingInItsRealDuration()
{
    QFETCH(QByteArray, rateLines);
    QFETCH(Column, times);
    QFETCH(Column, stamps);

    Column values;
    for (double t : times)
        values.push_back(cubic(t));
    ComtradeRecording recording;
    QVERIFY(open(recording, "timed", recordingText(0.0, {"wave"}, {values}, rateLines, stamps)));
    const double duration = recording.timeAxis().duration();
    const Column out = play(recording, "wave");
    QCOMPARE(qint64(out.size()), std::llround(duration * 48000.0));
    for (size_t k = 0; k < out.size(); ++k) {
        const double expected = cubic(std::min(k / 48000.0, times.back()));
        if (std::fabs(out[k] - expected) > 1e-9)
            QFAIL(qPrintable(QStringLiteral("sample %1: %2 instead of %3").arg(k).arg(out[k]).arg(expected)));
    }
}

void TestComtradeConditioning::differentiatesByTime()
{
    // A ramp sampled at 4000 Hz, then at 200 Hz: its slope is one constant over both segments,
    // so the differentiated output is one level throughout (at the recording's RMS).
    Column values;
    for (int s = 0; s < 400; ++s)
        values.push_back(1.0 + s / 4000.0);
    for (int s = 0; s < 80; ++s)
        values.push_back(1.1 + s / 200.0);
    ComtradeRecording recording;
    QVERIFY(open(recording, "ramp", recordingText(0.0, {"ramp"}, {values}, "2\n4000,400\n200,480\n")));
    const Column out = play(recording, "ramp", true);
    QCOMPARE(out.size(), size_t(24000));
    double squares = 0.0;
    for (double v : values)
        squares += v * v;
    const double level = std::sqrt(squares / double(values.size()));
    for (double v : out)
        QVERIFY2(std::fabs(v - level) < 1e-9, qPrintable(QString::number(v, 'g', 17)));
}

void TestComtradeConditioning::playsFewSamples_data()
{
    QTest::addColumn<Column>("values");
    QTest::addColumn<Column>("played"); // at 1 ms, every 48th output sample
    // Fewer samples than four interpolate with as many as there are.
    QTest::newRow("one sample") << Column{0.5} << Column{0.5};
    QTest::newRow("two samples") << Column{0.5, 1.0} << Column{0.5, 1.0};
    QTest::newRow("three samples") << Column{0.0, 1.0, 4.0} << Column{0.0, 1.0, 4.0};
}

void TestComtradeConditioning::playsFewSamples()
{
    QFETCH(Column, values);
    QFETCH(Column, played);
    ComtradeRecording recording;
    QVERIFY(open(recording, "few", recordingText(1000.0, {"few"}, {values})));
    const Column out = play(recording, "few");
    QCOMPARE(out.size(), values.size() * 48);
    for (size_t s = 0; s < played.size(); ++s)
        QVERIFY(std::fabs(out[s * 48] - played[s]) < 1e-12);
    // Between samples the polynomial through them: halfway between 0 and 1 of 0, 1, 4 (x²).
    if (values.size() == 3)
        QVERIFY(std::fabs(out[24] - 0.25) < 1e-12);
}

void TestComtradeConditioning::bridgesMissingValuesInPlay()
{
    // A ramp with two values missing plays as the whole ramp.
    RecordingText text = recordingText(1000.0, {"ramp"}, {Column{0, 1, 2, 3, 4, 5}});
    text.dat.replace("\n3,0,2\n4,0,3\n", "\n3,0,\n4,0,99999\n");
    ComtradeRecording recording;
    WarningCapture capture;
    QVERIFY(open(recording, "gap", text));
    const Column out = play(recording, "ramp", false, 0.1);
    QCOMPARE(capture.warnings(), QStringList{"Analog channel 1 (ramp): 2 missing values bridged from the neighbouring samples"});
    QCOMPARE(out.size(), size_t(6 * 48));
    for (size_t k = 0; k < out.size(); ++k)
        QVERIFY(std::fabs(out[k] - 0.1 * std::min(k / 48.0, 5.0)) < 1e-12);
}

void TestComtradeConditioning::scalesDifferentiatesAndInverts()
{
    const double w = 2 * M_PI * 50 / 1000.0;
    const int n = 1000;
    ComtradeRecording recording;
    QVERIFY(open(recording, "sine", recordingText(1000.0, {"sine", "flat"},
                                                  {sampled([w](double i) { return 2000.0 * std::sin(w * i); }, n),
                                                   Column(size_t(n), 3000.0)})));
    bool ok = false;
    QString error;

    // Scaled (2000 A × 0.45 V/kA = 0.9 V), inverted, and interpolated 48 to 1 (a cubic through
    // 20 samples a period follows the sine to a few 1e-4).
    std::vector<ChannelSignal> list;
    QVERIFY(addComtradeSignal(list, 6, "sine", recording, 48000.0, 0.45 / 1000.0, 1.0, ok, false, true, &error));
    const Column& inverted = list[0].samples;
    QCOMPARE(inverted.size(), size_t(48 * n));
    // Output sample k plays sample position k / 48, held after the last.
    const auto position = [n](size_t k) { return std::min(double(k) / 48.0, double(n - 1)); };
    for (size_t k = 0; k < inverted.size(); k += 97)
        QVERIFY(std::fabs(inverted[k] + 0.9 * std::sin(w * position(k))) < 1e-3);

    // Differentiated: the cosine at the recording's own RMS.
    QVERIFY(addComtradeSignal(list, 5, "sine", recording, 48000.0, 1.0 / 1000.0, 10.0, ok, true, false, &error));
    const Column& slope = list[1].samples;
    for (size_t k = 0; k < slope.size(); k += 97)
        QVERIFY(std::fabs(slope[k] - 2.0 * std::cos(w * position(k))) < 3e-3);

    // A constant recording has no derivative: silence, not a division of zero by zero.
    QVERIFY(addComtradeSignal(list, 4, "flat", recording, 48000.0, 1.0 / 1000.0, 10.0, ok, true, false, &error));
    QCOMPARE(list[2].samples, Column(size_t(48 * n), 0.0));
}

void TestComtradeConditioning::rangeCheck_data()
{
    QTest::addColumn<Column>("values");
    QTest::addColumn<double>("limit");
    QTest::addColumn<bool>("differentiate");
    QTest::addColumn<QString>("critical"); // empty: the output passes

    const Column below = {0.5, -0.25, 0.0, 0.75, -0.5};
    QTest::newRow("exactly the limit") << Column{0.5, -1.0, 0.0, 1.0, 0.2} << 1.0 << false << QString();
    QTest::newRow("1e-9 above") << Column{0.5, -0.2, 1.000000001, 0.3, 0.2} << 1.0 << false
        << "Diap error. output=3  fabs(samplesOriginal[i])=1.000000001 > fabs(limit)=1";
    QTest::newRow("below on the 10 V output") << Column{9.5, -10.0, 0.0, 10.0, 7.0} << 10.0 << false << QString();
    QTest::newRow("negative beyond") << Column{0.0, -10.5, 0.0, 0.0, 0.0} << 10.0 << false
        << "Diap error. output=3  fabs(samplesOriginal[i])=10.5 > fabs(limit)=10";
    // A value written as "nan" is one the recorder did not have: bridged, it plays.
    QTest::newRow("nan") << Column{0.0, std::nan(""), 0.0, 0.0, 0.0} << 10.0 << false << QString();
    // Infinite values never reach a DAC word.
    QTest::newRow("infinite") << Column{0.0, 0.0, -std::numeric_limits<double>::infinity(), 0.0, 0.0}
        << 10.0 << false << "Diap error. output=3  fabs(samplesOriginal[i])=inf > fabs(limit)=10";
    // The check sees the differentiated values, scaled to the recording's RMS.
    QTest::newRow("differentiated stays within") << below << 1.0 << true << QString();
}

void TestComtradeConditioning::rangeCheck()
{
    QFETCH(Column, values);
    QFETCH(double, limit);
    QFETCH(bool, differentiate);
    QFETCH(QString, critical);

    WarningCapture capture;
    ComtradeRecording recording;
    QVERIFY(open(recording, "range", recordingText(1000.0, {"ch"}, {values})));
    std::vector<ChannelSignal> list;
    bool ok = false;
    QString error;
    const bool added = addComtradeSignal(list, 3, "ch", recording, 48000.0, 1.0, limit, ok, differentiate, false, &error);
    QCOMPARE(added, critical.isEmpty());
    QCOMPARE(ok, critical.isEmpty());
    QCOMPARE(error, QString());
    QCOMPARE(capture.criticals(), critical.isEmpty() ? QStringList() : QStringList{critical});
    if (added) {
        for (double v : list[0].samples)
            QVERIFY(std::isfinite(v));
    }
}

void TestComtradeConditioning::unchosenChannelPlaysSilence_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no channel chosen") << QString();
    QTest::newRow("a name the record does not have") << "IX";
    QTest::newRow("a name that differs in case") << "ia";
}

void TestComtradeConditioning::unchosenChannelPlaysSilence()
{
    QFETCH(QString, name);
    // The record has a channel with an empty name; choosing nothing must not pick it.
    ComtradeRecording recording;
    QVERIFY(open(recording, "silence", recordingText(1000.0, {"", "IA"}, {Column(20, 5.0), Column(20, 6.0)})));
    std::vector<ChannelSignal> list;
    bool ok = false;
    QString error;
    QVERIFY(addComtradeSignal(list, 1, name, recording, 48000.0, 1.0, 10.0, ok, false, false, &error));
    QVERIFY(ok);
    QCOMPARE(list[0].samples, Column(20 * 48, 0.0));
}

void TestComtradeConditioning::refusesSecondSignalOnAChannel()
{
    ComtradeRecording recording;
    QVERIFY(open(recording, "twice", recordingText(1000.0, {"IA"}, {Column(20, 0.5)})));
    std::vector<ChannelSignal> list;
    bool ok = false;
    QString error;
    QVERIFY(addComtradeSignal(list, 4, "IA", recording, 48000.0, 1.0, 1.0, ok, false, false, &error));
    WarningCapture capture;
    QVERIFY(!addComtradeSignal(list, 4, "IA", recording, 48000.0, 1.0, 1.0, ok, false, false, &error));
    QVERIFY(ok);
    QCOMPARE(capture.criticals(), QStringList{"Signal already added (output=4)"});
    QCOMPARE(list.size(), size_t(1));
}

void TestComtradeConditioning::buildsBlocksOfTheWholeRecording()
{
    // One second at 1200 Hz: 48000 output samples, ten blocks of 100 ms. I0 is recorded by a
    // phase-inverting CT; IA by a Rogowski coil, so it plays the derivative.
    const int n = 1200;
    const double w = 2 * M_PI * 50 / 1200.0;
    const auto ramp = [n](double i) { return -2.0 + 4.0 * i / (n - 1); };
    const auto wave = [w](double i) { return 3.0 * std::sin(w * i); };
    const QString cfg = write("whole", recordingText(1200.0, {"I0 rec", "IA rec", "UA rec"},
                                                     {sampled(ramp, n), sampled(wave, n), Column(size_t(n), 1.5)}));
    ComtradeSignal signal;
    signal.fileName = cfg.toUtf8();
    signal.channel(OutputSignal::CurrentNull) = "I0 rec";
    signal.channel(OutputSignal::CurrentA) = "IA rec";
    signal.channel(OutputSignal::VoltageA) = "UA rec";
    ProjectSettings settings = plainSettings();
    settings.sensorTypeNullCurrent = CtPhaseInverted;
    settings.sensorTypePhaseCurrent = RogowskiDifferentiating;

    Modules modules;
    WarningCapture capture;
    const StepBlocksResult result = buildComtradeTest(signal, settings, false, 8, modules.transmitter);
    QVERIFY2(result.ok(), qPrintable(failure(result)));
    const StepBlocks& blocks = result.blocks();
    QCOMPARE(blocks.blockCount, 10);
    QCOMPARE(blocks.blockMs, 100);
    QCOMPARE(blocks.stepIndex, 0);
    QCOMPARE(blocks.masterWords, 7 * 4800);
    QCOMPARE(blocks.slaveWords, 0);

    // Output sample k plays sample position k / 40, held after the last.
    const auto position = [n](size_t k) { return std::min(double(k) / 40.0, double(n - 1)); };
    const Column i0 = played(blocks.masterBlocks, 6, 7);
    QCOMPARE(i0.size(), size_t(48000));
    for (size_t k = 0; k < i0.size(); k += 101)
        QVERIFY(std::fabs(i0[k] + ramp(position(k))) <= kCodeStep);
    const Column ia = played(blocks.masterBlocks, 2, 7);
    QCOMPARE(ia.size(), size_t(48000));
    for (size_t k = 0; k < ia.size(); k += 101)
        QVERIFY(std::fabs(ia[k] - 3.0 * std::cos(w * position(k))) < 1e-3);
    const Column ua = played(blocks.masterBlocks, 5, 7);
    QCOMPARE(ua.size(), size_t(48000));
    for (double v : ua)
        QVERIFY(std::fabs(v - 1.5) <= kCodeStep);
    // Outputs without a chosen channel play 0 V.
    for (int channel : {0, 1, 3, 4})
        QCOMPARE(played(blocks.masterBlocks, channel, 7), Column(48000, 0.0));
}

void TestComtradeConditioning::slaveOutputsFollowItsChannelCount_data()
{
    QTest::addColumn<int>("slaveChannels");
    QTest::addColumn<QList<int>>("channels"); // UR, US, UT
    QTest::newRow("four channels") << 4 << QList<int>{2, 1, 0};
    QTest::newRow("eight channels") << 8 << QList<int>{5, 4, 3};
}

void TestComtradeConditioning::slaveOutputsFollowItsChannelCount()
{
    QFETCH(int, slaveChannels);
    QFETCH(QList<int>, channels);
    const int n = 4800;
    const QString cfg = write("slave", recordingText(48000.0, {"R", "S", "T"},
                                                     {Column(size_t(n), 1.0), Column(size_t(n), 2.0), Column(size_t(n), 3.0)}));
    ComtradeSignal signal;
    signal.fileName = cfg.toUtf8();
    signal.channel(OutputSignal::VoltageR) = "R";
    signal.channel(OutputSignal::VoltageS) = "S";
    signal.channel(OutputSignal::VoltageT) = "T";

    Modules modules(7, slaveChannels);
    // The slave's blocks hold its three signals only.
    Modules::enable(modules.slave, {channels[2], channels[1], channels[0]});
    const StepBlocksResult result = buildComtradeTest(signal, plainSettings(), true, slaveChannels, modules.transmitter);
    QVERIFY2(result.ok(), qPrintable(failure(result)));
    const StepBlocks& blocks = result.blocks();
    QCOMPARE(blocks.slaveWords, 3 * 4800);
    QCOMPARE(blocks.blockCount, 1);
    // Sorted by channel, so UT, US, UR when their channels fall in that order.
    const std::vector<quint32>& block = blocks.slaveBlocks.at(0);
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(vmk70::dacWordChannel(block[size_t(k)]), channels[2 - k]);
        QVERIFY(std::fabs(vmk70::decodeDacWord(block[size_t(k)], 10.0) - (3 - k)) <= kCodeStep);
    }
}

void TestComtradeConditioning::buildRefusals_data()
{
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<QByteArray>("dat"); // "-": none
    QTest::addColumn<bool>("withSlave");
    QTest::addColumn<QString>("message");

    const RecordingText good = recordingText(1000.0, {"IA"}, {Column(10, 0.1)});
    QTest::newRow("no configuration") << QByteArray("-") << QByteArray("-") << false
                                      << "Не найден файл конфигурации COMTRADE";
    QTest::newRow("configuration does not parse") << QByteArray("x\n") << good.dat << false
                                                  << "Невозможно запустить модуль";
    QTest::newRow("does not parse, with slave") << QByteArray("x\n") << good.dat << true
                                                << "Невозможен синхронный запуск модулей";
    QTest::newRow("no data file") << good.cfg << QByteArray("-") << false << "Не найден файл данных COMTRADE";
    // Without a rate the stamps would time the samples, but all of them are 0.
    QTest::newRow("rate 0") << QByteArray(good.cfg).replace("1000,10", "0,10") << good.dat << false
                            << "Недопустимая частота дискретизации COMTRADE";
    QTest::newRow("a value that is no number") << good.cfg << QByteArray(good.dat).replace("3,0,0.1", "3,0,0.1.1")
                                               << false << "Файл данных COMTRADE поврежден";
    QTest::newRow("a row without the channel") << good.cfg << QByteArray(good.dat).replace("3,0,0.1", "3,0")
                                               << false << "Файл данных COMTRADE поврежден";
    QTest::newRow("no complete sample") << good.cfg << QByteArray("\r\n") << false
                                        << "Файл данных COMTRADE поврежден";
    QTest::newRow("no channel chosen") << QByteArray(good.cfg).replace(",IA,", ",IB,") << good.dat << false
                                       << "Не выбран ни один канал COMTRADE";

    // Ten samples at 0.0001 Hz last 1e5 s: 4.8e9 samples per output.
    QTest::newRow("too long to hold") << QByteArray(good.cfg).replace("1000,10", "0.0001,10") << good.dat
                                      << false << "Not enough memory";
}

void TestComtradeConditioning::buildRefusals()
{
    QFETCH(QByteArray, cfg);
    QFETCH(QByteArray, dat);
    QFETCH(bool, withSlave);
    QFETCH(QString, message);

    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
    if (dat != "-")
        writeFile(mDir.filePath(name + ".dat"), dat);
    if (cfg != "-")
        writeFile(mDir.filePath(name + ".cfg"), cfg);
    ComtradeSignal signal;
    signal.fileName = mDir.filePath(name + ".cfg").toUtf8();
    signal.channel(OutputSignal::CurrentA) = "IA";
    Modules modules;
    WarningCapture capture;
    const StepBlocksResult result = buildComtradeTest(signal, plainSettings(), withSlave, 8, modules.transmitter);
    QVERIFY(!result.ok());
    QCOMPARE(result.error().message, message);
    QCOMPARE(result.error().kind, SynthError::Kind::Runtime);
}

void TestComtradeConditioning::namesEveryOutputOutOfRange()
{
    const QString cfg = write("range", recordingText(1000.0, {"big", "small"}, {Column(10, 1.5), Column(10, 0.5)}));
    ComtradeSignal signal;
    signal.fileName = cfg.toUtf8();
    signal.channel(OutputSignal::CurrentA) = "big";   // 10 V output: passes
    signal.channel(OutputSignal::CurrentB) = "small";
    signal.channel(OutputSignal::VoltageB) = "big";   // 1 V output: refused
    signal.channel(OutputSignal::VoltageT) = "big";   // on the slave
    signal.channel(OutputSignal::CurrentNull) = "big";
    ProjectSettings settings = plainSettings();
    for (OutputSignal s : {OutputSignal::VoltageB, OutputSignal::VoltageT, OutputSignal::CurrentNull})
        settings.setOutDiv(s, true);

    Modules modules;
    WarningCapture capture;
    const StepBlocksResult result = buildComtradeTest(signal, settings, true, 8, modules.transmitter);
    QVERIFY(!result.ok());
    QCOMPARE(result.error().kind, SynthError::Kind::OutOfRange);
    QCOMPARE(result.error().message, QStringLiteral("COMTRADE: Значения выходят за границы диапазона (UB,I0,UT)"));
    QCOMPARE(capture.criticals().size(), 3);

    // Without the slave its outputs are not played, so not checked either.
    const StepBlocksResult masterOnly = buildComtradeTest(signal, settings, false, 8, modules.transmitter);
    QCOMPARE(masterOnly.error().message, QStringLiteral("COMTRADE: Значения выходят за границы диапазона (UB,I0)"));
}

void TestComtradeConditioning::playsSharedRecordings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("verdict"); // empty: played
    QTest::addColumn<int>("blockCount");

    // A recording shorter than one block plays none.
    // Blocks: the recording's duration at 48000 samples per second, in whole 100-ms blocks.
    QTest::newRow("sample_ascii") << "sample_ascii.cfg" << QString() << 0;
    QTest::newRow("sample_iso8859-1_bin") << "sample_iso8859-1_bin.cfg" << QString() << 0;
    QTest::newRow("sample_bin") << "sample_bin.cfg" << QString() << 0;
    QTest::newRow("wisp/1") << "wisp/1.cfg" << QString() << 22;   // 2.212 s at 83 rates
    QTest::newRow("wisp/4") << "wisp/4.CFG" << QString() << 39;   // 3.998 s
    QTest::newRow("wisp/5") << "wisp/5.cfg" << QString() << 1;    // 0.101 s, BINARY32
    QTest::newRow("1999-ascii-pq") << "1999-ascii-pq.cfg" << QString() << 4; // 0.467 s
    QTest::newRow("keating_1999") << "keating_1999.CFG" << QString() << 0;
    QTest::newRow("go-test1") << "go-test1.cfg" << QString() << 110; // 11.001 s
}

void TestComtradeConditioning::playsSharedRecordings()
{
    QFETCH(QString, file);
    QFETCH(QString, verdict);
    QFETCH(int, blockCount);
    const QString dir = QStringLiteral(RELVEX_SHARED_DIR "/comtrade-samples");
    if (!QFileInfo::exists(dir + "/INDEX.md"))
        QSKIP("no shared COMTRADE samples beside the project");

    // Every master output plays one of the recorded channels, in file order, as a run without
    // a slave module does; the coefficients are small enough for any of them to fit the
    // outputs, and the default sensors differentiate the currents.
    const QString path = dir + "/" + file;
    ComtradeRecording recording;
    WarningCapture capture;
    recording.open(path);
    ComtradeSignal signal;
    signal.fileName = path.toUtf8();
    ProjectSettings settings;
    for (OutputSignal s : kAllOutputSignals) {
        settings.setCoefficient(s, 1e-3f);
        if (recording.record() && recording.record()->analogCount() > 0) {
            const int i = signalIndex(s) % recording.record()->analogCount();
            signal.channel(s) = recording.record()->analogChannel(i)->name().toUtf8();
        }
    }

    Modules modules;
    const StepBlocksResult result = buildComtradeTest(signal, settings, false, 8, modules.transmitter);
    QCOMPARE(failure(result), verdict);
    if (result.ok()) {
        QCOMPARE(result.blocks().blockCount, blockCount);
        QCOMPARE(int(result.blocks().masterBlocks.size()), blockCount);
        QCOMPARE(result.blocks().masterWords, 7 * 4800);
        QCOMPARE(result.blocks().slaveWords, 0);
    }
}

QTEST_GUILESS_MAIN(TestComtradeConditioning)
#include "tst_comtradeconditioning.moc"
