// The test report as a reader gets it: the PDF's pages and text through pdftotext, and the
// HTML a word processor opens.

#include "report/protocolreport.h"
#include "report/reportconclusion.h"
#include "report/reportfile.h"
#include "tests/report/reporttext.h"
#include "tests/common/pickupsearches.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

float sampleTime(int n)
{
    // The division is done in double and narrowed once at the end: sample 4944 gives 0.103 s,
    // sample 14400 gives 0.3 s.
    return float(n / 48000.0);
}

// Builds a step in which only phase A's current, the expectation and the records vary. Phases B
// and C are fixed at 400 A, and the window is 0.100 to 0.130 s whatever change is expected. The
// minus tolerance keeps its default, which the report prints as −0.000.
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

// The order of the steps matters, because the report numbers its rows by it.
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
    // The angle brackets are deliberate: the PDF must print them as they are, and the HTML must
    // escape them.
    Project project(QByteArray("Подстанция <Северная>"));
    project.tests.push_back(manualTest("МТЗ: срабатывание", {
        step(400, ExpectedChange::NoChange, {{0.0f, false}}),
        step(2400, ExpectedChange::Trip, {{0.0f, false}, {sampleTime(4944), true}}),
    }));
    // A fifth harmonic of 120 A on phase A gives the slow test a harmonic row, whose frequency
    // cell is 5 × 50 = 250 Hz.
    Harmonic fifth;
    fifth.h = 5;
    fifth.currentARms = 120;
    // Sample 14400 is 0.3 s: 200 ms after the nominal 0.100 s and well past the 0.130 s limit.
    ManualStep late = step(2400, ExpectedChange::Trip, {{0.0f, false}, {sampleTime(14400), true}});
    late.addHarmonic(fifth);
    project.tests.push_back(manualTest("МТЗ: медленно", {late}));
    ComtradeSignal signal;
    signal.fileName = "fault-recording.cfg";
    // Only phase A gets a channel of the recording. No expected change is set either, so its trip
    // at 0.599 s is reported without a verdict.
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
    // A fixed moment keeps the printed dates predictable. Its seconds are not zero, so the page
    // header, which shows 09:15, can be told from the first page's row, which shows 09:15:30.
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
        // The needle is looked for in the raw line, with the blanks of the layout, and only the
        // returned line is simplified. Needles are therefore best kept to one cell. The first
        // matching line wins.
        if (line.contains(needle))
            return line.simplified();
    }
    // A null string makes the caller's comparison fail when no line holds the needle.
    return QString();
}

} // namespace

// The slots share no fields: each builds its own project, writes it to its own temporary folder
// through ReportFile::save() and reads the result back, PDFs through ReportText::pages() and HTML
// as plain text. Projects come by value from the helpers above, so a slot may change its copy
// freely.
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
    void timeCharacteristicPoints();
    void firstPageHandsTheTestObjectOver();
    void recordingAssessedAsAStep();
    void conclusionOfTheWholeProject_data();
    void conclusionOfTheWholeProject();
};

void TestProtocolReport::initTestCase()
{
    // Checked once up front: a failure here makes Qt Test skip the other slots, those that need no
    // PDF included.
    QVERIFY2(ReportText::available(), "pdftotext (poppler-utils, scripts/deps.sh) is needed");
}

void TestProtocolReport::pdfPagesAndVerdicts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    // The format follows from the extension of the path, so the same call writes HTML when the
    // name ends in .html.
    QCOMPARE(ReportFile::save(pdf, threeTests(), context()), RegularFile::WriteResult::Written);

    // The first page: the project, the sensors, the bench, the conclusion; the second the
    // settings and the summary; then every test on a page of its own.
    const QStringList pages = ReportText::pages(pdf);
    // Two leading pages and three tests make five.
    QCOMPARE(pages.size(), 5);
    for (int k = 0; k < pages.size(); ++k) {
        const QString page = flat(pages[k]);
        QVERIFY2(page.startsWith(QStringLiteral("Протокол испытаний — Подстанция <Северная> — 05.03.2024 09:15")),
                 qPrintable(page.left(120)));
        // The footer must carry both the page's own number, counted from 1, and the total, which
        // is only known once the whole report is laid out.
        QVERIFY2(page.endsWith(QStringLiteral("Страница %1 из 5").arg(k + 1)), qPrintable(page.right(80)));
    }
    const QString first = pages[0];
    QCOMPARE(lineWith(first, QStringLiteral("Стенд")), QStringLiteral("Стенд симулятор"));
    QCOMPARE(lineWith(first, QStringLiteral("Дата и время")), QStringLiteral("Дата и время 05.03.2024 09:15:30"));
    // Without a test object, the report's own day is the day of the tests.
    QCOMPARE(lineWith(first, QStringLiteral("Дата испытаний")), QStringLiteral("Дата испытаний 05.03.2024"));
    QVERIFY(!flat(first).contains(QStringLiteral("Объект испытаний")));
    QCOMPARE(lineWith(first, QStringLiteral("SIM-CRATE-01")),
             QStringLiteral("SIM-CRATE-01 SIM-VMK70-01 SIM-VMK70-02 имитатор крейта"));
    QVERIFY(flat(first).contains(QStringLiteral("Не пройдены: 2 «МТЗ: медленно». Без оценки: 3 «Запись КЗ». Пройдено 1 из 3.")));

    const QString settings = pages[1];
    QCOMPARE(lineWith(settings, QStringLiteral("фазного тока Ia")),
             QStringLiteral("Коэффициент преобразования фазного тока Ia 0.45 В/кА модуль 1, OUT3 1:1"));
    // The trailing blank in the needle is part of the match.
    QCOMPARE(lineWith(settings, QStringLiteral("Тип датчика тока ")), QStringLiteral("Тип датчика тока КР - дифференциирование"));
    // The summary: passed, failed and not assessed steps, and each test's result.
    QVERIFY2(lineWith(settings, QStringLiteral("МТЗ: срабатывание")).endsWith(QStringLiteral(" 2 0 0 Пройден")), qPrintable(settings));
    // The trailing numbers are passed, failed and not assessed steps; the one late step gives 0 1
    // 0.
    QVERIFY(lineWith(settings, QStringLiteral("МТЗ: медленно")).endsWith(QStringLiteral(" 0 1 0 Не пройден")));
    // A recording with records but no expectation adds to none of the three counts, and its result
    // only says that there are records.
    QVERIFY(lineWith(settings, QStringLiteral("Запись КЗ")).endsWith(QStringLiteral(" 0 0 0 Есть")));

    const QString passed = pages[2];
    QVERIFY(flat(passed).contains(QStringLiteral("Тест 1. МТЗ: срабатывание")));
    // Each step: its first record with the assessment and the verdict, the later ones below.
    QCOMPARE(lineWith(passed, QStringLiteral("нет изменения")), QStringLiteral("1 0.000 Вкл нет изменения Пройден ✓ нет изменения"));
    // The row joins the step's first record with the verdict on the whole step: a trip at 0.103 s
    // against 0.100 s is +3.0 ms, within +30 ms.
    QCOMPARE(lineWith(passed, QStringLiteral("+0.030 с")),
             QStringLiteral("2 0.000 Вкл Откл 0.100 −0.000 / +0.030 с Пройден ✓ +3.0 мс"));
    // A later record has a row without a step number, which is why the line starts with the time.
    QCOMPARE(lineWith(passed, QStringLiteral("0.103")), QStringLiteral("0.103 Откл"));
    QVERIFY(flat(passed).contains(QStringLiteral("Пройдено воздействий: 2; не пройдено: 0; не оценено: 0. Результат: Пройден.")));

    const QString failed = pages[3];
    QCOMPARE(lineWith(failed, QStringLiteral("гарм.")), QStringLiteral("гарм. 5 120 0 0 0 0 0 0 0 0 0 250"));
    // 0.300 s − 0.100 s = 200 ms, against the 30 ms allowed.
    QVERIFY(lineWith(failed, QStringLiteral("+0.030 с")).endsWith(QStringLiteral("Не пройден ✗ +200.0 мс")));
    QVERIFY(flat(failed).contains(QStringLiteral("Результат: Не пройден.")));

    const QString recording = pages[4];
    QCOMPARE(lineWith(recording, QStringLiteral("Файл")), QStringLiteral("Файл fault-recording.cfg"));
    QCOMPARE(lineWith(recording, QStringLiteral("Канал для Ia")), QStringLiteral("Канал для Ia IA"));
    QCOMPARE(lineWith(recording, QStringLiteral("0.599")), QStringLiteral("0.599 Откл"));
    QVERIFY(flat(recording).contains(QStringLiteral("Результат: Есть.")));
}

void TestProtocolReport::longTestSpansPagesWithHeaders()
{
    std::vector<ManualStep> steps;
    // Each step gets its own current, 400 to 479 A, so that a row can be recognised by its number
    // and current together.
    for (int i = 0; i < 80; ++i)
        steps.push_back(step(400 + i, ExpectedChange::NoChange, {{0.0f, false}}));
    Project project(QByteArray("Длинный"));
    project.tests.push_back(manualTest("Восемьдесят воздействий", steps));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    QCOMPARE(ReportFile::save(pdf, project, context()), RegularFile::WriteResult::Written);
    const QStringList pages = ReportText::pages(pdf);
    // Only a lower bound is asked of the page count; the footers below are checked against
    // whatever count came out.
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    QString all;
    for (int k = 0; k < pages.size(); ++k) {
        const QString page = flat(pages[k]);
        QVERIFY(page.startsWith(QStringLiteral("Протокол испытаний — Длинный")));
        QVERIFY2(page.endsWith(QStringLiteral("Страница %1 из %2").arg(k + 1).arg(pages.size())), qPrintable(page.right(60)));
        // The added blank separates the pages, so a row that ends one page can still be matched by
        // a pattern that ends in a blank.
        all += page + QLatin1Char(' ');
    }
    // Every step is there once in each table, no row is cut in two or shown twice, and the last
    // page ends the test.
    QCOMPARE(all.count(QStringLiteral("Пройден ✓ нет изменения")), 80);
    // Looks for number, current of A, currents of B and C, and phase of A: step 1 reads " 1 400
    // 400 400 0 ". The outer blanks keep a match from starting inside a longer number. A count of
    // 0 would mean a lost or split row, 2 a repeated one.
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
    // The escaped name above could stand beside a raw one elsewhere in the document, so the raw
    // form is ruled out too.
    QVERIFY(!html.contains(QStringLiteral("<Северная>")));
    // Verdicts in colour and in words.
    QVERIFY(html.contains(QStringLiteral("bgcolor=\"#c6efce\">Пройден ✓ +3.0 мс</td>")));
    QVERIFY(html.contains(QStringLiteral("bgcolor=\"#ffc7ce\">Не пройден ✗ +200.0 мс</td>")));
    // The settings after the first page, then each test.
    QCOMPARE(html.count(QStringLiteral("page-break-before: always")), 4);
}

void TestProtocolReport::benchTexts_data()
{
    QTest::addColumn<QString>("crate");
    QTest::addColumn<QString>("master");
    QTest::addColumn<QString>("slave");
    QTest::addColumn<bool>("simulated");
    QTest::addColumn<QString>("text");
    // The simulated flag wins over the serials: they are given here but don't appear in the text.
    QTest::newRow("simulated") << "SIM-CRATE-01" << "SIM-VMK70-01" << "" << true << "симулятор";
    QTest::newRow("two modules") << "C1" << "M1" << "M2" << false << "крейт C1, модули M1 (основной), M2 (дополнительный)";
    // With a single module the text uses the singular and leaves out the main and additional
    // roles.
    QTest::newRow("one module") << "C1" << "M1" << "" << false << "крейт C1, модуль M1";
    QTest::newRow("no module") << "C1" << "" << "" << false << "крейт C1 без модулей VMK70";
    // An empty crate serial means that no crate was found.
    QTest::newRow("nothing found") << "" << "" << "" << false << "крейт не найден";
}

void TestProtocolReport::benchTexts()
{
    QFETCH(QString, crate);
    QFETCH(QString, master);
    QFETCH(QString, slave);
    QFETCH(bool, simulated);
    QFETCH(QString, text);
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas into several macro arguments.
    QCOMPARE((BenchDescription{crate, master, slave, simulated}.text()), text);
}

void TestProtocolReport::fileFormatByExtension()
{
    // The extension is compared without regard to case.
    QCOMPARE(ReportFile::formatOf(QStringLiteral("a/b.PDF")), ReportFile::Format::Pdf);
    QCOMPARE(ReportFile::formatOf(QStringLiteral("b.html")), ReportFile::Format::Html);
    QCOMPARE(ReportFile::formatOf(QStringLiteral("b.htm")), ReportFile::Format::Html);
    // Only the last extension counts, so a .pdf in the middle of the name doesn't make the file a
    // PDF.
    QCOMPARE(ReportFile::formatOf(QStringLiteral("b.pdf.txt")), ReportFile::Format::Unknown);
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("report.txt"));
    // An unknown format is reported with the same result as a file that can't be opened, and
    // nothing is created on disk.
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
    // 12504 / 48000 = 0.2605 s is how long the step really played, much less than its 5 s limit.
    // The report takes the end of the step from this value, not from the trip at 0.103 s.
    fault.playedDuration = 12504 / 48000.0;
    // Starts with the contact already tripped, so its only record prints as "Откл". It isn't
    // marked to end on the contact, so its timeout is simply its duration.
    ManualStep deadTime = step(0, ExpectedChange::Unassessed, {{0.0f, true}});
    deadTime.timeout = 0.3f;
    // The copy brings along the trip at 0.103 s and the mark to end on the contact; only the
    // limit, the delay and the played time differ.
    ManualStep reclose = fault;
    reclose.timeout = 1.0f;
    // 0.103 + 0.95 = 1.053 s lies beyond the 1 s limit, so the step ends by time although its
    // contact did trip.
    reclose.triggerDelay = 0.95;
    reclose.playedDuration = 1.0;
    Project project(QByteArray("АПВ"));
    project.tests.push_back(manualTest("Двукратное отключение", {fault, deadTime, reclose}));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    QCOMPARE(ReportFile::save(pdf, project, context()), RegularFile::WriteResult::Written);
    const QStringList pages = ReportText::pages(pdf);
    QCOMPARE(pages.size(), 3);
    const QString page = pages[2];
    // The duration of a marked step is its limit.
    QVERIFY2(lineWith(page, QStringLiteral("2400")).endsWith(QStringLiteral("50 Ступенчатое до БК, не более 5")),
             qPrintable(page));
    // The delay after the contact is printed only where it is set: the first step's row has no "+"
    // part.
    QVERIFY(lineWith(page, QStringLiteral("до БК + 0.950")).endsWith(QStringLiteral("до БК + 0.950, не более 1")));
    QVERIFY(lineWith(page, QStringLiteral(" 0.3")).endsWith(QStringLiteral("50 Ступенчатое 0.3")));
    // Each marked step ends its records with how it ended; the dead time looks as any step.
    QCOMPARE(lineWith(page, QStringLiteral("по БК")), QStringLiteral("0.261 конец по БК"));
    // The played time equals the limit here, and the row names time as the cause; the first step,
    // at 0.261 s, names the contact.
    QCOMPARE(lineWith(page, QStringLiteral("по времени")), QStringLiteral("1.000 конец по времени"));
    QCOMPARE(lineWith(page, QStringLiteral("без оценки")), QStringLiteral("2 0.000 Откл без оценки"));
    // Two marked steps give two such rows; a third would mean that the dead time got one as well.
    QCOMPARE(page.count(QStringLiteral("конец")), 2);
}

// A reset 599.9975208 s into a 600-s step (sample 28799881): the report shows that time,
// 599.998, where its float, 599.9974976, would show 599.997.
void TestProtocolReport::longStepTimesComeFromTheSample()
{
    // Near 600 s neighbouring floats lie about 0.00006 s apart, enough to move a value across a
    // rounding edge of the third decimal.
    const qint64 reset = 28799881;
    // The third value of each record is its sample number. It is kept beside the float time, and
    // the report must work from it.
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
    // The angle brackets tie the match to the full text of a cell.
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
    // The setting is 1000 A ± 5 %, so 950 to 1050 A passes and 1010 A is inside.
    found.results.pickup = 1010;
    // Times in these records count from the start of the level at which the change came, not from
    // the start of the ramp: sample 6240 is 0.130 s.
    found.results.pickupRecords = {{0.0f, false, 0}, {sampleTime(6240), true, 6240}};
    found.results.dropOff = 950;
    // The drop-off starts from a tripped contact, so its first record is true and the change is
    // back to false.
    found.results.dropOffRecords = {{0.0f, true, 0}, {sampleTime(2160), false, 2160}};
    PickupSearch never = found;
    // The whole ramp, 500 to 800 A, stays below the lowest accepted pickup of 950 A.
    never.start = 500;
    never.end = 800;
    never.stepSize = 100;
    // The copied results must be cleared first, otherwise this search would still report the
    // pickup of 1010 A.
    never.results = SearchResults();
    // The last level together with the ended ramp is what the printed reason rests on: no trip up
    // to the final value of 800 A.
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
    QCOMPARE(pages.size(), 4);
    // The conclusion counts the searches with the other tests.
    QVERIFY2(flat(pages[0]).contains(QStringLiteral("Не пройдены: 2 «Не дотянули». Пройдено 1 из 2.")), qPrintable(flat(pages[0])));
    const QString passed = pages[2];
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
    const QString failed = pages[3];
    // The match is case-sensitive, so the lower-case word in the reason's row can't be taken for
    // this one.
    QCOMPARE(lineWith(failed, QStringLiteral("Срабатывание")), QStringLiteral("Срабатывание не найдено"));
    QCOMPARE(lineWith(failed, QStringLiteral("Причина")),
             QStringLiteral("Причина Нет срабатывания до конечного значения 800 А"));
    QVERIFY(flat(failed).contains(QStringLiteral("Результат: Не пройден.")));
}

// A standard-inverse stage's characteristic: a point 1.003 s at 2× (its time 0.1 × 0.14 /
// (2^0.02 − 1) = 1.00290 s), one 1.100 s at 3× (0.6302 s: 470 ms late, beyond 40 ms), one not played.
void TestProtocolReport::timeCharacteristicPoints()
{
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.name = QStringLiteral("МТЗ-2");
    stage.curve = TimeCurve::IecNormalInverse;
    stage.tms = 0.1;
    TimeCharacteristic timed = TimeCharacteristic::forStage(stage);
    // The points are multiples of the stage's pickup: at the 1000 A used here the report shows
    // them as 2000, 3000 and 5000 A.
    timed.points = {2, 3, 5};
    TimePointResult first;
    first.played = true;
    first.records = {{0.0f, false, 0}, {sampleTime(48144), true, 48144}};
    TimePointResult second;
    second.played = true;
    second.records = {{0.0f, false, 0}, {sampleTime(52800), true, 52800}};
    // Results go with the points by position. The third is left as constructed, which marks a
    // point that was not played.
    timed.results = {first, second, TimePointResult()};
    Project project(QByteArray("ВТХ"));
    Test test(QByteArray("ВТХ МТЗ-2"));
    test.setTimeCharacteristic(timed);
    project.tests = {test};

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    QCOMPARE(ReportFile::save(pdf, project, context()), RegularFile::WriteResult::Written);
    const QStringList pages = ReportText::pages(pdf);
    QCOMPARE(pages.size(), 3);
    const QString page = pages[2];
    QVERIFY2(flat(page).contains(QStringLiteral("Режим: Времятоковая характеристика")), qPrintable(page));
    QCOMPARE(lineWith(page, QStringLiteral("TMS")), QStringLiteral("Характеристика МЭК нормально инверсная, TMS 0.1"));
    QCOMPARE(lineWith(page, QStringLiteral("Допуск по")), QStringLiteral("Допуск по времени 5 %, не менее 40 мс"));
    // 48144 samples: 1.0030 s, 0.1 ms late within 50.1 ms; 52800: 1.1000 s.
    QCOMPARE(lineWith(page, QStringLiteral("2000")), QStringLiteral("1 2000 2 1.0030 1.0029 0.1 50.1 пройдена"));
    // 1.1000 − 0.6302 s is 469.8 ms late. 5 % of 0.6302 s would be 31.5 ms, so the 40 ms minimum
    // is the tolerance shown. At the point before, 5 % of 1.0029 s gives 50.1 ms and the
    // percentage decides.
    QCOMPARE(lineWith(page, QStringLiteral("3000")), QStringLiteral("2 3000 3 1.1000 0.6302 469.8 40.0 не пройдена"));
    // A point without a result still shows its expected time, 0.1 × 0.14 / (5^0.02 − 1) = 0.4280
    // s.
    QCOMPARE(lineWith(page, QStringLiteral("5000")), QStringLiteral("3 5000 5 0.4280 нет результата"));
    QVERIFY(flat(page).contains(QStringLiteral("Результат: Не пройден.")));
}

void TestProtocolReport::firstPageHandsTheTestObjectOver()
{
    Project project = threeTests();
    // One coefficient differs from its neighbours, so a report that printed one value for all
    // three phases would be noticed.
    project.settings.multPhaseCurrentB = 0.5f;
    TestObject object;
    object.device = {QStringLiteral("Сириус-2"), QStringLiteral("терминал линии"), QStringLiteral("SN-778"),
                     QStringLiteral("ПС «Северная»"), QStringLiteral("Ф-7"), QString()};
    object.nominalCurrent = 600.0;
    object.nominalVoltage = 10.5;
    object.operatorName = QStringLiteral("Петров П. П.");
    // One day before the context's date, so the checks below can tell which of the two is printed.
    object.testDate = QDate(2024, 3, 4);
    ProtectionStage first = ProtectionStage::defaults(StageKind::Overcurrent);
    first.name = QStringLiteral("МТЗ-1");
    first.pickup = 1200.0;
    first.timeSeconds = 0.3;
    ProtectionStage second = ProtectionStage::defaults(StageKind::Overcurrent);
    second.name = QStringLiteral("МТЗ-2");
    second.pickup = 720.0;
    second.curve = TimeCurve::IecVeryInverse;
    second.tms = 0.15;
    // Unlike the other two stages, this one has its own tolerances: 2.5 % for the pickup, 7.5 %
    // for the time and at least 25 ms.
    second.tolerance = {2.5, 7.5, 25.0};
    ProtectionStage under = ProtectionStage::defaults(StageKind::Undervoltage);
    under.name = QStringLiteral("ЗМН");
    under.pickup = 4.2;
    object.stages = {first, second, under};
    project.testObject = object;

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("handover.pdf"));
    QCOMPARE(ReportFile::save(pdf, project, context()), RegularFile::WriteResult::Written);
    const QStringList pages = ReportText::pages(pdf);
    // The test object adds to the first page but no page of its own: the count is the same as
    // without it.
    QCOMPARE(pages.size(), 5);
    const QString page = pages[0];
    const QString text = flat(page);
    QVERIFY2(text.contains(QStringLiteral("Объект испытаний Устройство Сириус-2 Тип терминал линии")), qPrintable(text));
    QCOMPARE(lineWith(page, QStringLiteral("SN-778")), QStringLiteral("Заводской номер SN-778 Подстанция ПС «Северная»"));
    QCOMPARE(lineWith(page, QStringLiteral("Ф-7")), QStringLiteral("Присоединение Ф-7 Номинальные величины 50 Гц; 600 А; 10.5 кВ (линейное)"));
    // Every stage with its settings and tolerances, on the line that starts its row.
    QCOMPARE(lineWith(page, QStringLiteral("1200 А")),
             QStringLiteral("1 МТЗ-1 I> Ia, Ib, Ic 1200 А независимая 0.3 с 0.95 0.02 ±5 % ±5 %, ≥ 40 мс"));
    // An inverse stage shows its curve and TMS where the first stage shows a fixed time.
    // lineWith() returns one printed line, so the curve's name is matched only as far as it stands
    // on that line.
    QCOMPARE(lineWith(page, QStringLiteral("720 А")),
             QStringLiteral("2 МТЗ-2 I> Ia, Ib, Ic 720 А МЭК сильно TMS 0.15 0.95 0.02 ±2.5 % ±7.5 %, ≥ 25 мс"));
    QVERIFY(lineWith(page, QStringLiteral("4.2 кВ")).startsWith(QStringLiteral("3 ЗМН U< ")));
    // The undervoltage stage has a return ratio above one, 1.05 against 0.95 for the overcurrent
    // stages, as its voltage must rise above the pickup to reset.
    QVERIFY(lineWith(page, QStringLiteral("4.2 кВ")).endsWith(QStringLiteral("1.05 0.02 ±5 % ±5 %, ≥ 40 мс")));
    // The sensors' coefficients as set, each output's own.
    QCOMPARE(lineWith(page, QStringLiteral("6.67")), QStringLiteral("0.45 0.5 0.45 6.67 22.6 22.6 22.6 22.6 22.6 22.6"));
    QCOMPARE(lineWith(page, QStringLiteral("SIM-CRATE-01")),
             QStringLiteral("SIM-CRATE-01 SIM-VMK70-01 SIM-VMK70-02 имитатор крейта"));
    // The day of the tests is the object's, not the day the report was made; the operator signs.
    QCOMPARE(lineWith(page, QStringLiteral("Дата испытаний")), QStringLiteral("Дата испытаний 04.03.2024"));
    QCOMPARE(lineWith(page, QStringLiteral("Испытания провёл")),
             QStringLiteral("Испытания провёл Петров П. П. подпись ____________________ дата 04.03.2024"));
    QVERIFY(lineWith(page, QStringLiteral("Проверил")).startsWith(QStringLiteral("Проверил ____")));
    QVERIFY(text.contains(QStringLiteral("Заключение Не пройдены: 2 «МТЗ: медленно».")));
    QVERIFY(text.endsWith(QStringLiteral("Страница 1 из 5")));
}

void TestProtocolReport::recordingAssessedAsAStep()
{
    // The recorded trip at 0.599 s, expected at 0.600 s −10/+0 ms: 1 ms early, inside.
    Project project = threeTests();
    // A reference into the project, so the expectation set below changes the test that is saved.
    // The recording is the third test of threeTests().
    ComtradeSignal& recording = *project.tests[2].comtrade();
    recording.expectedChange = ExpectedChange::Trip;
    recording.expectedTime = 0.6;
    // The plus tolerance stays at its default, printed as +0.000, so the window is 0.590 to 0.600
    // s.
    recording.toleranceMinus = 0.01;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("recording.pdf"));
    QCOMPARE(ReportFile::save(pdf, project, context()), RegularFile::WriteResult::Written);
    const QStringList pages = ReportText::pages(pdf);
    QCOMPARE(pages.size(), 5);
    // The tolerance is printed with a typographic minus and the deviation with a plain hyphen; the
    // needle must use the former.
    QCOMPARE(lineWith(pages[4], QStringLiteral("−0.010")), QStringLiteral("Откл 0.600 −0.010 / +0.000 с Пройден ✓ -1.0 мс"));
    QVERIFY(flat(pages[4]).contains(QStringLiteral("Пройдено воздействий: 1; не пройдено: 0; не оценено: 0. Результат: Пройден.")));
    // The same recording without an expectation reads 0 0 0; with one it counts as a single passed
    // step.
    QVERIFY(lineWith(pages[1], QStringLiteral("Запись КЗ")).endsWith(QStringLiteral(" 1 0 0 Пройден")));
    // The conclusion counts it with the tests that passed.
    QVERIFY(flat(pages[0]).contains(QStringLiteral("Не пройдены: 2 «МТЗ: медленно». Пройдено 2 из 3.")));
}

void TestProtocolReport::conclusionOfTheWholeProject_data()
{
    QTest::addColumn<QStringList>("tests"); // "pass", "fail", "none" (no results), "stopped"
    QTest::addColumn<int>("overall");
    QTest::addColumn<QString>("text");
    using O = ReportConclusion::Overall;
    QTest::newRow("every test passed") << QStringList{"pass", "pass"} << int(O::Passed)
                                       << "Все испытания пройдены (2 из 2).";
    QTest::newRow("one failed") << QStringList{"pass", "fail"} << int(O::Failed)
                                << "Не пройдены: 2 «t2». Пройдено 1 из 2.";
    QTest::newRow("one without results") << QStringList{"none", "pass"} << int(O::NotAssessed)
                                         << "Без оценки: 1 «t1». Пройдено 1 из 2.";
    // The step's trip is in time, but a run that was stopped counts as not assessed rather than
    // passed.
    QTest::newRow("a stopped run is no pass") << QStringList{"stopped"} << int(O::NotAssessed)
                                              << "Без оценки: 1 «t1». Пройдено 0 из 1.";
    // A failure outweighs a missing assessment in the overall result, while the text still lists
    // both groups. The number before each name is the test's place in the project.
    QTest::newRow("failed and not assessed") << QStringList{"fail", "none", "pass"} << int(O::Failed)
                                             << "Не пройдены: 1 «t1». Без оценки: 2 «t2». Пройдено 1 из 3.";
    // An empty project must not count as passed just because nothing in it failed.
    QTest::newRow("no tests") << QStringList{} << int(O::NotAssessed) << "Испытания не проводились: в проекте нет тестов.";
}

void TestProtocolReport::conclusionOfTheWholeProject()
{
    QFETCH(QStringList, tests);
    QFETCH(int, overall);
    QFETCH(QString, text);
    Project project;
    for (int i = 0; i < tests.size(); ++i) {
        const QString& kind = tests[i];
        const QByteArray name = "t" + QByteArray::number(i + 1);
        if (kind == QLatin1String("none")) {
            // A step without a single record stands for a test that has no results yet.
            project.tests.push_back(manualTest(name, {step(2400, ExpectedChange::Trip, {})}));
            continue;
        }
        // The trip 103 ms in passes 0.100 s +30 ms; 300 ms fails.
        const int sample = kind == QLatin1String("fail") ? 14400 : 4944;
        Test test = manualTest(name, {step(2400, ExpectedChange::Trip, {{0.0f, false}, {sampleTime(sample), true}})});
        // Marked after the step and its records are in place, so that only the mark sets this test
        // apart from a passed one.
        if (kind == QLatin1String("stopped"))
            test.markInterrupted(0);
        project.tests.push_back(test);
    }
    const ReportConclusion conclusion = ReportConclusion::of(project);
    // Compared as int, the type in which the data table holds the enum's values.
    QCOMPARE(int(conclusion.overall), overall);
    // The text needs the project again, because it names the tests that failed or were not
    // assessed.
    QCOMPARE(conclusion.text(project), text);
}

QTEST_MAIN(TestProtocolReport)
#include "tst_protocolreport.moc"
