// Real-time streaming through the simulated crate: the synchronous start, the digital-input
// stream and the device under test, checked sample by sample against what was sent.

#include "comtradefile.h"
#include "platform/common/dacword.h"
#include "platform/vmk70api/vmk70api.h"
#include "simbench.h"
#include "streamio.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <thread>

using namespace streamio;

namespace {

// Synchronous start as the engine does it.
bool startTogether(VMK70_Handle& master, VMK70_Handle& slave)
{
    // The slave is armed first and must report ready before the master starts, since the master's
    // start is what sets both going. The chain of && stops at the first failing step, so the
    // master is not started when the slave did not get ready.
    return VMK70_StreamStartRequest(&slave, 0) == 0 && VMK70_StreamStartWaitSlaveReady(&slave, 3000) == 0
        && VMK70_StreamStart(&master, 0) == 0 && VMK70_StreamStartWaitDone(&slave, 3000) == 0;
}

// Returns the full path only when exactly one file fits the pattern. None or several give an empty
// string, so the caller's read fails instead of picking one of several recordings.
QString findRecording(const QString& dir, const QString& pattern)
{
    const QStringList found = QDir(dir).entryList({pattern}, QDir::Files);
    return found.size() == 1 ? dir + "/" + found.first() : QString();
}

} // namespace

// Each test builds its own bench and opens its own modules, so no module state passes from one
// test to the next and they can run alone or in any order.
class TestSimStream : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so a VMK_SERVER inherited
    // from the shell is gone before a bench is built.
    void init() { qunsetenv("VMK_SERVER"); }
    void masterAndSlaveStartOnTheSameSample();
    void inputWordsCarryTheContactEarliestFirst();
    void deviceTripsOnTheExpectedSample_data();
    void deviceTripsOnTheExpectedSample();
    void bounceReachesTheInputStream();
    void sendAndReceiveFromTwoThreads();
    void emptyBufferPlaysZeroAndCountsAnUnderrun();
};

// The common start is checked twice: by the start tick and run number both modules report, and by
// the recordings, where the step must sit at the same sample in both files.
void TestSimStream::masterAndSlaveStartOnTheSameSample()
{
    QTemporaryDir dir;
    SimBench bench(R"({"crates": [{"serial": "REC", "device": {"model": "fixed", "level": 1},
        "slots": [{"slot": 1}, {"slot": 2}]}]})",
                   dir.path().toStdString());
    VMK70_Handle master, slave;
    QCOMPARE(bench.openModule(master, "REC", 1), 0);
    QCOMPARE(bench.openModule(slave, "REC", 2), 0);
    SimBench::configureMaster(master);
    SimBench::configureSlave(slave);
    QCOMPARE(VMK70_Configure(&master), 0);
    QCOMPARE(VMK70_Configure(&slave), 0);
    // A step on every channel at sample 2407; the values tell the channels apart.
    const int step = 2407;
    // The sign flips with every sample, so a shift of a single sample shows up everywhere after
    // the step. Channel 3, for example, gives +0.2 V at sample 2407 and -0.2 V at 2408. The
    // largest value, 0.35 V on channel 6, stays inside the 1 V range of the divided channels.
    const Signal signal = [&](int ch, int n) { return n < step ? 0.0 : 0.05 * (ch + 1) * (n % 2 ? 1 : -1); };
    QVERIFY(sendAll(master, words(master, signal, 0, 48000)));
    QVERIFY(sendAll(slave, words(slave, signal, 0, 48000)));
    QVERIFY(startTogether(master, slave));
    QCOMPARE(master.running, uint8_t(1));
    QCOMPARE(slave.running, uint8_t(1));
    const QJsonObject masterStatus = bench.control().moduleStatus("REC", 1);
    const QJsonObject slaveStatus = bench.control().moduleStatus("REC", 2);
    QCOMPARE(masterStatus.value("startTick").toDouble(), slaveStatus.value("startTick").toDouble());
    QCOMPARE(masterStatus.value("run").toInt(), slaveStatus.value("run").toInt());
    // Stop while both still have data (a second of it), so neither underruns.
    QTest::qWait(150);
    VMK70_Stop(&slave, 0);
    VMK70_Stop(&master, 0);
    QCOMPARE(slave.running, uint8_t(0));

    ComtradeFile masterFile, slaveFile;
    QString error;
    QVERIFY2(masterFile.read(findRecording(dir.path(), "*_run0001_REC_slot1.cfg"), error), qPrintable(error));
    QVERIFY2(slaveFile.read(findRecording(dir.path(), "*_run0001_REC_slot2.cfg"), error), qPrintable(error));
    QCOMPARE(masterFile.startTime, slaveFile.startTime);
    QCOMPARE(masterFile.rate, 48000.0);
    QCOMPARE(masterFile.analogNames, QStringList({"DAC0", "DAC1", "DAC2", "DAC3", "DAC4", "DAC5", "DAC6"}));
    QCOMPARE(slaveFile.analogNames, QStringList({"DAC3", "DAC4", "DAC5"}));
    // A multiplier is the voltage of one DAC code: full scale over 32767, with 10 V for channel 0
    // and 1 V for channel 3.
    QCOMPARE(masterFile.multipliers[0], 10.0 / 32767);
    QCOMPARE(masterFile.multipliers[3], 1.0 / 32767);
    QCOMPARE(masterFile.digitalCount, 1);
    QCOMPARE(slaveFile.digitalCount, 0);
    // The lower bounds make sure the step was really recorded. The upper bound shows that the stop
    // came before the second of queued data had run out; 150 ms is about 7200 samples.
    QVERIFY(masterFile.samples > step && slaveFile.samples > step && masterFile.samples < 48000);
    const std::vector<int> masterChannels = enabledChannels(master), slaveChannels = enabledChannels(slave);
    for (auto [file, channels] : {std::make_pair(&masterFile, masterChannels), std::make_pair(&slaveFile, slaveChannels)}) {
        // The recording holds enabled channels only, so a is the column in the file and
        // channels[a] the channel on the module: column 0 of the slave is DAC3.
        for (size_t a = 0; a < channels.size(); ++a) {
            for (int n = 0; n < file->samples; ++n) {
                const double expected = signal(channels[a], n);
                // Rounding to the nearest code may be off by half a step, about 0.15 mV on the 10
                // V range; the 1e-12 absorbs floating-point error.
                if (std::abs(file->analog[a][n] - expected) > file->multipliers[a] / 2 + 1e-12)
                    QFAIL(qPrintable(QString("%1 DAC%2 sample %3: %4, expected %5").arg(file->device).arg(channels[a]).arg(n)
                                         .arg(file->analog[a][n]).arg(expected)));
            }
        }
    }
    // The fixed device holds the contact at 1, so every recorded sample must show it.
    QCOMPARE(std::count(masterFile.contact.begin(), masterFile.contact.end(), 1), masterFile.samples);
}

void TestSimStream::inputWordsCarryTheContactEarliestFirst()
{
    // The events set edges inside words (5, 30, 47, 100) and two one-sample pulses at the ends of
    // word 500: 500 x 24 = 12000 is its first sample and 12023 its last.
    SimBench bench(R"({"crates": [{"serial": "DI", "slots": [{"slot": 1}], "device": {"model": "pattern", "level": 0,
        "events": [{"sample": 5, "level": 1}, {"sample": 30, "level": 0}, {"sample": 47, "level": 1},
                   {"sample": 100, "level": 0}, {"sample": 12000, "level": 1}, {"sample": 12001, "level": 0},
                   {"sample": 12023, "level": 1}, {"sample": 12024, "level": 0}]}}]})");
    VMK70_Handle m;
    QCOMPARE(bench.openModule(m, "DI", 1), 0);
    SimBench::configureMaster(m);
    QCOMPARE(VMK70_Configure(&m), 0);
    QVERIFY(sendAll(m, words(m, [](int, int) { return 0.0; }, 0, 24000)));
    uint32_t word = 0;
    int received = -1;
    // Nothing is due before the start.
    QCOMPARE(VMK70_RecvInStreamData(&m, &word, &received, 1, 50), 0);
    QCOMPARE(VMK70_StreamStart(&m, 0), 0);
    // Read late, in odd pieces: nothing may be lost or reordered.
    QTest::qWait(300);
    std::vector<uint32_t> all;
    // The pieces add up to 501 words, just enough to include word 500. They span 12024 samples or
    // 250.5 ms, so after the 300 ms wait they come out of what the module has stored.
    for (int piece : {7, 1, 300, 13, 180}) {
        std::vector<uint32_t> buffer(static_cast<size_t>(piece));
        QCOMPARE(VMK70_RecvInStreamData(&m, buffer.data(), &received, piece, 3000), piece);
        all.insert(all.end(), buffer.begin(), buffer.end());
    }
    VMK70_Stop(&m, 0);
    QCOMPARE(all.size(), size_t(501));
    // The same contact as the event list above, written as ranges; the two must be changed
    // together.
    auto level = [](int n) {
        return (n >= 5 && n < 30) || (n >= 47 && n < 100) || n == 12000 || n == 12023 ? 1u : 0u;
    };
    for (size_t k = 0; k < all.size(); ++k) {
        // One word holds 24 samples, the earliest in bit 23 and the latest in bit 0; sample k * 24
        // + i therefore belongs in bit 23 - i.
        uint32_t expected = 0;
        for (int i = 0; i < 24; ++i)
            expected |= level(int(k) * 24 + i) << (23 - i);
        if (all[k] != expected)
            QFAIL(qPrintable(QString("word %1 is %2, expected %3").arg(k).arg(all[k], 6, 16).arg(expected, 6, 16)));
    }
    // Written out by hand, these two values check the bit order without relying on the loop's own
    // formula. Five leading zeros clear bits 23 to 19, which leaves 0x07FFFF.
    QCOMPARE(all[0], 0x07FFFFu);   // samples 5..23 set
    QCOMPARE(all[500], 0x800001u); // sample 12000 first, 12023 last
}

void TestSimStream::deviceTripsOnTheExpectedSample_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("channel");
    QTest::newRow("IA on the master") << "IA" << 1 << 2;
    QTest::newRow("UR on the slave") << "UR" << 2 << 5;
}

// The expected trip and reset are computed from the DAC codes that were sent, then compared with
// the contact read back. The same steps serve a signal on either module, because the device sees
// the outputs of both.
void TestSimStream::deviceTripsOnTheExpectedSample()
{
    QFETCH(QString, signal);
    QFETCH(int, slot);
    QFETCH(int, channel);
    const QByteArray crate = QString(R"({"crates": [{"serial": "DUT", "slots": [{"slot": 1}, {"slot": 2}],
        "device": {"elements": [{"type": "overcurrent", "signals": ["%1"], "pickup": 0.3, "operateDelayMs": 50,
        "resetRatio": 0.9, "resetDelayMs": 20}]}}]})").arg(signal).toUtf8();
    SimBench bench(crate);
    VMK70_Handle master, slave;
    QCOMPARE(bench.openModule(master, "DUT", 1), 0);
    QCOMPARE(bench.openModule(slave, "DUT", 2), 0);
    SimBench::configureMaster(master);
    SimBench::configureSlave(slave);
    QCOMPARE(VMK70_Configure(&master), 0);
    QCOMPARE(VMK70_Configure(&slave), 0);

    // 0.6 V peak (0.42 V RMS) of 50 Hz from sample 4923 to 14399, on the signal's channel only.
    const int onset = 4923, off = 14400, total = 19200;
    const Signal current = [&](int ch, int n) {
        return ch == channel && n >= onset && n < off ? 0.6 * std::sin(2 * M_PI * 50 * n / 48000.0 + 1.0) : 0.0;
    };
    // The module without the signal gets zeros of the same length, so both have data for the whole
    // run.
    const std::vector<uint32_t> masterWords = words(master, slot == 1 ? current : [](int, int) { return 0.0; }, 0, total);
    const std::vector<uint32_t> slaveWords = words(slave, slot == 2 ? current : [](int, int) { return 0.0; }, 0, total);
    QVERIFY(sendAll(master, masterWords));
    QVERIFY(sendAll(slave, slaveWords));

    // Where the contact must change, from the codes as sent: the first sample whose one-period
    // window exceeds the pickup starts the 50 ms delay; the first below 0.9 x pickup the 20 ms one.
    const std::vector<uint32_t>& sent = slot == 1 ? masterWords : slaveWords;
    // Words are interleaved by sample, with seven enabled channels on the master and three on the
    // slave. Slave channels start at DAC3, so channel 5 is column 2.
    const int stride = slot == 1 ? 7 : 3;
    const int column = slot == 1 ? channel : channel - 3;
    const double range = slot == 1 ? 10.0 : 1.0; // master channel 2 is direct, the slave on 1:10
    // Running sums: squares[n] is the sum over the samples before n, so a window's sum is one
    // subtraction however long the window is.
    std::vector<double> squares(total + 1, 0.0);
    for (int n = 0; n < total; ++n) {
        const double code = vmk70::dacWordCode(sent[size_t(n * stride + column)]);
        squares[n + 1] = squares[n] + code * code;
    }
    auto rms = [&](int n) {
        // The window is the 960 samples of one 50 Hz period ending at n. Near the start it is cut
        // at sample 0 but still divided by 960, so the time before the run counts as 0 V.
        return std::sqrt((squares[n + 1] - squares[std::max(0, n - 959)]) / 960) * range / VMK70_DAC_CODE_MAX;
    };
    int pickup = -1, drop = -1;
    for (int n = 0; n < total && drop < 0; ++n) {
        if (pickup < 0 && rms(n) > 0.3)
            pickup = n;
        else if (pickup >= 0 && n >= off && rms(n) < 0.27)
            drop = n;
    }
    // Both stay at -1 when no crossing was found, which fails here rather than giving a misleading
    // expected sample below.
    QVERIFY(pickup > onset && drop > off);

    QVERIFY(startTogether(master, slave));
    // The contact is read through the master in both rows, even when the signal plays on the
    // slave. 19200 / 24 = 800 words cover the whole queued signal.
    const std::vector<int> levels = receiveSamples(master, total / 24, 200);
    VMK70_Stop(&slave, 0);
    VMK70_Stop(&master, 0);
    QCOMPARE(int(levels.size()), total);
    // At 48 samples per millisecond the 50 ms delay is 2400 samples and the 20 ms reset delay 960.
    // The final -1 demands that no further edge follows.
    QCOMPARE(firstChange(levels, 0), pickup + 2400);
    QCOMPARE(firstChange(levels, pickup + 2400), drop + 960);
    QCOMPARE(firstChange(levels, drop + 960), -1);
}

void TestSimStream::bounceReachesTheInputStream()
{
    SimBench bench(R"({"crates": [{"serial": "B", "slots": [{"slot": 1}], "device": {"bounceSamples": [5, 2],
        "elements": [{"type": "overcurrent", "signals": ["IC"], "pickup": 1.0, "operateDelayMs": 10, "resetDelayMs": 0}]}}]})");
    VMK70_Handle m;
    QCOMPARE(bench.openModule(m, "B", 1), 0);
    SimBench::configureMaster(m);
    QCOMPARE(VMK70_Configure(&m), 0);
    // 5 V DC on IC (channel 0) from sample 1000: over 1 V RMS once 39 samples are in the window.
    QVERIFY(sendAll(m, words(m, [](int ch, int n) { return ch == 0 && n >= 1000 ? 5.0 : 0.0; }, 0, 4800)));
    QCOMPARE(VMK70_StreamStart(&m, 0), 0);
    const std::vector<int> levels = receiveSamples(m, 200, 200);
    VMK70_Stop(&m, 0);
    // With k samples of 5 V in the window the RMS is 5 x sqrt(k / 960), which passes 1 V at k =
    // 39, that is at sample 1038. The 10 ms delay adds 480 samples, giving 1518.
    const int trip = 1000 + 38 + 480;
    QCOMPARE(firstChange(levels, 0), trip);
    // The contact closes at 1518, opens after 5 samples at 1523, closes again after 2 more at 1525
    // and then stays closed.
    QCOMPARE(firstChange(levels, trip), trip + 5);
    QCOMPARE(firstChange(levels, trip + 5), trip + 7);
    QCOMPARE(firstChange(levels, trip + 7), -1);
}

void TestSimStream::sendAndReceiveFromTwoThreads()
{
    SimBench bench(R"({"crates": [{"serial": "T", "slots": [{"slot": 1}, {"slot": 2}],
        "device": {"model": "pattern", "events": [{"sample": 1000, "level": 1}, {"sample": 50000, "level": 0}]}}]})");
    VMK70_Handle master, slave;
    QCOMPARE(bench.openModule(master, "T", 1), 0);
    QCOMPARE(bench.openModule(slave, "T", 2), 0);
    SimBench::configureMaster(master);
    SimBench::configureSlave(slave);
    QCOMPARE(VMK70_Configure(&master), 0);
    QCOMPARE(VMK70_Configure(&slave), 0);
    const Signal sine = [](int ch, int n) { return 0.5 * std::sin(n * 0.01 + ch); };
    // The engine's rhythm: 20 blocks ahead, then one block per period from one thread while
    // another receives 200 words per block; the last blocks stay queued at the stop.
    const int blocks = 26, prefill = 20;
    // Each block starts at sample b * 4800, so the sine runs on without a jump from one block to
    // the next.
    for (int b = 0; b < prefill; ++b) {
        QVERIFY(sendAll(master, words(master, sine, b * 4800, 4800)));
        QVERIFY(sendAll(slave, words(slave, sine, b * 4800, 4800)));
    }
    QVERIFY(startTogether(master, slave));
    std::atomic<bool> sendFailed{false};
    std::thread sender([&] {
        for (int b = prefill; b < blocks; ++b) {
            // A failure is only noted here, because a QVERIFY would merely return from the lambda;
            // the test thread checks the flag after the join.
            if (!sendAll(master, words(master, sine, b * 4800, 4800)) || !sendAll(slave, words(slave, sine, b * 4800, 4800)))
                sendFailed = true;
            // A block plays for 100 ms but is sent about every 84 ms, so the sender gains on the
            // modules and the lead of 20 blocks is not used up by small delays.
            std::this_thread::sleep_for(std::chrono::milliseconds(84));
        }
    });
    std::vector<int> levels;
    // Two blocks fewer than were sent are received, which leaves about 200 ms queued at the stop
    // and keeps the underrun counters at 0.
    for (int b = 0; b < blocks - 2; ++b) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::vector<int> block = receiveSamples(master, 200, 200);
        QCOMPARE(int(block.size()), 4800);
        levels.insert(levels.end(), block.begin(), block.end());
    }
    // Joined before the stops, so no send can run into a stopped module and the flag is final when
    // read.
    sender.join();
    VMK70_Stop(&slave, 0);
    VMK70_Stop(&master, 0);
    QVERIFY(!sendFailed);
    QCOMPARE(firstChange(levels, 0), 1000);
    QCOMPARE(firstChange(levels, 1000), 50000);
    QCOMPARE(firstChange(levels, 50000), -1);
    QCOMPARE(bench.control().moduleStatus("T", 1).value("underrunSamples").toInt(), 0);
    QCOMPARE(bench.control().moduleStatus("T", 2).value("underrunSamples").toInt(), 0);
}

void TestSimStream::emptyBufferPlaysZeroAndCountsAnUnderrun()
{
    QTemporaryDir dir;
    SimBench bench(R"({"crates": [{"serial": "U", "slots": [{"slot": 1}]}]})", dir.path().toStdString());
    VMK70_Handle m;
    QCOMPARE(bench.openModule(m, "U", 1), 0);
    SimBench::configureChannels(m, {0}, VMK70_OUTPUT_DIRECT, VMK70_ROLE_MASTER);
    m.config.diMode = 2;
    // This test enables a single channel instead of using configureMaster, so it has to set up the
    // digital input itself.
    VMK70_FillDIAcqFreq(&m.config, 48000.0, nullptr);
    QCOMPARE(VMK70_Configure(&m), 0);
    QVERIFY(sendAll(m, words(m, [](int, int) { return 1.0; }, 0, 960)));
    QCOMPARE(VMK70_StreamStart(&m, 0), 0);
    // The input goes on while the outputs play 0 V.
    QCOMPARE(int(receiveSamples(m, 200, 50).size()), 4800);
    QJsonObject status = bench.control().moduleStatus("U", 1);
    // The 4800 samples received outlast the 960 sent by 3840. More may be counted, since the
    // module plays on until the status is read.
    QVERIFY(status.value("underrunSamples").toDouble() >= 4800 - 960);
    // One unbroken gap counts as one underrun, however many samples it lasts.
    QCOMPARE(status.value("underruns").toInt(), 1);
    QVERIFY(sendAll(m, words(m, [](int, int) { return 2.0; }, 0, 24000)));
    QCOMPARE(int(receiveSamples(m, 10, 10).size()), 240);
    VMK70_Stop(&m, 0);
    status = bench.control().moduleStatus("U", 1);
    QCOMPARE(status.value("underruns").toInt(), 1); // stopped with data still queued
    // Read after the stop, when the count no longer grows, so it gives the exact length of the gap
    // in the recording.
    const int gap = status.value("underrunSamples").toInt();

    // The recording shows the gap: 1 V, then 0 V while the buffer was empty, then 2 V.
    ComtradeFile file;
    QString error;
    QVERIFY2(file.read(findRecording(dir.path(), "*_U_slot1.cfg"), error), qPrintable(error));
    QVERIFY(file.samples > 960 + gap);
    for (int n = 0; n < file.samples; ++n) {
        // With a gap of 4000 samples, for example, 1 V is expected up to sample 959, 0 V from 960
        // to 4959 and 2 V from 4960 on.
        const double expected = n < 960 ? 1.0 : (n < 960 + gap ? 0.0 : 2.0);
        if (std::abs(file.analog[0][n] - expected) > 1e-3)
            QFAIL(qPrintable(QString("sample %1 is %2 V, expected %3 V").arg(n).arg(file.analog[0][n]).arg(expected)));
    }
}

// Gives the tests a QCoreApplication without a GUI, so they run without a display and QTest::qWait
// has an event loop to work with.
QTEST_GUILESS_MAIN(TestSimStream)
#include "tst_simstream.moc"
