// vmk-crate-sim as users start it: options, the crate file, the control command line and a
// clean shutdown on SIGTERM.

#include "platform/vmk70api/vmk70api.h"
#include "platform/vmkapi/vmkapi.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// The build directory is a string literal set by the build, joined to the path at compile time.
QString simulator()
{
    return QStringLiteral(RELVEX_BINARY_DIR "/platform/sim/vmk-crate-sim");
}

// Starts the server on a free port and returns that port, read from its log.
int startServer(QProcess& process, const QStringList& arguments)
{
    // Port 0 lets the system choose, so tests do not collide on a fixed port. The result 0 stands
    // for failure, and callers check for it.
    process.start(simulator(), QStringList{"--listen", "127.0.0.1:0"} + arguments);
    if (!process.waitForStarted())
        return 0;
    const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+)");
    // Output is collected across reads, since the line looked for may arrive in pieces.
    QByteArray log;
    // At most 100 waits of 100 ms, about 10 seconds.
    for (int i = 0; i < 100; ++i) {
        process.waitForReadyRead(100);
        log += process.readAllStandardError();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(log));
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    return 0;
}

// Runs the simulator program a second time as a client, so each call makes a new connection to the
// server. Output that is not JSON gives an empty object, in which "ok" reads as false.
QJsonObject control(int port, const QStringList& command, int* exitCode = nullptr)
{
    QProcess process;
    process.start(simulator(), QStringList{"--control", QString("127.0.0.1:%1").arg(port)} + command);
    process.waitForFinished(10000);
    if (exitCode)
        *exitCode = process.exitCode();
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

} // namespace

// Runs the built program as a separate process, so command line, log, exit code and signal
// handling are tested along with the server.
class TestCrateSimProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void servesTheCrateFileAndTakesControlCommands();
    void stopsCleanlyOnSigterm();
    void refusesBadStarts_data();
    void refusesBadStarts();
};

void TestCrateSimProcess::initTestCase()
{
    // Clears the variable for this process and for the simulators it starts, which inherit its
    // environment.
    qunsetenv("VMK_SERVER");
    // A failure here makes Qt Test skip the other tests, so a missing program is reported once
    // with its path.
    QVERIFY2(QFileInfo::exists(simulator()), qPrintable(simulator()));
}

void TestCrateSimProcess::servesTheCrateFileAndTakesControlCommands()
{
    QTemporaryDir dir;
    const QString crateFile = dir.filePath("bench.json");
    QFile file(crateFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"crates": [{"serial": "PROC-1", "slots": [{"slot": 2, "serial": "MOD-2"}]}]})");
    // Closed before the server starts, so the whole text is on disk when it is read.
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
    // The fault is set from outside while the server runs. The same open call fails with it and
    // succeeds once an empty object has replaced it.
    QCOMPARE(control(port, {"fault", "PROC-1", "2", R"({"open": "always"})"}, &exitCode).value("ok").toBool(), true);
    QCOMPARE(exitCode, 0);
    VMK70_Handle m;
    VMK70_Init(&m);
    QCOMPARE(VMK70_Open(&m, "127.0.0.1", port, "PROC-1", 2), VMK70_E_OPEN_FAILED);
    QVERIFY(control(port, {"fault", "PROC-1", "2", "{}"}).value("ok").toBool());
    // Sent before the module is opened, so that the handle filled in by the open shows version 23.
    QVERIFY(control(port, {"version", "PROC-1", "2", "23"}).value("ok").toBool());
    QCOMPARE(VMK70_Open(&m, "127.0.0.1", port, "PROC-1", 2), VMK70_OK);
    QCOMPARE(m.version, uint16_t(23));
    QCOMPARE(QByteArray(m.serial), QByteArray("MOD-2"));

    // Asked while m is still open, because the status must report the module as open.
    const QJsonObject status = control(port, {"status"});
    const QJsonObject module = status.value("crates").toArray().at(0).toObject().value("modules").toArray().at(0).toObject();
    QCOMPARE(module.value("slot").toInt(), 2);
    QVERIFY(module.value("open").toBool());
    VMK70_Close(&m);

    // A refused command shows both in the answer and in the exit code.
    const QJsonObject refused = control(port, {"device", "PROC-1", R"({"model": "sometimes"})"}, &exitCode);
    QVERIFY(!refused.value("ok").toBool());
    QCOMPARE(exitCode, 1);
    QVERIFY(control(port, {"device", "PROC-1", R"({"model": "fixed", "level": 1})"}).value("ok").toBool());
    QVERIFY(control(port, {"listen", "off"}).value("ok").toBool());
    // Tried repeatedly, since the listening socket may close a moment after the command is
    // answered.
    QTRY_COMPARE(VMK_OpenSvcControl(&service, "127.0.0.1", port), VMK_E_CONNECT);
    control(port, {"status"}, &exitCode);
    QCOMPARE(exitCode, 1); // the command line needs a new connection, which is refused now

    // Killed outright; the orderly stop has its own test.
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
    // No crate file was given, so this serial and slot come from the default bench.
    QCOMPARE(VMK70_Open(&m, "127.0.0.1", port, "SIM-CRATE-01", 1), VMK70_OK);
    m.config.channel[0].enabled = 1;
    m.config.outEnable = 1;
    VMK70_FillOutFreq(&m.config, 48000.0, nullptr);
    QCOMPARE(VMK70_Configure(&m), VMK70_OK);
    QCOMPARE(VMK70_StreamStart(&m, 0), VMK70_OK);
    ::kill(static_cast<pid_t>(server.processId()), SIGTERM);
    QVERIFY(server.waitForFinished(5000));
    // A process ended by the signal itself would count as a crash, so this shows that the signal
    // was handled.
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    // startServer() already took the earlier log, so this reads only what came after it.
    QVERIFY(server.readAllStandardError().contains("SIGTERM received"));
    const uint32_t word = 0;
    // With the server gone the client must get an error, not a count of words sent.
    QVERIFY(VMK70_Send(&m, &word, 1, 100) < 0);
    VMK70_Close(&m);
}

void TestCrateSimProcess::refusesBadStarts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("any address") << QStringList{"--listen", "0.0.0.0:0"} << "only loopback";
    QTest::newRow("no port") << QStringList{"--listen", "127.0.0.1"} << "HOST:PORT";
    QTest::newRow("missing crate file") << QStringList{"--crate", "/nonexistent/bench.json"} << "cannot read";
    QTest::newRow("unknown option") << QStringList{"--verbose", "1"} << "unknown option";
    // The expected text is about the command, not about a failed connection to port 1.
    QTest::newRow("unknown control command") << QStringList{"--control", "127.0.0.1:1", "explode"} << "unknown control command";
}

void TestCrateSimProcess::refusesBadStarts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess process;
    process.start(simulator(), arguments);
    // A start that was wrongly accepted would keep serving, and so fail here by timeout.
    QVERIFY(process.waitForFinished(5000));
    QVERIFY(process.exitCode() != 0);
    const QString log = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(log.contains(message), qPrintable(log));
}

QTEST_GUILESS_MAIN(TestCrateSimProcess)
#include "tst_cratesimprocess.moc"
