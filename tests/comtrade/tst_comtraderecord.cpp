/*
 * Feeds configuration texts to the COMTRADE parser and checks the record, the warnings or the
 * refusal that comes back. The starting point is usually baseLines(), a valid configuration; a
 * test alters it, glues it together with join() and parses it. Where a test is split in two, the
 * function ending in _data fills a table and its partner runs once per row. The rows of
 * readsTheForms look up record fields by text key through probe(). The last part of the suite also
 * drives the line reader on its own, feeds the parser an endless device, and checks who owns the
 * channels.
 */
#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtradedigitalchannel.h"
#include "comtrade/comtradelinereader.h"
#include "comtrade/comtraderecord.h"
#include "tests/comtrade/comtradetesting.h"
#include "tests/comtrade/warningcapture.h"

#include <QBuffer>
#include <QTextCodec>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// A valid configuration in the 1999 form, one entry per line; rows replace lines by index.
QList<QByteArray> baseLines()
{
    // The order here and the order of enum Line have to stay the same. The lines mix the permitted
    // forms on purpose: analog lines of 13, 10 and 13 fields, and digital lines of 3 and 5 fields.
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

// The line end is written after the last line too. A test that needs an unterminated last line has
// to append it to the result.
QByteArray join(const QList<QByteArray>& lines, const QByteArray& end = "\r\n")
{
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + end;
    return text;
}

// Works on a fresh list, so rows can't affect each other. The number of lines stays the same, and
// line must be an index that exists; tests that need more or fewer lines edit their own copy
// instead.
QList<QByteArray> replaced(int line, const QByteArray& text)
{
    QList<QByteArray> lines = baseLines();
    lines[line] = text;
    return lines;
}

// A field of the record by name, so that a table row can say what it expects: "format",
// "timeMultiplier", "a0.multiplier" (analog channel 0), "d1.state" (digital channel 1) ...
QVariant probe(const ComtradeRecord& r, const QString& key)
{
    // Without a dot indexOf() gives -1, so mid(0) returns the whole key. For "a0.multiplier" it
    // leaves "multiplier".
    const QString channelField = key.mid(key.indexOf(QLatin1Char('.')) + 1);
    // The digit test keeps plain keys such as "analogCount" and "digitalCount" out of the channel
    // branches. In "a12.min" the dot is at 3, so two characters from position 1 are taken and the
    // channel is 12. A key starting with this letter needs at least two characters for at(1).
    if (key.startsWith(QLatin1Char('a')) && key.at(1).isDigit()) {
        const ComtradeAnalogChannel* a = r.analogChannel(key.mid(1, key.indexOf(QLatin1Char('.')) - 1).toInt());
        // A missing channel yields a text instead of a crash, and that text then appears as the
        // actual value in the failed row's message.
        if (!a)
            return QStringLiteral("no such channel");
        const QHash<QString, QVariant> fields = {
            {"index", a->index()}, {"name", a->name()}, {"phase", a->phase()}, {"circuit", a->circuit()},
            {"unit", a->unit()}, {"multiplier", a->multiplier()}, {"offset", a->offset()},
            {"skew", a->skew()}, {"min", a->minValue()}, {"max", a->maxValue()},
            {"primary", a->primary()}, {"secondary", a->secondary()}, {"scaling", a->scaling()}};
        return fields.value(channelField, QStringLiteral("no such field"));
    }
    if (key.startsWith(QLatin1Char('d')) && key.at(1).isDigit()) {
        const ComtradeDigitalChannel* d = r.digitalChannel(key.mid(1, key.indexOf(QLatin1Char('.')) - 1).toInt());
        if (!d)
            return QStringLiteral("no such channel");
        const QHash<QString, QVariant> fields = {{"index", d->index()}, {"name", d->name()},
                                                 {"phase", d->phase()}, {"circuit", d->circuit()},
                                                 {"state", d->normalState()}};
        return fields.value(channelField, QStringLiteral("no such field"));
    }
    // The enum getters are cast to int so that they can be compared with the plain numbers in the
    // rows. A misspelt key ends in the fallback text below.
    const QHash<QString, QVariant> fields = {
        {"station", r.stationName()}, {"device", r.recordingDeviceId()}, {"revision", r.revisionYear()},
        {"encoding", int(r.encoding())}, {"combined", r.isCombined()}, {"analogCount", r.analogCount()},
        {"digitalCount", r.digitalCount()}, {"lineFrequency", r.lineFrequency()}, {"nrates", r.nrates()},
        {"ratesCount", r.ratesCount()}, {"stated", r.statedSampleCount()},
        {"ratesTimeSamples", r.ratesTimeSamples()}, {"triggerOffsetMs", r.triggerOffsetMs()},
        {"format", int(r.format())}, {"timeMultiplier", r.timeMultiplier()}, {"timeCode", r.timeCode()},
        {"timeQuality", r.timeQuality()}};
    return fields.value(key, QStringLiteral("no such field"));
}

// An endless stream of zeros, as /dev/zero reads.
class ZeroDevice : public QIODevice {
public:
    // Opened here, so an instance can be handed straight to the parser.
    ZeroDevice() { open(QIODevice::ReadOnly); }
    // A sequential device has no meaningful size, so the parser can't learn from it in advance how
    // much is coming.
    bool isSequential() const override { return true; }
    // Counts the bytes handed over to QIODevice, its own buffering included, which may be more
    // than the parser has used.
    qint64 served = 0;

protected:
    // Fills the whole request every time and never reports an end or an error, so code that reads
    // until the end would not return.
    qint64 readData(char* data, qint64 maxSize) override
    {
        std::memset(data, 0, static_cast<size_t>(maxSize));
        served += maxSize;
        return maxSize;
    }
    // Required because the base function is pure virtual; -1 tells QIODevice that the write
    // failed.
    qint64 writeData(const char*, qint64) override { return -1; }
};

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in order of declaration,
// initTestCase first. A slot called x_data runs before x and is not a test itself, so the two
// names must match exactly.
class TestComtradeRecord : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsEveryField();
    void refusesBadLines_data();
    void refusesBadLines();
    void readsTheForms_data();
    void readsTheForms();
    void failsOnEarlyEnd();
    void decodesNames_data();
    void decodesNames();
    void readsTheConfigurationOfASingleFile();
    void stopsAtItsLimits_data();
    void stopsAtItsLimits();
    void neverReadsAnEndlessDeviceToItsEnd();
    void splitsLinesAcrossReads_data();
    void splitsLinesAcrossReads();
    void ownsItsChannels();
    void accessorsOutOfRange();
};

// Runs ahead of all the tests, so the zone is in place before the first record is parsed. The row
// "across a clock change" in readsTheForms depends on it.
void TestComtradeRecord::initTestCase()
{
    // A zone with a clock change, so that a local-time reading of the stamps would show.
    qputenv("TZ", "Europe/Berlin");
}

void TestComtradeRecord::readsEveryField()
{
    // The capture has to exist before the parse whose warnings it is to report.
    WarningCapture capture;
    const auto record = parseText(join(baseLines()));
    // QVERIFY leaves the function when it fails, which is what makes it possible to dereference
    // the pointer below. The channel pointer is checked in the same way.
    QVERIFY(record);
    QCOMPARE(capture.warnings(), QStringList());

    QCOMPARE(record->stationName(), QStringLiteral("station"));
    QCOMPARE(record->recordingDeviceId(), QStringLiteral("device"));
    QCOMPARE(record->revisionYear(), QStringLiteral("1999"));
    // The base lines hold nothing but ASCII bytes and no byte order mark; decodesNames covers the
    // other encodings.
    QCOMPARE(record->encoding(), ComtradeEncoding::Ascii);
    QVERIFY(!record->isCombined());
    QCOMPARE(record->analogCount(), 3);
    QCOMPARE(record->digitalCount(), 2);
    QCOMPARE(record->channelsCount(), 5);

    const ComtradeAnalogChannel* a = record->analogChannel(0);
    QVERIFY(a);
    // index() is the number written in the line, here 1, while analogChannel() takes the position
    // in the record, here 0.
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
    // The line says 32767.9; rounding would give 32768, which no longer fits a signed 16-bit
    // sample.
    QCOMPARE(a->maxValue(), 32767);
    QCOMPARE(a->primary(), 600.0);
    QCOMPARE(a->secondary(), 5.0);
    QCOMPARE(a->scaling(), qint32(ComtradeAnalogChannel::Primary));
    // A raw sample is multiplied first and the offset added after: 10 becomes 2.5 and then 1.0.
    // The ratio of 600 to 5 plays no part in it.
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

    // In a line of three fields, "1,Trip,0", the last one is the normal state and not the phase,
    // so phase and circuit stay empty.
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

    // The line says 50.9: the fraction is dropped, not rounded.
    QCOMPARE(record->lineFrequency(), 50);
    QCOMPARE(record->nrates(), 1);
    QCOMPARE(record->ratesCount(), 1);
    QCOMPARE(record->sampleRate(0), 1000.5);
    QCOMPARE(record->lastSample(0), 4000);
    // The count comes from the last sample number of the rate line, not from counting data.
    QCOMPARE(record->statedSampleCount(), qint64(4000));
    QVERIFY(record->ratesTimeSamples());
    // .123456 is cut to .123: 31.000 − 30.123.
    QCOMPARE(record->triggerOffsetMs(), 877.0);
    QCOMPARE(record->format(), ComtradeRecord::ASCII);
    QCOMPARE(record->timeMultiplier(), 1.0);
    // Nothing follows the time multiplier in the base lines, so both fields of the 2013 tail are
    // empty.
    QCOMPARE(record->timeCode(), QString());
    QCOMPARE(record->timeQuality(), QString());
}

// Each row spoils a single line and lists all the warnings the parse must give, in order. The
// values have to be streamed in the order of the columns.
void TestComtradeRecord::refusesBadLines_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("warnings");

    // 3 + 3 is 6, while the line states 5. Both counts are well formed, so it is the sum check
    // that refuses.
    QTest::newRow("total count") << int(Counts) << QByteArray("5,3A,3D")
        << QStringList{"Total count (5) not equal to analog + digital (3 + 3)"};
    QTest::newRow("analog count without letter") << int(Counts) << QByteArray("5,3,2D")
        << QStringList{"Invalid analog count: 3"};
    // -1 + 2 does equal the stated total of 1, so the sum check would let this through; the count
    // itself has to be refused for its sign.
    QTest::newRow("negative analog count") << int(Counts) << QByteArray("1,-1A,2D")
        << QStringList{"Invalid analog count: -1A"};
    QTest::newRow("digital count") << int(Counts) << QByteArray("5,3A,xD")
        << QStringList{"Invalid digital count: xD"};
    QTest::newRow("two count fields") << int(Counts) << QByteArray("5,3A")
        << QStringList{"Invalid config line: 5,3A"};
    // A bad total only warns; the sum check then fails against 0.
    QTest::newRow("total not a number") << int(Counts) << QByteArray("x,3A,2D")
        << QStringList{"Invalid channels count: x",
                       "Total count (0) not equal to analog + digital (3 + 2)"};
    // Added as 32-bit integers the two counts wrap round to -2, exactly the stated total. The row
    // passes only if the sum is formed in a wider type or the overflow is noticed otherwise.
    QTest::newRow("counts that overflow when added") << int(Counts)
        << QByteArray("-2,2147483647A,2147483647D")
        << QStringList{"Total count (-2) not equal to analog + digital (2147483647 + 2147483647)"};
    // Ten fields are the fewest an analog line may have; this one stops after the minimum value.
    QTest::newRow("analog 9 fields") << int(Analog1)
        << QByteArray("1,IA,A,Line1,A,0.25,-1.5,0.5,-32767")
        << QStringList{"Invalid analog channel config: 1,IA,A,Line1,A,0.25,-1.5,0.5,-32767"};
    // It is the text in the 14th field that counts: readsTheForms accepts a line whose 14th field
    // is empty, as a trailing comma leaves it.
    QTest::newRow("analog 14 fields") << int(Analog1)
        << QByteArray("1,IA,A,Line1,A,0.25,-1.5,0.5,-32767,32767,600,5,P,x")
        << QStringList{"Invalid analog channel config: 1,IA,A,Line1,A,0.25,-1.5,0.5,-32767,32767,600,5,P,x"};
    // An index may be written as a real only if its value is whole: 2.5 is refused here, 2.0 is
    // accepted in readsTheForms.
    QTest::newRow("analog index") << int(Analog2) << QByteArray("2.5,IB,B,,kA,2,0,0,-100,100")
        << QStringList{"Invalid channel index: 2.5"};
    QTest::newRow("multiplier") << int(Analog2) << QByteArray("2,IB,B,,kA,two,0,0,-100,100")
        << QStringList{"Invalid multiplier: two"};
    // A blank multiplier is an error, unlike a blank skew, minimum or maximum, which read as 0.
    // The warning quotes the field untrimmed, hence the two spaces after the colon.
    QTest::newRow("empty multiplier") << int(Analog2) << QByteArray("2,IB,B,,kA, ,0,0,-100,100")
        << QStringList{"Invalid multiplier:  "};
    QTest::newRow("offset") << int(Analog2) << QByteArray("2,IB,B,,kA,2,0;1,0,-100,100")
        << QStringList{"Invalid offset: 0;1"};
    QTest::newRow("min") << int(Analog2) << QByteArray("2,IB,B,,kA,2,0,0,low,100")
        << QStringList{"Invalid double minValue: low"};
    // The field holds a letter O between the digits, so a parser that stopped at the first bad
    // character would take it for 1.
    QTest::newRow("max") << int(Analog2) << QByteArray("2,IB,B,,kA,2,0,0,-100,1O0")
        << QStringList{"Invalid double maxValue: 1O0"};
    QTest::newRow("primary") << int(Analog1)
        << QByteArray("1,IA,A,,A,0.25,-1.5,0,-1,1,x,5,P")
        << QStringList{"Invalid primaryRatio: x"};
    QTest::newRow("secondary") << int(Analog1)
        << QByteArray("1,IA,A,,A,0.25,-1.5,0,-1,1,600,5A,P")
        << QStringList{"Invalid secondaryRatio: 5A"};
    QTest::newRow("scaling identifier") << int(Analog1)
        << QByteArray("1,IA,A,,A,0.25,-1.5,0,-1,1,600,5,X")
        << QStringList{"Invalid scaling identifier: X"};
    QTest::newRow("digital 6 fields") << int(Digital2) << QByteArray("2,Start,B,Line1,1,1")
        << QStringList{"Invalid digital channel config: 2,Start,B,Line1,1,1"};
    QTest::newRow("digital 1 field") << int(Digital2) << QByteArray("2")
        << QStringList{"Invalid digital channel config: 2"};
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
    // As with the index, a fraction is refused, though 4e3 is accepted in readsTheForms.
    QTest::newRow("last sample") << int(Rate) << QByteArray("1000,4000.5")
        << QStringList{"Invalid last sample: 4000.5"};
    QTest::newRow("unknown file type") << int(FileType) << QByteArray("BINARY16")
        << QStringList{"Unsupported file type: BINARY16"};
}

// Checks that a refusal is reported the same way through both channels, the warning log and the
// returned error.
void TestComtradeRecord::refusesBadLines()
{
    QFETCH(int, line);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, warnings);

    WarningCapture capture;
    const ComtradeParseResult result = parseResult(join(replaced(line, text)));
    QVERIFY(!result.ok());
    QCOMPARE(capture.warnings(), warnings);
    // The refusal names its line, from 1, and says what the warning said.
    QCOMPARE(result.error().line, line + 1);
    // Where a row has two warnings, as "total not a number" has, the last is the one that stopped
    // the parse.
    QCOMPARE(result.error().message, warnings.last());
    QCOMPARE(result.error().text(), QStringLiteral("line %1: %2").arg(line + 1).arg(warnings.last()));
}

// A row names only the fields it is about. The list called lines is reused between rows, which
// works because newRow() stores a copy when it is streamed, so it must be reset from baseLines()
// before the next edit.
void TestComtradeRecord::readsTheForms_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QVariantMap>("expected");
    QTest::addColumn<QStringList>("warnings");

    const QStringList none;
    const QString stampWarning = QStringLiteral("Invalid timestamps, timebase will have no offset");

    // File types in any letter case and padding.
    QTest::newRow("BINARY") << replaced(FileType, "BINARY") << QVariantMap{{"format", ComtradeRecord::BINARY}} << none;
    QTest::newRow("BINARY32") << replaced(FileType, "BINARY32") << QVariantMap{{"format", ComtradeRecord::BINARY32}} << none;
    QTest::newRow("FLOAT32") << replaced(FileType, "FLOAT32") << QVariantMap{{"format", ComtradeRecord::FLOAT32}} << none;
    QTest::newRow("lower case") << replaced(FileType, "ascii") << QVariantMap{{"format", ComtradeRecord::ASCII}} << none;
    QTest::newRow("padded, mixed case") << replaced(FileType, "  Binary32 \t")
                                        << QVariantMap{{"format", ComtradeRecord::BINARY32}} << none;

    // timemult is a real number; absent or no number leaves 0.
    QTest::newRow("timemult 1.0") << replaced(TimeMult, "1.0") << QVariantMap{{"timeMultiplier", 1.0}} << none;
    QTest::newRow("timemult fraction") << replaced(TimeMult, "0.00756699591875076")
                                       << QVariantMap{{"timeMultiplier", 0.00756699591875076}} << none;
    QTest::newRow("timemult exponent") << replaced(TimeMult, " 1E+1 ") << QVariantMap{{"timeMultiplier", 10.0}} << none;
    QTest::newRow("timemult no number") << replaced(TimeMult, "x") << QVariantMap{{"timeMultiplier", 0.0}} << none;
    QList<QByteArray> lines = baseLines();
    lines.removeLast();
    QTest::newRow("timemult absent (1991)") << lines << QVariantMap{{"timeMultiplier", 0.0}, {"triggerOffsetMs", 877.0}}
                                            << none;
    // Two lines added after the time multiplier, the time code and then the time quality, each
    // kept whole with its comma.
    lines = baseLines();
    lines << "-5h30,-5h30" << "B,3";
    QTest::newRow("2013 tail") << lines << QVariantMap{{"timeCode", "-5h30,-5h30"}, {"timeQuality", "B,3"}} << none;

    // Time stamps.
    QTest::newRow("unusable time stamp") << replaced(FirstStamp, "2020-02-01 10:20:30")
                                         << QVariantMap{{"triggerOffsetMs", 0.0}} << QStringList{stampWarning};
    // A missing fraction counts as .000, so the result is the same 877 ms as in the base lines.
    QTest::newRow("stamp without fraction") << replaced(TriggerStamp, "01/02/2020,10:20:31")
                                            << QVariantMap{{"triggerOffsetMs", 877.0}} << none;
    // 31.500 − 30.123 gives 1377 ms. The single digit after the point means tenths of a second,
    // not milliseconds.
    QTest::newRow("stamp with spaces") << replaced(TriggerStamp, " 01/02/2020, 10:20:31.5 ")
                                       << QVariantMap{{"triggerOffsetMs", 1377.0}} << none;
    // The 31 can only be a day, so these dates are day first. From 23:59:59.5 to 00:00:00.25 on
    // the next day it is 750 ms.
    lines = baseLines();
    lines[FirstStamp] = "31-01-2020,23:59:59.5";
    lines[TriggerStamp] = "01-02-2020,00:00:00.25";
    QTest::newRow("dashed dates across midnight") << lines << QVariantMap{{"triggerOffsetMs", 750.0}} << none;
    // In the first stamp 31 can't be a month, so the month comes first. The second stamp alone
    // could be 1 February or 2 January; 750 ms comes out only if it is read in the same order as
    // the first.
    lines = baseLines();
    lines[FirstStamp] = "01/31/20,23:59:59.500000";
    lines[TriggerStamp] = "02/01/20,00:00:00.250000";
    QTest::newRow("1991 month first, two-digit year") << lines << QVariantMap{{"triggerOffsetMs", 750.0}} << none;
    // The offset is counted without a time zone: a clock change between the stamps
    // (29 March 2020 in Europe) does not shift it.
    lines = baseLines();
    // In the zone set by initTestCase the clock jumps from 02:00 to 03:00 that night, so the
    // second stamp does not exist as local time. The plain difference is still 2 s.
    lines[FirstStamp] = "29/03/2020,01:59:59.000";
    lines[TriggerStamp] = "29/03/2020,02:00:01.000";
    QTest::newRow("across a clock change") << lines << QVariantMap{{"triggerOffsetMs", 2000.0}} << none;

    // Fields with padding, exponents and integers written as reals.
    QTest::newRow("padded analog line")
        << replaced(Analog1, "  1 , IA ,  A , Line1 , A , 2.5E-1 , -1.5 ,  , -32767 , 32767 , 600 , 5 ,  s ")
        << QVariantMap{{"a0.index", 1}, {"a0.name", " IA "}, {"a0.phase", "A"}, {"a0.unit", "A"},
                       {"a0.multiplier", 0.25}, {"a0.skew", 0.0}, {"a0.scaling", ComtradeAnalogChannel::Secondary}}
        << none;
    QTest::newRow("counts with spaces") << replaced(Counts, "5, 3A, 2D ") << QVariantMap{{"analogCount", 3}} << none;
    QTest::newRow("index written as a real") << replaced(Analog2, "2.0,IB,B,,kA,2,0,0,-100,100")
                                             << QVariantMap{{"a1.index", 2}} << none;
    QTest::newRow("last sample written as a real") << replaced(Rate, "1000,4e3") << QVariantMap{{"stated", 4000}} << none;
    // The line still has ten fields, the last three of them empty, so the field count passes and
    // each empty number becomes 0.
    QTest::newRow("empty min and max") << replaced(Analog2, "2,IB,B,,kA,2,0,,,")
                                       << QVariantMap{{"a1.min", 0}, {"a1.max", 0}} << none;
    // The ratio that is present is kept; the secondary and the scaling take the defaults that a
    // ten-field line gets.
    QTest::newRow("11 fields") << replaced(Analog1, "1,IA,A,,A,1,0,0,-1,1,600")
                               << QVariantMap{{"a0.primary", 600.0}, {"a0.secondary", 1.0}, {"a0.scaling", 1}} << none;
    QTest::newRow("12 fields") << replaced(Analog1, "1,IA,A,,A,1,0,0,-1,1,600,5")
                               << QVariantMap{{"a0.primary", 600.0}, {"a0.secondary", 5.0}, {"a0.scaling", 1}} << none;
    // All 13 fields are there but the last three are empty, and they read as if they were absent.
    QTest::newRow("empty ratios and scaling") << replaced(Analog1, "1,IA,A,,A,1,0,0,-1,1,,,")
                                              << QVariantMap{{"a0.primary", 1.0}, {"a0.scaling", 1}} << none;
    QTest::newRow("trailing comma") << replaced(Analog1, "1,IA,A,,A,1,0,0,-1,1,600,5,P,")
                                    << QVariantMap{{"a0.primary", 600.0}} << none;

    // Digital lines in every length a recorder writes.
    QTest::newRow("digital without normal state") << replaced(Digital2, "2,Start,B,Line1")
                                                  << QVariantMap{{"d1.phase", "B"}, {"d1.state", false}} << none;
    QTest::newRow("digital name only") << replaced(Digital2, "2,Start")
                                       << QVariantMap{{"d1.name", "Start"}, {"d1.state", false}} << none;
    QTest::newRow("digital empty normal state") << replaced(Digital2, "2,Start,B,Line1, ")
                                                << QVariantMap{{"d1.state", false}} << none;
    // The third of three fields is the state even though a phase would stand there in the longer
    // form: "2,Start,1" gives state true and an empty phase.
    QTest::newRow("digital 1991 form") << replaced(Digital2, "2,Start,1")
                                       << QVariantMap{{"d1.phase", ""}, {"d1.state", true}} << none;

    // Revisions and rates.
    QTest::newRow("revision 1997") << replaced(Identity, "st,dev,1997") << QVariantMap{{"revision", "1997"}} << none;
    QTest::newRow("no revision") << replaced(Identity, "st") << QVariantMap{{"station", "st"}, {"revision", ""}} << none;
    // The inserted lines push the rest down, so enum values above Rate don't fit this list any
    // more. The last-sample numbers run on through the rates: the total is the final 50, not 40 +
    // 40 + 50.
    lines = baseLines();
    lines[Nrates] = "3";
    lines[Rate] = "4000,40";
    lines.insert(Rate + 1, "200,40");
    lines.insert(Rate + 2, "200,50");
    QTest::newRow("three rates") << lines
        << QVariantMap{{"ratesCount", 3}, {"stated", 50}, {"ratesTimeSamples", true}} << none;
    // With nrates 0 a line may still follow to state the sample count. It is kept as a rate entry,
    // so ratesCount is 1 while nrates stays 0.
    lines = replaced(Nrates, "0");
    lines[Rate] = "0,1234";
    QTest::newRow("nrates 0 with its sample count") << lines
        << QVariantMap{{"nrates", 0}, {"ratesCount", 1}, {"stated", 1234}, {"ratesTimeSamples", false}} << none;
    // The line after nrates is now the first time stamp, which also has two fields split by a
    // comma. It must not be swallowed as a rate line: the offset of 877 ms proves that both stamps
    // were still read as stamps.
    lines = baseLines();
    lines[Nrates] = "0";
    lines.removeAt(Rate);
    QTest::newRow("nrates 0 without a rate line") << lines
        << QVariantMap{{"ratesCount", 0}, {"stated", -1}, {"ratesTimeSamples", false}, {"triggerOffsetMs", 877.0}}
        << none;
    // A rate of 0 gives no sample spacing, so the rates can't time the samples even though nrates
    // is 1.
    QTest::newRow("rate 0") << replaced(Rate, "0,4000") << QVariantMap{{"ratesTimeSamples", false}} << none;
}

void TestComtradeRecord::readsTheForms()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QVariantMap, expected);
    QFETCH(QStringList, warnings);

    // Every row runs with all three line ends. The capture is made inside the loop, so the
    // warnings of one pass don't count in the next.
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        WarningCapture capture;
        const ComtradeParseResult result = parseResult(join(lines, end));
        // error() is asked for only when there is a refusal, since this text can be built for a
        // successful result as well.
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().text()));
        QCOMPARE(capture.warnings(), warnings);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QVariant value = probe(result.record(), it.key());
            QVERIFY2(value == it.value(), qPrintable(QStringLiteral("%1: %2 instead of %3")
                                                         .arg(it.key(), value.toString(), it.value().toString())));
        }
    }
}

void TestComtradeRecord::failsOnEarlyEnd()
{
    // The missing lines read as empty ones.
    WarningCapture capture;
    // mid(0, Analog2) keeps the three lines before that channel. The line number goes on counting
    // past the end, so the absent line is reported as 4.
    ComtradeParseResult result = parseResult(join(baseLines().mid(0, Analog2)));
    QVERIFY(!result.ok());
    QCOMPARE(capture.warnings(), QStringList{"Invalid analog channel config: "});
    QCOMPARE(result.error().line, Analog2 + 1);
    // Empty input is refused with the message that a malformed counts line gives.
    QVERIFY(!parseResult(QByteArray()).ok());
    QCOMPARE(capture.warnings().last(), QStringLiteral("Invalid config line: "));
    // The file type is the last line that must be present: its absence is refused here, while a
    // configuration without the time multiplier is accepted in readsTheForms.
    result = parseResult(join(baseLines().mid(0, FileType)));
    QVERIFY(!result.ok());
    QCOMPARE(capture.warnings().last(), QStringLiteral("Unsupported file type: "));
    QCOMPARE(result.error().line, FileType + 1);
}

void TestComtradeRecord::decodesNames_data()
{
    QTest::addColumn<QByteArray>("bytes");       // the channel name as the file holds it
    QTest::addColumn<bool>("byteOrderMark");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("encoding");

    // The codec supplies both the input bytes and some of the expected names, so the rows need no
    // hand-written byte tables.
    QTextCodec* cp1251 = QTextCodec::codecForName("Windows-1251");
    const QString cyrillic = QStringLiteral("Ток фазы А");
    QTest::newRow("Windows-1251") << cp1251->fromUnicode(cyrillic) << false << cyrillic
                                  << int(ComtradeEncoding::Windows1251);
    QTest::newRow("UTF-8") << cyrillic.toUtf8() << false << cyrillic << int(ComtradeEncoding::Utf8);
    QTest::newRow("UTF-8 with BOM") << cyrillic.toUtf8() << true << cyrillic << int(ComtradeEncoding::Utf8);
    // The mark alone decides for UTF-8; the same letters without it, in the next row, are reported
    // as ASCII.
    QTest::newRow("ASCII with BOM") << QByteArray("IA") << true << "IA" << int(ComtradeEncoding::Utf8);
    QTest::newRow("ASCII") << QByteArray("IA") << false << "IA" << int(ComtradeEncoding::Ascii);
    // ISO-8859-1 "Estação" is no valid UTF-8: read as Windows-1251, other letters show.
    QTest::newRow("Latin-1") << QByteArray("Esta\xe7\xe3o") << false << QStringLiteral("Estaзгo")
                             << int(ComtradeEncoding::Windows1251);
    // An overlong form of "/" and a lone continuation byte are no UTF-8 either.
    QTest::newRow("overlong UTF-8") << QByteArray("a\xc0\xaf") << false << cp1251->toUnicode("a\xc0\xaf")
                                    << int(ComtradeEncoding::Windows1251);
    QTest::newRow("lone continuation") << QByteArray("\x80") << false << cp1251->toUnicode("\x80")
                                       << int(ComtradeEncoding::Windows1251);
}

void TestComtradeRecord::decodesNames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, byteOrderMark);
    QFETCH(QString, name);
    QFETCH(int, encoding);

    QList<QByteArray> lines = baseLines();
    // The bytes go into two fields, the name and the unit, to show that both are decoded. They
    // must not contain a comma, which would shift the fields after it.
    lines[Analog2] = "2," + bytes + ",B,," + bytes + ",2,0,0,-100,100";
    QByteArray text = join(lines);
    if (byteOrderMark)
        text.prepend("\xEF\xBB\xBF");
    const auto record = parseText(text);
    QVERIFY(record);
    // One encoding is found for the whole configuration, although only this single line has other
    // than ASCII bytes.
    QCOMPARE(int(record->encoding()), encoding);
    QCOMPARE(record->analogChannel(1)->name(), name);
    QCOMPARE(record->analogChannel(1)->unit(), name);
    // The mark is no part of the station's name.
    QCOMPARE(record->stationName(), QStringLiteral("station"));
}

void TestComtradeRecord::readsTheConfigurationOfASingleFile()
{
    QList<QByteArray> lines = baseLines();
    lines[FileType] = "BINARY";
    lines << "0,0" << "B,0";
    // The other sections follow the configuration directly, and the last holds binary data instead
    // of lines. The test expects no warning, so nothing after the configuration may be taken for
    // part of it.
    const QByteArray cff = "--- file type: CFG ---\r\n" + join(lines)
        + "--- file type: INF ---\r\n[Public Record_Information]\r\n"
          "--- file type: HDR ---\r\nfree text\r\n"
          "--- file type: DAT BINARY: 36 ---\r\n"
        + QByteArray(36, '\x01');
    WarningCapture capture;
    const auto record = parseText(cff);
    QVERIFY(record);
    QVERIFY(capture.warnings().isEmpty());
    QVERIFY(record->isCombined());
    QCOMPARE(record->format(), ComtradeRecord::BINARY);
    QCOMPARE(record->timeCode(), QStringLiteral("0,0"));
    QCOMPARE(record->timeQuality(), QStringLiteral("B,0"));
    QCOMPARE(record->analogCount(), 3);

    // Line numbers count the section's marker.
    lines[Frequency] = "fifty";
    const ComtradeParseResult refused = parseResult("--- file type: CFG ---\n" + join(lines));
    QVERIFY(!refused.ok());
    QCOMPARE(refused.error().line, Frequency + 2);

    // Sections before the configuration are passed over; a marker in another letter case and
    // spacing is still a marker.
    const auto reordered = parseText("---  File Type: inf ---\n[x]\n--- file type: cfg ---\n" + join(baseLines())
                                     + "--- file type: DAT ASCII ---\n1,0,1,2,3,0,0\n");
    QVERIFY(reordered);
    QVERIFY(reordered->isCombined());
    QCOMPARE(reordered->timeMultiplier(), 1.0);
    // The next marker comes right after the time multiplier, where a time code could stand. It has
    // to end the configuration instead of being read as one.
    QCOMPARE(reordered->timeCode(), QString());
}

// A line of 0 means that the row expects no exact line number, and an empty message means that the
// text must be accepted.
void TestComtradeRecord::stopsAtItsLimits_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");

    // The name alone fills the limit, so any channel line around it is too long.
    const QByteArray longName(ComtradeRecord::kMaxLineBytes, 'x');
    QList<QByteArray> lines = baseLines();
    lines[Analog2] = "2," + longName + ",B,,kA,2,0,0,-100,100";
    QTest::newRow("a channel line too long") << join(lines) << Analog2 + 1
                                             << "Configuration line longer than 65536 bytes";
    QTest::newRow("a first line without end") << QByteArray(ComtradeRecord::kMaxLineBytes + 10, '\0') << 1
                                              << "Configuration line longer than 65536 bytes";
    // The longest line that is read.
    lines[Analog2] = "2," + longName.left(ComtradeRecord::kMaxLineBytes - 30) + ",B,,kA,2,0,0,-100,100";
    QTest::newRow("a channel line at the limit") << join(lines, "\n") << 0 << QString();
    // Lines after the configuration's end are not read, however long.
    QTest::newRow("a long line after the end") << join(baseLines()) + "-5h30,-5h30\r\nB,3\r\n" + longName << 0
                                               << QString();
    // More digital channels than fit the largest configuration.
    QByteArray many = "st,dev,1999\n500000,0A,500000D\n";
    // A line takes up to 41 bytes, so the text comes to about 20 million bytes, past the limit of
    // 16777216. Each line is short and valid, which leaves the total size as the only reason to
    // refuse.
    for (int d = 1; d <= 500000; ++d)
        many += QByteArray::number(d) + ",digital channel number " + QByteArray::number(d) + ",,,0\n";
    QTest::newRow("a configuration too large") << many << 0 << "Configuration larger than 16777216 bytes";
}

void TestComtradeRecord::stopsAtItsLimits()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, message);

    WarningCapture capture;
    const ComtradeParseResult result = parseResult(text);
    QCOMPARE(result.ok(), message.isEmpty());
    if (result.ok())
        return;
    QCOMPARE(result.error().message, message);
    QCOMPARE(capture.warnings().last(), message);
    // Without an exact number only a lower bound is checked: 16 MiB at 64 bytes a line is 262144
    // lines. The generated lines have at most 41 bytes, so the limit is reached later than that.
    if (line > 0)
        QCOMPARE(result.error().line, line);
    else
        QVERIFY(result.error().line > 16 * 1024 * 1024 / 64);
}

void TestComtradeRecord::neverReadsAnEndlessDeviceToItsEnd()
{
    ZeroDevice zeros;
    WarningCapture capture;
    // Zero bytes contain no line end, so the first line never finishes and only the limit on its
    // length can stop the parser.
    const ComtradeParseResult result = ComtradeRecord::parse(&zeros);
    QVERIFY(!result.ok());
    QCOMPARE(result.error().text(), QStringLiteral("line 1: Configuration line longer than 65536 bytes"));
    // One line's worth and a read-ahead, not the whole endless stream.
    QVERIFY2(zeros.served < 4 * ComtradeRecord::kMaxLineBytes, qPrintable(QString::number(zeros.served)));
}

void TestComtradeRecord::splitsLinesAcrossReads_data()
{
    QTest::addColumn<int>("firstLength"); // bytes of the first line, its end not counted
    QTest::addColumn<QByteArray>("end");
    // The reader takes 64 KiB at a time: line ends on both sides of that boundary.
    for (int length : {65534, 65535, 65536}) {
        // At 65535 bytes "\r\n" is split: "\r" is the last byte of the first block and "\n" the
        // first of the second, and they must still count as one end. A lone "\r" there can be told
        // from it only by looking into the next block.
        for (const char* end : {"\r\n", "\r", "\n"}) {
            // Percent encoding makes the line ends printable in the row name, for example %0D%0A.
            QTest::addRow("%d bytes, %s", length, QByteArray(end).toPercentEncoding().constData())
                << length << QByteArray(end);
        }
    }
}

void TestComtradeRecord::splitsLinesAcrossReads()
{
    QFETCH(int, firstLength);
    QFETCH(QByteArray, end);
    const QByteArray first(firstLength, 'a');
    QBuffer buffer;
    // Two ends in a row must give one empty line, for "\r\n" as well as for a lone "\r". The last
    // line has no end and must still be delivered.
    buffer.setData(first + end + "second" + end + end + "third");
    buffer.open(QIODevice::ReadOnly);
    // Both limits are 1048576 bytes, far above the 64 KiB or so of this text, so only the block
    // boundary is under test.
    ComtradeLineReader reader(&buffer, 1 << 20, 1 << 20);
    QByteArray line;
    QList<QByteArray> lines;
    QList<qint64> positions;
    while (reader.next(&line)) {
        lines << line;
        positions << reader.position();
    }
    QCOMPARE(lines, (QList<QByteArray>{first, "second", "", "third"}));
    // The position is the offset just behind the line and its end, not how far the reader has read
    // ahead: 65535 bytes and "\r\n" give 65537.
    QCOMPARE(positions.first(), qint64(firstLength + end.size()));
    QCOMPARE(positions.last(), buffer.size());
    // The call that found no more lines is not counted.
    QCOMPARE(reader.lineNumber(), 4);
    // Shows that the loop ended because the data did, not because a limit was hit; next() returns
    // false in both cases.
    QVERIFY(!reader.lineTooLong());
    QVERIFY(!reader.totalTooLong());
}

void TestComtradeRecord::ownsItsChannels()
{
    ComtradeParseResult result = parseResult(join(baseLines()));
    QVERIFY(result.ok());
    // take() moves the ownership out of the result, so the record lives on independently of it.
    std::unique_ptr<ComtradeRecord> record = result.take();
    // With a QObject parent the record would have two owners, the parent and the unique_ptr.
    QVERIFY(!record->parent());
    // As children of the record the channels are deleted with it, so a caller must neither delete
    // them nor keep their pointers longer than the record.
    for (const ComtradeAnalogChannel* channel : record->analogChannels())
        QCOMPARE(channel->parent(), record.get());
    for (const ComtradeDigitalChannel* channel : record->digitalChannels())
        QCOMPARE(channel->parent(), record.get());
    // Three analog and two digital channels: no channel is left over or attached elsewhere.
    QCOMPARE(record->findChildren<ComtradeChannel*>().size(), 5);
}

void TestComtradeRecord::accessorsOutOfRange()
{
    QList<QByteArray> lines = baseLines();
    lines[Nrates] = "2";
    // The second rate line has to go in directly after the first, since nrates says how many to
    // read.
    lines.insert(Rate + 1, "250,4100");
    const auto record = parseText(join(lines));
    QVERIFY(record);
    QCOMPARE(record->ratesCount(), 2);
    QCOMPARE(record->sampleRate(1), 250.0);
    QCOMPARE(record->lastSample(1), 4100);
    // Two rates give the valid indexes 0 and 1. An index outside the range, negative or too large,
    // yields 0 for numbers and null for channels, so callers of the channel getters have to test
    // the pointer.
    QCOMPARE(record->sampleRate(2), 0.0);
    QCOMPARE(record->lastSample(-1), 0);
    QVERIFY(!record->analogChannel(3));
    QVERIFY(!record->analogChannel(-1));
    QVERIFY(!record->digitalChannel(2));
}

// Needs no display, as it starts without a GUI application. The moc output is included below
// because a class with Q_OBJECT is defined in this source file itself.
QTEST_GUILESS_MAIN(TestComtradeRecord)
#include "tst_comtraderecord.moc"
