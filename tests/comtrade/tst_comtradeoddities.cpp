// Odd recordings said plainly: the rates, scales and times that the reader copes with but an
// engineer should hear of, worked out from small configurations and time stamps written here.

#include "comtrade/comtradeoddities.h"
#include "comtrade/comtradetimeaxis.h"
#include "tests/comtrade/comtradetesting.h"
#include "tests/comtrade/warningcapture.h"

#include <QtTest>

namespace {

// One analog channel IA (multiplier as given), one digital; `rates` are the lines after nrates.
QByteArray configuration(const QByteArray& lineFrequency, const QByteArray& nrates, const QByteArray& rates,
                         const QByteArray& multiplier = "0.5")
{
    // The rate lines come joined by line feeds with none at the end, since one is added here. The
    // digit that starts the third line is the channel number that messages quote. The number of
    // rate lines is passed apart from the lines themselves and nothing here compares the two, so a
    // caller must keep them in step.
    return "st,rec,1999\n2,1A,1D\n1,IA,A,,A," + multiplier + ",0,0,-32768,32767,1,1,P\n1,Trip,,,0\n" + lineFrequency
        + "\n" + nrates + "\n" + rates + "\n01/02/2020,10:20:30.000\n01/02/2020,10:20:30.000\nASCII\n1\n";
}

// Turning the oddities into their texts lets one comparison check their number, their order and
// their wording. An empty list therefore stands for a recording with nothing to report.
QStringList texts(const std::vector<ComtradeOddity>& oddities)
{
    QStringList list;
    for (const ComtradeOddity& oddity : oddities)
        list << ComtradeOddities::text(oddity);
    return list;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<double>)

class TestComtradeOddities : public QObject {
    Q_OBJECT
private slots:
    // QTest runs each slot once for every row of the slot that has the same name plus _data, so
    // the two names must change together.
    void ofConfiguration_data();
    void ofConfiguration();
    void ofTimeStamps_data();
    void ofTimeStamps();
    void stampsAgainstTheRates_data();
    void stampsAgainstTheRates();
    void russianMessages();
};

// A part is too slow when its rate divided by the line frequency is below 10. The first row has
// 1000 / 50 = 20 samples a cycle and stays silent. A rate line gives the number of its last
// sample, so "1000,10" followed by "200,30" makes the second part samples 11-30.
void TestComtradeOddities::ofConfiguration_data()
{
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<QStringList>("expected");

    const QString fallBack = QStringLiteral("Sample rate %1 (rate line 1) is no usable rate; the samples are timed by their time stamps");
    QTest::newRow("1000 Hz at 50 Hz") << configuration("50", "1", "1000,10") << QStringList();
    // Time stamps time the samples here too, but a rate count of 0 declares that, so no message is
    // due, unlike the unusable rates below.
    QTest::newRow("no rate, stamps as the standard says") << configuration("50", "0", "0,10") << QStringList();
    QTest::newRow("rate NaN") << configuration("50", "1", "nan,10") << QStringList{fallBack.arg("nan")};
    QTest::newRow("rate infinite") << configuration("50", "1", "inf,10") << QStringList{fallBack.arg("inf")};
    QTest::newRow("rate negative") << configuration("50", "1", "-1000,10") << QStringList{fallBack.arg("-1000")};
    // The rate is a usable one, so the channel's message must stand alone.
    QTest::newRow("multiplier NaN") << configuration("50", "1", "1000,10", "nan")
        << QStringList{"Channel 1 (IA): the multiplier or offset is not a number; every value is missing and it plays 0"};
    // Recorders keep the slow part after the waveform as RMS values: 200 Hz is 4 a cycle.
    QTest::newRow("1000 Hz, then 200 Hz of magnitudes") << configuration("50", "2", "1000,10\n200,30")
        << QStringList{"Samples 11-30 at 200 Hz are too slow for a waveform (fewer than 10 a cycle); likely magnitudes such as RMS values"};
    // Ten samples a cycle carry the waveform; one hertz less does not.
    QTest::newRow("500 Hz at 50 Hz: 10 a cycle") << configuration("50", "1", "500,10") << QStringList();
    // 499 / 50 = 9.98 samples a cycle, just under the limit of 10.
    QTest::newRow("499 Hz at 50 Hz") << configuration("50", "1", "499,10")
        << QStringList{"Samples 1-10 at 499 Hz are too slow for a waveform (fewer than 10 a cycle); likely magnitudes such as RMS values"};
    // The line frequency decides: 550 / 60 is about 9.2 samples a cycle, while the same rate at 50
    // Hz gives 11.
    QTest::newRow("550 Hz at 60 Hz") << configuration("60", "1", "550,10")
        << QStringList{"Samples 1-10 at 550 Hz are too slow for a waveform (fewer than 10 a cycle); likely magnitudes such as RMS values"};
    // No line frequency: 50 Hz is assumed.
    QTest::newRow("550 Hz, line frequency 0") << configuration("0", "1", "550,10") << QStringList();
}

void TestComtradeOddities::ofConfiguration()
{
    QFETCH(QByteArray, cfg);
    QFETCH(QStringList, expected);
    WarningCapture capture;
    const std::unique_ptr<ComtradeRecord> record = parseText(cfg);
    // QVERIFY leaves the function on failure, so a configuration that does not parse ends the row
    // before the null pointer is dereferenced below.
    QVERIFY(record);
    QCOMPARE(texts(ComtradeOddities::ofConfiguration(*record)), expected);
}

// A gap is a step longer than four usual intervals. Its message names the first sample after the
// gap but the time of the sample before it: with 3000 followed by 8000 the step is 0.005 s, before
// sample 5 at 0.003 s.
void TestComtradeOddities::ofTimeStamps_data()
{
    QTest::addColumn<std::vector<double>>("stamps"); // microseconds
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("even, 1 kHz") << std::vector<double>{0, 1000, 2000, 3000, 4000, 5000} << QStringList();
    // Four usual intervals are no gap yet; five are.
    QTest::newRow("a step of 4 intervals") << std::vector<double>{0, 1000, 2000, 3000, 7000, 8000, 9000} << QStringList();
    QTest::newRow("a step of 5 intervals") << std::vector<double>{0, 1000, 2000, 3000, 8000, 9000, 10000}
        << QStringList{"Time stamps leave 1 gap(s) longer than 4 usual intervals of 0.001 s; the longest, 0.005 s, "
                       "before sample 5 at 0.003 s"};
    // The usual interval must not be the mean. The eight steps average 21000 / 8 = 2625
    // microseconds, and four times that is 10500, which even the step of 10000 does not exceed.
    // The expected 0.001 s is the step that occurs most.
    QTest::newRow("two gaps, the second longer")
        << std::vector<double>{0, 1000, 6000, 7000, 8000, 9000, 19000, 20000, 21000}
        << QStringList{"Time stamps leave 2 gap(s) longer than 4 usual intervals of 0.001 s; the longest, 0.01 s, "
                       "before sample 7 at 0.009 s"};
    // Even steps of 5000 microseconds leave no gap, but they mean 200 Hz, which is 4 samples a
    // cycle at 50 Hz.
    QTest::newRow("200 Hz by the stamps") << std::vector<double>{0, 5000, 10000, 15000, 20000}
        << QStringList{"Samples 1-5 at 200 Hz are too slow for a waveform (fewer than 10 a cycle); likely magnitudes such as RMS values"};
}

void TestComtradeOddities::ofTimeStamps()
{
    QFETCH(std::vector<double>, stamps);
    QFETCH(QStringList, expected);
    // The record's stated 10 samples need not match the stamps: the sample numbers expected in the
    // messages follow the axis, as in "Samples 1-5" for five stamps.
    const std::unique_ptr<ComtradeRecord> record = parseText(configuration("50", "0", "0,10"));
    QVERIFY(record);
    QString error;
    // With a factor of 1.0 the stamps count as microseconds, so 1000 becomes the 0.001 s that the
    // messages show.
    const ComtradeTimeAxis axis = ComtradeTimeAxis::fromTimestamps(stamps, 1.0, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(texts(ComtradeOddities::ofTimeAxis(axis, *record)), expected);
}

// Here the interval to compare with comes from the rate in force, not from the stamps. The row
// with a 200 Hz part expects no message about slowness, although 4 samples a cycle are too few:
// for samples timed by rates, that message comes from ofConfiguration.
void TestComtradeOddities::stampsAgainstTheRates_data()
{
    QTest::addColumn<QByteArray>("rates");
    QTest::addColumn<std::vector<double>>("stamps"); // microseconds; none: a recording read a stretch at a time
    QTest::addColumn<QStringList>("expected");

    const QByteArray oneRate = "1000,7";
    QTest::newRow("no stamps") << oneRate << std::vector<double>() << QStringList();
    QTest::newRow("stamps as the rate gives them") << oneRate << std::vector<double>{0, 1000, 2000, 3000, 4000, 5000, 6000}
                                                   << QStringList();
    // Many recorders write zeros where the rates time the samples.
    QTest::newRow("stamps all 0") << oneRate << std::vector<double>(7, 0.0) << QStringList();
    QTest::newRow("a step of 4 intervals") << oneRate << std::vector<double>{0, 1000, 2000, 3000, 7000, 8000, 9000}
                                           << QStringList();
    QTest::newRow("a step of 5 intervals") << oneRate << std::vector<double>{0, 1000, 2000, 3000, 8000, 9000, 10000}
        << QStringList{"Time stamps leave 1 gap(s) longer than 4 intervals of the sample rate; the longest, 0.005 s where "
                       "the rate gives 0.001 s, before sample 5 at 0.003 s; the rates time the samples, so the gaps are not played"};
    // The first sample of the 200-Hz part comes 1 ms after the last at 1000 Hz, the next ones
    // 5 ms apart: steps of their own rate, no gap.
    QTest::newRow("a slower part's steps") << QByteArray("1000,3\n200,6")
                                           << std::vector<double>{0, 1000, 2000, 3000, 8000, 13000} << QStringList();
}

// Samples timed by the rates lie where the rates put them; their stamps tell of a pause the
// rates do not play.
void TestComtradeOddities::stampsAgainstTheRates()
{
    QFETCH(QByteArray, rates);
    QFETCH(std::vector<double>, stamps);
    QFETCH(QStringList, expected);
    // The number of rate lines is one more than the line feeds between them: "1000,3" and "200,6"
    // joined by one feed give 2.
    const std::unique_ptr<ComtradeRecord> record =
        parseText(configuration("50", QByteArray::number(rates.count('\n') + 1), rates));
    QVERIFY(record);
    QString error;
    const ComtradeTimeAxis axis = ComtradeTimeAxis::fromRates(*record, record->statedSampleCount(), &error);
    QVERIFY(error.isEmpty());
    // Makes sure that the rates really time the samples; on an axis built from stamps the
    // comparison below would test another case.
    QCOMPARE(axis.source(), ComtradeTimeAxis::Source::Rates);
    QCOMPARE(texts(ComtradeOddities::ofTimeAxis(axis, *record, stamps)), expected);
}

void TestComtradeOddities::russianMessages()
{
    WarningCapture capture;
    // Two faults in one configuration fix the order of the messages, rate first and channel
    // second. The 200 Hz part adds no message about slowness, because the unusable first rate
    // leaves the timing to the stamps.
    const std::unique_ptr<ComtradeRecord> record =
        parseText(configuration("50", "2", "-1000,10\n200,30", "nan"));
    QVERIFY(record);
    QStringList messages;
    for (const ComtradeOddity& oddity : ComtradeOddities::ofConfiguration(*record))
        messages << ComtradeOddities::message(oddity);
    QCOMPARE(messages, (QStringList{
        QStringLiteral("Частота дискретизации -1000 (строка частот 1) непригодна: отсчёты идут по меткам времени"),
        QStringLiteral("Канал 1 «IA»: множитель или смещение не число, все значения отсутствуют, канал выдаёт 0")}));

    QString error;
    // The step from 3000 to 8500 is 5.5 usual intervals, hence the 0.0055 s in the message.
    const ComtradeTimeAxis axis =
        ComtradeTimeAxis::fromTimestamps({0, 1000, 2000, 3000, 8500, 9500, 10500}, 1.0, &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(ComtradeOddities::message(ComtradeOddities::ofTimeAxis(axis, *record).at(0)),
             QStringLiteral("Пропуски в метках времени: 1, самый длинный 0.0055 с перед отсчётом 5 (0.003 с от начала)"));
}

QTEST_GUILESS_MAIN(TestComtradeOddities)
#include "tst_comtradeoddities.moc"
