/*
 * Runs the comtrade subcommand as a separate command line and compares its exit code, standard
 * output, standard error and written files with fixed expectations. Most tests build a
 * configuration with config, patch it with replace, put it and its data file in the shared
 * temporary folder and hand the path to run. Exit code 0 stands for a playable recording, 1 for a
 * refused recording or values target, 2 for bad arguments. The text report and the JSON report are
 * often taken from the same files, so that the two cannot drift apart. The last test reads
 * recordings from a shared folder instead and is skipped where that folder is absent.
 */
#include "tests/common/clirun.h"
#include "tests/comtrade/comtradetesting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>
#include <QtTest>

#include <cmath>

namespace {

// The tests patch this text with replace, which does nothing when its pattern is absent, so a
// changed literal here can quietly turn an odd recording into a plain one. The rate count is fixed
// at 1: a caller passing two rate lines must also replace "\n1\n1000" by "\n2\n1000". The last
// line is the time multiplier 1, so data stamps count microseconds. IA is 0.5 × raw + 1 and UA is
// 2 × raw.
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
    // Qt Test calls the slot ending in _data first and then runs its partner once for each row, so
    // the two names must stay paired and the column names must match those fetched.
    void verdicts_data();
    void verdicts();
    void reportsWhatTheParserRead();
    void jsonOfConfigurationThatDoesNotParse();
    void warnsOfOddRecordings_data();
    void warnsOfOddRecordings();
    void badArguments_data();
    void badArguments();
    void usageIsUtf8();
    void readsTheNamesInTheCodePageNamed();
    void writesTheValuesAsRead();
    void refusesAValuesTargetThatIsNoFile_data();
    void refusesAValuesTargetThatIsNoFile();
    void valuesOfTheSharedRecordings_data();
    void valuesOfTheSharedRecordings();

private:
    CliRun run(const QStringList& args);
    // One folder serves the whole test object and is not emptied between rows, so files stay until
    // the end. Each test needs base names of its own, above all where a missing data file is the
    // point.
    QTemporaryDir mDir;
};

// Puts the subcommand's name before the arguments, so an empty list still reaches comtrade and
// yields its own usage error.
CliRun TestCmdComtrade::run(const QStringList& args)
{
    return runCli(QStringList{QStringLiteral("comtrade")} + args);
}


// The notes column counts the "Note: " lines of the report, which explain a refusal; warnings are
// not counted here.
void TestCmdComtrade::verdicts_data()
{
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<QByteArray>("dat"); // "-": no data file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<int>("notes");

    // Fields are sample number, stamp, IA, UA and Trip. The stamps 0 to 3 are distinct, which the
    // row timed by stamps depends on.
    const QByteArray lines = "1,0,1,2,0\n2,1,3,4,1\n3,2,5,6,0\n4,3,7,8,0\n";
    QTest::newRow("playable") << config("1000,4") << lines << 0 << "playable" << 0;
    // The "-" marker keeps the test from writing a data file; an empty byte array would write an
    // empty one instead.
    QTest::newRow("no data file") << config("1000,4") << QByteArray("-") << 1
                                  << "Не найден файл данных COMTRADE" << 1;
    // Five samples are stated and four are there: the recording still plays, without a note.
    QTest::newRow("fewer lines than stated") << config("1000,5") << lines << 0 << "playable" << 0;
    // The second line ends after IA, so UA and Trip are missing as fields. That refuses the file,
    // unlike an empty field, which merely marks a missing value.
    QTest::newRow("a line without the last channel") << config("1000,4")
        << QByteArray("1,0,1,2,0\n2,1,3\n3,2,5,6,0\n4,3,7,8,0\n") << 1
        << "Файл данных COMTRADE поврежден" << 1;
    // The rate lines give the last sample of each part: samples 1-2 run at 1000 Hz and 3-4 at 500
    // Hz.
    QTest::newRow("two rates") << config("1000,2\n500,4").replace("\n1\n1000", "\n2\n1000") << lines
                               << 0 << "playable" << 0;
    QTest::newRow("rate 0, timed by stamps") << config("0,4") << lines << 0 << "playable" << 0;
    // With neither a rate nor stamps that advance, nothing can time the samples, so the recording
    // is refused.
    QTest::newRow("rate 0, stamps all 0") << config("0,4") << QByteArray("1,0,1,2,0\n2,0,3,4,1\n") << 1
                                          << "Недопустимая частота дискретизации COMTRADE" << 1;
    // The data file holds a fourth line beyond the three stated samples; it does no harm.
    QTest::newRow("three samples") << config("1000,3") << lines << 0 << "playable" << 0;
    // The last sample stated is 0, so there is nothing to play although the data file has lines.
    // The verdict says it all and no note follows.
    QTest::newRow("no samples") << config("1000,0") << lines << 1 << "COMTRADE: В записи нет отсчётов для воспроизведения" << 0;
    // One record takes 4 bytes of sample number, 4 of stamp, 2 for each of the two analog channels
    // and 2 for the word of digital channels: 14 in all. Thirteen bytes are one short of a single
    // sample.
    QTest::newRow("BINARY shorter than one record") << config("1000,2", "BINARY") << QByteArray(13, '\0') << 1
                                                    << "Файл данных COMTRADE поврежден" << 1;
    // Four whole records of 14 bytes, 56 in all, match the four samples stated.
    QTest::newRow("BINARY") << config("1000,4", "BINARY") << QByteArray(4 * 14, '\0') << 0
                            << "playable" << 0;
}

// Runs each recording twice, for text and for JSON, and expects the same verdict, exit code and
// number of notes from both.
void TestCmdComtrade::verdicts()
{
    QFETCH(QByteArray, cfg);
    QFETCH(QByteArray, dat);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);
    QFETCH(int, notes);

    // The file is named after the row, so each row gets its own pair of files and cannot pick up
    // the data file of another.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
    const QString path = writeFile(mDir.filePath(name + ".cfg"), cfg);
    if (dat != "-")
        writeFile(mDir.filePath(name + ".dat"), dat);

    const CliRun text = run({path});
    QCOMPARE(text.exitCode, exitCode);
    // Trimming drops the final line end; without it the last piece would be empty and not the
    // verdict.
    const QList<QByteArray> lines = text.out.trimmed().split('\n');
    QCOMPARE(QString::fromUtf8(lines.last()), "Verdict: " + verdict);
    // The leading line end counts only notes that start a line, not the word inside other text.
    QCOMPARE(text.out.count("\nNote: "), notes);

    const CliRun json = run({path, "--json"});
    QCOMPARE(json.exitCode, exitCode);
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(json.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(root.value("verdict").toString(), verdict);
    // The flag for programs that read the JSON must agree with the exit code: true exactly when it
    // is 0.
    QCOMPARE(root.value("playable").toBool(), exitCode == 0);
    QCOMPARE(root.value("notes").toArray().size(), notes);
    // The name is compared for refused recordings too, since in these rows the configuration
    // itself parses and only the data or its timing can fail.
    QCOMPARE(root.value("stationName").toString(), QStringLiteral("Подстанция"));
}

void TestCmdComtrade::reportsWhatTheParserRead()
{
    // The second of the two date lines becomes unreadable. The configuration still parses, with a
    // warning, and the trigger offset is reported as 0 although the original stamps lie 250 ms
    // apart.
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
    QCOMPARE(root.value("encoding").toString(), QStringLiteral("Windows-1251"));
    QCOMPARE(root.value("combined").toBool(), false);
    QCOMPARE(root.value("nrates").toInt(), 1);
    QCOMPARE(root.value("timeMultiplier").toDouble(), 1.0);
    // A usable rate takes precedence over the stamps, which in this data file advance by only 1 µs
    // a sample.
    QCOMPARE(root.value("timeBase").toString(), QStringLiteral("sample rates"));
    QCOMPARE(root.value("sampleCount").toInt(), 4);
    QCOMPARE(root.value("statedSampleCount").toInt(), 4);
    // The last sample counts with its full interval: 4 samples / 1000 Hz = 0.004 s, although it
    // begins at 0.003 s.
    QCOMPARE(root.value("duration").toDouble(), 0.004);
    // The parentheses around the expected array keep its commas from being read as further
    // arguments of the macro.
    QCOMPARE(root.value("segments").toArray(),
             (QJsonArray{QJsonObject{{"rate", 1000}, {"firstSample", 1}, {"lastSample", 4}, {"samples", 4},
                                     {"seconds", 0.004}}}));
    QCOMPARE(root.value("missingValues").toArray(), QJsonArray());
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
    QCOMPARE(ia.value("scalingName").toString(), QStringLiteral("P"));
    QCOMPARE(ia.value("primary").toDouble(), 1.0);
    QCOMPARE(ia.value("secondary").toDouble(), 1.0);
    // An absent key would read as 0 or as an empty string, so the keys are checked for presence as
    // well as by value.
    for (const char* key : {"circuit", "skew", "primary", "secondary"})
        QVERIFY2(ia.contains(key), key);
    const QJsonArray digital = root.value("digitalChannels").toArray();
    QCOMPARE(digital.size(), 1);
    QCOMPARE(digital.at(0).toObject().value("name").toString(), QStringLiteral("Trip"));

    const CliRun text = run({path});
    QCOMPARE(text.exitCode, 0);
    const QString out = QString::fromUtf8(text.out);
    // These are compared as whole lines, indentation included, so a change in the report's wording
    // or spacing fails here.
    for (const QString& line : {QStringLiteral("Station: Подстанция"),
                                QStringLiteral("Encoding: Windows-1251"),
                                QStringLiteral("Warning: Invalid timestamps, timebase will have no offset"),
                                QStringLiteral("  1000 Hz, last sample 4"),
                                QStringLiteral("Format: ASCII"),
                                QStringLiteral("Samples: 4 (stated 4)"),
                                QStringLiteral("Time base: sample rates"),
                                QStringLiteral("  1000 Hz, samples 1-4, 0.004 s"),
                                QStringLiteral("Duration: 0.004 s")})
        QVERIFY2(out.split('\n').contains(line), qPrintable(line));
    // Only the start of the channel's line is fixed; what follows the name may change without
    // failing this test.
    QVERIFY(out.contains(QStringLiteral("  2 | name \"UA\"")));
    QVERIFY(text.err.isEmpty());
}

void TestCmdComtrade::jsonOfConfigurationThatDoesNotParse()
{
    // The digital channel's normal state becomes "no" where a number is expected, which makes the
    // whole configuration unreadable.
    const QString path = writeFile(mDir.filePath("bad.cfg"),
                                   config("1000,4").replace("1,Trip,0", "1,Trip,no"));
    const CliRun json = run({path, "--json"});
    QCOMPARE(json.exitCode, 1);
    const QJsonObject root = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(root.value("warnings").toArray(), QJsonArray{"Invalid normal state: no"});
    // Refused with the configuration's own reason: its fifth line, the digital channel's.
    QCOMPARE(root.value("verdict").toString(),
             QStringLiteral("Конфигурация COMTRADE не прочитана (line 5: Invalid normal state: no)"));
    // Fields of the recording are left out when there is no parsed configuration, so a reader of
    // the JSON must not count on them.
    QVERIFY(!root.contains("stationName"));

    // A file that does not exist still gives a JSON object with a verdict, and exit code 1 rather
    // than the 2 of bad arguments.
    const CliRun missing = run({mDir.filePath("absent.cfg"), "--json"});
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(QJsonDocument::fromJson(missing.out).object().value("verdict").toString(),
             QStringLiteral("Не найден файл конфигурации COMTRADE"));
}

void TestCmdComtrade::warnsOfOddRecordings_data()
{
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<QByteArray>("dat");
    QTest::addColumn<QStringList>("oddities");

    // The stamps lie 1 ms apart but for one step of 7 ms before the fourth sample.
    const QByteArray gapped = "1,0,1,2,0\n2,1000,3,4,1\n3,2000,5,6,0\n4,9000,7,8,0\n";
    // Three oddities in one recording. The usual step is 0.001 s, so a gap must exceed 4 × 0.001 =
    // 0.004 s; the step from 2000 to 9000 µs is 0.007 s and begins at 0.002 s. The order of the
    // list matters, since the JSON warnings are compared in order.
    QTest::newRow("negative rate, a scale that is no number, a gap")
        << config("-1000,4").replace("V,2,0", "V,nan,0") << gapped
        << QStringList{"Sample rate -1000 (rate line 1) is no usable rate; the samples are timed by their time stamps",
                       "Channel 2 (UA): the multiplier or offset is not a number; every value is missing and it plays 0",
                       "Time stamps leave 1 gap(s) longer than 4 usual intervals of 0.001 s; the longest, 0.007 s, "
                       "before sample 4 at 0.002 s"};
    // At a line frequency of 50 Hz, 200 Hz gives 200 / 50 = 4 samples a cycle, below the 10
    // needed, while the first part's 1000 / 50 = 20 passes.
    QTest::newRow("a slow part of magnitudes") << config("1000,2\n200,4").replace("\n1\n1000", "\n2\n1000")
        << QByteArray("1,0,1,2,0\n2,1000,3,4,1\n3,2000,5,6,0\n4,7000,7,8,0\n")
        << QStringList{"Samples 3-4 at 200 Hz are too slow for a waveform (fewer than 10 a cycle); likely magnitudes "
                       "such as RMS values"};
}

// The reader plays each of these, but the engineer is told: as warnings, in text and JSON.
void TestCmdComtrade::warnsOfOddRecordings()
{
    QFETCH(QByteArray, cfg);
    QFETCH(QByteArray, dat);
    QFETCH(QStringList, oddities);
    // These row names hold commas as well as spaces; both become underscores in the file name.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').replace(',', '_');
    const QString path = writeFile(mDir.filePath(name + ".cfg"), cfg);
    writeFile(mDir.filePath(name + ".dat"), dat);

    const CliRun json = run({path, "--json"});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject root = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(root.value("verdict").toString(), QStringLiteral("playable"));
    QStringList warnings;
    for (const QJsonValue& warning : root.value("warnings").toArray())
        warnings << warning.toString();
    // Only the tail of the list is compared: warnings from parsing may stand before the oddities,
    // but nothing may follow them.
    QCOMPARE(warnings.mid(warnings.size() - oddities.size()), oddities);

    const CliRun text = run({path});
    QCOMPARE(text.exitCode, 0);
    const QStringList lines = QString::fromUtf8(text.out).split('\n');
    for (const QString& oddity : oddities)
        QVERIFY2(lines.contains("Warning: " + oddity), qPrintable(oddity));
}

// No test creates a.cfg or b.cfg. A missing configuration gives exit code 1, so the 2 expected for
// these rows shows that the arguments are judged before a file is looked for.
void TestCmdComtrade::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("two files") << QStringList{"a.cfg", "b.cfg"};
    QTest::newRow("unknown option") << QStringList{"a.cfg", "--xml"};
    QTest::newRow("only --json") << QStringList{"--json"};
    QTest::newRow("--values without a file") << QStringList{"a.cfg", "--values"};
    QTest::newRow("--encoding without a code page") << QStringList{"a.cfg", "--encoding"};
    // KOI8-R is a real code page, but not one the command offers; it must be refused, not replaced
    // by a guess.
    QTest::newRow("--encoding of no code page offered") << QStringList{"a.cfg", "--encoding", "KOI8-R"};
}

void TestCmdComtrade::badArguments()
{
    QFETCH(QStringList, args);
    const CliRun result = run(args);
    QCOMPARE(result.exitCode, 2);
    // Complaints belong on standard error, so that a program reading the report from standard
    // output gets nothing rather than usage text.
    QVERIFY(result.out.isEmpty());
    QVERIFY(result.err.startsWith("relvex-cli comtrade: "));
}

// 电流 ("current") written in GBK reads as Windows-1251 by the guess, as written when named.
void TestCmdComtrade::readsTheNamesInTheCodePageNamed()
{
    // Four bytes stand for two characters in GBK and for four letters in Windows-1251, so either
    // reading succeeds and only the name shows which one was used.
    const QString path = writeFile(mDir.filePath("gbk.cfg"), config("1000,4").replace("1,IA,A,", "1,\xB5\xE7\xC1\xF7,A,"));
    writeFile(mDir.filePath("gbk.dat"), "1,0,1,2,0\n2,1,3,4,1\n3,2,5,6,0\n4,3,7,8,0\n");
    const auto firstName = [](const CliRun& result) {
        return QJsonDocument::fromJson(result.out).object().value("analogChannels").toArray().at(0).toObject().value("name").toString();
    };
    const CliRun guessed = run({path, "--json"});
    QCOMPARE(guessed.exitCode, 0);
    QCOMPARE(firstName(guessed), QStringLiteral("µзБч"));
    // The code page is accepted in lower case and reported back under its usual name, GBK.
    const CliRun named = run({path, "--json", "--encoding", "gbk"});
    QCOMPARE(named.exitCode, 0);
    QCOMPARE(firstName(named), QStringLiteral("电流"));
    QCOMPARE(QJsonDocument::fromJson(named.out).object().value("encoding").toString(), QStringLiteral("GBK"));
}

// The usage names the scaling "a·x+b"; a middle dot written as Latin-1 reaches a UTF-8 terminal as "Â·".
void TestCmdComtrade::usageIsUtf8()
{
    // C2 B7 is the middle dot in UTF-8. The escape ends before the x, which is no hexadecimal
    // digit.
    const QByteArray middleDotScaling = QByteArray("(a\xC2\xB7x+b)");
    // Without arguments the usage comes on standard error; asked for with --help, it comes on
    // standard output with exit code 0.
    const CliRun missingFile = run({});
    QVERIFY(missingFile.err.contains(middleDotScaling));
    const CliRun overview = runCli({QStringLiteral("--help")});
    QCOMPARE(overview.exitCode, 0);
    QVERIFY(overview.out.contains(middleDotScaling));
    // C3 82 is what becomes of the byte C2 when UTF-8 text is taken for Latin-1 and encoded again.
    // This covers the whole help text, not just the scaling.
    QVERIFY(!overview.out.contains("\xC3\x82"));
}

void TestCmdComtrade::writesTheValuesAsRead()
{
    // Two rates (2 samples at 1000 Hz, then 500 Hz), a missing value in each channel, a name
    // that needs quoting.
    QByteArray cfg = config("1000,2\n500,4").replace("\n1\n1000", "\n2\n1000");
    // The name holds quotes and ends in a space. In the CSV it is enclosed in quotes with each
    // inner quote doubled, and the space is kept.
    cfg.replace("2,UA,,", "2,\"U\" A ,,");
    const QString path = writeFile(mDir.filePath("values.cfg"), cfg);
    // Both ways of marking a missing value occur: an empty field for IA in sample 2 and 99999 for
    // UA in sample 3. Each becomes an empty CSV field, not a bridged number. The times are 0,
    // 1/1000, 2/1000 and then 0.002 + 1/500 = 0.004 s.
    writeFile(mDir.filePath("values.dat"), "1,0,1,2,0\n2,1,,4,1\n3,2,5,99999,0\n4,3,7,8,0\n");
    const QString csv = mDir.filePath("values.csv");

    // The local variable hides the method of the same name, hence this->run.
    const CliRun run = this->run({path, "--values", csv});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.err.isEmpty());
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // time, then 0.5 × raw + 1 and 2 × raw, before any conditioning.
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("time,IA,\"\"\"U\"\" A \"\n"
                                                               "0,1.5,4\n"
                                                               "0.001,,8\n"
                                                               "0.002,3.5,\n"
                                                               "0.004,4.5,16\n"));
    const QString out = QString::fromUtf8(run.out);
    QVERIFY2(out.contains(QStringLiteral("\nMissing values: channel 1: 1\nMissing values: channel 2: 1\n")), qPrintable(out));

    // Nothing to write for a recording whose data cannot be read; the report still comes.
    writeFile(mDir.filePath("values.dat"), "1,0,x,2,0\n");
    // The "x" in the third field of the first data line spoils the recording. The values file must
    // not even be created, while the report with its note still goes to standard output.
    const CliRun refused = this->run({path, "--values", mDir.filePath("none.csv")});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY(!QFileInfo::exists(mDir.filePath("none.csv")));
    QCOMPARE(refused.err, QByteArray("relvex-cli comtrade: no values to write: Файл данных COMTRADE поврежден\n"));
    QVERIFY(refused.out.contains("Note: data line 1, field 3: \"x\" is not a number"));
}

void TestCmdComtrade::refusesAValuesTargetThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("the data file") << "data";
    QTest::newRow("the configuration") << "configuration";
#ifdef Q_OS_UNIX
    // These two kinds need mkfifo and /dev/null, so they are rows on Unix only.
    QTest::newRow("FIFO") << "FIFO";
    QTest::newRow("device") << "device";
#endif
}

void TestCmdComtrade::refusesAValuesTargetThatIsNoFile()
{
    QFETCH(QString, kind);
    const QString path = writeFile(mDir.filePath("target.cfg"), config("1000,2"));
    writeFile(mDir.filePath("target.dat"), "1,0,1,2,0\n2,1,3,4,1\n");
    // A fresh folder for each row, so that the name "out" is free to become a folder or a FIFO.
    QTemporaryDir dir;
    QString target = dir.filePath("out");
    QString expected = QStringLiteral("relvex-cli comtrade: %1 is a folder; nothing written\n");
    const QString notRegular = QStringLiteral("relvex-cli comtrade: refusing to write %1: it exists and is not a "
                                              "regular file (a pipe, a device or a socket); it was left as it is\n");
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir("out"));
    } else if (kind == QLatin1String("FIFO")) {
        // Opening a FIFO for writing normally waits for a reader, and there is none here: the
        // command has to recognise it before opening, or this row would hang.
        QCOMPARE(QProcess::execute("mkfifo", {target}), 0);
        expected = notRegular;
    } else if (kind == QLatin1String("device")) {
        target = QStringLiteral("/dev/null");
        expected = notRegular;
    } else {
        // Named another way, the recording's own file is still refused.
        target = mDir.filePath(kind == QLatin1String("data") ? "sub/../target.dat" : "./target.cfg");
        // The path "sub/../target.dat" leads to the data file only if the folder sub exists, so it
        // is made before the run.
        QVERIFY(QDir(mDir.path()).mkpath("sub"));
        expected = QStringLiteral("relvex-cli comtrade: %1 is the recording itself; nothing written\n");
    }
    // What the recording's own file must still hold afterwards; opening it for writing would
    // already have emptied it.
    const QByteArray before = kind == QLatin1String("data") ? QByteArray("1,0,1,2,0\n2,1,3,4,1\n") : config("1000,2");
    const CliRun run = this->run({path, "--values", target});
    QCOMPARE(run.exitCode, 1);
    // The message repeats the target exactly as it was given, "sub/.." included, not its resolved
    // form.
    QCOMPARE(QString::fromUtf8(run.err), expected.arg(target));
    if (kind == QLatin1String("data") || kind == QLatin1String("configuration")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    } else {
        // The folder, FIFO or device must still be what it was, not replaced by a regular file.
        QVERIFY(!QFileInfo(target).isFile());
    }
}

// The last time is that of the last sample's start, so one interval less than the duration: 40
// samples at 1200 Hz end at 39 / 1200 = 0.0325 s.
void TestCmdComtrade::valuesOfTheSharedRecordings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<double>>("first"); // the index's first values, channels from the first
    QTest::addColumn<double>("lastTime");

    // As the shared folder's index states them; the last time follows from the rates.
    QTest::newRow("sample_ascii") << "sample_ascii.cfg" << 40
        << QList<double>{-9.39605712890625, 7.80157470703125, 0.85418701171875, -0.85418701171875} << 39 / 1200.0;
    QTest::newRow("sample_iso8859-1_bin") << "sample_iso8859-1_bin.cfg" << 40
        << QList<double>{-9.395869435602489, 7.80134877990635, 0.8541835359168284, -0.8542704309648705} << 39 / 1200.0;
    QTest::newRow("sample_bin") << "sample_bin.cfg" << 5
        << QList<double>{-9.038626171, -1.4282849899999999, 10.302122094, 0.20307830899999998} << 4 / 15360.0;
    // 83 segments: 5316 samples over about 2.21 s.
    QTest::newRow("wisp/1") << "wisp/1.cfg" << 5316
        << QList<double>{-52.767776000000005, 78.78752, -26.284576, -0.215176} << 2.2114;
    QTest::newRow("wisp/4") << "wisp/4.CFG" << 2399
        << QList<double>{19.857613999999998, 25.603329999999985, 22.727819999999994, -689.8757475, 4175.4573772, -44.0631962}
        << 2398 / 600.0;
    QTest::newRow("wisp/5") << "wisp/5.cfg" << 202
        << QList<double>{0, 0, 0, 1.5e-05, -0.001041, -0.001839, 0, 0, 0, -0.060361} << 201 / 2000.0;
    QTest::newRow("1999-ascii-pq") << "1999-ascii-pq.cfg" << 3584
        << QList<double>{101.06138883816476, -151.76039535133188, 76.36697230747797, 2112.1513453045336,
                         -10306.735414550782, 8381.561577377597} << 3583 / 7678.4833984375;
    QTest::newRow("keating_1999") << "keating_1999.CFG" << 2048
        << QList<double>{-5.671533111482841, 175.64191024005427, -177.0686771254989, 1.1006062030793942,
                         -208.39765627682118, 495.1680617034439} << 2047 / 30707.244140625;
    QTest::newRow("go-test1") << "go-test1.cfg" << 11001
        << QList<double>{36.090164220000005, -253.80328905, 219.4746905, 1.8565785000000001, 33.621248699999995,
                         206.35230416} << 11.0;
}

void TestCmdComtrade::valuesOfTheSharedRecordings()
{
    QFETCH(QString, file);
    QFETCH(int, rows);
    QFETCH(QList<double>, first);
    QFETCH(double, lastTime);
    const QString samples = QStringLiteral(RELVEX_SHARED_DIR "/comtrade-samples");
    // The index file stands for the whole folder: without it the row is skipped, not failed.
    if (!QFileInfo::exists(samples + "/INDEX.md"))
        QSKIP("no shared COMTRADE samples beside the project");

    // The slash in names such as "wisp/1.cfg" would point into a folder that the temporary folder
    // does not have.
    const QString csv = mDir.filePath(QString(file).replace('/', '_') + ".csv");
    const CliRun run = this->run({samples + "/" + file, "--values", csv});
    QCOMPARE(run.exitCode, 0);
    QFile values(csv);
    QVERIFY(values.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = values.readAll().split('\n');
    // For 40 samples the split gives 42 pieces. The header is piece 0, so lines.at(rows) is the
    // last sample.
    QCOMPARE(lines.size(), rows + 2); // the header and the empty rest after the last line end
    const QList<QByteArray> firstRow = lines.at(1).split(',');
    QCOMPARE(firstRow.at(0), QByteArray("0"));
    for (int i = 0; i < first.size(); ++i) {
        // Field 0 is the time, so channel i stands in field i + 1.
        const double value = firstRow.at(i + 1).toDouble();
        // The tolerance is relative to the expected value, so an expected 0 must come out as
        // exactly 0.
        QVERIFY2(std::fabs(value - first[i]) <= 1e-12 * std::fabs(first[i]),
                 qPrintable(QStringLiteral("channel %1: %2").arg(i + 1).arg(QString::fromLatin1(firstRow.at(i + 1)))));
    }
    // The tolerance is absolute and wide, as the expected time of wisp/1 is given to four decimals
    // only.
    QVERIFY2(std::fabs(lines.at(rows).split(',').at(0).toDouble() - lastTime) < 1e-4,
             lines.at(rows).split(',').at(0).constData());
    // None of them marks a value missing: every field holds a number.
    for (int r = 1; r <= rows; ++r)
        QVERIFY2(!lines.at(r).contains(",,") && !lines.at(r).endsWith(','), qPrintable(QString::number(r)));
}

// Runs the tests without a graphical interface. The moc output is included below because the class
// with Q_OBJECT is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestCmdComtrade)
#include "tst_cmdcomtrade.moc"
