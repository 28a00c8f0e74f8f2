// relvex-cli hardware and relvex-cli run, as a user runs them, against a crate server of the
// test's own.

#include "../platform/simbench.h"
#include "tests/common/clirun.h"
#include "buildconfig.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// The tool against the test's crate server; its texts decoded for comparing with Russian ones.
Result cli(const QStringList& args, int port)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VMK_SERVER"), QStringLiteral("127.0.0.1:%1").arg(port));
    const CliRun run = runCli(args, env);
    return {run.exitCode, QString::fromUtf8(run.out), QString::fromUtf8(run.err)};
}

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
    project.activeTestIndex = 0;
    return project;
}

} // namespace

class TestCmdRun : public QObject {
    Q_OBJECT

private slots:
    void hardware();
    void hardwareWithoutServer();
    void hardwareNamesAreShownEscaped();
    void runRefusesWhatIsNotAProjectFile_data();
    void runRefusesWhatIsNotAProjectFile();
    void runSavesResultsOnlyWhenAsked();
    void runReportsTheRunError();
    void badArguments_data();
    void badArguments();
    void demoProjectBehavesAsTheGuideSays_data();
    void demoProjectBehavesAsTheGuideSays();

private:
    QTemporaryDir mDir;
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
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(object.value("serverReachable").toBool(), true);
    QCOMPARE(object.value("crateSerial").toString(), QStringLiteral("SIM-CRATE-01"));
    QCOMPARE(object.value("slave").toObject().value("slot").toInt(), 2);
}

void TestCmdRun::hardwareWithoutServer()
{
    int port = 0;
    {
        SimBench bench;
        port = bench.port();
    }
    const Result result = cli({"hardware"}, port);
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.err.contains(QStringLiteral("unreachable")));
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
    QCOMPARE(text.out, QStringLiteral("crate: C\\x1b[2J\nmaster: slot 1, V\\rX, serial M\\x07-1\nslave: none\n"));

    const Result json = cli({"hardware", "--json"}, bench.port());
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(object.value("crateSerial").toString(), QStringLiteral("C\x1b[2J"));
    QCOMPARE(object.value("master").toObject().value("name").toString(), QStringLiteral("V\rX"));
}

void TestCmdRun::runRefusesWhatIsNotAProjectFile_data()
{
    QTest::addColumn<QString>("input");
    // Nobody writes to the pipe: read the usual way, it would hold the command for ever.
    QTest::newRow("pipe") << "fifo";
    QTest::newRow("endless device") << "/dev/zero";
}

void TestCmdRun::runRefusesWhatIsNotAProjectFile()
{
    QFETCH(QString, input);
    if (input == QLatin1String("fifo")) {
        input = mDir.filePath(QStringLiteral("fifo.prj"));
        QCOMPARE(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
    }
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
    QVERIFY2(plain.out.contains(QStringLiteral("step 2: 100%")), qPrintable(plain.out));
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
    QCOMPARE(double(results.tests[1].step(1)->blockStates[1].time),
             records.at(1).toObject().value("time").toDouble());
}

void TestCmdRun::runReportsTheRunError()
{
    SimBench bench;
    QVERIFY(bench.ok());
    const QString path = writeProject(tripProject(31500));
    const Result result = cli({"run", path, "--test", "2"}, bench.port());
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.out.contains(QStringLiteral("error: Значения выходят за границы диапазона (IA)")),
             qPrintable(result.out));

    const Result json = cli({"run", path, "--test", "2", "--json"}, bench.port());
    QCOMPARE(json.exitCode, 1);
    QCOMPARE(QJsonDocument::fromJson(json.out.toUtf8()).object().value("error").toString(),
             QStringLiteral("Значения выходят за границы диапазона (IA)"));
}

void TestCmdRun::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no file") << QStringList{"run"};
    QTest::newRow("bad test number") << QStringList{"run", "p.prj", "--test", "zero"};
    QTest::newRow("test beyond the project") << QStringList{"run", "PROJECT", "--test", "9"};
    QTest::newRow("missing project") << QStringList{"run", "/nonexistent/p.prj"};
    QTest::newRow("not a project") << QStringList{"run", "NOTAPROJECT"};
    QTest::newRow("hardware argument") << QStringList{"hardware", "extra"};
}

void TestCmdRun::badArguments()
{
    QFETCH(QStringList, args);
    const QString project = writeProject(tripProject(100));
    const QString junk = mDir.filePath(QStringLiteral("junk.prj"));
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an envelope");
    file.close();
    args.replaceInStrings(QStringLiteral("NOTAPROJECT"), junk);
    args.replaceInStrings(QStringLiteral("PROJECT"), project);

    const Result result = cli(args, 1);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(!result.err.isEmpty());
}

void TestCmdRun::demoProjectBehavesAsTheGuideSays_data()
{
    QTest::addColumn<int>("test");
    QTest::addColumn<int>("step");     // the step (0-based) whose records are checked
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("last"); // the state text of the last record
    QTest::newRow("fault trips the default device") << 1 << 1 << 2 << "Откл";
    QTest::newRow("the device resets on the smooth return") << 1 << 2 << 2 << "Вкл";
    QTest::newRow("below the pickup nothing happens") << 2 << 1 << 1 << "Вкл";
    QTest::newRow("the recorded fault trips and resets") << 3 << 0 << 3 << "Вкл";
}

void TestCmdRun::demoProjectBehavesAsTheGuideSays()
{
    QFETCH(int, test);
    QFETCH(int, step);
    QFETCH(int, records);
    QFETCH(QString, last);
    SimBench bench;
    QVERIFY(bench.ok());
    const QString demo = QStringLiteral(RELVEX_BINARY_DIR "/examples/demo.prj");
    const Result result = cli({"run", demo, "--test", QString::number(test), "--json"}, bench.port());
    QCOMPARE(result.exitCode, 0);
    const QJsonObject object = QJsonDocument::fromJson(result.out.toUtf8()).object();
    const QJsonArray found = object.value("steps").toArray().at(step).toObject().value("records").toArray();
    QCOMPARE(found.size(), records);
    QCOMPARE(found.last().toObject().value("text").toString(), last);
}

QTEST_GUILESS_MAIN(TestCmdRun)
#include "tst_cmdrun.moc"
