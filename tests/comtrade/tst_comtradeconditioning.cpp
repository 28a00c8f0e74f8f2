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
    void scalesDifferentiatesAndInverts();
    void rangeCheck_data();
    void rangeCheck();
    void unchosenChannelPlaysSilence_data();
    void unchosenChannelPlaysSilence();
    void refusesSecondSignalOnAChannel();
    void conditioningErrors_data();
    void conditioningErrors();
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

    // A cubic in time: order-4 interpolation gives it back exactly at every output position.
    const auto cubic = [samples](double j) {
        const double t = j / samples;
        return 0.2 + t * (1.5 - t * (4.0 - 3.0 * t));
    };
    ComtradeRecording recording;
    QVERIFY(open(recording, "cubic", recordingText(rate, {"other", "wave"}, {Column(size_t(samples), 9.0), sampled(cubic, samples)})));
    const qint64 factor = ComtradeRecording::outputFactor(48000.0, rate);

    std::vector<ChannelSignal> list;
    bool ok = false;
    QString error;
    QVERIFY(addComtradeSignal(list, 2, "wave", recording, factor, 1.0, 10.0, ok, false, false, &error));
    QVERIFY(ok);
    QCOMPARE(error, QString());
    QCOMPARE(list.size(), size_t(1));
    QCOMPARE(list[0].channel, 2);
    QCOMPARE(list[0].amplitude, 0.0);
    QCOMPARE(list[0].offset, 0.0);
    const Column& out = list[0].samples;
    QCOMPARE(int(out.size()), outputSamples);
    const double step = double(outputSamples - 1) / double(samples - 1);
    for (int k = 0; k < outputSamples; ++k) {
        if (std::fabs(out[size_t(k)] - cubic(k / step)) > 1e-9)
            QFAIL(qPrintable(QStringLiteral("sample %1: %2 instead of %3").arg(k).arg(out[size_t(k)]).arg(cubic(k / step))));
    }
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
    QVERIFY(addComtradeSignal(list, 6, "sine", recording, 48, 0.45 / 1000.0, 1.0, ok, false, true, &error));
    const Column& inverted = list[0].samples;
    QCOMPARE(inverted.size(), size_t(48 * n));
    const double step = double(48 * n - 1) / double(n - 1);
    for (size_t k = 0; k < inverted.size(); k += 97)
        QVERIFY(std::fabs(inverted[k] + 0.9 * std::sin(w * double(k) / step)) < 1e-3);

    // Differentiated: the cosine at the recording's own RMS.
    QVERIFY(addComtradeSignal(list, 5, "sine", recording, 48, 1.0 / 1000.0, 10.0, ok, true, false, &error));
    const Column& slope = list[1].samples;
    for (size_t k = 0; k < slope.size(); k += 97)
        QVERIFY(std::fabs(slope[k] - 2.0 * std::cos(w * double(k) / step)) < 3e-3);

    // A constant recording has no derivative: silence, not a division of zero by zero.
    QVERIFY(addComtradeSignal(list, 4, "flat", recording, 48, 1.0 / 1000.0, 10.0, ok, true, false, &error));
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
    std::vector<ChannelSignal> list;
    bool ok = false;
    QString error;
    WarningCapture capture;
    const bool added = addComtradeSignal(list, 3, "ch", recording, 48, 1.0, limit, ok, differentiate, false, &error);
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
    QVERIFY(addComtradeSignal(list, 1, name, recording, 48, 1.0, 10.0, ok, false, false, &error));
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
    QVERIFY(addComtradeSignal(list, 4, "IA", recording, 48, 1.0, 1.0, ok, false, false, &error));
    WarningCapture capture;
    QVERIFY(!addComtradeSignal(list, 4, "IA", recording, 48, 1.0, 1.0, ok, false, false, &error));
    QVERIFY(ok);
    QCOMPARE(capture.criticals(), QStringList{"Signal already added (output=4)"});
    QCOMPARE(list.size(), size_t(1));
}

void TestComtradeConditioning::conditioningErrors_data()
{
    QTest::addColumn<QByteArray>("dat");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("error");
    QTest::newRow("line without the channel") << QByteArray("1,0,1,2\n2,0,1\n3,0,1,2\n4,0,1,2\n") << 4
                                              << "Файл данных COMTRADE поврежден";
    QTest::newRow("three samples to stretch") << QByteArray("1,0,1,2\n2,0,1,2\n3,0,1,2\n") << 3
                                              << "Incorrect resample rank";
    QTest::newRow("no samples") << QByteArray() << 0 << "Resample empty data";
}

void TestComtradeConditioning::conditioningErrors()
{
    QFETCH(QByteArray, dat);
    QFETCH(int, samples);
    QFETCH(QString, error);
    RecordingText text = recordingText(1000.0, {"a", "b"}, {Column(size_t(samples)), Column(size_t(samples))});
    text.dat = dat;
    ComtradeRecording recording;
    QVERIFY(open(recording, "errors", text));
    std::vector<ChannelSignal> list;
    bool ok = false;
    QString message;
    WarningCapture capture;
    QVERIFY(!addComtradeSignal(list, 0, "b", recording, 48, 1.0, 10.0, ok, false, false, &message));
    QCOMPARE(message, error);
    QVERIFY(ok);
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

    const double step = 47999.0 / 1199.0;
    const Column i0 = played(blocks.masterBlocks, 6, 7);
    QCOMPARE(i0.size(), size_t(48000));
    for (size_t k = 0; k < i0.size(); k += 101)
        QVERIFY(std::fabs(i0[k] + ramp(double(k) / step)) <= kCodeStep);
    const Column ia = played(blocks.masterBlocks, 2, 7);
    QCOMPARE(ia.size(), size_t(48000));
    for (size_t k = 0; k < ia.size(); k += 101)
        QVERIFY(std::fabs(ia[k] - 3.0 * std::cos(w * double(k) / step)) < 1e-3);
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
    QTest::newRow("two rates") << QByteArray(good.cfg).replace("1\n1000,10", "2\n1000,5\n2000,10") << good.dat
                               << false << "Множественные значения частот дискретизации";
    QTest::newRow("rate 0") << QByteArray(good.cfg).replace("1000,10", "0,10") << good.dat << false
                            << "Недопустимая частота дискретизации COMTRADE";
    QTest::newRow("too few lines") << QByteArray(good.cfg).replace("1000,10", "1000,11") << good.dat
                                   << false << "Файл данных COMTRADE поврежден";
    // Ten samples at 0.0001 Hz would be 4.8e9 samples per output.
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

    // Blocks: the recording's samples × factor at 48000 per second, in whole 100-ms blocks;
    // a recording shorter than one block plays none.
    QTest::newRow("sample_ascii") << "sample_ascii.cfg" << QString() << 0;
    QTest::newRow("sample_iso8859-1_bin") << "sample_iso8859-1_bin.cfg" << QString() << 0;
    QTest::newRow("sample_bin") << "sample_bin.cfg" << QString() << 0;
    QTest::newRow("wisp/1") << "wisp/1.cfg" << "Множественные значения частот дискретизации" << 0;
    QTest::newRow("wisp/4") << "wisp/4.CFG" << QString() << 39;
    QTest::newRow("wisp/5") << "wisp/5.cfg" << "Невозможно запустить модуль" << 0;
    QTest::newRow("1999-ascii-pq") << "1999-ascii-pq.cfg" << QString() << 5;
    QTest::newRow("keating_1999") << "keating_1999.CFG" << QString() << 0;
    QTest::newRow("go-test1") << "go-test1.cfg" << QString() << 110;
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
