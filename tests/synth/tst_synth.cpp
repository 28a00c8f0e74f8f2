#include "synth/lerper.h"
#include "synth/sinetable.h"
#include "synth/synth.h"

#include <QtTest>

#include <cmath>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
// Linear interpolation over steps of 2π/48000 is off by at most step²/8 ≈ 2.2e-9.
constexpr double kInterpolationError = 3e-9;

double angle(double frequency, int k, double degrees = 0.0)
{
    return 2.0 * M_PI * frequency * k / kRate + degrees * M_PI / 180.0;
}

// A synthesizer of six voices of which `sounding` are summed.
Synth makeSynth(quint32 sounding)
{
    Synth synth;
    synth.allocateVoices(6);
    synth.harmonicsCount = sounding;
    return synth;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<double>)

class TestSynth : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sineTable();
    void lerperRamps_data();
    void lerperRamps();
    void lerperRestartsFromCurrentValue();
    void allocateVoices();
    void fundamentalIsSampleExact_data();
    void fundamentalIsSampleExact();
    void phaseWrap_data();
    void phaseWrap();
    void harmonicsPlayAtTheirOwnAmplitudes_data();
    void harmonicsPlayAtTheirOwnAmplitudes();
    void componentsAboveHalfTheRateAreSilent_data();
    void componentsAboveHalfTheRateAreSilent();
    void differentiatesLoneFundamental_data();
    void differentiatesLoneFundamental();
    void differentiationWithHarmonicsRestartsAtQuarterCycle();
    void inversionNegatesEverySample();
    void setVoiceAmplitude_data();
    void setVoiceAmplitude();
    void amplitudeRampOnTheOutput();
    void withoutVoicesTheOutputIsZero();
    void renderMatchesNext_data();
    void renderMatchesNext();
};

void TestSynth::initTestCase()
{
    buildSineTable();
}

void TestSynth::sineTable()
{
    QCOMPARE(SineTable[0], 0.0);
    QCOMPARE(SineTable[12000], 1.0);
    QCOMPARE(SineTable[36000], -1.0);
    QVERIFY(std::fabs(SineTable[1] - std::sin(2.0 * M_PI / 48000.0)) < 1e-18);
    QVERIFY(std::fabs(SineTable[24000]) < 1e-12);
    QCOMPARE(SineTable[kSineTableSize], SineTable[0]);
    QCOMPARE(SineTable[kSineTableSize + 1], SineTable[1]);
}

void TestSynth::lerperRamps_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("target");
    QTest::addColumn<int>("length");
    QTest::addColumn<std::vector<double>>("drawn");
    QTest::addColumn<double>("valueAfterSet");

    QTest::newRow("length 4") << 0.0 << 1.0 << 4 << std::vector<double>{0.25, 0.5, 0.75, 1.0, 1.0, 1.0} << 0.0;
    QTest::newRow("length 2 downwards") << 2.0 << 1.0 << 2 << std::vector<double>{1.5, 1.0, 1.0} << 2.0;
    QTest::newRow("length 1") << 0.0 << 1.0 << 1 << std::vector<double>{1.0, 1.0} << 0.0;
    QTest::newRow("length 0 jumps at once") << 0.0 << 1.0 << 0 << std::vector<double>{1.0, 1.0} << 1.0;
    QTest::newRow("negative length jumps") << 0.0 << 1.0 << -5 << std::vector<double>{1.0} << 1.0;
}

void TestSynth::lerperRamps()
{
    QFETCH(double, start);
    QFETCH(double, target);
    QFETCH(int, length);
    QFETCH(std::vector<double>, drawn);
    QFETCH(double, valueAfterSet);

    Lerper lerper;
    lerper.set(start, 0);
    lerper.set(target, length);
    QCOMPARE(lerper.value, valueAfterSet);
    QCOMPARE(lerper.target, target);
    for (double expected : drawn) {
        QCOMPARE(lerper.next(), expected);
        QCOMPARE(lerper.value, expected);
    }
    QVERIFY(!lerper.running);
}

void TestSynth::lerperRestartsFromCurrentValue()
{
    Lerper lerper;
    lerper.set(8.0, 8);
    lerper.next();
    lerper.next();
    QCOMPARE(lerper.value, 2.0);
    lerper.set(0.0, 2);
    QCOMPARE(lerper.origin, 2.0);
    QCOMPARE(lerper.next(), 1.0);
    QCOMPARE(lerper.next(), 0.0);
}

void TestSynth::allocateVoices()
{
    Synth synth = makeSynth(3);
    synth.voices[0].position = 100.0;
    synth.allocateVoices(4);
    QCOMPARE(synth.voices.size(), std::size_t(4));
    QCOMPARE(synth.harmonicsCount, 0u);
    for (std::size_t i = 0; i < synth.voices.size(); ++i) {
        const Voice& v = synth.voices[i];
        QCOMPARE(v.harmonic, double(i + 1));
        QCOMPARE(v.position, 0.0);
        QCOMPARE(v.amplitudeRamp.value, 0.0);
        QCOMPARE(v.phaseRamp.value, 0.0);
        QVERIFY(!v.amplitudeRamp.running && !v.phaseRamp.running);
    }
    // Nothing sounds before harmonicsCount is set.
    synth.set(1.0, 0.0, 50.0, 0, false, false);
    for (int k = 0; k < 300; ++k)
        QCOMPARE(synth.next(), 0.0);
}

void TestSynth::fundamentalIsSampleExact_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("phase");

    QTest::newRow("50 Hz") << 50.0 << 1.0 << 0.0;
    QTest::newRow("60 Hz, 2 V, 30°") << 60.0 << 2.0 << 30.0;
    QTest::newRow("1234.5 Hz, -120°") << 1234.5 << 0.5 << -120.0;
}

void TestSynth::fundamentalIsSampleExact()
{
    QFETCH(double, frequency);
    QFETCH(double, amplitude);
    QFETCH(double, phase);

    Synth synth = makeSynth(1);
    synth.set(amplitude, phase, frequency, 0, false, false);
    double worst = 0.0;
    for (int k = 0; k < 48000; ++k)
        worst = std::max(worst, std::fabs(synth.next() - amplitude * std::sin(angle(frequency, k, phase))));
    // The position runs on for a whole second, so its rounding is part of the figure.
    QVERIFY2(worst < amplitude * 1e-8, qPrintable(QString::number(worst)));

    Synth fresh = makeSynth(1);
    fresh.set(1.0, 0.0, 50.0, 0, false, false);
    QCOMPARE(fresh.next(), 0.0);
    for (int k = 1; k < 960; ++k)
        QVERIFY(std::fabs(fresh.next() - std::sin(angle(50.0, k))) < kInterpolationError);
}

void TestSynth::phaseWrap_data()
{
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("wrapped");

    QTest::newRow("-90") << -90.0 << 270.0;
    QTest::newRow("450") << 450.0 << 90.0;
    QTest::newRow("360") << 360.0 << 0.0;
    QTest::newRow("-450") << -450.0 << 270.0;
    QTest::newRow("750") << 750.0 << 30.0;
    QTest::newRow("0") << 0.0 << 0.0;
}

void TestSynth::phaseWrap()
{
    QFETCH(double, phase);
    QFETCH(double, wrapped);

    Synth synth = makeSynth(2);
    synth.set(1.0, phase, 50.0, 0, false, false);
    synth.setVoiceAmplitude(0.0, 0, 1);
    const Voice& fundamental = synth.voices[0];
    QVERIFY(std::fabs(fundamental.wrappedPhase - wrapped) < 1e-9);
    QVERIFY(std::fabs(fundamental.phaseOffset - wrapped * 48000.0 / 360.0) < 1e-7);
    // The second voice gets twice the phase.
    const double second = std::fmod(std::fmod(2.0 * phase, 360.0) + 360.0, 360.0);
    QVERIFY(std::fabs(synth.voices[1].wrappedPhase - second) < 1e-9);
    QVERIFY(std::fabs(synth.next() - std::sin(wrapped * M_PI / 180.0)) < kInterpolationError);
    QVERIFY(fundamental.wrappedPhase >= 0.0 && fundamental.wrappedPhase < 360.0);
}

void TestSynth::harmonicsPlayAtTheirOwnAmplitudes_data()
{
    QTest::addColumn<double>("fundamental");
    QTest::addColumn<std::vector<double>>("orders");
    QTest::addColumn<std::vector<double>>("amplitudes");

    QTest::newRow("one harmonic at half") << 1.0 << std::vector<double>{3.0} << std::vector<double>{0.5};
    QTest::newRow("two harmonics at 0 keep the fundamental")
        << 1.0 << std::vector<double>{3.0, 5.0} << std::vector<double>{0.0, 0.0};
    // 100 A with a 10 A fifth harmonic through 0.45 V/kA: about 0.070 V at the crest.
    QTest::newRow("100 A with a 10 A fifth")
        << 100.0 * M_SQRT2 * 0.45 / 1000.0 << std::vector<double>{5.0}
        << std::vector<double>{10.0 * M_SQRT2 * 0.45 / 1000.0};
    QTest::newRow("five harmonics") << 0.3 << std::vector<double>{2.0, 3.0, 5.0, 7.0, 11.0}
                                    << std::vector<double>{0.1, -0.05, 0.02, 0.01, 0.2};
}

void TestSynth::harmonicsPlayAtTheirOwnAmplitudes()
{
    QFETCH(double, fundamental);
    QFETCH(std::vector<double>, orders);
    QFETCH(std::vector<double>, amplitudes);

    Synth synth = makeSynth(quint32(orders.size() + 1));
    for (std::size_t j = 0; j < orders.size(); ++j)
        synth.voices[j + 1].harmonic = orders[j];
    synth.set(fundamental, 0.0, 50.0, 0, false, false);
    for (std::size_t j = 0; j < amplitudes.size(); ++j)
        synth.setVoiceAmplitude(amplitudes[j], 0, qint32(j + 1));

    double peak = 0.0;
    double expectedPeak = 0.0;
    for (int k = 0; k < 960; ++k) {
        double expected = fundamental * std::sin(angle(50.0, k));
        for (std::size_t j = 0; j < orders.size(); ++j)
            expected += amplitudes[j] * std::sin(orders[j] * angle(50.0, k));
        const double sample = synth.next();
        QVERIFY2(std::fabs(sample - expected) < 1e-8, qPrintable(QString::number(k)));
        peak = std::max(peak, std::fabs(sample));
        expectedPeak = std::max(expectedPeak, std::fabs(expected));
    }
    QVERIFY(std::fabs(peak - expectedPeak) < 1e-8);
    if (QByteArray(QTest::currentDataTag()) == "100 A with a 10 A fifth")
        QVERIFY2(std::fabs(peak - 0.0700) < 0.0001, qPrintable(QString::number(peak)));
}

void TestSynth::componentsAboveHalfTheRateAreSilent_data()
{
    QTest::addColumn<double>("order");
    QTest::addColumn<bool>("sounds");

    QTest::newRow("481 x 50 Hz = 24050 Hz") << 481.0 << false;
    QTest::newRow("480 x 50 Hz = 24000 Hz") << 480.0 << true;
    QTest::newRow("479 x 50 Hz") << 479.0 << true;
}

void TestSynth::componentsAboveHalfTheRateAreSilent()
{
    QFETCH(double, order);
    QFETCH(bool, sounds);

    Synth synth = makeSynth(2);
    synth.voices[1].harmonic = order;
    synth.set(1.0, 0.0, 50.0, 0, false, false);
    synth.setVoiceAmplitude(0.5, 0, 1);
    // A phase of 0 puts a 24000 Hz component on the zero crossings; 90° makes it audible.
    synth.voices[1].position = 12000.0;
    bool harmonicHeard = false;
    for (int k = 0; k < 480; ++k) {
        const double rest = synth.next() - std::sin(angle(50.0, k));
        if (std::fabs(rest) > 1e-6)
            harmonicHeard = true;
    }
    QCOMPARE(harmonicHeard, sounds);
}

void TestSynth::differentiatesLoneFundamental_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("gain");

    QTest::newRow("50 Hz, gain 1") << 50.0 << 1.0;
    QTest::newRow("100 Hz, doubled") << 100.0 << 2.0;
    QTest::newRow("25 Hz, halved") << 25.0 << 0.5;
}

void TestSynth::differentiatesLoneFundamental()
{
    QFETCH(double, frequency);
    QFETCH(double, gain);

    Synth plain = makeSynth(1);
    Synth derived = makeSynth(1);
    plain.set(0.8, 10.0, frequency, 0, false, false);
    derived.set(0.8, 10.0, frequency, 0, true, false);
    QVERIFY(derived.differentiate);
    QCOMPARE(derived.voices[0].wrappedPhase, 100.0);
    for (int k = 0; k < 960; ++k) {
        const double sample = derived.next();
        QVERIFY(std::fabs(sample - gain * 0.8 * std::sin(angle(frequency, k, 100.0))) < 1e-8);
        QVERIFY(std::fabs(plain.next() - 0.8 * std::sin(angle(frequency, k, 10.0))) < 1e-8);
    }
}

void TestSynth::differentiationWithHarmonicsRestartsAtQuarterCycle()
{
    Synth synth = makeSynth(2);
    synth.voices[1].harmonic = 3.0;
    synth.set(1.0, 20.0, 50.0, 0, true, false);
    synth.setVoiceAmplitude(0.5, 0, 1);
    for (const Voice& voice : synth.voices)
        QCOMPARE(voice.position, 12000.0);
    // No extra lead on the phase: the quarter cycle of the positions is the derivative's lead.
    QCOMPARE(synth.voices[0].wrappedPhase, 20.0);
    QCOMPARE(synth.voices[1].wrappedPhase, 60.0);
    for (int k = 0; k < 500; ++k) {
        const double expected = std::sin(angle(50.0, k, 110.0)) + 3.0 * 0.5 * std::sin(3.0 * angle(50.0, k, 20.0) + M_PI / 2);
        QVERIFY(std::fabs(synth.next() - expected) < 1e-8);
    }
    // Every later set starts the oscillators afresh.
    synth.set(1.0, 20.0, 50.0, 0, true, false);
    for (const Voice& voice : synth.voices)
        QCOMPARE(voice.position, 12000.0);
    // Without differentiation the oscillators run on.
    synth.next();
    synth.set(1.0, 20.0, 50.0, 0, false, false);
    QCOMPARE(synth.voices[0].position, 12050.0);
}

void TestSynth::inversionNegatesEverySample()
{
    for (bool differentiate : {false, true}) {
        Synth plain = makeSynth(3);
        Synth inverted = makeSynth(3);
        for (Synth* s : {&plain, &inverted}) {
            s->voices[1].harmonic = 2.0;
            s->voices[2].harmonic = 7.0;
        }
        plain.set(0.7, 45.0, 50.0, 100, differentiate, false);
        inverted.set(0.7, 45.0, 50.0, 100, differentiate, true);
        plain.setVoiceAmplitude(0.1, 100, 2);
        inverted.setVoiceAmplitude(0.1, 100, 2);
        QVERIFY(inverted.invert);
        bool nonZero = false;
        for (int k = 0; k < 2000; ++k) {
            const double a = plain.next();
            QCOMPARE(inverted.next(), -a);
            nonZero = nonZero || a != 0.0;
        }
        QVERIFY(nonZero);
    }
}

void TestSynth::setVoiceAmplitude_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<std::vector<double>>("targets");

    QTest::newRow("-1: every voice") << -1 << std::vector<double>{2, 2, 2, 2, 2, 2};
    QTest::newRow("voice 2") << 2 << std::vector<double>{1, 1, 2, 1, 1, 1};
    QTest::newRow("voice 5") << 5 << std::vector<double>{1, 1, 1, 1, 1, 2};
    QTest::newRow("6: past the voices") << 6 << std::vector<double>{1, 1, 1, 1, 1, 1};
    QTest::newRow("-2") << -2 << std::vector<double>{1, 1, 1, 1, 1, 1};
}

void TestSynth::setVoiceAmplitude()
{
    QFETCH(int, index);
    QFETCH(std::vector<double>, targets);

    Synth synth = makeSynth(6);
    synth.set(1.0, 0.0, 50.0, 0, false, false);
    synth.setVoiceAmplitude(2.0, 0, index);
    for (std::size_t i = 0; i < synth.voices.size(); ++i) {
        QCOMPARE(synth.voices[i].amplitudeRamp.target, targets[i]);
        QCOMPARE(synth.voices[i].amplitudeRamp.value, targets[i]);
    }
}

void TestSynth::amplitudeRampOnTheOutput()
{
    Synth synth = makeSynth(1);
    synth.set(0.0, 90.0, 50.0, 0, false, false);
    synth.set(1.0, 90.0, 50.0, 4, false, false);
    // The oscillator sits at the crest for the first samples, so the ramp shows directly.
    const double expected[] = {0.25, 0.5, 0.75, 1.0};
    for (int k = 0; k < 4; ++k)
        QVERIFY(std::fabs(synth.next() - expected[k] * std::sin(angle(50.0, k, 90.0))) < 1e-8);
    QVERIFY(!synth.voices[0].amplitudeRamp.running);
}

void TestSynth::withoutVoicesTheOutputIsZero()
{
    Synth synth;
    QVERIFY(!synth.differentiate && !synth.invert);
    QCOMPARE(synth.harmonicsCount, 0u);
    QVERIFY(synth.voices.empty());
    QCOMPARE(synth.next(), 0.0);
    synth.harmonicsCount = 3;
    synth.set(1.0, 30.0, 50.0, 0, true, true);
    for (int k = 0; k < 10; ++k)
        QCOMPARE(synth.next(), 0.0);
    QCOMPARE(synth.frequencyRamp.value, 50.0);
}

void TestSynth::renderMatchesNext_data()
{
    QTest::addColumn<bool>("differentiate");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<int>("rampLength");
    QTest::addColumn<double>("highestOrder");

    QTest::newRow("plain, at rest at once") << false << false << 0 << 7.0;
    QTest::newRow("ramping, then at rest") << true << false << 3000 << 7.0;
    QTest::newRow("inverted, ramp longer than drawn") << false << true << 9000 << 7.0;
    QTest::newRow("a harmonic above half the rate") << true << true << 1 << 500.0;
    QTest::newRow("a harmonic above a whole cycle per sample") << false << false << 0 << 1000.0;
}

void TestSynth::renderMatchesNext()
{
    QFETCH(bool, differentiate);
    QFETCH(bool, invert);
    QFETCH(int, rampLength);
    QFETCH(double, highestOrder);

    // Four sounding voices of six: the last two only run on.
    Synth a = makeSynth(4);
    a.voices[1].harmonic = 3.0;
    a.voices[2].harmonic = 5.0;
    a.voices[3].harmonic = highestOrder;
    a.set(0.5, 30.0, 50.0, 0, differentiate, invert);
    for (int k = 0; k < 100; ++k)
        a.next();
    a.set(0.9, -60.0, 57.5, rampLength, differentiate, invert);
    a.setVoiceAmplitude(0.2, rampLength, 1);
    Synth b = a;
    std::vector<double> rendered(6000);
    const double peak = a.render(rendered.data(), rendered.size());
    double expectedPeak = 0.0;
    // Bit for bit: the fast path is the same arithmetic, not an approximation of it.
    for (std::size_t k = 0; k < rendered.size(); ++k) {
        const double expected = b.next();
        if (rendered[k] != expected)
            QFAIL(qPrintable(QStringLiteral("sample %1: %2 instead of %3").arg(k).arg(rendered[k], 0, 'g', 17).arg(expected, 0, 'g', 17)));
        expectedPeak = std::max(expectedPeak, std::fabs(expected));
    }
    QVERIFY(peak == expectedPeak);
    QVERIFY(peak > 0.5);
    for (std::size_t i = 0; i < a.voices.size(); ++i) {
        QVERIFY(a.voices[i].position == b.voices[i].position);
        QVERIFY(a.voices[i].amplitudeRamp.value == b.voices[i].amplitudeRamp.value);
        QVERIFY(a.voices[i].phaseRamp.value == b.voices[i].phaseRamp.value);
        QVERIFY(a.voices[i].wrappedPhase == b.voices[i].wrappedPhase);
    }
    QVERIFY(a.frequencyRamp.value == b.frequencyRamp.value);
}

QTEST_APPLESS_MAIN(TestSynth)
#include "tst_synth.moc"
