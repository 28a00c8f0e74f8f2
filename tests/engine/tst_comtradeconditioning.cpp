#include "engine/comtradeconditioning.h"
#include "hardware/signalassignment.h"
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

QString failure(const RunResult& error)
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
    if (const RunResult error = source.prepare()) {
        qWarning("%s refused: %s", name.constData(), qPrintable(error->message));
        return {};
    }
    return render(source).master.at(2);
}

// Today's whole-file conditioning, kept here as the reference the stream is held to: every
// value of the channel read at once, scaled, differentiated over the whole (scaled to the RMS
// of the whole) and resampled by the order-4 Lagrange polynomial through the samples' times,
// as the run did before it streamed. Nothing of the program's conditioning is used.
namespace reference {

double rms(const Column& v)
{
    double peak = 0.0;
    for (double x : v)
        peak = std::max(peak, std::fabs(x));
    if (peak == 0.0 || !std::isfinite(peak))
        return peak;
    double sum = 0.0;
    for (double x : v)
        sum += (x / peak) * (x / peak);
    return peak * std::sqrt(sum / double(v.size()));
}

void differentiate(Column& data, const std::vector<double>& times, bool uniform)
{
    const int n = int(data.size());
    const int points = std::min(10, n);
    Column d(data.size());
    for (int i = 0; i < n; ++i) {
        double start = std::floor(i - points * 0.5 + 1.0);
        if (!(start >= 0.0))
            start = 0.0;
        const int first = int(std::min(start, double(n - points)));
        Column xs(static_cast<size_t>(points));
        for (int j = 0; j < points; ++j)
            xs[size_t(j)] = uniform ? j : times[size_t(first + j)] - times[size_t(first)];
        const double x = uniform ? i - first : times[size_t(i)] - times[size_t(first)];
        double sum = 0.0;
        for (int j = 1; j < points; ++j) {
            const double y = data[size_t(first + j)] - data[size_t(first)];
            if (y == 0.0)
                continue;
            double slope = 0.0;
            for (int k = 0; k < points; ++k) {
                if (k == j)
                    continue;
                double product = 1.0;
                for (int m = 0; m < points; ++m) {
                    if (m != j && m != k)
                        product *= x - xs[size_t(m)];
                }
                slope += product;
            }
            double denominator = 1.0;
            for (int m = 0; m < points; ++m) {
                if (m != j)
                    denominator *= xs[size_t(j)] - xs[size_t(m)];
            }
            sum += y * slope / denominator;
        }
        d[size_t(i)] = sum;
    }
    const double rmsD = rms(d);
    const double gain = rmsD == 0.0 ? 0.0 : rms(data) / rmsD;
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = d[i] * gain;
}

// Output sample k at time min(k / rate, last), from the four samples around it.
Column resample(const std::vector<double>& times, const Column& ys, qint64 count)
{
    const int n = int(times.size());
    const int points = std::min(4, n);
    Column out(static_cast<size_t>(count));
    int below = 0;
    for (qint64 k = 0; k < count; ++k) {
        const double t = std::min(double(k) * (1.0 / 48000.0), times.back());
        while (below + 1 < n && times[size_t(below) + 1] <= t)
            ++below;
        const int start = std::max(0, std::min(below - (points + 1) / 2 + 1, n - points));
        double xs[4];
        for (int j = 0; j < points; ++j)
            xs[j] = times[size_t(start + j)] - times[size_t(start)];
        const double x = t - times[size_t(start)];
        double sum = 0.0;
        for (int j = 0; j < points; ++j) {
            double pre = 1.0;
            for (int m = 0; m < j; ++m)
                pre *= x - xs[m];
            double suf = 1.0;
            for (int m = points - 1; m > j; --m)
                suf *= x - xs[m];
            double denominator = 1.0;
            for (int m = 0; m < points; ++m) {
                if (m != j)
                    denominator *= xs[j] - xs[m];
            }
            sum += ys[size_t(start + j)] * (pre * suf * (1.0 / denominator));
        }
        out[size_t(k)] = sum;
    }
    return out;
}

// What output `signal` played: its channel of the recording read whole.
Column play(const ComtradeRecording& recording, const ComtradeSignal& signal, const ProjectSettings& settings,
            OutputSignal output)
{
    const qint64 count = recording.timeAxis().outputCount(48000.0);
    const int position = recording.channelPosition(QString::fromUtf8(signal.channel(output)));
    if (position < 0)
        return Column(size_t(count), 0.0);
    Column values;
    if (!recording.analogValues(position, &values))
        return {};
    for (double& v : values)
        v *= settings.coefficient(output) / 1000.0;
    if (settings.differentiates(output))
        differentiate(values, recording.timeAxis().times(), recording.timeAxis().isUniform());
    Column out = resample(recording.timeAxis().times(), values, count);
    if (settings.inverts(output)) {
        for (double& v : out)
            v = -v;
    }
    return out;
}

} // namespace reference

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
    void playsTheWholeRecording();
    void slaveOutputsFollowItsChannelCount_data();
    void slaveOutputsFollowItsChannelCount();
    void refusals_data();
    void refusals();
    void longRecordingHoldsOnlyItsOwnSamples();
    void namesEveryOutputOutOfRange();
    void playsSharedRecordings_data();
    void playsSharedRecordings();
    void refusesOvershootBetweenSamples();
    void refusesDerivativeOutOfRange();
    void playsAChosenWindow_data();
    void playsAChosenWindow();
    void longRecordingPlaysToItsEnd();
    void stopEndsTheCheck();
    void dataThatChangesWhilePlayingEndsThePlay();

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
    QCOMPARE(recording.openStreamed(cfg), ComtradeRecording::Status::Ok);

    // At the recording's rate, before the resampling: scaled (2000 A × 0.45 V/kA = 0.9 V);
    // differentiated, the cosine at the recording's own RMS once the gain is the RMS over the
    // derivative's; a constant recording has no derivative: silence, not 0 / 0.
    ComtradeConditioner measured(recording, {{0, 0.45 / 1000.0, false}, {0, 1.0 / 1000.0, true}, {1, 1.0 / 1000.0, true}},
                                 true);
    QVERIFY(measured.make(n));
    QCOMPARE(measured.made(), qint64(n));
    for (int i = 0; i < n; i += 7)
        QVERIFY(std::fabs(measured.values(0)[i] - 0.9 * std::sin(w * i)) < 1e-12);
    const double gain = measured.scaledRms(1) / measured.derivativeRms(1);
    for (int i = 10; i < n - 10; i += 7)
        QVERIFY(std::fabs(measured.values(1)[i] * gain - 2.0 * std::cos(w * i)) < 3e-3);
    QCOMPARE(measured.derivativeRms(2), 0.0);
    for (int i = 0; i < n; ++i)
        QCOMPARE(measured.values(2)[i], 0.0);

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
    QTest::addColumn<Column>("values"); // at 1000 Hz
    QTest::addColumn<double>("limit");
    QTest::addColumn<bool>("differentiate");
    QTest::addColumn<QString>("critical"); // empty: the output passes

    // A sine of 50 Hz at 20 samples a period: the cubic through four samples follows it to a
    // few 1e-4 of its amplitude, so 9.99 V stays below 10 V between samples too.
    const double w = 2 * M_PI * 50 / 1000.0;
    Column sine;
    for (int i = 0; i < 60; ++i)
        sine.push_back(9.99 * std::sin(w * i));
    QTest::newRow("exactly the limit") << Column(8, 1.0) << 1.0 << false << QString();
    QTest::newRow("1e-9 above") << Column{0.5, -0.2, 1.000000001, 0.3, 0.2} << 1.0 << false
        << "Diap error. output=3  fabs(samplesOriginal[i])=1.000000001 > fabs(limit)=1";
    QTest::newRow("below on the 10 V output") << sine << 10.0 << false << QString();
    QTest::newRow("negative beyond") << Column{0.0, -10.5, 0.0, 0.0, 0.0} << 10.0 << false
        << "Diap error. output=3  fabs(samplesOriginal[i])=10.5 > fabs(limit)=10";
    // A value written as "nan" is one the recorder did not have: bridged, it plays.
    QTest::newRow("nan") << Column{0.0, std::nan(""), 0.0, 0.0, 0.0} << 10.0 << false << QString();
    // Infinite values never reach a DAC word.
    QTest::newRow("infinite") << Column{0.0, 0.0, -std::numeric_limits<double>::infinity(), 0.0, 0.0}
        << 10.0 << false << "Diap error. output=3  fabs(samplesOriginal[i])=inf > fabs(limit)=10";
    // Samples that stay within 1 V, the cubic between them does not: through 0, 0.96, 0.96, 0
    // at 0, 1, 2, 3 ms it is 0.96·(x·(3 − x))/2, which peaks at 1.08 V at 1.5 ms.
    QTest::newRow("between samples") << Column{0.0, 0.96, 0.96, 0.0} << 1.0 << false
        << "Diap error. output=3  interpolated 1.08 at 0.0015 s > fabs(limit)=1";
    // The check sees the differentiated values, scaled to the recording's RMS: a sine's
    // derivative is a cosine of its RMS.
    QTest::newRow("differentiated stays within") << Column(sine.begin(), sine.end()) << 10.0 << true << QString();
}

void TestComtradeConditioning::rangeCheck()
{
    QFETCH(Column, values);
    QFETCH(double, limit);
    QFETCH(bool, differentiate);
    QFETCH(QString, critical);

    // UC plays on master DAC channel 3.
    ProjectSettings settings = plainSettings();
    settings.setCoefficient(OutputSignal::VoltageC, 1000.0f);
    settings.setOutDiv(OutputSignal::VoltageC, limit == 1.0);
    settings.sensorTypePhaseVoltage = differentiate ? CrDifferentiating : DividerPlain;
    WarningCapture capture;
    Modules modules;
    ComtradeSignalSource source(signalFor(write("range", recordingText(1000.0, {"ch"}, {values})),
                                          {{OutputSignal::VoltageC, "ch"}}),
                                settings, modules.layout(false));
    const RunResult refused = source.prepare();
    QCOMPARE(bool(refused), !critical.isEmpty());
    QCOMPARE(capture.criticals(), critical.isEmpty() ? QStringList() : QStringList{critical});
    if (refused) {
        QCOMPARE(refused->kind, RunFailure::Kind::Signal);
        QVERIFY(refused->message.startsWith("COMTRADE: Значения выходят за границы диапазона (UC)\n"));
        return;
    }
    // What passes plays within the limit at every output sample, but for the rounding of the
    // interpolation's sum (1/64 of a DAC step) that the check allows.
    for (double v : render(source).master.at(3))
        QVERIFY2(std::isfinite(v) && std::fabs(v) <= limit + limit / double(1 << 30),
                 qPrintable(QString::number(v, 'g', 17)));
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
    const RunResult error = source.prepare();
    QVERIFY(error);
    QCOMPARE(error->message, message);
    QCOMPARE(error->kind, RunFailure::Kind::Signal);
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
    const RunResult error = withSlave.prepare();
    QVERIFY(error);
    QCOMPARE(error->kind, RunFailure::Kind::Signal);
    // The first line as it always was; then each output with its peak, where it was, its limit
    // and what would fit: the direct output (10 V) or the coefficient × 1 V / 1.5 V, cut to four
    // digits so that it fits (1000 V/kV gives 666.6).
    QCOMPARE(error->message.split('\n'),
             QStringList({"COMTRADE: Значения выходят за границы диапазона (UB,I0,UT)",
                          "UB (канал «big»): пик 1.5 В в 0 с, предел 1 В (OUT5 1:10); подойдёт выход OUT5 1:1 "
                          "или коэффициент до 666.6 В/кВ",
                          "I0 (канал «big»): пик 1.5 В в 0 с, предел 1 В (OUT7 1:10); подойдёт выход OUT7 1:1 "
                          "или коэффициент до 666.6 В/кА",
                          "UT (канал «big»): пик 1.5 В в 0 с, предел 1 В (OUT4 1:10); подойдёт выход OUT4 1:1 "
                          "или коэффициент до 666.6 В/кВ"}));
    QCOMPARE(capture.criticals().size(), 3);

    // Without the slave its outputs are not played, so not checked either.
    ComtradeSignalSource masterOnly(signal, settings, modules.layout(false));
    QCOMPARE(failure(masterOnly.prepare()).section('\n', 0, 0),
             QStringLiteral("COMTRADE: Значения выходят за границы диапазона (UB,I0)"));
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

    // The stream plays what the whole-file conditioning played, to the sample: bit for bit
    // where nothing is differentiated; where the sensors differentiate, the gain (the RMS of
    // the recording over its derivative's) is summed in one pass instead of two, so the
    // samples agree to rounding, 1e-13 of the output's peak.
    QCOMPARE(recording.status(), ComtradeRecording::Status::Ok);
    for (const bool differentiated : {true, false}) {
        ProjectSettings played = settings;
        if (!differentiated) {
            played.sensorTypePhaseCurrent = CtPlain;
            played.sensorTypeNullCurrent = CtPhaseInverted;
        }
        ComtradeSignalSource streamed(signal, played, modules.layout(false));
        QCOMPARE(failure(streamed.prepare()), QString());
        const Played stream = render(streamed);
        for (const SignalAssignment& assignment : kSignalAssignments) {
            if (assignment.module != Module::Master)
                continue;
            const Column expected = reference::play(recording, signal, played, assignment.signal);
            const Column& out = stream.master.at(assignment.masterChannel);
            QCOMPARE(out.size(), expected.size());
            double peak = 0.0;
            for (double v : expected)
                peak = std::max(peak, std::fabs(v));
            const double tolerance = played.differentiates(assignment.signal) ? 1e-13 * peak : 0.0;
            for (size_t k = 0; k < out.size(); ++k) {
                if (!(std::fabs(out[k] - expected[k]) <= tolerance))
                    QFAIL(qPrintable(QStringLiteral("%1, %2 sensors, sample %3: %4 instead of %5")
                                         .arg(QLatin1String(assignment.name),
                                              differentiated ? "differentiating" : "plain")
                                         .arg(k)
                                         .arg(out[k], 0, 'g', 17)
                                         .arg(expected[k], 0, 'g', 17)));
            }
        }
    }
}

void TestComtradeConditioning::refusesOvershootBetweenSamples()
{
    // Samples within 1 V, the cubic through them peaks at 1.08 V at 1.5 ms (see rangeCheck):
    // refused naming the output, the channel, the peak, the time and what would fit.
    ProjectSettings settings = plainSettings();
    settings.setOutDiv(OutputSignal::VoltageC, true);
    Modules modules;
    WarningCapture capture;
    ComtradeSignalSource source(signalFor(write("overshoot", recordingText(1000.0, {"U bus"}, {Column{0.0, 0.96, 0.96, 0.0}})),
                                          {{OutputSignal::VoltageC, "U bus"}}),
                                settings, modules.layout(false));
    const RunResult refused = source.prepare();
    QVERIFY(refused);
    QCOMPARE(refused->kind, RunFailure::Kind::Signal);
    QCOMPARE(refused->message,
             QStringLiteral("COMTRADE: Значения выходят за границы диапазона (UC)\n"
                            "UC (канал «U bus»): пик 1.08 В в 0.0015 с между отсчётами, предел 1 В (OUT4 1:10); "
                            "подойдёт выход OUT4 1:1 или коэффициент до 925.9 В/кВ"));
    QVERIFY(source.entries().empty());

    // On the direct output the same recording plays, its peak between the samples included.
    settings.setOutDiv(OutputSignal::VoltageC, false);
    ComtradeSignalSource direct(signalFor(mDir.filePath("overshoot.cfg"), {{OutputSignal::VoltageC, "U bus"}}), settings,
                                modules.layout(false));
    QCOMPARE(failure(direct.prepare()), QString());
    const Column out = render(direct).master.at(3);
    QCOMPARE(out.size(), size_t(4 * 48));
    QVERIFY(std::fabs(out[72] - 1.08) < 1e-12);
}

void TestComtradeConditioning::refusesDerivativeOutOfRange()
{
    // A Rogowski coil records a current whose samples stay at ±0.5 A·(V/kA) but step once: the
    // derivative, scaled to the recording's RMS (0.5 V), is nearly all in the step, so it peaks
    // far above the 1 V output (the RMS of 200 samples packed into about ten).
    Column step(200, 0.5);
    std::fill(step.begin() + 100, step.end(), -0.5);
    ProjectSettings settings = plainSettings();
    settings.setOutDiv(OutputSignal::CurrentA, true);
    settings.sensorTypePhaseCurrent = RogowskiDifferentiating;
    Modules modules;
    WarningCapture capture;
    const QString cfg = write("rogowski", recordingText(1000.0, {"IA coil"}, {step}));
    ComtradeSignalSource source(signalFor(cfg, {{OutputSignal::CurrentA, "IA coil"}}), settings, modules.layout(false));
    const RunResult refused = source.prepare();
    QVERIFY(refused);
    QCOMPARE(refused->message.section('\n', 0, 0), QStringLiteral("COMTRADE: Значения выходят за границы диапазона (IA)"));
    QVERIFY2(refused->message.section('\n', 1).startsWith("IA (канал «IA coil»): пик "), qPrintable(refused->message));
    QCOMPARE(capture.criticals().size(), 1);
    QVERIFY(capture.criticals()[0].startsWith("Diap error. output=2  fabs(samplesOriginal[i])="));
    // The step lies between samples 99 and 100 (0.099 s and 0.1 s), where the peak is.
    QVERIFY2(refused->message.contains(" в 0.099 с") || refused->message.contains(" в 0.1 с"), qPrintable(refused->message));

    // The same current through a plain CT fits.
    settings.sensorTypePhaseCurrent = CtPlain;
    ComtradeSignalSource plain(signalFor(cfg, {{OutputSignal::CurrentA, "IA coil"}}), settings, modules.layout(false));
    QCOMPARE(failure(plain.prepare()), QString());
}

void TestComtradeConditioning::playsAChosenWindow_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("refusal"); // empty: it plays

    // One second at 1000 Hz.
    QTest::newRow("a stretch inside") << 0.25 << 0.75 << QString();
    QTest::newRow("from the start") << 0.0 << 0.1 << QString();
    QTest::newRow("to the end") << 0.5 << 1.0 << QString();
    QTest::newRow("start after end") << 0.6 << 0.4
        << "COMTRADE: Отрезок воспроизведения 0.6–0.4 с не лежит внутри записи (0–1 с) или его начало не раньше конца";
    QTest::newRow("empty") << 0.4 << 0.4
        << "COMTRADE: Отрезок воспроизведения 0.4–0.4 с не лежит внутри записи (0–1 с) или его начало не раньше конца";
    QTest::newRow("negative start") << -0.1 << 0.4
        << "COMTRADE: Отрезок воспроизведения -0.1–0.4 с не лежит внутри записи (0–1 с) или его начало не раньше конца";
    QTest::newRow("beyond the end") << 0.5 << 1.5
        << "COMTRADE: Отрезок воспроизведения 0.5–1.5 с не лежит внутри записи (0–1 с) или его начало не раньше конца";
    QTest::newRow("shorter than an output sample") << 0.5 << 0.5000001
        << "COMTRADE: Отрезок воспроизведения 0.5–0.5 с короче одного отсчёта выхода";
    QTest::newRow("not a number") << std::nan("") << 0.5
        << "COMTRADE: Отрезок воспроизведения nan–0.5 с не лежит внутри записи (0–1 с) или его начало не раньше конца";
}

void TestComtradeConditioning::playsAChosenWindow()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, refusal);
    const int n = 1000;
    const auto wave = [](double j) { return cubic(j / 1000.0); };
    const QString cfg = write("window", recordingText(1000.0, {"wave"}, {sampled(wave, n)}));
    ComtradeSignal signal = signalFor(cfg, {{OutputSignal::CurrentA, "wave"}});
    signal.playFrom = from;
    signal.playTo = to;
    Modules modules;
    WarningCapture capture;
    ComtradeSignalSource source(signal, plainSettings(), modules.layout(false));
    QCOMPARE(failure(source.prepare()), refusal);
    if (!refusal.isEmpty()) {
        QVERIFY(source.entries().empty());
        return;
    }
    // (to − from) · 48000 samples, sample k playing recording time from + k / 48000.
    QCOMPARE(source.entries()[0].samples, std::llround((to - from) * 48000.0));
    const Column out = render(source).master.at(2);
    const double last = (n - 1) / 1000.0;
    for (size_t k = 0; k < out.size(); ++k) {
        const double expected = cubic(std::min(from + k / 48000.0, last));
        if (std::fabs(out[k] - expected) > 1e-9)
            QFAIL(qPrintable(QStringLiteral("sample %1: %2 instead of %3").arg(k).arg(out[k]).arg(expected)));
    }
}

void TestComtradeConditioning::longRecordingPlaysToItsEnd()
{
    // 15 s at 4 kHz of two played channels beside twenty others, an ASCII file of several read
    // stretches (4 MiB each), with gaps of missing values, one of them longer than a stretch and
    // one at the end: the stream plays each channel to its last sample as the whole-file
    // conditioning did, bridging across the stretches.
    const int n = 60000;
    const double w = 2 * M_PI * 50 / 4000.0;
    Column a = sampled([w](double i) { return 2.0 * std::sin(w * i); }, n);
    Column b = sampled([](double i) { return -1.0 + 2.0 * i / (n - 1); }, n);
    for (int i = 20000; i < 20010; ++i)
        a[size_t(i)] = std::nan("");
    for (int i = 10000; i < 50000; ++i)
        b[size_t(i)] = std::nan("");
    for (int i = n - 5; i < n; ++i)
        b[size_t(i)] = std::nan("");
    QStringList names{"a", "b"};
    std::vector<Column> columns{a, b};
    for (int c = 0; c < 20; ++c) {
        names << QStringLiteral("filler %1").arg(c);
        columns.push_back(Column(size_t(n), 1234.5678 + c));
    }
    RecordingText text = recordingText(4000.0, names, columns);
    text.dat.replace(",nan", ",");
    QVERIFY(text.dat.size() > 2 * (4 << 20));
    const QString cfg = write("long", text);
    ComtradeRecording whole;
    QCOMPARE(whole.open(cfg), ComtradeRecording::Status::Ok);

    ComtradeSignal signal = signalFor(cfg, {{OutputSignal::CurrentA, "a"}, {OutputSignal::CurrentB, "b"}});
    ProjectSettings settings = plainSettings();
    settings.sensorTypePhaseCurrent = CtPlain;
    Modules modules;
    WarningCapture capture;
    ComtradeSignalSource source(signal, settings, modules.layout(false));
    QCOMPARE(failure(source.prepare()), QString());
    QCOMPARE(source.entries()[0].samples, qint64(15 * 48000));
    const Played played = render(source);
    QCOMPARE(played.master.at(2), reference::play(whole, signal, settings, OutputSignal::CurrentA));
    QCOMPARE(played.master.at(1), reference::play(whole, signal, settings, OutputSignal::CurrentB));
    QCOMPARE(played.master.at(1).back(), b[size_t(n - 6)]);
}

void TestComtradeConditioning::stopEndsTheCheck()
{
    // The check reports its progress through the data and ends where the caller says stop:
    // nothing to play, nothing refused.
    const QString cfg = write("stopped", recordingText(1000.0, {"IA"}, {Column(200000, 0.1)}));
    Modules modules;
    ComtradeSignalSource source(signalFor(cfg, {{OutputSignal::CurrentA, "IA"}}), plainSettings(), modules.layout(false));
    QList<qint64> seen;
    qint64 total = 0;
    const RunResult result = source.prepare([&](qint64 done, qint64 all) {
        seen << done;
        total = all;
        return seen.size() < 2;
    });
    QVERIFY(!result);
    QVERIFY(source.stopped());
    QVERIFY(source.entries().empty());
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[0] > 0 && seen[0] <= seen[1] && seen[1] < total);

    // Let through, it checks to the end: the last report is the whole data.
    seen.clear();
    QCOMPARE(failure(source.prepare([&](qint64 done, qint64 all) {
                 seen << done;
                 total = all;
                 return true;
             })),
             QString());
    QVERIFY(!source.stopped());
    QCOMPARE(seen.last(), total);
}

void TestComtradeConditioning::dataThatChangesWhilePlayingEndsThePlay()
{
    // Checked, then cut short on disk: what is left plays, then silence with the reason, never
    // values that were not checked.
    const int n = 200000;
    const QString cfg = write("changed", recordingText(1000.0, {"IA"}, {Column(size_t(n), 0.1)}));
    Modules modules;
    WarningCapture capture;
    ComtradeSignalSource source(signalFor(cfg, {{OutputSignal::CurrentA, "IA"}}), plainSettings(), modules.layout(false));
    QCOMPARE(failure(source.prepare()), QString());
    QFile dat(mDir.filePath("changed.dat"));
    QVERIFY(dat.resize(dat.size() / 2));
    QCOMPARE(source.playFailure(), QString());
    const Column out = render(source).master.at(2);
    QCOMPARE(source.playFailure(), QStringLiteral("Файл данных COMTRADE поврежден"));
    QCOMPARE(out.size(), size_t(n) * 48);
    QCOMPARE(out.back(), 0.0);
}

QTEST_GUILESS_MAIN(TestComtradeConditioning)
#include "tst_comtradeconditioning.moc"
