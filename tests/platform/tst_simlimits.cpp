// What one client may hold of the simulated crate server, and what a module refuses: a client
// that announces huge frames, stops half-way through one, opens connections without end or
// never speaks again is cut off while the others go on; a configuration the module cannot
// play is refused with its error code; an input stream nobody reads stops at the module's
// buffer and says so; underruns are counted per run.

#include "simbench.h"

#include "platform/common/dacword.h"
#include "platform/common/socketio.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// A connection of the test's own, speaking bytes rather than the protocol.
class RawClient {
public:
    explicit RawClient(int port) : mFd(vmkproto::connectTcp("127.0.0.1", port, 3000)) {}
    // From another loopback address: another client as the server counts them.
    RawClient(int port, const char* from)
        : mFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        if (::bind(mFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
            || ::connect(mFd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0)
            vmkproto::closeSocket(mFd);
    }
    ~RawClient() { vmkproto::closeSocket(mFd); }
    bool connected() const { return mFd >= 0; }
    bool send(const QByteArray& bytes) const
    {
        return ::send(mFd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // True when the server closed the connection within the time (0: has closed it by now).
    bool closedWithin(int ms) const
    {
        QElapsedTimer timer;
        timer.start();
        char byte = 0;
        do {
            pollfd p{mFd, POLLIN, 0};
            if (::poll(&p, 1, int(std::max<qint64>(0, ms - timer.elapsed()))) == 1)
                return ::recv(mFd, &byte, 1, 0) <= 0;
        } while (timer.elapsed() < ms);
        return false;
    }
    // A request the server answers: the status of the crate.
    bool answersStatus() const
    {
        vmkproto::Message request = vmkproto::Message::request(vmkproto::Op::Control);
        request.putString(R"({"op": "status"})");
        vmkproto::Message reply;
        int32_t status = -1;
        return vmkproto::call(mFd, request, vmkproto::Op::Control, reply, status, 5000) == vmkproto::IoResult::Ok
            && status == 0;
    }

private:
    int mFd;
};

QByteArray lengthHeader(uint32_t length)
{
    vmkproto::Message header;
    header.putU32(length);
    return QByteArray(reinterpret_cast<const char*>(header.payload().data()), 4);
}

vmksim::CrateServer::Options options(int maxConnections, int idleMs, int frameMs, int maxWaitMs = 60000)
{
    vmksim::CrateServer::Options o;
    o.firstRequestTimeoutMs = 0;
    o.maxConnections = maxConnections;
    o.idleTimeoutMs = idleMs;
    o.frameTimeoutMs = frameMs;
    o.maxWaitMs = maxWaitMs;
    return o;
}

std::vector<uint32_t> silence(const VMK70_Handle& handle, int samples)
{
    std::vector<double> volts(size_t(samples) * 7, 0.0);
    std::vector<uint32_t> words(volts.size());
    VMK70_PrepareDacData(&handle, volts.data(), int(volts.size()), VMK70_DAC_VOLTS, words.data(), nullptr);
    return words;
}

QJsonObject moduleStatus(SimBench& bench)
{
    return bench.control().moduleStatus("SIM-CRATE-01", 1);
}

} // namespace

class TestSimLimits : public QObject {
    Q_OBJECT

private slots:
    void oversizedRequestsAreRefused_data();
    void oversizedRequestsAreRefused();
    void halfSentRequestIsCutOff();
    void connectionLimit();
    void idleConnectionsAreClosedButModulesKeptOpen();
    void connectionsThatNeverSendAreClosedSoon();
    void oneClientCannotLockTheOthersOut();
    void ratesTheModuleCannotMakeAreRefused_data();
    void ratesTheModuleCannotMakeAreRefused();
    void unreadInputStopsAtTheBufferAndSaysSo();
    void underrunsAreCountedPerRun();
    void waitsAreBounded();
};

void TestSimLimits::oversizedRequestsAreRefused_data()
{
    QTest::addColumn<quint32>("length");
    QTest::newRow("the old 64 MiB ceiling") << quint32(64u << 20);
    QTest::newRow("one byte beyond the largest send") << quint32(vmkproto::kMaxRequestBytes + 1);
    QTest::newRow("4 GiB") << quint32(0xFFFFFFFFu);
}

void TestSimLimits::oversizedRequestsAreRefused()
{
    QFETCH(quint32, length);
    SimBench bench(QByteArray(), options(64, 0, 60000));
    QVERIFY(bench.ok());
    RawClient client(bench.port());
    QVERIFY(client.connected());
    QVERIFY(client.send(lengthHeader(length) + QByteArray(100, 'x')));
    // Refused on its length alone, long before the frame's own time allows.
    QVERIFY(client.closedWithin(2000));
    RawClient other(bench.port());
    QVERIFY(other.answersStatus());
}

void TestSimLimits::halfSentRequestIsCutOff()
{
    SimBench bench(QByteArray(), options(64, 0, 300));
    QVERIFY(bench.ok());
    RawClient client(bench.port());
    QVERIFY(client.connected());
    // The largest request there is, announced, and a few bytes of it sent.
    QVERIFY(client.send(lengthHeader(vmkproto::kMaxRequestBytes) + QByteArray(10, '\0')));
    QVERIFY(!client.closedWithin(100));
    QVERIFY(client.closedWithin(5000));
    // A header cut short counts as a frame begun.
    RawClient shortHeader(bench.port());
    QVERIFY(shortHeader.send(QByteArray(2, '\0')));
    QVERIFY(shortHeader.closedWithin(5000));
    RawClient other(bench.port());
    QVERIFY(other.answersStatus());
}

void TestSimLimits::connectionLimit()
{
    // The bench's own control connection is one of the four.
    SimBench bench(QByteArray(), options(4, 0, 10000));
    QVERIFY(bench.ok());
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<RawClient>(bench.port()));
        QVERIFY(clients.back()->answersStatus());
    }
    RawClient fifth(bench.port());
    QVERIFY(fifth.closedWithin(2000));
    QVERIFY(clients.front()->answersStatus());

    // A connection that goes makes room for the next one, once the server has seen it go.
    clients.pop_back();
    std::unique_ptr<RawClient> next;
    QVERIFY(QTest::qWaitFor(
        [&] {
            next = std::make_unique<RawClient>(bench.port());
            return next->answersStatus();
        },
        5000));
    QVERIFY(next->answersStatus());
    RawClient oneTooMany(bench.port());
    QVERIFY(oneTooMany.closedWithin(2000));
}

void TestSimLimits::idleConnectionsAreClosedButModulesKeptOpen()
{
    SimBench bench(QByteArray(), options(64, 300, 10000));
    QVERIFY(bench.ok());
    RawClient silent(bench.port());
    QVERIFY(silent.connected());
    VMK70_Handle master;
    QCOMPARE(bench.openModule(master, "SIM-CRATE-01", 1), 0);
    QVERIFY(silent.closedWithin(5000));

    // The module's two connections hold it and are kept however long they are silent.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    SimBench::configureMaster(master);
    QCOMPARE(VMK70_Configure(&master), 0);
    QCOMPARE(VMK70_RecvInStreamData(&master, nullptr, nullptr, 0, 0), 0);
    // The bench's control connection was closed as well, and is made again for the request.
    QVERIFY(moduleStatus(bench).value("configured").toBool());
    VMK70_Close(&master);
}

void TestSimLimits::connectionsThatNeverSendAreClosedSoon()
{
    vmksim::CrateServer::Options o = options(64, 0, 10000);
    o.firstRequestTimeoutMs = 300;
    SimBench bench(QByteArray(), o);
    QVERIFY(bench.ok());
    RawClient silent(bench.port());
    RawClient speaking(bench.port());
    QVERIFY(speaking.answersStatus());
    QVERIFY(!silent.closedWithin(100));
    QVERIFY(silent.closedWithin(3000));
    // One whole request is all it takes to be kept (no idle limit here); the limit counts from
    // the connection, not from each request.
    QVERIFY(!speaking.closedWithin(400));
    QVERIFY(speaking.answersStatus());

    // The server's own default: seconds, not minutes.
    SimBench defaults;
    QVERIFY(defaults.ok());
    RawClient idle(defaults.port());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(idle.closedWithin(15000));
    QVERIFY2(timer.elapsed() >= 4000, qPrintable(QString::number(timer.elapsed())));
}

void TestSimLimits::oneClientCannotLockTheOthersOut()
{
    // No time limit helps here: only the share does.
    SimBench bench(QByteArray(), options(64, 0, 10000));
    QVERIFY(bench.ok());
    VMK70_Handle master;
    QCOMPARE(bench.openModule(master, "SIM-CRATE-01", 1), 0);

    // Another client opens as many connections as the server takes in all.
    std::vector<std::unique_ptr<RawClient>> other;
    for (int i = 0; i < 64; ++i) {
        other.push_back(std::make_unique<RawClient>(bench.port(), "127.0.0.2"));
        QVERIFY(other.back()->connected());
    }
    const auto stillOpen = [&] {
        int open = 0;
        for (const auto& c : other)
            open += c->closedWithin(0) ? 0 : 1;
        return open;
    };
    QTRY_COMPARE_WITH_TIMEOUT(stillOpen(), 16, 5000);
    // The newest ones are kept: each took the place of the longest silent.
    QVERIFY(other.back()->answersStatus());
    RawClient fromHere(bench.port());
    QVERIFY(fromHere.answersStatus());

    // Idle connections of the client itself make room for its new one; those holding a module
    // are never given up.
    std::vector<std::unique_ptr<RawClient>> own;
    for (int i = 0; i < 30; ++i)
        own.push_back(std::make_unique<RawClient>(bench.port()));
    RawClient newest(bench.port());
    QVERIFY(newest.answersStatus());
    SimBench::configureMaster(master);
    QCOMPARE(VMK70_Configure(&master), 0);
    QCOMPARE(VMK70_RecvInStreamData(&master, nullptr, nullptr, 0, 0), 0);
    VMK70_Close(&master);
}

void TestSimLimits::ratesTheModuleCannotMakeAreRefused_data()
{
    QTest::addColumn<quint32>("outDivider");
    QTest::addColumn<quint32>("diDivider");
    QTest::addColumn<int>("result");

    QTest::newRow("output at the module clock") << 1u << 512u << int(VMK70_E_CONFIG);
    QTest::newRow("output just above 192 kHz") << vmk70::kMinDivider - 1 << 512u << int(VMK70_E_CONFIG);
    QTest::newRow("input at the module clock") << 512u << 1u << int(VMK70_E_CONFIG);
    QTest::newRow("192 kHz both") << vmk70::kMinDivider << vmk70::kMinDivider << int(VMK70_OK);
    QTest::newRow("slowest") << vmk70::kMaxDivider << vmk70::kMaxDivider << int(VMK70_OK);
    QTest::newRow("beyond the slowest") << vmk70::kMaxDivider + 1 << 512u << int(VMK70_E_CONFIG);
}

void TestSimLimits::ratesTheModuleCannotMakeAreRefused()
{
    QFETCH(quint32, outDivider);
    QFETCH(quint32, diDivider);
    QFETCH(int, result);
    SimBench bench;
    QVERIFY(bench.ok());
    VMK70_Handle master;
    QCOMPARE(bench.openModule(master, "SIM-CRATE-01", 1), 0);
    SimBench::configureMaster(master);
    master.config.outDivider = outDivider;
    master.config.diDivider = diDivider;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(VMK70_Configure(&master), result);
    QVERIFY(timer.elapsed() < 2000);
    QCOMPARE(moduleStatus(bench).value("configured").toBool(), result == VMK70_OK);
    if (result == VMK70_OK) {
        QCOMPARE(master.outFreq, vmk70::kModuleClockHz / outDivider);
        QCOMPARE(master.diFreq, vmk70::kModuleClockHz / diDivider);
    }
    VMK70_Close(&master);
}

void TestSimLimits::unreadInputStopsAtTheBufferAndSaysSo()
{
    // 100 words: 50 ms of input at 48 kHz.
    SimBench bench(R"({"crates": [{"serial": "SIM-CRATE-01", "slots": [{"slot": 1, "inputBufferWords": 100}]}]})");
    QVERIFY(bench.ok());
    VMK70_Handle master;
    QCOMPARE(bench.openModule(master, "SIM-CRATE-01", 1), 0);
    SimBench::configureMaster(master);
    QCOMPARE(VMK70_Configure(&master), 0);

    for (int run = 0; run < 2; ++run) {
        const std::vector<uint32_t> words = silence(master, 48000);
        QCOMPARE(VMK70_Send(&master, words.data(), int(words.size()), 3000), int(words.size()));
        QCOMPARE(VMK70_StreamStart(&master, 0), 0);
        QTRY_VERIFY_WITH_TIMEOUT(moduleStatus(bench).value("inputOverrunWords").toDouble() > 0, 5000);
        const QJsonObject status = moduleStatus(bench);
        QCOMPARE(status.value("inputBufferWords").toInt(), 100);
        QCOMPARE(status.value("inputWordsDelivered").toInt(), 0);

        // What came before the overrun is delivered in order, then the gap is reported.
        std::vector<uint32_t> input(200);
        QCOMPARE(VMK70_RecvInStreamData(&master, input.data(), nullptr, 60, 1000), 60);
        QCOMPARE(VMK70_RecvInStreamData(&master, input.data(), nullptr, 200, 1000), 40);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(VMK70_RecvInStreamData(&master, input.data(), nullptr, 200, 3000), int(VMK70_E_OVERRUN));
        QVERIFY(timer.elapsed() < 1000);
        QCOMPARE(VMK70_Stop(&master, 0), 0);
        // The next run starts with an empty buffer and no overrun.
    }
    VMK70_Close(&master);
}

void TestSimLimits::underrunsAreCountedPerRun()
{
    SimBench bench;
    QVERIFY(bench.ok());
    VMK70_Handle master;
    QCOMPARE(bench.openModule(master, "SIM-CRATE-01", 1), 0);
    SimBench::configureMaster(master);
    QCOMPARE(VMK70_Configure(&master), 0);

    // 20 ms of signal, then the module runs dry.
    std::vector<uint32_t> words = silence(master, 960);
    QCOMPARE(VMK70_Send(&master, words.data(), int(words.size()), 3000), int(words.size()));
    QCOMPARE(VMK70_StreamStart(&master, 0), 0);
    QTRY_VERIFY_WITH_TIMEOUT(moduleStatus(bench).value("underrunSamples").toDouble() > 4800, 5000);
    QCOMPARE(VMK70_Stop(&master, 0), 0);
    QCOMPARE(moduleStatus(bench).value("underruns").toInt(), 1);

    // A run with two seconds queued, stopped after a while: none of the first run's underruns.
    words = silence(master, 96000);
    QCOMPARE(VMK70_Send(&master, words.data(), int(words.size()), 3000), int(words.size()));
    QCOMPARE(VMK70_StreamStart(&master, 0), 0);
    QTRY_VERIFY_WITH_TIMEOUT(moduleStatus(bench).value("playedSamples").toDouble() > 4800, 5000);
    QCOMPARE(VMK70_Stop(&master, 0), 0);
    const QJsonObject status = moduleStatus(bench);
    QCOMPARE(status.value("underrunSamples").toDouble(), 0.0);
    QCOMPARE(status.value("underruns").toInt(), 0);
    VMK70_Close(&master);
}

void TestSimLimits::waitsAreBounded()
{
    SimBench bench(QByteArray(), options(64, 0, 10000, 200));
    QVERIFY(bench.ok());
    VMK70_Handle master;
    QCOMPARE(bench.openModule(master, "SIM-CRATE-01", 1), 0);
    SimBench::configureMaster(master);
    QCOMPARE(VMK70_Configure(&master), 0);
    std::vector<uint32_t> input(100);
    QElapsedTimer timer;
    timer.start();
    // Nothing is due before the start: the call asks to wait a minute and is answered early.
    QCOMPARE(VMK70_RecvInStreamData(&master, input.data(), nullptr, 100, 60000), 0);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    VMK70_Close(&master);
}

QTEST_GUILESS_MAIN(TestSimLimits)
#include "tst_simlimits.moc"
