// Every command of relvex-cli that writes a file, as a user runs it: on a file system that is
// full, and onto the very file it reads. Either way the file that was there keeps every byte,
// the command says why and ends with status 1.

#include "tests/common/clirun.h"
#include "tests/common/fulldisk.h"
#include "storage/projectcipher.h"
#include "storage/projectdocument.h"
#include "storage/projectfile.h"
#include "tests/storage/filebytes.h"
#include "tests/storage/sampleproject.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr quint64 kKey = 0x0123456789ABCDEFULL;
const QString kKeyArgument = QStringLiteral("0x0123456789ABCDEF");
const QString kRecording = QStringLiteral(RELVEX_SOURCE_DIR "/examples/fault-recording.cfg");

// The crate server a report asks for its bench is nowhere, so the report does not wait for one.
QProcessEnvironment noCrateServer()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VMK_SERVER"), QStringLiteral("127.0.0.1:9"));
    return env;
}

CliRun cli(const QStringList& args)
{
    return runCli(args, noCrateServer());
}

QStringList withKey(QStringList args)
{
    return args << QStringLiteral("--key") << kKeyArgument;
}

} // namespace

class TestCliWriters : public QObject {
    Q_OBJECT

private slots:
    void fullFileSystemKeepsTheEarlierFile_data();
    void fullFileSystemKeepsTheEarlierFile();
    void outputOntoTheInputIsRefused_data();
    void outputOntoTheInputIsRefused();
};

void TestCliWriters::fullFileSystemKeepsTheEarlierFile_data()
{
    QTest::addColumn<QStringList>("args"); // "IN" is the input outside, "OUT" the earlier file on the full disk
    QTest::addColumn<QString>("input");    // "project", "document" or the recording

    QTest::newRow("project encode -o") << QStringList{"project", "encode", "IN", "-o", "OUT"} << "document";
    QTest::newRow("export-csv") << QStringList{"export-csv", "IN", "OUT"} << "project";
    QTest::newRow("report") << QStringList{"report", "IN", "OUT"} << "project";
    QTest::newRow("comtrade --values") << QStringList{"comtrade", "IN", "--values", "OUT"} << kRecording;
}

void TestCliWriters::fullFileSystemKeepsTheEarlierFile()
{
    QFETCH(QStringList, args);
    QFETCH(QString, input);
    FullDisk disk;
    if (!disk.mounted())
        QSKIP("no right to mount a file system of the test's own");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    QString in = input;
    if (input == QLatin1String("project")) {
        in = dir.filePath(QStringLiteral("p.prj"));
        QCOMPARE(ProjectFile::save(SampleProject::full(), ProjectCipher(kKey), in), ProjectFile::SaveResult::Saved);
    } else if (input == QLatin1String("document")) {
        in = dir.filePath(QStringLiteral("p.json"));
        QVERIFY(FileBytes::write(in, ProjectDocument::toText(SampleProject::full())));
    }
    // The earlier output is a project file, as when encode is pointed at the project itself;
    // its name gives the report its format.
    const QString out = disk.path(args.first() == QLatin1String("report") ? QStringLiteral("earlier.html")
                                                                            : QStringLiteral("earlier.prj"));
    const QByteArray earlier = ProjectFile::encode(SampleProject::full(), ProjectCipher(kKey));
    QVERIFY(FileBytes::write(out, earlier));
    QVERIFY(disk.fill());

    args.replaceInStrings(QRegularExpression(QStringLiteral("^IN$")), in);
    args.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")), out);
    const CliRun run = cli(args.first() == QLatin1String("comtrade") ? args : withKey(args));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(out.toUtf8()), run.err.constData());
    QVERIFY2(run.err.contains("No space left on device"), run.err.constData());
    QCOMPARE(FileBytes::read(out), earlier);
    // No temporary file is left to take the space.
    QCOMPARE(QDir(disk.path(QString())).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral(".filler"), QFileInfo(out).fileName()}));
}

void TestCliWriters::outputOntoTheInputIsRefused_data()
{
    QTest::addColumn<QStringList>("args"); // "IN" is the input, "OUT" the name the output is given
    QTest::addColumn<QString>("input");    // the input's name: a project, or a document for encode
    QTest::addColumn<QString>("output");   // how the output reaches it
    QTest::addColumn<QString>("link");     // "symlink", "hardlink" or "" (the name itself)

    const QStringList exportCsv{"export-csv", "IN", "OUT"};
    const QStringList report{"report", "IN", "OUT"};
    const QStringList encode{"project", "encode", "IN", "-o", "OUT"};
    QTest::newRow("export-csv onto the project") << exportCsv << "p.prj" << "p.prj" << "";
    QTest::newRow("export-csv through ./ and ..") << exportCsv << "p.prj" << "sub/../p.prj" << "";
    QTest::newRow("export-csv through a link") << exportCsv << "p.prj" << "p.csv" << "symlink";
    QTest::newRow("export-csv through a hard link") << exportCsv << "p.prj" << "p.csv" << "hardlink";
    QTest::newRow("report onto the project") << report << "p.html" << "p.html" << "";
    QTest::newRow("report through a link") << report << "p.prj" << "x.html" << "symlink";
    QTest::newRow("encode onto its document") << encode << "p.json" << "p.json" << "";
    QTest::newRow("encode through a link") << encode << "p.json" << "p.prj" << "symlink";
}

void TestCliWriters::outputOntoTheInputIsRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, link);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString in = dir.filePath(input);
    const bool document = args.first() == QLatin1String("project");
    if (document)
        QVERIFY(FileBytes::write(in, ProjectDocument::toText(SampleProject::full())));
    else
        QCOMPARE(ProjectFile::save(SampleProject::full(), ProjectCipher(kKey), in), ProjectFile::SaveResult::Saved);
    const QByteArray before = FileBytes::read(in);
    const QString out = dir.filePath(output);
    if (link == QLatin1String("symlink"))
        QVERIFY(QFile::link(in, out));
    else if (link == QLatin1String("hardlink"))
        QCOMPARE(::link(QFile::encodeName(in).constData(), QFile::encodeName(out).constData()), 0);

    args.replaceInStrings(QRegularExpression(QStringLiteral("^IN$")), in);
    args.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")), out);
    const CliRun run = cli(withKey(args));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("refusing to write " + out.toUtf8()), run.err.constData());
    QCOMPARE(FileBytes::read(in), before);
}

QTEST_GUILESS_MAIN(TestCliWriters)
#include "tst_cliwriters.moc"
