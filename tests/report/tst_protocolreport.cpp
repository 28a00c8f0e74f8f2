// The test report as a reader gets it: the PDF's pages and text through pdftotext, and the
// HTML a word processor opens.

#include "report/protocolreport.h"
#include "report/reportfile.h"
#include "tests/report/reporttext.h"
#include "tests/common/pickupsearches.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

float sampleTime(int n)
{
    return float(n / 48000.0);
}

ManualStep step(qint32 amperes, ExpectedChange expected, std::vector<BlockState> records)
{
    ManualStep s;
    s.currentARms = amperes;
    s.currentBRms = 400;
    s.currentBPhase = -120;
    s.currentCRms = 400;
    s.currentCPhase = 120;
    s.expectedChange = expected;
    s.expectedTime = 0.1;
    s.tolerancePlus = 0.03;
    for (const BlockState& record : records)
        s.addBlockState(record);
    return s;
}

Test manualTest(const QByteArray& name, const std::vector<ManualStep>& steps)
{
    Test test(name);
    for (const ManualStep& s : steps)
        test.addStep(s);
    return test;
}

// Three tests: one that passes, one that fails (its trip 200 ms late), a COMTRADE test without
// an assessment.
Project threeTests()
{
    Project project(QByteArray("Подстанция <Северная>"));
    project.tests.push_back(manualTest("МТЗ: срабатывание", {
        step(400, ExpectedChange::NoChange, {{0.0f, false}}),
        step(2400, ExpectedChange::Trip, {{0.0f, false}, {sampleTime(4944), true}}),
    }));
    Harmonic fifth;
    fifth.h = 5;
    fifth.currentARms = 120;
    ManualStep late = step(2400, ExpectedChange::Trip, {{0.0f, false}, {sampleTime(14400), true}});
    late.addHarmonic(fifth);
    project.tests.push_back(manualTest("МТЗ: медленно", {late}));
    ComtradeSignal signal;
    signal.fileName = "fault-recording.cfg";
    signal.channel(OutputSignal::CurrentA) = "IA";
    signal.addBlockState({0.0f, false});
    signal.addBlockState({0.599f, true});
    Test recording(QByteArray("Запись КЗ"));
    recording.setComtrade(signal);
    project.tests.push_back(recording);
    return project;
}

ProtocolReport::Context context()
{
    ProtocolReport::Context c;
    c.projectFile = QStringLiteral("/bench/p.prj");
    c.madeAt = QDateTime(QDate(2024, 3, 5), QTime(9, 15, 30));
    c.bench.crateSerial = QStringLiteral("SIM-CRATE-01");
    c.bench.masterSerial = QStringLiteral("SIM-VMK70-01");
    c.bench.slaveSerial = QStringLiteral("SIM-VMK70-02");
    c.bench.simulated = true;
    return c;
}

// Blanks and line breaks as pdftotext lays them out do not matter.
QString flat(const QString& text)
{
    return text.simplified();
}

// The line of a page laid out as printed (a row of a table) that holds `needle`.
QString lineWith(const QString& page, const QString& needle)
{
    for (const QString& line : page.split(QLatin1Char('\n'))) {
        if (line.contains(needle))
            return line.simplified();
    }
    return QString();
}

} // namespace

class TestProtocolReport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pdfPagesAndVerdicts();
    void longTestSpansPagesWithHeaders();
    void htmlForAWordProcessor();
    void benchTexts_data();
    void benchTexts();
    void fileFormatByExtension();
    void stepsThatEndOnTheContact();
    void longStepTimesComeFromTheSample();
    void pickupSearches();
};

void TestProtocolReport::initTestCase()
{
    QVERIFY2(ReportText::available(), "pdftotext (poppler-utils, scripts/deps.sh) is needed");
}

void TestProtocolReport::pdfPagesAndVerdicts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    QCOMPARE(ReportFile::save(pdf, threeTests(), context()), RegularFile::WriteResult::Written);

    // The first page: the project, the bench, the settings and the summary; then every test on
    // a page of its own.
    const QStringList pages = ReportText::pages(pdf);
    QCOMPARE(pages.size(), 4);
    for (int k = 0; k < pages.size(); ++k) {
        const QString page = flat(pages[k]);
        QVERIFY2(page.startsWith(QStringLiteral("Протокол испытаний — Подстанция <Северная> — 05.03.2024 09:15")),
                 qPrintable(page.left(120)));
        QVERIFY2(page.endsWith(QStringLiteral("Страница %1 из 4").arg(k + 1)), qPrintable(page.right(80)));
    }
    const QString first = pages[0];
    QCOMPARE(lineWith(first, QStringLiteral("Стенд")), QStringLiteral("Стенд симулятор"));
    QCOMPARE(lineWith(first, QStringLiteral("Дата и время")), QStringLiteral("Дата и время 05.03.2024 09:15:30"));
    QCOMPARE(lineWith(first, QStringLiteral("фазного тока Ia")),
             QStringLiteral("Коэффициент преобразования фазного тока Ia 0.45 В/кА модуль 1, OUT3 1:1"));
    QCOMPARE(lineWith(first, QStringLiteral("Тип датчика тока ")), QStringLiteral("Тип датчика тока КР - дифференциирование"));
    // The summary: passed, failed and not assessed steps, and each test's result.
    QVERIFY2(lineWith(first, QStringLiteral("МТЗ: срабатывание")).endsWith(QStringLiteral(" 2 0 0 Пройден")), qPrintable(first));
    QVERIFY(lineWith(first, QStringLiteral("МТЗ: медленно")).endsWith(QStringLiteral(" 0 1 0 Не пройден")));
    QVERIFY(lineWith(first, QStringLiteral("Запись КЗ")).endsWith(QStringLiteral(" 0 0 0 Есть")));

    const QString passed = pages[1];
    QVERIFY(flat(passed).contains(QStringLiteral("Тест 1. МТЗ: срабатывание")));
    // Each step: its first record with the assessment and the verdict, the later ones below.
    QCOMPARE(lineWith(passed, QStringLiteral("нет изменения")), QStringLiteral("1 0.000 Вкл нет изменения Пройден ✓ нет изменения"));
    QCOMPARE(lineWith(passed, QStringLiteral("+0.030 с")),
             QStringLiteral("2 0.000 Вкл Откл 0.100 −0.000 / +0.030 с Пройден ✓ +3.0 мс"));
    QCOMPARE(lineWith(passed, QStringLiteral("0.103")), QStringLiteral("0.103 Откл"));
    QVERIFY(flat(passed).contains(QStringLiteral("Пройдено воздействий: 2; не пройдено: 0; не оценено: 0. Результат: Пройден.")));

    const QString failed = pages[2];
    QCOMPARE(lineWith(failed, QStringLiteral("гарм.")), QStringLiteral("гарм. 5 120 0 0 0 0 0 0 0 0 0 250"));
    QVERIFY(lineWith(failed, QStringLiteral("+0.030 с")).endsWith(QStringLiteral("Не пройден ✗ +200.0 мс")));
    QVERIFY(flat(failed).contains(QStringLiteral("Результат: Не пройден.")));

    const QString recording = pages[3];
    QCOMPARE(lineWith(recording, QStringLiteral("Файл")), QStringLiteral("Файл fault-recording.cfg"));
    QCOMPARE(lineWith(recording, QStringLiteral("Канал для Ia")), QStringLiteral("Канал для Ia IA"));
    QCOMPARE(lineWith(recording, QStringLiteral("0.599")), QStringLiteral("0.599 Откл"));
    QVERIFY(flat(recording).contains(QStringLiteral("Результат: Есть.")));
}

void TestProtocolReport::longTestSpansPagesWithHeaders()
{
    std::vector<ManualStep> steps;
    for (int i = 0; i < 80; ++i)
        steps.push_back(step(400 + i, ExpectedChange::NoChange, {{0.0f, false}}));
    Project project(QByteArray("Длинный"));
    project.tests.push_back(manualTest("Восемьдесят воздействий", steps));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    QCOMPARE(ReportFile::save(pdf, project, context()), RegularFile::WriteResult::Written);
    const QStringList pages = ReportText::pages(pdf);
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    QString all;
    for (int k = 0; k < pages.size(); ++k) {
        const QString page = flat(pages[k]);
        QVERIFY(page.startsWith(QStringLiteral("Протокол испытаний — Длинный")));
        QVERIFY2(page.endsWith(QStringLiteral("Страница %1 из %2").arg(k + 1).arg(pages.size())), qPrintable(page.right(60)));
        all += page + QLatin1Char(' ');
    }
    // Every step is there once in each table, no row is cut in two or shown twice, and the last
    // page ends the test.
    QCOMPARE(all.count(QStringLiteral("Пройден ✓ нет изменения")), 80);
    for (int i = 0; i < 80; ++i)
        QCOMPARE(all.count(QRegularExpression(QStringLiteral(" %1 %2 400 400 0 ").arg(i + 1).arg(400 + i))), 1);
    QVERIFY(all.contains(QStringLiteral("Пройдено воздействий: 80; не пройдено: 0; не оценено: 0. Результат: Пройден.")));
}

void TestProtocolReport::htmlForAWordProcessor()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.html"));
    QCOMPARE(ReportFile::save(path, threeTests(), context()), RegularFile::WriteResult::Written);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    // Names are text, not markup.
    QVERIFY(html.contains(QStringLiteral("Подстанция &lt;Северная&gt;")));
    QVERIFY(!html.contains(QStringLiteral("<Северная>")));
    // Verdicts in colour and in words.
    QVERIFY(html.contains(QStringLiteral("bgcolor=\"#c6efce\">Пройден ✓ +3.0 мс</td>")));
    QVERIFY(html.contains(QStringLiteral("bgcolor=\"#ffc7ce\">Не пройден ✗ +200.0 мс</td>")));
    QCOMPARE(html.count(QStringLiteral("page-break-before: always")), 3);
}

void TestProtocolReport::benchTexts_data()
{
    QTest::addColumn<QString>("crate");
    QTest::addColumn<QString>("master");
    QTest::addColumn<QString>("slave");
    QTest::addColumn<bool>("simulated");
    QTest::addColumn<QString>("text");
    QTest::newRow("simulated") << "SIM-CRATE-01" << "SIM-VMK70-01" << "" << true << "симулятор";
    QTest::newRow("two modules") << "C1" << "M1" << "M2" << false << "крейт C1, модули M1 (основной), M2 (дополнительный)";
    QTest::newRow("one module") << "C1" << "M1" << "" << false << "крейт C1, модуль M1";
    QTest::newRow("no module") << "C1" << "" << "" << false << "крейт C1 без модулей VMK70";
    QTest::newRow("nothing found") << "" << "" << "" << false << "крейт не найден";
}

void TestProtocolReport::benchTexts()
{
    QFETCH(QString, crate);
    QFETCH(QString, master);
    QFETCH(QString, slave);
    QFETCH(bool, simulated);
    QFETCH(QString, text);
    QCOMPARE((BenchDescription{crate, master, slave, simulated}.text()), text);
}

void TestProtocolReport::fileFormatByExtension()
{
    QCOMPARE(ReportFile::formatOf(QStringLiteral("a/b.PDF")), ReportFile::Format::Pdf);
    QCOMPARE(ReportFile::formatOf(QStringLiteral("b.html")), ReportFile::Format::Html);
    QCOMPARE(ReportFile::formatOf(QStringLiteral("b.htm")), ReportFile::Format::Html);
    QCOMPARE(ReportFile::formatOf(QStringLiteral("b.pdf.txt")), ReportFile::Format::Unknown);
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("report.txt"));
    QCOMPARE(ReportFile::save(other, threeTests(), context()), RegularFile::WriteResult::CannotOpen);
    QVERIFY(!QFile::exists(other));
    // A PDF starts as one.
    const QByteArray pdf = ReportFile::bytes(ReportFile::Format::Pdf, threeTests(), context());
    QVERIFY(pdf.startsWith("%PDF-"));
}

void TestProtocolReport::stepsThatEndOnTheContact()
{
    // An auto-reclose: the fault ends 0.2605 s in on its trip, the dead time plays its 0.3 s, the
    // reclose trips too but its delay of 0.95 s outlasts its 1-s limit.
    ManualStep fault = step(2400, ExpectedChange::Trip, {{0.0f, false}, {sampleTime(4944), true}});
    fault.timeout = 5.0f;
    fault.endOnContact = true;
    fault.playedDuration = 12504 / 48000.0;
    ManualStep deadTime = step(0, ExpectedChange::Unassessed, {{0.0f, true}});
    deadTime.timeout = 0.3f;
    ManualStep reclose = fault;
    reclose.timeout = 1.0f;
    reclose.triggerDelay = 0.95;
    reclose.playedDuration = 1.0;
    Project project(QByteArray("АПВ"));
    project.tests.push_back(manualTest("Двукратное отключение", {fault, deadTime, reclose}));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    QCOMPARE(ReportFile::save(pdf, project, context()), RegularFile::WriteResult::Written);
    const QStringList pages = ReportText::pages(pdf);
    QCOMPARE(pages.size(), 2);
    const QString page = pages[1];
    // The duration of a marked step is its limit.
    QVERIFY2(lineWith(page, QStringLiteral("2400")).endsWith(QStringLiteral("50 Ступенчатое до БК, не более 5")),
             qPrintable(page));
    QVERIFY(lineWith(page, QStringLiteral("до БК + 0.950")).endsWith(QStringLiteral("до БК + 0.950, не более 1")));
    QVERIFY(lineWith(page, QStringLiteral(" 0.3")).endsWith(QStringLiteral("50 Ступенчатое 0.3")));
    // Each marked step ends its records with how it ended; the dead time looks as any step.
    QCOMPARE(lineWith(page, QStringLiteral("по БК")), QStringLiteral("0.261 конец по БК"));
    QCOMPARE(lineWith(page, QStringLiteral("по времени")), QStringLiteral("1.000 конец по времени"));
    QCOMPARE(lineWith(page, QStringLiteral("без оценки")), QStringLiteral("2 0.000 Откл без оценки"));
    QCOMPARE(page.count(QStringLiteral("конец")), 2);
}

// A reset 599.9975208 s into a 600-s step (sample 28799881): the report shows that time,
// 599.998, where its float, 599.9974976, would show 599.997.
void TestProtocolReport::longStepTimesComeFromTheSample()
{
    const qint64 reset = 28799881;
    ManualStep hold = step(2400, ExpectedChange::Unassessed,
                           {{0.0f, false, 0}, {sampleTime(4944), true, 4944}, {float(reset / 48000.0), false, reset}});
    hold.timeout = 600.0f;
    Project project(QByteArray("p"));
    project.tests.push_back(manualTest("Долгая ступень", {hold}));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.html"));
    QCOMPARE(ReportFile::save(path, project, context()), RegularFile::WriteResult::Written);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY2(html.contains(QStringLiteral(">599.998<")), qPrintable(html));
    QVERIFY(!html.contains(QStringLiteral("599.997")));
}

// A search that found its pickup and drop-off, and one whose ramp ended below the pickup: what
// each ramped, what it found with the records of those levels, and the verdict with its reason.
void TestProtocolReport::pickupSearches()
{
    PickupSearch found = overcurrentSearch();
    found.holdSeconds = 0.4;
    found.stageName = QStringLiteral("МТЗ");
    found.results.pickup = 1010;
    found.results.pickupRecords = {{0.0f, false, 0}, {sampleTime(6240), true, 6240}};
    found.results.dropOff = 950;
    found.results.dropOffRecords = {{0.0f, true, 0}, {sampleTime(2160), false, 2160}};
    PickupSearch never = found;
    never.start = 500;
    never.end = 800;
    never.stepSize = 100;
    never.results = SearchResults();
    never.results.lastRampLevel = 800;
    never.results.rampEnded = true;
    Project project(QByteArray("Поиск"));
    Test first(QByteArray("Поиск МТЗ"));
    first.setSearch(found);
    Test second(QByteArray("Не дотянули"));
    second.setSearch(never);
    project.tests = {first, second};

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    QCOMPARE(ReportFile::save(pdf, project, context()), RegularFile::WriteResult::Written);
    const QStringList pages = ReportText::pages(pdf);
    QCOMPARE(pages.size(), 3);
    const QString passed = pages[1];
    QVERIFY2(flat(passed).contains(QStringLiteral("Режим: Поиск уставки")), qPrintable(passed));
    QCOMPARE(lineWith(passed, QStringLiteral("Ступени")), QStringLiteral("Ступени от 900 до 1100 А, шаг 10 А, по 0.4 с"));
    QCOMPARE(lineWith(passed, QStringLiteral("Уставка")), QStringLiteral("Уставка 1000 А ± 5 % (ступень МТЗ)"));
    QCOMPARE(lineWith(passed, QStringLiteral("1010 А")), QStringLiteral("Срабатывание 1010 А"));
    QCOMPARE(lineWith(passed, QStringLiteral("950 А")), QStringLiteral("Возврат 950 А"));
    // 950 / 1010 = 0.9406.
    QCOMPARE(lineWith(passed, QStringLiteral("0.941")), QStringLiteral("Коэффициент возврата 0.941"));
    // 6240 and 2160 samples at 48 kHz.
    QCOMPARE(lineWith(passed, QStringLiteral("0.130")), QStringLiteral("срабатывание 0.130 Откл"));
    QCOMPARE(lineWith(passed, QStringLiteral("0.045")), QStringLiteral("возврат 0.045 Вкл"));
    QVERIFY(flat(passed).contains(QStringLiteral("Результат: Пройден.")));
    const QString failed = pages[2];
    QCOMPARE(lineWith(failed, QStringLiteral("Срабатывание")), QStringLiteral("Срабатывание не найдено"));
    QCOMPARE(lineWith(failed, QStringLiteral("Причина")),
             QStringLiteral("Причина Нет срабатывания до конечного значения 800 А"));
    QVERIFY(flat(failed).contains(QStringLiteral("Результат: Не пройден.")));
}

QTEST_MAIN(TestProtocolReport)
#include "tst_protocolreport.moc"
