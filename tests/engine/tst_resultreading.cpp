// How a project file keeps what its results were read against, and what of them holds when it
// is read again: the window's and relvex-cli's keepResultsReadHere.

#include "../common/resultchanges.h"

#include "engine/engine.h"
#include "engine/resultreading.h"
#include "engine/steprecords.h"
#include "storage/projectcipher.h"
#include "storage/projectdocument.h"
#include "storage/projectfile.h"
#include "tests/common/clirun.h"

#include <QFile>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using ResultChanges::Bench;

namespace {

Project reread(const QByteArray& text)
{
    Project project;
    if (!ProjectDocument::fromText(text, project))
        qWarning("the document does not read");
    return project;
}

// A run of both tests of the bench, stored as the engine hands records out and stamped as the
// window and relvex-cli do at its end.
void runBoth(Project& project)
{
    for (qint32 test = 0; test < 2; ++test) {
        project.tests[size_t(test)].resetResults();
        const qint32 steps = test == 0 ? 4 : 1;
        for (qint32 step = 0; step < steps; ++step) {
            const QVector<BlockState> states{{0.0f, false}, {ResultChanges::kTimes[test * 4 + step], true}};
            QVERIFY(storeStepRecords(project, {test, step, states, 0.459}));
        }
    }
    project.stampAllResults(resultContextReadWith(0.03));
}

QString marks(const Project& project)
{
    QString text;
    for (quint16 i = 0; i < 4; ++i)
        text += project.tests[0].step(i)->blockStatesCount > 0 ? QLatin1Char('+') : QLatin1Char('-');
    text += project.tests[1].comtrade()->blockStatesCount > 0 ? QLatin1Char('+') : QLatin1Char('-');
    return text;
}

} // namespace

class TestResultReading : public QObject {
    Q_OBJECT

private slots:
    void filesWithoutTheKeysReadAndWriteAsBefore();
    void whatARunReadHoldsWhereItWasRead_data();
    void whatARunReadHoldsWhereItWasRead();
    void relvexCliShowsNoResultOfARewrittenRecording();
};

void TestResultReading::filesWithoutTheKeysReadAndWriteAsBefore()
{
    // Results put in by another build: nothing says how they were read.
    Bench bench;
    const QByteArray old = ProjectDocument::toText(bench.project);
    QVERIFY(!old.contains("blockStateIgnoreTime"));
    QVERIFY(!old.contains("recordingFiles"));

    // Read where the debounce is another: taken as read here, and written as they were.
    Project project = reread(old);
    keepResultsReadHere(project, 0.05);
    QCOMPARE(marks(project), QStringLiteral("+++++"));
    QCOMPARE(ProjectDocument::toText(project), old);
    // From now on they hold on what they were taken as: an edit leaves what depends on it.
    project.tests[0].step(3)->voltageARms = 11000;
    QVERIFY(project.keepResultsThatHold(resultContextReadWith(0.05)));
    QCOMPARE(marks(project), QStringLiteral("+++-+"));
}

void TestResultReading::whatARunReadHoldsWhereItWasRead_data()
{
    QTest::addColumn<double>("debounce");
    QTest::addColumn<bool>("rewritten");
    QTest::addColumn<bool>("detecting");
    QTest::addColumn<QString>("kept");

    QTest::newRow("as it was read") << 0.03 << false << true << "+++++";
    QTest::newRow("another debounce time") << 0.05 << false << true << "-----";
    QTest::newRow("the recording rewritten") << 0.03 << true << true << "++++-";
    // relvex-cli detects nothing when it exports or reports: the debounce a results was read
    // with is all it knows of, but the recording is on disk for it too.
    QTest::newRow("a reader that detects nothing") << 0.0 << false << false << "+++++";
    QTest::newRow("a reader that detects nothing, the recording rewritten") << 0.0 << true << false << "++++-";
}

void TestResultReading::whatARunReadHoldsWhereItWasRead()
{
    QFETCH(double, debounce);
    QFETCH(bool, rewritten);
    QFETCH(bool, detecting);
    QFETCH(QString, kept);
    Bench bench;
    // The bench's recording is named by its path: the data file beside it is found as a run
    // finds it.
    runBoth(bench.project);
    const QByteArray text = ProjectDocument::toText(bench.project);
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    const QJsonArray tests = root.value("tests").toArray();
    QCOMPARE(tests.at(0).toObject().value("blockStateIgnoreTime").toDouble(), 0.03);
    const QJsonObject files = tests.at(1).toObject().value("signalComtrade").toObject().value("recordingFiles").toObject();
    QCOMPARE(files.value("datSize").toDouble(), 10.0);
    QCOMPARE(files.value("cfgSize").toDouble(), 3.0);
    QVERIFY(files.value("datModified").toDouble() > 0.0);

    if (rewritten)
        bench.apply(ResultChanges::Change::RecordingRewritten);
    Project project = reread(text);
    keepResultsReadHere(project, detecting ? std::optional<double>(debounce) : std::nullopt);
    QCOMPARE(marks(project), kept);
    // What holds is written back as it was read.
    if (kept == QLatin1String("+++++"))
        QCOMPARE(ProjectDocument::toText(project), text);
}

// The saved project as relvex-cli reads it: project info, the report and the CSV show the
// recording's results until its data file is written again, and the manual test's throughout,
// whatever debounce time the window ran with.
void TestResultReading::relvexCliShowsNoResultOfARewrittenRecording()
{
    Bench bench;
    runBoth(bench.project);
    const QString prj = bench.dir.filePath(QStringLiteral("p.prj"));
    const ProjectCipher cipher(0x0123456789ABCDEFULL);
    const QString key = QStringLiteral("0x0123456789ABCDEF");
    QCOMPARE(ProjectFile::save(bench.project, cipher, prj), ProjectFile::SaveResult::Saved);
    const QString html = bench.dir.filePath(QStringLiteral("report.html"));
    const QString csv = bench.dir.filePath(QStringLiteral("export.csv"));
    const auto shown = [&] {
        const CliRun info = runCli({QStringLiteral("project"), QStringLiteral("info"), prj, QStringLiteral("--json"),
                                    QStringLiteral("--key"), key});
        const CliRun report = runCli({QStringLiteral("report"), prj, html, QStringLiteral("--key"), key});
        const CliRun exported = runCli({QStringLiteral("export-csv"), prj, csv, QStringLiteral("--key"), key});
        if (info.exitCode != 0 || report.exitCode != 0 || exported.exitCode != 0)
            return QStringLiteral("relvex-cli failed: ") + QString::fromUtf8(info.err + report.err + exported.err);
        QFile reportFile(html);
        QFile csvFile(csv);
        if (!reportFile.open(QIODevice::ReadOnly) || !csvFile.open(QIODevice::ReadOnly))
            return QStringLiteral("no report or CSV");
        const QString reportText = QString::fromUtf8(reportFile.readAll());
        const QByteArray csvText = csvFile.readAll();
        const QJsonArray tests = QJsonDocument::fromJson(info.out).object().value("tests").toArray();
        QString text;
        for (int t = 0; t < 2; ++t)
            text += tests.at(t).toObject().value("hasResults").toBool() ? QLatin1Char('+') : QLatin1Char('-');
        text += QLatin1Char(' ');
        for (float time : ResultChanges::kTimes) {
            const QString seconds = QString::number(double(time), 'f', 3);
            text += reportText.contains(seconds) ? QLatin1Char('+') : QLatin1Char('-');
        }
        text += QLatin1Char(' ');
        for (int r = 0; r < 4; ++r) {
            const QByteArray seconds = QByteArray::number(double(ResultChanges::kTimes[r]), 'f', 3);
            text += csvText.contains(seconds) ? QLatin1Char('+') : QLatin1Char('-');
        }
        return text;
    };
    QCOMPARE(shown(), QStringLiteral("++ +++++ ++++"));
    bench.apply(ResultChanges::Change::RecordingRewritten);
    QCOMPARE(shown(), QStringLiteral("+- ++++- ++++"));
}

QTEST_GUILESS_MAIN(TestResultReading)
#include "tst_resultreading.moc"
