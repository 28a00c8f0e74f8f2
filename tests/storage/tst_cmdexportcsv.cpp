/*
 * Runs the export-csv command through runCli() and judges it by exit code, error text and the
 * files it leaves. A test first makes its own Workspace and calls ready(), which writes the
 * sample, a damaged project and an earlier export. Exit code 0 goes with a new CSV, 1 with a file
 * that was refused and 2 with arguments that make no sense. After a failure the earlier export or
 * the directory listing is compared, so a half-done export does not pass unnoticed.
 */
#include "tests/common/clirun.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"
#include "tests/storage/filebytes.h"
#include "tests/storage/sampleproject.h"
#include "tests/storage/hostilefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr quint64 kKey = 0x0123456789ABCDEFULL;
// The same number as kKey in the form the command line takes; the two must change together, or the
// command could not read what ready() saves.
const QString kKeyArgument = QStringLiteral("0x0123456789ABCDEF");
const QByteArray kLineEnd("\r\n");

int exportCsv(const QStringList& args, QByteArray* err = nullptr)
{
    const CliRun run = runCli(QStringList{QStringLiteral("export-csv")} + args);
    if (err)
        *err = run.err;
    return run.exitCode;
}

// Everything after the first line, which holds the time of the export.
QByteArray afterDateLine(const QByteArray& bytes)
{
    // Without a line end the result is empty. That cannot pass for a match, because the test first
    // makes sure that the expected file has lines after its first.
    const int end = bytes.indexOf(kLineEnd);
    return end < 0 ? QByteArray() : bytes.mid(end + kLineEnd.size());
}

// A project whose export is known byte for byte (six significant digits, rounded result times,
// a COMTRADE and an empty test that are left out) saved under the test key, beside a damaged
// one and an earlier export that a failure must leave.
struct Workspace {
    // Must stay the first member: the paths below are initialised from it, and members are
    // initialised in the order of their declaration.
    QTemporaryDir dir;
    const Project sample = SampleProject::csvDigits();
    QString prj = dir.filePath(QStringLiteral("sample.prj"));
    QString damaged = dir.filePath(QStringLiteral("damaged.prj"));
    QString csv = dir.filePath(QStringLiteral("export.csv"));
    const QByteArray earlier = "earlier export\r\n";

    bool ready() const
    {
        QByteArray broken = ProjectFile::encode(sample, ProjectCipher(kKey));
        // XOR with a value other than zero is sure to change the byte, and the length stays the
        // same, so the damage is in the content alone.
        broken[broken.size() / 2] = char(broken[broken.size() / 2] ^ 0x5A);
        return dir.isValid()
            && ProjectFile::save(sample, ProjectCipher(kKey), prj) == ProjectFile::SaveResult::Saved
            && FileBytes::write(damaged, broken) && FileBytes::write(csv, earlier);
    }
};

} // namespace

// Qt Test calls a slot named with _data before the test of the same name, to fill its table of
// rows; the two names must stay paired.
class TestCmdExportCsv : public QObject {
    Q_OBJECT

private slots:
    void writesWhatTheWindowWrites();
    void buildKeyIsTheDefault();
    void failuresLeaveTheEarlierFile_data();
    void failuresLeaveTheEarlierFile();
    void pipesAndDevicesAreNeitherReadNorReplaced_data();
    void pipesAndDevicesAreNeitherReadNorReplaced();
    void badArguments_data();
    void badArguments();
};

void TestCmdExportCsv::writesWhatTheWindowWrites()
{
    Workspace ws;
    QVERIFY(ws.ready());
    QByteArray err;
    QCOMPARE(exportCsv({ws.prj, ws.csv, QStringLiteral("--key"), kKeyArgument}, &err), 0);
    QCOMPARE(err, QByteArray());

    const QByteArray written = FileBytes::read(ws.csv);
    const QByteArray expected = FileBytes::read(QStringLiteral(RELVEX_SOURCE_DIR "/tests/storage/csv/six_digits.csv"));
    // Checks the reference file itself: if its line ends were converted to bare line feeds, this
    // fails here with a clear cause. The 0.013 is the result time of 0.0126 s after rounding.
    QVERIFY(expected.contains("\"0.000\r\n0.013\r\n"));
    QCOMPARE(afterDateLine(written), afterDateLine(expected));
    // The date line of the export's time, in the process's locale (C in the tests).
    const QByteArray dateLine = written.left(written.indexOf(kLineEnd));
    // This line changes from run to run, so it is tested by its properties: there is text, no
    // comma splits it into cells, and it names the current year.
    QVERIFY(!dateLine.isEmpty());
    QVERIFY(!dateLine.contains(','));
    QVERIFY(dateLine.contains(QByteArray::number(QDate::currentDate().year())));
}

// Holds only while the build's key differs from kKey; if they were equal, the export would succeed
// and replace the earlier file.
void TestCmdExportCsv::buildKeyIsTheDefault()
{
    Workspace ws;
    QVERIFY(ws.ready());
    // Without --key the build's key is used, under which the sample cannot be read.
    QCOMPARE(exportCsv({ws.prj, ws.csv}), 1);
    QCOMPARE(FileBytes::read(ws.csv), ws.earlier);
}

void TestCmdExportCsv::failuresLeaveTheEarlierFile_data()
{
    // Project and output are names inside the workspace, so "." is the workspace directory itself.
    // The first two rows fail on the project, the last two on the output.
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");

    QTest::newRow("damaged project") << "damaged.prj" << "export.csv" << "damaged";
    QTest::newRow("missing project") << "missing.prj" << "export.csv" << "cannot open";
    QTest::newRow("output in a missing directory") << "sample.prj" << "missing/export.csv" << "cannot write";
    QTest::newRow("output is a directory") << "sample.prj" << "." << "cannot write";
}

void TestCmdExportCsv::failuresLeaveTheEarlierFile()
{
    QFETCH(QString, project);
    QFETCH(QString, output);
    QFETCH(QString, message);
    Workspace ws;
    QVERIFY(ws.ready());
    QByteArray err;
    QCOMPARE(exportCsv({ws.dir.filePath(project), ws.dir.filePath(output), QStringLiteral("--key"),
                        kKeyArgument},
                       &err),
             1);
    QVERIFY2(err.contains(message.toUtf8()), err.constData());
    QCOMPARE(FileBytes::read(ws.csv), ws.earlier);
    // Hidden files are listed too, so a temporary file left behind under a dotted name would show
    // up. The expected names are in alphabetical order, as entryList() sorts them.
    QCOMPARE(QDir(ws.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("damaged.prj"), QStringLiteral("export.csv"),
                          QStringLiteral("sample.prj")}));
}

void TestCmdExportCsv::pipesAndDevicesAreNeitherReadNorReplaced_data()
{
    QTest::addColumn<bool>("asOutput");
    QTest::addColumn<QString>("kind"); // "fifo", "null node", "sparse" or a path
    QTest::addColumn<QString>("message");

    // The path is not known until the workspace exists, so %1 stays in the message and the test
    // fills it in.
    const QString refused = QStringLiteral("refusing to write %1: it exists and is not a regular file");
    const QString notRegular = QStringLiteral("%1 is not a regular file");
    // Nobody reads or writes the pipe: a command that opened it would wait until the time-out.
    QTest::newRow("output: pipe") << true << "fifo" << refused;
    QTest::newRow("output: device node") << true << "null node" << refused;
    // Left out for root, who has the right to replace the machine's own null device should the
    // command fail to refuse it.
    if (::geteuid() != 0)
        QTest::newRow("output: the null device") << true << "/dev/null" << refused;
    QTest::newRow("project: pipe") << false << "fifo" << notRegular;
    QTest::newRow("project: endless device") << false << "/dev/zero" << notRegular;
    QTest::newRow("project: 2 GiB") << false << "sparse"
                                    << QStringLiteral("%1 is larger than 268435479 bytes, the most a project file can be");
}

void TestCmdExportCsv::pipesAndDevicesAreNeitherReadNorReplaced()
{
    QFETCH(bool, asOutput);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    Workspace ws;
    QVERIFY(ws.ready());
    // A kind that starts with a slash is an existing path and is used as it is; other kinds are
    // made under a name in the workspace.
    const QString hostile = kind.startsWith(QLatin1Char('/')) ? kind : ws.dir.filePath(QStringLiteral("planted"));
    const HostileFiles::Made made = HostileFiles::make(kind, hostile);
    if (made == HostileFiles::Made::NotHere)
        QSKIP("it cannot be made here");
    QVERIFY(made == HostileFiles::Made::Yes);
    // Taken before the command runs and compared afterwards, because exit code and message alone
    // would not show that the file had been replaced.
    const HostileFiles::Identity before = HostileFiles::identity(hostile);

    QByteArray err;
    // The hostile file takes one place and a good file the other, so the refusal can have one
    // cause only.
    const QStringList files = asOutput ? QStringList{ws.prj, hostile} : QStringList{hostile, ws.csv};
    QCOMPARE(exportCsv(files + QStringList{QStringLiteral("--key"), kKeyArgument}, &err), 1);
    QCOMPARE(err.count('\n'), 1);
    // The inner arg() puts the path into the message, the outer one puts the message after the
    // command's name. Only the start is compared, so more text may follow on the line.
    QVERIFY2(err.startsWith(QStringLiteral("relvex-cli export-csv: %1").arg(message.arg(hostile)).toUtf8()), err.constData());
    QVERIFY(HostileFiles::identity(hostile) == before);
    QCOMPARE(FileBytes::read(ws.csv), ws.earlier);
}

void TestCmdExportCsv::badArguments_data()
{
    // The rows with an option or key mistake name both files, so the mistake named by the row is
    // what must be refused.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("no output") << QStringList{QStringLiteral("sample.prj")};
    QTest::newRow("three files") << QStringList{QStringLiteral("sample.prj"), QStringLiteral("a.csv"),
                                                QStringLiteral("b.csv")};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("sample.prj"), QStringLiteral("out.csv"),
                                                   QStringLiteral("--json")};
    QTest::newRow("key without a value") << QStringList{QStringLiteral("sample.prj"), QStringLiteral("out.csv"),
                                                        QStringLiteral("--key")};
    QTest::newRow("key not hexadecimal") << QStringList{QStringLiteral("sample.prj"), QStringLiteral("out.csv"),
                                                        QStringLiteral("--key"), QStringLiteral("0xXYZ")};
}

void TestCmdExportCsv::badArguments()
{
    QFETCH(QStringList, args);
    Workspace ws;
    QVERIFY(ws.ready());
    // Relative names resolve in the workspace, so a wrongly accepted command would leave a file.
    const CliRun run = runCli(QStringList{QStringLiteral("export-csv")} + args,
                              QProcessEnvironment::systemEnvironment(), ws.dir.path());
    // Code 2 sets a misuse of the command apart from code 1, a file that could not be handled.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains("Usage: relvex-cli export-csv"));
    QCOMPARE(QDir(ws.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("damaged.prj"), QStringLiteral("export.csv"),
                          QStringLiteral("sample.prj")}));
}

// The class with Q_OBJECT is declared in a .cpp file, so the generated moc code has to be included
// at the end, after the class.
QTEST_GUILESS_MAIN(TestCmdExportCsv)
#include "tst_cmdexportcsv.moc"
