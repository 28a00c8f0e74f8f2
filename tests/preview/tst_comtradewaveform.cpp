// A recording's picture: its analog channels in primary values over the whole recording, the
// channels the test plays highlighted under the outputs' names, and the block contact's records
// on the recording's time axis.

#include "preview/comtradewaveform.h"
#include "preview/waveformplot.h"
#include "tests/comtrade/comtradetesting.h"

#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

// "Ia" recorded in secondary amperes of a 600/1 transformer; "Ub" in primary kilovolts; 1000
// samples per second.
const char kConfiguration[] = "station,device,1999\n"
                              "3,2A,1D\n"
                              "1,Ia,A,,A,0.01,0,0,-32767,32767,600,1,S\n"
                              "2,Ub,B,,kV,0.5,0,0,-32767,32767,10,0.1,P\n"
                              "1,Trip,,,0\n"
                              "50\n1\n1000,20\n"
                              "01/01/2024,00:00:00.000\n01/01/2024,00:00:00.000\n"
                              "ASCII\n1\n";

QByteArray dataText()
{
    QByteArray text;
    for (int k = 0; k < 20; ++k)
        text += QByteArray::number(k + 1) + ',' + QByteArray::number(k * 1000) + ',' + QByteArray::number(100 * (k - 10))
            + ',' + QByteArray::number(k % 5) + ",0\n";
    return text;
}

} // namespace

class TestComtradeWaveform : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void channelsInPrimaryValues();
    void chosenChannelsAreHighlighted();
    void playedStretchIsMarked_data();
    void playedStretchIsMarked();
    void unreadableRecordingSaysWhy();
    void recordingLargerThanTheLimitIsNotRead();
    void memoryRunningOutIsAMessage();

private:
    QTemporaryDir mDir;
    QString mConfiguration;
};

void TestComtradeWaveform::initTestCase()
{
    QVERIFY(mDir.isValid());
    mConfiguration = writeFile(mDir.filePath(QStringLiteral("rec.cfg")), kConfiguration);
    QVERIFY(!writeFile(mDir.filePath(QStringLiteral("rec.dat")), dataText()).isEmpty());
}

// Sample k of Ia: 100·(k − 10) × 0.01 A secondary × 600 = 600·(k − 10) A primary. Ub is
// recorded in primary units: (k mod 5) × 0.5 kV.
void TestComtradeWaveform::channelsInPrimaryValues()
{
    ComtradeWaveform waveform(mConfiguration);
    std::atomic<bool> cancel{false};
    QVERIFY(waveform.build(64, cancel));
    QVERIFY(waveform.problem().isEmpty());
    QCOMPARE(int(waveform.channels().size()), 2);
    QCOMPARE(waveform.channels()[0].name, QStringLiteral("Ia"));
    QCOMPARE(waveform.channels()[1].unit, QStringLiteral("kV"));
    QVERIFY(std::fabs(waveform.duration() - 0.02) < 1e-12);
    const TracePoints& ia = waveform.overview()[0];
    const TracePoints& ub = waveform.overview()[1];
    QCOMPARE(int(ia.size()), 20);
    for (int k = 0; k < 20; ++k) {
        QVERIFY(std::fabs(ia.times[std::size_t(k)] - k / 1000.0) < 1e-12);
        QVERIFY2(std::fabs(ia.values[std::size_t(k)] - 600.0 * (k - 10)) < 1e-9, qPrintable(QString::number(ia.values[std::size_t(k)])));
        QVERIFY(std::fabs(ub.values[std::size_t(k)] - 0.5 * (k % 5)) < 1e-12);
    }
    // Fewer buckets: the extremes stay, the memory shrinks.
    ComtradeWaveform coarse(mConfiguration);
    QVERIFY(coarse.build(2, cancel));
    QVERIFY(coarse.overview()[0].size() <= 4);
    QCOMPARE(coarse.overview()[0].peak(), 6000.0);
    // A stretch again in detail: samples 5 to 9.
    const std::optional<std::vector<TracePoints>> stretch = coarse.stretch(0.005, 0.010, 100, cancel);
    QVERIFY(stretch);
    QCOMPARE((*stretch)[0].values, (std::vector<double>{-3000, -2400, -1800, -1200, -600}));
}

void TestComtradeWaveform::chosenChannelsAreHighlighted()
{
    ComtradeWaveform waveform(mConfiguration);
    std::atomic<bool> cancel{false};
    QVERIFY(waveform.build(64, cancel));
    ComtradeSignal signal;
    signal.fileName = mConfiguration.toUtf8();
    signal.channel(OutputSignal::CurrentA) = "Ia";
    signal.channel(OutputSignal::CurrentNull) = "Ia";
    signal.addBlockState({0.0f, false});
    signal.addBlockState({0.0125f, true});
    WaveformPlot plot = WaveformPlot::ofRecording(waveform, signal);
    QVERIFY(plot.message().isEmpty());
    QCOMPARE(int(plot.lanes().size()), 2);
    QCOMPARE(plot.lanes()[0].title, QStringLiteral("IA, I0: Ia"));
    QCOMPARE(plot.lanes()[1].title, QStringLiteral("Ub"));
    QVERIFY(plot.traces()[0].highlighted);
    QCOMPARE(plot.traces()[0].colour, WaveformPlot::Colour::PhaseA);
    QVERIFY(!plot.traces()[1].highlighted);
    QCOMPARE(plot.traces()[1].colour, WaveformPlot::Colour::Muted);
    // Scales: the lane's peak rounded up, 6000 A and 2 kV.
    QCOMPARE(plot.lanes()[0].scale, 10000.0);
    QCOMPARE(plot.lanes()[1].scale, 2.0);
    // The contact from each record to the next, the last to the recording's end.
    QCOMPARE(int(plot.contact().size()), 2);
    QCOMPARE(plot.contact()[0].tripped, false);
    QVERIFY(std::fabs(plot.contact()[0].to - 0.0125) < 1e-9);
    QCOMPARE(plot.contact()[1].tripped, true);
    QVERIFY(std::fabs(plot.contact()[1].to - 0.02) < 1e-12);

    // Another choice without reading again: Ub now plays on UB.
    signal.channel(OutputSignal::CurrentNull).clear();
    signal.channel(OutputSignal::VoltageB) = "Ub";
    plot.setChosen(signal);
    QCOMPARE(plot.lanes()[0].title, QStringLiteral("IA: Ia"));
    QCOMPARE(plot.lanes()[1].title, QStringLiteral("UB: Ub"));
    QCOMPARE(plot.traces()[1].colour, WaveformPlot::Colour::PhaseB);
}

// The recording lasts 0.02 s. A stretch is marked from its start to its end (the recording's
// end where only the start is set), and the contact's records, counted from the start of the
// stretch that played, are drawn from there.
void TestComtradeWaveform::playedStretchIsMarked_data()
{
    QTest::addColumn<double>("playFrom");
    QTest::addColumn<double>("playTo");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<double>("markFrom");
    QTest::addColumn<double>("markTo");
    QTest::newRow("whole") << -1.0 << -1.0 << false << 0.0 << 0.0;
    QTest::newRow("from and to") << 0.005 << 0.015 << true << 0.005 << 0.015;
    QTest::newRow("from only") << 0.005 << -1.0 << true << 0.005 << 0.02;
    QTest::newRow("to only") << -1.0 << 0.0125 << true << 0.0 << 0.0125;
}

void TestComtradeWaveform::playedStretchIsMarked()
{
    QFETCH(double, playFrom);
    QFETCH(double, playTo);
    QFETCH(bool, marked);
    QFETCH(double, markFrom);
    QFETCH(double, markTo);
    ComtradeWaveform waveform(mConfiguration);
    std::atomic<bool> cancel{false};
    QVERIFY(waveform.build(64, cancel));
    ComtradeSignal signal;
    signal.fileName = mConfiguration.toUtf8();
    signal.channel(OutputSignal::CurrentA) = "Ia";
    if (playFrom >= 0.0)
        signal.playFrom = playFrom;
    if (playTo >= 0.0)
        signal.playTo = playTo;
    signal.addBlockState({0.0f, false});
    signal.addBlockState({0.0025f, true});
    WaveformPlot plot = WaveformPlot::ofRecording(waveform, signal);
    QCOMPARE(plot.played().has_value(), marked);
    if (marked) {
        QCOMPARE(plot.played()->from, markFrom);
        QCOMPARE(plot.played()->to, markTo);
    }
    const double start = marked ? markFrom : 0.0;
    const double end = marked ? markTo : 0.02;
    QCOMPARE(int(plot.contact().size()), 2);
    QVERIFY(std::fabs(plot.contact()[0].from - start) < 1e-9);
    QVERIFY(std::fabs(plot.contact()[0].to - (start + 0.0025)) < 1e-7);
    QVERIFY(plot.contact()[1].tripped);
    QVERIFY(std::fabs(plot.contact()[1].to - end) < 1e-9);

    // The whole recording again: no mark.
    signal.playFrom.reset();
    signal.playTo.reset();
    plot.setChosen(signal);
    QVERIFY(!plot.played());
}

void TestComtradeWaveform::unreadableRecordingSaysWhy()
{
    ComtradeWaveform waveform(mDir.filePath(QStringLiteral("none.cfg")));
    std::atomic<bool> cancel{false};
    QVERIFY(!waveform.build(64, cancel));
    QVERIFY(!waveform.problem().isEmpty());
    const WaveformPlot plot = WaveformPlot::ofRecording(waveform, ComtradeSignal());
    QCOMPARE(plot.message(), waveform.problem());
    QVERIFY(plot.lanes().empty());
}


// The data file alone (20 rows, more than 256 bytes) is beyond a limit of 256 bytes: the
// recording is not read and the picture says why; with room for it, it is.
void TestComtradeWaveform::recordingLargerThanTheLimitIsNotRead()
{
    QVERIFY(dataText().size() > 256);
    std::atomic<bool> cancel{false};
    ComtradeWaveform tight(mConfiguration, 256);
    QVERIFY(!tight.build(64, cancel));
    QCOMPARE(tight.problem(), QStringLiteral("Запись слишком велика для просмотра: ей нужно до 1 МиБ памяти, "
                                             "просмотру отведено 1 МиБ"));
    QVERIFY(tight.outcome().ok());
    QVERIFY(tight.overview().empty());
    QVERIFY(WaveformPlot::ofRecording(tight, ComtradeSignal()).message() == tight.problem());

    ComtradeWaveform roomy(mConfiguration, 1 << 20);
    QVERIFY(roomy.build(64, cancel));
    QVERIFY(roomy.problem().isEmpty());
}

// With the limit out of the way, a recording that needs more memory than the process may map
// (a sparse data file of 2 GB whose 89 million stated samples claim 890 MB of it, under an
// address-space limit) fails where it is read; the preview says so and the program goes on.
void TestComtradeWaveform::memoryRunningOutIsAMessage()
{
#ifdef Q_OS_UNIX
    const QString cfg = writeFile(mDir.filePath(QStringLiteral("huge.cfg")),
                                  "st,dev,1999\n1,1A,0D\n1,IA,A,,A,1,0,0,-32767,32767,1,1,P\n50\n1\n1000,89000000\n"
                                  "01/01/2024,00:00:00.000\n01/01/2024,00:00:00.000\nBINARY\n1\n");
    {
        QFile data(mDir.filePath(QStringLiteral("huge.dat")));
        QVERIFY(data.open(QIODevice::WriteOnly));
        QVERIFY(data.resize(qint64(2) << 30));
    }
    QFile status(QStringLiteral("/proc/self/status"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    qint64 mappedKb = 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            mappedKb = line.mid(7).trimmed().split(' ').value(0).toLongLong();
    }
    QVERIFY(mappedKb > 0);
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_AS, &before), 0);
    rlimit tight = before;
    // Room for what the test does, not for the 890 MB the data is read into.
    tight.rlim_cur = rlim_t(mappedKb * 1024 + (qint64(256) << 20));
    if (before.rlim_cur != RLIM_INFINITY && before.rlim_cur < tight.rlim_cur)
        QSKIP("the address space is limited already");
    QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
    std::atomic<bool> cancel{false};
    ComtradeWaveform waveform(cfg, qint64(1) << 40);
    const bool built = waveform.build(64, cancel);
    QCOMPARE(setrlimit(RLIMIT_AS, &before), 0);
    QVERIFY(!built);
    QCOMPARE(waveform.problem(), QStringLiteral("Недостаточно памяти для просмотра записи"));
    QVERIFY(WaveformPlot::ofRecording(waveform, ComtradeSignal()).message() == waveform.problem());
#else
    QSKIP("needs an address-space limit");
#endif
}

QTEST_GUILESS_MAIN(TestComtradeWaveform)
#include "tst_comtradewaveform.moc"
