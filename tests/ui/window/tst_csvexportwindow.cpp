// The CSV export as the window runs it: the save dialog it asks, the file it writes, what it
// does without a file or without tests, and when its action is enabled.

#include "tests/ui/windowfixture.h"

#include "storage/regularfile.h"
#include "tests/storage/sampleproject.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <QTextCodec>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace WindowSamples;

namespace {

QByteArray fileBytes(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything after the first line, whose date and time differ from one export to the next.
QByteArray afterFirstLine(const QByteArray& bytes)
{
    const int end = bytes.indexOf("\r\n");
    return end < 0 ? QByteArray() : bytes.mid(end + 2);
}

QByteArray firstLine(const QByteArray& bytes)
{
    return bytes.left(bytes.indexOf("\r\n"));
}

// The export's time in the locale's long form, less everything up to its last comma and the
// blank after it.
QString dateLine(const QDateTime& when)
{
    const QString full = QLocale().toString(when, QLocale::LongFormat);
    const int comma = full.lastIndexOf(QLatin1Char(','));
    return comma < 0 ? full : full.mid(comma + 2);
}

// Its export, less the date line, is tests/storage/csv/six_digits.csv.
Project sample()
{
    return SampleProject::csvDigits();
}

// Root writes into any folder: while one of these lives, the process acts as an ordinary user,
// to whom a folder closed for writing is closed.
class OrdinaryUser {
public:
    OrdinaryUser() : root(::geteuid() == 0) { switched = root && ::seteuid(kNobody) == 0; }
    ~OrdinaryUser()
    {
        if (switched && ::seteuid(0) != 0)
            qFatal("the test could not become root again");
    }
    bool ready() const { return !root || switched; }

private:
    static constexpr uid_t kNobody = 65534;
    bool root;
    bool switched = false;
};

} // namespace

class TestCsvExportWindow : public QObject {
    Q_OBJECT

private slots:
    void exportsTheOpenProject();
    void nothingWrittenWithoutAFile_data();
    void nothingWrittenWithoutAFile();
    void pipeInPlaceOfTheFileIsRefused();
    void failedWriteKeepsTheEarlierExport();
    void writableFileInAReadOnlyFolderIsWritten();
    void projectWithoutTestsAsksNothing();
    void actionNeedsAManualTest();
    void projectOpenedUneditedCanBeExported();
};

void TestCsvExportWindow::exportsTheOpenProject()
{
    WindowFixture fixture;
    fixture.rememberProject(sample());
    MainWindow& window = fixture.open();
    const Project before = window.currentProject();
    const QString target = fixture.path(QStringLiteral("out.csv"));
    fixture.dialogs.fileNames.enqueue(target);

    const QDateTime start = QDateTime::currentDateTime();
    fixture.action("actionExportToCSV")->trigger();
    const QDateTime end = QDateTime::currentDateTime();

    QCOMPARE(fixture.dialogs.kinds(), QStringList{"save"});
    const Dialogs::SaveRequest request = fixture.dialogs.saveRequests.first();
    QCOMPARE(request.caption, QStringLiteral("Экспорт в csv"));
    const QStringList proposed = {QStringLiteral("./%1-Подстанция 5.csv").arg(start.date().toString(QStringLiteral("ddMMyy"))),
                                  QStringLiteral("./%1-Подстанция 5.csv").arg(end.date().toString(QStringLiteral("ddMMyy")))};
    QVERIFY2(proposed.contains(request.directory), qPrintable(request.directory));
    QCOMPARE(request.filter, QStringLiteral("Comma-separated values (*.csv)"));
    QCOMPARE(request.acceptLabel, QStringLiteral("Экспортировать"));
    QCOMPARE(request.defaultSuffix, QStringLiteral("csv"));

    const QByteArray bytes = fileBytes(target);
    const QByteArray expected = fileBytes(QStringLiteral(RELVEX_SOURCE_DIR "/tests/storage/csv/six_digits.csv"));
    QVERIFY(expected.contains("\"0.000\r\n0.013\r\n"));
    QCOMPARE(afterFirstLine(bytes), afterFirstLine(expected));
    QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    QVERIFY(codec);
    const QStringList dateLines = {dateLine(start), dateLine(end)};
    QVERIFY2(dateLines.contains(codec->toUnicode(firstLine(bytes))), firstLine(bytes).constData());

    // An export changes nothing in the project and shows nothing.
    QCOMPARE(window.currentProject(), before);
    QVERIFY(!window.isModified());
    QCOMPARE(fixture.dialogs.shown.size(), 1);
}

void TestCsvExportWindow::nothingWrittenWithoutAFile_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("cancelled") << QString() << QStringList{"save"};
    // The user is told which file could not be written and why.
    QTest::newRow("folder missing") << QStringLiteral("missing/out.csv") << QStringList{"save", "critical"};
}

void TestCsvExportWindow::nothingWrittenWithoutAFile()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, shown);
    WindowFixture fixture;
    fixture.rememberProject(sample());
    MainWindow& window = fixture.open();
    fixture.dialogs.fileNames.enqueue(answer.isEmpty() ? answer : fixture.path(answer));
    fixture.action("actionExportToCSV")->trigger();
    QCOMPARE(fixture.dialogs.kinds(), shown);
    if (shown.size() > 1) {
        QCOMPARE(fixture.dialogs.shown.last().text,
                 QStringLiteral("Невозможно открыть файл\n\n%1: No such file or directory").arg(fixture.path(answer)));
    }
    QVERIFY(QDir(fixture.path(QString())).entryList({QStringLiteral("*.csv")}, QDir::Files).isEmpty());
    QVERIFY(!QFile::exists(fixture.path(QStringLiteral("missing"))));
    QVERIFY(!window.isModified());
}

void TestCsvExportWindow::pipeInPlaceOfTheFileIsRefused()
{
    WindowFixture fixture;
    fixture.rememberProject(sample());
    MainWindow& window = fixture.open();
    const QString pipe = fixture.path(QStringLiteral("out.csv"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    fixture.dialogs.fileNames.enqueue(pipe);
    // Opened for writing, a pipe nobody reads would hold the window until someone did.
    fixture.action("actionExportToCSV")->trigger();
    QCOMPARE(fixture.dialogs.kinds(), (QStringList{"save", "critical"}));
    QCOMPARE(fixture.dialogs.shown.last().title, QStringLiteral("Ошибка открытия файла"));
    QCOMPARE(fixture.dialogs.shown.last().text,
             QStringLiteral("Невозможно записать файл: под этим именем находится не обычный файл, а канал, "
                            "устройство или сокет. Он оставлен как есть."));
    QVERIFY(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
    QVERIFY(!window.isModified());
}

// The disk fails the export at its commit: the earlier export stays, and the box says which
// file and why.
void TestCsvExportWindow::failedWriteKeepsTheEarlierExport()
{
    WindowFixture fixture;
    fixture.rememberProject(sample());
    fixture.open();
    const QString csv = fixture.path(QStringLiteral("out.csv"));
    QFile earlier(csv);
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier export\r\n") > 0);
    earlier.close();
    fixture.dialogs.fileNames.enqueue(csv);
    RegularFile::failWritesAt(RegularFile::Stage::Commit);
    fixture.action("actionExportToCSV")->trigger();
    RegularFile::failWritesAt(std::nullopt);
    QCOMPARE(fixture.dialogs.kinds(), (QStringList{"save", "critical"}));
    QCOMPARE(fixture.dialogs.shown.last().title, QStringLiteral("Ошибка записи файла"));
    QCOMPARE(fixture.dialogs.shown.last().text,
             QStringLiteral("Невозможно записать файл %1 целиком: No space left on device. Прежнее содержимое файла "
                            "оставлено как было.")
                 .arg(csv));
    QCOMPARE(fileBytes(csv), QByteArray("earlier export\r\n"));
}

void TestCsvExportWindow::writableFileInAReadOnlyFolderIsWritten()
{
    WindowFixture fixture;
    fixture.rememberProject(sample());
    MainWindow& window = fixture.open();
    // A folder the user may read but not write, holding an earlier export the user may write:
    // the new export cannot be written beside it first and moved over it, so it goes in place.
    const QString folder = fixture.path(QStringLiteral("locked"));
    const QString target = folder + QStringLiteral("/out.csv");
    QVERIFY(QDir().mkdir(folder));
    QFile earlier(target);
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier export\r\n") > 0);
    earlier.close();
    QCOMPARE(::chmod(QFile::encodeName(fixture.path(QString())).constData(), 0711), 0);
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0666), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const QByteArray lockedFolder = QFile::encodeName(folder);
    const auto reopen = qScopeGuard([lockedFolder] { ::chmod(lockedFolder.constData(), 0755); });
    fixture.dialogs.fileNames.enqueue(target);
    {
        OrdinaryUser user;
        QVERIFY(user.ready());
        QFile probe(folder + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly))
            QSKIP("this user is not held back by folder permissions");
        fixture.action("actionExportToCSV")->trigger();
    }
    QCOMPARE(fixture.dialogs.kinds(), QStringList{"save"});
    const QByteArray expected = fileBytes(QStringLiteral(RELVEX_SOURCE_DIR "/tests/storage/csv/six_digits.csv"));
    QCOMPARE(afterFirstLine(fileBytes(target)), afterFirstLine(expected));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("out.csv")});
    QVERIFY(!window.isModified());
}

void TestCsvExportWindow::projectWithoutTestsAsksNothing()
{
    WindowFixture fixture;
    MainWindow& window = fixture.open();
    QVERIFY(window.currentProject().tests.empty());
    fixture.dialogs.fileNames.enqueue(fixture.path(QStringLiteral("out.csv")));
    fixture.action("actionExportToCSV")->trigger();
    QVERIFY(fixture.dialogs.shown.isEmpty());
    QVERIFY(!QFile::exists(fixture.path(QStringLiteral("out.csv"))));
}

void TestCsvExportWindow::actionNeedsAManualTest()
{
    WindowFixture fixture;
    fixture.rememberProject(project("p", {comtradeTest("C", "rec.cfg")}));
    fixture.open();
    QAction* exportAction = fixture.action("actionExportToCSV");
    QVERIFY(!exportAction->isEnabled());

    fixture.action("actionTestAdd")->trigger();
    QVERIFY(!exportAction->isEnabled());
    // The new test is the active one: a step makes it a manual test.
    fixture.action("actionStepManualAdd")->trigger();
    QVERIFY(exportAction->isEnabled());
    // Saved, the project still has its manual test.
    fixture.action("actionProjectSave")->trigger();
    QVERIFY(exportAction->isEnabled());

    fixture.dialogs.answers.enqueue(QMessageBox::Yes);
    fixture.action("actionTestRemove")->trigger();
    QCOMPARE(fixture.testsList()->rowCount(), 1);
    QVERIFY(!exportAction->isEnabled());
}

void TestCsvExportWindow::projectOpenedUneditedCanBeExported()
{
    WindowFixture fixture;
    fixture.rememberProject(project("p", {WindowSamples::manualTest("M", 2)}));
    fixture.open();
    QVERIFY(!fixture.window().isModified());
    QVERIFY(fixture.action("actionExportToCSV")->isEnabled());
}

QTEST_MAIN(TestCsvExportWindow)
#include "tst_csvexportwindow.moc"
