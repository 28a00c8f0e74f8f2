/*
 * Checks the COMTRADE reader against sample recordings whose expected header fields, channel
 * names, first values and durations are written out as table rows. The first slot finds the sample
 * folder and skips the whole test when its index is absent; after that, Qt Test runs the check
 * once per row. Each run reads the configuration alone first and demands silence from it, then
 * opens the complete recording and compares the record, the time axis and the data in turn. A
 * failed comparison returns from the check at once, so later steps may rely on earlier ones.
 */
#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtraderecord.h"
#include "comtrade/comtraderecording.h"
#include "tests/comtrade/warningcapture.h"

#include <QtTest>

#include <cmath>
#include <memory>

// Recordings written by other programs, read as their index in the shared folder states for a
// reader of several sample rates, BINARY32 and padded fields. Lists that the index ends with "…"
// are compared as far as it gives them. Two things differ from the index's strict reading on
// purpose: names are compared as the index gives them (trimmed where it says so), and timemult
// is the real number the standard makes it, so "1.0" reads 1 and "0.00756…" reads as written
// where the strict reading gave 0.
class TestComtradeSamples : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsRecording_data();
    void readsRecording();

private:
    // Set once in initTestCase, before any row runs; it has no trailing slash, so the check adds
    // one before the file name.
    QString mDir;
};

void TestComtradeSamples::initTestCase()
{
    // RELVEX_SHARED_DIR has to be a string literal from the build, because it is joined to the
    // text after it at compile time.
    mDir = QStringLiteral(RELVEX_SHARED_DIR "/comtrade-samples");
    // A skip inside initTestCase skips the whole test object, so a checkout without the samples
    // does not fail.
    if (!QFileInfo::exists(mDir + "/INDEX.md"))
        QSKIP("no shared COMTRADE samples beside the project");
}

// Qt Test pairs this with readsRecording through the _data suffix. The values of a row must follow
// the columns in order and in exact type, and the column names must match the QFETCH names.
void TestComtradeSamples::readsRecording_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("identity"); // station, device, revision
    // Only the first rate line is checked: {4, 15, 50, 83, 708} means 83 rate lines of which the
    // first ends at sample 708.
    QTest::addColumn<QList<int>>("counts");    // analog, digital, line frequency, rate lines, last sample
    QTest::addColumn<double>("rate");          // of the first rate line
    QTest::addColumn<double>("triggerOffsetMs");
    QTest::addColumn<int>("format");
    QTest::addColumn<double>("timeMultiplier");
    QTest::addColumn<QStringList>("names");
    // May cover fewer channels than the recording has; valuePairs says which of the two layouts a
    // row uses.
    QTest::addColumn<QList<double>>("firstValues"); // channels from the first, or {channel, value} pairs
    QTest::addColumn<bool>("valuePairs");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("seconds"); // the recording's duration, to 5 ms

    // The format column holds an int, and a row value of the enumeration's own type would not
    // match it.
    const int ascii = ComtradeRecord::ASCII;
    const int binary = ComtradeRecord::BINARY;
    // The blanks in "IA " are deliberate: they make the check compare those names untrimmed as
    // well. The plain "3I0" is compared trimmed only.
    QTest::newRow("sample_ascii") << "sample_ascii.cfg"
        << QStringList{"SMARTSTATION", "IED123", "2013"} << QList<int>{4, 4, 60, 1, 40}
        << 1200.0 << 3.0 << ascii << 1.0 << QStringList{"IA ", "IB ", "IC ", "3I0"}
        << QList<double>{-9.39605712890625, 7.80157470703125, 0.85418701171875, -0.85418701171875} << false
        << 40 << 40 / 1200.0;
    QTest::newRow("sample_iso8859-1_bin") << "sample_iso8859-1_bin.cfg"
        << QStringList{"Estaзгo de Mediзгo", "Oscilуgrafo", "2013"} << QList<int>{4, 4, 60, 1, 40}
        << 1200.0 << 32.0 << binary << 0.00756699591875076 << QStringList{"IA ", "IB ", "IC ", "3I0"}
        << QList<double>{-9.395869435602489, 7.80134877990635, 0.8541835359168284, -0.8542704309648705} << false
        << 40 << 40 / 1200.0;
    QTest::newRow("sample_bin") << "sample_bin.cfg"
        << QStringList{"station", "equipment", "1999"} << QList<int>{4, 16, 60, 1, 5}
        << 15360.0 << 0.0 << binary << 1.0 << QStringList{"VA", "VB", "VC", "VN"}
        << QList<double>{-9.038626171, -1.4282849899999999, 10.302122094, 0.20307830899999998} << false
        << 5 << 5 / 15360.0;
    // Its first rate line covers just 708 of the 5316 samples, so the duration is given as a
    // number instead of being divided out of one rate.
    QTest::newRow("wisp/1") << "wisp/1.cfg"
        << QStringList{"11", "терминал версия 101110", "2000"} << QList<int>{4, 15, 50, 83, 708}
        << 2401.509521 << 90.0 << ascii << 1.0 << QStringList{"UA", "UB", "UC", "3U0"}
        << QList<double>{-52.767776000000005, 78.78752, -26.284576, -0.215176} << false << 5316 << 2.21;
    QTest::newRow("wisp/4") << "wisp/4.CFG"
        << QStringList{"OPG_141204_070148813.CFG", "S40/02.11 - sepam 21BBE24", "1997"}
        << QList<int>{6, 16, 50, 1, 2399} << 600.0 << 720.0 << binary << 1.0
        << QStringList{"I1", "I2", "I3", "U21", "U32", "Vo"}
        << QList<double>{19.857613999999998, 25.603329999999985, 22.727819999999994, -689.8757475,
                         4175.4573772, -44.0631962} << false
        << 2399 << 2399 / 600.0;
    // The only row with pairs: "4, 1.5e-05" says that channel 4, counted from 1, starts at
    // 0.000015. The names stop after 8 of the 37 channels. The trigger offset is about 40 years in
    // milliseconds, far beyond a 32-bit integer.
    QTest::newRow("wisp/5") << "wisp/5.cfg"
        << QStringList{"STATION_NAME", "RITM_VC4", "2013"} << QList<int>{37, 300, 50, 1, 202}
        << 2000.0 << -1266874889659.0 << int(ComtradeRecord::BINARY32) << 1.0
        << QStringList{"Ia", "Ib", "Ic", "Id", "Ie", "In1", "Ua", "Ub"}
        << QList<double>{1, 0, 2, 0, 3, 0, 4, 1.5e-05, 5, -0.001041, 6, -0.001839, 7, 0, 8, 0, 9, 0,
                         10, -0.060361, 36, 0.014} << true
        << 202 << 202 / 2000.0;
    QTest::newRow("1999-ascii-pq") << "1999-ascii-pq.cfg"
        << QStringList{"Sub1", "", "1999"} << QList<int>{6, 0, 60, 1, 3584}
        << 7678.4833984375 << 0.0 << ascii << 1.0 << QStringList{"Ia", "Ib", "Ic", "Va", "Vb", "Vc"}
        << QList<double>{101.06138883816476, -151.76039535133188, 76.36697230747797,
                         2112.1513453045336, -10306.735414550782, 8381.561577377597} << false
        << 3584 << 3584 / 7678.4833984375;
    QTest::newRow("keating_1999") << "keating_1999.CFG"
        << QStringList{"4_Victoria_Keating.main_7650", "4_Victoria_Keating.main_7650", "1999"}
        << QList<int>{8, 0, 60, 1, 2048} << 30707.244140625 << 25.0 << ascii << 1.0
        << QStringList{"I1", "I2", "I3", "I4", "U1", "U2", "U3", "U4"}
        << QList<double>{-5.671533111482841, 175.64191024005427, -177.0686771254989,
                         1.1006062030793942, -208.39765627682118, 495.1680617034439} << false
        << 2048 << 2048 / 30707.244140625;
    QTest::newRow("go-test1") << "go-test1.cfg"
        << QStringList{"Strathmore 275kV", "1", "2001"} << QList<int>{20, 84, 50, 1, 11001}
        << 1000.0 << 1001.0 << binary << 1.0
        << QStringList{"LINE SUM ILA", "LINE SUM ILB", "LINE SUM ILC", "LINE SUM IN",
                       "REM1 SUM ILA", "REM1 SUM ILB", "REM1 SUM ILC", "REM1 SUM IN"}
        << QList<double>{36.090164220000005, -253.80328905, 219.4746905, 1.8565785000000001,
                         33.621248699999995, 206.35230416} << false
        << 11001 << 11.001;
}

void TestComtradeSamples::readsRecording()
{
    QFETCH(QString, file);
    QFETCH(QStringList, identity);
    QFETCH(QList<int>, counts);
    QFETCH(double, rate);
    QFETCH(double, triggerOffsetMs);
    QFETCH(int, format);
    QFETCH(double, timeMultiplier);
    QFETCH(QStringList, names);
    QFETCH(QList<double>, firstValues);
    QFETCH(bool, valuePairs);
    QFETCH(int, samples);
    QFETCH(double, seconds);

    const QString path = mDir + "/" + file;
    // The configuration reads without a warning.
    {
        // The inner scope closes this file and ends this capture before the recording opens the
        // same path under a capture of its own.
        QFile config(path);
        QVERIFY(config.open(QIODevice::ReadOnly));
        WarningCapture capture;
        const ComtradeParseResult parsed = ComtradeRecord::parse(&config);
        // The error is asked for only when parsing failed, since the message expression may be
        // evaluated on success too.
        QVERIFY2(parsed.ok(), qPrintable(parsed.ok() ? QString() : parsed.error().text()));
        QCOMPARE(capture.warnings(), QStringList());
    }

    // What this capture collects is not compared; only the configuration read on its own has to be
    // quiet.
    WarningCapture capture;
    ComtradeRecording recording;
    const ComtradeRecording::Status status = recording.open(path);
    // Every one of them plays.
    QVERIFY2(status == ComtradeRecording::Status::Ok, qPrintable(recording.detail()));

    // Used only while the recording above is alive, as is the reference to its data further down.
    const ComtradeRecord* record = recording.record();
    QCOMPARE(record->stationName(), identity[0]);
    QCOMPARE(record->recordingDeviceId(), identity[1]);
    QCOMPARE(record->revisionYear(), identity[2]);
    QCOMPARE(record->analogCount(), counts[0]);
    QCOMPARE(record->digitalCount(), counts[1]);
    QCOMPARE(record->lineFrequency(), counts[2]);
    QCOMPARE(record->ratesCount(), counts[3]);
    QCOMPARE(record->lastSample(0), counts[4]);
    // QCOMPARE on doubles allows a relative difference of about 1e-12, so the long decimals in the
    // rows need not match bit for bit. An expected 0, as in some trigger offsets, still has to be
    // exactly 0.
    QCOMPARE(record->sampleRate(0), rate);
    QCOMPARE(record->triggerOffsetMs(), triggerOffsetMs);
    QCOMPARE(int(record->format()), format);
    QCOMPARE(record->timeMultiplier(), timeMultiplier);
    // The loop runs over the expected names, not over the channels, so a row may list just the
    // first few.
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(record->analogChannel(i)->name().trimmed(), names[i].trimmed());
    // Where the index keeps a blank in a name, so does the record.
    for (int i = 0; i < names.size(); ++i) {
        if (names[i] != names[i].trimmed())
            QCOMPARE(record->analogChannel(i)->name(), names[i]);
    }

    const ComtradeData& data = recording.data();
    QCOMPARE(data.sampleCount(), samples);
    // The time axis counts in 64 bits, hence the cast; both counts must agree with the row.
    QCOMPARE(recording.timeAxis().sampleCount(), qint64(samples));
    QVERIFY2(std::fabs(recording.timeAxis().duration() - seconds) < 0.005,
             qPrintable(QString::number(recording.timeAxis().duration(), 'g', 17)));
    // With pairs, k = 6 in the wisp/5 row reads channel 4, index 3, and takes its expected value
    // from k = 7. Without pairs, k is the channel index itself.
    for (int k = 0; k < firstValues.size(); k += valuePairs ? 2 : 1) {
        const int channel = valuePairs ? int(firstValues[k]) - 1 : k;
        const double expected = firstValues[valuePairs ? k + 1 : k];
        std::vector<double> v;
        QVERIFY(data.scaledValues(channel, &v));
        // Has to come before v[0] is read: the rows expect at least 5 samples, so a match proves
        // the vector is not empty.
        QCOMPARE(int(v.size()), samples);
        // The tolerance is relative, so an expected 0 demands exactly 0, while -689.8757475 may be
        // off by about 7e-10.
        QVERIFY2(std::fabs(v[0] - expected) <= 1e-12 * std::fabs(expected),
                 qPrintable(QStringLiteral("channel %1: %2").arg(channel + 1).arg(v[0], 0, 'g', 17)));
    }
    // None of them marks a value missing; every channel plays.
    for (int i = 0; i < record->analogCount(); ++i) {
        // Covers every analog channel of the recording, including those for which the row gives
        // neither name nor value.
        QCOMPARE(data.missingCount(i), 0);
        std::vector<double> v;
        QVERIFY(data.analogValues(i, &v));
    }
}

// Runs with a core application only, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestComtradeSamples)
#include "tst_comtradesamples.moc"
