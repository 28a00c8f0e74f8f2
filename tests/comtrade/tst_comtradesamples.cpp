#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtraderecord.h"
#include "comtrade/comtraderecording.h"
#include "tests/comtrade/warningcapture.h"

#include <QtTest>

#include <memory>

// Recordings written by other programs, read exactly as their index in the shared folder
// states. Lists that the index ends with "…" are compared as far as it gives them.
class TestComtradeSamples : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsRecording_data();
    void readsRecording();

private:
    QString mDir;
};

void TestComtradeSamples::initTestCase()
{
    mDir = QStringLiteral(RELVEX_SHARED_DIR "/comtrade-samples");
    if (!QFileInfo::exists(mDir + "/INDEX.md"))
        QSKIP("no shared COMTRADE samples beside the project");
}

void TestComtradeSamples::readsRecording_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("firstWarning");
    QTest::addColumn<QStringList>("identity"); // station, device, revision
    QTest::addColumn<QList<int>>("counts");    // analog, digital, line frequency, rates, last sample
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("triggerOffsetMs");
    QTest::addColumn<int>("format");
    QTest::addColumn<double>("timeMultiplier");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<double>>("firstValues");
    QTest::addColumn<QString>("verdict"); // empty: playable

    const int ascii = ComtradeRecord::ASCII;
    const int binary = ComtradeRecord::BINARY;
    QTest::newRow("sample_ascii") << "sample_ascii.cfg" << QString()
        << QStringList{"SMARTSTATION", "IED123", "2013"} << QList<int>{4, 4, 60, 1, 40}
        << 1200.0 << 3.0 << ascii << 1.0 << QStringList{"IA ", "IB ", "IC ", "3I0"}
        << QList<double>{-9.39605712890625, 7.80157470703125, 0.85418701171875, -0.85418701171875}
        << QString();
    QTest::newRow("sample_iso8859-1_bin") << "sample_iso8859-1_bin.cfg" << QString()
        << QStringList{"Estaзгo de Mediзгo", "Oscilуgrafo", "2013"} << QList<int>{4, 4, 60, 1, 40}
        << 1200.0 << 32.0 << binary << 0.0 << QStringList{"IA ", "IB ", "IC ", "3I0"}
        << QList<double>{-9.395869435602489, 7.80134877990635, 0.8541835359168284, -0.8542704309648705}
        << QString();
    QTest::newRow("sample_bin") << "sample_bin.cfg" << QString()
        << QStringList{"station", "equipment", "1999"} << QList<int>{4, 16, 60, 1, 5}
        << 15360.0 << 0.0 << binary << 1.0 << QStringList{"VA", "VB", "VC", "VN"}
        << QList<double>{-9.038626171, -1.4282849899999999, 10.302122094, 0.20307830899999998}
        << QString();
    QTest::newRow("wisp/1") << "wisp/1.cfg" << QString()
        << QStringList{"11", "терминал версия 101110", "2000"} << QList<int>{4, 15, 50, 83, 708}
        << 2401.509521 << 90.0 << ascii << 0.0 << QStringList{"UA", "UB", "UC", "3U0"}
        << QList<double>{-52.767776000000005, 78.78752, -26.284576, -0.215176}
        << "Множественные значения частот дискретизации";
    QTest::newRow("wisp/4") << "wisp/4.CFG" << QString()
        << QStringList{"OPG_141204_070148813.CFG", "S40/02.11 - sepam 21BBE24", "1997"}
        << QList<int>{6, 16, 50, 1, 2399} << 600.0 << 720.0 << binary << 0.0
        << QStringList{"I1", "I2", "I3", "U21", "U32", "Vo"}
        << QList<double>{19.857613999999998, 25.603329999999985, 22.727819999999994, -689.8757475,
                         4175.4573772, -44.0631962}
        << QString();
    QTest::newRow("wisp/5") << "wisp/5.cfg" << "Invalid scaling identifier:  S" << QStringList()
        << QList<int>() << 0.0 << 0.0 << 0 << 0.0 << QStringList() << QList<double>()
        << "Невозможно запустить модуль";
    QTest::newRow("1999-ascii-pq") << "1999-ascii-pq.cfg" << QString()
        << QStringList{"Sub1", "", "1999"} << QList<int>{6, 0, 60, 1, 3584}
        << 7678.4833984375 << 0.0 << ascii << 1.0 << QStringList{"Ia", "Ib", "Ic", "Va", "Vb", "Vc"}
        << QList<double>{101.06138883816476, -151.76039535133188, 76.36697230747797,
                         2112.1513453045336, -10306.735414550782, 8381.561577377597}
        << QString();
    QTest::newRow("keating_1999") << "keating_1999.CFG" << QString()
        << QStringList{"4_Victoria_Keating.main_7650", "4_Victoria_Keating.main_7650", "1999"}
        << QList<int>{8, 0, 60, 1, 2048} << 30707.244140625 << 25.0 << ascii << 1.0
        << QStringList{"I1", "I2", "I3", "I4", "U1", "U2", "U3", "U4"}
        << QList<double>{-5.671533111482841, 175.64191024005427, -177.0686771254989,
                         1.1006062030793942, -208.39765627682118, 495.1680617034439}
        << QString();
    QTest::newRow("go-test1") << "go-test1.cfg" << QString()
        << QStringList{"Strathmore 275kV", "1", "2001"} << QList<int>{20, 84, 50, 1, 11001}
        << 1000.0 << 1001.0 << binary << 1.0
        << QStringList{"LINE SUM ILA", "LINE SUM ILB", "LINE SUM ILC", "LINE SUM IN",
                       "REM1 SUM ILA", "REM1 SUM ILB", "REM1 SUM ILC", "REM1 SUM IN"}
        << QList<double>{36.090164220000005, -253.80328905, 219.4746905, 1.8565785000000001,
                         33.621248699999995, 206.35230416}
        << QString();
}

void TestComtradeSamples::readsRecording()
{
    QFETCH(QString, file);
    QFETCH(QString, firstWarning);
    QFETCH(QStringList, identity);
    QFETCH(QList<int>, counts);
    QFETCH(double, rate);
    QFETCH(double, triggerOffsetMs);
    QFETCH(int, format);
    QFETCH(double, timeMultiplier);
    QFETCH(QStringList, names);
    QFETCH(QList<double>, firstValues);
    QFETCH(QString, verdict);

    const QString path = mDir + "/" + file;
    WarningCapture capture;
    ComtradeRecording recording;
    const ComtradeRecording::Status status = recording.open(path);
    QCOMPARE(ComtradeRecording::message(status, false), verdict);
    QCOMPARE(capture.first(), firstWarning);

    const ComtradeRecord* record = recording.record();
    if (!firstWarning.isEmpty()) {
        QVERIFY(!record);
        return;
    }
    QVERIFY(record);
    QCOMPARE(record->stationName(), identity[0]);
    QCOMPARE(record->recordingDeviceId(), identity[1]);
    QCOMPARE(record->revisionYear(), identity[2]);
    QCOMPARE(record->analogCount(), counts[0]);
    QCOMPARE(record->digitalCount(), counts[1]);
    QCOMPARE(record->lineFrequency(), counts[2]);
    QCOMPARE(record->ratesCount(), counts[3]);
    QCOMPARE(record->lastSample(0), counts[4]);
    QCOMPARE(record->sampleRate(0), rate);
    QCOMPARE(record->triggerOffsetMs(), triggerOffsetMs);
    QCOMPARE(int(record->format()), format);
    QCOMPARE(record->timeMultiplier(), timeMultiplier);
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(record->analogChannel(i)->name(), names[i]);

    // The values are read even where the run refuses the recording for its rates.
    QFile dataFile(ComtradeRecording::dataFilePath(path));
    QVERIFY(dataFile.open(QIODevice::ReadOnly));
    const ComtradeData data(*record, dataFile.readAll());
    QVERIFY(data.isComplete());
    for (int i = 0; i < firstValues.size(); ++i) {
        std::vector<double> v;
        QVERIFY(data.analogValues(i, &v));
        QCOMPARE(int(v.size()), counts[4]);
        QCOMPARE(v[0], firstValues[i]);
    }
    // Every channel of a playable recording can be read.
    if (verdict.isEmpty()) {
        for (int i = 0; i < record->analogCount(); ++i) {
            std::vector<double> v;
            QVERIFY(recording.data().analogValues(i, &v));
        }
    }
}

QTEST_GUILESS_MAIN(TestComtradeSamples)
#include "tst_comtradesamples.moc"
