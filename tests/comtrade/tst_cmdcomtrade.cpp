#include "tests/common/clirun.h"
#include "tests/comtrade/comtradetesting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>
#include <QtTest>

namespace {

QByteArray config(const QByteArray& rateLine, const QByteArray& format = "ASCII")
{
    // Configuration text is Windows-1251.
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(QStringLiteral("Подстанция"))
        + ",rec,1999\n3,2A,1D\n"
          "1,IA,A,,A,0.5,1,0,-32768,32767,1,1,P\n"
          "2,UA,,,V,2,0,0,-32768,32767\n"
          "1,Trip,0\n"
          "50\n1\n"
        + rateLine + "\n01/02/2020,10:20:30.000\n01/02/2020,10:20:30.250\n" + format + "\n1\n";
}

} // namespace

// relvex-cli comtrade, run as a user runs it.
class TestCmdComtrade : public QObject {
    Q_OBJECT
private slots:
    void verdicts_data();
    void verdicts();
    void reportsWhatTheParserRead();
    void jsonOfConfigurationThatDoesNotParse();
    void badArguments_data();
    void badArguments();

private:
    CliRun run(const QStringList& args);
    QTemporaryDir mDir;
};

CliRun TestCmdComtrade::run(const QStringList& args)
{
    return runCli(QStringList{QStringLiteral("comtrade")} + args);
}


void TestCmdComtrade::verdicts_data()
{
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<QByteArray>("dat"); // "-": no data file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<int>("notes");

    const QByteArray lines = "1,0,1,2,0\n2,1,3,4,1\n3,2,5,6,0\n4,3,7,8,0\n";
    QTest::newRow("playable") << config("1000,4") << lines << 0 << "playable" << 0;
    QTest::newRow("no data file") << config("1000,4") << QByteArray("-") << 1
                                  << "Не найден файл данных COMTRADE" << 0;
    QTest::newRow("too few lines") << config("1000,5") << lines << 1
                                   << "Файл данных COMTRADE поврежден" << 0;
    QTest::newRow("a line without the last channel") << config("1000,4")
        << QByteArray("1,0,1,2,0\n2,1,3\n3,2,5,6,0\n4,3,7,8,0\n") << 1
        << "Файл данных COMTRADE поврежден" << 1;
    QTest::newRow("two rates") << config("1000,2\n500,4").replace("\n1\n1000", "\n2\n1000") << lines
                               << 1 << "Множественные значения частот дискретизации" << 0;
    QTest::newRow("rate 0") << config("0,4") << lines << 1
                            << "Недопустимая частота дискретизации COMTRADE" << 0;
    QTest::newRow("three samples to stretch") << config("1000,3") << lines << 1
                                              << "Incorrect resample rank" << 0;
    QTest::newRow("three samples to copy") << config("48000,3") << lines << 0 << "playable" << 0;
    QTest::newRow("no samples") << config("1000,0") << lines << 1 << "Resample empty data" << 0;
    QTest::newRow("truncated BINARY") << config("1000,2", "BINARY") << QByteArray(23, '\0') << 1
                                      << "Файл данных COMTRADE поврежден" << 0;
    QTest::newRow("BINARY") << config("1000,4", "BINARY") << QByteArray(4 * 14, '\0') << 0
                            << "playable" << 0;
}

void TestCmdComtrade::verdicts()
{
    QFETCH(QByteArray, cfg);
    QFETCH(QByteArray, dat);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);
    QFETCH(int, notes);

    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
    const QString path = writeFile(mDir.filePath(name + ".cfg"), cfg);
    if (dat != "-")
        writeFile(mDir.filePath(name + ".dat"), dat);

    const CliRun text = run({path});
    QCOMPARE(text.exitCode, exitCode);
    const QList<QByteArray> lines = text.out.trimmed().split('\n');
    QCOMPARE(QString::fromUtf8(lines.last()), "Verdict: " + verdict);
    QCOMPARE(text.out.count("\nNote: "), notes);

    const CliRun json = run({path, "--json"});
    QCOMPARE(json.exitCode, exitCode);
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(json.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(root.value("verdict").toString(), verdict);
    QCOMPARE(root.value("playable").toBool(), exitCode == 0);
    QCOMPARE(root.value("notes").toArray().size(), notes);
    QCOMPARE(root.value("stationName").toString(), QStringLiteral("Подстанция"));
}

void TestCmdComtrade::reportsWhatTheParserRead()
{
    const QString path = writeFile(mDir.filePath("full.cfg"),
                                   config("1000,4").replace("01/02/2020,10:20:30.250", "soon"));
    writeFile(mDir.filePath("full.dat"), "1,0,1,2,0\n2,1,3,4,1\n3,2,5,6,0\n4,3,7,8,0\n");

    const CliRun json = run({path, "--json"});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject root = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(root.value("recordingDeviceId").toString(), QStringLiteral("rec"));
    QCOMPARE(root.value("revisionYear").toString(), QStringLiteral("1999"));
    QCOMPARE(root.value("lineFrequency").toInt(), 50);
    QCOMPARE(root.value("sampleRates").toArray(), QJsonArray{1000.0});
    QCOMPARE(root.value("lastSamples").toArray(), QJsonArray{4});
    QCOMPARE(root.value("triggerOffsetMs").toDouble(), 0.0);
    QCOMPARE(root.value("format").toString(), QStringLiteral("ASCII"));
    QCOMPARE(root.value("timeMultiplier").toDouble(), 1.0);
    QCOMPARE(root.value("warnings").toArray(),
             QJsonArray{"Invalid timestamps, timebase will have no offset"});
    QCOMPARE(root.value("dataFile").toString(), mDir.filePath("full.dat"));

    const QJsonArray analog = root.value("analogChannels").toArray();
    QCOMPARE(analog.size(), 2);
    const QJsonObject ia = analog.at(0).toObject();
    QCOMPARE(ia.value("index").toInt(), 1);
    QCOMPARE(ia.value("name").toString(), QStringLiteral("IA"));
    QCOMPARE(ia.value("phase").toString(), QStringLiteral("A"));
    QCOMPARE(ia.value("unit").toString(), QStringLiteral("A"));
    QCOMPARE(ia.value("multiplier").toDouble(), 0.5);
    QCOMPARE(ia.value("offset").toDouble(), 1.0);
    QCOMPARE(ia.value("minValue").toInt(), -32768);
    QCOMPARE(ia.value("maxValue").toInt(), 32767);
    QCOMPARE(ia.value("scaling").toInt(), 1);
    for (const char* key : {"circuit", "skew", "primary", "secondary"})
        QVERIFY2(ia.contains(key), key);
    const QJsonArray digital = root.value("digitalChannels").toArray();
    QCOMPARE(digital.size(), 1);
    QCOMPARE(digital.at(0).toObject().value("name").toString(), QStringLiteral("Trip"));

    const CliRun text = run({path});
    QCOMPARE(text.exitCode, 0);
    const QString out = QString::fromUtf8(text.out);
    for (const QString& line : {QStringLiteral("Station: Подстанция"),
                                QStringLiteral("Warning: Invalid timestamps, timebase will have no offset"),
                                QStringLiteral("  1000 Hz, last sample 4"),
                                QStringLiteral("Format: ASCII")})
        QVERIFY2(out.split('\n').contains(line), qPrintable(line));
    QVERIFY(out.contains(QStringLiteral("  2 | name \"UA\"")));
    QVERIFY(text.err.isEmpty());
}

void TestCmdComtrade::jsonOfConfigurationThatDoesNotParse()
{
    const QString path = writeFile(mDir.filePath("bad.cfg"),
                                   config("1000,4").replace("1,Trip,0", "1,Trip,no"));
    const CliRun json = run({path, "--json"});
    QCOMPARE(json.exitCode, 1);
    const QJsonObject root = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(root.value("warnings").toArray(), QJsonArray{"Invalid normal state: no"});
    QCOMPARE(root.value("verdict").toString(), QStringLiteral("Невозможно запустить модуль"));
    QVERIFY(!root.contains("stationName"));

    const CliRun missing = run({mDir.filePath("absent.cfg"), "--json"});
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(QJsonDocument::fromJson(missing.out).object().value("verdict").toString(),
             QStringLiteral("Не найден файл конфигурации COMTRADE"));
}

void TestCmdComtrade::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("two files") << QStringList{"a.cfg", "b.cfg"};
    QTest::newRow("unknown option") << QStringList{"a.cfg", "--xml"};
    QTest::newRow("only --json") << QStringList{"--json"};
}

void TestCmdComtrade::badArguments()
{
    QFETCH(QStringList, args);
    const CliRun result = run(args);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.out.isEmpty());
    QVERIFY(result.err.startsWith("relvex-cli comtrade: "));
}

QTEST_GUILESS_MAIN(TestCmdComtrade)
#include "tst_cmdcomtrade.moc"
