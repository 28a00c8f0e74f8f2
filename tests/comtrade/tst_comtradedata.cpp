#include "comtrade/comtradedata.h"
#include "comtrade/comtraderecord.h"
#include "comtrade/comtraderecording.h"
#include "tests/comtrade/comtradetesting.h"
#include "tests/comtrade/warningcapture.h"

#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Three analog channels (a, b, c with different scales) and 17 digital ones.
QByteArray config(const QByteArray& format, int lastSample, const QByteArray& rates = QByteArray())
{
    QByteArray text = "sub,rec,1999\n20,3A,17D\n"
                      "1,a,,,A,0.5,1,0,-32768,32767,1,1,P\n"
                      "2,b,,,A,2,0,0,-32768,32767,1,1,P\n"
                      "3,c,,,V,1,-10,0,-32768,32767\n";
    for (int d = 1; d <= 17; ++d)
        text += QByteArray::number(d) + ",d" + QByteArray::number(d) + ",0\n";
    text += "50\n";
    text += rates.isEmpty() ? "1\n1000," + QByteArray::number(lastSample) + "\n" : rates;
    text += "01/02/2020,10:20:30.000\n01/02/2020,10:20:30.000\n" + format + "\n1\n";
    return text;
}


// Records of the 3-analog, 17-digital layout: sample s holds raw values s, −s, 1000 − s.
QByteArray binaryRecords(int count)
{
    QByteArray data;
    for (int s = 0; s < count; ++s) {
        uchar record[18];
        qToLittleEndian<quint32>(quint32(s + 1), record);
        qToLittleEndian<quint32>(quint32(1000 * s), record + 4);
        qToLittleEndian<qint16>(qint16(s), record + 8);
        qToLittleEndian<qint16>(qint16(-s), record + 10);
        qToLittleEndian<qint16>(qint16(1000 - s), record + 12);
        qToLittleEndian<quint16>(0xFFFF, record + 14);
        qToLittleEndian<quint16>(0x0001, record + 16);
        data.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    return data;
}

std::vector<double> values(const ComtradeData& data, int channel)
{
    std::vector<double> v;
    if (!data.analogValues(channel, &v))
        return {};
    return v;
}

} // namespace

class TestComtradeData : public QObject {
    Q_OBJECT
private slots:
    void binaryRecordSize_data();
    void binaryRecordSize();
    void readsBinaryRecords();
    void checksBinarySize_data();
    void checksBinarySize();
    void readsAsciiLines_data();
    void readsAsciiLines();
    void refusesIncompleteAscii_data();
    void refusesIncompleteAscii();
    void readsUnusualAsciiFields();
    void readsAsciiNumbersInEveryForm_data();
    void readsAsciiNumbersInEveryForm();
    void findsDataFile_data();
    void findsDataFile();
    void openChecksRecording_data();
    void openChecksRecording();
    void outputFactor_data();
    void outputFactor();

private:
    QTemporaryDir mDir;
};


void TestComtradeData::binaryRecordSize_data()
{
    QTest::addColumn<int>("analog");
    QTest::addColumn<int>("digital");
    QTest::addColumn<int>("size");
    QTest::newRow("3 analog, 17 digital") << 3 << 17 << 18;
    QTest::newRow("4 analog, 16 digital") << 4 << 16 << 18;
    QTest::newRow("no channels") << 0 << 0 << 8;
    QTest::newRow("no digital") << 6 << 0 << 20;
    QTest::newRow("84 digital") << 20 << 84 << 2 * (4 + 20 + 6);
}

void TestComtradeData::binaryRecordSize()
{
    QFETCH(int, analog);
    QFETCH(int, digital);
    QFETCH(int, size);
    QCOMPARE(ComtradeData::binaryRecordSize(analog, digital), size);
}

void TestComtradeData::readsBinaryRecords()
{
    const auto record = parseText(config("BINARY", 40));
    QVERIFY(record);
    // Records beyond the last sample are ignored.
    const ComtradeData data(*record, binaryRecords(41));
    QVERIFY(data.isComplete());
    QCOMPARE(data.sampleCount(), 40);
    const std::vector<double> a = values(data, 0);
    const std::vector<double> b = values(data, 1);
    const std::vector<double> c = values(data, 2);
    QCOMPARE(a.size(), size_t(40));
    for (int s = 0; s < 40; ++s) {
        QCOMPARE(a[size_t(s)], 0.5 * s + 1);
        QCOMPARE(b[size_t(s)], 2.0 * -s);
        QCOMPARE(c[size_t(s)], 1000.0 - s - 10);
    }
    QVERIFY(!data.analogValues(3, nullptr));
    QVERIFY(!data.analogValues(-1, nullptr));

    // Raw values are signed.
    QByteArray extremes = binaryRecords(1);
    qToLittleEndian<qint16>(qint16(-32768), reinterpret_cast<uchar*>(extremes.data()) + 8);
    qToLittleEndian<qint16>(qint16(32767), reinterpret_cast<uchar*>(extremes.data()) + 10);
    const auto one = parseText(config("BINARY", 1));
    const ComtradeData signedData(*one, extremes);
    QCOMPARE(values(signedData, 0), std::vector<double>{0.5 * -32768 + 1});
    QCOMPARE(values(signedData, 1), std::vector<double>{2.0 * 32767});
}

void TestComtradeData::checksBinarySize_data()
{
    QTest::addColumn<int>("lastSample");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("complete");
    QTest::newRow("exact") << 10 << 180 << true;
    QTest::newRow("one byte short") << 10 << 179 << false;
    QTest::newRow("one record short") << 10 << 162 << false;
    QTest::newRow("longer") << 10 << 200 << true;
    QTest::newRow("empty file, no samples") << 0 << 0 << true;
    QTest::newRow("negative last sample") << -5 << 0 << true;
}

void TestComtradeData::checksBinarySize()
{
    QFETCH(int, lastSample);
    QFETCH(int, bytes);
    QFETCH(bool, complete);
    const auto record = parseText(config("BINARY", lastSample));
    QVERIFY(record);
    const ComtradeData data(*record, binaryRecords(12).left(bytes));
    QCOMPARE(data.isComplete(), complete);
    std::vector<double> v;
    QCOMPARE(data.analogValues(0, &v), complete);
    if (complete)
        QCOMPARE(int(v.size()), qMax(0, lastSample));
}

void TestComtradeData::readsAsciiLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("lastSample");
    QTest::addColumn<std::vector<double>>("b");

    QTest::newRow("LF") << QByteArray("1,0,0,1,0\n2,1,0,2,0\n3,2,0,3,0\n") << 3
                        << std::vector<double>{2, 4, 6};
    QTest::newRow("CR LF, no final line end") << QByteArray("1,0,0,1,0\r\n2,1,0,2,0\r\n3,2,0,3,0")
                                              << 3 << std::vector<double>{2, 4, 6};
    QTest::newRow("CR only") << QByteArray("1,0,0,1,0\r2,1,0,2,0\r3,2,0,3,0\r") << 3
                             << std::vector<double>{2, 4, 6};
    QTest::newRow("blank lines between rows") << QByteArray("\n1,0,0,1,0\n\n\n2,1,0,2,0\r\n\r\n") << 2
                                              << std::vector<double>{2, 4};
    QTest::newRow("lines beyond the last sample") << QByteArray("1,0,0,1,0\n2,1,0,2,0\n3,2,0,3\n\x1a")
                                                  << 2 << std::vector<double>{2, 4};
    QTest::newRow("spaces and exponents") << QByteArray("1,0,0, 1.5 ,0\n2,1,0,-2.5e1,0\n") << 2
                                          << std::vector<double>{3, -50};
    QTest::newRow("text that is no number") << QByteArray("1,0,0,x,0\n2,1,0,,0\n3,2,0,0x10,0\n") << 3
                                            << std::vector<double>{0, 0, 0};
}

void TestComtradeData::readsAsciiLines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, lastSample);
    QFETCH(std::vector<double>, b);
    const auto record = parseText(config("ASCII", lastSample));
    QVERIFY(record);
    const ComtradeData data(*record, text);
    QVERIFY(data.isComplete());
    QCOMPARE(values(data, 1), b);
}

void TestComtradeData::refusesIncompleteAscii_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("readableChannels");

    QTest::newRow("fewer lines") << QByteArray("1,0,1,1,1\n\n2,0,1,1,1\n") << false << 0;
    QTest::newRow("empty file") << QByteArray() << false << 0;
    // Every line must hold the field of the channel that is read.
    QTest::newRow("short line") << QByteArray("1,0,1,1,1\n2,0,1,1\n3,0,1,1,1\n") << true << 2;
    QTest::newRow("only the numbers") << QByteArray("1,0\n2,0\n3,0\n") << true << 0;
}

void TestComtradeData::refusesIncompleteAscii()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, complete);
    QFETCH(int, readableChannels);
    const auto record = parseText(config("ASCII", 3));
    QVERIFY(record);
    const ComtradeData data(*record, text);
    QCOMPARE(data.isComplete(), complete);
    for (int i = 0; i < 3; ++i) {
        std::vector<double> v;
        QCOMPARE(data.analogValues(i, &v), i < readableChannels);
    }
}

void TestComtradeData::readsUnusualAsciiFields()
{
    const auto record = parseText(config("ASCII", 4));
    QVERIFY(record);
    // Values that are no finite number stay as they read, for the range check to refuse;
    // a number beyond the double range reads as infinity.
    const ComtradeData data(*record, "1,0,nan,1e999,5\n2,0,inf,-1e999,5\n"
                                     "3,0,0,0,\xd0\xbf\xd1\x80\n4,0,0,0,\xff\xfe\n");
    const std::vector<double> a = values(data, 0);
    QVERIFY(std::isnan(a[0]));
    QCOMPARE(a[1], std::numeric_limits<double>::infinity());
    const std::vector<double> b = values(data, 1);
    QCOMPARE(b[0], std::numeric_limits<double>::infinity());
    QCOMPARE(b[1], -std::numeric_limits<double>::infinity());
    // Non-ASCII text (valid or not as UTF-8) is no number: raw 0, value = offset.
    QCOMPARE(values(data, 2), (std::vector<double>{-5, -5, -10, -10}));
}

void TestComtradeData::readsAsciiNumbersInEveryForm_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<double>("raw");

    QTest::newRow("decimal") << QByteArray("12.5") << 12.5;
    QTest::newRow("negative") << QByteArray("-0.125") << -0.125;
    QTest::newRow("exponent") << QByteArray("1e-3") << 0.001;
    QTest::newRow("exponent with a sign") << QByteArray("1E+2") << 100.0;
    QTest::newRow("no integer part") << QByteArray(".5") << 0.5;
    QTest::newRow("no fraction") << QByteArray("5.") << 5.0;
    QTest::newRow("leading zeros") << QByteArray("00012") << 12.0;
    QTest::newRow("a tenth, rounded as written") << QByteArray("0.1") << 0.1;
    QTest::newRow("the largest double") << QByteArray("1.7976931348623157e308") << 1.7976931348623157e308;
    QTest::newRow("a plus sign") << QByteArray("+3") << 3.0;
    QTest::newRow("blanks around") << QByteArray("  7 ") << 7.0;
    QTest::newRow("a sign alone") << QByteArray("-") << 0.0;
    QTest::newRow("text after the number") << QByteArray("1e5x") << 0.0;
    QTest::newRow("two signs") << QByteArray("--5") << 0.0;
}

// Channel c (multiplier 1, offset -10) holds the field.
void TestComtradeData::readsAsciiNumbersInEveryForm()
{
    QFETCH(QByteArray, field);
    QFETCH(double, raw);
    const auto record = parseText(config("ASCII", 1));
    QVERIFY(record);
    const ComtradeData data(*record, "1,0,0,0," + field + "\n");
    QCOMPARE(values(data, 2), std::vector<double>{1.0 * raw + -10.0});
}

void TestComtradeData::findsDataFile_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("expected");

    QTest::newRow("same case") << "a.cfg" << QStringList{"a.dat"} << "a.dat";
    QTest::newRow("last extension only") << "rec.2020.cfg" << QStringList{"rec.2020.dat", "rec.dat"}
                                         << "rec.2020.dat";
    QTest::newRow("upper-case data file") << "b.cfg" << QStringList{"B.DAT"} << "B.DAT";
    QTest::newRow("upper-case configuration") << "C.CFG" << QStringList{"C.DAT"} << "C.DAT";
    QTest::newRow("exact name wins") << "d.CFG" << QStringList{"d.dat", "D.DAT"} << "d.dat";
    QTest::newRow("two case matches") << "e.cfg" << QStringList{"E.DAT", "e.Dat"} << "e.dat";
    QTest::newRow("none") << "f.cfg" << QStringList{"f.dat.bak", "ff.dat"} << "f.dat";
    QTest::newRow("no extension") << "g" << QStringList{"g.dat"} << "g.dat";
}

void TestComtradeData::findsDataFile()
{
    QFETCH(QString, config);
    QFETCH(QStringList, present);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    const QString sub = dir.filePath("sub");
    for (const QString& name : present) {
        QFile file(sub + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(ComtradeRecording::dataFilePath(sub + "/" + config), sub + "/" + expected);
}

void TestComtradeData::openChecksRecording_data()
{
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<QByteArray>("dat");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const QByteArray ascii = "1,0,1,2,3\n2,1,4,5,6\n";
    QTest::newRow("playable ASCII") << config("ASCII", 2) << ascii
        << int(ComtradeRecording::Status::Ok) << QString();
    QTest::newRow("playable BINARY") << config("BINARY", 5) << binaryRecords(5)
        << int(ComtradeRecording::Status::Ok) << QString();
    QTest::newRow("no data file") << config("ASCII", 2) << QByteArray("-")
        << int(ComtradeRecording::Status::DataNotFound) << "Не найден файл данных COMTRADE";
    QTest::newRow("two rates") << config("ASCII", 2, "2\n1000,1\n2000,2\n") << ascii
        << int(ComtradeRecording::Status::MultipleRates)
        << "Множественные значения частот дискретизации";
    QTest::newRow("no rate") << config("ASCII", 2, "0\n") << ascii
        << int(ComtradeRecording::Status::MultipleRates)
        << "Множественные значения частот дискретизации";
    for (const char* rate : {"0", "-1000", "nan", "inf"}) {
        QTest::newRow(qPrintable(QStringLiteral("rate %1").arg(rate)))
            << config("ASCII", 2, "1\n" + QByteArray(rate) + ",2\n") << ascii
            << int(ComtradeRecording::Status::InvalidRate) << "Недопустимая частота дискретизации COMTRADE";
    }
    QTest::newRow("truncated BINARY") << config("BINARY", 5) << binaryRecords(5).chopped(1)
        << int(ComtradeRecording::Status::DataDamaged) << "Файл данных COMTRADE поврежден";
    QTest::newRow("too few ASCII lines") << config("ASCII", 3) << ascii
        << int(ComtradeRecording::Status::DataDamaged) << "Файл данных COMTRADE поврежден";
    QTest::newRow("configuration that does not parse") << QByteArray("x\n1,1A\n") << ascii
        << int(ComtradeRecording::Status::ConfigInvalid) << "Невозможно запустить модуль";
}

void TestComtradeData::openChecksRecording()
{
    QFETCH(QByteArray, cfg);
    QFETCH(QByteArray, dat);
    QFETCH(int, status);
    QFETCH(QString, message);

    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
    const QString cfgPath = writeFile(mDir.filePath(name + ".cfg"), cfg);
    if (dat != "-")
        writeFile(mDir.filePath(name + ".dat"), dat);
    WarningCapture capture;
    ComtradeRecording recording;
    QCOMPARE(int(recording.open(cfgPath)), status);
    QCOMPARE(int(recording.status()), status);
    QCOMPARE(ComtradeRecording::message(recording.status(), false), message);
    QCOMPARE(recording.record() != nullptr, recording.status() != ComtradeRecording::Status::ConfigInvalid);
    if (recording.status() == ComtradeRecording::Status::Ok) {
        QCOMPARE(recording.dataPath(), mDir.filePath(name + ".dat"));
        QVERIFY(recording.data().isComplete());
        QVERIFY(capture.warnings().isEmpty());
    }
}

void TestComtradeData::outputFactor_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("factor");
    QTest::newRow("1000 Hz") << 1000.0 << qint64(48);
    QTest::newRow("1200 Hz") << 1200.0 << qint64(40);
    QTest::newRow("5000 Hz") << 5000.0 << qint64(10);
    QTest::newRow("7678.48 Hz") << 7678.4833984375 << qint64(7);
    QTest::newRow("48000 Hz") << 48000.0 << qint64(1);
    QTest::newRow("above 48000 Hz") << 96000.0 << qint64(1);
    QTest::newRow("0 Hz") << 0.0 << qint64(0);
    QTest::newRow("negative") << -1200.0 << qint64(0);
    QTest::newRow("not a number") << std::nan("") << qint64(0);
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << qint64(0);
    QTest::newRow("too slow to count") << 1e-6 << qint64(0);
}

void TestComtradeData::outputFactor()
{
    QFETCH(double, rate);
    QFETCH(qint64, factor);
    QCOMPARE(ComtradeRecording::outputFactor(48000.0, rate), factor);
}

QTEST_GUILESS_MAIN(TestComtradeData)
#include "tst_comtradedata.moc"
