// Every failure the crate server can be told to show, from the crate file and switched while
// it runs, as the libraries report it to the engine.

#include "platform/common/dacword.h"
#include "platform/vmk70api/vmk70api.h"
#include "platform/vmkapi/vmkapi.h"
#include "simbench.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QtTest>

#include <functional>

namespace {

// Serial the tests use when SimBench is built without a crate file. That default bench has modules
// in slots 1 and 2 of this crate and refuses a request for slot 7.
const char* const kCrate = "SIM-CRATE-01";

// Output words for the given number of samples at 0 V, one word per enabled channel and sample.
// The handle's configuration must be filled in first, because the channel count is taken from it.
// Only the handle is read here, so no reply from the module is needed.
std::vector<uint32_t> zeroBlock(const VMK70_Handle& h, int samples)
{
    // Adding the flags gives the number of enabled channels only as long as each flag is 0 or 1.
    int channels = 0;
    for (const VMK70_ChannelConfig& c : h.config.channel)
        channels += c.enabled;
    std::vector<double> volts(static_cast<size_t>(samples * channels), 0.0);
    std::vector<uint32_t> words(volts.size());
    // The library itself codes the zeros, so the block follows whatever word layout the handle's
    // configuration asks for.
    VMK70_PrepareDacData(&h, volts.data(), int(volts.size()), VMK70_DAC_VOLTS, words.data(), nullptr);
    return words;
}

// Builds the faults through the same ModuleFaults type that SimControl takes. Text the parser
// rejects ends the whole test program through qFatal, so a mistake in a test cannot pass for a
// fault that had no effect.
vmksim::ModuleFaults faults(const char* json)
{
    vmksim::ModuleFaults f;
    QString error;
    if (!vmksim::parseModuleFaults(QJsonDocument::fromJson(json).object(), f, error))
        qFatal("faults: %s", qPrintable(error));
    return f;
}

// Master and slave of the default bench, open and configured as the engine leaves them.
struct Pair {
    // Held by reference, so the bench must outlive the pair. The tests declare the bench first,
    // which makes the pair go first and close its handles while the server still exists.
    SimBench& bench;
    VMK70_Handle master;
    VMK70_Handle slave;
    // Opening comes before the settings are filled in, since the handles are still uninitialised
    // when openModule receives them. VMK70_Configure comes last because it passes those settings
    // on to the module.
    explicit Pair(SimBench& b)
        : bench(b)
    {
        bench.openModule(master, kCrate, 1);
        bench.openModule(slave, kCrate, 2);
        SimBench::configureMaster(master);
        SimBench::configureSlave(slave);
        VMK70_Configure(&master);
        VMK70_Configure(&slave);
    }
    // Runs also when a failed QCOMPARE leaves the test early. Both handles are closed even if the
    // test has already lost a connection, as after a module reset.
    ~Pair()
    {
        VMK70_Close(&slave);
        VMK70_Close(&master);
    }
};

} // namespace

// Each test builds its own SimBench, so no fault carries over to the next one. A fault is set
// either in the crate JSON given to the constructor or through bench.control() while the server
// runs, and the test then checks the codes that the VMK and VMK70 calls return.
class TestSimFaults : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row, so a VMK_SERVER left in
    // the environment cannot influence a test.
    void init() { qunsetenv("VMK_SERVER"); }
    void serverStopsAndResumesListening();
    void crateRefusesToOpen();
    void moduleOpensOnlyAfterReset();
    void moduleThatNeverOpens();
    void resetCutsTheClientOfAnOpenModule();
    void versionNumber();
    void configureFails();
    void synchronousStartFailures_data();
    void synchronousStartFailures();
    void masterWithoutArmedSlaveStartsAlone();
    void inputStreamStalls();
    void sendTakesItsTime();
    void sendFailsAfterSomeCalls();
    void connectionDropsAfterSomeSends();
    void deviceChangesWhileRunning();
    void controlRefusesBadRequests();
};

void TestSimFaults::serverStopsAndResumesListening()
{
    SimBench bench;
    VMK_Handle service;
    VMK_Init(&service);
    QVERIFY(bench.control().setListening(false));
    // QTRY_COMPARE repeats the call until the code matches or its timeout ends, so the test does
    // not depend on the very first attempt already being refused.
    QTRY_COMPARE(VMK_OpenSvcControl(&service, bench.host(), bench.port()), VMK_E_CONNECT);
    // Connections made before keep working.
    QVERIFY(bench.control().status().value("ok").toBool());
    QVERIFY(!bench.control().status().value("listening").toBool());
    QVERIFY(bench.control().setListening(true));
    QTRY_COMPARE(VMK_OpenSvcControl(&service, bench.host(), bench.port()), VMK_OK);
    VMK_Close(&service);

    // For a while only: listening comes back by itself.
    QVERIFY(bench.control().setListening(false, 300));
    // The refusal has to be seen before the pause of 300 is over; after that the attempts would
    // connect and this check could no longer succeed. The check after it waits up to 3 s for
    // listening to return.
    QTRY_COMPARE(VMK_OpenSvcControl(&service, bench.host(), bench.port()), VMK_E_CONNECT);
    QTRY_COMPARE_WITH_TIMEOUT(VMK_OpenSvcControl(&service, bench.host(), bench.port()), VMK_OK, 3000);
    VMK_Close(&service);
}

// Two crates on one server show that the fault belongs to a single crate: one refuses while the
// other opens, and then the control connection swaps the roles.
void TestSimFaults::crateRefusesToOpen()
{
    SimBench bench(R"({"crates": [{"serial": "BAD", "faults": {"open": true}, "slots": [{"slot": 1}]},
                                  {"serial": "GOOD", "slots": [{"slot": 1}]}]})");
    VMK_Handle crate;
    VMK_Init(&crate);
    QCOMPARE(VMK_OpenCrate(&crate, bench.host(), bench.port(), 0, "BAD"), VMK_E_CRATE_FAULT);
    // A refused open leaves the handle not open but still usable: the next call opens the other
    // crate with it, without another VMK_Init.
    QCOMPARE(VMK_IsOpened(&crate), VMK_E_NOT_OPEN);
    QCOMPARE(VMK_OpenCrate(&crate, bench.host(), bench.port(), 0, "GOOD"), VMK_OK);
    QVERIFY(bench.control().setCrateOpenFault("BAD", false));
    QVERIFY(bench.control().setCrateOpenFault("GOOD", true));
    QCOMPARE(VMK_OpenCrate(&crate, bench.host(), bench.port(), 0, "BAD"), VMK_OK);
    // This crate opened a moment ago, so the fault acts on the next attempt to open and needs no
    // restart of the server.
    QCOMPARE(VMK_OpenCrate(&crate, bench.host(), bench.port(), 0, "GOOD"), VMK_E_CRATE_FAULT);
    VMK_Close(&crate);
}

void TestSimFaults::moduleOpensOnlyAfterReset()
{
    SimBench bench(R"({"crates": [{"serial": "R", "slots": [{"slot": 3, "faults": {"open": "untilReset"}}]}]})");
    VMK70_Handle m;
    QCOMPARE(bench.openModule(m, "R", 3), VMK70_E_OPEN_FAILED);
    // The second attempt shows that trying to open does not use up the fault; only the reset below
    // clears it.
    QCOMPARE(bench.openModule(m, "R", 3), VMK70_E_OPEN_FAILED);
    VMK_Handle crate;
    VMK_Init(&crate);
    QCOMPARE(VMK_OpenCrate(&crate, bench.host(), bench.port(), 0, "R"), VMK_OK);
    QCOMPARE(VMK_ResetModule(&crate, 0, "R", 3, 0), VMK_OK);
    QCOMPARE(bench.openModule(m, "R", 3), VMK70_OK);
    VMK70_Close(&m);
    QCOMPARE(bench.openModule(m, "R", 3), VMK70_OK); // the fault is spent
    VMK70_Close(&m);
    // Three different refusals: slot 4 is a valid number with no module in it, the serial NONE
    // matches no crate, and 17 is not accepted as a slot number at all.
    QCOMPARE(VMK_ResetModule(&crate, 0, "R", 4, 0), VMK_E_NO_MODULE);
    QCOMPARE(VMK_ResetModule(&crate, 0, "NONE", 3, 0), VMK_E_NO_CRATE);
    QCOMPARE(VMK_ResetModule(&crate, 0, "R", 17, 0), VMK_E_PARAM);
    // Switched on again while the server runs.
    QVERIFY(bench.control().setModuleFaults("R", 3, faults(R"({"open": "untilReset"})")));
    QCOMPARE(bench.openModule(m, "R", 3), VMK70_E_OPEN_FAILED);
    QCOMPARE(VMK_ResetModule(&crate, 0, "R", 3, 0), VMK_OK);
    QCOMPARE(bench.openModule(m, "R", 3), VMK70_OK);
    VMK70_Close(&m);
    VMK_Close(&crate);
}

// Unlike "untilReset", the "always" fault survives a successful reset. The module in slot 2 still
// opens, so the crate and its other slot are not affected.
void TestSimFaults::moduleThatNeverOpens()
{
    SimBench bench;
    QVERIFY(bench.control().setModuleFaults(kCrate, 1, faults(R"({"open": "always"})")));
    VMK_Handle crate;
    VMK_Init(&crate);
    QCOMPARE(VMK_OpenCrate(&crate, bench.host(), bench.port(), 0, kCrate), VMK_OK);
    VMK70_Handle m;
    QCOMPARE(bench.openModule(m, kCrate, 1), VMK70_E_OPEN_FAILED);
    QCOMPARE(VMK_ResetModule(&crate, 0, kCrate, 1, 0), VMK_OK);
    QCOMPARE(bench.openModule(m, kCrate, 1), VMK70_E_OPEN_FAILED);
    QCOMPARE(bench.openModule(m, kCrate, 2), VMK70_OK);
    VMK70_Close(&m);
    VMK_Close(&crate);
}

// The reset goes through the crate handle, so the module handle learns of it only on its next
// transfer. That VMK70_Send returns VMK70_E_IO and leaves the handle marked as not open, while a
// fresh handle can open the slot again at once.
void TestSimFaults::resetCutsTheClientOfAnOpenModule()
{
    SimBench bench;
    Pair pair(bench);
    VMK_Handle crate;
    VMK_Init(&crate);
    QCOMPARE(VMK_OpenCrate(&crate, bench.host(), bench.port(), 0, kCrate), VMK_OK);
    QCOMPARE(VMK_ResetModule(&crate, 0, kCrate, 1, 0), VMK_OK);
    const std::vector<uint32_t> block = zeroBlock(pair.master, 10);
    QCOMPARE(VMK70_Send(&pair.master, block.data(), int(block.size()), 1000), VMK70_E_IO);
    QCOMPARE(VMK70_IsOpened(&pair.master), VMK70_E_NOT_OPEN);
    VMK70_Handle again;
    QCOMPARE(bench.openModule(again, kCrate, 1), VMK70_OK);
    VMK70_Close(&again);
    VMK_Close(&crate);
}

// The version is read from the handle after a fresh open each time. Slot 1 ends with 40 and slot 2
// with 23, which shows that the number is kept per module and can be set with or without one in
// the crate file.
void TestSimFaults::versionNumber()
{
    SimBench bench(R"({"crates": [{"serial": "V", "slots": [{"slot": 1, "version": 23}, {"slot": 2}]}]})");
    VMK70_Handle m;
    QCOMPARE(bench.openModule(m, "V", 1), VMK70_OK);
    QCOMPARE(m.version, uint16_t(23));
    VMK70_Close(&m);
    QVERIFY(bench.control().setModuleVersion("V", 1, 40));
    QVERIFY(bench.control().setModuleVersion("V", 2, 23));
    QCOMPARE(bench.openModule(m, "V", 1), VMK70_OK);
    QCOMPARE(m.version, uint16_t(40));
    VMK70_Close(&m);
    QCOMPARE(bench.openModule(m, "V", 2), VMK70_OK);
    QCOMPARE(m.version, uint16_t(23));
    VMK70_Close(&m);
}

void TestSimFaults::configureFails()
{
    SimBench bench(R"({"crates": [{"serial": "C", "slots": [{"slot": 1, "faults": {"configure": true}}]}]})");
    VMK70_Handle m;
    QCOMPARE(bench.openModule(m, "C", 1), VMK70_OK);
    SimBench::configureMaster(m);
    QCOMPARE(VMK70_Configure(&m), VMK70_E_CONFIG);
    // A refused configuration leaves the output frequency at 0. After the fault is cleared, the
    // same handle is configured without being reopened and reports 48000.
    QCOMPARE(m.outFreq, 0.0);
    // A default ModuleFaults holds no fault, so sending it clears whatever was set for the slot.
    QVERIFY(bench.control().setModuleFaults("C", 1, vmksim::ModuleFaults()));
    QCOMPARE(VMK70_Configure(&m), VMK70_OK);
    QCOMPARE(m.outFreq, 48000.0);
    VMK70_Close(&m);
}

// The slot is that of the module whose call must fail: the master in slot 1 for "start", the slave
// in slot 2 for the other three. failingCall is an index into the calls array of the test, so both
// must keep the same order.
void TestSimFaults::synchronousStartFailures_data()
{
    QTest::addColumn<QByteArray>("faultJson");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("failingCall"); // 0 request, 1 slave ready, 2 start, 3 wait done
    QTest::newRow("slave cannot be armed") << QByteArray(R"({"startRequest": true})") << 2 << 0;
    QTest::newRow("slave never ready") << QByteArray(R"({"slaveReady": true})") << 2 << 1;
    QTest::newRow("master does not start") << QByteArray(R"({"start": true})") << 1 << 2;
    QTest::newRow("slave does not report running") << QByteArray(R"({"waitDone": true})") << 2 << 3;
}

void TestSimFaults::synchronousStartFailures()
{
    QFETCH(QByteArray, faultJson);
    QFETCH(int, slot);
    QFETCH(int, failingCall);
    SimBench bench;
    Pair pair(bench);
    // Set only after the pair is open and configured, so that the fault can show in the start
    // sequence alone.
    QVERIFY(bench.control().setModuleFaults(kCrate, slot, faults(faultJson.constData())));
    // In the engine's order, giving up at the first failure as the engine does.
    const std::function<int()> calls[4] = {
        [&] { return VMK70_StreamStartRequest(&pair.slave, 0); },
        [&] { return VMK70_StreamStartWaitSlaveReady(&pair.slave, 3000); },
        [&] { return VMK70_StreamStart(&pair.master, 0); },
        [&] { return VMK70_StreamStartWaitDone(&pair.slave, 3000); },
    };
    // Stays at -1 if no call fails, which no row expects. For "slave never ready", call 0
    // succeeds, call 1 returns VMK70_E_START, failed becomes 1 and the loop ends before the master
    // is started.
    int failed = -1;
    for (int call = 0; call < 4 && failed < 0; ++call) {
        const int rc = calls[call]();
        if (rc < 0) {
            QCOMPARE(rc, int(VMK70_E_START));
            failed = call;
        }
    }
    QCOMPARE(failed, failingCall);
    // The engine stops what runs; afterwards a clean start works again.
    VMK70_Stop(&pair.slave, 0);
    // The results of both stops are not compared, because in some rows the master was never
    // started.
    VMK70_Stop(&pair.master, 0);
    QCOMPARE(pair.slave.running, uint8_t(0));
    QVERIFY(bench.control().setModuleFaults(kCrate, slot, vmksim::ModuleFaults()));
    // The slave is armed and ready before the master starts, and the last call, again on the
    // slave, confirms that it runs. Success here also proves that the failed attempt left nothing
    // behind that blocks a new start.
    QCOMPARE(VMK70_StreamStartRequest(&pair.slave, 0), 0);
    QCOMPARE(VMK70_StreamStartWaitSlaveReady(&pair.slave, 3000), 0);
    QCOMPARE(VMK70_StreamStart(&pair.master, 0), 0);
    QCOMPARE(VMK70_StreamStartWaitDone(&pair.slave, 3000), 0);
}

void TestSimFaults::masterWithoutArmedSlaveStartsAlone()
{
    SimBench bench;
    Pair pair(bench);
    // Each role has its own call: only a slave can be armed and only a master can be started.
    // Waiting for a slave that was never armed is a state error, returned instead of a timeout.
    QCOMPARE(VMK70_StreamStartRequest(&pair.master, 0), VMK70_E_NOT_SLAVE);
    QCOMPARE(VMK70_StreamStart(&pair.slave, 0), VMK70_E_NOT_MASTER);
    QCOMPARE(VMK70_StreamStartWaitDone(&pair.slave, 100), VMK70_E_STATE);
    QCOMPARE(VMK70_StreamStart(&pair.master, 0), 0);
    // A second start of a running master is refused, and the status requests below show that the
    // first start did not take the unarmed slave along.
    QCOMPARE(VMK70_StreamStart(&pair.master, 0), VMK70_E_STATE);
    QVERIFY(bench.control().moduleStatus(kCrate, 1).value("running").toBool());
    QVERIFY(!bench.control().moduleStatus(kCrate, 2).value("running").toBool());
    // An armed slave whose master never starts times out.
    QCOMPARE(VMK70_StreamStartRequest(&pair.slave, 0), 0);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(VMK70_StreamStartWaitDone(&pair.slave, 200), VMK70_E_TIMEOUT);
    // The limit lies 10 ms below the 200 ms timeout, so a small difference between the clocks does
    // not fail the test.
    QVERIFY(timer.elapsed() >= 190);
    // The timeout does not disarm the slave, so it still cannot be configured.
    QCOMPARE(VMK70_Configure(&pair.slave), VMK70_E_STATE);
}

// The stall comes after 400 words, which is exactly two reads of 200. The third read waits out its
// 300 ms and returns 0 words, not an error code, so a stalled stream looks like one with no data
// yet.
void TestSimFaults::inputStreamStalls()
{
    SimBench bench(R"({"crates": [{"serial": "S", "slots": [{"slot": 1, "faults": {"inputStallAfterWords": 400}}]}]})");
    VMK70_Handle m;
    QCOMPARE(bench.openModule(m, "S", 1), 0);
    SimBench::configureMaster(m);
    QCOMPARE(VMK70_Configure(&m), 0);
    // At the 48 kHz that configureMaster leads to, 24000 samples are half a second of output, sent
    // before the start so that the stream has something to play.
    const std::vector<uint32_t> block = zeroBlock(m, 24000);
    QCOMPARE(VMK70_Send(&m, block.data(), int(block.size()), 3000), int(block.size()));
    QCOMPARE(VMK70_StreamStart(&m, 0), 0);
    std::vector<uint32_t> words(200);
    int received = -1;
    QCOMPARE(VMK70_RecvInStreamData(&m, words.data(), &received, 200, 3000), 200);
    QCOMPARE(VMK70_RecvInStreamData(&m, words.data(), &received, 200, 3000), 200);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(VMK70_RecvInStreamData(&m, words.data(), &received, 200, 300), 0);
    QCOMPARE(received, 0);
    QVERIFY(timer.elapsed() >= 290);
    VMK70_Close(&m);
}

void TestSimFaults::sendTakesItsTime()
{
    SimBench bench;
    Pair pair(bench);
    QVERIFY(bench.control().setModuleFaults(kCrate, 1, faults(R"({"sendDelayMs": 90})")));
    const std::vector<uint32_t> block = zeroBlock(pair.master, 4800);
    // Two calls, because the delay must apply to every send and not just to the first. The lower
    // limit of 85 ms leaves 5 ms of tolerance below the 90 ms that were set.
    for (int call = 0; call < 2; ++call) {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(VMK70_Send(&pair.master, block.data(), int(block.size()), 3000), int(block.size()));
        QVERIFY2(timer.elapsed() >= 85, qPrintable(QString::number(timer.elapsed())));
    }
    // Only the module the fault was set for is slowed down.
    QCOMPARE(bench.control().moduleStatus(kCrate, 2).value("faults").toObject().value("sendDelayMs").toInt(), 0);
}

// With a limit of 2, the first two sends return the full word count and the third and fourth
// return VMK70_E_SEND. This differs from a dropped connection, where the error is VMK70_E_IO and
// the handle is closed.
void TestSimFaults::sendFailsAfterSomeCalls()
{
    SimBench bench(R"({"crates": [{"serial": "F", "slots": [{"slot": 1, "faults": {"sendFailAfter": 2}}]}]})");
    VMK70_Handle m;
    QCOMPARE(bench.openModule(m, "F", 1), 0);
    SimBench::configureMaster(m);
    QCOMPARE(VMK70_Configure(&m), 0);
    const std::vector<uint32_t> block = zeroBlock(m, 100);
    QCOMPARE(VMK70_Send(&m, block.data(), int(block.size()), 3000), int(block.size()));
    QCOMPARE(VMK70_Send(&m, block.data(), int(block.size()), 3000), int(block.size()));
    QCOMPARE(VMK70_Send(&m, block.data(), int(block.size()), 3000), VMK70_E_SEND);
    QCOMPARE(VMK70_Send(&m, block.data(), int(block.size()), 3000), VMK70_E_SEND);
    QCOMPARE(VMK70_IsOpened(&m), 0); // the module stays usable
    // Set while open, the count starts from then.
    QVERIFY(bench.control().setModuleFaults("F", 1, faults(R"({"sendFailAfter": 1})")));
    // Four sends were already made on this handle, yet one more goes through: the new limit of 1
    // does not count them.
    QCOMPARE(VMK70_Send(&m, block.data(), int(block.size()), 3000), int(block.size()));
    QCOMPARE(VMK70_Send(&m, block.data(), int(block.size()), 3000), VMK70_E_SEND);
    VMK70_Close(&m);
}

void TestSimFaults::connectionDropsAfterSomeSends()
{
    SimBench bench;
    Pair pair(bench);
    QVERIFY(bench.control().setModuleFaults(kCrate, 1, faults(R"({"dropAfterSends": 3})")));
    const std::vector<uint32_t> block = zeroBlock(pair.master, 4800);
    for (int call = 0; call < 3; ++call)
        QCOMPARE(VMK70_Send(&pair.master, block.data(), int(block.size()), 3000), int(block.size()));
    // The start still succeeds after the third send, so the connection is cut by the fourth send
    // and not as soon as the count reaches 3.
    QCOMPARE(VMK70_StreamStart(&pair.master, 0), 0);
    QCOMPARE(VMK70_Send(&pair.master, block.data(), int(block.size()), 3000), VMK70_E_IO);
    std::vector<uint32_t> words(200);
    int received = -1;
    const int rc = VMK70_RecvInStreamData(&pair.master, words.data(), &received, 200, 3000);
    // Both codes are accepted: the read may meet the broken connection itself or find the handle
    // already marked as not open.
    QVERIFY2(rc == VMK70_E_IO || rc == VMK70_E_NOT_OPEN, qPrintable(QString::number(rc)));
    const QJsonObject status = bench.control().moduleStatus(kCrate, 1);
    QVERIFY(!status.value("open").toBool());
    QVERIFY(!status.value("running").toBool());
    // The slave's connection is not touched.
    QCOMPARE(VMK70_StreamStartRequest(&pair.slave, 0), 0);
}

void TestSimFaults::deviceChangesWhileRunning()
{
    SimBench bench(R"({"crates": [{"serial": "D", "slots": [{"slot": 1}], "device": {"model": "fixed", "level": 0}}]})");
    VMK70_Handle m;
    QCOMPARE(bench.openModule(m, "D", 1), 0);
    SimBench::configureMaster(m);
    QCOMPARE(VMK70_Configure(&m), 0);
    const std::vector<uint32_t> block = zeroBlock(m, 48000);
    QCOMPARE(VMK70_Send(&m, block.data(), int(block.size()), 3000), int(block.size()));
    QCOMPARE(VMK70_StreamStart(&m, 0), 0);
    std::vector<uint32_t> words(20);
    // The pointer for the received count may be null; the return value carries the same number.
    QCOMPARE(VMK70_RecvInStreamData(&m, words.data(), nullptr, 20, 3000), 20);
    QCOMPARE(std::count(words.begin(), words.end(), 0u), 20L);
    QVERIFY(bench.control().setDevice("D", QJsonObject{{"model", "fixed"}, {"level", 1}}));
    // Words produced before the change keep their zeros; the first word after it that is fully
    // new is all ones, and so is every later one.
    std::vector<uint32_t> later(200);
    QCOMPARE(VMK70_RecvInStreamData(&m, later.data(), nullptr, 200, 3000), 200);
    // The last word must be all ones, 24 set bits, before the search below means anything: without
    // a match std::find returns the end, and std::all_of over an empty range is true.
    QCOMPARE(later.back(), 0xFFFFFFu);
    const auto firstOnes = std::find(later.begin(), later.end(), 0xFFFFFFu);
    QVERIFY(std::all_of(firstOnes, later.end(), [](uint32_t w) { return w == 0xFFFFFFu; }));
    VMK70_Close(&m);
}

// Each refusal must come back as a failed reply, with the error naming the offending part where
// that is checked, and must leave the control connection working, as the last check confirms.
void TestSimFaults::controlRefusesBadRequests()
{
    SimBench bench;
    vmksim::SimControl& control = bench.control();
    QVERIFY(!control.setModuleFaults("NO-CRATE", 1, vmksim::ModuleFaults()));
    QVERIFY(control.lastError().contains("NO-CRATE"));
    QVERIFY(!control.setModuleFaults(kCrate, 7, vmksim::ModuleFaults()));
    QVERIFY(!control.setDevice(kCrate, QJsonObject{{"model", "nonsense"}}));
    QVERIFY(control.lastError().contains("model"));
    // Set while the server runs: a delay that does not fit in samples is named and refused.
    const QJsonObject tooLong{{"elements", QJsonArray{QJsonObject{{"type", "overcurrent"}, {"signals", QJsonArray{"IA"}},
                                                                  {"operateDelayMs", 1e20}}}}};
    // At 48 samples per millisecond, 1e20 ms would be 4.8e21 samples, far beyond the roughly
    // 9.2e18 that a signed 64-bit count can hold.
    QVERIFY(!control.setDevice(kCrate, tooLong));
    QVERIFY2(control.lastError().contains("\"operateDelayMs\""), qPrintable(control.lastError()));
    // The version field of the handle is 16 bits wide and ends at 65535, so 70000 cannot be
    // represented.
    QVERIFY(!control.setModuleVersion(kCrate, 1, 70000));
    // Sent as a raw request because ModuleFaults has no way to carry an unknown name. The key is
    // sendDelay instead of sendDelayMs; it must be refused by name, since ignoring it would leave
    // a test running without its fault.
    const QJsonObject reply = control.request({{"op", "setModuleFaults"}, {"crate", kCrate}, {"slot", 1},
                                               {"faults", QJsonObject{{"sendDelay", 5}}}});
    QVERIFY(!reply.value("ok").toBool());
    QVERIFY(reply.value("error").toString().contains("sendDelay"));
    QVERIFY(!control.request({{"op", "explode"}, {"crate", kCrate}, {"slot", 1}}).value("ok").toBool());
    // A broken connection gives a failure reply, not a crash.
    vmksim::SimControl unconnected;
    QVERIFY(!unconnected.status().value("ok").toBool());
    QVERIFY(control.status().value("ok").toBool());
}

// Runs the tests under a QCoreApplication, which provides the event loop but needs no display.
QTEST_GUILESS_MAIN(TestSimFaults)
#include "tst_simfaults.moc"
