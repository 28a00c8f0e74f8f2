// relvex-cli report as a user runs it: the same PDF and HTML as the window's
// "Протокол испытаний…", naming the bench the crate server describes.

#include "../platform/simbench.h"
#include "buildconfig.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"
#include "tests/common/clirun.h"
#include "tests/report/reporttext.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// As a user's session starts it: no screen needed, whatever the environment says, and the
// runtime folder of a desktop session (the toolkit remarks on its absence).
CliRun report(const QStringList& args, int port, const QString& runtimeDir)
{
    // The command gets a copy of this process's environment with four entries changed, so the test
    // process keeps its own as it was.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VMK_SERVER"), QStringLiteral("127.0.0.1:%1").arg(port));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    return runCli(args, env);
}

// One test whose trip came 3 ms after the nominal 0.100 s, one that never tripped.
Project assessedProject()
{
    Project project(QByteArray("Отчёт"));
    ManualStep fault;
    fault.currentARms = 2400;
    fault.expectedChange = ExpectedChange::Trip;
    fault.expectedTime = 0.1;
    fault.tolerancePlus = 0.03;
    fault.addBlockState({0.0f, false});
    // Sample 4944 at 48 kHz is 0.103 s, inside the window of 0.100 to 0.130 s that the expected
    // time and its plus tolerance give.
    fault.addBlockState({float(4944 / 48000.0), true});
    Test passed(QByteArray("Срабатывает"));
    passed.addStep(fault);
    project.tests.push_back(passed);
    ManualStep silent = fault;
    // The copy still holds the trip record. A count of 1 leaves just the untripped state at 0 s in
    // use, so the expected trip is missing.
    silent.blockStatesCount = 1;
    Test failed(QByteArray("Молчит"));
    failed.addStep(silent);
    project.tests.push_back(failed);
    return project;
}

} // namespace

// Qt Test runs initTestCase() before the other slots, and it writes the project file that they
// pass to the command. They only read that project and give their outputs different names, so they
// don't depend on each other's order.
class TestCmdReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pdfOfASimulatedBench();
    void htmlWithoutACrateServer();
    void refusals_data();
    void refusals();

private:
    QTemporaryDir mDir;
    QTemporaryDir mRuntime;
    // Empty until initTestCase() has set it.
    QString mProject;
};

void TestCmdReport::initTestCase()
{
    // A failed check in initTestCase() makes Qt Test skip the other slots, so a missing tool shows
    // up once, with this message.
    QVERIFY2(ReportText::available(), "pdftotext (poppler-utils, scripts/deps.sh) is needed");
    QVERIFY(mDir.isValid());
    mProject = mDir.filePath(QStringLiteral("p.prj"));
    // Ciphered with the key from BuildConfig: the slots below expect the command to open this file
    // without being given a key.
    QCOMPARE(ProjectFile::save(assessedProject(), ProjectCipher(BuildConfig::kProjectKey), mProject),
             ProjectFile::SaveResult::Saved);
}

void TestCmdReport::pdfOfASimulatedBench()
{
    // Must stay in scope until the command has finished, since the report describes what this
    // server answers.
    SimBench bench;
    QVERIFY(bench.ok());
    const QString pdf = mDir.filePath(QStringLiteral("p.pdf"));
    const CliRun run = report({"report", mProject, pdf}, bench.port(), mRuntime.path());
    QCOMPARE(run.exitCode, 0);
    // A single remark on the error stream fails the test, which is why report() supplies a runtime
    // folder.
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    const QStringList pages = ReportText::pages(pdf);
    // The first page, the page with the summary, then one page for each of the two tests.
    QCOMPARE(pages.size(), 4);
    const QString first = pages[0].simplified();
    QVERIFY2(first.contains(QStringLiteral("Стенд симулятор")), qPrintable(first));
    QVERIFY(first.contains(QStringLiteral("Файл проекта %1").arg(mProject)));
    // The crate and modules the command found on the simulated crate.
    QVERIFY(first.contains(QStringLiteral("SIM-CRATE-01 SIM-VMK70-01 SIM-VMK70-02 имитатор крейта")));
    const QString summary = pages[1].simplified();
    // The numbers count passed, failed and not assessed steps: one step in time gives 1 0 0.
    QVERIFY(summary.contains(QStringLiteral("Срабатывает Заданная вручную последовательность 1 0 0 Пройден")));
    QVERIFY(summary.contains(QStringLiteral("Молчит Заданная вручную последовательность 0 1 0 Не пройден")));
    QVERIFY(pages[2].simplified().contains(QStringLiteral("Пройден ✓ +3.0 мс")));
    QVERIFY(pages[2].simplified().contains(QStringLiteral("✓ +3.0 мс")));
    QVERIFY(pages[3].simplified().contains(QStringLiteral("✗ нет изменения")));
    QVERIFY(pages[3].simplified().endsWith(QStringLiteral("Страница 4 из 4")));
}

void TestCmdReport::htmlWithoutACrateServer()
{
    int port = 0;
    {
        // The inner scope ends the bench before the command runs, while its port number is kept
        // for the command to try.
        SimBench bench;
        port = bench.port();
    }
    const QString html = mDir.filePath(QStringLiteral("p.html"));
    const CliRun run = report({"report", mProject, html}, port, mRuntime.path());
    // A crate that can't be found is no error: the report is still written and says so in the
    // bench's row.
    QCOMPARE(run.exitCode, 0);
    QFile file(html);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.contains(QStringLiteral("<td>Стенд</td><td>крейт не найден</td>")));
    QVERIFY(text.contains(QStringLiteral("Не пройден ✗ нет изменения")));
}

void TestCmdReport::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // Exit code 2 answers a command line that can't be used, 1 a file that can't be read or
    // written.
    QTest::newRow("no output") << QStringList{"report", "PROJECT"} << 2;
    QTest::newRow("unknown format") << QStringList{"report", "PROJECT", "out.docx"} << 2;
    QTest::newRow("unknown option") << QStringList{"report", "PROJECT", "out.pdf", "--fast"} << 2;
    QTest::newRow("missing project") << QStringList{"report", "/nonexistent/p.prj", "OUT"} << 1;
    QTest::newRow("output folder missing") << QStringList{"report", "PROJECT", "/nonexistent/dir/out.pdf"} << 1;
}

void TestCmdReport::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    // The data rows are built without the temporary paths, so placeholders are filled in here. The
    // match is case-sensitive: "out.pdf" stays as it is.
    args.replaceInStrings(QStringLiteral("PROJECT"), mProject);
    args.replaceInStrings(QStringLiteral("OUT"), mDir.filePath(QStringLiteral("refused.pdf")));
    const CliRun run = report(args, 1, mRuntime.path());
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(run.err.startsWith("relvex-cli report: "));
    // The missing-project row names this file: a run that can't read its project must not leave an
    // output behind.
    QVERIFY(!QFile::exists(mDir.filePath(QStringLiteral("refused.pdf"))));
}

QTEST_GUILESS_MAIN(TestCmdReport)
#include "tst_cmdreport.moc"
