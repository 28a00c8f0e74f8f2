/*
 * Runs the project command with its actions decode, encode, info and normalize, and compares exit
 * code, standard output and error output. Expected results are computed in the test process with
 * ProjectCipher, ProjectFile and ProjectDocument, or written out literally, so the command is
 * measured against the storage code it should agree with. Tests that need files make their own
 * Workspace; those that read the sample call ready() first, the others plant a file themselves. A
 * refusal means code 1, no output and one error line; bad arguments mean code 2 and the usage
 * text.
 */
#include "buildconfig.h"
#include "storage/projectcipher.h"
#include "storage/projectdocument.h"
#include "storage/projectfile.h"
#include "tests/common/clirun.h"
#include "tests/storage/documentkeys.h"
#include "tests/storage/filebytes.h"
#include "tests/storage/sampleproject.h"
#include "tests/storage/hostilefiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr quint64 kKey = 0xFEDCBA9876543210ULL;
// The text form of kKey for --key; both must name the same number, or the command could not open
// what the tests save.
const QString kKeyArgument = QStringLiteral("0xFEDCBA9876543210");

CliRun project(const QStringList& args)
{
    return runCli(QStringList{QStringLiteral("project")} + args);
}

// A temporary directory holding the sample project saved under the test key.
struct Workspace {
    // Declared before prj, whose initialiser asks it for a path; the directory and its files go
    // when the Workspace is destroyed.
    QTemporaryDir dir;
    const Project sample = SampleProject::full();
    QString prj = dir.filePath(QStringLiteral("sample.prj"));

    // Writes the sample to prj. Tests that put other content there, or need no sample, check
    // dir.isValid() instead.
    bool ready() const
    {
        return dir.isValid() && ProjectFile::save(sample, ProjectCipher(kKey), prj) == ProjectFile::SaveResult::Saved;
    }
    QString path(const QString& name) const { return dir.filePath(name); }
};

} // namespace

// The tests share no state, so they can be run singly or in another order.
class TestCmdProject : public QObject {
    Q_OBJECT

private slots:
    void decodeGivesTheDocumentWithEveryKey();
    void encodeWrapsAnyBytes();
    void buildKeyIsTheDefault();
    void infoListsTheTests();
    void infoAsJson();
    void infoShowsControlCharactersEscaped();
    void normalizeGivesWhatTheProgramSaves();
    void refusedFiles_data();
    void refusedFiles();
    void pipesDevicesAndHugeFiles_data();
    void pipesDevicesAndHugeFiles();
    void badArguments_data();
    void badArguments();
};

void TestCmdProject::decodeGivesTheDocumentWithEveryKey()
{
    Workspace ws;
    QVERIFY(ws.ready());
    const CliRun run = project({QStringLiteral("decode"), ws.prj, QStringLiteral("--key"), kKeyArgument});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    // Compared byte for byte, so even a line added to standard output, which may be redirected to
    // a file, would fail. The parsed document is then checked for its keys separately.
    QCOMPARE(run.out, ProjectDocument::toText(ws.sample));
    const QJsonObject root = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(DocumentKeys::problems(root), QStringList());
    QCOMPARE(root.value("tests").toArray().size(), 3);
}

void TestCmdProject::encodeWrapsAnyBytes()
{
    Workspace ws;
    QVERIFY(ws.dir.isValid());
    // Not UTF-8 and not JSON: the envelope carries bytes, the command must not touch them.
    QByteArray bytes("\xff\xfe\x00{\"name\": \"\xd0\x9f\"}\r\n", 22);
    // The long run of one byte shrinks well, which suits the check further down that the envelope
    // is marked as compressed.
    bytes += QByteArray(5000, 'x');
    const QString input = ws.path(QStringLiteral("input.json"));
    const QString output = ws.path(QStringLiteral("out.prj"));
    QVERIFY(FileBytes::write(input, bytes));

    const CliRun toFile = project({QStringLiteral("encode"), input, QStringLiteral("-o"), output,
                                QStringLiteral("--key"), kKeyArgument});
    QCOMPARE(toFile.exitCode, 0);
    // With -o the envelope goes to the file, and standard output has to stay empty.
    QCOMPARE(toFile.out, QByteArray());
    // Opened with the cipher itself and not with the decode action, so that encode is proved on
    // its own before the round trip below relies on both.
    QCOMPARE(ProjectCipher(kKey).decrypt(FileBytes::read(output)), bytes);

    const CliRun back = project({QStringLiteral("decode"), output, QStringLiteral("--key"), kKeyArgument});
    QCOMPARE(back.exitCode, 0);
    QCOMPARE(back.out, bytes);

    // The options stand before the file name here and after it above; both orders must be
    // accepted. Without -o the envelope goes to standard output.
    const CliRun toStdout = project({QStringLiteral("encode"), QStringLiteral("--key"), kKeyArgument, input});
    QCOMPARE(toStdout.exitCode, 0);
    // Byte 0 of an envelope is the version and byte 1 the flags. Equality also rules out further
    // flags, such as the one for a SHA-1 digest.
    QCOMPARE(quint8(toStdout.out[1]), quint8(ProjectCipher::Compressed | ProjectCipher::Checksum));
    QCOMPARE(ProjectCipher(kKey).decrypt(toStdout.out), bytes);
}

void TestCmdProject::buildKeyIsTheDefault()
{
    Workspace ws;
    QVERIFY(ws.dir.isValid());
    const QString input = ws.path(QStringLiteral("in.json"));
    QVERIFY(FileBytes::write(input, "{}"));
    const CliRun run = project({QStringLiteral("encode"), input});
    QCOMPARE(run.exitCode, 0);
    // The envelope is opened with the key constant of the build, so a default taken from anywhere
    // else would give other bytes.
    QCOMPARE(ProjectCipher(BuildConfig::kProjectKey).decrypt(run.out), QByteArray("{}"));
}

void TestCmdProject::infoListsTheTests()
{
    Workspace ws;
    QVERIFY(ws.ready());
    const CliRun run = project({QStringLiteral("info"), ws.prj, QStringLiteral("--key"), kKeyArgument});
    QCOMPARE(run.exitCode, 0);
    // The whole text is compared, so an extra or missing line fails. The three tests of the sample
    // cover the three type words and both ways of stating results; a COMTRADE test counts 0 steps
    // although it has results.
    QCOMPARE(QString::fromUtf8(run.out),
             QStringLiteral("Name: Проект «подстанция» №1\n"
                            "UUID: %1\n"
                            "Tests: 3\n"
                            "1. Ручной тест | manual | 3 steps | results\n"
                            "2. COMTRADE | comtrade | 0 steps | results\n"
                            "3. Пустой | none | 0 steps | no results\n")
                 .arg(ws.sample.uuid));
}

void TestCmdProject::infoAsJson()
{
    Workspace ws;
    QVERIFY(ws.dir.isValid());
    Project plain(QByteArray("p"));
    plain.tests.emplace_back(QByteArray("one step, no results"));
    // One added step without results: the listing must count steps and report results
    // independently of each other.
    plain.tests.back().addStep();
    ComtradeSignal signal;
    plain.tests.emplace_back(QByteArray("comtrade, no results"));
    // A default signal is enough to make the test count as COMTRADE, again with no results.
    plain.tests.back().setComtrade(signal);
    QCOMPARE(ProjectFile::save(plain, ProjectCipher(kKey), ws.prj), ProjectFile::SaveResult::Saved);

    const CliRun run = project({QStringLiteral("info"), QStringLiteral("--json"), ws.prj, QStringLiteral("--key"), kKeyArgument});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject expected{
        {"name", "p"},
        {"uuid", plain.uuid},
        {"tests", QJsonArray{QJsonObject{{"name", "one step, no results"}, {"type", "manual"}, {"steps", 1}, {"hasResults", false}},
                             QJsonObject{{"name", "comtrade, no results"}, {"type", "comtrade"}, {"steps", 0}, {"hasResults", false}}}}};
    // Compared as parsed objects, so the order of the keys and the white space of the output do
    // not matter, while an additional key would fail.
    QCOMPARE(QJsonDocument::fromJson(run.out).object(), expected);
}

void TestCmdProject::infoShowsControlCharactersEscaped()
{
    Workspace ws;
    QVERIFY(ws.dir.isValid());
    // A title change and a cursor jump for the terminal, a name that a carriage return would
    // print over, a bell, a C1 control and a mark that reverses the text after it.
    Project hostile(QByteArray("\x1b]0;owned\x07" "bench"));
    // The UUID is printed from the file like the names are, so it needs the same escaping.
    hostile.uuid = QStringLiteral("\x1b[2J\x1b[Hid");
    hostile.tests.emplace_back(QByteArray("fake\rreal"));
    // The literal is split before "cba" because these letters are hexadecimal digits and would
    // otherwise be read as part of the \xae escape; "bench" above is set apart for the same
    // reason. In UTF-8, C2 85 is U+0085 and E2 80 AE is U+202E.
    hostile.tests.emplace_back(QByteArray("tab\there\nline \xc2\x85 \xe2\x80\xae""cba"));
    QCOMPARE(ProjectFile::save(hostile, ProjectCipher(kKey), ws.prj), ProjectFile::SaveResult::Saved);

    const CliRun text = project({QStringLiteral("info"), ws.prj, QStringLiteral("--key"), kKeyArgument});
    QCOMPARE(text.exitCode, 0);
    QCOMPARE(QString::fromUtf8(text.out),
             QStringLiteral("Name: \\x1b]0;owned\\x07bench\n"
                            "UUID: \\x1b[2J\\x1b[Hid\n"
                            "Tests: 2\n"
                            "1. fake\\rreal | none | 0 steps | no results\n"
                            "2. tab\\there\\nline \\u0085 \\u202ecba | none | 0 steps | no results\n"));

    // JSON escapes by itself and keeps the names as they are.
    const CliRun json = project({QStringLiteral("info"), ws.prj, QStringLiteral("--json"), QStringLiteral("--key"), kKeyArgument});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject root = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(root.value("name").toString(), QString::fromUtf8(hostile.name));
    QCOMPARE(root.value("uuid").toString(), hostile.uuid);
    QCOMPARE(root.value("tests").toArray().at(1).toObject().value("name").toString(),
             QString::fromUtf8(hostile.tests[1].name));
    // Searches the raw output, since parsing would turn the escapes back into the characters. The
    // line feed is not in the list because JSON text may contain it between its members.
    for (const char control : {'\x1b', '\x07', '\r', '\t'})
        QVERIFY(!json.out.contains(control));
}

void TestCmdProject::normalizeGivesWhatTheProgramSaves()
{
    Workspace ws;
    QVERIFY(ws.dir.isValid());
    QJsonArray harmonics;
    for (int i = 1; i <= 12; ++i)
        harmonics.append(QJsonObject{{"h", i}});
    // Most keys are absent, the UUID among them. The exact comparison below therefore also needs
    // the defaults to be the same on every load.
    const QByteArray sparse = QJsonDocument(QJsonObject{
        {"name", "sparse"},
        {"tests", QJsonArray{QJsonObject{{"signalManual", QJsonArray{QJsonObject{{"current1Phase", 40000}, {"harmonics", harmonics}}}}}}}}).toJson();
    // Wrapped with the cipher directly: saving a Project would write the keys that this document
    // is meant to lack.
    QVERIFY(FileBytes::write(ws.prj, ProjectCipher(kKey).encrypt(sparse)));

    const CliRun run = project({QStringLiteral("normalize"), ws.prj, QStringLiteral("--key"), kKeyArgument});
    QCOMPARE(run.exitCode, 0);
    Project loaded;
    QVERIFY(ProjectDocument::fromText(sparse, loaded));
    QCOMPARE(run.out, ProjectDocument::toText(loaded));
    // Names the number itself, because the comparison above would still pass if the conversion
    // changed in both places. 40000 does not fit a signed 16-bit value and wraps to 40000 - 65536
    // = -25536.
    QVERIFY(run.out.contains("\"current1Phase\": -25536"));
    QCOMPARE(DocumentKeys::problems(QJsonDocument::fromJson(run.out).object()), QStringList());
}

void TestCmdProject::refusedFiles_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("content"); // null: no such file
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");

    const QByteArray good = ProjectFile::encode(SampleProject::full(), ProjectCipher(kKey));
    QByteArray damaged = good;
    // Flips one bit well behind the two header bytes, so version and flags stay valid and the
    // damage lies in the scrambled body.
    damaged[40] = char(damaged[40] ^ 0x04);
    const QByteArray plainJson = ProjectDocument::toText(SampleProject::full());
    const QString notProject = QStringLiteral("not a project file, damaged, or written under another key");

    QTest::newRow("decode: damaged") << "decode" << damaged << kKeyArgument << notProject;
    QTest::newRow("decode: other key") << "decode" << good << "0x1" << notProject;
    // Plain JSON starts with a brace, byte 0x7B, where an envelope has its version, 3; this case
    // has a message of its own.
    QTest::newRow("decode: plain JSON") << "decode" << plainJson << kKeyArgument
                                        << QStringLiteral("Invalid version or not a cyphertext.");
    // An empty array that is not null: the file is created with no bytes in it. The rows for a
    // missing file pass a null array instead.
    QTest::newRow("decode: empty file") << "decode" << QByteArray("") << kKeyArgument << notProject;
    QTest::newRow("decode: missing file") << "decode" << QByteArray() << kKeyArgument << QStringLiteral("cannot open");
    QTest::newRow("encode: missing file") << "encode" << QByteArray() << kKeyArgument << QStringLiteral("cannot open");
    QTest::newRow("info: damaged") << "info" << damaged << kKeyArgument << notProject;
    // The envelope is intact and the key is right, so the refusal must come from reading the
    // document inside. The decode action is not listed with such content, as it hands over any
    // bytes.
    QTest::newRow("info: envelope of non-JSON") << "info" << ProjectCipher(kKey).encrypt("x = 1") << kKeyArgument << notProject;
    QTest::newRow("info: missing file") << "info" << QByteArray() << kKeyArgument << QStringLiteral("cannot open");
    QTest::newRow("normalize: plain JSON") << "normalize" << plainJson << kKeyArgument
                                           << QStringLiteral("Invalid version or not a cyphertext.");
    // The header survives and only the last three bytes are gone, so the loss has to be noticed
    // from the body.
    QTest::newRow("normalize: truncated") << "normalize" << good.left(good.size() - 3) << kKeyArgument << notProject;
}

void TestCmdProject::refusedFiles()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(QString, message);

    Workspace ws;
    QVERIFY(ws.dir.isValid());
    const QString fileName = ws.path(QStringLiteral("file.prj"));
    // Tests for null and not for empty, which would also leave out the file of the empty-file row.
    if (!content.isNull())
        QVERIFY(FileBytes::write(fileName, content));

    const CliRun run = project({action, fileName, QStringLiteral("--key"), key});
    QCOMPARE(run.exitCode, 1);
    // Nothing may reach standard output on a refusal, or a redirected decode would leave part of a
    // document behind.
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.startsWith("relvex-cli project: "), run.err.constData());
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
}

void TestCmdProject::pipesDevicesAndHugeFiles_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("kind"); // "fifo", "null node", "sparse" or a path
    QTest::addColumn<bool>("asOutput"); // the hostile file is encode's -o, its input a small document
    QTest::addColumn<QString>("message");

    // The test replaces %1 with the path, which is not known while the rows are built.
    const QString notRegular = QStringLiteral("%1 is not a regular file (a pipe, a device or a socket); nothing was read");
    const QString refused = QStringLiteral("refusing to write %1: it exists and is not a regular file");
    // Nobody writes to the pipe: a command that opened it the usual way would wait for ever.
    QTest::newRow("decode: pipe") << "decode" << "fifo" << false << notRegular;
    QTest::newRow("info: pipe") << "info" << "fifo" << false << notRegular;
    QTest::newRow("decode: endless device") << "decode" << "/dev/zero" << false << notRegular;
    QTest::newRow("encode: endless device") << "encode" << "/dev/zero" << false << notRegular;
    QTest::newRow("normalize: endless device") << "normalize" << "/dev/zero" << false << notRegular;
    // 2 GiB of holes: refused by its size, before a byte of it is read.
    QTest::newRow("decode: 2 GiB") << "decode" << "sparse" << false
                                   << QStringLiteral("%1 is larger than 268435479 bytes, the most a project file can be");
    QTest::newRow("info: 2 GiB") << "info" << "sparse" << false
                                 << QStringLiteral("%1 is larger than 268435479 bytes, the most a project file can be");
    // This limit is 23 bytes lower than the one in the rows above: encode reads a bare document,
    // while decode and info read a whole project file.
    QTest::newRow("encode: 2 GiB") << "encode" << "sparse" << false
                                   << QStringLiteral("%1 is larger than 268435456 bytes, the most a project document can be");
    QTest::newRow("encode to a pipe") << "encode" << "fifo" << true << refused;
    QTest::newRow("encode to a device node") << "encode" << "null node" << true << refused;
    // Root could really replace the machine's null device if the refusal failed, so this row is
    // for other users only.
    if (::geteuid() != 0)
        QTest::newRow("encode to the null device") << "encode" << "/dev/null" << true << refused;
}

void TestCmdProject::pipesDevicesAndHugeFiles()
{
    QFETCH(QString, action);
    QFETCH(QString, kind);
    QFETCH(bool, asOutput);
    QFETCH(QString, message);

    Workspace ws;
    QVERIFY(ws.dir.isValid());
    const QString hostile = kind.startsWith(QLatin1Char('/')) ? kind : ws.path(QStringLiteral("planted"));
    const HostileFiles::Made made = HostileFiles::make(kind, hostile);
    // Some kinds cannot be made in every environment; such a row is skipped and not counted as a
    // failure.
    if (made == HostileFiles::Made::NotHere)
        QSKIP("it cannot be made here");
    QVERIFY(made == HostileFiles::Made::Yes);
    const HostileFiles::Identity before = HostileFiles::identity(hostile);
    const QString input = ws.path(QStringLiteral("in.json"));
    QVERIFY(FileBytes::write(input, "{}"));

    // The hostile file is either the input or the target of -o. In the second case the input is a
    // good document, so that only the output can be the reason for refusing.
    QStringList args{action, asOutput ? input : hostile, QStringLiteral("--key"), kKeyArgument};
    if (asOutput)
        args << QStringLiteral("-o") << hostile;
    const CliRun run = project(args);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err.count('\n'), 1);
    const QByteArray expected = QStringLiteral("relvex-cli project: %1").arg(message.arg(hostile)).toUtf8();
    QVERIFY2(run.err.startsWith(expected), run.err.constData());
    // The file must be the same one as before the run, neither replaced nor removed.
    QVERIFY(HostileFiles::identity(hostile) == before);
    // QDir::System is needed for pipes and device nodes, which entryList() otherwise leaves out;
    // Hidden would reveal a forgotten temporary file. A kind given as a path lies outside the
    // workspace, so "planted" is then not expected.
    const QStringList left = QDir(ws.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    QCOMPARE(left, kind.startsWith(QLatin1Char('/')) ? QStringList{QStringLiteral("in.json")}
                                                     : (QStringList{QStringLiteral("in.json"), QStringLiteral("planted")}));
}

void TestCmdProject::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("unknown action") << QStringList{"show", "a.prj"};
    QTest::newRow("no file") << QStringList{"decode"};
    QTest::newRow("two files") << QStringList{"decode", "a.prj", "b.prj"};
    QTest::newRow("key without value") << QStringList{"decode", "a.prj", "--key"};
    QTest::newRow("key not hexadecimal") << QStringList{"decode", "a.prj", "--key", "0xZZ"};
    // Seventeen hexadecimal digits, one more than 64 bits can hold; the key must be refused and
    // not cut short.
    QTest::newRow("key too long") << QStringList{"decode", "a.prj", "--key", "0x123456789ABCDEF01"};
    QTest::newRow("output without file") << QStringList{"encode", "a.json", "-o"};
    // The option exists, but for encode; likewise --json in the next row belongs to info. An
    // option of another action must not be silently ignored.
    QTest::newRow("output on decode") << QStringList{"decode", "a.prj", "-o", "b"};
    QTest::newRow("json on decode") << QStringList{"decode", "a.prj", "--json"};
    QTest::newRow("unknown option") << QStringList{"info", "a.prj", "--verbose"};
}

void TestCmdProject::badArguments()
{
    QFETCH(QStringList, args);
    const CliRun run = project(args);
    // None of the named files is created here. Code 2 and not 1 shows that the arguments are
    // judged before a file is opened.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY(run.err.startsWith("relvex-cli project: "));
    QVERIFY(run.err.contains("Usage: relvex-cli project "));
}

// Starts a core application without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestCmdProject)
#include "tst_cmdproject.moc"
