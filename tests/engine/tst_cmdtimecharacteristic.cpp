// A time characteristic test run by relvex-cli as a user runs it, against a crate server of the
// test's own whose device is the one `relvex-cli device` makes from the project's test object.
// Every point's operate time is worked out here from the device's definition (docs/simulator.md)
// for the samples the point played, with none of the program's or the simulator's code:
// - a phase current of I A RMS leaves its differentiating sensor as a 50 Hz sine of
//   I × √2 × coefficient / 1000 V peak, its phase as typed plus 90°; the oscillators run on from
//   one entry to the next, and the run starts one sample into the sine (the derivative's sample);
// - an entry lasts trunc(32-bit seconds × 48000) samples; a fault that ended on the contact
//   lasts what the run reports it played;
// - the device measures each signal's RMS over the last 960 samples; a definite-time element
//   operates d = round(ms × 48) samples after the first sample at which any RMS is above the
//   pickup; an inverse one adds 1 / (t(M) × 48000) for every sample at which M = highest RMS /
//   pickup exceeds 1 and operates at the first sample at which the samples before it reach 1,
//   t(M) from the IEC 60255-151 formula written out below;
// - the contact's change is recorded at its first sample, counted from the fault's start.

#include "../platform/simbench.h"
#include "tests/common/clirun.h"
#include "buildconfig.h"
#include "model/project.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <cmath>

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kWindow = 960;
constexpr float kCurrentCoefficient = 0.45f; // the phase currents' default, V per 1000 A

// IEC 60255-151 standard (normal) inverse: t = TMS × 0.14 / (M^0.02 − 1).
double standardInverse(double tms, double multiple)
{
    return tms * 0.14 / (std::pow(multiple, 0.02) - 1.0);
}

qint64 entrySamples(double seconds)
{
    return qint64(double(float(seconds)) * kRate);
}

// The element as the device's definition has it: a definite delay in ms, or a standard-inverse
// curve's multiplier.
struct Element {
    double pickupVolts = 0.0;
    std::optional<double> delayMs;
    double tms = 0.0;
};

// The sample, counted from the fault's first one (absolute sample `start` of the run), at which
// the element operates for three phase currents of `amperes` at 0°, −120°, 120° starting there
// from an empty window.
qint64 operateSample(const Element& element, double amperes, qint64 start)
{
    const double peak = amperes * std::sqrt(2.0) * double(kCurrentCoefficient) / 1000.0;
    const std::array<double, 3> degrees{0.0 + 90.0, -120.0 + 90.0, 120.0 + 90.0};
    std::array<std::vector<double>, 3> volts;
    std::array<double, 3> squares{};
    double count = 0.0;
    qint64 conditionFrom = -1;
    for (qint64 n = 0; n < qint64(kRate) * 30; ++n) {
        double highest = 0.0;
        for (std::size_t phase = 0; phase < 3; ++phase) {
            const double angle = 2 * kPi * 50.0 * double(start + n) / kRate;
            volts[phase].push_back(peak * std::sin(angle + degrees[phase] * kPi / 180.0));
            squares[phase] += volts[phase].back() * volts[phase].back();
            if (n >= kWindow)
                squares[phase] -= volts[phase][std::size_t(n - kWindow)] * volts[phase][std::size_t(n - kWindow)];
            highest = std::max(highest, std::sqrt(std::max(squares[phase], 0.0) / kWindow));
        }
        const double multiple = highest / element.pickupVolts;
        if (element.delayMs) {
            if (multiple > 1.0 && conditionFrom < 0)
                conditionFrom = n;
            if (conditionFrom >= 0)
                return conditionFrom + std::llround(*element.delayMs * kRate / 1000.0);
            continue;
        }
        if (n >= kWindow) {
            // From here M holds: the rest of the count takes whole samples of the constant share.
            const double samplesLeft = (1.0 - count) * standardInverse(element.tms, multiple) * kRate;
            return n + qint64(std::ceil(samplesLeft));
        }
        if (count >= 1.0)
            return n;
        if (multiple > 1.0)
            count += 1.0 / (standardInverse(element.tms, multiple) * kRate);
    }
    return -1;
}

struct Run {
    int exitCode = -1;
    QJsonObject result;
    QString err;
};

} // namespace

class TestCmdTimeCharacteristic : public QObject {
    Q_OBJECT

private slots:
    void everyPointAtTheDevicesTime_data();
    void everyPointAtTheDevicesTime();
    void aSlowerDeviceFailsByTheFormulasDeviation();
    void resultsSavedAndReadBack();
    void plainOutputNamesEachPoint();

private:
    QTemporaryDir mDir;

    QString writeProject(const ProtectionStage& stage, const QString& name)
    {
        Project project(QByteArray("bench"));
        TestObject object;
        object.stages = {stage};
        project.testObject = object;
        Test test(QByteArray("ВТХ"));
        test.setTimeCharacteristic(TimeCharacteristic::forStage(stage));
        project.tests = {test};
        project.activeTestIndex = 0;
        const QString path = mDir.filePath(name);
        ProjectFile::save(project, ProjectCipher(BuildConfig::kProjectKey), path);
        return path;
    }

    QProcessEnvironment environment(int port)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VMK_SERVER"), QStringLiteral("127.0.0.1:%1").arg(port));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), mDir.filePath(QStringLiteral("config")));
        return env;
    }

    // The device `relvex-cli device` makes of the project, with its first element's multiplier
    // changed where asked.
    QJsonObject deviceOf(const QString& path, std::optional<double> tms = std::nullopt)
    {
        const CliRun made = runCli({"device", path});
        QJsonObject device = QJsonDocument::fromJson(made.out).object();
        if (tms) {
            QJsonArray elements = device.value("elements").toArray();
            QJsonObject first = elements.at(0).toObject();
            first.insert("tms", *tms);
            elements.replace(0, first);
            device.insert("elements", elements);
        }
        return device;
    }

    Run run(const QStringList& args, int port)
    {
        const CliRun cli = runCli(args, environment(port));
        return {cli.exitCode, QJsonDocument::fromJson(cli.out).object(), QString::fromUtf8(cli.err)};
    }

    // Each point's operate time by the device's definition, in samples, following where each
    // point's fault started in the run: a fault lasts what it played, a pause its length.
    static std::vector<qint64> expectedSamples(const QJsonArray& points, const Element& element, double pauseSeconds)
    {
        std::vector<qint64> samples;
        qint64 start = 1;
        for (const QJsonValue value : points) {
            const QJsonObject point = value.toObject();
            samples.push_back(operateSample(element, point.value("current").toDouble(), start));
            start += std::llround(point.value("playedDuration").toDouble() * kRate) + entrySamples(pauseSeconds);
        }
        return samples;
    }
};

void TestCmdTimeCharacteristic::everyPointAtTheDevicesTime_data()
{
    QTest::addColumn<bool>("inverse");
    QTest::newRow("IEC standard inverse, TMS 0.1") << true;
    QTest::newRow("definite time 0.3 s") << false;
}

void TestCmdTimeCharacteristic::everyPointAtTheDevicesTime()
{
    QFETCH(bool, inverse);
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.name = QStringLiteral("МТЗ-2");
    if (inverse) {
        stage.curve = TimeCurve::IecNormalInverse;
        stage.tms = 0.1;
    } else {
        stage.timeSeconds = 0.3;
    }
    const QString path = writeProject(stage, QStringLiteral("time.prj"));
    SimBench bench;
    QVERIFY(bench.ok());
    const QJsonObject device = deviceOf(path);
    QVERIFY(bench.control().setDevice("SIM-CRATE-01", device));
    const QJsonObject definition = device.value("elements").toArray().at(0).toObject();

    const Run done = run({"run", path, "--json"}, bench.port());
    QCOMPARE(done.err, QString());
    QCOMPARE(done.result.value("error").toString(), QString());
    QCOMPARE(done.result.value("curve").toString(), inverse ? QStringLiteral("iec-normal-inverse") : QStringLiteral("definite"));
    QCOMPARE(done.result.value("tms").toDouble(), inverse ? 0.1 : 1.0);
    QCOMPARE(done.result.value("pickup").toDouble(), 1000.0);
    const QJsonArray points = done.result.value("points").toArray();
    QCOMPARE(points.size(), 5);

    Element element;
    element.pickupVolts = definition.value("pickup").toDouble();
    if (inverse)
        element.tms = definition.value("tms").toDouble();
    else
        element.delayMs = definition.value("operateDelayMs").toDouble();
    const std::vector<qint64> expected = expectedSamples(points, element, stage.resetTimeSeconds + 0.3);
    const std::array<double, 5> multiples{1.5, 2, 3, 5, 10};
    for (int i = 0; i < points.size(); ++i) {
        const QJsonObject point = points.at(i).toObject();
        const double multiple = multiples[std::size_t(i)];
        QCOMPARE(point.value("multiple").toDouble(), multiple);
        QCOMPARE(point.value("current").toDouble(), multiple * 1000.0);
        const double expectedTime = inverse ? standardInverse(0.1, multiple) : 0.3;
        QVERIFY(std::abs(point.value("expectedTime").toDouble() - expectedTime) < 1e-12);
        const qint64 measured = std::llround(point.value("time").toDouble(-1) * kRate);
        QVERIFY2(measured == expected[std::size_t(i)],
                 qPrintable(QStringLiteral("point %1: %2 samples, the device's definition gives %3")
                                .arg(i + 1)
                                .arg(measured)
                                .arg(expected[std::size_t(i)])));
        QVERIFY(std::abs(point.value("deviationMs").toDouble() - (double(measured) / kRate - expectedTime) * 1000.0) < 1e-6);
        QCOMPARE(point.value("verdict").toString(), QStringLiteral("pass"));
    }
    QCOMPARE(done.result.value("result").toString(), QStringLiteral("Пройден"));
    QCOMPARE(done.exitCode, 0);
}

// The relay set to TMS 0.2 where the sheet says 0.1 operates twice as late: every point fails,
// each by the deviation the device's time less the sheet's gives.
void TestCmdTimeCharacteristic::aSlowerDeviceFailsByTheFormulasDeviation()
{
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.curve = TimeCurve::IecNormalInverse;
    stage.tms = 0.1;
    const QString path = writeProject(stage, QStringLiteral("slower.prj"));
    SimBench bench;
    QVERIFY(bench.ok());
    const QJsonObject device = deviceOf(path, 0.2);
    QVERIFY(bench.control().setDevice("SIM-CRATE-01", device));

    const Run done = run({"run", path, "--json"}, bench.port());
    QCOMPARE(done.result.value("error").toString(), QString());
    const QJsonArray points = done.result.value("points").toArray();
    QCOMPARE(points.size(), 5);
    Element element;
    element.pickupVolts = device.value("elements").toArray().at(0).toObject().value("pickup").toDouble();
    element.tms = 0.2;
    const std::vector<qint64> expected = expectedSamples(points, element, stage.resetTimeSeconds + 0.3);
    const std::array<double, 5> multiples{1.5, 2, 3, 5, 10};
    for (int i = 0; i < points.size(); ++i) {
        const QJsonObject point = points.at(i).toObject();
        const double sheet = standardInverse(0.1, multiples[std::size_t(i)]);
        const double deviceTime = double(expected[std::size_t(i)]) / kRate;
        // About the sheet's own time late: 0.1 × 0.14 / (M^0.02 − 1) more.
        const double deviationMs = (deviceTime - sheet) * 1000.0;
        QVERIFY2(std::abs(point.value("deviationMs").toDouble() - deviationMs) < 1e-6,
                 qPrintable(QStringLiteral("point %1: %2 ms, the formula gives %3 ms")
                                .arg(i + 1)
                                .arg(point.value("deviationMs").toDouble())
                                .arg(deviationMs)));
        QVERIFY(deviationMs > sheet * 1000.0 && deviationMs < sheet * 1000.0 + 20.0);
        QCOMPARE(point.value("verdict").toString(), QStringLiteral("fail"));
    }
    QCOMPARE(done.result.value("result").toString(), QStringLiteral("Не пройден"));
    QCOMPARE(done.exitCode, 3);
}

// --save keeps each point's records in the project, read back as they were written.
void TestCmdTimeCharacteristic::resultsSavedAndReadBack()
{
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.timeSeconds = 0.2;
    const QString path = writeProject(stage, QStringLiteral("saved.prj"));
    SimBench bench;
    QVERIFY(bench.ok());
    QVERIFY(bench.control().setDevice("SIM-CRATE-01", deviceOf(path)));
    const Run done = run({"run", path, "--json", "--save"}, bench.port());
    QCOMPARE(done.exitCode, 0);
    Project project;
    QCOMPARE(ProjectFile::load(path, ProjectCipher(BuildConfig::kProjectKey), project), ProjectFile::LoadResult::Loaded);
    const TimeCharacteristic* saved = project.tests.at(0).timeCharacteristic();
    QVERIFY(saved);
    QVERIFY(saved->complete());
    const QJsonArray points = done.result.value("points").toArray();
    for (int i = 0; i < saved->pointCount(); ++i) {
        QVERIFY(saved->result(i)->operateSeconds());
        QCOMPARE(*saved->result(i)->operateSeconds(), points.at(i).toObject().value("time").toDouble());
        QCOMPARE(saved->result(i)->playedSeconds, points.at(i).toObject().value("playedDuration").toDouble());
    }
}

// Without --json: a line as each entry begins, then a line per point with its time, the expected
// time and its verdict, each time as the JSON of the same points gives it.
void TestCmdTimeCharacteristic::plainOutputNamesEachPoint()
{
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.timeSeconds = 0.2;
    TimeCharacteristic timed = TimeCharacteristic::forStage(stage);
    const QString path = writeProject(stage, QStringLiteral("plain.prj"));
    SimBench bench;
    QVERIFY(bench.ok());
    QVERIFY(bench.control().setDevice("SIM-CRATE-01", deviceOf(path)));
    const CliRun cli = runCli({"run", path}, environment(bench.port()));
    QCOMPARE(cli.exitCode, 0);
    const QStringList lines = QString::fromUtf8(cli.out).split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(QStringLiteral("point 1 fault 1500 A: 0%")), qPrintable(QString::fromUtf8(cli.out)));
    QVERIFY(lines.contains(QStringLiteral("point 5 pause: 100%")));
    const QRegularExpression pointLine(QStringLiteral("^point (\\d): (\\d+) A \\((\\S+) x pickup\\): (\\d\\.\\d{4}) s, expected 0\\.2000 s, passed$"));
    int shown = 0;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = pointLine.match(line);
        if (!match.hasMatch())
            continue;
        ++shown;
        const int point = match.captured(1).toInt() - 1;
        QCOMPARE(match.captured(2).toDouble(), timed.points[std::size_t(point)] * 1000.0);
        QCOMPARE(match.captured(3).toDouble(), timed.points[std::size_t(point)]);
        // The device's 200 ms after the window has filled past the pickup: within one period.
        const double seconds = match.captured(4).toDouble();
        QVERIFY2(seconds > 0.2 && seconds < 0.2 + 0.02, qPrintable(line));
    }
    QCOMPARE(shown, 5);
}

QTEST_GUILESS_MAIN(TestCmdTimeCharacteristic)
#include "tst_cmdtimecharacteristic.moc"
