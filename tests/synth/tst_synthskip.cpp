// Skipping samples leaves a synthesizer exactly where drawing them would: the samples after a
// skip are bit for bit those after drawing, at rest, along ramps and across their ends; where
// that cannot be exact it refuses and changes nothing.

#include "synth/sinetable.h"
#include "synth/synth.h"

#include <QtTest>

#include <vector>

namespace {

// Three settings in a row, as the steps of a test set them up: the first at once, the second
// and third along ramps of `ramp` samples (0: at once).
struct Setting {
    double amplitude;
    double phase;
    double frequency;
    std::vector<HarmonicLevel> harmonics;
};

Synth preparedSynth(const std::vector<Setting>& settings, qint32 ramp, bool differentiate, bool invert,
                    std::size_t drawnBetween)
{
    Synth synth;
    synth.allocateVoices(11);
    std::vector<double> drawn(drawnBetween);
    for (std::size_t i = 0; i < settings.size(); ++i) {
        const Setting& s = settings[i];
        synth.set(s.amplitude, s.phase, s.frequency, i == 0 ? 0 : ramp, differentiate, invert, s.harmonics);
        if (i + 1 < settings.size())
            synth.render(drawn.data(), drawn.size());
    }
    return synth;
}

bool sameState(const Synth& a, const Synth& b)
{
    const auto sameLerper = [](const Lerper& x, const Lerper& y) {
        return x.value == y.value && x.running == y.running && (!x.running || x.counter == y.counter);
    };
    if (!sameLerper(a.frequencyRamp, b.frequencyRamp) || !sameLerper(a.phaseRamp, b.phaseRamp)
        || a.voices.size() != b.voices.size())
        return false;
    for (std::size_t i = 0; i < a.voices.size(); ++i) {
        const Voice& x = a.voices[i];
        const Voice& y = b.voices[i];
        if (x.harmonic != y.harmonic || x.position != y.position || x.phaseOffset != y.phaseOffset
            || !sameLerper(x.amplitudeRamp, y.amplitudeRamp))
            return false;
    }
    return true;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Setting>)

class TestSynthSkip : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { buildSineTable(); }
    void skipEqualsDrawing_data();
    void skipEqualsDrawing();
    void refusesWhereItCannotBeExact_data();
    void refusesWhereItCannotBeExact();
};

void TestSynthSkip::skipEqualsDrawing_data()
{
    QTest::addColumn<std::vector<Setting>>("settings");
    QTest::addColumn<int>("ramp");
    QTest::addColumn<bool>("differentiate");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<int>("skipped");

    const std::vector<Setting> harmonicsComeAndGo = {
        {1.0, 0.0, 50.0, {{3, 0.2}, {5, 0.1}}},
        {2.0, -60.0, 50.0, {{2, 0.3}, {5, 0.05}}},
        {0.5, 150.0, 50.0, {{7, 0.1}}},
    };
    const std::vector<Setting> sixtyHertz = {{1.0, 10.0, 60.0, {}}, {3.0, 20.0, 60.0, {{3, 1.0}}}, {0.2, 30.0, 60.0, {}}};
    QTest::newRow("at rest") << harmonicsComeAndGo << 0 << false << false << 1234567;
    QTest::newRow("at rest, differentiated and inverted") << sixtyHertz << 0 << true << true << 48000 * 7 + 13;
    QTest::newRow("inside a ramp") << harmonicsComeAndGo << 96000 << false << false << 5000;
    QTest::newRow("to the ramp's last sample") << harmonicsComeAndGo << 96000 << false << false << 95999;
    QTest::newRow("across the ramp's end") << sixtyHertz << 4800 << true << false << 100000;
    QTest::newRow("one sample of a ramp") << sixtyHertz << 4800 << false << true << 1;
    QTest::newRow("ramp of one sample") << harmonicsComeAndGo << 1 << false << false << 3;
}

void TestSynthSkip::skipEqualsDrawing()
{
    QFETCH(std::vector<Setting>, settings);
    QFETCH(int, ramp);
    QFETCH(bool, differentiate);
    QFETCH(bool, invert);
    QFETCH(int, skipped);

    Synth drawn = preparedSynth(settings, ramp, differentiate, invert, 777);
    Synth skipping = drawn;
    std::vector<double> samples(static_cast<std::size_t>(skipped));
    drawn.render(samples.data(), samples.size());
    QVERIFY(skipping.skip(quint64(skipped)));
    QVERIFY(sameState(drawn, skipping));
    std::vector<double> after(5000);
    std::vector<double> afterSkip(5000);
    drawn.render(after.data(), after.size());
    skipping.render(afterSkip.data(), afterSkip.size());
    QCOMPARE(afterSkip, after);
}

void TestSynthSkip::refusesWhereItCannotBeExact_data()
{
    QTest::addColumn<std::vector<Setting>>("settings");
    QTest::addColumn<int>("ramp");
    // A frequency that is no whole number of hertz, or a harmonic whose step is not whole.
    QTest::newRow("49.9 Hz") << std::vector<Setting>{{1.0, 0.0, 49.9, {}}} << 0;
    QTest::newRow("50.5 Hz, third harmonic") << std::vector<Setting>{{1.0, 0.0, 50.5, {{3, 0.1}}}} << 0;
    // The frequency ramping from 50 to 60 Hz.
    QTest::newRow("frequency ramp") << std::vector<Setting>{{1.0, 0.0, 50.0, {}}, {1.0, 0.0, 60.0, {}}} << 48000;
}

void TestSynthSkip::refusesWhereItCannotBeExact()
{
    QFETCH(std::vector<Setting>, settings);
    QFETCH(int, ramp);
    Synth synth = preparedSynth(settings, ramp, false, false, 100);
    const Synth before = synth;
    QVERIFY(!synth.skip(1000));
    QVERIFY(sameState(synth, before));
}

QTEST_APPLESS_MAIN(TestSynthSkip)
#include "tst_synthskip.moc"
