// A pickup search run by relvex-cli as a user runs it, against a crate server of the test's own
// whose device picks up and drops off where its definition says.

#include "../platform/simbench.h"
#include "tests/common/clirun.h"
#include "tests/common/pickupsearches.h"
#include "buildconfig.h"
#include "model/project.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// The default device: an overcurrent element on IA, IB, IC picking up above 0.45 V RMS at the
// output, resetting below 0.95 of it, after 100 and 20 ms.
constexpr double kDevicePickupVolts = 0.45;
constexpr double kDeviceResetRatio = 0.95;
// The default coefficient of the phase currents, volts per 1000 A; the differentiating sensor
// adds no gain at 50 Hz.
constexpr float kCurrentCoefficient = 0.45f;
// The phase voltages' default coefficient, volts per 1000 V.
constexpr float kVoltageCoefficient = 0.0226f;

double primaryOf(double outputVolts, float coefficient)
{
    return outputVolts * 1000.0 / double(coefficient);
}

const std::vector<OutputSignal> kPhaseVoltages = {OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC};

struct Run {
    int exitCode = -1;
    QJsonObject result;
    QString err;
};

} // namespace

class TestCmdSearch : public QObject {
    Q_OBJECT

private slots:
    void overcurrentPickupAndDropOff_data();
    void overcurrentPickupAndDropOff();
    void undervoltageSearchedDownwards();
    void rampThatNeverReachesThePickupFails();
    void resultsSavedAndReadBack();
    void demoSearchPassesOutOfTheBox();

private:
    QTemporaryDir mDir;

    QString writeSearch(const PickupSearch& search, const QString& name = QStringLiteral("search.prj"))
    {
        Project project(QByteArray("bench"));
        Test test(QByteArray("pickup"));
        test.setSearch(search);
        project.tests = {test};
        project.activeTestIndex = 0;
        const QString path = mDir.filePath(name);
        ProjectFile::save(project, ProjectCipher(BuildConfig::kProjectKey), path);
        return path;
    }

    Run run(const QStringList& args, int port)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VMK_SERVER"), QStringLiteral("127.0.0.1:%1").arg(port));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), mDir.filePath(QStringLiteral("config")));
        const CliRun cli = runCli(args, env);
        return {cli.exitCode, QJsonDocument::fromJson(cli.out).object(), QString::fromUtf8(cli.err)};
    }
};

void TestCmdSearch::overcurrentPickupAndDropOff_data()
{
    QTest::addColumn<bool>("pulse");
    QTest::newRow("ramp") << false;
    QTest::newRow("pulses from the pre-fault state") << true;
}

// The found pickup lies within a step of the device's, the drop-off within a step of its reset
// ratio times that; the ratio is the one of the two values found.
void TestCmdSearch::overcurrentPickupAndDropOff()
{
    QFETCH(bool, pulse);
    SimBench bench;
    QVERIFY(bench.ok());
    PickupSearch search = overcurrentSearch();
    search.pulse = pulse;
    if (pulse) {
        search.prefaultSeconds = 0.2;
        search.prefaultValue = 0;
    }
    const Run done = run({"run", writeSearch(search), "--json"}, bench.port());
    QCOMPARE(done.err, QString());
    QCOMPARE(done.result.value("error").toString(), QString());

    const double devicePickup = primaryOf(kDevicePickupVolts, kCurrentCoefficient);
    // 1000 A, but for the float the coefficient is held in.
    QVERIFY(std::abs(devicePickup - 1000.0) < 0.001);
    const double pickup = done.result.value("pickup").toDouble(-1);
    const double dropOff = done.result.value("dropOff").toDouble(-1);
    QVERIFY2(std::abs(pickup - devicePickup) <= search.stepSize, qPrintable(QString::number(pickup)));
    QVERIFY2(std::abs(dropOff - devicePickup * kDeviceResetRatio) <= search.stepSize, qPrintable(QString::number(dropOff)));
    QCOMPARE(done.result.value("resetRatio").toDouble(), dropOff / pickup);
    QCOMPARE(done.result.value("unit").toString(), QStringLiteral("A"));
    QCOMPARE(done.result.value("result").toString(), QStringLiteral("Пройден"));
    QCOMPARE(done.exitCode, 0);

    // The records of the level that tripped: off at its start, on within it after the operate
    // delay; those of the level that reset the other way round.
    const QJsonArray tripped = done.result.value("pickupRecords").toArray();
    QVERIFY(tripped.size() >= 2);
    QCOMPARE(tripped.at(0).toObject().value("state").toBool(), false);
    QCOMPARE(tripped.at(1).toObject().value("state").toBool(), true);
    QVERIFY(tripped.at(1).toObject().value("time").toDouble() >= 0.1);
    const QJsonArray reset = done.result.value("dropOffRecords").toArray();
    QVERIFY(reset.size() >= 2);
    QCOMPARE(reset.at(0).toObject().value("state").toBool(), true);
    QCOMPARE(reset.at(1).toObject().value("state").toBool(), false);
}

// An undervoltage device set by the control request: the search runs down from above its
// pickup and back up to where it resets.
void TestCmdSearch::undervoltageSearchedDownwards()
{
    SimBench bench;
    QVERIFY(bench.ok());
    // 20 kV primary; the phase voltages play on the 1:10 outputs, which reach 1 V peak.
    const double pickupVolts = 0.452;
    const double resetRatio = 1.05;
    const QJsonObject device{
        {"model", "protection"},
        {"elements", QJsonArray{QJsonObject{{"type", "undervoltage"},
                                            {"signals", QJsonArray{"UA", "UB", "UC"}},
                                            {"pickup", pickupVolts},
                                            {"operateDelayMs", 100},
                                            {"resetRatio", resetRatio},
                                            {"resetDelayMs", 20}}}}};
    QVERIFY(bench.control().setDevice("SIM-CRATE-01", device));

    PickupSearch search;
    search.ramped = kPhaseVoltages;
    search.start = 22000;
    search.end = 18000;
    search.stepSize = 200;
    search.holdSeconds = 0.3;
    const Run done = run({"run", writeSearch(search), "--json"}, bench.port());
    QCOMPARE(done.result.value("error").toString(), QString());

    const double devicePickup = primaryOf(pickupVolts, kVoltageCoefficient);
    QVERIFY(std::abs(devicePickup - 20000.0) < 0.01);
    const double pickup = done.result.value("pickup").toDouble(-1);
    const double dropOff = done.result.value("dropOff").toDouble(-1);
    QVERIFY2(std::abs(pickup - devicePickup) <= search.stepSize, qPrintable(QString::number(pickup)));
    QVERIFY2(std::abs(dropOff - devicePickup * resetRatio) <= search.stepSize, qPrintable(QString::number(dropOff)));
    QCOMPARE(done.result.value("unit").toString(), QStringLiteral("V"));
    // Nothing expected: results, no verdict.
    QCOMPARE(done.result.value("result").toString(), QStringLiteral("Есть"));
    QCOMPARE(done.exitCode, 0);
}

// A ramp that ends below the device's pickup plays to its end value and fails, saying why.
void TestCmdSearch::rampThatNeverReachesThePickupFails()
{
    SimBench bench;
    QVERIFY(bench.ok());
    PickupSearch search = overcurrentSearch();
    search.start = 500;
    search.end = 800;
    search.stepSize = 100;
    const Run done = run({"run", writeSearch(search), "--json"}, bench.port());
    QCOMPARE(done.result.value("error").toString(), QString());
    QVERIFY(done.result.value("pickup").isNull());
    QVERIFY(done.result.value("dropOff").isNull());
    QVERIFY(done.result.value("resetRatio").isNull());
    QCOMPARE(done.result.value("result").toString(), QStringLiteral("Не пройден"));
    QCOMPARE(done.result.value("reason").toString(), QStringLiteral("Нет срабатывания до конечного значения 800 А"));
    QCOMPARE(done.exitCode, 3);
}

// --save keeps what the search found in the project, read back as it was written.
void TestCmdSearch::resultsSavedAndReadBack()
{
    SimBench bench;
    QVERIFY(bench.ok());
    PickupSearch search = overcurrentSearch();
    search.findDropOff = false;
    const QString path = writeSearch(search, QStringLiteral("saved.prj"));
    const Run done = run({"run", path, "--json", "--save"}, bench.port());
    QCOMPARE(done.exitCode, 0);
    Project project;
    QCOMPARE(ProjectFile::load(path, ProjectCipher(BuildConfig::kProjectKey), project), ProjectFile::LoadResult::Loaded);
    const PickupSearch* saved = project.tests.at(0).search();
    QVERIFY(saved);
    QVERIFY(saved->results.pickup);
    QCOMPARE(*saved->results.pickup, done.result.value("pickup").toDouble());
    QVERIFY(!saved->results.dropOff);
    QCOMPARE(saved->results.pickupRecords.size(), done.result.value("pickupRecords").toArray().size());
    QVERIFY(done.result.value("dropOff").isNull());
}

// The demo's search of the default device's overcurrent stage, in steps of at most 1 % of its
// pickup, finds it and passes as the project comes.
void TestCmdSearch::demoSearchPassesOutOfTheBox()
{
    const QString demo = QStringLiteral(RELVEX_BINARY_DIR "/examples/demo.prj");
    Project project;
    QCOMPARE(ProjectFile::load(demo, ProjectCipher(BuildConfig::kProjectKey), project), ProjectFile::LoadResult::Loaded);
    int index = -1;
    for (std::size_t i = 0; i < project.tests.size(); ++i) {
        if (project.tests[i].search())
            index = int(i);
    }
    QVERIFY(index >= 0);
    const PickupSearch& search = *project.tests[std::size_t(index)].search();
    // Its values are the defaults of the demo's overcurrent stage.
    QVERIFY(project.testObject && project.testObject->stages.size() == 1);
    QVERIFY(search == PickupSearch::forStage(project.testObject->stages.front()));
    const double devicePickup = primaryOf(kDevicePickupVolts, kCurrentCoefficient);
    QVERIFY(search.stepSize <= devicePickup / 100.0);

    SimBench bench;
    QVERIFY(bench.ok());
    const Run done = run({"run", demo, "--test", QString::number(index + 1), "--json"}, bench.port());
    QCOMPARE(done.result.value("error").toString(), QString());
    QVERIFY(std::abs(done.result.value("pickup").toDouble(-1) - devicePickup) <= search.stepSize);
    QVERIFY(std::abs(done.result.value("dropOff").toDouble(-1) - devicePickup * kDeviceResetRatio) <= search.stepSize);
    QCOMPARE(done.result.value("result").toString(), QStringLiteral("Пройден"));
    QCOMPARE(done.exitCode, 0);
}

QTEST_GUILESS_MAIN(TestCmdSearch)
#include "tst_cmdsearch.moc"
