// The contact's lane of a manual test's waveform after a run, made as the window makes it
// (WaveformPreviewer::showManual of the test): each record spans from its time in its step to
// the next record or to where its step stopped playing, the steps lying where they played.

#include "preview/waveformpreviewer.h"

#include <QtTest>

#include <vector>

namespace {

using Spans = std::vector<ContactSpan>;

// Times are sample counts at 48 kHz, so the expected spans are exact sums.
double at(int samples)
{
    return samples / 48000.0;
}

float recordTime(int samples)
{
    return float(samples / 48000.0);
}

ManualStep step(float seconds, int amperes, std::vector<BlockState> records)
{
    ManualStep s;
    s.timeout = seconds;
    s.currentARms = amperes;
    for (const BlockState& record : records)
        s.addBlockState(record);
    return s;
}

// Load for 0.5 s; a fault marked to end on the trip (limit 2 s) that tripped after 4944 samples
// and played 11520; a dead time of 0.3 s in which the contact resets after 1632 samples.
Test endedOnContact()
{
    Test test(QByteArray("АПВ"));
    test.addStep(step(0.5f, 400, {{0.0f, false}}));
    ManualStep fault = step(2.0f, 2400, {{0.0f, false}, {recordTime(4944), true}});
    fault.expectedChange = ExpectedChange::Trip;
    fault.endOnContact = true;
    fault.playedDuration = at(11520);
    test.addStep(fault);
    test.addStep(step(0.3f, 0, {{0.0f, true}, {recordTime(1632), false}}));
    return test;
}

// A second of fault, then 5 s without current that a stop ended after 57600 samples (1.2 s),
// and a step the run never reached.
Test stopped(bool playedLengthKept)
{
    Test test(QByteArray("Стоп"));
    test.addStep(step(1.0f, 2000, {{0.0f, false}, {recordTime(4944), true}}));
    ManualStep cut = step(5.0f, 0, {{0.0f, true}, {recordTime(1632), false}});
    if (playedLengthKept)
        cut.playedDuration = at(57600);
    test.addStep(cut);
    test.addStep(step(1.0f, 2000, {}));
    test.markInterrupted(1);
    return test;
}

} // namespace

Q_DECLARE_METATYPE(Test)
Q_DECLARE_METATYPE(Spans)
Q_DECLARE_METATYPE(std::vector<double>)

class TestContactTrace : public QObject {
    Q_OBJECT

private slots:
    void spansLieWhereTheStepsPlayed_data();
    void spansLieWhereTheStepsPlayed();
};

void TestContactTrace::spansLieWhereTheStepsPlayed_data()
{
    QTest::addColumn<Test>("test");
    QTest::addColumn<Spans>("spans");
    QTest::addColumn<double>("duration");
    QTest::addColumn<std::vector<double>>("stepStarts");

    // The fault gives way after its 11520 samples, not its 2 s: the dead time starts at
    // 24000 + 11520.
    QTest::newRow("a step that ended on the contact")
        << endedOnContact()
        << Spans{{0.0, at(24000), false},
                 {at(24000), at(24000 + 4944), false},
                 {at(24000 + 4944), at(35520), true},
                 {at(35520), at(35520 + 1632), true},
                 {at(35520 + 1632), at(35520 + 14400), false}}
        << at(35520 + 14400) << std::vector<double>{0.0, at(24000), at(35520)};
    // The waveform still shows the whole test; the contact ends where playing stopped.
    QTest::newRow("a stopped run")
        << stopped(true)
        << Spans{{0.0, at(4944), false}, {at(4944), at(48000), true}, {at(48000), at(48000 + 1632), true},
                 {at(48000 + 1632), at(48000 + 57600), false}}
        << at(48000 + 240000 + 48000) << std::vector<double>{0.0, at(48000), at(288000)};
    // A stop kept before its played length was: all that is known is its last record.
    QTest::newRow("a stopped run without its played length")
        << stopped(false)
        << Spans{{0.0, at(4944), false}, {at(4944), at(48000), true}, {at(48000), at(48000 + 1632), true},
                 {at(48000 + 1632), at(48000 + 1633), false}}
        << at(48000 + 240000 + 48000) << std::vector<double>{0.0, at(48000), at(288000)};
}

void TestContactTrace::spansLieWhereTheStepsPlayed()
{
    QFETCH(Test, test);
    QFETCH(Spans, spans);
    QFETCH(double, duration);
    QFETCH(std::vector<double>, stepStarts);
    WaveformPreviewer previewer;
    previewer.showManual(test);
    previewer.waitForDone();
    const WaveformPlot& plot = previewer.plot();
    QCOMPARE(plot.duration(), duration);
    std::vector<double> starts;
    for (const WaveformPlot::StepMark& mark : plot.stepMarks())
        starts.push_back(mark.time);
    QCOMPARE(starts, stepStarts);
    const Spans& drawn = plot.contact();
    QCOMPARE(drawn.size(), spans.size());
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const QString where = QStringLiteral("span %1: %2 … %3 s, %4").arg(k).arg(drawn[k].from, 0, 'g', 10)
                                  .arg(drawn[k].to, 0, 'g', 10).arg(drawn[k].tripped);
        // A record's time is a 32-bit float: within a hundredth of a sample.
        QVERIFY2(std::fabs(drawn[k].from - spans[k].from) < 2e-7 && std::fabs(drawn[k].to - spans[k].to) < 2e-7
                     && drawn[k].tripped == spans[k].tripped,
                 qPrintable(where));
    }
}

QTEST_GUILESS_MAIN(TestContactTrace)
#include "tst_contacttrace.moc"
