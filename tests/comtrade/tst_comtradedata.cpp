/*
 * Checks how COMTRADE recordings are read, from single record sizes up to whole recordings opened
 * from disk. Helpers build a configuration text and matching sample data in memory; the
 * lower-level tests hand both to ComtradeData or ComtradeTimeAxis, while the later ones write them
 * to a temporary folder and open them through ComtradeRecording. Qt Test runs a test slot once for
 * each row that its _data slot has set up, and the expected numbers in those rows follow from the
 * fixed channel scales in config(). Most tests also compare the logged warnings, so a changed or
 * repeated warning fails them as surely as a wrong value.
 */
#include "comtrade/comtradedata.h"
#include "comtrade/sampletimes.h"
#include "comtrade/comtraderecord.h"
#include "comtrade/comtraderecording.h"
#include "comtrade/comtradetimeaxis.h"
#include "tests/comtrade/comtradetesting.h"
#include "tests/comtrade/warningcapture.h"

#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

using Values = std::vector<double>;
// Stands for a missing value in the tables below. It compares unequal to itself, so expected lists
// that hold it have to go through same() and not through ==.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Three analog channels (a, b, c with different scales) and 17 digital ones.
QByteArray config(const QByteArray& format, int lastSample, const QByteArray& rates = QByteArray())
{
    // The scales decide the expected numbers below: a plays 0.5 × raw + 1, b plays 2 × raw and c
    // plays raw − 10. Raw 4 in the three channels thus gives 3, 8 and −6. Channel c leaves out the
    // trailing ratio fields, so both lengths of an analog line are parsed.
    QByteArray text = "sub,rec,1999\n20,3A,17D\n"
                      "1,a,,,A,0.5,1,0,-32768,32767,1,1,P\n"
                      "2,b,,,A,2,0,0,-32768,32767,1,1,P\n"
                      "3,c,,,V,1,-10,0,-32768,32767\n";
    // Seventeen digital channels are one more than a 16-bit word holds, so a binary record needs a
    // second word for them.
    for (int d = 1; d <= 17; ++d)
        text += QByteArray::number(d) + ",d" + QByteArray::number(d) + ",0\n";
    text += "50\n";
    // Text given in rates replaces the whole rate section, line count included, and lastSample is
    // then unused. Without it there is one rate of 1000 Hz that ends at lastSample.
    text += rates.isEmpty() ? "1\n1000," + QByteArray::number(lastSample) + "\n" : rates;
    text += "01/02/2020,10:20:30.000\n01/02/2020,10:20:30.000\n" + format + "\n1\n";
    return text;
}

// A name other than the two 32-bit ones falls through to BINARY, "ASCII" included, so callers have
// to keep ASCII rows away from binaryRecords().
ComtradeRecord::Format formatOf(const QByteArray& name)
{
    return name == "BINARY32" ? ComtradeRecord::BINARY32
         : name == "FLOAT32"  ? ComtradeRecord::FLOAT32
                              : ComtradeRecord::BINARY;
}

// Records of the 3-analog, 17-digital layout: sample s holds raw values s, −s, 1000 − s, or the
// values given for channel a.
QByteArray binaryRecords(const QByteArray& format, int count, const Values& a = Values())
{
    // A record is laid out as a 4-byte sample number, a 4-byte time stamp, three analog values of
    // the format's width and two 16-bit digital words: 8 + 3 × 2 + 4 = 18 bytes in BINARY, 8 + 3 ×
    // 4 + 4 = 24 in the 32-bit formats. The stride comes from the function under test, which
    // recordSize() checks against fixed numbers.
    const ComtradeRecord::Format f = formatOf(format);
    const int size = ComtradeData::recordSize(f, 3, 17);
    const int width = f == ComtradeRecord::BINARY ? 2 : 4;
    QByteArray data(count * size, '\0');
    for (int s = 0; s < count; ++s) {
        auto* record = reinterpret_cast<uchar*>(data.data()) + s * size;
        // Sample numbers count from 1 and stamps from 0 in steps of 1000, so sample index 2
        // carries number 3 and stamp 2000.
        qToLittleEndian<quint32>(quint32(s + 1), record);
        qToLittleEndian<quint32>(quint32(1000 * s), record + 4);
        // A list shorter than count is allowed: past its end, channel a goes back to the sample
        // index. With a = {7} and three records, channel a holds 7, 1, 2.
        const double raws[3] = {size_t(s) < a.size() ? a[size_t(s)] : double(s), double(-s), double(1000 - s)};
        for (int i = 0; i < 3; ++i) {
            uchar* at = record + 8 + width * i;
            if (f == ComtradeRecord::BINARY) {
                qToLittleEndian<qint16>(qint16(raws[i]), at);
            } else if (f == ComtradeRecord::BINARY32) {
                qToLittleEndian<qint32>(qint32(raws[i]), at);
            } else {
                // The value is narrowed to float first and its bits are copied into an integer, so
                // that the little-endian store works on a plain 32-bit pattern. A NaN stays a NaN
                // on this way, which is how a missing FLOAT32 value is written.
                const float value = float(raws[i]);
                quint32 bits = 0;
                std::memcpy(&bits, &value, sizeof bits);
                qToLittleEndian<quint32>(bits, at);
            }
        }
        // Sets all 17 digital channels: 16 bits in the first word and the lowest bit of the
        // second. With nonzero bits right behind the analog values, a reader that runs one field
        // too far does not find zeros there.
        qToLittleEndian<quint16>(0xFFFF, record + 8 + 3 * width);
        qToLittleEndian<quint16>(0x0001, record + 10 + 3 * width);
    }
    return data;
}

// Turns a refused read into an empty list, so that a comparison of sizes or of contents catches
// the refusal without a check of its own at the call.
Values values(const ComtradeData& data, int channel)
{
    Values v;
    if (!data.analogValues(channel, &v))
        return {};
    return v;
}

// Equal, NaN matching NaN.
bool same(const Values& a, const Values& b)
{
    // Sizes are compared first because the loop runs over a alone and would read past the end of a
    // shorter b.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Equality here is exact, with no tolerance, and infinities of the same sign match. The
        // extra clause is needed because NaN == NaN is false.
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
            return false;
    }
    return true;
}

// Seventeen significant digits tell any two different doubles apart, so a failure message shows
// even a difference in the last bit.
QString show(const Values& v)
{
    QStringList texts;
    for (double x : v)
        texts << QString::number(x, 'g', 17);
    return texts.join(QLatin1Char(' '));
}

} // namespace

// Lets a QVariant hold the list, which addColumn and QFETCH need for columns of this type. The
// macro has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(Values)

class TestComtradeData : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the _data slot of the same name plus suffix and runs the tests in
    // the order of declaration. A renamed test has to take its _data slot along, or QFETCH finds
    // no columns.
    void recordSize_data();
    void recordSize();
    void readsBinaryLayouts_data();
    void readsBinaryLayouts();
    void bridgesMissingValues_data();
    void bridgesMissingValues();
    void readsBlocksAsTheWhole_data();
    void readsBlocksAsTheWhole();
    void readsAsciiLines_data();
    void readsAsciiLines();
    void refusesUnreadableData_data();
    void refusesUnreadableData();
    void takesTheStatedSamples_data();
    void takesTheStatedSamples();
    // Has no _data slot and so runs once, with its inputs written in the body.
    void readsTimestamps();
    void timesTheSamples_data();
    void timesTheSamples();
    void findsDataFile_data();
    void findsDataFile();
    void openChecksRecording_data();
    void openChecksRecording();
    void streamedOpenReadsAsTheWholeFile_data();
    void streamedOpenReadsAsTheWholeFile();
    void opensTheConfigurationAlone_data();
    void opensTheConfigurationAlone();
    void readsSingleFileRecordings_data();
    void readsSingleFileRecordings();
    void refusesWhatIsNoRegularFile_data();
    void wholeReadRefusesWhatItCannotHold();
    void refusesWhatIsNoRegularFile();

private:
    // Shared by the tests that write recordings, and removed with the test object. File names come
    // from the row's tag and stay there after the row has run. A row that expects a missing data
    // file therefore relies on no other row leaving a .dat under its name.
    QTemporaryDir mDir;
};

void TestComtradeData::recordSize_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("analog");
    QTest::addColumn<int>("digital");
    QTest::addColumn<int>("size");
    // 17 digital channels round up to two words: 8 + 3 × 2 + 2 × 2 = 18. The next row reaches 18
    // another way, 8 + 4 × 2 + 2, since 16 channels just fill one word.
    QTest::newRow("BINARY, 3 analog, 17 digital") << int(ComtradeRecord::BINARY) << 3 << 17 << 18;
    QTest::newRow("BINARY, 4 analog, 16 digital") << int(ComtradeRecord::BINARY) << 4 << 16 << 18;
    QTest::newRow("BINARY, no channels") << int(ComtradeRecord::BINARY) << 0 << 0 << 8;
    // Counted in 16-bit words: 4 for the sample number and stamp, 20 analog values, and 84 / 16 =
    // 5.25 rounded up to 6, which makes 60 bytes.
    QTest::newRow("BINARY, 84 digital") << int(ComtradeRecord::BINARY) << 20 << 84 << 2 * (4 + 20 + 6);
    QTest::newRow("BINARY32, 3 analog, 17 digital") << int(ComtradeRecord::BINARY32) << 3 << 17 << 24;
    // 8 + 37 × 4 + 19 × 2 = 194. The digital words stay 16 bits wide although the analog values
    // take 32, and 300 channels need 18.75, so 19, of them.
    QTest::newRow("BINARY32, 37 analog, 300 digital") << int(ComtradeRecord::BINARY32) << 37 << 300 << 194;
    QTest::newRow("FLOAT32, 6 analog") << int(ComtradeRecord::FLOAT32) << 6 << 0 << 32;
    // ASCII rows have no fixed length, and size 0 says so.
    QTest::newRow("ASCII") << int(ComtradeRecord::ASCII) << 3 << 17 << 0;
}

void TestComtradeData::recordSize()
{
    QFETCH(int, format);
    QFETCH(int, analog);
    QFETCH(int, digital);
    QFETCH(int, size);
    // The format travels through the table as an int and is cast back to the enumeration here.
    QCOMPARE(ComtradeData::recordSize(ComtradeRecord::Format(format), analog, digital), size);
}

void TestComtradeData::readsBinaryLayouts_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<Values>("extremes"); // raw values of channel a
    QTest::addColumn<Values>("scaled");   // 0.5 × raw + 1, NaN where missing

    // −32768 marks a missing value, while its neighbour −32767 is an ordinary one and gives
    // −16382.5. The largest value, 32767, gives 16384.5; read as unsigned, the negative one would
    // come out far too large.
    QTest::newRow("BINARY") << QByteArray("BINARY") << Values{-32768, -32767, 32767}
                            << Values{kNaN, 0.5 * -32767 + 1, 0.5 * 32767 + 1};
    // The mark moves with the width: in 32 bits it is −2147483648, and −32768 is plain data that
    // scales to −16383.
    QTest::newRow("BINARY32") << QByteArray("BINARY32")
                              << Values{-2147483648.0, -2147483647.0, 2147483647.0, -32768}
                              << Values{kNaN, 0.5 * -2147483647.0 + 1, 0.5 * 2147483647.0 + 1, 0.5 * -32768 + 1};
    // Only a NaN is missing in this layout, so −32768 is data here too. A raw 0.25 gives 1.125,
    // which shows that fractions survive the reading.
    QTest::newRow("FLOAT32") << QByteArray("FLOAT32") << Values{kNaN, -1.5e6, 0.25, -32768}
                             << Values{kNaN, 0.5 * -1.5e6 + 1, 1.125, 0.5 * -32768 + 1};
}

void TestComtradeData::readsBinaryLayouts()
{
    QFETCH(QByteArray, format);
    QFETCH(Values, extremes);
    QFETCH(Values, scaled);

    // The configuration states 40 samples while the data holds 41 records, so the count below
    // shows which of the two rules.
    const auto record = parseText(config(format, 40));
    QVERIFY(record);
    // Records beyond the last sample are ignored.
    const ComtradeData data(*record, binaryRecords(format, 41));
    QVERIFY(data.isUsable());
    QCOMPARE(data.sampleCount(), 40);
    const Values a = values(data, 0);
    const Values b = values(data, 1);
    const Values c = values(data, 2);
    QCOMPARE(a.size(), size_t(40));
    for (int s = 0; s < 40; ++s) {
        // The channels run apart from each other, so a mixed-up offset or scale shows: for s = 39
        // they are 20.5, −78 and 951.
        QCOMPARE(a[size_t(s)], 0.5 * s + 1);
        QCOMPARE(b[size_t(s)], 2.0 * -s);
        QCOMPARE(c[size_t(s)], 1000.0 - s - 10);
    }
    Values v;
    // Channel indices run from 0 to 2 here. An index on either side of that is refused by the
    // return value.
    QVERIFY(!data.analogValues(3, &v));
    QVERIFY(!data.analogValues(-1, &v));

    // Raw values are signed; the smallest value (NaN in FLOAT32) marks a missing one.
    WarningCapture capture;
    // As many samples are stated as there are extremes, so the warning list checked below holds no
    // complaint about a short file.
    const auto few = parseText(config(format, int(extremes.size())));
    const ComtradeData marked(*few, binaryRecords(format, int(extremes.size()), extremes));
    // scaledValues() leaves the gaps as NaN, whereas analogValues(), used through values() below,
    // fills them. The two are checked against separate expected lists.
    QVERIFY(marked.scaledValues(0, &v));
    QVERIFY2(same(v, scaled), qPrintable(show(v)));
    QCOMPARE(marked.missingCount(0), 1);
    QCOMPARE(marked.missingCount(1), 0);
    // As played, the missing first value holds the next one.
    Values played = scaled;
    // Valid because in these rows the gap is just the first sample and a real value follows it. A
    // row with a longer gap would need its own expected list.
    played[0] = scaled[1];
    const Values bridged = values(marked, 0);
    QVERIFY2(same(bridged, played), qPrintable(show(bridged)));
    // The message counts channels from 1, so index 0 appears as channel 1. Exactly one warning is
    // expected, although the channel was read both scaled and bridged.
    QCOMPARE(capture.warnings(), QStringList{"Analog channel 1 (a): 1 missing values bridged from the neighbouring samples"});
}

void TestComtradeData::bridgesMissingValues_data()
{
    QTest::addColumn<QByteArray>("column"); // channel b's fields, one per row
    QTest::addColumn<Values>("scaled");
    QTest::addColumn<Values>("played");

    // Channel b doubles its raw values, so 1 and 7 become 2 and 14. The two gaps lie on the
    // straight line between them, in steps of (14 − 2) / 3 = 4.
    QTest::newRow("empty fields inside") << QByteArray("1;;;7") << Values{2, kNaN, kNaN, 14}
                                         << Values{2, 6, 10, 14};
    // Both markers belong to one gap, which rises from 0 to 8 in three steps. The result is
    // compared exactly, so a reordered interpolation formula can fail this row by a last-bit
    // difference.
    QTest::newRow("markers 99999 and 999999") << QByteArray("0;99999;999999;4;6") << Values{0, kNaN, kNaN, 8, 12}
                                              << Values{0, 8.0 / 3, 16.0 / 3, 8, 12};
    // Fields of only a space or a tab count as empty. With no earlier value to start from, the gap
    // holds the first real one, 3 × 2 = 6.
    QTest::newRow("at the start") << QByteArray(" ;\t;3;4") << Values{kNaN, kNaN, 6, 8} << Values{6, 6, 6, 8};
    QTest::newRow("at the end") << QByteArray("3;4;;99999") << Values{6, 8, kNaN, kNaN} << Values{6, 8, 8, 8};
    // Two separators make three empty fields. With no real value to hold or to interpolate from,
    // the channel plays as zeros.
    QTest::newRow("every value") << QByteArray(";;") << Values{kNaN, kNaN, kNaN} << Values{0, 0, 0};
    // The markers are matched by exact value: neither the next whole number, the negative nor
    // 99999.5 is taken as missing.
    QTest::newRow("a value near a marker") << QByteArray("99998;-99999;99999.5") << Values{199996, -199998, 199999}
                                           << Values{199996, -199998, 199999};
}

void TestComtradeData::bridgesMissingValues()
{
    QFETCH(QByteArray, column);
    QFETCH(Values, scaled);
    QFETCH(Values, played);

    QByteArray text;
    const QList<QByteArray> fields = column.split(';');
    // Each field becomes channel b of its own row, between a constant 1 and a constant 5. Digital
    // fields are left out, as a row needs to reach just the last analog channel.
    for (int s = 0; s < fields.size(); ++s)
        text += QByteArray::number(s + 1) + "," + QByteArray::number(s * 1000) + ",1," + fields[s] + ",5\n";
    const auto record = parseText(config("ASCII", fields.size()));
    WarningCapture capture;
    const ComtradeData data(*record, text);
    QVERIFY(data.isUsable());
    Values v;
    QVERIFY(data.scaledValues(1, &v));
    QVERIFY2(same(v, scaled), qPrintable(show(v)));
    const Values bridged = values(data, 1);
    QVERIFY2(same(bridged, played), qPrintable(show(bridged)));
    // Derives the expected count from the NaNs in the table, so that a new row needs no number of
    // its own.
    const int missing = int(std::count_if(scaled.begin(), scaled.end(), [](double x) { return std::isnan(x); }));
    QCOMPARE(data.missingCount(1), missing);
    QCOMPARE(data.missingCount(0), 0);
    // A recording without gaps must log nothing at all, hence the empty list for a count of 0.
    QCOMPARE(capture.warnings(),
             missing ? QStringList{QStringLiteral("Analog channel 2 (b): %1 missing values bridged from the neighbouring samples").arg(missing)}
                     : QStringList());
}

void TestComtradeData::readsBlocksAsTheWhole_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<Values>("raw");    // channel a's raw values; NaN: the layout's mark of a missing one
    QTest::addColumn<Values>("played"); // 0.5 × raw + 1, gaps bridged

    // Raw values are chosen so that the scaled results come out even: in the first entry 10 and 18
    // play as 6 and 10 with 7, 8, 9 between them, and the missing last sample holds 10. A channel
    // without a value plays as 0 and not as its offset of 1.
    const std::vector<std::tuple<const char*, Values, Values>> columns{
        {"gap inside", Values{10, kNaN, kNaN, kNaN, 18, kNaN}, Values{6, 7, 8, 9, 10, 10}},
        {"gap at the start", Values{kNaN, kNaN, 4, 8}, Values{3, 3, 3, 5}},
        {"two gaps", Values{kNaN, 2, kNaN, 6, kNaN, kNaN, 0}, Values{2, 2, 3, 4, 3, 2, 1}},
        {"no value", Values{kNaN, kNaN, kNaN}, Values{0, 0, 0}},
        {"none missing", Values{0, 1, 2}, Values{1, 1.5, 2}},
    };
    // Crosses the five columns with the four formats into 20 rows. The same played values are
    // expected from each format, since the raw ones fit all of them exactly.
    for (const char* format : {"ASCII", "BINARY", "BINARY32", "FLOAT32"}) {
        for (const auto& [name, raw, played] : columns)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(format, name))) << QByteArray(format) << raw << played;
    }
}

// A reader that takes the samples block by block, as a streamed playback will, gets the values
// of the whole channel, whatever the blocks cut through a gap.
void TestComtradeData::readsBlocksAsTheWhole()
{
    QFETCH(QByteArray, format);
    QFETCH(Values, raw);
    QFETCH(Values, played);

    const int n = int(raw.size());
    QByteArray bytes;
    if (format == "ASCII") {
        for (int s = 0; s < n; ++s) {
            // In ASCII a gap is written as an empty field; the binary branch below writes the mark
            // of its layout instead.
            const QByteArray a = std::isnan(raw[size_t(s)]) ? QByteArray() : QByteArray::number(raw[size_t(s)]);
            bytes += QByteArray::number(s + 1) + "," + QByteArray::number(1000 * s) + "," + a + ",0,0\n";
        }
    } else {
        const double missing = format == "BINARY" ? -32768.0 : format == "BINARY32" ? -2147483648.0 : kNaN;
        // Works on a copy, because raw keeps NaN for the gaps whatever the format.
        Values marked = raw;
        for (double& v : marked)
            v = std::isnan(v) ? missing : v;
        bytes = binaryRecords(format, n, marked);
    }
    const auto record = parseText(config(format, n));
    QVERIFY(record);
    WarningCapture capture;
    const ComtradeData data(*record, bytes);
    QVERIFY(data.isUsable());
    QCOMPARE(data.sampleCount(), n);
    const Values whole = values(data, 0);
    QCOMPARE(whole.size(), played.size());
    // A small tolerance is enough here, as the table is written in rounded decimals. The block
    // comparison further down is exact.
    for (size_t s = 0; s < whole.size(); ++s)
        QVERIFY2(std::fabs(whole[s] - played[s]) < 1e-12, qPrintable(show(whole)));

    // Taken after the whole channel has been read, so the final comparison shows whether the block
    // reads logged anything more.
    const QStringList wholeWarnings = capture.warnings();
    // Tries each block size from one sample up to the whole. In the first column, blocks of 2
    // fetch samples 2 and 3, which are both missing; their values 8 and 9 depend on samples 0 and
    // 4, outside the block.
    for (int block = 1; block <= n; ++block) {
        Values blocks;
        for (int first = 0; first < n; first += block) {
            // The last block may be shorter: 6 samples in blocks of 4 leave 2. The fill of −1
            // appears in none of the expected lists, so a value left unwritten shows up.
            Values part(size_t(std::min(block, n - first)), -1.0);
            QVERIFY(data.analogValues(0, first, qint64(part.size()), part.data()));
            blocks.insert(blocks.end(), part.begin(), part.end());
        }
        QVERIFY2(same(blocks, whole), qPrintable(QStringLiteral("blocks of %1: %2").arg(block).arg(show(blocks))));
    }
    // Blocks repeat no warning of the whole.
    QCOMPARE(capture.warnings(), wholeWarnings);

    double v = 0.0;
    // An empty request right behind the last sample is valid. A range that reaches even one sample
    // beyond the end is refused as a whole, and so are a negative start, a negative count and an
    // unknown channel.
    QVERIFY(data.analogValues(0, n, 0, &v));
    QVERIFY(!data.analogValues(0, n, 1, &v));
    QVERIFY(!data.analogValues(0, n - 1, 2, &v));
    QVERIFY(!data.analogValues(0, -1, 1, &v));
    QVERIFY(!data.analogValues(0, 0, -1, &v));
    QVERIFY(!data.analogValues(3, 0, 1, &v));
}

void TestComtradeData::readsAsciiLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("lastSample");
    QTest::addColumn<Values>("b");

    // The expected lists hold channel b, the fourth field, doubled. The first rows vary just the
    // line ends, with the same three samples under LF, CR LF and CR.
    QTest::newRow("LF") << QByteArray("1,0,0,1,0\n2,1,0,2,0\n3,2,0,3,0\n") << 3 << Values{2, 4, 6};
    QTest::newRow("CR LF, no final line end") << QByteArray("1,0,0,1,0\r\n2,1,0,2,0\r\n3,2,0,3,0") << 3
                                              << Values{2, 4, 6};
    QTest::newRow("CR only") << QByteArray("1,0,0,1,0\r2,1,0,2,0\r3,2,0,3,0\r") << 3 << Values{2, 4, 6};
    QTest::newRow("blank lines between rows") << QByteArray("\n1,0,0,1,0\n\n\n2,1,0,2,0\r\n\r\n") << 2
                                              << Values{2, 4};
    // 0x1A is the old end-of-file character of DOS. Trailing ones are padding and must not count
    // as a row.
    QTest::newRow("SUB padding") << QByteArray("1,0,0,1,0\r\n2,1,0,2,0\r\n\x1a\x1a\x1a") << 2 << Values{2, 4};
    // The third row is too short and the fourth is no number, yet neither matters: with two
    // samples stated, reading stops before them.
    QTest::newRow("rows beyond the last sample") << QByteArray("1,0,0,1,0\n2,1,0,2,0\n3,2,0,3\nx\n") << 2
                                                 << Values{2, 4};
    // Blanks around a number, a leading plus and either case of the exponent letter are accepted:
    // "\t-2.5e1" is −25 and plays as −50, "7E-1" plays as 1.4.
    QTest::newRow("padding, signs and exponents")
        << QByteArray("1,0,0, 1.5 ,0\n2,1,0,\t-2.5e1,0\n3, 2 ,0,+4,0\n4,3,0,  7E-1  ,0\n") << 4
        << Values{3, -50, 8, 1.4};
    QTest::newRow("fixed-width padding") << QByteArray("     1,      0,     0,   -12,     0\n") << 1 << Values{-24};
    // A number too large for a double becomes an infinity of its sign and one too small becomes 0.
    // Neither counts as an error or as a missing value, so no warning is expected.
    QTest::newRow("beyond the double range") << QByteArray("1,0,0,1e999,0\n2,0,0,-1e999,0\n3,0,0,1e-999,0\n") << 3
        << Values{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0};
}

void TestComtradeData::readsAsciiLines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, lastSample);
    QFETCH(Values, b);
    const auto record = parseText(config("ASCII", lastSample));
    QVERIFY(record);
    WarningCapture capture;
    const ComtradeData data(*record, text);
    // The second argument prints the reader's own error text, which says more than a bare false.
    QVERIFY2(data.isUsable(), qPrintable(data.error()));
    QCOMPARE(data.sampleCount(), lastSample);
    QVERIFY2(same(values(data, 1), b), qPrintable(show(values(data, 1))));
    QCOMPARE(capture.warnings(), QStringList());
}

void TestComtradeData::refusesUnreadableData_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("text that is no number") << QByteArray("ASCII") << QByteArray("1,0,1,1,1\n\n2,0,1,x1,1\n")
        << "data line 3, field 4: \"x1\" is not a number";
    // A C-style conversion would take 0x10 as 16; here it has to be refused.
    QTest::newRow("hexadecimal") << QByteArray("ASCII") << QByteArray("1,0,0x10,1,1\n")
        << "data line 1, field 3: \"0x10\" is not a number";
    // Blanks are trimmed at the ends of a field but not skipped inside it.
    QTest::newRow("a letter inside") << QByteArray("ASCII") << QByteArray("1,0,1,1,1\r\n2,0,1,1,1 2\r\n")
        << "data line 2, field 5: \"1 2\" is not a number";
    // The 5 needed fields are the sample number, the time stamp and three analog values. Digital
    // fields are not asked for.
    QTest::newRow("a row without the last channel") << QByteArray("ASCII") << QByteArray("1,0,1,1,1\n2,0,1,1\n")
        << "data line 2 has 4 fields; 3 analog channels need 5";
    QTest::newRow("only the numbers") << QByteArray("ASCII") << QByteArray("1,0\n2,0\n")
        << "data line 1 has 2 fields; 3 analog channels need 5";
    // 4096 zero bytes hold neither a comma nor a line end, so they form one line with a single
    // field.
    QTest::newRow("zeros of a sparse file") << QByteArray("ASCII") << QByteArray(4096, '\0')
        << "data line 1 has 1 fields; 3 analog channels need 5";
    QTest::newRow("empty ASCII file") << QByteArray("ASCII") << QByteArray("\r\n\x1a")
        << "the data file holds no complete sample";
    // A BINARY record takes 18 bytes here, so 17 are one too few for a first sample.
    QTest::newRow("BINARY shorter than one record") << QByteArray("BINARY") << QByteArray(17, '\1')
        << "the data file holds no complete sample";
    QTest::newRow("empty BINARY32 file") << QByteArray("BINARY32") << QByteArray()
        << "the data file holds no complete sample";
}

void TestComtradeData::refusesUnreadableData()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    const auto record = parseText(config(format, 3));
    const ComtradeData data(*record, text);
    QVERIFY(!data.isUsable());
    QCOMPARE(data.error(), error);
    // One bad row rejects the data as a whole: the count is 0 even where good rows came before the
    // bad one, and both ways of reading a channel are refused.
    QCOMPARE(data.sampleCount(), 0);
    Values v;
    QVERIFY(!data.analogValues(0, &v));
    QVERIFY(!data.scaledValues(0, &v));
}

void TestComtradeData::takesTheStatedSamples_data()
{
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<QByteArray>("dat");
    QTest::addColumn<int>("samples");
    QTest::addColumn<QStringList>("warnings");

    const QByteArray rows = "1,0,0,1,0\n2,1,0,2,0\n3,2,0,3,0\n4,3,0,4,0\n";
    // A short file is still usable. Its samples are played and the shortfall is reported as a
    // warning, not as an error.
    QTest::newRow("fewer ASCII rows") << config("ASCII", 6) << rows << 4
        << QStringList{"Data file holds 4 of the 6 samples stated; the samples present are played"};
    QTest::newRow("more ASCII rows") << config("ASCII", 3) << rows << 3 << QStringList();
    // A rate section of just "0" states no count, so the rows present decide. Compare the last row
    // of this table, where a rate line states 0 samples and none are taken from the same text.
    QTest::newRow("no count stated") << config("ASCII", 0, "0\n") << rows << 4 << QStringList();
    QTest::newRow("count stated for stamps") << config("ASCII", 0, "0\n0,2\n") << rows << 2 << QStringList();
    // 5 × 18 bytes and 7 more: the incomplete sixth record is dropped. One byte off the end, as in
    // the next row, costs the whole last record, 89 / 18 giving 4.
    QTest::newRow("BINARY with a partial record") << config("BINARY", 10) << binaryRecords("BINARY", 5) + "1234567"
        << 5 << QStringList{"Data file holds 5 of the 10 samples stated; the samples present are played"};
    QTest::newRow("BINARY one byte short") << config("BINARY", 5) << binaryRecords("BINARY", 5).chopped(1) << 4
        << QStringList{"Data file holds 4 of the 5 samples stated; the samples present are played"};
    // The number behind a rate is the last sample up to which it holds, not a length. The total is
    // thus 3 from the last line, not 1 + 3, and the fourth row is ignored.
    QTest::newRow("several rates") << config("ASCII", 0, "2\n1000,1\n2000,3\n") << rows << 3 << QStringList();
    QTest::newRow("no samples stated") << config("ASCII", 0) << rows << 0 << QStringList();
}

void TestComtradeData::takesTheStatedSamples()
{
    QFETCH(QByteArray, cfg);
    QFETCH(QByteArray, dat);
    QFETCH(int, samples);
    QFETCH(QStringList, warnings);
    const auto record = parseText(cfg);
    QVERIFY(record);
    WarningCapture capture;
    const ComtradeData data(*record, dat);
    QVERIFY2(data.isUsable(), qPrintable(data.error()));
    QCOMPARE(data.sampleCount(), samples);
    // The values of a channel must match the count in number, also when that is 0.
    QCOMPARE(int(values(data, 1).size()), samples);
    QCOMPARE(capture.warnings(), warnings);
}

void TestComtradeData::readsTimestamps()
{
    const auto ascii = parseText(config("ASCII", 4));
    // An unreadable stamp turns into NaN instead of rejecting the data, in contrast to an
    // unreadable channel value. Stamps may also have fractions and exponents: 2.5e3 reads as 2500.
    const ComtradeData text(*ascii, "1,0,0,1,0\n2,,0,2,0\n3,2.5e3,0,3,0\n4,x,0,4,0\n");
    QVERIFY2(same(text.timestamps(), Values{0, kNaN, 2500, kNaN}), qPrintable(show(text.timestamps())));

    const auto binary = parseText(config("BINARY", 3));
    QByteArray records = binaryRecords("BINARY", 3);
    // 18 bytes lead to the second record and 4 more skip its sample number. All bits set marks a
    // binary stamp as missing; the neighbours 0 and 2000 must stay as written.
    qToLittleEndian<quint32>(0xFFFFFFFFu, reinterpret_cast<uchar*>(records.data()) + 18 + 4);
    const ComtradeData data(*binary, records);
    QVERIFY2(same(data.timestamps(), Values{0, kNaN, 2000}), qPrintable(show(data.timestamps())));
}

void TestComtradeData::timesTheSamples_data()
{
    QTest::addColumn<QByteArray>("rates");
    QTest::addColumn<Values>("stamps"); // empty: timed by the rates
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<int>("samples");
    QTest::addColumn<Values>("times");
    QTest::addColumn<double>("duration");
    QTest::addColumn<bool>("uniform");
    QTest::addColumn<QString>("error");

    // The duration includes the period of the last sample: five samples at 1000 Hz last 0.005 s
    // although the last one starts at 0.004 s.
    QTest::newRow("one rate") << QByteArray("1\n1000,5\n") << Values() << 0.0 << 5
        << Values{0, 0.001, 0.002, 0.003, 0.004} << 0.005 << true << QString();
    // Four samples at 4000 Hz last 1 ms; the 200-Hz samples then follow 5 ms apart.
    QTest::newRow("4000 Hz then 200 Hz") << QByteArray("2\n4000,4\n200,7\n") << Values() << 0.0 << 7
        << Values{0, 0.00025, 0.0005, 0.00075, 0.001, 0.006, 0.011} << 0.016 << false << QString();
    // Rate lines whose last sample does not lie beyond the one before cover nothing. Here 500 Hz
    // and 300 Hz drop out and 250 Hz times samples 3 and 4, so the duration is 2 × 1 ms + 2 × 4 ms
    // = 10 ms.
    QTest::newRow("segments of no samples") << QByteArray("4\n1000,2\n500,2\n300,1\n250,4\n") << Values() << 0.0 << 4
        << Values{0, 0.001, 0.002, 0.006} << 0.010 << false << QString();
    // Only samples present are timed: two at 1 ms and one of the ten-sample line at 4 ms make 6
    // ms.
    QTest::newRow("fewer samples than stated") << QByteArray("2\n1000,2\n250,10\n") << Values() << 0.0 << 3
        << Values{0, 0.001, 0.002} << 0.006 << false << QString();
    // The axis counts as uniform when the rates agree, even if they are spread over two lines.
    QTest::newRow("two lines of one rate") << QByteArray("2\n1000,2\n1000,4\n") << Values() << 0.0 << 4
        << Values{0, 0.001, 0.002, 0.003} << 0.004 << true << QString();
    // Stamps are in microseconds times the multiplier and are counted from the first one: (350 −
    // 100) × 2 = 500 µs. The last sample lasts as long as the step before it, 150 × 2 = 300 µs,
    // which makes 800 µs.
    QTest::newRow("stamps and multiplier") << QByteArray("0\n0,3\n") << Values{100, 200, 350} << 2.0 << 3
        << Values{0, 200e-6, 500e-6} << 800e-6 << false << QString();
    // A multiplier of 0 works as 1, so the step of 1000 is 1 ms.
    QTest::newRow("stamps, no multiplier") << QByteArray("0\n") << Values{0, 1000} << 0.0 << 2
        << Values{0, 0.001} << 0.002 << false << QString();
    // Stamps have 32 bits and start again at 0 after 4294967295. From 4294967290 to 84 is
    // therefore 84 + 4294967296 − 4294967290 = 90, the same step as before.
    QTest::newRow("stamps that wrap") << QByteArray("0\n") << Values{4294967200.0, 4294967290.0, 84} << 1.0 << 3
        << Values{0, 90e-6, 180e-6} << 270e-6 << false << QString();
    QTest::newRow("a missing stamp") << QByteArray("1\n0,3\n") << Values{0, kNaN, 20} << 1.0 << 3 << Values()
        << 0.0 << false << "the time stamp of sample 2 is missing";
    // A drop from 20 to 10 is refused as going back and not taken for a wrap like the one above.
    QTest::newRow("stamps that go back") << QByteArray("0\n") << Values{0, 20, 10} << 1.0 << 3 << Values()
        << 0.0 << false << "the time stamp of sample 3 does not come after the one before";
    QTest::newRow("stamps all zero") << QByteArray("0\n") << Values{0, 0} << 1.0 << 2 << Values()
        << 0.0 << false << "the time stamp of sample 2 does not come after the one before";
    // A step of 1 with a multiplier of 1e-4 is 0.0001 µs, that is 0.1 ns.
    QTest::newRow("stamps closer than 1 ns") << QByteArray("0\n") << Values{0, 1, 2} << 1e-4 << 3 << Values()
        << 0.0 << false << "the time stamp of sample 2 lies less than 1 ns after the one before";
    QTest::newRow("a rate above 1 GHz") << QByteArray("2\n1000,2\n2e9,4\n") << Values() << 0.0 << 4 << Values()
        << 0.0 << false << "the sample rate 2e+09 Hz is above 1 GHz";
    // 4000 samples at 1e-305 Hz would last 4e308 s, above the largest double of about 1.8e308, so
    // the sum is infinite and has to be refused.
    QTest::newRow("a duration beyond any count") << QByteArray("1\n1e-305,4000\n") << Values() << 0.0 << 4000 << Values()
        << 0.0 << false << "the sample rates give no finite duration";
}

void TestComtradeData::timesTheSamples()
{
    QFETCH(QByteArray, rates);
    QFETCH(Values, stamps);
    QFETCH(double, multiplier);
    QFETCH(int, samples);
    QFETCH(Values, times);
    QFETCH(double, duration);
    QFETCH(bool, uniform);
    QFETCH(QString, error);

    const auto record = parseText(config("ASCII", 0, rates));
    QVERIFY(record);
    QString problem;
    // An empty stamp list selects the timing by rates, so a row cannot express an axis built from
    // no stamps at all.
    const ComtradeTimeAxis axis = stamps.empty() ? ComtradeTimeAxis::fromRates(*record, samples, &problem)
                                                 : ComtradeTimeAxis::fromTimestamps(stamps, multiplier, &problem);
    QCOMPARE(problem, error);
    // Depends on the configuration alone: a rate that is refused as too high still counts as
    // timing the samples, while a rate section of 0 does not.
    QCOMPARE(record->ratesTimeSamples(), stamps.empty());
    QCOMPARE(axis.times().empty(), !error.isEmpty());
    // A refused axis is left empty and gives no output samples, so a caller that ignores the
    // problem text gets nothing to play.
    if (!error.isEmpty()) {
        QCOMPARE(axis.source(), ComtradeTimeAxis::Source::None);
        QCOMPARE(axis.outputCount(48000.0), qint64(0));
        return;
    }
    QCOMPARE(axis.source(), stamps.empty() ? ComtradeTimeAxis::Source::Rates : ComtradeTimeAxis::Source::Timestamps);
    QCOMPARE(axis.sampleCount(), qint64(times.size()));
    for (size_t s = 0; s < times.size(); ++s)
        QVERIFY2(std::fabs(axis.times()[s] - times[s]) < 1e-15, qPrintable(show(axis.times())));
    QVERIFY2(std::fabs(axis.duration() - duration) < 1e-15, qPrintable(QString::number(axis.duration(), 'g', 17)));
    QCOMPARE(axis.isUniform(), uniform);
    // The output count is the duration times the output rate, rounded to the nearest whole: 270 µs
    // at 48000 Hz is 12.96 and gives 13.
    QCOMPARE(axis.outputCount(48000.0), qint64(std::llround(duration * 48000.0)));

    // Timed by its rates without the list, each sample's time is computed as the list holds it,
    // and found from a time as the list finds it; nothing else of the axis changes.
    if (!stamps.empty())
        return;
    // The last argument, false, leaves out the list of times. Count, duration and uniformity must
    // come out as with it.
    const ComtradeTimeAxis computed = ComtradeTimeAxis::fromRates(*record, samples, &problem, false);
    QVERIFY(computed.times().empty());
    QVERIFY(!computed.listsTimes());
    QCOMPARE(computed.sampleCount(), axis.sampleCount());
    QCOMPARE(computed.duration(), axis.duration());
    QCOMPARE(computed.isUniform(), axis.isUniform());
    const SampleTimes listed = SampleTimes::of(axis);
    const SampleTimes reckoned = SampleTimes::of(computed);
    // The test compares before it decrements, so the body sees the last index first and 0 last.
    // Running backwards asks for the times in an order other than the one in which they build up.
    for (qint64 s = axis.sampleCount(); s-- > 0;)
        QCOMPARE(reckoned.at(s), listed.at(s));
    for (size_t s = 0; s < times.size(); ++s) {
        // Probes each sample's time and the doubles directly below and above it, where a computed
        // index is most easily off by one. The listed times serve as the reference.
        for (const double t : {times[s], std::nextafter(times[s], -1.0), std::nextafter(times[s], 1e9)})
            QCOMPARE(reckoned.lastAtOrBefore(t, 0), listed.lastAtOrBefore(t, 0));
    }
}

void TestComtradeData::findsDataFile_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("expected");

    QTest::newRow("same case") << "a.cfg" << QStringList{"a.dat"} << "a.dat";
    // Just the last extension is replaced, so "rec.2020" stays whole and rec.dat is not picked.
    QTest::newRow("last extension only") << "rec.2020.cfg" << QStringList{"rec.2020.dat", "rec.dat"}
                                         << "rec.2020.dat";
    QTest::newRow("upper-case data file") << "b.cfg" << QStringList{"B.DAT"} << "B.DAT";
    QTest::newRow("upper-case configuration") << "C.CFG" << QStringList{"C.DAT"} << "C.DAT";
    // The plain name with .dat is tried before a match that ignores case, even when the
    // configuration's own extension is in upper case.
    QTest::newRow("exact name wins") << "d.CFG" << QStringList{"d.dat", "D.DAT"} << "d.dat";
    // With two candidates that differ only in case, neither is chosen. The result is the plain
    // name, which does not exist, as in the next row where nothing fits.
    QTest::newRow("two case matches") << "e.cfg" << QStringList{"E.DAT", "e.Dat"} << "e.dat";
    QTest::newRow("none") << "f.cfg" << QStringList{"f.dat.bak", "ff.dat"} << "f.dat";
    QTest::newRow("no extension") << "g" << QStringList{"g.dat"} << "g.dat";
}

void TestComtradeData::findsDataFile()
{
    QFETCH(QString, config);
    QFETCH(QStringList, present);
    QFETCH(QString, expected);
    // A fresh folder for each row keeps names from earlier rows out of the search, which matters
    // as it looks for matches regardless of case.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    const QString sub = dir.filePath("sub");
    for (const QString& name : present) {
        QFile file(sub + "/" + name);
        // The files stay empty, since the search goes by name alone.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(ComtradeRecording::dataFilePath(sub + "/" + config), sub + "/" + expected);
}

// Files of several 4-MB stretches, read once whole and once a stretch at a time: the same
// checks, messages, counts, times and values, whatever row or record a stretch ends in.
void TestComtradeData::streamedOpenReadsAsTheWholeFile_data()
{
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<QByteArray>("dat");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("samples");

    // At close to 70 bytes a row, 200000 rows make well over 10 MB, enough for several stretches.
    // A smaller count could fit into one, which the check on parts in the test would report.
    const int rows = 200000;
    const auto asciiRows = [](int count, const QByteArray& lineEnd, int damagedRow = -1) {
        QByteArray text;
        for (int r = 1; r <= count; ++r) {
            // Every 997th row has a missing value in channel b, 200 in all, so gaps are spread
            // over the stretches. The other values of b are negative and cannot be mistaken for
            // the marker.
            const QByteArray b = r % 997 == 0 ? QByteArray("99999") : QByteArray::number(-r);
            text += QByteArray::number(r) + "," + QByteArray::number(1000 * r) + "," + QByteArray::number(r % 3000) + ","
                + (r == damagedRow ? QByteArray("x7") : b) + "," + QByteArray::number(1000 - r)
                + ",0,1,0,1,0,1,0,1,0,1,0,1,0,1,0,1,0" + lineEnd;
        }
        return text;
    };
    const int ok = int(ComtradeRecording::Status::Ok);
    QTest::newRow("ASCII, CR LF") << config("ASCII", rows) << asciiRows(rows, "\r\n") << ok << QString() << rows;
    QTest::newRow("ASCII, LF, no last line end") << config("ASCII", rows) << asciiRows(rows, "\n").chopped(1) << ok
                                                 << QString() << rows;
    QTest::newRow("ASCII, fewer stated") << config("ASCII", 120000) << asciiRows(rows, "\n") << ok << QString() << 120000;
    QTest::newRow("ASCII timed by stamps") << config("ASCII", rows, "0\n0," + QByteArray::number(rows) + "\n")
                                           << asciiRows(rows, "\n") << ok << QString() << rows;
    // The bad row lies far behind the first 4 MB, so its line number comes out right only if the
    // count of lines carries on from one stretch to the next.
    QTest::newRow("ASCII damaged in a later stretch") << config("ASCII", rows) << asciiRows(rows, "\r\n", 150000)
        << int(ComtradeRecording::Status::DataDamaged) << "data line 150000, field 4: \"x7\" is not a number" << 0;
    const int records = 300000;
    // 300000 records of 18 bytes are 5.4 MB. Neither 18 nor the 24 of FLOAT32 divides 4 MB evenly,
    // so records do not line up with the stretches. The 5 bytes cut off cost the last record.
    QTest::newRow("BINARY, a record cut short") << config("BINARY", records) << binaryRecords("BINARY", records).chopped(5)
                                                << ok << QString() << records - 1;
    QTest::newRow("FLOAT32") << config("FLOAT32", records) << binaryRecords("FLOAT32", records) << ok << QString() << records;
    // Single-file recordings: the data section is read from where it begins, a binary one as
    // long as its stated byte count.
    QTest::newRow("single file, BINARY section")
        << "--- file type: CFG ---\r\n" + config("BINARY", records) + "--- file type: DAT BINARY: "
            + QByteArray::number(18 * (records - 2)) + " ---\r\n" + binaryRecords("BINARY", records)
        << QByteArray() << ok << QString() << records - 2;
    QTest::newRow("single file, ASCII section")
        << "--- file type: CFG ---\n" + config("ASCII", rows) + "--- file type: DAT ASCII ---\n" + asciiRows(rows, "\n")
        << QByteArray() << ok << QString() << rows;
}

void TestComtradeData::streamedOpenReadsAsTheWholeFile()
{
    QFETCH(QByteArray, cfg);
    QFETCH(QByteArray, dat);
    QFETCH(int, status);
    QFETCH(QString, detail);
    QFETCH(int, samples);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    // An empty dat column marks a single-file recording, whose data is already in cfg. The reading
    // goes by the .cff ending.
    const bool single = dat.isEmpty();
    const QString cfgPath = writeFile(mDir.filePath(name + (single ? ".cff" : ".cfg")), cfg);
    if (!single)
        writeFile(mDir.filePath(name + ".dat"), dat);

    // Opens the same file in both ways. The whole read serves as the reference for warnings, times
    // and values, while the status, detail and count are also held against the table.
    ComtradeRecording whole;
    QStringList wholeWarnings;
    {
        WarningCapture warnings;
        QCOMPARE(int(whole.open(cfgPath)), status);
        wholeWarnings = warnings.warnings();
    }
    ComtradeRecording streamed;
    {
        WarningCapture warnings;
        QCOMPARE(int(streamed.openStreamed(cfgPath)), status);
        QCOMPARE(warnings.warnings(), wholeWarnings);
    }
    QCOMPARE(streamed.detail(), detail);
    QCOMPARE(streamed.data().sampleCount(), samples);
    // A damaged file has been compared as far as it goes: status, warnings, detail and the count
    // of 0. There are no values to go on with.
    if (status != int(ComtradeRecording::Status::Ok))
        return;
    QCOMPARE(whole.data().sampleCount(), samples);
    QVERIFY(streamed.timeAxis().times() == whole.timeAxis().times());
    QCOMPARE(streamed.timeAxis().duration(), whole.timeAxis().duration());

    std::vector<Values> expected(3);
    std::vector<Values> read(3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(whole.data().scaledValues(i, &expected[size_t(i)]));
        QCOMPARE(streamed.data().missingCount(i), whole.data().missingCount(i));
    }
    int parts = 0;
    // Parts arrive in order and without gaps, each starting at the number of samples collected so
    // far. A failed check returns from the lambda alone, so the test is marked as failed but the
    // remaining parts are still visited.
    QVERIFY(streamed.forEachPart([&](const ComtradeData& part, qint64 first) {
        QCOMPARE(first, qint64(read[0].size()));
        Values rows(size_t(part.sampleCount()) * 3);
        QVERIFY(part.scaledRows(0, part.sampleCount(), rows.data()));
        // Rows hold the three channels of a sample side by side: index 7 is channel 1 of sample 2
        // within the part.
        for (size_t k = 0; k < rows.size(); ++k)
            read[k % 3].push_back(rows[k]);
        ++parts;
    }));
    // Guards the test itself: with a single part, nothing about the seams between stretches would
    // have been tried.
    QVERIFY2(parts > 1, "the file must span several stretches");
    for (size_t i = 0; i < 3; ++i) {
        QCOMPARE(read[i].size(), expected[i].size());
        // NaN where missing on both sides: compared by their bits.
        QVERIFY(std::memcmp(read[i].data(), expected[i].data(), expected[i].size() * sizeof(double)) == 0);
    }
    // A summary holds no samples to hand out.
    Values none;
    QVERIFY(!streamed.data().scaledValues(0, &none));
}

void TestComtradeData::openChecksRecording_data()
{
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<QByteArray>("dat");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("timeSource");

    const int ok = int(ComtradeRecording::Status::Ok);
    const int rates = int(ComtradeTimeAxis::Source::Rates);
    const int stamps = int(ComtradeTimeAxis::Source::Timestamps);
    const int none = int(ComtradeTimeAxis::Source::None);
    const QByteArray ascii = "1,0,1,2,3\n2,1,4,5,6\n";
    QTest::newRow("ASCII") << config("ASCII", 2) << ascii << ok << QString() << rates;
    for (const char* format : {"BINARY", "BINARY32", "FLOAT32"})
        QTest::newRow(format) << config(format, 5) << binaryRecords(format, 5) << ok << QString() << rates;
    // A dat of "-" tells the test to write no data file. The configuration is still read, but no
    // time axis is made.
    QTest::newRow("no data file") << config("ASCII", 2) << QByteArray("-")
        << int(ComtradeRecording::Status::DataNotFound) << "No such file or directory" << none;
    QTest::newRow("two rates") << config("ASCII", 2, "2\n1000,1\n2000,2\n") << ascii << ok << QString() << rates;
    QTest::newRow("timed by stamps") << config("ASCII", 2, "0\n0,2\n") << ascii << ok << QString() << stamps;
    // Rates that are zero, negative or not finite are passed over, and the stamps 0 and 1 of the
    // two rows time the samples instead.
    for (const char* rate : {"0", "-1000", "nan", "inf"}) {
        QTest::newRow(qPrintable(QStringLiteral("rate %1, usable stamps").arg(rate)))
            << config("ASCII", 2, "1\n" + QByteArray(rate) + ",2\n") << ascii << ok << QString() << stamps;
    }
    // Both stamps are 7, so the fallback fails too. The detail then names both reasons, the
    // missing rate and the stamp that does not advance.
    QTest::newRow("rate 0, stamps that stand still") << config("ASCII", 2, "1\n0,2\n")
        << QByteArray("1,7,1,2,3\n2,7,4,5,6\n") << int(ComtradeRecording::Status::InvalidRate)
        << "no sample rate, and the time stamp of sample 2 does not come after the one before" << none;
    QTest::newRow("BINARY with fewer records") << config("BINARY", 5) << binaryRecords("BINARY", 5).chopped(1)
        << ok << QString() << rates;
    QTest::newRow("BINARY shorter than one record") << config("BINARY", 5) << QByteArray(10, '\0')
        << int(ComtradeRecording::Status::DataDamaged) << "the data file holds no complete sample" << none;
    QTest::newRow("ASCII value no number") << config("ASCII", 2) << QByteArray("1,0,1,2,3\n2,1,4,five,6\n")
        << int(ComtradeRecording::Status::DataDamaged) << "data line 2, field 4: \"five\" is not a number" << none;
    QTest::newRow("configuration that does not parse") << QByteArray("x\n1,1A\n") << ascii
        << int(ComtradeRecording::Status::ConfigInvalid) << "configuration line 2: Invalid config line: 1,1A" << none;
}

void TestComtradeData::openChecksRecording()
{
    QFETCH(QByteArray, cfg);
    QFETCH(QByteArray, dat);
    QFETCH(int, status);
    QFETCH(QString, detail);
    QFETCH(int, timeSource);

    // The comma is replaced as well as the space, so a tag such as "rate 0, usable stamps" becomes
    // a plain file name. The data file has to get the same stem to be found.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').replace(',', '_');
    const QString cfgPath = writeFile(mDir.filePath(name + ".cfg"), cfg);
    if (dat != "-")
        writeFile(mDir.filePath(name + ".dat"), dat);
    WarningCapture capture;
    ComtradeRecording recording;
    QCOMPARE(int(recording.open(cfgPath)), status);
    QCOMPARE(int(recording.status()), status);
    // Compared by containment, as a detail may carry more text such as a path. An empty
    // expectation is contained in everything, so the next line checks separately that both are
    // empty or neither is.
    QVERIFY2(recording.detail().contains(detail), qPrintable(recording.detail()));
    QCOMPARE(recording.detail().isEmpty(), detail.isEmpty());
    // The parsed configuration stays available when just the data fails; of the outcomes in this
    // table, only an invalid configuration leaves no record.
    QCOMPARE(recording.record() != nullptr, recording.status() != ComtradeRecording::Status::ConfigInvalid);
    QCOMPARE(int(recording.timeAxis().source()), timeSource);
    if (recording.status() == ComtradeRecording::Status::Ok) {
        QCOMPARE(recording.dataPath(), mDir.filePath(name + ".dat"));
        QVERIFY(recording.data().isUsable());
        // The time axis must cover exactly the samples read, also when the file held fewer than
        // stated.
        QCOMPARE(recording.timeAxis().sampleCount(), qint64(recording.data().sampleCount()));
    }
}

void TestComtradeData::opensTheConfigurationAlone_data()
{
    QTest::addColumn<QByteArray>("cfg"); // "-": no file
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail"); // "%1": the configuration's path
    QTest::addColumn<QString>("parseProblem");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<Values>("primaryFactors");

    const int ok = int(ComtradeRecording::Status::Ok);
    QTest::newRow("no data file beside it") << config("BINARY", 5) << ok << QString() << QString()
                                            << QStringList{"a", "b", "c"} << QStringList{"A", "A", "V"} << Values{1, 1, 1};
    // Primary = secondary × primary ratio / secondary ratio where the channel records secondary
    // values; a secondary ratio of 0 would make it infinite.
    const QByteArray ratios = "st,dev,1999\n4,4A,0D\n"
                              "1,Ia,A,,A,0.01,0,0,-32767,32767,600,1,S\n"
                              "2,Ub,B,,kV,0.5,0,0,-32767,32767,10,0.1,P\n"
                              "3,,,,V,1,0,0,-1,1\n"
                              "4,Ic,C,,A,1,0,0,-1,1,100,0,s\n"
                              "50\n1\n1000,2\n01/01/2024,00:00:00.000\n01/01/2024,00:00:00.000\nASCII\n1\n";
    // Ia is recorded in secondary values, so its factor is 600 / 1. Ub is marked P and keeps 1
    // although its ratio is 10 / 0.1. The third channel has no ratio fields, and Ic, with a
    // lower-case s, falls back to 1 because of its secondary ratio of 0.
    QTest::newRow("ratios") << ratios << ok << QString() << QString() << QStringList{"Ia", "Ub", "", "Ic"}
                            << QStringList{"A", "kV", "V", "A"} << Values{600, 1, 1, 1};
    QTest::newRow("does not parse") << QByteArray("x\n1,1A\n") << int(ComtradeRecording::Status::ConfigInvalid)
                                    << "configuration line 2: Invalid config line: 1,1A"
                                    << "line 2: Invalid config line: 1,1A" << QStringList() << QStringList() << Values();
    QTest::newRow("missing") << QByteArray("-") << int(ComtradeRecording::Status::ConfigNotFound)
                             << "%1: No such file or directory" << QString() << QStringList() << QStringList() << Values();
}

// The dialog's reading: the configuration's channels without its data, checked as open checks it.
void TestComtradeData::opensTheConfigurationAlone()
{
    QFETCH(QByteArray, cfg);
    QFETCH(int, status);
    QFETCH(QString, detail);
    QFETCH(QString, parseProblem);
    QFETCH(QStringList, names);
    QFETCH(QStringList, units);
    QFETCH(Values, primaryFactors);

    // The "-alone" suffix keeps these configurations apart from those of the other tests and
    // leaves them without a data file beside them, which the reopening at the end depends on.
    const QString path = mDir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + "-alone.cfg");
    if (cfg != "-")
        writeFile(path, cfg);
    WarningCapture capture;
    ComtradeRecording recording;
    QCOMPARE(int(recording.openConfiguration(path)), status);
    const ComtradeRecording::Outcome outcome = recording.outcome();
    QCOMPARE(int(outcome.status), status);
    // The path is known only at run time, hence the placeholder. It is filled in just where it
    // occurs, because QString::arg logs a warning for a text without one.
    QCOMPARE(outcome.detail, detail.contains("%1") ? detail.arg(path) : detail);
    QCOMPARE(outcome.ok(), status == int(ComtradeRecording::Status::Ok));
    QCOMPARE(recording.parseProblem(), parseProblem);
    const std::vector<ComtradeRecording::Channel> channels = recording.analogChannels();
    QCOMPARE(int(channels.size()), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(channels[size_t(i)].name, names[i]);
        QCOMPARE(channels[size_t(i)].unit, units[i]);
        QCOMPARE(channels[size_t(i)].primaryFactor, primaryFactors[size_t(i)]);
        // Found by the exact name only; an empty name chooses nothing, even a channel without one.
        QCOMPARE(recording.channelPosition(names[i]), names[i].isEmpty() ? -1 : i);
        // Switches the case of the name, "Ia" to "IA" for instance, and expects no match. A name
        // already in upper case is lowered instead, so that the text really changes.
        if (!names[i].isEmpty())
            QCOMPARE(recording.channelPosition(names[i].toUpper() == names[i] ? names[i].toLower() : names[i].toUpper()), -1);
    }
    QCOMPARE(recording.channelPosition(QString()), -1);
    // Nothing of the data was read.
    QCOMPARE(recording.sampleCount(), qint64(0));
    QVERIFY(recording.dataPath().isEmpty());
    QCOMPARE(recording.timeAxis().source(), ComtradeTimeAxis::Source::None);
    if (outcome.ok()) {
        // Opened whole, the missing data file is what fails.
        QCOMPARE(recording.open(path), ComtradeRecording::Status::DataNotFound);
        // The same object is reused: the failed opening changes its outcome, and reading the
        // configuration again brings back one equal to the first, with nothing left of the
        // failure.
        QVERIFY(recording.outcome() != outcome);
        QCOMPARE(recording.openConfiguration(path), ComtradeRecording::Status::Ok);
        QCOMPARE(recording.outcome(), outcome);
    }
}

void TestComtradeData::readsSingleFileRecordings_data()
{
    QTest::addColumn<QByteArray>("cff");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("samples");
    QTest::addColumn<Values>("a");

    // Samples 0 to 3 of channel a play as 1, 1.5, 2 and 2.5. The sections put between
    // configuration and data have to be skipped.
    const QByteArray binaryConfig = "--- file type: CFG ---\r\n" + config("BINARY", 4);
    const QByteArray sections = "--- file type: INF ---\r\n[Public]\r\n--- file type: HDR ---\r\nnotes\r\n";
    const QByteArray records = binaryRecords("BINARY", 4);
    const int ok = int(ComtradeRecording::Status::Ok);
    // 72 bytes are the four records of 18. The later row that states 36 cuts the same bytes down
    // to two.
    QTest::newRow("binary section") << binaryConfig + sections + "--- file type: DAT BINARY: 72 ---\r\n" + records
        << ok << 4 << Values{1, 1.5, 2, 2.5};
    // The stated byte count ends the section: what follows is no data.
    QTest::newRow("binary section, count ends it")
        << binaryConfig + "--- file type: DAT BINARY: 36 ---\r\n" + records << ok << 2 << Values{1, 1.5};
    // Without a stated count the data runs to the end of the file.
    QTest::newRow("binary section without a count") << binaryConfig + "--- file type: DAT BINARY ---\n" + records
        << ok << 4 << Values{1, 1.5, 2, 2.5};
    QTest::newRow("ASCII section") << "--- file type: CFG ---\n" + config("ASCII", 2)
            + "--- file type: DAT ASCII ---\n1,0,4,2,3\n2,1,6,5,6\n"
        << ok << 2 << Values{3, 4};
    QTest::newRow("no data section") << binaryConfig + sections << int(ComtradeRecording::Status::DataDamaged) << 0
                                     << Values();
}

void TestComtradeData::readsSingleFileRecordings()
{
    QFETCH(QByteArray, cff);
    QFETCH(int, status);
    QFETCH(int, samples);
    QFETCH(Values, a);

    const QString path = writeFile(mDir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".cff"), cff);
    WarningCapture capture;
    ComtradeRecording recording;
    QCOMPARE(int(recording.open(path)), status);
    // The one expected failure is a missing data section. A row that fails for another reason
    // would need a detail column.
    if (recording.status() != ComtradeRecording::Status::Ok) {
        QCOMPARE(recording.detail(), path + ": no data section");
        return;
    }
    QVERIFY(recording.record()->isCombined());
    // In a single-file recording the data path is the path of the file itself.
    QCOMPARE(recording.dataPath(), path);
    QCOMPARE(recording.data().sampleCount(), samples);
    QVERIFY2(same(values(recording.data(), 0), a), qPrintable(show(values(recording.data(), 0))));
}

void TestComtradeData::refusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("config"); // "FIFO", "zero", "folder", "sparse" or a configuration text
    QTest::addColumn<QString>("data");   // likewise for the data file
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("detail");

    const QString binary = QString::fromLatin1(config("BINARY", 5));
    const QString ascii = QString::fromLatin1(config("ASCII", 5));
    // Opening a FIFO without a writer can block, and /dev/zero has no end. A reader that took them
    // for ordinary files could hang the test instead of failing it, so the refusal has to come
    // from the kind of file.
    QTest::newRow("configuration FIFO") << "FIFO" << "-" << int(ComtradeRecording::Status::ConfigNotRegular)
        << "Файл конфигурации COMTRADE не является обычным файлом" << "is not a regular file";
    QTest::newRow("configuration /dev/zero") << "zero" << "-" << int(ComtradeRecording::Status::ConfigNotRegular)
        << "Файл конфигурации COMTRADE не является обычным файлом" << "is not a regular file";
    QTest::newRow("configuration folder") << "folder" << "-" << int(ComtradeRecording::Status::ConfigNotRegular)
        << "Файл конфигурации COMTRADE не является обычным файлом" << "is not a regular file";
    QTest::newRow("data FIFO") << binary << "FIFO" << int(ComtradeRecording::Status::DataNotRegular)
        << "Файл данных COMTRADE не является обычным файлом" << "is not a regular file";
    QTest::newRow("data /dev/zero") << binary << "zero" << int(ComtradeRecording::Status::DataNotRegular)
        << "Файл данных COMTRADE не является обычным файлом" << "is not a regular file";
    // The file is 2 GB of zero bytes without a line end. The limit on the length of a line ends
    // the reading long before the file does.
    QTest::newRow("sparse 2-GB configuration") << "sparse" << "-" << int(ComtradeRecording::Status::ConfigInvalid)
        << "Конфигурация COMTRADE не прочитана (line 1: Configuration line longer than 65536 bytes)"
        << "configuration line 1: Configuration line longer than 65536 bytes";
    // Only the bytes of the five stated samples are read of the 2 GB.
    QTest::newRow("sparse 2-GB BINARY data") << binary << "sparse" << int(ComtradeRecording::Status::Ok)
        << QString() << QString();
    // An ASCII file cannot be bounded by the stated samples, as its rows have no fixed length. The
    // zeros hold no comma and are refused as a line of one field.
    QTest::newRow("sparse 2-GB ASCII data") << ascii << "sparse" << int(ComtradeRecording::Status::DataDamaged)
        << "Файл данных COMTRADE поврежден" << "data line 1 has 1 fields; 3 analog channels need 5";
}

// 70 M records of 18 bytes, 1.26 GB (a sparse file: no byte of it is written or read): read
// whole, the samples past 1 GiB would be lost, so the reading is refused with the sizes, never
// cut; the configuration alone still reads.
void TestComtradeData::wholeReadRefusesWhatItCannotHold()
{
    // The limit of 1073741824 bytes would hold 59652323 records of 18 bytes, so the 70 million
    // stated and present lie clearly above it.
    const qint64 samples = 70000000;
    const QString cfgPath = writeFile(mDir.filePath("huge.cfg"), config("BINARY", int(samples)));
    QFile dat(mDir.filePath("huge.dat"));
    QVERIFY(dat.open(QIODevice::WriteOnly));
    // Growing an empty file by resize leaves a hole on file systems with sparse files, so the size
    // is there without the disk space.
    QVERIFY(dat.resize(samples * 18));
    dat.close();
    WarningCapture capture;
    ComtradeRecording recording;
    QCOMPARE(recording.open(cfgPath), ComtradeRecording::Status::TooLarge);
    QCOMPARE(recording.detail(), QStringLiteral("%1: 1260000000 bytes of samples, more than the 1073741824 a whole read takes")
                                     .arg(mDir.filePath("huge.dat")));
    QCOMPARE(ComtradeRecording::message(ComtradeRecording::Status::TooLarge, false),
             QStringLiteral("Файл данных COMTRADE слишком велик, чтобы прочитать его целиком"));
    // Reading the configuration does not depend on the size of the data, and the object can be
    // used again after the refusal.
    QCOMPARE(recording.openConfiguration(cfgPath), ComtradeRecording::Status::Ok);
}

void TestComtradeData::refusesWhatIsNoRegularFile()
{
#ifndef Q_OS_UNIX
    // The skip takes the place of the whole body, as mkfifo is not declared on other systems.
    QSKIP("FIFOs and /dev/zero are Unix files");
#else
    QFETCH(QString, config);
    QFETCH(QString, data);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, detail);

    // A folder of its own for each row, as the rows reuse the names rec.cfg and rec.dat for
    // different kinds of files.
    QTemporaryDir dir;
    // Creates what the table names: a FIFO, a link to /dev/zero, a folder, a 2-GB file of zeros,
    // or a file with the given text; "-" creates nothing. A failed QVERIFY leaves just this
    // lambda, so the test goes on to its own checks.
    const auto make = [&dir](const QString& name, const QString& kind) {
        const QString path = dir.filePath(name);
        if (kind == QLatin1String("FIFO"))
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(name));
        else if (kind == QLatin1String("sparse")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(qint64(2) << 30));
        } else if (kind != QLatin1String("-"))
            writeFile(path, kind.toLatin1());
    };
    make(QStringLiteral("rec.cfg"), config);
    make(QStringLiteral("rec.dat"), data);

    WarningCapture capture;
    ComtradeRecording recording;
    QCOMPARE(int(recording.open(dir.filePath(QStringLiteral("rec.cfg")))), status);
    QCOMPARE(recording.message(false), message);
    // The path stands in front of the detail, so the end of the text is compared.
    QVERIFY2(recording.detail().endsWith(detail), qPrintable(recording.detail()));
    // The limit that stopped the reading is named.
    if (recording.status() == ComtradeRecording::Status::Ok) {
        QCOMPARE(recording.data().sampleCount(), 5);
        // Five records of 18 bytes are the 90 bytes named. The warning is what tells a reader that
        // the rest of the 2 GB was left alone on purpose.
        QCOMPARE(capture.warnings(), QStringList{QStringLiteral("Data file %1 is longer than its 5 stated samples can take; reading stops at 90 bytes")
                                                     .arg(dir.filePath(QStringLiteral("rec.dat")))});
    }
#endif
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestComtradeData)
#include "tst_comtradedata.moc"
