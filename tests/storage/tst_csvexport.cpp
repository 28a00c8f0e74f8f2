/*
 * Checks the CSV export byte for byte against files kept in the source tree, along with its date
 * line, the file name it proposes and its saving to disk. The helper functions build small
 * projects in memory, and a data table pairs each with its expected file; encode must reproduce
 * that file exactly. The date line is passed in as a constant, so the expected bytes depend on
 * neither the clock nor the machine's locale. Changing a helper's numbers or names therefore means
 * changing its expected file as well.
 */
#include "storage/csvexport.h"
#include "tests/storage/filebytes.h"
#include "tests/storage/sampleproject.h"
#include "tests/common/pickupsearches.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

// Lets a whole project be a column of a test table: addColumn and QFETCH carry values by their
// registered metatype.
Q_DECLARE_METATYPE(Project)

namespace {

// The locale's long form of 8 June 2023, 14:30:05 UTC in Russian, less the weekday.
const QString kDateLine = QStringLiteral("8 июня 2023 г. 14:30:05 UTC");

// The path is built on the source directory set at compile time, so the test finds its files from
// whatever directory it is started in.
QString expectedFile(const QString& name)
{
    return QStringLiteral(RELVEX_SOURCE_DIR "/tests/storage/csv/") + name;
}

// Steps are added in the order given; the index passed to markInterrupted counts in that order,
// from 0.
Test manualTest(const QByteArray& name, const std::vector<ManualStep>& steps)
{
    Test test(name);
    for (const ManualStep& step : steps)
        test.addStep(step);
    return test;
}

// The signal has results of its own, a change at 0.25 s, so an exporter that failed to skip
// COMTRADE tests would show it in the bytes.
Test comtradeTest(const QByteArray& name)
{
    ComtradeSignal signal;
    signal.fileName = "record.cfg";
    signal.addBlockState({0.0f, false});
    signal.addBlockState({0.25f, true});
    Test test(name);
    test.setComtrade(signal);
    return test;
}

// Neither test has a step to write, one being a recording and the other empty, so what remains to
// export is the settings.
Project comtradeOnly()
{
    Project project("Подстанция");
    project.tests.push_back(comtradeTest("Запись КЗ"));
    project.tests.push_back(Test("Пустой"));
    return project;
}

// Two steps around a skipped COMTRADE test: results 0, 0.1234 and 1.5 s and voltages of
// 10500 V in the first, no results and a smooth change in the second.
Project stepResults()
{
    // The numbers exercise the conversions: 10500 V is written as 10.5 kV, and the result time
    // 0.1234 s as 0.123. The second step has no block states, so its result fields stay empty.
    ManualStep first;
    first.currentARms = 100;
    first.currentBRms = 200;
    first.currentCRms = 300;
    first.currentBPhase = -120;
    first.currentCPhase = 120;
    first.voltageARms = 10500;
    first.voltageBRms = 10500;
    first.voltageCRms = 10500;
    first.voltageBPhase = -120;
    first.voltageCPhase = 120;
    first.currentNullRms = 1.5f;
    first.currentNullPhase = 90;
    first.timeout = 1.5f;
    first.addBlockState({0.0f, false});
    first.addBlockState({0.1234f, true});
    first.addBlockState({1.5f, false});

    ManualStep second;
    second.voltageARms = 6300;
    second.frequency = 49.5f;
    second.isInterpolated = true;
    second.timeout = 0.25f;

    Project project("Подстанция");
    project.settings.multPhaseCurrentA = 0.5f;
    // The recording comes first, so the test shows that skipping it leaves no gap before the
    // manual test that follows.
    project.tests.push_back(comtradeTest("Запись"));
    project.tests.push_back(manualTest("Проверка МТЗ", {first, second}));
    return project;
}

Project commaName()
{
    Project project;
    project.tests.push_back(manualTest("КЗ, фаза A", {ManualStep()}));
    return project;
}

// Harmonics are labelled by position; their frequency comes from their own order.
Project harmonicOrder()
{
    // The fifth harmonic is added before the third on purpose. Being first it is labelled H2,
    // while its frequency is still five times that of the step.
    Harmonic fifth;
    fifth.h = 5;
    fifth.currentARms = 10;
    fifth.voltageARms = 1200;
    fifth.currentNullRms = 0.25f;
    Harmonic third;
    third.h = 3;
    third.currentBRms = 7;
    ManualStep step;
    step.addHarmonic(fifth);
    step.addHarmonic(third);

    Project project;
    project.tests.push_back(manualTest("Гармоники", {step}));
    return project;
}

Project sensorWithoutText()
{
    Project project;
    project.settings.sensorTypePhaseCurrent = CtPhaseInverted; // the zero-sequence sensor's only
    // The phase current and zero-sequence sensors share one code, which has a text only for the
    // latter, so the text has to be looked up by channel as well as by code. The 5 here has no
    // text either.
    project.settings.sensorTypePhaseVoltage = 5;
    project.settings.sensorTypeNullCurrent = CtPhaseInverted;
    project.settings.multPhaseVoltageB = 0.1f;
    project.settings.multNullCurrent = 12.5f;
    return project;
}

Project quotedName()
{
    Project project;
    // Double quotes and line breaks are what CSV can hold only in a quoted field, with inner
    // quotes doubled. Without that the first name would lose its quotes and the second would split
    // its row in two.
    project.tests.push_back(manualTest("\"Ступень 1\" с выдержкой", {ManualStep()}));
    project.tests.push_back(manualTest("Линия\nВЛ-110", {ManualStep()}));
    return project;
}

// A run stopped in the second of three steps: the first has its results, the second what was
// read of it, the third none. A second test was stopped in a step that has since been removed:
// it marks no step.
Project interrupted()
{
    ManualStep first;
    first.currentARms = 400;
    first.addBlockState({0.0f, false});
    first.addBlockState({0.103f, true});
    ManualStep second;
    second.currentARms = 2000;
    second.timeout = 30.0f;
    second.addBlockState({0.0f, true});
    Test stopped = manualTest("Останов на втором воздействии", {first, second, ManualStep()});
    // The index counts from 0, so 1 marks the second step, the one with a single record.
    stopped.markInterrupted(1);

    ManualStep kept;
    kept.currentARms = 400;
    Test stepGone = manualTest("Прерван, шаг удалён", {kept});
    // No step has index -1: the test counts as interrupted, yet the row of its remaining step must
    // stay unmarked.
    stepGone.markInterrupted(-1);

    Project project;
    // The list copies both tests, so their marks have to be set before this line.
    project.tests = {stopped, stepGone};
    return project;
}

// Every kind of verdict: passes early, on time, late; failures late and without a change; a step
// not assessed and a step not played. Trips at samples 4944, 4656, 4849 and 14400 of 48 kHz.
Project assessedSteps()
{
    // Expected times are 0.05 s for a reset and 0.1 s for the other kinds, with 30 ms allowed
    // late. How much is allowed early differs by step, so it is a parameter.
    const auto step = [](ExpectedChange change, double minus, std::vector<BlockState> records) {
        ManualStep s;
        s.currentARms = 2000;
        s.expectedChange = change;
        s.expectedTime = change == ExpectedChange::Reset ? 0.05 : 0.1;
        s.toleranceMinus = minus;
        s.tolerancePlus = 0.03;
        for (const BlockState& record : records)
            s.addBlockState(record);
        return s;
    };
    // Dividing by 48000.0 keeps the fraction; with integers 4944 / 48000 would be 0. The result is
    // then narrowed to float, as the records store it, so the deviations have to come out right
    // from a rounded time.
    const auto trip = [](int sample) {
        return std::vector<BlockState>{{0.0f, false}, {float(sample / 48000.0), true}};
    };
    Project project;
    // Against 0.1 s, sample 4944 is 0.103 s, 3 ms late and within 30; 4656 is 0.097 s, 3 ms early
    // and within 10; 14400 is 0.3 s, 200 ms late, a failure. The reset step fails because its
    // contact stays as it began. The first and last steps both expect no change, but a single
    // record means played and unchanged, while an empty list means not played and so no verdict.
    project.tests.push_back(manualTest("Оценка МТЗ", {
        step(ExpectedChange::NoChange, 0, {{0.0f, false}}),
        step(ExpectedChange::Trip, 0, trip(4944)),
        step(ExpectedChange::Trip, 0.01, trip(4656)),
        step(ExpectedChange::Trip, 0, trip(4849)),
        step(ExpectedChange::Trip, 0, trip(14400)),
        step(ExpectedChange::Reset, 0, {{0.0f, true}}),
        step(ExpectedChange::Unassessed, 0, trip(4944)),
        step(ExpectedChange::NoChange, 0, {}),
    }));
    return project;
}

// An auto-reclose: a fault that ended 0.2605 s in on its trip at sample 4944, the dead time, a
// reclose whose delay of 0.95 s after the trip outlasts its 1-s limit, and a marked step that
// has not been played.
Project contactEnds()
{
    // The played length is given in samples of 48 kHz: 12504 is 0.2605 s and 48000 is 1 s. The
    // trip is at 0.103 s in both faults, so with a delay of 0.95 s the second would end at 1.053
    // s, past its limit of 1 s, and is reported as ended by time.
    const auto fault = [](float limit, double delay, qint64 played) {
        ManualStep s;
        s.currentARms = 2000;
        s.timeout = limit;
        s.expectedChange = ExpectedChange::Trip;
        s.expectedTime = 0.1;
        s.tolerancePlus = 0.03;
        s.endOnContact = true;
        s.triggerDelay = delay;
        s.addBlockState({0.0f, false});
        s.addBlockState({float(4944 / 48000.0), true});
        s.playedDuration = double(played) / 48000.0;
        return s;
    };
    // Does not end on the contact, so its row goes without the two last fields even though other
    // steps of the test have them.
    ManualStep deadTime;
    deadTime.timeout = 0.3f;
    deadTime.addBlockState({0.0f, true});
    // Ends on the contact but has no records and no played length, so both last fields are there
    // and empty.
    ManualStep notPlayed;
    notPlayed.expectedChange = ExpectedChange::Reset;
    notPlayed.endOnContact = true;
    Project project;
    project.tests.push_back(manualTest("АПВ", {fault(5.0f, 0.0, 12504), deadTime, fault(1.0f, 0.95, 48000), notPlayed}));
    return project;
}

// An overcurrent search that found its pickup and drop-off, and an undervoltage search in pulses
// that never tripped down to its end value.
Project searches()
{
    // The drop-off ratio is worked out from the two levels: 950 / 1010 = 0.940594. The last number
    // of each record is its sample at 48 kHz, so 0.1234 s goes with 5923. The drop-off records
    // begin with the contact operated and end with its release.
    PickupSearch overcurrent = overcurrentSearch();
    overcurrent.holdSeconds = 0.4;
    overcurrent.results.pickup = 1010;
    overcurrent.results.pickupRecords = {{0.0f, false, 0}, {0.1234f, true, 5923}};
    overcurrent.results.dropOff = 950;
    overcurrent.results.dropOffRecords = {{0.0f, true, 0}, {0.0456f, false, 2189}};
    PickupSearch undervoltage;
    undervoltage.ramped = {OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC};
    undervoltage.start = 22000;
    undervoltage.end = 18000;
    undervoltage.stepSize = 200;
    undervoltage.holdSeconds = 0.3;
    undervoltage.pulse = true;
    undervoltage.prefaultSeconds = 0.2;
    undervoltage.expectedPickup = 20000;
    undervoltage.pickupTolerancePercent = 5;
    // The ramp runs downwards, from 22000 to 18000. A last level equal to the end value, an ended
    // ramp and no pickup together make the search a failure whose reason names that end value.
    undervoltage.results.lastRampLevel = 18000;
    undervoltage.results.rampEnded = true;
    Project project("Подстанция");
    Test first("Поиск МТЗ");
    first.setSearch(overcurrent);
    Test second("Поиск ЗМН");
    second.setSearch(undervoltage);
    project.tests = {first, second};
    return project;
}

// A definite-time stage's characteristic: a point that tripped 12.5 ms late (within 40 ms), one
// that never tripped, one not played.
Project timeCharacteristic()
{
    // The stage gets its name and time before the characteristic is built from it. Sample 15000 is
    // 0.3125 s, 12.5 ms after the 0.3 s set here.
    ProtectionStage stage = ProtectionStage::defaults(StageKind::Overcurrent);
    stage.name = QStringLiteral("МТЗ-1");
    stage.timeSeconds = 0.3;
    TimeCharacteristic timed = TimeCharacteristic::forStage(stage);
    timed.points = {2, 3, 5};
    TimePointResult tripped;
    tripped.played = true;
    tripped.records = {{0.0f, false, 0}, {0.3125f, true, 15000}};
    TimePointResult quiet;
    quiet.played = true;
    quiet.records = {{0.0f, false, 0}};
    // Results pair with points by index, so the two lists must keep the same length and order. The
    // quiet point has a first record and no trip; the last is left as constructed, which stands
    // for not played.
    timed.results = {tripped, quiet, TimePointResult()};
    Project project("Подстанция");
    Test test("ВТХ МТЗ");
    test.setTimeCharacteristic(timed);
    project.tests = {test};
    return project;
}

} // namespace

// Qt Test runs the slots in the order declared and calls a slot once per row of the _data slot of
// the same name; saveWritesTheBytes has no table and runs once.
class TestCsvExport : public QObject {
    Q_OBJECT

private slots:
    void fileBytes_data();
    void fileBytes();
    void dateLine_data();
    void dateLine();
    void proposedFileName_data();
    void proposedFileName();
    void saveWritesTheBytes();
    void failedSaveLeavesNoFile_data();
    void failedSaveLeavesNoFile();
};

void TestCsvExport::fileBytes_data()
{
    QTest::addColumn<Project>("project");
    QTest::addColumn<QString>("expected");

    QTest::newRow("COMTRADE and empty tests only: the settings") << comtradeOnly() << "comtrade_only.csv";
    QTest::newRow("step results, kilovolts, header per step") << stepResults() << "step_results.csv";
    QTest::newRow("name with a comma") << commaName() << "comma_name.csv";
    QTest::newRow("harmonic of order 5 first") << harmonicOrder() << "harmonic_order.csv";
    QTest::newRow("sensor codes without a text") << sensorWithoutText() << "sensor_without_text.csv";
    QTest::newRow("names with double quotes and line breaks") << quotedName() << "quoted_name.csv";
    QTest::newRow("six significant digits, times rounded to three decimals")
        << SampleProject::csvDigits() << "six_digits.csv";
    QTest::newRow("run stopped in a step: marked in a last field") << interrupted() << "interrupted.csv";
    QTest::newRow("verdicts and deviations in milliseconds") << assessedSteps() << "step_verdicts.csv";
    QTest::newRow("steps that end on the contact: how and when, in two last fields")
        << contactEnds() << "contact_ends.csv";
    QTest::newRow("pickup searches: a row of what each found") << searches() << "pickup_search.csv";
    QTest::newRow("time characteristic: the stage, then a row per point")
        << timeCharacteristic() << "time_characteristic.csv";
}

void TestCsvExport::fileBytes()
{
    QFETCH(Project, project);
    QFETCH(QString, expected);
    const QByteArray bytes = FileBytes::read(expectedFile(expected));
    // An empty expected file fails here under its own name, rather than as a puzzling difference
    // in bytes.
    QVERIFY2(!bytes.isEmpty(), qPrintable(expected));
    // Comparing bytes rather than text also pins the encoding, the separators and the line
    // endings.
    QCOMPARE(CsvExport::encode(project, kDateLine), bytes);
}

// In en_US the long form is "Thursday, June 8, 2023 2:30:05 PM UTC", whose last comma stands
// before the year, so the day and month go along with the weekday.
void TestCsvExport::dateLine_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("line");

    // Everything up to the last comma goes, and only the one blank after it.
    QTest::newRow("en_US: weekday and day") << QLocale(QStringLiteral("en_US")) << "2023 2:30:05 PM UTC";
    QTest::newRow("ru_RU: weekday") << QLocale(QStringLiteral("ru_RU")) << "8 июня 2023 г. 14:30:05 UTC";
    QTest::newRow("C") << QLocale::c() << "8 June 2023 14:30:05 UTC";
    QTest::newRow("ja_JP: no comma, all kept") << QLocale(QStringLiteral("ja_JP"))
                                               << "2023年6月8日木曜日 14時30分05秒 UTC";
}

void TestCsvExport::dateLine()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, line);
    // Given in UTC, so the hour and the zone's name do not follow the machine's time zone.
    const QDateTime when(QDate(2023, 6, 8), QTime(14, 30, 5), Qt::UTC);
    QCOMPARE(CsvExport::dateLine(when, locale), line);
}

void TestCsvExport::proposedFileName_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("leading zeros") << QDate(2023, 6, 8) << QByteArray("name") << "080623-name.csv";
    // The date is written as day, month and two digits of the year, so 2109 gives 09.
    QTest::newRow("two-digit year") << QDate(2109, 12, 31) << QByteArray("Новый проект")
                                    << "311209-Новый проект.csv";
    QTest::newRow("year 2000") << QDate(2000, 1, 1) << QByteArray("p") << "010100-p.csv";
    // Each slash or backslash becomes an underscore, so the name cannot lead into another
    // directory; the dots between them are kept.
    QTest::newRow("path separators stay in the name") << QDate(2023, 6, 8)
                                                      << QByteArray("ПС 110/10 кВ\\../x")
                                                      << "080623-ПС 110_10 кВ_.._x.csv";
    // Filling a pattern with chained arg() calls would take a %1 or %2 brought in by the name for
    // a place still to be filled.
    QTest::newRow("placeholders in the name are text") << QDate(2023, 6, 8) << QByteArray("%1%2")
                                                       << "080623-%1%2.csv";
}

void TestCsvExport::proposedFileName()
{
    QFETCH(QDate, date);
    QFETCH(QByteArray, name);
    QFETCH(QString, fileName);
    QCOMPARE(CsvExport::proposedFileName(date, name), fileName);
}

void TestCsvExport::saveWritesTheBytes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("export.csv"));
    // A long earlier file is there first: a save that did not cut it off would leave a tail of x
    // after the export.
    QVERIFY(FileBytes::write(fileName, QByteArray(100000, 'x')));
    const Project project = stepResults();
    QCOMPARE(CsvExport::save(project, kDateLine, fileName), RegularFile::WriteResult::Written);
    QCOMPARE(FileBytes::read(fileName), CsvExport::encode(project, kDateLine));
}

void TestCsvExport::failedSaveLeavesNoFile_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("missing directory") << "missing/export.csv";
    QTest::newRow("a directory") << "folder";
}

void TestCsvExport::failedSaveLeavesNoFile()
{
    QFETCH(QString, relativePath);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Made for both rows, so that the final listing is the same whichever path is tried.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString fileName = dir.filePath(relativePath);
    QCOMPARE(CsvExport::save(stepResults(), kDateLine, fileName), RegularFile::WriteResult::CannotOpen);
    // Asks for a regular file rather than for existence, because in the second row the path does
    // exist, as a directory.
    QVERIFY(!QFileInfo(fileName).isFile());
    // Hidden entries are listed too, so a temporary file left behind would show, as would a
    // "missing" directory created on the way.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("folder")});
}

QTEST_GUILESS_MAIN(TestCsvExport)
#include "tst_csvexport.moc"
