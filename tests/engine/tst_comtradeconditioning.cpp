#include "engine/comtradeconditioning.h"
#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtraderecording.h"
#include "platform/common/dacword.h"
#include "synth/dacblockmaker.h"
#include "tests/comtrade/comtradetesting.h"
#include "tests/comtrade/plainsettings.h"
#include "tests/comtrade/warningcapture.h"
#include "tests/synth/modules.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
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

// What a recording plays, channel by channel, as the run draws it from its source in blocks.
struct Played {
    std::map<int, Column> master; // by DAC channel
    std::map<int, Column> slave;
};

Played render(ComtradeSignalSource& source)
{
    Played played;
    const std::size_t m = source.masterChannels().size();
    const std::size_t n = source.slaveChannels().size();
    Column master(m * kBlockSamples);
    Column slave(n * kBlockSamples);
    for (std::size_t e = 0; e < source.entries().size(); ++e) {
        for (qint64 from = 0; from < source.entries()[e].samples; from += kBlockSamples) {
            const int count = int(std::min<qint64>(kBlockSamples, source.entries()[e].samples - from));
            source.render(e, from, count, master.data(), slave.data());
            for (int i = 0; i < count; ++i) {
                for (std::size_t k = 0; k < m; ++k)
                    played.master[source.masterChannels()[k]].push_back(master[std::size_t(i) * m + k]);
                for (std::size_t k = 0; k < n; ++k)
                    played.slave[source.slaveChannels()[k]].push_back(slave[std::size_t(i) * n + k]);
            }
        }
    }
    return played;
}

// The volts one DAC channel plays, decoded from the words of every block of a module whose
// enabled channels are channelCount consecutive ones from 0.
Column playedWords(SignalSource& source, const Modules& modules, bool slave, int channel, int channelCount)
{
    DacBlockMaker maker(source, modules.master, modules.slave);
    DacBlock block;
    Column volts;
    while (maker.next(block)) {
        const std::vector<quint32>& words = slave ? block.slaveWords : block.masterWords;
        for (size_t w = size_t(channel); w < words.size(); w += size_t(channelCount)) {
            if (vmk70::dacWordChannel(words[w]) != channel)
                return {};
            volts.push_back(vmk70::decodeDacWord(words[w], 10.0));
        }
    }
    return volts;
}

ComtradeSignal signalFor(const QString& cfg, std::initializer_list<std::pair<OutputSignal, const char*>> channels)
{
    ComtradeSignal signal;
    signal.fileName = cfg.toUtf8();
    for (const auto& [output, name] : channels)
        signal.channel(output) = name;
    return signal;
}

QString failure(const std::optional<SynthError>& error)
{
    return error ? error->message : QString();
}

// What the recorded channel `name` plays as IA on the 10 V output at 48000 samples per second
// in a run without the slave, scaled by `scale` and differentiated by a Rogowski coil; empty,
// with the failure reported, when the run refuses it.
Column play(const QString& cfg, const QByteArray& name, bool differentiate = false, double scale = 1.0)
{
    ProjectSettings settings = plainSettings();
    settings.setCoefficient(OutputSignal::CurrentA, float(scale * 1000.0));
    settings.sensorTypePhaseCurrent = differentiate ? RogowskiDifferentiating : CtPlain;
    const Modules modules;
    ComtradeSignalSource source(signalFor(cfg, {{OutputSignal::CurrentA, name.constData()}}), settings,
                                modules.layout(false));
    if (const std::optional<SynthError> error = source.prepare()) {
        qWarning("%s refused: %s", name.constData(), qPrintable(error->message));
        return {};
    }
    return render(source).master.at(2);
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
    void playsTheWholeRecording();
    void slaveOutputsFollowItsChannelCount_data();
    void slaveOutputsFollowItsChannelCount();
    void refusals_data();
    void refusals();
    void longRecordingHoldsOnlyItsOwnSamples();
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
    const QString cfg = write("cubic", recordingText(rate, {"other", "wave"},
                                                     {Column(size_t(samples), 9.0), sampled(wave, samples)}));
    Modules modules;
    ComtradeSignalSource source(signalFor(cfg, {{OutputSignal::CurrentA, "wave"}}), plainSettings(),
                                modules.layout(false));
    QCOMPARE(failure(source.prepare()), QString());
    QCOMPARE(source.entries().size(), size_t(1));
    QCOMPARE(source.entries()[0].stepIndex, 0);
    QCOMPARE(source.entries()[0].samples, qint64(outputSamples));
    const Played played = render(source);
    const Column& out = played.master.at(2);
    QCOMPARE(int(out.size()), outputSamples);
    // Output sample k plays time k / 48000, block after block; past the last sample its value
    // holds.
    const double last = (samples - 1) / rate;
    for (int k = 0; k < outputSamples; ++k) {
        const double expected = cubic(std::min(k / 48000.0, last));
        if (std::fabs(out[size_t(k)] - expected) > 1e-9)
            QFAIL(qPrintable(QStringLiteral("sample %1: %2 instead of %3").arg(k).arg(out[size_t(k)]).arg(expected)));
    }
    // The other outputs have no channel chosen: 0 V.
    QCOMPARE(played.master.at(1), Column(size_t(outputSamples), 0.0));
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
    const RecordingText text = recordingText(0.0, {"wave"}, {values}, rateLines, stamps);
    ComtradeRecording recording;
    QVERIFY(open(recording, "timed", text));
    const double duration = recording.timeAxis().duration();
    const Column out = play(write("timed", text), "wave");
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
    const Column out = play(write("ramp", recordingText(0.0, {"ramp"}, {values}, "2\n4000,400\n200,480\n")), "ramp",
                            true);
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
    const Column out = play(write("few", recordingText(1000.0, {"few"}, {values})), "few");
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
    WarningCapture capture;
    const Column out = play(write("gap", text), "ramp", false, 0.1);
    QCOMPARE(capture.warnings(), QStringList{"Analog channel 1 (ramp): 2 missing values bridged from the neighbouring samples"});
    QCOMPARE(out.size(), size_t(6 * 48));
    for (size_t k = 0; k < out.size(); ++k)
        QVERIFY(std::fabs(out[k] - 0.1 * std::min(k / 48.0, 5.0)) < 1e-12);
}

void TestComtradeConditioning::scalesDifferentiatesAndInverts()
{
    const double w = 2 * M_PI * 50 / 1000.0;
    const int n = 1000;
    const QString cfg = write("sine", recordingText(1000.0, {"sine", "flat"},
                                                    {sampled([w](double i) { return 2000.0 * std::sin(w * i); }, n),
                                                     Column(size_t(n), 3000.0)}));
    ComtradeRecording recording;
    QCOMPARE(recording.open(cfg), ComtradeRecording::Status::Ok);
    bool ok = false;
    QString error;

    // Scaled at the recording's rate (2000 A × 0.45 V/kA = 0.9 V) and marked for inversion.
    std::vector<RecordedOutput> outputs;
    QVERIFY(addComtradeSignal(outputs, 6, "sine", recording, 0.45 / 1000.0, 1.0, ok, false, true, &error));
    QVERIFY(ok);
    QCOMPARE(outputs[0].channel, 6);
    QVERIFY(outputs[0].recorded);
    QVERIFY(outputs[0].invert);
    QCOMPARE(outputs[0].values.size(), size_t(n));
    for (int i = 0; i < n; i += 7)
        QVERIFY(std::fabs(outputs[0].values[size_t(i)] - 0.9 * std::sin(w * i)) < 1e-12);

    // Differentiated: the cosine at the recording's own RMS.
    QVERIFY(addComtradeSignal(outputs, 5, "sine", recording, 1.0 / 1000.0, 10.0, ok, true, false, &error));
    for (int i = 10; i < n - 10; i += 7)
        QVERIFY(std::fabs(outputs[1].values[size_t(i)] - 2.0 * std::cos(w * i)) < 3e-3);

    // A constant recording has no derivative: silence, not a division of zero by zero.
    QVERIFY(addComtradeSignal(outputs, 4, "flat", recording, 1.0 / 1000.0, 10.0, ok, true, false, &error));
    QCOMPARE(outputs[2].values, Column(size_t(n), 0.0));

    // As played: interpolated 48 to 1 (a cubic through 20 samples a period follows the sine to a
    // few 1e-4), the zero-sequence current negated by its phase-inverting CT, the voltage
    // differentiated by its C-R divider.
    ProjectSettings settings = plainSettings();
    settings.setCoefficient(OutputSignal::CurrentNull, 0.45f);
    settings.setOutDiv(OutputSignal::CurrentNull, true);
    settings.sensorTypeNullCurrent = CtPhaseInverted;
    settings.setCoefficient(OutputSignal::VoltageA, 1.0f);
    settings.sensorTypePhaseVoltage = CrDifferentiating;
    Modules modules;
    ComtradeSignalSource source(signalFor(cfg, {{OutputSignal::CurrentNull, "sine"}, {OutputSignal::VoltageA, "sine"}}),
                                settings, modules.layout(false));
    QCOMPARE(failure(source.prepare()), QString());
    const Played played = render(source);
    const Column& inverted = played.master.at(6);
    QCOMPARE(inverted.size(), size_t(48 * n));
    // Output sample k plays sample position k / 48, held after the last.
    const auto position = [n](size_t k) { return std::min(double(k) / 48.0, double(n - 1)); };
    for (size_t k = 0; k < inverted.size(); k += 97)
        QVERIFY(std::fabs(inverted[k] + 0.9 * std::sin(w * position(k))) < 1e-3);
    const Column& slope = played.master.at(5);
    for (size_t k = 0; k < slope.size(); k += 97)
        QVERIFY(std::fabs(slope[k] - 2.0 * std::cos(w * position(k))) < 3e-3);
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
    std::vector<RecordedOutput> outputs;
    bool ok = false;
    QString error;
    const bool added = addComtradeSignal(outputs, 3, "ch", recording, 1.0, limit, ok, differentiate, false, &error);
    QCOMPARE(added, critical.isEmpty());
    QCOMPARE(ok, critical.isEmpty());
    QCOMPARE(error, QString());
    QCOMPARE(capture.criticals(), critical.isEmpty() ? QStringList() : QStringList{critical});
    if (added) {
        for (double v : outputs[0].values)
            QVERIFY(std::isfinite(v) && std::fabs(v) <= limit);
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
    const RecordingText text = recordingText(1000.0, {"", "IA"}, {Column(20, 5.0), Column(20, 6.0)});
    ComtradeRecording recording;
    QVERIFY(open(recording, "silence", text));
    std::vector<RecordedOutput> outputs;
    bool ok = false;
    QString error;
    QVERIFY(addComtradeSignal(outputs, 1, name, recording, 1.0, 10.0, ok, false, false, &error));
    QVERIFY(ok);
    QVERIFY(!outputs[0].recorded);
    QVERIFY(outputs[0].values.empty());

    // Played beside IA, which is chosen, it stays at 0 V.
    Modules modules;
    const QByteArray chosen = name.toUtf8();
    ComtradeSignalSource source(signalFor(write("silence", text), {{OutputSignal::CurrentB, chosen.constData()},
                                                                   {OutputSignal::CurrentA, "IA"}}),
                                plainSettings(), modules.layout(false));
    QCOMPARE(failure(source.prepare()), QString());
    const Played played = render(source);
    QCOMPARE(played.master.at(1), Column(20 * 48, 0.0));
    QCOMPARE(played.master.at(2).size(), size_t(20 * 48));
    QVERIFY(std::fabs(played.master.at(2)[500] - 6.0) < 1e-12);
}

void TestComtradeConditioning::refusesSecondSignalOnAChannel()
{
    ComtradeRecording recording;
    QVERIFY(open(recording, "twice", recordingText(1000.0, {"IA"}, {Column(20, 0.5)})));
    std::vector<RecordedOutput> outputs;
    bool ok = false;
    QString error;
    QVERIFY(addComtradeSignal(outputs, 4, "IA", recording, 1.0, 1.0, ok, false, false, &error));
    WarningCapture capture;
    QVERIFY(!addComtradeSignal(outputs, 4, "IA", recording, 1.0, 1.0, ok, false, false, &error));
    QVERIFY(ok);
    QCOMPARE(capture.criticals(), QStringList{"Signal already added (output=4)"});
    QCOMPARE(outputs.size(), size_t(1));
}

void TestComtradeConditioning::playsTheWholeRecording()
{
    // One second at 1200 Hz: 48000 output samples, ten blocks of 100 ms. I0 is recorded by a
    // phase-inverting CT; IA by a Rogowski coil, so it plays the derivative.
    const int n = 1200;
    const double w = 2 * M_PI * 50 / 1200.0;
    const auto ramp = [n](double i) { return -2.0 + 4.0 * i / (n - 1); };
    const auto wave = [w](double i) { return 3.0 * std::sin(w * i); };
    const QString cfg = write("whole", recordingText(1200.0, {"I0 rec", "IA rec", "UA rec"},
                                                     {sampled(ramp, n), sampled(wave, n), Column(size_t(n), 1.5)}));
    ProjectSettings settings = plainSettings();
    settings.sensorTypeNullCurrent = CtPhaseInverted;
    settings.sensorTypePhaseCurrent = RogowskiDifferentiating;

    Modules modules;
    WarningCapture capture;
    ComtradeSignalSource source(signalFor(cfg, {{OutputSignal::CurrentNull, "I0 rec"},
                                                {OutputSignal::CurrentA, "IA rec"},
                                                {OutputSignal::VoltageA, "UA rec"}}),
                                settings, modules.layout(false));
    QCOMPARE(failure(source.prepare()), QString());
    QCOMPARE(source.entries().size(), size_t(1));
    QCOMPARE(source.entries()[0].stepIndex, 0);
    QCOMPARE(source.entries()[0].samples, qint64(48000));
    QCOMPARE(source.masterChannels(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    QVERIFY(source.slaveChannels().empty());

    // Output sample k plays sample position k / 40, held after the last.
    const auto position = [n](size_t k) { return std::min(double(k) / 40.0, double(n - 1)); };
    const Column i0 = playedWords(source, modules, false, 6, 7);
    QCOMPARE(i0.size(), size_t(48000));
    for (size_t k = 0; k < i0.size(); k += 101)
        QVERIFY(std::fabs(i0[k] + ramp(position(k))) <= kCodeStep);
    const Column ia = playedWords(source, modules, false, 2, 7);
    QCOMPARE(ia.size(), size_t(48000));
    for (size_t k = 0; k < ia.size(); k += 101)
        QVERIFY(std::fabs(ia[k] - 3.0 * std::cos(w * position(k))) < 1e-3);
    const Column ua = playedWords(source, modules, false, 5, 7);
    QCOMPARE(ua.size(), size_t(48000));
    for (double v : ua)
        QVERIFY(std::fabs(v - 1.5) <= kCodeStep);
    // Outputs without a chosen channel play 0 V.
    for (int channel : {0, 1, 3, 4})
        QCOMPARE(playedWords(source, modules, false, channel, 7), Column(48000, 0.0));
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
    Modules modules(7, slaveChannels);
    // The slave's blocks hold its three signals only.
    Modules::enable(modules.slave, {channels[2], channels[1], channels[0]});
    ComtradeSignalSource source(signalFor(cfg, {{OutputSignal::VoltageR, "R"}, {OutputSignal::VoltageS, "S"},
                                                {OutputSignal::VoltageT, "T"}}),
                                plainSettings(), modules.layout(true));
    QCOMPARE(failure(source.prepare()), QString());
    QCOMPARE(source.slaveChannels(), (std::vector<int>{channels[2], channels[1], channels[0]}));
    DacBlockMaker maker(source, modules.master, modules.slave);
    DacBlock block;
    QVERIFY(maker.next(block));
    QCOMPARE(block.samples, 4800);
    QCOMPARE(block.slaveWords.size(), size_t(3 * 4800));
    // In channel order, so UT, US, UR when their channels fall in that order.
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(vmk70::dacWordChannel(block.slaveWords[size_t(k)]), channels[2 - k]);
        QVERIFY(std::fabs(vmk70::decodeDacWord(block.slaveWords[size_t(k)], 10.0) - (3 - k)) <= kCodeStep);
    }
    QVERIFY(!maker.next(block));
}

void TestComtradeConditioning::refusals_data()
{
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<QByteArray>("dat"); // "-": none
    QTest::addColumn<bool>("withSlave");
    QTest::addColumn<QString>("message");

    const RecordingText good = recordingText(1000.0, {"IA"}, {Column(10, 0.1)});
    QTest::newRow("no configuration") << QByteArray("-") << QByteArray("-") << false
                                      << "Не найден файл конфигурации COMTRADE";
    // Said as what it is, with a slave or without: no module was started.
    QTest::newRow("configuration does not parse") << QByteArray("x\n") << good.dat << false
                                                  << "Конфигурация COMTRADE не прочитана";
    QTest::newRow("does not parse, with slave") << QByteArray("x\n") << good.dat << true
                                                << "Конфигурация COMTRADE не прочитана";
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
}

void TestComtradeConditioning::refusals()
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
    Modules modules;
    WarningCapture capture;
    ComtradeSignalSource source(signalFor(mDir.filePath(name + ".cfg"), {{OutputSignal::CurrentA, "IA"}}),
                                plainSettings(), modules.layout(withSlave));
    const std::optional<SynthError> error = source.prepare();
    QVERIFY(error);
    QCOMPARE(error->message, message);
    QCOMPARE(error->kind, SynthError::Kind::Runtime);
    QVERIFY(source.entries().empty());
}

// Ten samples at 0.0001 Hz last 1e5 s: 4.8e9 samples per output, 28 hours. The run holds the
// ten recorded values and makes the rest as it plays.
void TestComtradeConditioning::longRecordingHoldsOnlyItsOwnSamples()
{
    RecordingText slow = recordingText(1000.0, {"IA"}, {sampled([](double i) { return 0.1 * i; }, 10)});
    slow.cfg.replace("1000,10", "0.0001,10");
    Modules modules;
    ComtradeSignalSource source(signalFor(write("slow", slow), {{OutputSignal::CurrentA, "IA"}}), plainSettings(),
                                modules.layout(false));
    QCOMPARE(failure(source.prepare()), QString());
    QCOMPARE(source.entries()[0].samples, qint64(4800000000));
    // Far into it, the interpolation still lands on the recorded values (sample j plays at
    // output sample j · 4.8e8), and the end holds the last one.
    Column out(7);
    for (qint64 at : {qint64(3) * 480000000, qint64(9) * 480000000, qint64(4799999999)}) {
        source.render(0, at, 1, out.data(), nullptr);
        const double expected = 0.1 * std::min(double(at) / 4.8e8, 9.0);
        QVERIFY2(std::fabs(out[2] - expected) < 1e-9, qPrintable(QString::number(out[2])));
    }
}

void TestComtradeConditioning::namesEveryOutputOutOfRange()
{
    const QString cfg = write("range", recordingText(1000.0, {"big", "small"}, {Column(10, 1.5), Column(10, 0.5)}));
    const ComtradeSignal signal = signalFor(cfg, {{OutputSignal::CurrentA, "big"},     // 10 V output: passes
                                                  {OutputSignal::CurrentB, "small"},
                                                  {OutputSignal::VoltageB, "big"},     // 1 V output: refused
                                                  {OutputSignal::VoltageT, "big"},     // on the slave
                                                  {OutputSignal::CurrentNull, "big"}});
    ProjectSettings settings = plainSettings();
    for (OutputSignal s : {OutputSignal::VoltageB, OutputSignal::VoltageT, OutputSignal::CurrentNull})
        settings.setOutDiv(s, true);

    Modules modules;
    WarningCapture capture;
    ComtradeSignalSource withSlave(signal, settings, modules.layout(true));
    const std::optional<SynthError> error = withSlave.prepare();
    QVERIFY(error);
    QCOMPARE(error->kind, SynthError::Kind::OutOfRange);
    QCOMPARE(error->message, QStringLiteral("COMTRADE: Значения выходят за границы диапазона (UB,I0,UT)"));
    QCOMPARE(capture.criticals().size(), 3);

    // Without the slave its outputs are not played, so not checked either.
    ComtradeSignalSource masterOnly(signal, settings, modules.layout(false));
    QCOMPARE(failure(masterOnly.prepare()), QStringLiteral("COMTRADE: Значения выходят за границы диапазона (UB,I0)"));
}

void TestComtradeConditioning::playsSharedRecordings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("verdict"); // empty: played
    QTest::addColumn<int>("blockCount");

    // Whole 100-ms blocks of the recording's duration at 48000 samples per second; the run
    // plays the rest too, to the sample.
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
    ComtradeSignalSource source(signal, settings, modules.layout(false));
    QCOMPARE(failure(source.prepare()), verdict);
    if (verdict.isEmpty()) {
        QCOMPARE(source.entries().size(), size_t(1));
        const qint64 samples = source.entries()[0].samples;
        QCOMPARE(samples, std::max<qint64>(1, std::llround(recording.timeAxis().duration() * 48000.0)));
        QCOMPARE(samples / kBlockSamples, qint64(blockCount));
        QCOMPARE(source.masterChannels().size(), size_t(7));
        QVERIFY(source.slaveChannels().empty());
        DacBlockMaker maker(source, modules.master, modules.slave);
        DacBlock block;
        qint64 made = 0;
        while (maker.next(block))
            made += block.samples;
        QCOMPARE(made, samples);
    }
}

QTEST_GUILESS_MAIN(TestComtradeConditioning)
#include "tst_comtradeconditioning.moc"
