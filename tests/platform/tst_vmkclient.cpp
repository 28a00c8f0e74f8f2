// The crate and module libraries against the simulated crate server: discovery, opening,
// configuration and rates, the DAC word round trip and the playback buffer's back-pressure.

#include "platform/common/dacword.h"
#include "platform/vmk70api/vmk70api.h"
#include "platform/vmkapi/vmkapi.h"
#include "simbench.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// EMPTY-CRATE has a module, but of another type, so it offers nothing that VMK70_Open accepts. The
// rack's serial fills all 16 characters. Slot 3 spells out its properties, while slots 5 and 9
// leave some to the simulator's defaults.
const char* const kTwoCrates = R"({"crates": [
  {"serial": "EMPTY-CRATE", "slots": [{"slot": 4, "type": "other", "typeId": 4660}]},
  {"serial": "RACK-0123456789A", "slotCount": 12, "slots": [
    {"slot": 3, "serial": "M3", "name": "VMK70", "version": 31, "dacChannels": 8},
    {"slot": 5, "serial": "M5", "dacChannels": 4},
    {"slot": 9, "serial": "M9"}]}]})";

// A failed QCOMPARE or QVERIFY returns from the test at once; the destructor closes the module
// even then. Declare the bench first, so that the guard is destroyed while the server still runs.
// Do not copy a guard: both copies would close the same connection.
struct ModuleGuard {
    VMK70_Handle handle;
    ModuleGuard() { VMK70_Init(&handle); }
    ~ModuleGuard() { VMK70_Close(&handle); }
};

} // namespace

// Each test brings up its own bench, so modules left open or configured by one do not reach the
// next. Qt Test runs the slots in the order of declaration and takes the rows of a test from the
// slot with the suffix _data.
class TestVmkClient : public QObject {
    Q_OBJECT

private slots:
    // Also clears what serverOverrideFromEnvironment() sets, in case a failed check leaves that
    // test before its own qunsetenv.
    void init() { qunsetenv("VMK_SERVER"); }
    void discoveryListsCratesAndSlots();
    void openFillsModuleInformation();
    void secondOpenIsRefusedUntilClosed();
    void openErrors_data();
    void openErrors();
    void unreachableServer();
    void serverOverrideFromEnvironment();
    void configureGivesTheRates();
    void configureRefusesChannelsBeyondTheModule();
    void wordsRoundTripWithinOneCodeStep_data();
    void wordsRoundTripWithinOneCodeStep();
    void sendRefusesWordsOutOfChannelOrder();
    void sendAppliesBackPressureAndTimesOut();
    void sendLargerThanOneFrame();
    void streamingNeedsConfiguration();
    void errorStringsExistForEveryCode();
    void serverRefusesNonLoopbackAddresses();
};

// Lists the crates through a service connection and the slots through a crate connection, which
// are two separate handles. The last part checks what a handle answers once it is closed.
void TestVmkClient::discoveryListsCratesAndSlots()
{
    SimBench bench(kTwoCrates);
    QVERIFY(bench.ok());
    VMK_Handle service;
    VMK_Init(&service);
    QCOMPARE(VMK_IsOpened(&service), VMK_E_NOT_OPEN);
    QCOMPARE(VMK_OpenSvcControl(&service, bench.host(), bench.port()), VMK_OK);
    QCOMPARE(VMK_IsOpened(&service), VMK_OK);
    char serials[VMK_MAX_CRATES][VMK_SERIAL_SIZE];
    // Filled with something other than zero, so that the zeros checked below must have been
    // written by the call.
    std::memset(serials, 'x', sizeof serials);
    QCOMPARE(VMK_GetCrates(&service, serials), 2);
    QCOMPARE(QByteArray(serials[0], 11), QByteArray("EMPTY-CRATE"));
    QCOMPARE(serials[0][11], '\0');
    // A serial of the full 16 characters has no terminator.
    QCOMPARE(QByteArray(serials[1], VMK_SERIAL_SIZE), QByteArray("RACK-0123456789A"));
    // Rows beyond the returned count begin with a zero byte, so a caller can also stop at the
    // first empty row.
    for (int row = 2; row < VMK_MAX_CRATES; ++row)
        QCOMPARE(serials[row][0], '\0');

    VMK_Handle crate;
    VMK_Init(&crate);
    QCOMPARE(VMK_OpenCrate(&crate, bench.host(), bench.port(), 0, "RACK-0123456789A"), VMK_OK);
    uint16_t types[VMK_MAX_SLOTS];
    QCOMPARE(VMK_GetCrateModules(&crate, types), 12);
    // Entry slot - 1 belongs to a slot, as slots count from 1. The loop runs past the 12 slots of
    // this crate: the remaining entries must be filled in as empty and not left undefined.
    for (int slot = 1; slot <= VMK_MAX_SLOTS; ++slot) {
        const bool vmk70 = slot == 3 || slot == 5 || slot == 9;
        QCOMPARE(types[slot - 1], static_cast<uint16_t>(vmk70 ? VMK_MODULE_VMK70 : VMK_MODULE_NONE));
    }
    // The same handle goes to the other crate with no VMK_Close between. This crate gives no
    // slotCount and reports 16.
    QCOMPARE(VMK_OpenCrate(&crate, bench.host(), bench.port(), 0, "EMPTY-CRATE"), VMK_OK);
    QCOMPARE(VMK_GetCrateModules(&crate, types), 16);
    // Slot 4. A module of another type is listed under its own type id, 4660, and not hidden as an
    // empty slot.
    QCOMPARE(types[3], static_cast<uint16_t>(4660));
    QCOMPARE(VMK_Close(&crate), VMK_OK);
    QCOMPARE(VMK_IsOpened(&crate), VMK_E_NOT_OPEN);
    QCOMPARE(VMK_GetCrateModules(&crate, types), VMK_E_NOT_OPEN);
    QCOMPARE(VMK_OpenCrate(&crate, bench.host(), bench.port(), 0, "NO-SUCH"), VMK_E_NO_CRATE);
    VMK_Close(&service);
}

// What the handle knows after opening comes from the server: slot 3 returns the values of its
// description, and slot 5, which gives no version, returns the default of 24.
void TestVmkClient::openFillsModuleInformation()
{
    SimBench bench(kTwoCrates);
    ModuleGuard m;
    QCOMPARE(VMK70_IsOpened(&m.handle), VMK70_E_NOT_OPEN);
    QCOMPARE(VMK70_Open(&m.handle, bench.host(), bench.port(), "RACK-0123456789A", 3), VMK70_OK);
    QCOMPARE(VMK70_IsOpened(&m.handle), VMK70_OK);
    QCOMPARE(QByteArray(m.handle.name), QByteArray("VMK70"));
    QCOMPARE(QByteArray(m.handle.serial), QByteArray("M3"));
    QCOMPARE(m.handle.version, uint16_t(31));
    QCOMPARE(m.handle.dacChannels, uint8_t(8));
    QCOMPARE(m.handle.running, uint8_t(0));

    ModuleGuard small;
    QCOMPARE(bench.openModule(small.handle, "RACK-0123456789A", 5), VMK70_OK);
    QCOMPARE(small.handle.dacChannels, uint8_t(4));
    QCOMPARE(small.handle.version, uint16_t(24));
    QCOMPARE(VMK70_Close(&m.handle), VMK70_OK);
    QCOMPARE(VMK70_IsOpened(&m.handle), VMK70_E_NOT_OPEN);
}

// A module belongs to one client at a time. It becomes free through VMK70_Close and also when the
// control connection just ends, and the test goes through both ways.
void TestVmkClient::secondOpenIsRefusedUntilClosed()
{
    SimBench bench;
    ModuleGuard first, second;
    QCOMPARE(bench.openModule(first.handle, "SIM-CRATE-01", 1), VMK70_OK);
    QCOMPARE(bench.openModule(second.handle, "SIM-CRATE-01", 1), VMK70_E_BUSY);
    // A refused open leaves the handle closed, so it can be used for the next attempt as it is.
    QCOMPARE(VMK70_IsOpened(&second.handle), VMK70_E_NOT_OPEN);
    QVERIFY(bench.control().moduleStatus("SIM-CRATE-01", 1).value("open").toBool());
    VMK70_Close(&first.handle);
    QCOMPARE(bench.openModule(second.handle, "SIM-CRATE-01", 1), VMK70_OK);

    // A client that goes away without closing frees the module too.
    ::close(second.handle.ctrlFd);
    // The descriptor is already closed. Without the -1 a later close through the handle would hit
    // the same number, which may belong to another connection by then.
    second.handle.ctrlFd = -1;
    // The server notices the lost connection in its own time, so the status is polled instead of
    // read once.
    QTRY_VERIFY(!bench.control().moduleStatus("SIM-CRATE-01", 1).value("open").toBool());
    QCOMPARE(bench.openModule(first.handle, "SIM-CRATE-01", 1), VMK70_OK);
}

// The error tells the cases apart: a crate that is not there, a slot without a usable module, and
// a slot number outside 1 to 16. An empty slot and a module of another type give the same code.
void TestVmkClient::openErrors_data()
{
    QTest::addColumn<QByteArray>("crate");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("expected");
    QTest::newRow("unknown crate") << QByteArray("NOPE") << 1 << int(VMK70_E_NO_CRATE);
    QTest::newRow("empty slot") << QByteArray("RACK-0123456789A") << 4 << int(VMK70_E_NO_MODULE);
    QTest::newRow("other module type") << QByteArray("EMPTY-CRATE") << 4 << int(VMK70_E_NO_MODULE);
    QTest::newRow("slot 0") << QByteArray("RACK-0123456789A") << 0 << int(VMK70_E_PARAM);
    QTest::newRow("slot 17") << QByteArray("RACK-0123456789A") << 17 << int(VMK70_E_PARAM);
}

void TestVmkClient::openErrors()
{
    QFETCH(QByteArray, crate);
    QFETCH(int, slot);
    QFETCH(int, expected);
    SimBench bench(kTwoCrates);
    ModuleGuard m;
    QCOMPARE(VMK70_Open(&m.handle, bench.host(), bench.port(), crate.constData(), slot), expected);
    // After an error the handle must not look open, whichever check refused it.
    QCOMPARE(VMK70_IsOpened(&m.handle), VMK70_E_NOT_OPEN);
}

// Takes the port of a bench that has already gone, so that nothing listens there. Both libraries
// must report the failed connection with their own code.
void TestVmkClient::unreachableServer()
{
    int port = 0;
    {
        // The inner scope ends the server before the first attempt to connect; only the port
        // number outlives it.
        SimBench bench;
        port = bench.port();
    }
    VMK_Handle service;
    VMK_Init(&service);
    QCOMPARE(VMK_OpenSvcControl(&service, "127.0.0.1", port), VMK_E_CONNECT);
    QCOMPARE(VMK_IsOpened(&service), VMK_E_NOT_OPEN);
    ModuleGuard m;
    QCOMPARE(VMK70_Open(&m.handle, "127.0.0.1", port, "SIM-CRATE-01", 1), VMK70_E_CONNECT);
}

// The calls name port 1, where the bench does not listen, so they can succeed only through the
// variable. Both the crate library and the module library must honour it.
void TestVmkClient::serverOverrideFromEnvironment()
{
    SimBench bench;
    qputenv("VMK_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(bench.port()));
    VMK_Handle service;
    VMK_Init(&service);
    // The address and port of the call are those the engine passes; the variable wins.
    QCOMPARE(VMK_OpenSvcControl(&service, VMK_DEFAULT_ADDRESS, 1), VMK_OK);
    ModuleGuard m;
    QCOMPARE(VMK70_Open(&m.handle, VMK_DEFAULT_ADDRESS, 1, "SIM-CRATE-01", 2), VMK70_OK);
    VMK_Close(&service);
    // A value without a port is an error. The call does not fall back to its own arguments,
    // although the port passed here is the right one.
    qputenv("VMK_SERVER", "no-port-here");
    QCOMPARE(VMK_OpenSvcControl(&service, VMK_DEFAULT_ADDRESS, bench.port()), VMK_E_PARAM);
    qunsetenv("VMK_SERVER");
}

// The handle reports the rates that the module really runs at. They come from whole dividers of a
// 24.576 MHz clock: 512 gives exactly 48000 Hz.
void TestVmkClient::configureGivesTheRates()
{
    SimBench bench;
    ModuleGuard master, slave;
    QCOMPARE(bench.openModule(master.handle, "SIM-CRATE-01", 1), VMK70_OK);
    QCOMPARE(bench.openModule(slave.handle, "SIM-CRATE-01", 2), VMK70_OK);
    double obtained = 0.0;
    QCOMPARE(VMK70_FillOutFreq(&master.handle.config, 48000.0, &obtained), VMK70_OK);
    QCOMPARE(obtained, 48000.0);
    SimBench::configureMaster(master.handle);
    SimBench::configureSlave(slave.handle);
    QCOMPARE(VMK70_Configure(&master.handle), VMK70_OK);
    QCOMPARE(master.handle.outFreq, 48000.0);
    QCOMPARE(master.handle.diFreq, 48000.0);
    // 24 samples travel in one input word, so 48000 / 24 = 2000 words a second. The slave has no
    // input stream and reports 0.
    QCOMPARE(master.handle.inWordRate, 2000.0);
    QCOMPARE(VMK70_Configure(&slave.handle), VMK70_OK);
    QCOMPARE(slave.handle.outFreq, 48000.0);
    QCOMPARE(slave.handle.inWordRate, 0.0);

    // A rate the clock cannot make exactly comes back as the nearest one it can.
    QCOMPARE(VMK70_FillOutFreq(&master.handle.config, 44100.0, &obtained), VMK70_OK);
    // A module that is already configured accepts another configuration, and the handle then shows
    // the new rate.
    QCOMPARE(VMK70_Configure(&master.handle), VMK70_OK);
    QCOMPARE(master.handle.outFreq, obtained);
    // 24576000 / 44100 is about 557.28, so the divider becomes 557 and the rate about 44122 Hz.
    QCOMPARE(master.handle.outFreq, 24576000.0 / 557);
}

// The module in slot 5 has 4 channels and the master's setup enables 7. The whole configuration is
// refused, not cut down to the channels that exist, and the rate in the handle stays 0.
void TestVmkClient::configureRefusesChannelsBeyondTheModule()
{
    SimBench bench(kTwoCrates);
    ModuleGuard m;
    QCOMPARE(bench.openModule(m.handle, "RACK-0123456789A", 5), VMK70_OK);
    SimBench::configureMaster(m.handle); // channels 0..6 on a module of 4
    QCOMPARE(VMK70_Configure(&m.handle), VMK70_E_CONFIG);
    QCOMPARE(m.handle.outFreq, 0.0);
    VMK70_Close(&m.handle);
    QCOMPARE(VMK70_Configure(&m.handle), VMK70_E_NOT_OPEN);
}

// Both output ranges, because the same voltage has a different code on each: full scale is 10 V
// direct and 1 V on 1:10.
void TestVmkClient::wordsRoundTripWithinOneCodeStep_data()
{
    QTest::addColumn<int>("output");
    QTest::newRow("direct, +-10 V") << int(VMK70_OUTPUT_DIRECT);
    QTest::newRow("1:10, +-1 V") << int(VMK70_OUTPUT_DIV10);
}

// Converts volts to words, sends them and reads back from the server which voltages they stand
// for. The module is not started, so the words are still in its buffer when they are fetched.
void TestVmkClient::wordsRoundTripWithinOneCodeStep()
{
    QFETCH(int, output);
    SimBench bench;
    ModuleGuard m;
    QCOMPARE(bench.openModule(m.handle, "SIM-CRATE-01", 1), VMK70_OK);
    // Channels with gaps between them: the interleave counts enabled channels, not channel
    // numbers. The 999 values are 333 samples of three channels.
    SimBench::configureChannels(m.handle, {1, 4, 7}, output, VMK70_ROLE_MASTER);
    QCOMPARE(VMK70_Configure(&m.handle), VMK70_OK);
    const double range = vmk70::outputRangeVolts(static_cast<uint8_t>(output));
    const double step = range / VMK70_DAC_CODE_MAX;
    std::vector<double> volts;
    // A sine just inside the range, plus 0 to 6 sevenths of a code step, so that the values lie at
    // different places between two codes. The sum stays below full scale; the values that clip are
    // set separately below.
    for (int i = 0; i < 999; ++i)
        volts.push_back(range * std::sin(i * 0.0137) * 0.999 + (i % 7) * step / 7.0);
    volts[0] = range;
    volts[1] = -range;
    volts[2] = 0.0;
    volts[3] = range * 2.0;  // clipped to full scale
    volts[4] = -range * 3.0;
    std::vector<uint32_t> words(volts.size());
    int produced = 0;
    QCOMPARE(VMK70_PrepareDacData(&m.handle, volts.data(), int(volts.size()), VMK70_DAC_VOLTS, words.data(), &produced),
             int(volts.size()));
    QCOMPARE(VMK70_Send(&m.handle, words.data(), int(words.size()), 3000), int(words.size()));
    const std::vector<double> played = bench.control().pendingVolts("SIM-CRATE-01", 1, int(words.size()));
    QCOMPARE(played.size(), volts.size());
    for (size_t i = 0; i < volts.size(); ++i) {
        // The expected value is limited to the range, as the conversion limits the code. For a
        // direct output 20 V is expected back as 10 V and -30 V as -10 V.
        const double expected = std::max(-range, std::min(range, volts[i]));
        if (std::abs(played[i] - expected) > step)
            QFAIL(qPrintable(QString("word %1: %2 V came back as %3 V").arg(i).arg(expected, 0, 'g', 12).arg(played[i], 0, 'g', 12)));
    }
    // Full scale must come back exactly in both directions, without the tolerance of one step.
    QCOMPARE(played[0], range);
    QCOMPARE(played[4], -range);
}

// Each word carries its channel, and the module checks it against the enabled channels in turn,
// here 0, 2, 0, 2. That protects a stream from slipping by one channel unnoticed.
void TestVmkClient::sendRefusesWordsOutOfChannelOrder()
{
    SimBench bench;
    ModuleGuard m;
    QCOMPARE(bench.openModule(m.handle, "SIM-CRATE-01", 1), VMK70_OK);
    SimBench::configureChannels(m.handle, {0, 2}, VMK70_OUTPUT_DIRECT, VMK70_ROLE_MASTER);
    QCOMPARE(VMK70_Configure(&m.handle), VMK70_OK);
    // Ends in the middle of a sample: channel 0 of the second sample has been sent, channel 2 is
    // missing.
    const uint32_t good[] = {vmk70::encodeDacWord(0, 1.0, 10.0), vmk70::encodeDacWord(2, 1.0, 10.0),
                             vmk70::encodeDacWord(0, 1.0, 10.0)};
    QCOMPARE(VMK70_Send(&m.handle, good, 3, 1000), 3);
    // The interleave continues across calls: channel 2 is due next.
    const uint32_t swapped[] = {vmk70::encodeDacWord(0, 1.0, 10.0), vmk70::encodeDacWord(2, 1.0, 10.0)};
    QCOMPARE(VMK70_Send(&m.handle, swapped, 2, 1000), VMK70_E_SEND);
    // The refused call has not moved the order on: channel 2 is still due and is accepted now. The
    // buffer holds 3 + 1 = 4 words, so nothing of the refused call was kept.
    QCOMPARE(VMK70_Send(&m.handle, swapped + 1, 1, 1000), 1);
    QCOMPARE(bench.control().moduleStatus("SIM-CRATE-01", 1).value("bufferedWords").toInt(), 4);
}

// Fills the buffer of a stopped module and then of a running one. A time-out in VMK70_Send is not
// an error code: the call returns the number of words it got rid of, and the caller has to go on
// from there.
void TestVmkClient::sendAppliesBackPressureAndTimesOut()
{
    // Half a second of buffer on a 2-channel module: 48000 words.
    SimBench bench(R"({"crates": [{"serial": "C", "slots": [{"slot": 1, "dacChannels": 2, "bufferSeconds": 0.5}]}]})");
    ModuleGuard m;
    QCOMPARE(bench.openModule(m.handle, "C", 1), VMK70_OK);
    SimBench::configureChannels(m.handle, {0, 1}, VMK70_OUTPUT_DIRECT, VMK70_ROLE_ALONE);
    QCOMPARE(VMK70_Configure(&m.handle), VMK70_OK);
    std::vector<double> zeros(60000, 0.0);
    std::vector<uint32_t> words(zeros.size());
    VMK70_PrepareDacData(&m.handle, zeros.data(), int(zeros.size()), VMK70_DAC_VOLTS, words.data(), nullptr);

    // Not playing: the buffer fills and the call returns what fitted when its time-out ends.
    QElapsedTimer timer;
    timer.start();
    // 0.5 s x 48000 samples x 2 channels = 48000 words fit; the other 12000 are still refused when
    // the 300 ms end.
    QCOMPARE(VMK70_Send(&m.handle, words.data(), 60000, 300), 48000);
    QVERIFY2(timer.elapsed() >= 290, qPrintable(QString::number(timer.elapsed())));
    // With a time-out of 0 a full buffer gives 0 at once.
    QCOMPARE(VMK70_Send(&m.handle, words.data(), 2, 0), 0);

    // Playing: room appears at 96000 words a second, so the rest goes in once it has played.
    QCOMPARE(VMK70_StreamStart(&m.handle, 0), VMK70_OK);
    QCOMPARE(m.handle.running, uint8_t(1));
    // 12000 words need as much room in a full buffer, which takes 125 ms of playing, so the 5 s
    // are ample. They are 6000 samples, which is why at least 6000 must have been played by the
    // end.
    QCOMPARE(VMK70_Send(&m.handle, words.data(), 12000, 5000), 12000);
    QCOMPARE(VMK70_Stop(&m.handle, 0), VMK70_OK);
    QCOMPARE(m.handle.running, uint8_t(0));
    const QJsonObject status = bench.control().moduleStatus("C", 1);
    // Stopping throws away what was still queued, so the buffer is empty although the module had
    // not played it all.
    QCOMPARE(status.value("bufferedWords").toInt(), 0);
    QVERIFY(status.value("playedSamples").toDouble() >= 6000);
}

// A send beyond the size of one request is split by the library, and the caller sees a single call
// with a single count.
void TestVmkClient::sendLargerThanOneFrame()
{
    // A buffer large enough to take it all before the start.
    SimBench bench(R"({"crates": [{"serial": "SIM-CRATE-01", "slots": [{"slot": 1, "bufferSeconds": 120}]}]})");
    ModuleGuard m;
    QCOMPARE(bench.openModule(m.handle, "SIM-CRATE-01", 1), VMK70_OK);
    SimBench::configureChannels(m.handle, {0}, VMK70_OUTPUT_DIRECT, VMK70_ROLE_MASTER);
    QCOMPARE(VMK70_Configure(&m.handle), VMK70_OK);
    // 4 Mi words travel in one request; this takes two, and the words stay in order.
    const int count = 4 * 1024 * 1024 + 3;
    std::vector<uint32_t> words(static_cast<size_t>(count), vmk70::encodeDacWord(0, 0.0, 10.0));
    words.back() = vmk70::encodeDacWord(0, 7.5, 10.0);
    QCOMPARE(VMK70_Send(&m.handle, words.data(), count, 10000), count);
    QCOMPARE(bench.control().moduleStatus("SIM-CRATE-01", 1).value("bufferedWords").toInt(), count);
    // Counts the requests that reached the server, not the calls of the test. It changes with the
    // largest request size.
    QCOMPARE(bench.control().moduleStatus("SIM-CRATE-01", 1).value("sendCalls").toInt(), 2);
}

// Goes through the states in order: open but not configured, wrong arguments, then configured
// without an input stream. Each has its own code, so a caller can tell a missing step from a wrong
// argument.
void TestVmkClient::streamingNeedsConfiguration()
{
    SimBench bench;
    ModuleGuard m;
    QCOMPARE(bench.openModule(m.handle, "SIM-CRATE-01", 1), VMK70_OK);
    uint32_t word = 0;
    int received = -1;
    QCOMPARE(VMK70_Send(&m.handle, &word, 1, 100), VMK70_E_NOT_CONFIGURED);
    QCOMPARE(VMK70_RecvInStreamData(&m.handle, &word, &received, 1, 100), VMK70_E_NOT_CONFIGURED);
    // The count is set to 0 on an error as well, so a caller that looks only at the count does not
    // use stale words.
    QCOMPARE(received, 0);
    QCOMPARE(VMK70_StreamStart(&m.handle, 0), VMK70_E_NOT_CONFIGURED);
    // A refused start must leave the handle as not running.
    QCOMPARE(m.handle.running, uint8_t(0));
    QCOMPARE(VMK70_Send(nullptr, &word, 1, 100), VMK70_E_PARAM);
    QCOMPARE(VMK70_Send(&m.handle, nullptr, 1, 100), VMK70_E_PARAM);
    QCOMPARE(VMK70_RecvInStreamData(&m.handle, &word, nullptr, -1, 100), VMK70_E_PARAM);
    // A module without the digital-input stream has nothing to receive.
    SimBench::configureSlave(m.handle);
    QCOMPARE(VMK70_Configure(&m.handle), VMK70_OK);
    QCOMPARE(VMK70_RecvInStreamData(&m.handle, &word, &received, 1, 100), VMK70_E_STATE);
}

// The codes run without gaps from the lowest one up to 0, and each text must differ from the
// others, as the sets drop duplicates. A new code changes the expected size, and the start of the
// loop if it is the lowest.
void TestVmkClient::errorStringsExistForEveryCode()
{
    QSet<QByteArray> vmkTexts, vmk70Texts;
    for (int code = VMK_E_TIMEOUT; code <= 0; ++code) {
        const char* text = VMK_GetErrorString(code);
        QVERIFY(text && *text);
        vmkTexts.insert(text);
    }
    QCOMPARE(vmkTexts.size(), 10); // one text per code
    for (int code = VMK70_E_NOT_SLAVE; code <= 0; ++code) {
        const char* text = VMK70_GetErrorString(code);
        QVERIFY(text && *text);
        vmk70Texts.insert(text);
    }
    QCOMPARE(vmk70Texts.size(), 18);
    // Numbers that are no codes, positive ones and the smallest integer included, still get a
    // text, so the result can be printed without a check for null.
    for (int code : {-100, 5, INT32_MIN}) {
        QVERIFY(VMK_GetErrorString(code) != nullptr);
        QVERIFY(VMK70_GetErrorString(code) != nullptr);
    }
}

// The simulator listens on loopback addresses only. Wildcard addresses are refused too, since they
// would accept connections from other machines.
void TestVmkClient::serverRefusesNonLoopbackAddresses()
{
    for (const char* host : {"0.0.0.0", "192.0.2.1", "::"}) {
        vmksim::CrateServer server(vmksim::defaultBench());
        std::string error;
        QVERIFY2(!server.start(host, 0, error), host);
        // The message must name the reason. A start could also fail because the machine does not
        // own the address, and that would not show that the rule was applied.
        QVERIFY(error.find("loopback") != std::string::npos);
    }
    QVERIFY(vmksim::CrateServer::isLoopbackAddress("127.0.0.1"));
    // The whole 127 block is loopback, not just its first address.
    QVERIFY(vmksim::CrateServer::isLoopbackAddress("127.1.2.3"));
    QVERIFY(vmksim::CrateServer::isLoopbackAddress("::1"));
}

// No window system is needed: the macro creates a QCoreApplication and runs the slots of the
// class.
QTEST_GUILESS_MAIN(TestVmkClient)
#include "tst_vmkclient.moc"
