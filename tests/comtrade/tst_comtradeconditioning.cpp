#include "comtrade/comtradeconditioning.h"
#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtraderecording.h"
#include "platform/common/dacword.h"
#include "synth/dacblockmaker.h"
#include "tests/comtrade/comtradetesting.h"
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

RecordingText recordingText(double rate, const QStringList& names, const std::vector<Column>& columns)
{
    const size_t n = columns.empty() ? 0 : columns.front().size();
    RecordingText text;
    text.cfg = "st,dev,1999\n" + QByteArray::number(names.size()) + "," + QByteArray::number(names.size())
        + "A,0D\n";
    for (int i = 0; i < names.size(); ++i)
        text.cfg += QByteArray::number(i + 1) + "," + names[i].toUtf8() + ",,,A,1,0,0,-99999,99999\n";
    text.cfg += "50\n1\n" + QByteArray::number(rate, 'g', 17) + "," + QByteArray::number(qulonglong(n))
        + "\n01/02/2020,10:20:30.000\n01/02/2020,10:20:30.000\nASCII\n1\n";
    for (size_t s = 0; s < n; ++s) {
        text.dat += QByteArray::number(qulonglong(s + 1)) + ",0";
        for (const Column& column : columns)
            text.dat += "," + QByteArray::number(column[s], 'g', 17);
        text.dat += "\n";
    }
    return text;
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

} // namespace

class TestComtradeConditioning : public QObject {
    Q_OBJECT
private slots:
    void resamplesTheChosenChannel_data();
    void resamplesTheChosenChannel();
    void scalesDifferentiatesAndInverts();
    void rangeCheck_data();
    void rangeCheck();
    void unchosenChannelPlaysSilence_data();
    void unchosenChannelPlaysSilence();
    void refusesSecondSignalOnAChannel();
    void lineWithoutTheChannel();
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
    QTest::newRow("1200 Hz, one second") << 1200.0 << 1200 << 48000;
    QTest::newRow("5000 Hz, one second") << 5000.0 << 5000 << 50000;
    QTest::newRow("48000 Hz, copied") << 48000.0 << 480 << 480;
    QTest::newRow("96000 Hz, copied") << 96000.0 << 480 << 480;
}

void TestComtradeConditioning::resamplesTheChosenChannel()
{
    QFETCH(double, rate);
    QFETCH(int, samples);
    QFETCH(int, outputSamples);

    // A cubic in time: order-4 interpolation gives it back exactly at every output position,
    // block after block.
    const auto cubic = [samples](double j) {
        const double t = j / samples;
        return 0.2 + t * (1.5 - t * (4.0 - 3.0 * t));
    };
    const QString cfg = write("cubic", recordingText(rate, {"other", "wave"}, {Column(size_t(samples), 9.0), sampled(cubic, samples)}));
    Modules modules;
    ComtradeSignalSource source(signalFor(cfg, {{OutputSignal::CurrentA, "wave"}}), plainSettings(), modules.layout(false));
    QCOMPARE(failure(source.prepare()), QString());
    QCOMPARE(source.entries().size(), size_t(1));
    QCOMPARE(source.entries()[0].stepIndex, 0);
    QCOMPARE(source.entries()[0].samples, qint64(outputSamples));
    const Played played = render(source);
    const Column& out = played.master.at(2);
    QCOMPARE(int(out.size()), outputSamples);
    const double step = double(outputSamples - 1) / double(samples - 1);
    for (int k = 0; k < outputSamples; ++k) {
        if (std::fabs(out[size_t(k)] - cubic(k / step)) > 1e-9)
            QFAIL(qPrintable(QStringLiteral("sample %1: %2 instead of %3").arg(k).arg(out[size_t(k)]).arg(cubic(k / step))));
    }
    // The other outputs have no channel chosen: 0 V.
    QCOMPARE(played.master.at(1), Column(size_t(outputSamples), 0.0));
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
    const double step = double(48 * n - 1) / double(n - 1);
    for (size_t k = 0; k < inverted.size(); k += 97)
        QVERIFY(std::fabs(inverted[k] + 0.9 * std::sin(w * double(k) / step)) < 1e-3);
    const Column& slope = played.master.at(5);
    for (size_t k = 480; k < slope.size() - 480; k += 97)
        QVERIFY(std::fabs(slope[k] - 2.0 * std::cos(w * double(k) / step)) < 3e-3);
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
    // Values that are no finite number never reach a DAC word.
    QTest::newRow("nan") << Column{0.0, std::nan(""), 0.0, 0.0, 0.0} << 10.0 << false
        << "Diap error. output=3  fabs(samplesOriginal[i])=nan > fabs(limit)=10";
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

    ComtradeRecording recording;
    QVERIFY(open(recording, "range", recordingText(1000.0, {"ch"}, {values})));
    std::vector<RecordedOutput> outputs;
    bool ok = false;
    QString error;
    WarningCapture capture;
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

    Modules modules;
    const QByteArray chosen = name.toUtf8();
    ComtradeSignalSource source(signalFor(write("silence", text), {{OutputSignal::CurrentB, chosen.constData()}}),
                                plainSettings(), modules.layout(false));
    QCOMPARE(failure(source.prepare()), QString());
    QCOMPARE(render(source).master.at(1), Column(20 * 48, 0.0));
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

void TestComtradeConditioning::lineWithoutTheChannel()
{
    RecordingText text = recordingText(1000.0, {"a", "b"}, {Column(4), Column(4)});
    text.dat = "1,0,1,2\n2,0,1\n3,0,1,2\n4,0,1,2\n";
    ComtradeRecording recording;
    QVERIFY(open(recording, "errors", text));
    std::vector<RecordedOutput> outputs;
    bool ok = false;
    QString message;
    WarningCapture capture;
    QVERIFY(!addComtradeSignal(outputs, 0, "b", recording, 1.0, 10.0, ok, false, false, &message));
    QCOMPARE(message, QStringLiteral("Файл данных COMTRADE поврежден"));
    QVERIFY(ok);
}

void TestComtradeConditioning::playsTheWholeRecording()
{
    // One second at 1200 Hz: 48000 output samples. I0 is recorded by a phase-inverting CT; IA
    // by a Rogowski coil, so it plays the derivative.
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
    QCOMPARE(source.entries()[0].samples, qint64(48000));
    QCOMPARE(source.masterChannels(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    QVERIFY(source.slaveChannels().empty());

    const double step = 47999.0 / 1199.0;
    const Column i0 = playedWords(source, modules, false, 6, 7);
    QCOMPARE(i0.size(), size_t(48000));
    for (size_t k = 0; k < i0.size(); k += 101)
        QVERIFY(std::fabs(i0[k] + ramp(double(k) / step)) <= kCodeStep);
    const Column ia = playedWords(source, modules, false, 2, 7);
    QCOMPARE(ia.size(), size_t(48000));
    for (size_t k = 0; k < ia.size(); k += 101)
        QVERIFY(std::fabs(ia[k] - 3.0 * std::cos(w * double(k) / step)) < 1e-3);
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
    QTest::newRow("configuration does not parse") << QByteArray("x\n") << good.dat << false
                                                  << "Невозможно запустить модуль";
    QTest::newRow("does not parse, with slave") << QByteArray("x\n") << good.dat << true
                                                << "Невозможен синхронный запуск модулей";
    QTest::newRow("no data file") << good.cfg << QByteArray("-") << false << "Не найден файл данных COMTRADE";
    QTest::newRow("two rates") << QByteArray(good.cfg).replace("1\n1000,10", "2\n1000,5\n2000,10") << good.dat
                               << false << "Множественные значения частот дискретизации";
    QTest::newRow("rate 0") << QByteArray(good.cfg).replace("1000,10", "0,10") << good.dat << false
                            << "Недопустимая частота дискретизации COMTRADE";
    QTest::newRow("too few lines") << QByteArray(good.cfg).replace("1000,10", "1000,11") << good.dat
                                   << false << "Файл данных COMTRADE поврежден";
    QTest::newRow("three samples to stretch") << QByteArray(good.cfg).replace("1000,10", "1000,3") << good.dat
                                              << false << "Incorrect resample rank";
    QTest::newRow("no samples") << QByteArray(good.cfg).replace("1000,10", "1000,0") << QByteArray() << false
                                << "Resample empty data";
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

// Ten samples at 0.0001 Hz play 4.8e9 samples per output, 28 hours; the run holds the ten
// recorded values and makes the rest as it plays.
void TestComtradeConditioning::longRecordingHoldsOnlyItsOwnSamples()
{
    const RecordingText good = recordingText(1000.0, {"IA"}, {sampled([](double i) { return 0.1 * i; }, 10)});
    RecordingText slow = good;
    slow.cfg.replace("1000,10", "0.0001,10");
    Modules modules;
    ComtradeSignalSource source(signalFor(write("slow", slow), {{OutputSignal::CurrentA, "IA"}}), plainSettings(),
                                modules.layout(false));
    QCOMPARE(failure(source.prepare()), QString());
    QCOMPARE(source.entries()[0].samples, qint64(4800000000));
    // Far into it, the interpolation still lands on the recorded values.
    Column out(7);
    const double step = (4800000000.0 - 1.0) / 9.0;
    for (int j : {3, 9}) {
        const qint64 at = qint64(std::llround(j * step));
        source.render(0, at, 1, out.data(), nullptr);
        QVERIFY2(std::fabs(out[2] - 0.1 * j) < 1e-6, qPrintable(QString::number(out[2])));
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

    QTest::newRow("sample_ascii") << "sample_ascii.cfg" << QString();
    QTest::newRow("sample_iso8859-1_bin") << "sample_iso8859-1_bin.cfg" << QString();
    QTest::newRow("sample_bin") << "sample_bin.cfg" << QString();
    QTest::newRow("wisp/1") << "wisp/1.cfg" << "Множественные значения частот дискретизации";
    QTest::newRow("wisp/4") << "wisp/4.CFG" << QString();
    QTest::newRow("wisp/5") << "wisp/5.cfg" << "Невозможно запустить модуль";
    QTest::newRow("1999-ascii-pq") << "1999-ascii-pq.cfg" << QString();
    QTest::newRow("keating_1999") << "keating_1999.CFG" << QString();
    QTest::newRow("go-test1") << "go-test1.cfg" << QString();
}

void TestComtradeConditioning::playsSharedRecordings()
{
    QFETCH(QString, file);
    QFETCH(QString, verdict);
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
        // Every recorded sample plays, stretched to whole output samples: the configuration's
        // sample count times ceil(48000 / its rate).
        const qint64 expected = qint64(recording.data().sampleCount())
            * qint64(std::ceil(48000.0 / recording.record()->sampleRate(0)));
        QCOMPARE(source.entries().size(), size_t(1));
        QCOMPARE(source.entries()[0].samples, expected);
        QCOMPARE(source.masterChannels().size(), size_t(7));
        QVERIFY(source.slaveChannels().empty());
    }
}

QTEST_GUILESS_MAIN(TestComtradeConditioning)
#include "tst_comtradeconditioning.moc"
