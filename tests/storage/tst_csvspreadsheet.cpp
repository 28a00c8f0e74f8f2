#include "storage/projectcipher.h"
#include "storage/projectfile.h"
#include "tests/common/clirun.h"
#include "tests/storage/flatodssheet.h"
#include "tests/storage/sampleproject.h"

#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// The CSV export as users see it: LibreOffice opens the files the way docs/cli-export-csv.md
// tells them to, and each cell must hold what the format gives it. The expected cells come from
// that document and from the exports written by hand in tests/storage/csv; one file is made by
// relvex-cli from a project, so that the exporter itself is read back too.

namespace {

// As docs/cli-export-csv.md gives them: comma, double quote, Windows-1251, from the first line,
// English (USA) as the language the numbers are written in.
const QString kFilter = QStringLiteral("CSV:44,34,34,1,,1033");

// Our users' locale, whose decimal separator is a comma. The export writes a decimal point
// whatever the locale; the filter's language, not the locale, must make "10.5" a number.
const QString kUsersLocale = QStringLiteral("ru_RU.UTF-8");

// Several files in one run of LibreOffice: its start takes most of the time.
constexpr int kConversionTimeoutMs = 240000;

const QStringList kFixtures = {QStringLiteral("step_results"), QStringLiteral("contact_ends"),
                               QStringLiteral("interrupted"), QStringLiteral("quoted_name"),
                               QStringLiteral("pickup_search")};
const QString kExported = QStringLiteral("exported");

constexpr quint64 kKey = 0x0123456789ABCDEFULL;
const QString kKeyArgument = QStringLiteral("0x0123456789ABCDEF");

struct Conversion {
    bool finished = false;
    QString output;
};

// Headless, with a profile of its own, so that a LibreOffice the user has open is neither used
// nor disturbed.
Conversion convertToFlatOds(const QString& soffice, const QStringList& csvFiles, const QString& dir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), kUsersLocale);
    environment.insert(QStringLiteral("LANG"), kUsersLocale);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString profile = QUrl::fromLocalFile(dir + QStringLiteral("/profile")).toString();
    process.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=") + profile,
                                       QStringLiteral("--headless"), QStringLiteral("--norestore"),
                                       QStringLiteral("--infilter=") + kFilter,
                                       QStringLiteral("--convert-to"), QStringLiteral("fods"),
                                       QStringLiteral("--outdir"), dir}
                               + csvFiles);
    Conversion conversion;
    conversion.finished = process.waitForFinished(kConversionTimeoutMs)
        && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    conversion.output = QString::fromLocal8Bit(process.readAll());
    return conversion;
}

// Rows of the table below: the cell as a user addresses it, and what it must hold.
void number(const QString& file, const char* cell, double value)
{
    QTest::addRow("%s %s", qPrintable(file), cell)
        << file << QString::fromLatin1(cell) << QStringLiteral("float") << value << QStringList();
}

void text(const QString& file, const char* cell, const QStringList& lines)
{
    QTest::addRow("%s %s", qPrintable(file), cell)
        << file << QString::fromLatin1(cell) << QStringLiteral("string") << 0.0 << lines;
}

void empty(const QString& file, const char* cell)
{
    QTest::addRow("%s %s", qPrintable(file), cell)
        << file << QString::fromLatin1(cell) << QString() << 0.0 << QStringList();
}

} // namespace

class TestCsvSpreadsheet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cellsAsTheSpreadsheetReadsThem_data();
    void cellsAsTheSpreadsheetReadsThem();

private:
    QTemporaryDir mDir;
    QHash<QString, FlatOdsSheet> mSheets;
};

void TestCsvSpreadsheet::initTestCase()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed, so no spreadsheet reads the CSV export: "
              "install libreoffice-calc-nogui (scripts/deps.sh does)");
    QVERIFY(mDir.isValid());

    const QString project = mDir.filePath(QStringLiteral("project.prj"));
    QCOMPARE(ProjectFile::save(SampleProject::csvDigits(), ProjectCipher(kKey), project),
             ProjectFile::SaveResult::Saved);
    const QString exported = mDir.filePath(kExported + QStringLiteral(".csv"));
    const CliRun run = runCli({QStringLiteral("export-csv"), project, exported,
                               QStringLiteral("--key"), kKeyArgument});
    QVERIFY2(run.exitCode == 0, run.err.constData());

    QStringList csvFiles{exported};
    for (const QString& name : kFixtures)
        csvFiles << QStringLiteral(RELVEX_SOURCE_DIR "/tests/storage/csv/") + name + QStringLiteral(".csv");
    const Conversion conversion = convertToFlatOds(soffice, csvFiles, mDir.path());
    QVERIFY2(conversion.finished, qPrintable(conversion.output));

    for (const QString& name : QStringList{kExported} + kFixtures) {
        FlatOdsSheet sheet;
        QVERIFY2(sheet.read(mDir.filePath(name + QStringLiteral(".fods"))),
                 qPrintable(name + QStringLiteral(": ") + sheet.errorString()
                            + QStringLiteral("\n") + conversion.output));
        mSheets.insert(name, sheet);
    }
}

void TestCsvSpreadsheet::cellsAsTheSpreadsheetReadsThem_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("valueType");
    QTest::addColumn<double>("value");
    QTest::addColumn<QStringList>("lines");

    // Rows follow the file's lines up to its first multi-line cell; each such cell is one row.
    const QString steps = QStringLiteral("step_results");
    text(steps, "A2", {QStringLiteral("Коэффициент преобразования фазного тока")});
    text(steps, "B2", {QStringLiteral("Ia")});
    number(steps, "C2", 0.5);
    text(steps, "D2", {QStringLiteral("В/кА")});
    number(steps, "C5", 22.6);
    text(steps, "D5", {QStringLiteral("мВ/кВ")});
    text(steps, "A11", {QStringLiteral("Коэффициент преобразования тока нулевой последовательности")});
    number(steps, "C11", 6.67);
    text(steps, "B14", {QStringLiteral("КР - дифференциирование")});
    text(steps, "A15", {QStringLiteral("Проверка МТЗ")});
    text(steps, "A16", {QStringLiteral("№")});
    text(steps, "O16", {QStringLiteral("Условие перехода (с)")});
    text(steps, "R16", {QStringLiteral("Оценка")});
    text(steps, "S16", {QStringLiteral("Отклонение (мс)")});
    text(steps, "T16", {QStringLiteral("Прерван")});
    empty(steps, "U16");
    number(steps, "A17", 1);
    number(steps, "B17", 100);
    number(steps, "E17", 10.5);
    number(steps, "G17", 10.5);
    number(steps, "K17", 1.5);
    number(steps, "L17", 50);
    text(steps, "M17", {QStringLiteral("Ступенчатое")});
    number(steps, "O17", 1.5);
    text(steps, "P17", {QStringLiteral("0.000"), QStringLiteral("0.123"), QStringLiteral("1.500")});
    text(steps, "Q17", {QStringLiteral("Вкл"), QStringLiteral("Откл"), QStringLiteral("Вкл")});
    empty(steps, "R17");
    empty(steps, "S17");
    empty(steps, "T17");
    empty(steps, "U17");
    text(steps, "A18", {QStringLiteral("°")});
    number(steps, "C18", -120);
    number(steps, "D18", 120);
    number(steps, "K18", 90);
    number(steps, "A20", 2);
    number(steps, "E20", 6.3);
    number(steps, "L20", 49.5);
    text(steps, "M20", {QStringLiteral("Плавное")});
    number(steps, "O20", 0.25);
    empty(steps, "P20");
    empty(steps, "Q20");
    text(steps, "A21", {QStringLiteral("°")});

    const QString contact = QStringLiteral("contact_ends");
    text(contact, "U16", {QStringLiteral("Конец шага")});
    text(contact, "V16", {QStringLiteral("Длительность (с)")});
    text(contact, "P17", {QStringLiteral("0.000"), QStringLiteral("0.103")});
    text(contact, "Q17", {QStringLiteral("Вкл"), QStringLiteral("Откл")});
    text(contact, "R17", {QStringLiteral("Пройден")});
    number(contact, "S17", 3);
    empty(contact, "T17");
    text(contact, "U17", {QStringLiteral("по БК")});
    number(contact, "V17", 0.2605);
    // A step that does not end on the contact has neither field.
    text(contact, "T19", {QStringLiteral("Прерван")});
    empty(contact, "U19");
    // A single record is a single line, which the spreadsheet takes for the number it is.
    number(contact, "P20", 0);
    text(contact, "Q20", {QStringLiteral("Откл")});
    empty(contact, "U20");
    text(contact, "U23", {QStringLiteral("по времени")});
    number(contact, "V23", 1);
    // Not yet run: both fields empty.
    empty(contact, "P26");
    empty(contact, "U26");
    empty(contact, "V26");
    text(contact, "A27", {QStringLiteral("°")});

    // A pickup search: one header row and one values row, the records of the two levels in
    // multi-line cells.
    const QString search = QStringLiteral("pickup_search");
    text(search, "A15", {QStringLiteral("Поиск МТЗ")});
    text(search, "A16", {QStringLiteral("Единица")});
    text(search, "J16", {QStringLiteral("Коэффициент возврата")});
    text(search, "Q16", {QStringLiteral("Прерван")});
    empty(search, "R16");
    text(search, "A17", {QStringLiteral("А")});
    text(search, "B17", {QStringLiteral("IA+IB+IC")});
    number(search, "C17", 900);
    number(search, "F17", 0.4);
    text(search, "G17", {QStringLiteral("Нет")});
    number(search, "H17", 1010);
    number(search, "I17", 950);
    number(search, "J17", 0.940594);
    text(search, "K17", {QStringLiteral("0.000"), QStringLiteral("0.123")});
    text(search, "L17", {QStringLiteral("Вкл"), QStringLiteral("Откл")});
    text(search, "N17", {QStringLiteral("Откл"), QStringLiteral("Вкл")});
    text(search, "O17", {QStringLiteral("Пройден")});
    empty(search, "P17");
    empty(search, "Q17");
    text(search, "A18", {QStringLiteral("Поиск ЗМН")});
    text(search, "A20", {QStringLiteral("В")});
    number(search, "C20", 22000);
    text(search, "G20", {QStringLiteral("Да")});
    empty(search, "H20");
    empty(search, "J20");
    empty(search, "K20");
    text(search, "O20", {QStringLiteral("Не пройден")});
    text(search, "P20", {QStringLiteral("Нет срабатывания до конечного значения 18000 В")});
    empty(search, "Q20");

    const QString interrupted = QStringLiteral("interrupted");
    text(interrupted, "A15", {QStringLiteral("Останов на втором воздействии")});
    empty(interrupted, "T17");
    text(interrupted, "T20", {QStringLiteral("Да")});
    empty(interrupted, "T23");
    text(interrupted, "A24", {QStringLiteral("°")});

    const QString names = QStringLiteral("quoted_name");
    text(names, "A15", {QStringLiteral("\"Ступень 1\" с выдержкой")});
    empty(names, "B15");
    text(names, "A16", {QStringLiteral("№")});
    text(names, "A19", {QStringLiteral("Линия"), QStringLiteral("ВЛ-110")});
    empty(names, "B19");
    text(names, "A20", {QStringLiteral("№")});
    number(names, "A21", 1);
    text(names, "A22", {QStringLiteral("°")});

    // SampleProject::csvDigits: voltages in V shown in kV, six significant digits, result times
    // rounded to the millisecond (0.0126 s, 0.1234 s, 2.9996 s), the third harmonic at 3 × 49.875 Hz
    // listed first ("H2" by position); its COMTRADE test is left out, its empty test too.
    text(kExported, "A2", {QStringLiteral("Коэффициент преобразования фазного тока")});
    number(kExported, "C2", 0.451234);
    number(kExported, "C5", 22.5678);
    text(kExported, "D5", {QStringLiteral("мВ/кВ")});
    number(kExported, "C11", 6.66667);
    text(kExported, "B13", {QStringLiteral("C-C; R-R - без обработки")});
    text(kExported, "A15", {QStringLiteral("Ступень 2")});
    text(kExported, "Q16", {QStringLiteral("БК")});
    number(kExported, "B17", 12345);
    number(kExported, "E17", 123.456);
    number(kExported, "G17", 57.735);
    number(kExported, "J17", 999.999);
    number(kExported, "K17", 12.3456);
    number(kExported, "L17", 49.875);
    number(kExported, "N17", 1);
    number(kExported, "O17", 2.34567);
    text(kExported, "P17", {QStringLiteral("0.000"), QStringLiteral("0.013"), QStringLiteral("0.123"),
                            QStringLiteral("3.000")});
    text(kExported, "Q17", {QStringLiteral("Вкл"), QStringLiteral("Откл"), QStringLiteral("Вкл"),
                            QStringLiteral("Откл")});
    empty(kExported, "R17");
    empty(kExported, "T17");
    text(kExported, "A18", {QStringLiteral("°")});
    number(kExported, "J18", 30);
    text(kExported, "A19", {QStringLiteral("H2")});
    number(kExported, "B19", 617);
    number(kExported, "E19", 6.173);
    number(kExported, "K19", 0.123457);
    number(kExported, "L19", 149.625);
    text(kExported, "T20", {QStringLiteral("Прерван")});
    number(kExported, "A21", 2);
    empty(kExported, "P21");
    empty(kExported, "A23");
}

void TestCsvSpreadsheet::cellsAsTheSpreadsheetReadsThem()
{
    QFETCH(QString, file);
    QFETCH(QString, cell);
    QFETCH(QString, valueType);
    QFETCH(double, value);
    QFETCH(QStringList, lines);

    QVERIFY(mSheets.contains(file));
    const std::optional<SheetCell> read = mSheets.value(file).cell(cell);
    QVERIFY(read);
    QCOMPARE(read->valueType, valueType);
    if (valueType == QLatin1String("float"))
        QCOMPARE(read->value, value); // the text shown follows the locale; the value must not
    else
        QCOMPARE(read->lines, lines);
}

QTEST_GUILESS_MAIN(TestCsvSpreadsheet)
#include "tst_csvspreadsheet.moc"
