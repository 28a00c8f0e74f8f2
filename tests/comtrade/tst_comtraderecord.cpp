#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtradedigitalchannel.h"
#include "comtrade/comtraderecord.h"
#include "tests/comtrade/comtradetesting.h"
#include "tests/comtrade/warningcapture.h"

#include <QBuffer>
#include <QTextCodec>
#include <QtTest>

#include <memory>

namespace {

// A valid configuration in the 1999 form, one entry per line; rows replace lines by index.
QList<QByteArray> baseLines()
{
    return {
        "station,device,1999",
        "5,3A,2D",
        "1,IA,A,Line1,A,0.25,-1.5,0.5,-32767.9,32767.9,600,5,P",
        "2,IB,B,Line1,kA,2,0,0,-100,100",
        "3,UA,C,,V,1e-3,0.5,0,-1,1,110000,100,S",
        "1,Trip,0",
        "2,Start,B,Line1,1",
        "50.9",
        "1",
        "1000.5,4000",
        "01/02/2020,10:20:30.123456",
        "01/02/2020,10:20:31.000000",
        "ASCII",
        "1",
    };
}

enum Line { Identity, Counts, Analog1, Analog2, Analog3, Digital1, Digital2, Frequency, Nrates,
            Rate, FirstStamp, TriggerStamp, FileType, TimeMult };

QByteArray join(const QList<QByteArray>& lines)
{
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + "\r\n";
    return text;
}


} // namespace

class TestComtradeRecord : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsEveryField();
    void refusesBadLines_data();
    void refusesBadLines();
    void acceptsVariants_data();
    void acceptsVariants();
    void failsOnEarlyEnd();
    void decodesWindows1251();
    void belongsToParentAndOwnsChannels();
    void accessorsOutOfRange();
};

void TestComtradeRecord::initTestCase()
{
    // A zone with a clock change, so that a local-time reading of the stamps would show.
    qputenv("TZ", "Europe/Berlin");
}

void TestComtradeRecord::readsEveryField()
{
    WarningCapture capture;
    const auto record = parseText(join(baseLines()));
    QVERIFY(record);
    QCOMPARE(capture.warnings(), QStringList());

    QCOMPARE(record->stationName(), QStringLiteral("station"));
    QCOMPARE(record->recordingDeviceId(), QStringLiteral("device"));
    QCOMPARE(record->revisionYear(), QStringLiteral("1999"));
    QCOMPARE(record->analogCount(), 3);
    QCOMPARE(record->digitalCount(), 2);
    QCOMPARE(record->channelsCount(), 5);

    const ComtradeAnalogChannel* a = record->analogChannel(0);
    QVERIFY(a);
    QCOMPARE(a->index(), 1);
    QCOMPARE(a->name(), QStringLiteral("IA"));
    QCOMPARE(a->phase(), QStringLiteral("A"));
    QCOMPARE(a->circuit(), QStringLiteral("Line1"));
    QCOMPARE(a->unit(), QStringLiteral("A"));
    QCOMPARE(a->multiplier(), 0.25);
    QCOMPARE(a->offset(), -1.5);
    QCOMPARE(a->skew(), 0.5);
    // Truncated toward zero.
    QCOMPARE(a->minValue(), -32767);
    QCOMPARE(a->maxValue(), 32767);
    QCOMPARE(a->primary(), 600.0);
    QCOMPARE(a->secondary(), 5.0);
    QCOMPARE(a->scaling(), qint32(ComtradeAnalogChannel::Primary));
    QCOMPARE(a->value(10), 0.25 * 10 - 1.5);

    // The 1991 form: ratios 1.0 and primary scaling.
    const ComtradeAnalogChannel* b = record->analogChannel(1);
    QCOMPARE(b->unit(), QStringLiteral("kA"));
    QCOMPARE(b->primary(), 1.0);
    QCOMPARE(b->secondary(), 1.0);
    QCOMPARE(b->scaling(), qint32(ComtradeAnalogChannel::Primary));

    // "S" is lower-cased before it is checked.
    const ComtradeAnalogChannel* c = record->analogChannel(2);
    QCOMPARE(c->scaling(), qint32(ComtradeAnalogChannel::Secondary));
    QCOMPARE(c->circuit(), QString());

    const ComtradeDigitalChannel* d1 = record->digitalChannel(0);
    QCOMPARE(d1->index(), 1);
    QCOMPARE(d1->name(), QStringLiteral("Trip"));
    QCOMPARE(d1->phase(), QString());
    QCOMPARE(d1->circuit(), QString());
    QCOMPARE(d1->normalState(), false);
    const ComtradeDigitalChannel* d2 = record->digitalChannel(1);
    QCOMPARE(d2->phase(), QStringLiteral("B"));
    QCOMPARE(d2->circuit(), QStringLiteral("Line1"));
    QCOMPARE(d2->normalState(), true);

    QCOMPARE(record->lineFrequency(), 50);
    QCOMPARE(record->ratesCount(), 1);
    QCOMPARE(record->sampleRate(0), 1000.5);
    QCOMPARE(record->lastSample(0), 4000);
    // .123456 is cut to .123: 31.000 − 30.123.
    QCOMPARE(record->triggerOffsetMs(), 877.0);
    QCOMPARE(record->format(), ComtradeRecord::ASCII);
    QCOMPARE(record->timeMultiplier(), 1.0);
}

void TestComtradeRecord::refusesBadLines_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("total count") << int(Counts) << QByteArray("5,3A,3D")
        << QStringList{"Total count (5) not equal to analog + digital (3 + 3)"};
    QTest::newRow("analog count without letter") << int(Counts) << QByteArray("5,3,2D")
        << QStringList{"Invalid analog count: 3"};
    QTest::newRow("digital count") << int(Counts) << QByteArray("5,3A,xD")
        << QStringList{"Invalid digital count: xD"};
    QTest::newRow("two count fields") << int(Counts) << QByteArray("5,3A")
        << QStringList{"Invalid config line: 5,3A"};
    // A bad total only warns; the sum check then fails against 0.
    QTest::newRow("total not a number") << int(Counts) << QByteArray("x,3A,2D")
        << QStringList{"Invalid channels count: x",
                       "Total count (0) not equal to analog + digital (3 + 2)"};
    QTest::newRow("counts that overflow when added") << int(Counts)
        << QByteArray("-2,2147483647A,2147483647D")
        << QStringList{"Total count (-2) not equal to analog + digital (2147483647 + 2147483647)"};
    QTest::newRow("analog 12 fields") << int(Analog1)
        << QByteArray("1,IA,A,Line1,A,0.25,-1.5,0.5,-32767,32767,600,5")
        << QStringList{"Invalid analog channel config: 1,IA,A,Line1,A,0.25,-1.5,0.5,-32767,32767,600,5"};
    QTest::newRow("analog index") << int(Analog2) << QByteArray("2.0,IB,B,,kA,2,0,0,-100,100")
        << QStringList{"Invalid channel index: 2.0"};
    QTest::newRow("multiplier") << int(Analog2) << QByteArray("2,IB,B,,kA,two,0,0,-100,100")
        << QStringList{"Invalid multiplier: two"};
    QTest::newRow("offset") << int(Analog2) << QByteArray("2,IB,B,,kA,2,0;1,0,-100,100")
        << QStringList{"Invalid offset: 0;1"};
    QTest::newRow("min") << int(Analog2) << QByteArray("2,IB,B,,kA,2,0,0,,100")
        << QStringList{"Invalid double minValue: "};
    QTest::newRow("max") << int(Analog2) << QByteArray("2,IB,B,,kA,2,0,0,-100,1O0")
        << QStringList{"Invalid double maxValue: 1O0"};
    QTest::newRow("primary") << int(Analog1)
        << QByteArray("1,IA,A,,A,0.25,-1.5,0,-1,1,x,5,P")
        << QStringList{"Invalid primaryRatio: x"};
    QTest::newRow("secondary") << int(Analog1)
        << QByteArray("1,IA,A,,A,0.25,-1.5,0,-1,1,600,,P")
        << QStringList{"Invalid secondaryRatio: "};
    // Fields are not trimmed: a space before the letter makes it unknown.
    QTest::newRow("scaling with a space") << int(Analog1)
        << QByteArray("1,IA,A,,A,0.25,-1.5,0,-1,1,600,5, S")
        << QStringList{"Invalid scaling identifier:  S"};
    QTest::newRow("digital 4 fields") << int(Digital2) << QByteArray("2,Start,B,1")
        << QStringList{"Invalid digital channel config: 2,Start,B,1"};
    QTest::newRow("digital index") << int(Digital1) << QByteArray("D1,Trip,0")
        << QStringList{"Invalid channel index: D1"};
    QTest::newRow("normal state") << int(Digital2) << QByteArray("2,Start,B,Line1,yes")
        << QStringList{"Invalid normal state: yes"};
    QTest::newRow("line frequency") << int(Frequency) << QByteArray("50Hz")
        << QStringList{"Invalid line frequency: 50Hz"};
    QTest::newRow("nrates") << int(Nrates) << QByteArray("one")
        << QStringList{"Invalid nrates: one"};
    QTest::newRow("rate line") << int(Rate) << QByteArray("1000")
        << QStringList{"Invalid rate line: 1000"};
    QTest::newRow("sample rate") << int(Rate) << QByteArray("1kHz,4000")
        << QStringList{"Invalid sample rate: 1kHz"};
    QTest::newRow("last sample") << int(Rate) << QByteArray("1000,4000.0")
        << QStringList{"Invalid last sample: 4000.0"};
    QTest::newRow("lower-case file type") << int(FileType) << QByteArray("ascii")
        << QStringList{"Unsupported file type: ascii"};
    QTest::newRow("binary32") << int(FileType) << QByteArray("BINARY32")
        << QStringList{"Unsupported file type: BINARY32"};
}

void TestComtradeRecord::refusesBadLines()
{
    QFETCH(int, line);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, warnings);

    QList<QByteArray> lines = baseLines();
    lines[line] = text;
    WarningCapture capture;
    QVERIFY(!parseText(join(lines)));
    QCOMPARE(capture.warnings(), warnings);
}

void TestComtradeRecord::acceptsVariants_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<double>("triggerOffsetMs");
    QTest::addColumn<double>("timeMultiplier");
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("warnings");

    const QString stampWarning = QStringLiteral("Invalid timestamps, timebase will have no offset");
    QList<QByteArray> lines = baseLines();
    lines[TimeMult] = "1.0";
    QTest::newRow("timemult 1.0") << lines << 877.0 << 0.0 << int(ComtradeRecord::ASCII) << QStringList();

    lines = baseLines();
    lines.removeLast();
    QTest::newRow("timemult absent") << lines << 877.0 << 0.0 << int(ComtradeRecord::ASCII) << QStringList();

    lines = baseLines();
    lines[FirstStamp] = "2020-02-01 10:20:30";
    QTest::newRow("unusable time stamp") << lines << 0.0 << 1.0 << int(ComtradeRecord::ASCII)
                                         << QStringList{stampWarning};

    lines = baseLines();
    lines[TriggerStamp] = "01/02/2020,10:20:31";
    QTest::newRow("time stamp without fraction") << lines << 0.0 << 1.0 << int(ComtradeRecord::ASCII)
                                                 << QStringList{stampWarning};

    lines = baseLines();
    lines[FirstStamp] = "31-01-2020,23:59:59.5";
    lines[TriggerStamp] = "01-02-2020,00:00:00.25";
    QTest::newRow("dashed dates across midnight") << lines << 750.0 << 1.0
                                                  << int(ComtradeRecord::ASCII) << QStringList();

    // The offset is counted without a time zone: a clock change between the stamps
    // (29 March 2020 in Europe) does not shift it.
    lines = baseLines();
    lines[FirstStamp] = "29/03/2020,01:59:59.000";
    lines[TriggerStamp] = "29/03/2020,02:00:01.000";
    QTest::newRow("across a clock change") << lines << 2000.0 << 1.0 << int(ComtradeRecord::ASCII)
                                           << QStringList();

    lines = baseLines();
    lines[FileType] = "BINARY";
    QTest::newRow("binary") << lines << 877.0 << 1.0 << int(ComtradeRecord::BINARY) << QStringList();

    // Lines after timemult (the 2013 form) are not read.
    lines = baseLines();
    lines << "-5h30,-5h30" << "B,3";
    QTest::newRow("2013 tail") << lines << 877.0 << 1.0 << int(ComtradeRecord::ASCII) << QStringList();
}

void TestComtradeRecord::acceptsVariants()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(double, triggerOffsetMs);
    QFETCH(double, timeMultiplier);
    QFETCH(int, format);
    QFETCH(QStringList, warnings);

    WarningCapture capture;
    const auto record = parseText(join(lines));
    QVERIFY(record);
    QCOMPARE(capture.warnings(), warnings);
    QCOMPARE(record->triggerOffsetMs(), triggerOffsetMs);
    QCOMPARE(record->timeMultiplier(), timeMultiplier);
    QCOMPARE(int(record->format()), format);
}

void TestComtradeRecord::failsOnEarlyEnd()
{
    // The missing lines read as empty ones.
    WarningCapture capture;
    QVERIFY(!parseText(join(baseLines().mid(0, Analog2))));
    QCOMPARE(capture.warnings(), QStringList{"Invalid analog channel config: "});
    QVERIFY(!parseText(QByteArray()));
    QCOMPARE(capture.warnings().last(), QStringLiteral("Invalid config line: "));
    QVERIFY(!parseText(join(baseLines().mid(0, FileType))));
    QCOMPARE(capture.warnings().last(), QStringLiteral("Unsupported file type: "));
}

void TestComtradeRecord::decodesWindows1251()
{
    QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    const QString station = QStringLiteral("Подстанция 110 кВ");
    const QString channel = QStringLiteral("Ток фазы А");
    QList<QByteArray> lines = baseLines();
    lines[Identity] = codec->fromUnicode(station) + ",РЗА,1999";
    lines[Analog2] = "2," + codec->fromUnicode(channel) + ",B,,кА,2,0,0,-100,100";
    lines[FileType] = codec->fromUnicode(QStringLiteral("АСКИ"));

    WarningCapture capture;
    QVERIFY(!parseText(join(lines)));
    QCOMPARE(capture.warnings(), QStringList{QStringLiteral("Unsupported file type: АСКИ")});

    lines[FileType] = "ASCII";
    const auto record = parseText(join(lines));
    QVERIFY(record);
    QCOMPARE(record->stationName(), station);
    QCOMPARE(record->analogChannel(1)->name(), channel);
}

void TestComtradeRecord::belongsToParentAndOwnsChannels()
{
    QObject parent;
    QBuffer buffer;
    buffer.setData(join(baseLines()));
    buffer.open(QIODevice::ReadOnly);
    ComtradeRecord* record = ComtradeRecord::parse(&buffer, &parent);
    QVERIFY(record);
    QCOMPARE(record->parent(), &parent);
    for (const ComtradeAnalogChannel* channel : record->analogChannels())
        QCOMPARE(channel->parent(), record);
    for (const ComtradeDigitalChannel* channel : record->digitalChannels())
        QCOMPARE(channel->parent(), record);
    QCOMPARE(record->findChildren<ComtradeChannel*>().size(), 5);

    // A failed parse leaves nothing behind in the parent.
    QList<QByteArray> lines = baseLines();
    lines[Frequency] = "fifty";
    buffer.close();
    buffer.setData(join(lines));
    buffer.open(QIODevice::ReadOnly);
    WarningCapture capture;
    QVERIFY(!ComtradeRecord::parse(&buffer, &parent));
    QCOMPARE(parent.children().size(), 1);
}

void TestComtradeRecord::accessorsOutOfRange()
{
    QList<QByteArray> lines = baseLines();
    lines[Nrates] = "2";
    lines.insert(Rate + 1, "250,4100");
    const auto record = parseText(join(lines));
    QVERIFY(record);
    QCOMPARE(record->ratesCount(), 2);
    QCOMPARE(record->sampleRate(1), 250.0);
    QCOMPARE(record->lastSample(1), 4100);
    QCOMPARE(record->sampleRate(2), 0.0);
    QCOMPARE(record->lastSample(-1), 0);
    QVERIFY(!record->analogChannel(3));
    QVERIFY(!record->analogChannel(-1));
    QVERIFY(!record->digitalChannel(2));

    // No rate lines at all.
    lines = baseLines();
    lines[Nrates] = "0";
    lines.removeAt(Rate);
    const auto noRates = parseText(join(lines));
    QVERIFY(noRates);
    QCOMPARE(noRates->ratesCount(), 0);
    QCOMPARE(noRates->sampleRate(0), 0.0);
}

QTEST_GUILESS_MAIN(TestComtradeRecord)
#include "tst_comtraderecord.moc"
