// The engine against a crate server that answers what no module can: the simulated server
// behind a relay that rewrites its answers. Rates and channel counts out of range end the start
// of a run in the configuration error that names them, with nothing allocated for them; the
// engine comes through a service connection the server dropped.

#include "enginerig.h"

#include "../platform/replyrelay.h"
#include "../platform/simbench.h"
#include "platform/common/protocol.h"
#include "platform/vmkapi/vmkapi.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

constexpr int kWaitMs = 20000;
const char* const kMasterError = "Configure error (Vmk70 module, master): ";
const char* const kSlaveError = "Configure error (Vmk70 module, slave): ";

struct Answer {
    bool toSlave = false;     // the slave's configuration is answered so, else the master's
    double outFreq = 48000.0;
    double diFreq = 48000.0;  // the master's
    double inWordRate = 2000.0;
    int dacChannels = 8;      // what the module's opening reports
};

// Passes everything through but the configuration answer of one module and the channel count
// of every module.
ReplyRelay::Rewrite rewrite(const Answer& answer)
{
    return [answer](uint16_t op, int32_t status, vmkproto::Message& reply) {
        if (status != 0)
            return reply;
        vmkproto::Message changed = vmkproto::Message::reply(static_cast<vmkproto::Op>(op), status);
        if (op == uint16_t(vmkproto::Op::Configure)) {
            reply.getDouble();
            const double diFreq = reply.getDouble();
            // The slave streams no input.
            if ((diFreq == 0.0) != answer.toSlave)
                return reply;
            changed.putDouble(answer.outFreq);
            changed.putDouble(answer.toSlave ? 0.0 : answer.diFreq);
            changed.putDouble(answer.toSlave ? 0.0 : answer.inWordRate);
            return changed;
        }
        if (op == uint16_t(vmkproto::Op::ModuleOpen)) {
            changed.putU32(reply.getU32());
            changed.putString(reply.getString());
            changed.putString(reply.getString());
            changed.putU16(reply.getU16());
            changed.putU8(static_cast<uint8_t>(answer.dacChannels));
            return changed;
        }
        return reply;
    };
}

Project oneStep()
{
    ManualStep step;
    step.currentARms = 100;
    step.timeout = 0.5f;
    Test test(QByteArray("t"));
    test.addStep(step);
    Project project(QByteArray("p"));
    project.tests.push_back(test);
    project.activeTestIndex = 0;
    return project;
}

bool discover(EngineRig& rig)
{
    const int before = rig.recorder.readyCount;
    rig.refresh();
    return QTest::qWaitFor([&]() { return rig.recorder.readyCount > before; }, kWaitMs);
}

// The default bench behind a relay that answers so, the crate libraries pointed at the relay.
struct RelayedBench {
    explicit RelayedBench(const Answer& answer) : relay(bench.port(), rewrite(answer))
    {
        qputenv("VMK_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(relay.port()));
    }
    bool ok() const { return bench.ok() && relay.ok(); }

    SimBench bench;
    ReplyRelay relay;
};

} // namespace

Q_DECLARE_METATYPE(Answer)

class TestEngineServerAnswers : public QObject {
    Q_OBJECT

private slots:
    void impossibleAnswersEndTheStart_data();
    void impossibleAnswersEndTheStart();
    void relayedAnswersThatFitStillRun();
    void serviceConnectionDroppedByTheServer();
    void crateListRefusedIsReported();
};

void TestEngineServerAnswers::impossibleAnswersEndTheStart_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("message");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const QString master = QLatin1String(kMasterError);
    auto rates = [](double out, double di, double words) {
        Answer a;
        a.outFreq = out;
        a.diFreq = di;
        a.inWordRate = words;
        return a;
    };
    // Sized by, these would have asked for 8 GB per block of input, or played and recorded
    // nothing and called that a success.
    QTest::newRow("a trillion input words a second") << rates(48000, 48000, 1e12)
        << master + "the module reports 1e+12 input words per second; 2000 go with 48000 Hz";
    QTest::newRow("negative input words") << rates(48000, 48000, -1)
        << master + "the module reports -1 input words per second; 2000 go with 48000 Hz";
    QTest::newRow("input rate not a number") << rates(48000, nan, 2000)
        << master + "the module reports a digital-input rate of nan Hz; 48000 Hz was asked for";
    QTest::newRow("no output rate") << rates(0, 48000, 2000)
        << master + "the module reports an output rate of 0 Hz; 48000 Hz was asked for";
    QTest::newRow("infinite output rate") << rates(infinity, 48000, 2000)
        << master + "the module reports an output rate of inf Hz; 48000 Hz was asked for";
    QTest::newRow("twice the rate asked for") << rates(96000, 96000, 4000)
        << master + "the module reports an output rate of 96000 Hz; 48000 Hz was asked for";

    Answer slave;
    slave.toSlave = true;
    slave.outFreq = 1e12;
    QTest::newRow("slave output rate") << slave << QLatin1String(kSlaveError)
        + "the module reports an output rate of 1e+12 Hz; 48000 Hz was asked for";

    Answer fewChannels;
    fewChannels.dacChannels = 2;
    QTest::newRow("fewer channels than the master uses") << fewChannels
        << master + "the module reports 2 DAC channels; channel 2 is needed";
    Answer manyChannels;
    manyChannels.dacChannels = 200;
    QTest::newRow("more channels than a module has") << manyChannels
        << master + "the module reports 200 DAC channels; a VMK70 has 1 to 16";
}

void TestEngineServerAnswers::impossibleAnswersEndTheStart()
{
    QFETCH(Answer, answer);
    QFETCH(QString, message);

    RelayedBench relayed(answer);
    QVERIFY(relayed.ok());
    Project project = oneStep();
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    QVERIFY(rig.engine->masterAvailable());
    QVERIFY(rig.engine->allChannelsAvailable());

    // The modules are configured for the run in the engine thread, so the run starts and ends
    // with the error.
    // The log gives the user's message with the module's answer on the line below.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^[^\n]+\n%1$")
                                                               .arg(QRegularExpression::escape(message))));
    QVERIFY(rig.engine->startTest());
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.runEnded(), kWaitMs);
    QCOMPARE(rig.recorder.errors(), QStringList{message});
    QCOMPARE(rig.recorder.events.size(), 3);
    QVERIFY(!rig.engine->isRunning());
    QCOMPARE(project.tests[0].step(0)->blockStatesCount, 0);
}

void TestEngineServerAnswers::relayedAnswersThatFitStillRun()
{
    // The relay itself changes nothing: the same run through it records the contact.
    RelayedBench relayed{Answer()};
    QVERIFY(relayed.ok());
    Project project = oneStep();
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    QVERIFY(rig.engine->startTest());
    QTRY_VERIFY_WITH_TIMEOUT(rig.recorder.runEnded(), kWaitMs);
    QCOMPARE(rig.recorder.errors(), QStringList());
    QCOMPARE(project.tests[0].step(0)->blockStatesCount, 1);
}

void TestEngineServerAnswers::serviceConnectionDroppedByTheServer()
{
    // The server closes connections that hold no module after 300 ms of silence; the engine
    // keeps its service connection between two discoveries.
    vmksim::CrateServer::Options options;
    options.idleTimeoutMs = 300;
    SimBench bench(QByteArray(), options);
    QVERIFY(bench.ok());
    qputenv("VMK_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(bench.port()));
    Project project;
    EngineRig rig(&project);
    QVERIFY(discover(rig));
    QTest::qWait(1000);
    QVERIFY(discover(rig));
    QCOMPARE(rig.recorder.crateSerial, QStringLiteral("SIM-CRATE-01"));
    QCOMPARE(rig.recorder.master.slot, 1);
    QCOMPARE(rig.recorder.slave.slot, 2);
}

// A server that answers, but not with its list of crates, even on a fresh connection: the
// search says so, and reports no crate or module.
void TestEngineServerAnswers::crateListRefusedIsReported()
{
    SimBench bench;
    QVERIFY(bench.ok());
    ReplyRelay relay(bench.port(), [](uint16_t op, int32_t status, vmkproto::Message& reply) {
        if (op == uint16_t(vmkproto::Op::GetCrates))
            return vmkproto::Message::reply(vmkproto::Op::GetCrates, VMK_E_PROTOCOL);
        Q_UNUSED(status);
        return reply;
    });
    QVERIFY(relay.ok());
    qputenv("VMK_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(relay.port()));
    Project project;
    EngineRig rig(&project);
    rig.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(rig.recorder.reports.size(), 1, kWaitMs);
    QCOMPARE(rig.recorder.reports[0].outcome, HardwareReport::Outcome::CrateListUnreadable);
    QCOMPARE(rig.recorder.reports[0].statusText(), QStringLiteral("Сервер крейтов не выдал список крейтов"));
    QCOMPARE(rig.recorder.readyCount, 0);
    QVERIFY(!rig.engine->masterAvailable());
}

QTEST_GUILESS_MAIN(TestEngineServerAnswers)
#include "tst_engineserveranswers.moc"
