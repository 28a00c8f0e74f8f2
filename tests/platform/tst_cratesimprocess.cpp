// vmk-crate-sim as users start it: options, the crate file, the control command line and a
// clean shutdown on SIGTERM.

#include "platform/common/dacword.h"
#include "platform/vmk70api/vmk70api.h"
#include "platform/vmkapi/vmkapi.h"
#include "simbench.h"
#include "standardcurves.h"
#include "streamio.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>

namespace {

// The directory is a string literal supplied by the build, joined to the rest at compile time, so
// the tests run the simulator of their own build tree and not one found on the path.
QString simulator()
{
    return QStringLiteral(RELVEX_BINARY_DIR "/platform/sim/vmk-crate-sim");
}

// Starts the server on a free port and returns that port, read from its log.
int startServer(QProcess& process, const QStringList& arguments)
{
    // Port 0 lets the system pick a free port, so tests can run side by side. The number is then
    // known only from the server's log.
    process.start(simulator(), QStringList{"--listen", "127.0.0.1:0"} + arguments);
    if (!process.waitForStarted())
        return 0;
    const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
    QByteArray log;
    // Up to 100 waits of 100 ms give the server about 10 s. The log is collected across rounds
    // because the line may arrive in pieces; 0 means that no port was seen.
    for (int i = 0; i < 100; ++i) {
        process.waitForReadyRead(100);
        log += process.readAllStandardError();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(log));
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    return 0;
}

// Runs the simulator a second time as a control client and parses the JSON it prints. Output that
// is not a JSON object gives an empty one, whose "ok" reads as false, so callers see a failed
// command and a refused one alike unless they also ask for the exit code.
QJsonObject control(int port, const QStringList& command, int* exitCode = nullptr)
{
    QProcess process;
    process.start(simulator(), QStringList{"--control", QString("127.0.0.1:%1").arg(port)} + command);
    process.waitForFinished(10000);
    if (exitCode)
        *exitCode = process.exitCode();
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // The file is closed as the function returns, so a server started afterwards reads the whole
    // text.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Plays 0.4 s on the master with 1.5 V RMS of 50 Hz on IA (channel 2, the 10 V output) from
// sample 2000 on, and returns the contact of every sample and the codes IA played.
std::vector<int> playCurrent(VMK70_Handle& master, std::vector<int32_t>& played)
{
    const int onset = 2000, total = 19200;
    const streamio::Signal current = [](int ch, int n) {
        return ch == 2 && n >= onset ? 1.5 * std::sqrt(2.0) * std::sin(2 * M_PI * 50 * n / 48000.0 + 0.7) : 0.0;
    };
    const std::vector<uint32_t> sent = streamio::words(master, current, 0, total);
    played.clear();
    // The expected trip is worked out from the codes really sent, so rounding to DAC steps is the
    // same on both sides. The index relies on channels 0 to 6 all being enabled: sample n starts
    // at word 7n, and channel 2 is the third word of it.
    for (int n = 0; n < total; ++n)
        played.push_back(vmk70::dacWordCode(sent[size_t(n * 7 + 2)]));
    // All 0.4 s are queued before the start, so playback cannot run out of data while the input is
    // being read.
    if (!streamio::sendAll(master, sent) || VMK70_StreamStart(&master, 0) != 0)
        return {};
    // One input word carries 24 samples, so 19200 samples make 800 words, read 200 at a time.
    const std::vector<int> levels = streamio::receiveSamples(master, total / 24, 200);
    VMK70_Stop(&master, 0);
    return levels;
}

// Where an inverse-time element on IA with a pickup of 0.3 V trips on what played.
int64_t expectedTrip(const std::vector<int32_t>& played, const char* curve, long double tms)
{
    // The window of 960 samples is one 50 Hz period at 48 kHz, and the reset delay of 960 samples
    // is the 20 ms of the crate file. The 10.0 is the range of IA's output and must match the one
    // configured.
    const standardcurves::Trip trip = standardcurves::inverseTrip(
        {standardcurves::curveNamed(curve), tms, 0.3, 0.95, 960, 48000.0}, standardcurves::windowRms(played, 960, 10.0));
    // When the sum passes within 1e-9 of 1, rounding alone could move the trip by a sample, so no
    // exact value is expected. That case, and a signal that never trips, gives -2, which fails the
    // callers' range checks.
    return trip.margin > 1e-9 ? trip.sample : -2;
}

} // namespace

// Every test that needs a running server starts its own process on its own port, so one may kill
// it or stop it listening without disturbing the others.
class TestCrateSimProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void servesTheCrateFileAndTakesControlCommands();
    void relayElementsSetByFileAndRequestTripOnTheFormulasSample();
    void stopsCleanlyOnSigterm();
    void refusesBadStarts_data();
    void refusesBadStarts();
};

void TestCrateSimProcess::initTestCase()
{
    // Child processes inherit the environment, so a value set in the calling shell is removed
    // before any server or client starts.
    qunsetenv("VMK_SERVER");
    QVERIFY2(QFileInfo::exists(simulator()), qPrintable(simulator()));
}

void TestCrateSimProcess::servesTheCrateFileAndTakesControlCommands()
{
    QTemporaryDir dir;
    const QString crateFile = dir.filePath("bench.json");
    QFile file(crateFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"crates": [{"serial": "PROC-1", "slots": [{"slot": 2, "serial": "MOD-2"}]}]})");
    file.close();
    QProcess server;
    const int port = startServer(server, {"--crate", crateFile});
    QVERIFY(port > 0);

    VMK_Handle service;
    VMK_Init(&service);
    QCOMPARE(VMK_OpenSvcControl(&service, "127.0.0.1", port), VMK_OK);
    char serials[VMK_MAX_CRATES][VMK_SERIAL_SIZE] = {};
    QCOMPARE(VMK_GetCrates(&service, serials), 1);
    QCOMPARE(QByteArray(serials[0]), QByteArray("PROC-1"));
    VMK_Close(&service);

    int exitCode = -1;
    QCOMPARE(control(port, {"fault", "PROC-1", "2", R"({"open": "always"})"}, &exitCode).value("ok").toBool(), true);
    QCOMPARE(exitCode, 0);
    VMK70_Handle m;
    VMK70_Init(&m);
    QCOMPARE(VMK70_Open(&m, "127.0.0.1", port, "PROC-1", 2), VMK70_E_OPEN_FAILED);
    // An empty fault object clears the fault set above. The version is changed while the module is
    // closed, and the open that follows reports it.
    QVERIFY(control(port, {"fault", "PROC-1", "2", "{}"}).value("ok").toBool());
    QVERIFY(control(port, {"version", "PROC-1", "2", "23"}).value("ok").toBool());
    QCOMPARE(VMK70_Open(&m, "127.0.0.1", port, "PROC-1", 2), VMK70_OK);
    QCOMPARE(m.version, uint16_t(23));
    QCOMPARE(QByteArray(m.serial), QByteArray("MOD-2"));

    const QJsonObject status = control(port, {"status"});
    // Modules are listed by position, not by slot number: slot 2 is the only one in the crate
    // file, so it stands at index 0.
    const QJsonObject module = status.value("crates").toArray().at(0).toObject().value("modules").toArray().at(0).toObject();
    QCOMPARE(module.value("slot").toInt(), 2);
    QVERIFY(module.value("open").toBool());
    VMK70_Close(&m);

    const QJsonObject refused = control(port, {"device", "PROC-1", R"({"model": "sometimes"})"}, &exitCode);
    QVERIFY(!refused.value("ok").toBool());
    QCOMPARE(exitCode, 1);
    QVERIFY(control(port, {"device", "PROC-1", R"({"model": "fixed", "level": 1})"}).value("ok").toBool());
    QVERIFY(control(port, {"listen", "off"}).value("ok").toBool());
    // The server may answer the command before its listening socket is gone, so the connection is
    // tried again until it is refused.
    QTRY_COMPARE(VMK_OpenSvcControl(&service, "127.0.0.1", port), VMK_E_CONNECT);
    control(port, {"status"}, &exitCode);
    QCOMPARE(exitCode, 1); // the command line needs a new connection, which is refused now

    server.kill();
    server.waitForFinished();
}

// An inverse-time element from the crate file, then another from a device request: each trips
// at the sample the standard's formula gives for the codes played, and bad curves and time
// multipliers are refused in both, naming the key.
void TestCrateSimProcess::relayElementsSetByFileAndRequestTripOnTheFormulasSample()
{
    QTemporaryDir dir;
    const QString refusedFile = dir.filePath("refused.json");
    QVERIFY(writeFile(refusedFile, R"({"crates": [{"serial": "CURVE", "device": {"elements": [{"type": "overcurrent",
        "signals": ["IA"], "curve": "iec-very-inverse", "tms": -1}]}}]})"));
    QProcess refused;
    refused.start(simulator(), {"--listen", "127.0.0.1:0", "--crate", refusedFile});
    // The server has to exit by itself here. One that accepted the file would keep running and
    // fail this wait.
    QVERIFY(refused.waitForFinished(5000));
    QVERIFY(refused.exitCode() != 0);
    const QString refusal = QString::fromUtf8(refused.readAllStandardError());
    QVERIFY2(refusal.contains("crates[0].device: device.elements[0]: \"tms\" must be a finite number above 0"),
             qPrintable(refusal));

    const QString crateFile = dir.filePath("relay.json");
    QVERIFY(writeFile(crateFile, R"({"crates": [{"serial": "CURVE", "slots": [{"slot": 1}], "device": {"elements": [
        {"type": "overcurrent", "signals": ["IA"], "pickup": 0.3, "curve": "iec-very-inverse", "tms": 0.05,
         "resetDelayMs": 20}]}}]})"));
    QProcess server;
    const int port = startServer(server, {"--crate", crateFile});
    QVERIFY(port > 0);
    VMK70_Handle master;
    VMK70_Init(&master);
    QCOMPARE(VMK70_Open(&master, "127.0.0.1", port, "CURVE", 1), VMK70_OK);
    // This enables the seven channels that playCurrent counts on when it picks out IA. It only
    // fills in the handle; VMK70_Configure then sends the settings to the module.
    SimBench::configureMaster(master);
    QCOMPARE(VMK70_Configure(&master), VMK70_OK);

    std::vector<int32_t> played;
    std::vector<int> levels = playCurrent(master, played);
    QCOMPARE(int(levels.size()), 19200);
    // 1.5 V is 5 times the pickup, so the formula gives 0.05 × 13.5 / (5 − 1) = 0.16875 s, or 8100
    // samples. The trip comes somewhat later than sample 10100, because the RMS window must first
    // fill with current.
    const int64_t fromFile = expectedTrip(played, "iec-very-inverse", 0.05L);
    QVERIFY(fromFile > 2000);
    QCOMPARE(streamio::firstChange(levels, 0), int(fromFile));
    // The current lasts to the end of the recording and no bounce is set, so the contact must stay
    // where the trip put it.
    QCOMPARE(streamio::firstChange(levels, int(fromFile)), -1);

    int exitCode = -1;
    QJsonObject reply = control(port, {"device", "CURVE", R"({"elements": [{"type": "overcurrent", "signals": ["IA"],
        "curve": "ieee-inverse"}]})"}, &exitCode);
    QCOMPARE(exitCode, 1);
    QVERIFY2(reply.value("error").toString().contains("\"curve\" must be one of"), qPrintable(reply.value("error").toString()));
    reply = control(port, {"device", "CURVE", R"({"elements": [{"type": "overcurrent", "signals": ["IA"], "tms": 0.2}]})"},
                    &exitCode);
    QCOMPARE(exitCode, 1);
    QVERIFY2(reply.value("error").toString().contains("\"tms\""), qPrintable(reply.value("error").toString()));
    reply = control(port, {"device", "CURVE", R"({"elements": [{"type": "overcurrent", "signals": ["IA"], "pickup": 0.3,
        "curve": "ieee-extremely-inverse", "tms": 0.2}]})"}, &exitCode);
    QCOMPARE(exitCode, 0);

    QCOMPARE(VMK70_Configure(&master), VMK70_OK);
    levels = playCurrent(master, played);
    QCOMPARE(int(levels.size()), 19200);
    // At 5 times the pickup this curve gives 0.2 × (28.2 / 24 + 0.1217) ≈ 0.259 s, or about 12450
    // samples, which still ends within the 19200 played. Being later than the first trip, it
    // cannot be met by a server that kept the old curve.
    const int64_t fromRequest = expectedTrip(played, "ieee-extremely-inverse", 0.2L);
    QVERIFY(fromRequest > fromFile);
    QCOMPARE(streamio::firstChange(levels, 0), int(fromRequest));
    VMK70_Close(&master);
    server.kill();
    server.waitForFinished();
}

void TestCrateSimProcess::stopsCleanlyOnSigterm()
{
    QProcess server;
    const int port = startServer(server, {});
    QVERIFY(port > 0);
    // A module open and streaming while the signal arrives.
    VMK70_Handle m;
    VMK70_Init(&m);
    // No crate file was given, so this serial and slot must exist in the default bench.
    QCOMPARE(VMK70_Open(&m, "127.0.0.1", port, "SIM-CRATE-01", 1), VMK70_OK);
    m.config.channel[0].enabled = 1;
    m.config.outEnable = 1;
    VMK70_FillOutFreq(&m.config, 48000.0, nullptr);
    QCOMPARE(VMK70_Configure(&m), VMK70_OK);
    QCOMPARE(VMK70_StreamStart(&m, 0), VMK70_OK);
    ::kill(static_cast<pid_t>(server.processId()), SIGTERM);
    QVERIFY(server.waitForFinished(5000));
    // A process ended by an unhandled signal would be reported as a crash, so a normal exit with
    // code 0 shows that the server caught SIGTERM and shut down itself.
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    QVERIFY(server.readAllStandardError().contains("SIGTERM received"));
    const uint32_t word = 0;
    // With the server gone, the client must report an error for the stream it still holds open.
    QVERIFY(VMK70_Send(&m, &word, 1, 100) < 0);
    VMK70_Close(&m);
}

void TestCrateSimProcess::refusesBadStarts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // The port is valid, so only the address can be the reason for the refusal.
    QTest::newRow("any address") << QStringList{"--listen", "0.0.0.0:0"} << "only loopback";
    QTest::newRow("no port") << QStringList{"--listen", "127.0.0.1"} << "HOST:PORT";
    QTest::newRow("missing crate file") << QStringList{"--crate", "/nonexistent/bench.json"} << "cannot read";
    QTest::newRow("unknown option") << QStringList{"--verbose", "1"} << "unknown option";
    QTest::newRow("unknown control command") << QStringList{"--control", "127.0.0.1:1", "explode"} << "unknown control command";
}

void TestCrateSimProcess::refusesBadStarts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess process;
    process.start(simulator(), arguments);
    // A bad start has to end the process; a server that came up in spite of the arguments would
    // run on and time out here.
    QVERIFY(process.waitForFinished(5000));
    QVERIFY(process.exitCode() != 0);
    const QString log = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(log.contains(message), qPrintable(log));
}

QTEST_GUILESS_MAIN(TestCrateSimProcess)
#include "tst_cratesimprocess.moc"
