// relvex-cli hardware and relvex-cli run, as a user runs them, against a crate server of the
// test's own.

#include "../platform/simbench.h"
#include "tests/common/clirun.h"
#include "tests/common/bouncingbench.h"
#include "tests/common/expectedtrip.h"
#include "tests/common/fulldisk.h"
#include "tests/common/recordreadback.h"
#include "buildconfig.h"
#include "storage/projectcipher.h"
#include "model/resultbasis.h"
#include "model/testverdict.h"
#include "storage/projectfile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <memory>

#include <sys/stat.h>

#include <tuple>

namespace {

// cli() fills this by position in a braced return, so the member order must stay exit code,
// standard output, standard error.
struct Result {
    // The tests below expect exit statuses 0, 1, 2 and 3, so -1 can't pass for one of them.
    int exitCode = -1;
    QString out;
    QString err;
};

// The tool against the test's crate server; its texts decoded for comparing with Russian ones.
// With a configuration folder, the user's settings stores are looked for there.
Result cli(const QStringList& args, int port, const QString& configHome = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VMK_SERVER"), QStringLiteral("127.0.0.1:%1").arg(port));
    if (!configHome.isEmpty())
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    const CliRun run = runCli(args, env);
    return {run.exitCode, QString::fromUtf8(run.out), QString::fromUtf8(run.err)};
}

// Builds two tests: an idle one, and a trip test of one second at 0 A followed by one second at
// `amperes` on IA. The trip test sits at tests[1], which the command line calls `--test 2`.
Project tripProject(int amperes)
{
    Project project(QByteArray("bench"));
    Test idle(QByteArray("idle"));
    idle.addStep();
    Test trip(QByteArray("trip"));
    ManualStep step;
    step.timeout = 1.0f;
    step.currentARms = 0;
    trip.addStep(step);
    step.currentARms = amperes;
    trip.addStep(step);
    project.tests = {idle, trip};
    // The idle test stays the active one, so the trip test plays only if --test takes effect, and
    // a saved file can show that the choice wasn't written back.
    project.activeTestIndex = 0;
    return project;
}

// The trip test of tripProject with the results of an earlier run stored: the first step's
// contact stayed off, the second tripped at 0.103 s.
Project withEarlierResults(Project project)
{
    Test& test = project.tests[1];
    test.step(0)->addBlockState({0.0f, false});
    test.step(1)->addBlockState({0.0f, false});
    test.step(1)->addBlockState({0.103f, true});
    return project;
}

} // namespace

class TestCmdRun : public QObject {
    Q_OBJECT

private slots:
    void hardware();
    void hardwareWithoutServer();
    void crateThatRefusesToOpenIsNamed();
    void hardwareNamesAreShownEscaped();
    void runRefusesWhatIsNotAProjectFile_data();
    void runRefusesWhatIsNotAProjectFile();
    void runSavesResultsOnlyWhenAsked();
    void runReportsTheRunError();
    void runNeedingAnAbsentSlaveIsRefused_data();
    void runNeedingAnAbsentSlaveIsRefused();
    void badArguments_data();
    void badArguments();
    void damagedProjectIsARunError();
    void demoProjectBehavesAsTheGuideSays_data();
    void demoProjectBehavesAsTheGuideSays();
    void demoAutoRecloseTripsTwice();
    void demoTestObjectsDeviceTripsAsTheDefault_data();
    void deviceOfEveryKindIsTakenByTheSimulatedCrate();
    void deviceRefusesWhatItCannotDescribe_data();
    void deviceRefusesWhatItCannotDescribe();
    void demoTestObjectsDeviceTripsAsTheDefault();
    void markedStepWithoutATripEndsOnItsLimit();
    void verdictsAndExitStatuses_data();
    void verdictsAndExitStatuses();
    void runRecordReadsBack();
    void demoAutoRecloseRecordIsWhatPlayed();
    void runThatPlayedNothingKeepsTheFile_data();
    void runThatPlayedNothingKeepsTheFile();
    void runThatFailsWhilePlayingKeepsTheFinishedSteps();
    void saveRefusedWhenAnotherProgramChangedTheFile();
    void saveOnAFullDiskKeepsTheFile();
    void runReadsTheContactWithTheWindowsDebounce_data();
    void runReadsTheContactWithTheWindowsDebounce();
    void longRecordingsCheckShowsItsProgress();

private:
    // One folder serves the whole class and goes away with the object; files written by one test
    // function are still there for the next.
    QTemporaryDir mDir;
    // Saves the project under `name` and returns its full path. With the default name a later call
    // replaces the earlier file, so two projects needed side by side must get different names.
    QString writeProject(const Project& project, const QString& name = QStringLiteral("p.prj"))
    {
        const QString path = mDir.filePath(name);
        ProjectFile::save(project, ProjectCipher(BuildConfig::kProjectKey), path);
        return path;
    }
};

void TestCmdRun::hardware()
{
    SimBench bench;
    QVERIFY(bench.ok());
    const Result text = cli({"hardware"}, bench.port());
    QCOMPARE(text.exitCode, 0);
    QCOMPARE(text.out, QStringLiteral("crate: SIM-CRATE-01\nmaster: slot 1, VMK70, serial SIM-VMK70-01\n"
                                      "slave: slot 2, VMK70, serial SIM-VMK70-02\n"));

    const Result json = cli({"hardware", "--json"}, bench.port());
    QCOMPARE(json.exitCode, 0);
    // With --json the whole of standard output has to be one JSON document: a stray line of text
    // would make the parse fail, and the values below would come back empty.
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(object.value("serverReachable").toBool(), true);
    QCOMPARE(object.value("crateSerial").toString(), QStringLiteral("SIM-CRATE-01"));
    QCOMPARE(object.value("slave").toObject().value("slot").toInt(), 2);
}

// The server answers, but its one crate does not open: both commands say so, not that the
// server is unreachable, and fail with 1.
void TestCmdRun::crateThatRefusesToOpenIsNamed()
{
    SimBench bench(R"({"crates": [{"serial": "C-9", "faults": {"open": true}, "slots": [{"slot": 1}]}]})");
    QVERIFY(bench.ok());
    const Result hardware = cli({"hardware"}, bench.port());
    QCOMPARE(hardware.exitCode, 1);
    QCOMPARE(hardware.err, QStringLiteral("relvex-cli hardware: crate C-9 refused to open\n"));
    QVERIFY(hardware.out.isEmpty());

    const Result json = cli({"hardware", "--json"}, bench.port());
    QCOMPARE(json.exitCode, 1);
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(object.value("serverReachable").toBool(), true);
    QCOMPARE(object.value("problem").toString(), QStringLiteral("crate C-9 refused to open"));

    const Result run = cli({"run", writeProject(tripProject(2000)), "--json"}, bench.port());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).object().value("error").toString(),
             QStringLiteral("crate C-9 refused to open"));
}

void TestCmdRun::hardwareWithoutServer()
{
    // The port comes from a bench that is destroyed at the closing brace, so it is a valid number
    // on which the test's server no longer listens.
    int port = 0;
    {
        SimBench bench;
        port = bench.port();
    }
    const Result result = cli({"hardware"}, port);
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.err.contains(QStringLiteral("unreachable")));
    // The complaint goes to standard error alone; a script reading standard output gets nothing it
    // could take for hardware.
    QVERIFY(result.out.isEmpty());
}

void TestCmdRun::hardwareNamesAreShownEscaped()
{
    // Names as a crate server sends them, with a screen-clearing escape sequence, a carriage
    // return and a bell in them.
    SimBench bench(R"({"crates": [{"serial": "C\u001b[2J", "slots": [{"slot": 1, "name": "V\rX", "serial": "M\u0007-1"}]}]})");
    QVERIFY(bench.ok());
    const Result text = cli({"hardware"}, bench.port());
    QCOMPARE(text.exitCode, 0);
    // Control characters appear as visible escapes: ESC as \x1b, the carriage return as \r, the
    // bell as \x07. The doubled backslashes stand for real backslashes in the output. The crate
    // lists one module, hence "slave: none".
    QCOMPARE(text.out, QStringLiteral("crate: C\\x1b[2J\nmaster: slot 1, V\\rX, serial M\\x07-1\nslave: none\n"));

    const Result json = cli({"hardware", "--json"}, bench.port());
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // JSON has its own escaping, so the names come through unaltered: after parsing, the serial
    // holds the real ESC character again. In this literal the hex escape ends at "[", which is no
    // hex digit.
    QCOMPARE(object.value("crateSerial").toString(), QStringLiteral("C\x1b[2J"));
    QCOMPARE(object.value("master").toObject().value("name").toString(), QStringLiteral("V\rX"));
}

void TestCmdRun::runRefusesWhatIsNotAProjectFile_data()
{
    QTest::addColumn<QString>("input");
    // Nobody writes to the pipe: read the usual way, it would hold the command for ever.
    QTest::newRow("pipe") << "fifo";
    // Reading this device up to its end would never finish.
    QTest::newRow("endless device") << "/dev/zero";
}

void TestCmdRun::runRefusesWhatIsNotAProjectFile()
{
    QFETCH(QString, input);
    // The row holds only a marker; the pipe is made here and `input` becomes its path, which the
    // expected message below repeats. mkfifo fails if the path exists, so the pipe must be made
    // once per folder.
    if (input == QLatin1String("fifo")) {
        input = mDir.filePath(QStringLiteral("fifo.prj"));
        QCOMPARE(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
    }
    // No bench is started: the file has to be turned down with status 2 whether or not a crate
    // server answers on the port passed here.
    const Result result = cli({"run", input}, 1);
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.err, QStringLiteral("relvex-cli run: %1 is not a regular file (a pipe, a device or a socket); "
                                        "nothing was read\n").arg(input));
}

void TestCmdRun::runSavesResultsOnlyWhenAsked()
{
    SimBench bench;
    QVERIFY(bench.ok());
    const QString path = writeProject(tripProject(2000));
    const ProjectCipher cipher(BuildConfig::kProjectKey);

    const Result plain = cli({"run", path, "--test", "2"}, bench.port());
    QCOMPARE(plain.exitCode, 0);
    // Two steps of a second: the second begins half-way through the run.
    QVERIFY2(plain.out.startsWith(QStringLiteral("step 1: 0%\nstep 2: 50%\nstep 2: 100%\n")), qPrintable(plain.out));
    QVERIFY(plain.out.contains(QStringLiteral("step 2:\n  0.000  Вкл\n  0.1")));
    QVERIFY(plain.out.contains(QStringLiteral("Откл")));
    Project unchanged;
    QCOMPARE(ProjectFile::load(path, cipher, unchanged), ProjectFile::LoadResult::Loaded);
    QCOMPARE(unchanged.tests[1].step(1)->blockStatesCount, 0);

    const Result saved = cli({"run", path, "--test", "2", "--save", "--json"}, bench.port());
    QCOMPARE(saved.exitCode, 0);
    const QJsonObject object = QJsonDocument::fromJson(saved.out.toUtf8()).object();
    QCOMPARE(object.value("error").toString(), QString());
    const QJsonArray records = object.value("steps").toArray().at(1).toObject().value("records").toArray();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(1).toObject().value("state").toBool(), true);
    QCOMPARE(records.at(1).toObject().value("text").toString(), QStringLiteral("Откл"));

    Project results;
    QCOMPARE(ProjectFile::load(path, cipher, results), ProjectFile::LoadResult::Loaded);
    QCOMPARE(results.activeTestIndex, 0); // the choice of --test is not saved
    QCOMPARE(results.tests[1].step(1)->blockStatesCount, 2);
    // The saved record keeps the sample the device's definition gives for the trip, and the
    // time printed is that sample / 48000.
    const auto expected = ExpectedTrip::records({{{0, 0, 0}, {0, 0, 0}, 48000}, {{2000, 0, 0}, {0, 0, 0}, 48000}});
    QCOMPARE(expected.size(), size_t(2));
    const BlockState& trip = results.tests[1].step(1)->blockStates[1];
    QCOMPARE(trip.sample, expected[1][1].sample);
    QCOMPARE(records.at(1).toObject().value("time").toDouble(), double(trip.sample) / 48000.0);
    QCOMPARE(double(trip.time), double(float(double(trip.sample) / 48000.0)));
}

// 500 A stays under the device's pickup: a fault marked to end on the trip plays its whole
// second, says so, and the saved project keeps how long it played.
void TestCmdRun::markedStepWithoutATripEndsOnItsLimit()
{
    SimBench bench;
    QVERIFY(bench.ok());
    Project project = tripProject(500);
    ManualStep& fault = *project.tests[1].step(1);
    fault.expectedChange = ExpectedChange::Trip;
    fault.endOnContact = true;
    const QString path = writeProject(project);

    // The trip it expects never comes: the step fails.
    const Result text = cli({"run", path, "--test", "2"}, bench.port());
    QCOMPARE(text.exitCode, 3);
    QVERIFY2(text.out.contains(QStringLiteral("step 2:\n  0.000  Вкл\n  failed: no change\n  ended on its limit after 1.000 s\n")),
             qPrintable(text.out));
    QVERIFY(!text.out.contains(QStringLiteral("step 1:\n  0.000  Вкл\n  ended")));

    const Result json = cli({"run", path, "--test", "2", "--json", "--save"}, bench.port());
    QCOMPARE(json.exitCode, 3);
    const QJsonArray steps = QJsonDocument::fromJson(json.out.toUtf8()).object().value("steps").toArray();
    QCOMPARE(steps.at(1).toObject().value("end").toString(), QStringLiteral("limit"));
    QCOMPARE(steps.at(1).toObject().value("playedDuration").toDouble(), 1.0);
    QVERIFY(!steps.at(0).toObject().contains("end"));
    Project saved;
    QCOMPARE(ProjectFile::load(path, ProjectCipher(BuildConfig::kProjectKey), saved), ProjectFile::LoadResult::Loaded);
    QCOMPARE(saved.tests[1].step(1)->playedDuration, 1.0);
}

void TestCmdRun::runReportsTheRunError()
{
    SimBench bench;
    QVERIFY(bench.ok());
    // The project is well formed and loads; its 31500 A is refused only when the run works out the
    // outputs. That makes it a failed run with status 1, not a bad argument with status 2.
    const QString path = writeProject(tripProject(31500));
    const Result result = cli({"run", path, "--test", "2"}, bench.port());
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.out.contains(QStringLiteral("error: Значения выходят за границы диапазона (IA)")),
             qPrintable(result.out));

    const Result json = cli({"run", path, "--test", "2", "--json"}, bench.port());
    QCOMPARE(json.exitCode, 1);
    // The JSON field holds the bare message, without the "error: " that precedes it in the text.
    QCOMPARE(QJsonDocument::fromJson(json.out.toUtf8()).object().value("error").toString(),
             QStringLiteral("Значения выходят за границы диапазона (IA)"));
}

// An assessed fault whose step also sets UR: with the slave refused or missing, nothing plays,
// the run ends with 1 and names the output and the module; a test of the master's outputs
// still plays and passes on the master alone.
void TestCmdRun::runNeedingAnAbsentSlaveIsRefused_data()
{
    QTest::addColumn<QByteArray>("crates");
    QTest::addColumn<int>("voltageR");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");

    const QByteArray faulted = R"({"crates": [{"serial": "C", "slots": [{"slot": 1}, {"slot": 2, "faults": {"open": "always"}}]}]})";
    const QByteArray old = R"({"crates": [{"serial": "C", "slots": [{"slot": 1}, {"slot": 2, "version": 23}]}]})";
    const QByteArray alone = R"({"crates": [{"serial": "C", "slots": [{"slot": 1}]}]})";
    const QString uses = QStringLiteral("Тест использует выход UR дополнительного модуля VMK70, а ");
    QTest::newRow("slave faulted") << faulted << 57 << 1 << uses + "модуль в слоте 2 не открылся";
    QTest::newRow("slave below version 24") << old << 57 << 1
                                            << uses + "модуль в слоте 2 не подходит: версия 23, нужна не ниже 24";
    QTest::newRow("no slave") << alone << 57 << 1 << uses + "в крейте его нет";
    QTest::newRow("master outputs only, no slave") << alone << 0 << 0 << "";
}

void TestCmdRun::runNeedingAnAbsentSlaveIsRefused()
{
    QFETCH(QByteArray, crates);
    QFETCH(int, voltageR);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    SimBench bench(crates);
    QVERIFY(bench.ok());
    Project project = tripProject(2000);
    ManualStep& fault = *project.tests[1].step(1);
    fault.voltageRRms = voltageR;
    fault.expectedChange = ExpectedChange::Trip;
    fault.expectedTime = 0.1;
    fault.tolerancePlus = 0.03;
    const QString path = writeProject(project);

    const Result json = cli({"run", path, "--test", "2", "--json"}, bench.port());
    QCOMPARE(json.exitCode, exitCode);
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(object.value("error").toString(), error);
    const QJsonArray steps = object.value("steps").toArray();
    if (error.isEmpty()) {
        QCOMPARE(object.value("result").toString(), QStringLiteral("Пройден"));
        QCOMPARE(steps.at(1).toObject().value("verdict").toString(), QStringLiteral("pass"));
        return;
    }
    QVERIFY(object.value("result").toString() != QStringLiteral("Пройден"));
    for (const QJsonValue step : steps) {
        QVERIFY(step.toObject().value("records").toArray().isEmpty());
        QVERIFY(step.toObject().value("verdict").isNull());
    }
    QCOMPARE(bench.control().moduleStatus("C", 1).value("run").toInt(), 0);

    const Result text = cli({"run", path, "--test", "2"}, bench.port());
    QCOMPARE(text.exitCode, 1);
    QVERIFY2(text.out.contains(QStringLiteral("error: ") + error + "\n"), qPrintable(text.out));
    QVERIFY(!text.out.contains(QStringLiteral("passed")));
}

void TestCmdRun::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no file") << QStringList{"run"};
    QTest::newRow("bad test number") << QStringList{"run", "p.prj", "--test", "zero"};
    QTest::newRow("test beyond the project") << QStringList{"run", "PROJECT", "--test", "9"};
    QTest::newRow("missing project") << QStringList{"run", "/nonexistent/p.prj"};
    QTest::newRow("hardware argument") << QStringList{"hardware", "extra"};
}

// A file that is no project of this key is a failed run, not a usage error: exit 1.
void TestCmdRun::damagedProjectIsARunError()
{
    const QString junk = mDir.filePath(QStringLiteral("junk.prj"));
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an envelope");
    file.close();
    const Result result = cli({"run", junk}, 1);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.endsWith(QStringLiteral("\nrelvex-cli run: %1 is damaged or not a project file of this key\n")
                                     .arg(junk)),
             qPrintable(result.err));
    QCOMPARE(result.out, QString());
}

void TestCmdRun::badArguments()
{
    QFETCH(QStringList, args);
    const QString project = writeProject(tripProject(100));
    args.replaceInStrings(QStringLiteral("PROJECT"), project);

    const Result result = cli(args, 1);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(!result.err.isEmpty());
}

void TestCmdRun::demoProjectBehavesAsTheGuideSays_data()
{
    // Counted from 1, as --test takes it, unlike the step column.
    QTest::addColumn<int>("test");
    QTest::addColumn<int>("step");     // the step (0-based) whose records are checked
    // Includes the record of the state at the step's start: 1 means no change, 2 one change.
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("last"); // the state text of the last record
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("result");
    // The demo's steps expect what the default device does: no change under load, a trip
    // 0.100 s −0/+30 ms into the fault, and a reset on the smooth return at 1.118 s −0/+20 ms
    // (phase A, with the fifth harmonic five times as strong behind the differentiating sensor,
    // falls under 0.95 × 1000 A at 1.098 s, and the device resets 20 ms later; its window of one
    // period may lag by up to a period). The recording has no assessment.
    QTest::newRow("load: no change") << 1 << 0 << 1 << "Вкл" << "pass" << "Пройден";
    QTest::newRow("fault trips the default device") << 1 << 1 << 2 << "Откл" << "pass" << "Пройден";
    QTest::newRow("the device resets on the smooth return") << 1 << 2 << 2 << "Вкл" << "pass" << "Пройден";
    QTest::newRow("below the pickup nothing happens") << 2 << 1 << 1 << "Вкл" << "pass" << "Пройден";
    // Three records: the starting state, the trip and the reset. An empty verdict in this table
    // stands for null in the JSON.
    QTest::newRow("the recorded fault trips and resets") << 3 << 0 << 3 << "Вкл" << "" << "Есть";
}

void TestCmdRun::demoProjectBehavesAsTheGuideSays()
{
    QFETCH(int, test);
    QFETCH(int, step);
    QFETCH(int, records);
    QFETCH(QString, last);
    QFETCH(QString, verdict);
    QFETCH(QString, result);
    SimBench bench;
    QVERIFY(bench.ok());
    // The demo is taken from the build folder and run without --save, so the rows can share one
    // file and each starts from the same content.
    const QString demo = QStringLiteral(RELVEX_BINARY_DIR "/examples/demo.prj");
    const Result run = cli({"run", demo, "--test", QString::number(test), "--json"}, bench.port());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const QJsonObject stepObject = object.value("steps").toArray().at(step).toObject();
    const QJsonArray found = stepObject.value("records").toArray();
    QCOMPARE(found.size(), records);
    // last() needs a non-empty array; the size check above has already ended the function if the
    // count was wrong.
    QCOMPARE(found.last().toObject().value("text").toString(), last);
    // isNull() is false for a key that is absent, so the verdict must be present and explicitly
    // null.
    if (verdict.isEmpty())
        QVERIFY(stepObject.value("verdict").isNull());
    else
        QCOMPARE(stepObject.value("verdict").toString(), verdict);
    QCOMPARE(object.value("result").toString(), result);
}

// The demo's auto-reclose test: 0.5 s of load, a fault of 2400 A on phase A that ends on the
// trip (limit 2 s), 0.3 s of dead time without current, the reclose onto the same fault, again
// ending on the trip, and 0.5 s without current. Both trips and both resets lie where the
// device's model puts them for the samples really played, each fault gives way to the dead time
// or post-fault within 250 ms of its trip, and only the two faults tell how they ended.
void TestCmdRun::demoAutoRecloseTripsTwice()
{
    SimBench bench;
    QVERIFY(bench.ok());
    const QString demo = QStringLiteral(RELVEX_BINARY_DIR "/examples/demo.prj");
    const Result run = cli({"run", demo, "--test", "4", "--json"}, bench.port());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(object.value("error").toString(), QString());
    QCOMPARE(object.value("result").toString(), QStringLiteral("Пройден"));
    const QJsonArray steps = object.value("steps").toArray();
    QCOMPARE(steps.size(), 5);

    std::vector<int> samples{24000, 0, 14400, 0, 24000};
    for (int fault : {1, 3}) {
        const QJsonObject step = steps.at(fault).toObject();
        QCOMPARE(step.value("end").toString(), QStringLiteral("contact"));
        const double played = step.value("playedDuration").toDouble();
        QVERIFY2(played > 0.1 && played < 2.0, qPrintable(QString::number(played)));
        samples[size_t(fault)] = int(std::lround(played * 48000.0));
        QCOMPARE(played, samples[size_t(fault)] / 48000.0);
    }
    for (int other : {0, 2, 4}) {
        QVERIFY(!steps.at(other).toObject().contains("end"));
        QVERIFY(!steps.at(other).toObject().contains("playedDuration"));
    }

    const ExpectedTrip::Step load{{400, 400, 400}, {-25, -145, 95}, samples[0]};
    const ExpectedTrip::Step fault{{2400, 400, 400}, {-75, -145, 95}, 0};
    const ExpectedTrip::Step idle{{0, 0, 0}, {-25, -145, 95}, 0};
    std::vector<ExpectedTrip::Step> played{load, fault, idle, fault, idle};
    for (size_t k = 0; k < played.size(); ++k)
        played[k].samples = samples[k];
    const auto expected = ExpectedTrip::records(played);
    QCOMPARE(expected.size(), size_t(5));
    for (size_t k = 0; k < expected.size(); ++k) {
        const QJsonObject step = steps.at(int(k)).toObject();
        const QJsonArray records = step.value("records").toArray();
        QCOMPARE(records.size(), int(expected[k].size()));
        for (int r = 0; r < records.size(); ++r) {
            const QJsonObject record = records.at(r).toObject();
            QCOMPARE(record.value("time").toDouble(), expected[k][size_t(r)].seconds());
            QCOMPARE(record.value("state").toBool(), expected[k][size_t(r)].state);
        }
    }
    // Each fault trips once, and the dead time and post-fault each see the reset.
    for (int fault : {1, 3}) {
        QCOMPARE(expected[size_t(fault)].size(), size_t(2));
        QVERIFY(expected[size_t(fault)][1].state);
        const double afterTrip = samples[size_t(fault)] / 48000.0 - double(expected[size_t(fault)][1].time);
        QVERIFY2(afterTrip > 0.0 && afterTrip < 0.25, qPrintable(QString::number(afterTrip)));
        QVERIFY(!expected[size_t(fault) + 1].back().state);
    }
}

void TestCmdRun::demoTestObjectsDeviceTripsAsTheDefault_data()
{
    QTest::addColumn<int>("test");
    QTest::addColumn<int>("tripStep"); // a step that trips, -1: none does
    QTest::newRow("phase A fault") << 1 << 1;
    QTest::newRow("below the pickup") << 2 << -1;
    QTest::newRow("recorded fault") << 3 << 0;
    QTest::newRow("auto-reclose") << 4 << 3;
}

// The device `relvex-cli device` makes of the demo's test object, set in a crate file, gives
// every record of the demo's tests at the same sample as the default device.
void TestCmdRun::demoTestObjectsDeviceTripsAsTheDefault()
{
    QFETCH(int, test);
    QFETCH(int, tripStep);
    const QString demo = QStringLiteral(RELVEX_BINARY_DIR "/examples/demo.prj");
    const CliRun described = runCli({"device", demo});
    QCOMPARE(described.exitCode, 0);
    QJsonParseError error{};
    const QJsonObject device = QJsonDocument::fromJson(described.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(device.value("elements").toArray().size(), 1);
    const QJsonObject crateFile{
        {"crates", QJsonArray{QJsonObject{{"serial", "SIM-CRATE-01"},
                                          {"device", device},
                                          {"slots", QJsonArray{QJsonObject{{"slot", 1}, {"serial", "SIM-VMK70-01"}},
                                                               QJsonObject{{"slot", 2}, {"serial", "SIM-VMK70-02"}}}}}}}};

    const auto stepsOn = [&](SimBench& bench) {
        const Result run = cli({"run", demo, "--test", QString::number(test), "--json"}, bench.port());
        const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
        return std::make_pair(run.exitCode, object.value("steps").toArray());
    };
    SimBench defaultBench;
    QVERIFY(defaultBench.ok());
    const auto [defaultExit, defaultSteps] = stepsOn(defaultBench);
    QCOMPARE(defaultExit, 0);
    SimBench setBench(QJsonDocument(crateFile).toJson());
    QVERIFY(setBench.ok());
    const auto [setExit, setSteps] = stepsOn(setBench);
    QCOMPARE(setExit, 0);

    QCOMPARE(setSteps.size(), defaultSteps.size());
    for (int k = 0; k < setSteps.size(); ++k)
        QCOMPARE(setSteps.at(k).toObject(), defaultSteps.at(k).toObject());
    // The runs compared trip where the demo expects it, so the comparison holds a trip.
    if (tripStep >= 0) {
        const QJsonArray records = setSteps.at(tripStep).toObject().value("records").toArray();
        QVERIFY(records.size() >= 2);
        QCOMPARE(records.at(1).toObject().value("state").toBool(), true);
    }
}

// An inverse-time phase stage, an earth-fault stage and both voltage stages: the simulated crate
// takes the description in a crate file, and a fault above the inverse stage's pickup trips it.
void TestCmdRun::deviceOfEveryKindIsTakenByTheSimulatedCrate()
{
    Project project = tripProject(2000);
    TestObject object;
    ProtectionStage inverse = ProtectionStage::defaults(StageKind::Overcurrent);
    inverse.pickup = 1000.0;
    inverse.curve = TimeCurve::IecVeryInverse;
    inverse.tms = 0.05;
    ProtectionStage earth = ProtectionStage::defaults(StageKind::Overcurrent);
    earth.scope = CurrentScope::Earth;
    earth.inputs = {OutputSignal::CurrentNull};
    earth.pickup = 50.0;
    ProtectionStage under = ProtectionStage::defaults(StageKind::Undervoltage);
    // The trip test plays no voltage, which an undervoltage stage sees from the start: its delay
    // outlasts the test.
    under.inputs = {OutputSignal::VoltageR};
    under.timeSeconds = 100.0;
    ProtectionStage over = ProtectionStage::defaults(StageKind::Overvoltage);
    object.stages = {inverse, earth, under, over};
    project.testObject = object;
    const CliRun described = runCli({"device", writeProject(project)});
    QCOMPARE(described.exitCode, 0);
    const QJsonObject device = QJsonDocument::fromJson(described.out).object();
    const QJsonArray elements = device.value("elements").toArray();
    QCOMPARE(elements.size(), 4);
    QCOMPARE(elements.at(0).toObject().value("curve").toString(), QStringLiteral("iec-very-inverse"));
    QCOMPARE(elements.at(3).toObject().value("type").toString(), QStringLiteral("overvoltage"));
    const QJsonObject crateFile{
        {"crates", QJsonArray{QJsonObject{{"serial", "SIM-CRATE-01"},
                                          {"device", device},
                                          {"slots", QJsonArray{QJsonObject{{"slot", 1}, {"serial", "SIM-VMK70-01"}},
                                                               QJsonObject{{"slot", 2}, {"serial", "SIM-VMK70-02"}}}}}}}};
    SimBench bench(QJsonDocument(crateFile).toJson());
    QVERIFY(bench.ok());
    const Result run = cli({"run", writeProject(project), "--test", "2", "--json"}, bench.port());
    QCOMPARE(run.exitCode, 0);
    // 2000 A is twice the pickup: the very-inverse curve gives 0.05 × 13.5 / (2 − 1) = 0.675 s,
    // counted once the window's RMS is above the pickup, within its first period.
    const QJsonArray records =
        QJsonDocument::fromJson(run.out.toUtf8()).object().value("steps").toArray().at(1).toObject().value("records").toArray();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(1).toObject().value("state").toBool(), true);
    const double trip = records.at(1).toObject().value("time").toDouble();
    QVERIFY2(trip >= 0.675 && trip <= 0.675 + 0.02, qPrintable(QString::number(trip, 'g', 10)));
}

void TestCmdRun::deviceRefusesWhatItCannotDescribe_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("pickup"); // of the project's one stage; -1: the project has no test object
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("no test object") << QStringList{"device", "PROJECT"} << -1 << 1 << "describes no test object";
    QTest::newRow("impossible pickup") << QStringList{"device", "PROJECT"} << 0 << 1
                                       << "stage 1 (МТЗ): уставка срабатывания должна быть больше 0";
    QTest::newRow("no file") << QStringList{"device"} << 1000 << 2 << "missing project file";
    QTest::newRow("two files") << QStringList{"device", "PROJECT", "other.prj"} << 1000 << 2
                               << "unexpected argument 'other.prj'";
    QTest::newRow("unknown option") << QStringList{"device", "PROJECT", "--json"} << 1000 << 2 << "unknown option '--json'";
}

void TestCmdRun::deviceRefusesWhatItCannotDescribe()
{
    QFETCH(QStringList, args);
    QFETCH(int, pickup);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    Project project = tripProject(100);
    if (pickup >= 0) {
        TestObject object;
        object.stages = {ProtectionStage::defaults(StageKind::Overcurrent)};
        object.stages[0].pickup = pickup;
        project.testObject = object;
    }
    args.replaceInStrings(QStringLiteral("PROJECT"), writeProject(project));
    const Result result = cli(args, 1);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    QCOMPARE(result.out, QString());
}

namespace {

// The trip test of tripProject with the fault step (2000 A on phase A) expecting `change`.
Project assessedTripProject(ExpectedChange change, double nominal)
{
    Project project = tripProject(2000);
    ManualStep& fault = *project.tests[1].step(1);
    fault.expectedChange = change;
    fault.expectedTime = nominal;
    fault.tolerancePlus = 0.03;
    // With the load step assessed as well, the run has two assessed steps when the fault is
    // assessed, and a failing fault reads "1 of 2".
    project.tests[1].step(0)->expectedChange = ExpectedChange::NoChange;
    return project;
}

} // namespace

void TestCmdRun::verdictsAndExitStatuses_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<double>("nominal");
    // 0 when no assessed step fails, 3 when the run completed but an assessed step failed. Status
    // 1 stays for runs that break off and 2 for bad arguments.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict"); // of the fault step; empty: null
    QTest::addColumn<QString>("words");   // what the text output says of it

    QTest::newRow("trip within the band") << int(ExpectedChange::Trip) << 0.1 << 0 << "pass" << "  passed: trip ";
    // The device trips a little over 0.1 s into the fault, almost 0.2 s before this nominal time:
    // too early fails just as too late does.
    QTest::newRow("trip expected later") << int(ExpectedChange::Trip) << 0.3 << 3 << "fail" << "  failed: trip ";
    QTest::newRow("no change expected") << int(ExpectedChange::NoChange) << 0.0 << 3 << "fail"
                                        << "  failed: a change at ";
    // The contact does change in this step, but to the tripped state. That isn't the reset waited
    // for, so the verdict speaks of no change.
    QTest::newRow("reset expected") << int(ExpectedChange::Reset) << 0.1 << 3 << "fail" << "  failed: no change";
    // The unassessed fault neither passes nor fails; the load step, which passes, decides the
    // result.
    QTest::newRow("not assessed") << int(ExpectedChange::Unassessed) << 0.1 << 0 << "" << "";
}

void TestCmdRun::verdictsAndExitStatuses()
{
    QFETCH(int, change);
    QFETCH(double, nominal);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);
    QFETCH(QString, words);
    SimBench bench;
    QVERIFY(bench.ok());
    const QString path = writeProject(assessedTripProject(ExpectedChange(change), nominal));

    // The trip the default device gives 2000 A on phase A after a step of nothing, from its
    // definition: the deviation from the nominal time follows from it.
    const auto expected = ExpectedTrip::records({{{0, 0, 0}, {0, 0, 0}, 48000}, {{2000, 0, 0}, {0, 0, 0}, 48000}});
    QCOMPARE(expected.size(), size_t(2));
    QCOMPARE(expected[1].size(), size_t(2));
    // The time shown is the trip's sample / 48000, not its float.
    const double tripTime = double(expected[1][1].sample) / 48000.0;

    const Result json = cli({"run", path, "--test", "2", "--json"}, bench.port());
    QCOMPARE(json.exitCode, exitCode);
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    const QJsonArray steps = object.value("steps").toArray();
    const QJsonObject load = steps.at(0).toObject();
    QCOMPARE(load.value("verdict").toString(), QStringLiteral("pass"));
    QVERIFY(load.value("deviationMs").isNull());
    const QJsonObject fault = steps.at(1).toObject();
    QCOMPARE(fault.value("records").toArray().at(1).toObject().value("time").toDouble(), tripTime);
    if (verdict.isEmpty()) {
        QVERIFY(fault.value("verdict").isNull());
        QVERIFY(fault.value("deviationMs").isNull());
    } else {
        QCOMPARE(fault.value("verdict").toString(), verdict);
    }
    if (change == int(ExpectedChange::Trip)) {
        const double deviation = (tripTime - nominal) * 1000.0;
        QVERIFY2(std::abs(fault.value("deviationMs").toDouble() - deviation) < 1e-6,
                 qPrintable(QString::number(fault.value("deviationMs").toDouble())));
    } else {
        QVERIFY(fault.value("deviationMs").isNull());
    }

    const Result text = cli({"run", path, "--test", "2"}, bench.port());
    QCOMPARE(text.exitCode, exitCode);
    QVERIFY2(text.out.contains(QStringLiteral("step 1:\n  0.000  Вкл\n  passed: no change\n")), qPrintable(text.out));
    if (!words.isEmpty())
        QVERIFY2(text.out.contains(QStringLiteral("Откл\n") + words), qPrintable(text.out));
    if (change == int(ExpectedChange::Trip)) {
        const double deviation = (tripTime - nominal) * 1000.0;
        QVERIFY(text.out.contains(QStringLiteral("trip %1 ms %2\n")
                                      .arg(std::abs(deviation), 0, 'f', 1)
                                      .arg(deviation < 0 ? "early" : "late")));
    }
    const QString result = exitCode == 0 ? QStringLiteral("result: passed, every assessed step passed")
                                         : QStringLiteral("result: failed, 1 of 2 assessed steps failed");
    QVERIFY2(text.out.contains(result), qPrintable(text.out));

    // A run that fails ends with 1, whatever its steps came to.
    Project tooLarge = assessedTripProject(ExpectedChange(change), nominal);
    tooLarge.tests[1].step(1)->currentARms = 31500;
    const Result failed = cli({"run", writeProject(tooLarge, QStringLiteral("large.prj")), "--test", "2"}, bench.port());
    QCOMPARE(failed.exitCode, 1);
}

void TestCmdRun::runRecordReadsBack()
{
    // Load, a fault of 1.05 s, load again: every signal of the steps has a value of its own.
    Project project(QByteArray("record"));
    // This setting makes the run write a recording, whose path the JSON output gives as "record".
    project.settings.saveRunRecord = true;
    const ManualStep load = RecordReadBack::loadStep();
    ManualStep fault = load;
    fault.currentARms = 2400;
    fault.currentAPhase = -75;
    fault.voltageARms = 1900;
    fault.timeout = 1.05f;
    Test test(QByteArray("КЗ"));
    for (const ManualStep& step : {load, fault, load})
        test.addStep(step);
    project.tests = {test};
    // No --test is passed below, so the command plays the active test.
    project.activeTestIndex = 0;

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("record.prj"));
    QCOMPARE(ProjectFile::save(project, ProjectCipher(BuildConfig::kProjectKey), path), ProjectFile::SaveResult::Saved);
    SimBench bench;
    QVERIFY(bench.ok());
    const Result run = cli({"run", path, "--json"}, bench.port());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const QString recordPath = object.value("record").toString();
    // The recording must lie beside the project file and begin with its base name; what follows
    // the prefix is left open up to the extension.
    QVERIFY2(recordPath.startsWith(dir.filePath(QStringLiteral("record-1-"))) && recordPath.endsWith(".cfg"),
             qPrintable(recordPath));

    const RecordReadBack::Record record = RecordReadBack::read(recordPath);
    QVERIFY(record.ok);
    QCOMPARE(record.rate, 4000.0);
    // 1 s, 1.05 s (50399 samples: 1.05 as a 32-bit float is 1.0499999523 s) and 1 s at 48 kHz,
    // every twelfth sample from the first.
    const int stepStarts[] = {0, 48000, 98399};
    // Adding 11 before dividing rounds up: samples 0, 12, 24 and so on are kept, and 146399
    // samples leave 12200.
    QCOMPARE(record.samples, (146399 + 11) / 12);
    // The order matters: the loop below uses signalIndex() to pick both the channel's samples and
    // its name.
    QCOMPARE(record.analogNames, QStringList({"IA", "IB", "IC", "I0", "UA", "UB", "UC", "UR", "US", "UT"}));

    // Each step over whole periods clear of its edges, against the step table.
    for (int k = 0; k < 3; ++k) {
        const ManualStep& step = *project.tests[0].step(quint16(k));
        // The step's start rounded up to a kept sample, plus 80 samples, one 50 Hz period at 4000
        // Hz. The last step starts at 98399, which gives 8200 + 80 = 8280.
        const int first = (stepStarts[k] + 11) / 12 + 80;
        // 48 periods of 80 samples, or 0.96 s. In the last step the window ends at 12120, 80
        // samples before the end of the recording, so the one-second steps have a period to spare
        // on both sides.
        const int count = 3840;
        for (OutputSignal signal : kAllOutputSignals) {
            const RecordReadBack::Phasor p =
                RecordReadBack::component(record.analog[std::size_t(signalIndex(signal))], first, count, 4000, 50.0);
            const QString where = QStringLiteral("step %1, %2: %3 at %4°")
                                      .arg(k + 1)
                                      .arg(record.analogNames.at(signalIndex(signal)))
                                      .arg(p.rms)
                                      .arg(p.degrees);
            // The tolerance is half a percent of the step's own value. A signal set to 0 would
            // have no tolerance at all, so the steps need a non-zero value on every signal.
            QVERIFY2(std::abs(p.rms - step.rms(signal)) <= 0.005 * step.rms(signal), qPrintable(where));
            // Angles wrap: a plain subtraction would put 179.9° and -179.9° almost 360° apart.
            QVERIFY2(std::abs(RecordReadBack::angleBetween(p.degrees, step.phase(signal))) <= 0.5, qPrintable(where));
        }
    }

    // Every change of the results, each at its step's start plus its time, is in the record
    // within one of its samples, and there is no other.
    std::vector<double> resultChanges;
    const QJsonArray steps = object.value("steps").toArray();
    for (int k = 0; k < steps.size(); ++k) {
        const QJsonArray records = steps.at(k).toObject().value("records").toArray();
        // Starts at 1 because record 0 is the state at the step's start, not a change. Record
        // times count from their own step, so the step's start is added: 98399 / 48000, about
        // 2.04998 s, for the last one.
        for (int r = 1; r < records.size(); ++r)
            resultChanges.push_back(stepStarts[k] / 48000.0 + records.at(r).toObject().value("time").toDouble());
    }
    QCOMPARE(resultChanges.size(), size_t(2)); // the trip in the fault, the reset after it
    const std::vector<int> changes = RecordReadBack::contactChanges(record);
    // Equal counts rule out extra changes in the recording and let the loop pair the two lists by
    // index; both run in time order.
    QCOMPARE(changes.size(), resultChanges.size());
    for (size_t i = 0; i < changes.size(); ++i) {
        const double seen = changes[i] / 4000.0;
        // One recording sample is 0.25 ms, or 12 samples at 48 kHz: a change between two kept
        // samples can show only at a kept one.
        QVERIFY2(std::abs(seen - resultChanges[i]) <= 1.0 / 4000.0,
                 qPrintable(QStringLiteral("%1 against %2").arg(seen).arg(resultChanges[i])));
    }
}

// The record of the demo's auto-reclose test, every sample played: each step lies where it
// played, both faults as long as they played before giving way (well under their 2-s limit),
// and every change of the results is in the record within a sample of its time. Where a step
// lies is read from phase A's current alone, against the value each step's table gives it at
// each sample: 400 A ∠ −25° under load, 2400 A ∠ −75° in a fault, 0 A otherwise, as
// √2 · I · sin(2π · 50 Hz · t + φ) with t from the record's first sample.
void TestCmdRun::demoAutoRecloseRecordIsWhatPlayed()
{
    Project demo;
    QCOMPARE(ProjectFile::load(QStringLiteral(RELVEX_BINARY_DIR "/examples/demo.prj"),
                               ProjectCipher(BuildConfig::kProjectKey), demo),
             ProjectFile::LoadResult::Loaded);
    demo.settings.saveRunRecord = true;
    demo.settings.runRecordRate = 48000;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("demo.prj"));
    QCOMPARE(ProjectFile::save(demo, ProjectCipher(BuildConfig::kProjectKey), path), ProjectFile::SaveResult::Saved);
    SimBench bench;
    QVERIFY(bench.ok());
    const Result run = cli({"run", path, "--test", "4", "--json"}, bench.port());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    const QJsonArray steps = object.value("steps").toArray();
    QCOMPARE(steps.size(), 5);
    // 0.5 s, the fault as it played, 0.3 s, the fault again, 0.5 s.
    std::vector<int> lengths{24000, 0, 14400, 0, 24000};
    for (int fault : {1, 3}) {
        lengths[size_t(fault)] = int(std::lround(steps.at(fault).toObject().value("playedDuration").toDouble() * 48000.0));
        QVERIFY2(lengths[size_t(fault)] > 4800 && lengths[size_t(fault)] < 24000, qPrintable(QString::number(lengths[size_t(fault)])));
    }
    std::vector<int> starts{0};
    for (int length : lengths)
        starts.push_back(starts.back() + length);

    const RecordReadBack::Record record = RecordReadBack::read(object.value("record").toString());
    QVERIFY(record.ok);
    QCOMPARE(record.rate, 48000.0);
    QCOMPARE(record.samples, starts.back());

    constexpr double kPi = 3.14159265358979323846;
    const auto phaseA = [&](int step, int n) {
        const double amperes = step == 0 ? 400.0 : step == 1 || step == 3 ? 2400.0 : 0.0;
        const double degrees = step == 0 ? -25.0 : -75.0;
        return std::sqrt(2.0) * amperes * std::sin(2.0 * kPi * 50.0 * n / 48000.0 + degrees * kPi / 180.0);
    };
    // Half a millisecond on each side of every boundary follows its own step within 1 % of the
    // fault's peak and differs from the step on the other side by far more.
    const std::vector<double>& ia = record.analog[0];
    const double ownTolerance = 0.01 * 2400.0 * std::sqrt(2.0);
    for (int k = 1; k < 5; ++k) {
        for (const auto& [from, step, other] : {std::tuple<int, int, int>{starts[size_t(k)] - 24, k - 1, k},
                                                std::tuple<int, int, int>{starts[size_t(k)], k, k - 1}}) {
            double own = 0.0;
            double across = 0.0;
            for (int n = from; n < from + 24; ++n) {
                own = std::max(own, std::fabs(ia[size_t(n)] - phaseA(step, n)));
                across = std::max(across, std::fabs(ia[size_t(n)] - phaseA(other, n)));
            }
            const QString where = QStringLiteral("step %1 at sample %2: %3 A from its own, %4 A from step %5")
                                      .arg(step + 1).arg(from).arg(own).arg(across).arg(other + 1);
            QVERIFY2(own < ownTolerance && across > 100.0, qPrintable(where));
        }
    }

    std::vector<double> resultChanges;
    for (int k = 0; k < steps.size(); ++k) {
        const QJsonArray records = steps.at(k).toObject().value("records").toArray();
        for (int r = 1; r < records.size(); ++r)
            resultChanges.push_back(starts[size_t(k)] / 48000.0 + records.at(r).toObject().value("time").toDouble());
    }
    // Each fault trips, and the dead time and the post-fault each see the reset.
    QCOMPARE(resultChanges.size(), size_t(4));
    const std::vector<int> changes = RecordReadBack::contactChanges(record);
    QCOMPARE(changes.size(), resultChanges.size());
    for (size_t i = 0; i < changes.size(); ++i) {
        const double seen = changes[i] / 48000.0;
        QVERIFY2(std::abs(seen - resultChanges[i]) <= 1.0 / 48000.0,
                 qPrintable(QStringLiteral("%1 against %2").arg(seen).arg(resultChanges[i])));
    }
}

// Nothing of the test played: the server was not there, the values were out of range, the
// modules refused the configuration or the start. The file keeps every byte, its earlier
// results with it (among them a trip that would pass the step), and no record of a run is made.
void TestCmdRun::runThatPlayedNothingKeepsTheFile_data()
{
    QTest::addColumn<int>("amperes");
    QTest::addColumn<QString>("fault"); // "no server", "configure", "start" or "" (none)
    QTest::addColumn<QString>("error");

    QTest::newRow("server unreachable") << 2000 << "no server" << "the crate server is unreachable";
    QTest::newRow("values out of range") << 31500 << "" << "Значения выходят за границы диапазона (IA)";
    QTest::newRow("configuration refused") << 2000 << "configure" << "Configure error";
    QTest::newRow("start refused") << 2000 << "start" << "";
}

void TestCmdRun::runThatPlayedNothingKeepsTheFile()
{
    QFETCH(int, amperes);
    QFETCH(QString, fault);
    QFETCH(QString, error);
    Project project = withEarlierResults(tripProject(amperes));
    project.settings.saveRunRecord = true;
    ManualStep& assessed = *project.tests[1].step(1);
    assessed.expectedChange = ExpectedChange::Trip;
    assessed.expectedTime = 0.1;
    assessed.tolerancePlus = 0.01;
    QCOMPARE(TestVerdict::of(project.tests[1]).summary, TestVerdict::Summary::Passed);
    const QString path = writeProject(project, QStringLiteral("kept.prj"));
    const QByteArray before = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(!before.isEmpty());

    std::unique_ptr<SimBench> bench;
    int port = 0;
    if (fault == QLatin1String("no server")) {
        SimBench gone;
        port = gone.port();
    } else {
        bench = std::make_unique<SimBench>();
        QVERIFY(bench->ok());
        port = bench->port();
        vmksim::ModuleFaults faults;
        faults.configure = fault == QLatin1String("configure");
        faults.start = fault == QLatin1String("start");
        QVERIFY(bench->control().setModuleFaults("SIM-CRATE-01", 1, faults));
    }
    const Result run = cli({"run", path, "--test", "2", "--save", "--json"}, port);
    QCOMPARE(run.exitCode, 1);
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QVERIFY2(!object.value("error").toString().isEmpty(), qPrintable(run.out));
    QVERIFY2(object.value("error").toString().contains(error), qPrintable(object.value("error").toString()));
    // What is shown is this run's: nothing recorded, nothing passed; the earlier results stay in
    // the file only.
    for (const QJsonValue step : object.value("steps").toArray())
        QVERIFY(step.toObject().value("records").toArray().isEmpty());
    QCOMPARE(object.value("result").toString(), QStringLiteral("Нет"));
    QVERIFY2(run.err.contains(QStringLiteral("nothing played; %1 is left as it was").arg(path)), qPrintable(run.err));
    QVERIFY(!object.contains("record"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(QDir(mDir.path()).entryList({QStringLiteral("kept-*")}, QDir::Files), QStringList());
}

// Six steps of a second; the master's sends (0.1 s of signal each) fail from the 46th on, with
// 4.5 s of the signal sent, 2.2 s ahead of playback: the run breaks off in its third second. The steps it finished keep what they
// recorded, the test is marked as interrupted where it ended, and that is what is saved.
void TestCmdRun::runThatFailsWhilePlayingKeepsTheFinishedSteps()
{
    Project project = withEarlierResults(tripProject(2000));
    Test& test = project.tests[1];
    ManualStep quiet;
    quiet.timeout = 1.0f;
    for (int i = 0; i < 4; ++i)
        test.addStep(quiet);
    const QString path = writeProject(project, QStringLiteral("broken.prj"));
    SimBench bench;
    QVERIFY(bench.ok());
    vmksim::ModuleFaults faults;
    faults.sendFailAfter = 45;
    QVERIFY(bench.control().setModuleFaults("SIM-CRATE-01", 1, faults));

    const Result run = cli({"run", path, "--test", "2", "--save"}, bench.port());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains(QStringLiteral("result: interrupted")), qPrintable(run.out));
    Project saved;
    QCOMPARE(ProjectFile::load(path, ProjectCipher(BuildConfig::kProjectKey), saved), ProjectFile::LoadResult::Loaded);
    const Test& kept = saved.tests[1];
    QVERIFY(kept.interrupted);
    QCOMPARE(kept.interruptedStep, 2);
    // This run's trip: at 2000 A the device operates in its second step, not at the earlier 0.103 s.
    for (int i = 0; i < kept.interruptedStep; ++i)
        QVERIFY2(kept.step(quint16(i))->blockStatesCount >= 1, qPrintable(QString::number(i)));
    QVERIFY(kept.step(1)->blockStatesCount < 2 || kept.step(1)->blockStates[1].time != 0.103f);
}

// Another program saved the project while the run played: --save does not write over it.
void TestCmdRun::saveRefusedWhenAnotherProgramChangedTheFile()
{
    SimBench bench;
    QVERIFY(bench.ok());
    const QString path = writeProject(tripProject(2000), QStringLiteral("shared.prj"));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VMK_SERVER"), QStringLiteral("127.0.0.1:%1").arg(bench.port()));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(RELVEX_CLI), {"run", path, "--test", "2", "--save"});
    QVERIFY(process.waitForStarted());
    // The first step plays for a second: the other program saves within it.
    QVERIFY(QTest::qWaitFor([&process] { return process.canReadLine() || process.state() != QProcess::Running; },
                            30000));
    QCOMPARE(process.readLine(), QByteArray("step 1: 0%\n"));
    const QString theirs = writeProject(Project(QByteArray("theirs")), QStringLiteral("shared.prj"));
    QFile file(theirs);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray theirBytes = file.readAll();
    file.close();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("the results were not saved: " + path.toUtf8()
                          + " was changed by another program during the run; it is left as it is"),
             err.constData());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), theirBytes);
}

void TestCmdRun::saveOnAFullDiskKeepsTheFile()
{
    FullDisk disk;
    if (!disk.mounted())
        QSKIP("no right to mount a file system of the test's own");
    SimBench bench;
    QVERIFY(bench.ok());
    const QString path = disk.path(QStringLiteral("p.prj"));
    QCOMPARE(ProjectFile::save(withEarlierResults(tripProject(2000)), ProjectCipher(BuildConfig::kProjectKey), path),
             ProjectFile::SaveResult::Saved);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QVERIFY(disk.fill());

    const Result run = cli({"run", path, "--test", "2", "--save"}, bench.port());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("the results were not saved: cannot write %1 whole (No space left on "
                                             "device); what was there before is left as it was")
                                  .arg(path)),
             qPrintable(run.err));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

QTEST_GUILESS_MAIN(TestCmdRun)
// relvex-cli run reads the block contact as the window does, with the debounce of the window's
// preferences ("BlockStateIgnoreTime" in the program's settings store, 0.03 s where it holds
// none), saves the results as read with it, and leaves the store as it found it. After every change the device shows the new level
// for 2 ms, the old one for 1 ms, then the new one for good.
void TestCmdRun::runReadsTheContactWithTheWindowsDebounce_data()
{
    QTest::addColumn<QString>("store"); // the settings file's text; empty for no file
    QTest::addColumn<double>("debounce");
    QTest::addColumn<int>("records");
    QTest::newRow("no preferences: 30 ms") << QString() << 0.03 << 2;
    QTest::newRow("none") << QStringLiteral("[General]\nBlockStateIgnoreTime=0\n") << 0.0 << 4;
}

void TestCmdRun::runReadsTheContactWithTheWindowsDebounce()
{
    QFETCH(QString, store);
    QFETCH(double, debounce);
    QFETCH(int, records);

    SimBench bench(kBouncingBench);
    QVERIFY(bench.ok());
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QString storePath = config.filePath(QStringLiteral("Relvex/Relvex.ini"));
    if (!store.isEmpty()) {
        QVERIFY(QDir(config.path()).mkpath(QStringLiteral("Relvex")));
        QFile file(storePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(store.toUtf8());
    }
    Project project(QByteArray("bounce"));
    Test test(QByteArray("trip"));
    ManualStep step;
    step.timeout = 1.0f;
    step.currentARms = 2000;
    test.addStep(step);
    project.tests = {test};
    project.activeTestIndex = 0;
    const QString file = writeProject(project, QStringLiteral("bounce.prj"));
    const Result run = cli({"run", file, "--save", "--json"}, bench.port(), config.path());
    QCOMPARE(run.exitCode, 0);
    const QJsonObject object = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(object.value("error").toString(), QString());
    const QJsonArray found = object.value("steps").toArray().at(0).toObject().value("records").toArray();
    QCOMPARE(found.size(), records);
    QCOMPARE(found.last().toObject().value("text").toString(), QStringLiteral("Откл"));
    Project saved;
    QCOMPARE(ProjectFile::load(file, ProjectCipher(BuildConfig::kProjectKey), saved), ProjectFile::LoadResult::Loaded);
    QCOMPARE(saved.tests[0].step(0)->blockStatesCount, records);
    QVERIFY(saved.tests[0].knownBasis());
    QCOMPARE(saved.tests[0].knownBasis()->debounceSeconds(), debounce);
    // Read, never written.
    if (store.isEmpty()) {
        QVERIFY(!QFile::exists(storePath));
    } else {
        QFile file(storePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), store);
    }
}

// A recording of 15 MB (1.5 s of one channel at 1 MHz): the check goes through it in several
// stretches before the first sample, and the text says how far it has gone, from below 100 % to
// 100 %, before the run's own lines.
void TestCmdRun::longRecordingsCheckShowsItsProgress()
{
    SimBench bench;
    QVERIFY(bench.ok());
    constexpr int kSamples = 1500000;
    QFile cfg(mDir.filePath("long.cfg"));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write("long,recorder,1999\n1,1A,0D\n1,ch0,,,A,0.001,0,0,-32768,32767,1,1,S\n50\n1\n1000000,"
              + QByteArray::number(kSamples) + "\n01/02/2020,10:20:30.000000\n01/02/2020,10:20:30.000000\nBINARY\n1\n");
    cfg.close();
    QFile dat(mDir.filePath("long.dat"));
    QVERIFY(dat.open(QIODevice::WriteOnly));
    QByteArray data(kSamples * 10, '\0');
    for (int s = 0; s < kSamples; ++s) {
        uchar* record = reinterpret_cast<uchar*>(data.data()) + 10 * s;
        qToLittleEndian<quint32>(quint32(s + 1), record);
        qToLittleEndian<quint32>(quint32(s), record + 4);
        qToLittleEndian<qint16>(qint16(std::lround(1000.0 * std::sin(2 * M_PI * 50.0 * s / 1e6))), record + 8);
    }
    QCOMPARE(dat.write(data), qint64(data.size()));
    dat.close();

    Project project(QByteArray("bench"));
    Test test(QByteArray("recording"));
    ComtradeSignal signal;
    signal.fileName = cfg.fileName().toUtf8();
    signal.channel(OutputSignal::CurrentA) = "ch0";
    QVERIFY(test.setComtrade(signal));
    project.tests = {test};
    project.activeTestIndex = 0;
    const Result result = cli({"run", writeProject(project)}, bench.port());
    QCOMPARE(result.exitCode, 0);

    const QStringList lines = result.out.split('\n');
    QList<int> shown;
    int firstStep = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QStringLiteral("checking the recording: "))) {
            QVERIFY2(firstStep < 0, qPrintable(result.out));
            QVERIFY(lines[i].endsWith('%'));
            shown.append(lines[i].mid(24).chopped(1).toInt());
        } else if (firstStep < 0 && lines[i].startsWith(QStringLiteral("step 1: "))) {
            firstStep = i;
        }
    }
    QVERIFY2(shown.size() >= 2, qPrintable(result.out));
    QCOMPARE(shown.last(), 100);
    for (int i = 1; i < shown.size(); ++i)
        QVERIFY2(shown[i] > shown[i - 1], qPrintable(result.out));
    QVERIFY2(firstStep > 0, qPrintable(result.out));
}

#include "tst_cmdrun.moc"
