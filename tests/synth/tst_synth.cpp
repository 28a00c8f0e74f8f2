#include "synth/lerper.h"
#include "synth/sinetable.h"
#include "synth/synth.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
// Linear interpolation over steps of 2π/48000 is off by at most step²/8 ≈ 2.2e-9.
constexpr double kInterpolationError = 3e-9;

double angle(double frequency, int k, double degrees = 0.0)
{
    return 2.0 * M_PI * frequency * k / kRate + degrees * M_PI / 180.0;
}

// Room for the fundamental and two sets of five harmonics, as a manual run gives.
constexpr quint32 kVoices = 11;

Synth makeSynth()
{
    Synth synth;
    synth.allocateVoices(kVoices);
    return synth;
}

// The amplitude a list of harmonics gives an order: its entries of that order added up.
double levelIn(const std::vector<HarmonicLevel>& harmonics, int order)
{
    double level = 0.0;
    for (const HarmonicLevel& h : harmonics)
        level += h.order == order ? h.amplitude : 0.0;
    return level;
}

std::vector<int> ordersIn(const std::vector<HarmonicLevel>& a, const std::vector<HarmonicLevel>& b)
{
    std::vector<int> orders;
    for (const auto* list : {&a, &b}) {
        for (const HarmonicLevel& h : *list) {
            if (std::find(orders.begin(), orders.end(), h.order) == orders.end())
                orders.push_back(h.order);
        }
    }
    return orders;
}

// One setting of a synthesizer as a user would describe it: levels, phase and frequency.
struct Setting {
    double amplitude = 0.0;
    double phase = 0.0;
    double frequency = 50.0;
    std::vector<HarmonicLevel> harmonics;
};

// Sample s after `from` played `before` samples from a fresh start and `to` was set with a
// ramp of rampLength samples, worked out from the waveform's definition: every component a
// sine of its order times the fundamental's angle and phase, at an amplitude that moves in a
// straight line (the k-th sample after the setting has moved k/rampLength of the way), and
// for a differentiating sensor the derivative: gain order × f / 50 and a lead of 90° on each
// component. A smooth change keeps the frequency: the formula has no frequency ramp.
double expectedSample(const Setting& from, const Setting& to, int before, int rampLength, bool differentiate, int s)
{
    const double moved = rampLength <= 0 ? 1.0 : std::min(1.0, double(s + 1) / rampLength);
    const auto between = [moved](double a, double b) { return a + (b - a) * moved; };
    const double fundamentalAngle = 2.0 * M_PI * (from.frequency * before + to.frequency * s) / kRate
                                    + between(from.phase, to.phase) * M_PI / 180.0;
    const auto component = [&](int order, double amplitude) {
        const double gain = differentiate ? 0.02 * order * to.frequency : 1.0;
        return gain * amplitude * std::sin(order * fundamentalAngle + (differentiate ? M_PI / 2 : 0.0));
    };
    double sum = component(1, between(from.amplitude, to.amplitude));
    for (int order : ordersIn(from.harmonics, to.harmonics))
        sum += component(order, between(levelIn(from.harmonics, order), levelIn(to.harmonics, order)));
    return sum;
}

// Two synthesizers that drew the same samples stand in the same place: every voice, ramp and
// oscillator, bit for bit, so that what they draw next is the same too.
void compareStates(const Synth& a, const Synth& b)
{
    QCOMPARE(a.voices.size(), b.voices.size());
    for (std::size_t i = 0; i < a.voices.size(); ++i) {
        QVERIFY(a.voices[i].harmonic == b.voices[i].harmonic);
        QVERIFY(a.voices[i].position == b.voices[i].position);
        QVERIFY(a.voices[i].amplitudeRamp.value == b.voices[i].amplitudeRamp.value);
        QVERIFY(a.voices[i].wrappedPhase == b.voices[i].wrappedPhase);
        QVERIFY(a.voices[i].phaseOffset == b.voices[i].phaseOffset);
        QVERIFY(a.voices[i].amplitudeRamp.running == b.voices[i].amplitudeRamp.running);
        QVERIFY(a.voices[i].amplitudeRamp.counter == b.voices[i].amplitudeRamp.counter);
    }
    QVERIFY(a.phaseRamp.value == b.phaseRamp.value);
    QVERIFY(a.frequencyRamp.value == b.frequencyRamp.value);
    QVERIFY(a.phaseRamp.counter == b.phaseRamp.counter);
    QVERIFY(a.frequencyRamp.counter == b.frequencyRamp.counter);
}

} // namespace

Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::vector<HarmonicLevel>)
Q_DECLARE_METATYPE(Setting)
Q_DECLARE_METATYPE(SynthLanes)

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
    void harmonicsFollowFromSettingToSetting_data();
    void harmonicsFollowFromSettingToSetting();
    void unfinishedRampsPileUp();
    void inversionNegatesEverySample();
    void amplitudeRampOnTheOutput();
    void withoutVoicesTheOutputIsZero();
    void renderMatchesNext_data();
    void renderMatchesNext();
    void renderFollowsSettingsLikeNext();
    void renderSynthsMatchesNext_data();
    void renderSynthsMatchesNext();
    void cleanup();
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
    Synth synth = makeSynth();
    synth.set(1.0, 0.0, 50.0, 0, false, false, {{3, 0.5}});
    for (int k = 0; k < 100; ++k)
        synth.next();
    synth.allocateVoices(4);
    // The fundamental alone, silent and at its start, with room for three harmonics.
    QCOMPARE(synth.voices.size(), std::size_t(1));
    QVERIFY(synth.voices.capacity() >= 4);
    const Voice& fundamental = synth.voices[0];
    QCOMPARE(fundamental.harmonic, 1.0);
    QCOMPARE(fundamental.position, 0.0);
    QCOMPARE(fundamental.amplitudeRamp.value, 0.0);
    QVERIFY(!fundamental.amplitudeRamp.running);

    // Two sets of five harmonics ramping into each other fit the room a run gives: the
    // voices are never allocated again.
    synth = makeSynth();
    const Voice* room = synth.voices.data();
    synth.set(1.0, 0.0, 50.0, 0, false, false, {{2, 0.1}, {3, 0.1}, {4, 0.1}, {5, 0.1}, {6, 0.1}});
    synth.set(1.0, 0.0, 50.0, 500, false, false, {{7, 0.1}, {8, 0.1}, {9, 0.1}, {10, 0.1}, {11, 0.1}});
    QCOMPARE(synth.voices.size(), std::size_t(11));
    std::vector<double> samples(1000);
    synth.render(samples.data(), 500);
    for (std::size_t k = 500; k < samples.size(); ++k)
        samples[k] = synth.next();
    QVERIFY(synth.voices.data() == room);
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

    Synth synth = makeSynth();
    synth.set(amplitude, phase, frequency, 0, false, false);
    double worst = 0.0;
    for (int k = 0; k < 48000; ++k)
        worst = std::max(worst, std::fabs(synth.next() - amplitude * std::sin(angle(frequency, k, phase))));
    // The position runs on for a whole second, so its rounding is part of the figure.
    QVERIFY2(worst < amplitude * 1e-8, qPrintable(QString::number(worst)));

    Synth fresh = makeSynth();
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

    Synth synth = makeSynth();
    synth.set(1.0, phase, 50.0, 0, false, false, {{2, 0.25}});
    QCOMPARE(synth.voices.size(), std::size_t(2));
    const Voice& fundamental = synth.voices[0];
    QVERIFY(std::fabs(fundamental.wrappedPhase - wrapped) < 1e-9);
    QVERIFY(std::fabs(fundamental.phaseOffset - wrapped * 48000.0 / 360.0) < 1e-7);
    // The second harmonic gets twice the phase.
    const double second = std::fmod(std::fmod(2.0 * phase, 360.0) + 360.0, 360.0);
    QVERIFY(std::fabs(synth.voices[1].wrappedPhase - second) < 1e-9);
    const double expected = std::sin(wrapped * M_PI / 180.0) + 0.25 * std::sin(second * M_PI / 180.0);
    QVERIFY(std::fabs(synth.next() - expected) < kInterpolationError);
    QVERIFY(fundamental.wrappedPhase >= 0.0 && fundamental.wrappedPhase < 360.0);
}

void TestSynth::harmonicsPlayAtTheirOwnAmplitudes_data()
{
    QTest::addColumn<double>("fundamental");
    QTest::addColumn<std::vector<HarmonicLevel>>("harmonics");

    QTest::newRow("one harmonic at half") << 1.0 << std::vector<HarmonicLevel>{{3, 0.5}};
    QTest::newRow("two harmonics at 0 keep the fundamental")
        << 1.0 << std::vector<HarmonicLevel>{{3, 0.0}, {5, 0.0}};
    // 100 A with a 10 A fifth harmonic through 0.45 V/kA: about 0.070 V at the crest.
    QTest::newRow("100 A with a 10 A fifth")
        << 100.0 * M_SQRT2 * 0.45 / 1000.0 << std::vector<HarmonicLevel>{{5, 10.0 * M_SQRT2 * 0.45 / 1000.0}};
    QTest::newRow("five harmonics") << 0.3 << std::vector<HarmonicLevel>{{2, 0.1}, {3, -0.05}, {5, 0.02}, {7, 0.01}, {11, 0.2}};
    QTest::newRow("equal orders add up") << 0.3 << std::vector<HarmonicLevel>{{3, 0.1}, {5, 0.02}, {3, 0.05}};
    QTest::newRow("listed out of order") << 0.3 << std::vector<HarmonicLevel>{{7, 0.1}, {2, 0.05}, {4, 0.02}};
}

void TestSynth::harmonicsPlayAtTheirOwnAmplitudes()
{
    QFETCH(double, fundamental);
    QFETCH(std::vector<HarmonicLevel>, harmonics);

    Synth synth = makeSynth();
    synth.set(fundamental, 0.0, 50.0, 0, false, false, harmonics);

    double peak = 0.0;
    double expectedPeak = 0.0;
    for (int k = 0; k < 960; ++k) {
        double expected = fundamental * std::sin(angle(50.0, k));
        for (const HarmonicLevel& h : harmonics)
            expected += h.amplitude * std::sin(h.order * angle(50.0, k));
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
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("sounds");

    QTest::newRow("481 x 50 Hz = 24050 Hz") << 481 << false;
    QTest::newRow("480 x 50 Hz = 24000 Hz") << 480 << true;
    QTest::newRow("479 x 50 Hz") << 479 << true;
}

void TestSynth::componentsAboveHalfTheRateAreSilent()
{
    QFETCH(int, order);
    QFETCH(bool, sounds);

    // A phase of 0 puts a 24000 Hz component on the zero crossings; 90° of its own cycle makes
    // it audible, which a fundamental's phase of 90°/480 gives it.
    const double phase = 90.0 / 480.0;
    Synth synth = makeSynth();
    synth.set(1.0, phase, 50.0, 0, false, false, {{order, 0.5}});
    bool harmonicHeard = false;
    for (int k = 0; k < 480; ++k) {
        const double rest = synth.next() - std::sin(angle(50.0, k, phase));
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

    Synth plain = makeSynth();
    Synth derived = makeSynth();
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

void TestSynth::harmonicsFollowFromSettingToSetting_data()
{
    QTest::addColumn<Setting>("from");
    QTest::addColumn<Setting>("to");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("rampLength");
    QTest::addColumn<bool>("differentiate");

    // 52.5 Hz for 100 samples leaves the fundamental at 5250 table units, where neither the
    // third nor the fifth is at a multiple of a cycle: a harmonic whose oscillator ran at
    // another order would show.
    const Setting alone{0.6, 20.0, 52.5, {}};
    const Setting third{0.6, 20.0, 52.5, {{3, 0.3}}};
    const Setting fifth{0.6, 20.0, 52.5, {{5, 0.2}}};
    const Setting lowFive{0.5, -40.0, 52.5, {{2, 0.1}, {3, 0.05}, {4, 0.04}, {5, 0.03}, {6, 0.02}}};
    const Setting highFive{0.4, 10.0, 52.5, {{7, 0.1}, {8, 0.05}, {9, 0.04}, {10, 0.03}, {11, 0.02}}};
    for (bool differentiate : {false, true}) {
        const QByteArray sensor = differentiate ? ", differentiated" : "";
        const auto row = [&sensor](const char* name) -> QTestData& {
            return QTest::newRow((QByteArray(name) + sensor).constData());
        };
        row("a third enters smoothly from 0") << alone << third << 100 << 2400 << differentiate;
        row("a third leaves smoothly to 0") << third << alone << 100 << 2400 << differentiate;
        row("a third enters at once") << alone << third << 100 << 0 << differentiate;
        row("a third leaves at once") << third << alone << 100 << 0 << differentiate;
        row("a fifth gives way to a third smoothly") << fifth << third << 100 << 2400 << differentiate;
        row("a fifth gives way to a third at once") << fifth << third << 100 << 0 << differentiate;
        row("a third as the first setting") << Setting{} << third << 0 << 0 << differentiate;
        row("a third after a fifth at 47 Hz")
            << Setting{0.6, 20.0, 47.0, {{5, 0.2}}} << Setting{0.6, 20.0, 50.0, {{3, 0.3}}} << 4800 << 0 << differentiate;
        row("five harmonics give way to five others, phase turning")
            << lowFive << highFive << 100 << 3000 << differentiate;
        row("a third changes its level") << third << Setting{0.6, 20.0, 52.5, {{3, 0.1}}} << 100 << 2400 << differentiate;
    }
}

// Every component of a setting is the sine the definition gives for its order, whatever the
// previous setting played: entering from 0, leaving to 0, or changing order.
void TestSynth::harmonicsFollowFromSettingToSetting()
{
    QFETCH(Setting, from);
    QFETCH(Setting, to);
    QFETCH(int, before);
    QFETCH(int, rampLength);
    QFETCH(bool, differentiate);

    Synth synth = makeSynth();
    synth.set(from.amplitude, from.phase, from.frequency, 0, differentiate, false, from.harmonics);
    for (int k = 0; k < before; ++k)
        QVERIFY(std::fabs(synth.next() - expectedSample(Setting{}, from, 0, 0, differentiate, k)) < 1e-7);
    synth.set(to.amplitude, to.phase, to.frequency, rampLength, differentiate, false, to.harmonics);
    // Past the ramp's end every component has its new level, those that left have none.
    for (int k = 0; k < rampLength + 2000; ++k) {
        const double expected = expectedSample(from, to, before, rampLength, differentiate, k);
        const double sample = synth.next();
        if (std::fabs(sample - expected) > 1e-7)
            QFAIL(qPrintable(QStringLiteral("sample %1: %2 instead of %3").arg(k).arg(sample, 0, 'g', 12).arg(expected, 0, 'g', 12)));
    }
    // The voices of harmonics that have faded out are given up at the next setting.
    synth.set(to.amplitude, to.phase, to.frequency, 0, differentiate, false, to.harmonics);
    QCOMPARE(synth.voices.size(), 1 + ordersIn(to.harmonics, {}).size());
}

// Ramps cut short keep their components sounding; a chain of such changes may need more
// voices than two sets of harmonics, and still plays each component as defined.
void TestSynth::unfinishedRampsPileUp()
{
    Synth synth = makeSynth();
    const std::vector<std::vector<HarmonicLevel>> sets{
        {{2, 0.1}, {3, 0.1}, {4, 0.1}, {5, 0.1}, {6, 0.1}},
        {{7, 0.1}, {8, 0.1}, {9, 0.1}, {10, 0.1}, {11, 0.1}},
        {{12, 0.1}, {13, 0.1}, {14, 0.1}, {15, 0.1}, {16, 0.1}}};
    synth.set(0.5, 0.0, 50.0, 0, false, false, sets[0]);
    // Each ramp of 400 samples is cut after 100: every component is a quarter of the way.
    std::vector<double> levels(17, 0.0);
    for (const HarmonicLevel& h : sets[0])
        levels[std::size_t(h.order)] = h.amplitude;
    int sample = 0;
    for (int k = 0; k < 100; ++k, ++sample)
        synth.next();
    for (std::size_t step = 1; step < sets.size(); ++step) {
        synth.set(0.5, 0.0, 50.0, 400, false, false, sets[step]);
        std::vector<double> targets(17, 0.0);
        for (const HarmonicLevel& h : sets[step])
            targets[std::size_t(h.order)] = h.amplitude;
        for (int k = 1; k <= 100; ++k, ++sample) {
            double expected = 0.5 * std::sin(angle(50.0, sample));
            for (int order = 2; order <= 16; ++order) {
                const double level = levels[std::size_t(order)] + (targets[std::size_t(order)] - levels[std::size_t(order)]) * k / 400.0;
                expected += level * std::sin(order * angle(50.0, sample));
            }
            QVERIFY2(std::fabs(synth.next() - expected) < 1e-8, qPrintable(QString::number(sample)));
        }
        for (int order = 2; order <= 16; ++order)
            levels[std::size_t(order)] += (targets[std::size_t(order)] - levels[std::size_t(order)]) * 0.25;
    }
    // The first set at 0.1 × 9/16, the second at 0.1 × 3/16, the third at 0.1 × 1/4: all sound.
    QCOMPARE(synth.voices.size(), std::size_t(16));
}

void TestSynth::inversionNegatesEverySample()
{
    for (bool differentiate : {false, true}) {
        Synth plain = makeSynth();
        Synth inverted = makeSynth();
        plain.set(0.7, 45.0, 50.0, 100, differentiate, false, {{2, 0.0}, {7, 0.1}});
        inverted.set(0.7, 45.0, 50.0, 100, differentiate, true, {{2, 0.0}, {7, 0.1}});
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

void TestSynth::amplitudeRampOnTheOutput()
{
    Synth synth = makeSynth();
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
    QVERIFY(synth.voices.empty());
    QCOMPARE(synth.next(), 0.0);
    synth.set(1.0, 30.0, 50.0, 0, true, true, {{3, 0.5}});
    QVERIFY(synth.voices.empty());
    for (int k = 0; k < 10; ++k)
        QCOMPARE(synth.next(), 0.0);
    QCOMPARE(synth.frequencyRamp.value, 50.0);
}

void TestSynth::cleanup()
{
    chooseSynthLanes(synthLanesAvailable(SynthLanes::Avx2) ? SynthLanes::Avx2 : SynthLanes::Sse2);
}

void TestSynth::renderMatchesNext_data()
{
    QTest::addColumn<bool>("differentiate");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<int>("rampLength");
    QTest::addColumn<std::vector<HarmonicLevel>>("harmonics");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("frequencyBefore");
    QTest::addColumn<SynthLanes>("lanes");

    // Every case with each kind of lanes this processor has: each must give next()'s bits.
    struct Lanes {
        SynthLanes lanes;
        const char* name;
    };
    std::vector<Lanes> lanesHere{{SynthLanes::Sse2, "SSE2"}};
    if (synthLanesAvailable(SynthLanes::Avx2))
        lanesHere.push_back({SynthLanes::Avx2, "AVX2"});
    const auto row = [&](const char* name, bool differentiate, bool invert, int rampLength,
                         const std::vector<HarmonicLevel>& harmonics, double frequency, double phase,
                         double frequencyBefore = 50.0) {
        for (const Lanes& l : lanesHere)
            QTest::addRow("%s, %s", name, l.name) << differentiate << invert << rampLength << harmonics << frequency
                                                  << phase << frequencyBefore << l.lanes;
    };

    const std::vector<HarmonicLevel> three{{3, 0.2}, {5, 0.1}, {7, 0.05}};
    row("plain, at rest at once", false, false, 0, three, 57.5, -60.0);
    row("ramping, then at rest", true, false, 3000, three, 57.5, -60.0);
    row("inverted, ramp longer than drawn", false, true, 9000, three, 57.5, -60.0);
    row("a harmonic above half the rate", true, true, 1, std::vector<HarmonicLevel>{{3, 0.2}, {500, 0.1}}, 57.5, -60.0);
    row("a harmonic above a whole cycle per sample", false, false, 0, std::vector<HarmonicLevel>{{3, 0.2}, {1000, 0.1}}, 57.5, -60.0);
    row("harmonics leave and enter at once", false, false, 0, std::vector<HarmonicLevel>{{2, 0.2}, {9, 0.1}}, 57.5, -60.0);
    row("harmonics leave and enter smoothly", true, false, 2000, std::vector<HarmonicLevel>{{2, 0.2}, {9, 0.1}}, 57.5, -60.0);
    row("every harmonic leaves", false, true, 1500, std::vector<HarmonicLevel>{}, 57.5, -60.0);
    row("a harmonic crosses half the rate along the ramp", false, false, 4000, std::vector<HarmonicLevel>{{3, 0.2}, {450, 0.1}}, 57.5, -60.0);
    row("differentiated, crossing half the rate", true, true, 4000, std::vector<HarmonicLevel>{{3, 0.2}, {450, 0.1}}, 57.5, -60.0);
    row("a ramp to a whole cycle per sample", false, false, 2500, std::vector<HarmonicLevel>{{3, 0.2}, {1000, 0.1}}, 57.5, -60.0);
    row("more voices ramp than the lanes hold", true, false, 2000, std::vector<HarmonicLevel>{{2, 0.1}, {4, 0.1}, {6, 0.1}, {8, 0.1}, {9, 0.1}, {10, 0.1}, {12, 0.1}, {13, 0.1}, {14, 0.1}, {16, 0.1}}, 57.5, -60.0);
    // At a whole frequency from whole positions the samples repeat exactly, period after period.
    row("60 Hz at rest at once", false, false, 0, three, 60.0, -60.0);
    row("60 Hz differentiated and inverted", true, true, 0, three, 60.0, -60.0);
    row("47 Hz: a period longer than a block", false, false, 0, three, 47.0, -60.0);
    row("a ramp to 60 Hz", false, false, 2000, three, 60.0, -60.0);
    // Only the amplitudes ramp: the frequency and the phase stay where the setting before left them.
    row("amplitudes ramp alone", false, false, 4000, three, 50.0, 30.0);
    row("amplitudes ramp alone, differentiated", true, true, 4000, three, 50.0, 30.0);
    // At a whole frequency the AVX2 lanes draw each voice along its samples and reuse the sines
    // of a period while the phase stays; every kind of step there.
    const std::vector<HarmonicLevel> five{{2, 0.1}, {3, 0.08}, {5, 0.06}, {7, 0.05}, {11, 0.04}};
    row("50 Hz smooth, five harmonics", false, false, 6000, five, 50.0, 30.0);
    row("50 Hz smooth, differentiated and inverted", true, true, 6000, five, 50.0, 30.0);
    row("50 Hz smooth, harmonics change order", false, false, 6000, std::vector<HarmonicLevel>{{4, 0.1}, {6, 0.1}, {8, 0.1}, {9, 0.1}, {10, 0.1}}, 50.0, 30.0);
    row("50 Hz smooth, harmonics enter", false, true, 6000, std::vector<HarmonicLevel>{{2, 0.1}, {3, 0.1}, {5, 0.1}, {7, 0.1}, {9, 0.1}, {13, 0.1}}, 50.0, 30.0);
    row("50 Hz smooth, harmonics leave", true, false, 6000, std::vector<HarmonicLevel>{}, 50.0, 30.0);
    row("50 Hz, phases turning", false, false, 6000, five, 50.0, -150.0);
    row("50 Hz, phases turning, differentiated", true, true, 9000, five, 50.0, 725.0);
    row("50 Hz, phases turning at once", false, false, 0, five, 50.0, 100.0);
    row("50 Hz smooth, a harmonic above half the rate", true, false, 6000, std::vector<HarmonicLevel>{{3, 0.2}, {600, 0.1}}, 50.0, 30.0);
    // Periods of 750, 375, 250 and 150 samples: the lanes reach across a period's end.
    const std::vector<HarmonicLevel> small{{2, 0.1}, {3, 0.08}, {5, 0.06}};
    row("64 Hz smooth", false, false, 6000, small, 64.0, 30.0, 64.0);
    row("64 Hz smooth, differentiated", true, false, 6000, small, 64.0, 30.0, 64.0);
    row("64 Hz at rest", false, true, 0, small, 64.0, 30.0, 64.0);
    row("1 Hz at once: a period longer than everything drawn", false, false, 0, three, 1.0, 30.0);
    row("50 Hz at rest, blocks shorter than a period", false, false, 0, five, 50.0, 30.0);
    // Off the whole hertz and along frequency ramps the SSE2 lanes draw in both.
    row("49.9 Hz at once", false, false, 0, five, 49.9, 30.0);
    row("49.9 Hz smooth", true, false, 6000, five, 49.9, 30.0);
    row("49.9 Hz, phases turning", false, true, 6000, five, 49.9, -30.0);
    row("a frequency ramp to 49.5 Hz", false, false, 6000, five, 49.5, 30.0);
    row("nine sound at rest", false, false, 0, std::vector<HarmonicLevel>{{2, 0.1}, {4, 0.1}, {6, 0.1}, {8, 0.1}, {10, 0.1}, {12, 0.1}, {14, 0.1}, {16, 0.1}}, 57.5, -60.0);
}

void TestSynth::renderMatchesNext()
{
    QFETCH(bool, differentiate);
    QFETCH(bool, invert);
    QFETCH(int, rampLength);
    QFETCH(std::vector<HarmonicLevel>, harmonics);
    QFETCH(double, frequency);
    QFETCH(double, phase);
    QFETCH(double, frequencyBefore);
    QFETCH(SynthLanes, lanes);
    QVERIFY(chooseSynthLanes(lanes));

    Synth a = makeSynth();
    a.set(0.5, 30.0, frequencyBefore, 0, differentiate, invert, {{3, 0.1}, {5, 0.05}, {11, 0.02}});
    for (int k = 0; k < 100; ++k)
        a.next();
    a.set(0.9, phase, frequency, rampLength, differentiate, invert, harmonics);
    Synth b = a;
    // Drawn in pieces that end inside ramps and inside stretches at rest, as blocks cut them.
    std::vector<double> rendered(9000);
    for (std::size_t from = 0, piece = 1; from < rendered.size(); from += piece, piece = piece * 3 + 7)
        a.render(rendered.data() + from, std::min(piece, rendered.size() - from));
    double peak = 0.0;
    // Bit for bit: the fast path is the same arithmetic, not an approximation of it.
    for (std::size_t k = 0; k < rendered.size(); ++k) {
        const double expected = b.next();
        if (std::memcmp(&rendered[k], &expected, sizeof expected) != 0)
            QFAIL(qPrintable(QStringLiteral("sample %1: %2 instead of %3").arg(k).arg(rendered[k], 0, 'g', 17).arg(expected, 0, 'g', 17)));
        peak = std::max(peak, std::fabs(expected));
    }
    QVERIFY(peak > 0.5);
    compareStates(a, b);
}

// render keeps the sines of a period from call to call; a setting that moves the phase or the
// harmonics between calls, or one that returns to a phase and position drawn before, must be
// drawn as next draws it. A run's sequence of steps, in blocks of a contact step's size.
void TestSynth::renderFollowsSettingsLikeNext()
{
    struct Step {
        double amplitude;
        double phase;
        double frequency;
        int rampLength;
        std::vector<HarmonicLevel> harmonics;
    };
    const std::vector<HarmonicLevel> five{{2, 0.1}, {3, 0.08}, {5, 0.06}, {7, 0.05}, {11, 0.04}};
    const std::vector<Step> steps{
        {0.5, 30.0, 50.0, 0, five},
        {0.9, 30.0, 50.0, 3000, five},
        {0.9, 75.0, 50.0, 0, five},
        {0.9, 30.0, 50.0, 0, five},
        {0.9, 30.0, 50.0, 2000, {{2, 0.1}, {4, 0.1}}},
        {0.3, 30.0, 60.0, 0, five},
        {0.3, 30.0, 50.0, 4000, five},
        {0.7, 30.0, 50.0, 0, five},
    };
    for (SynthLanes lanes : {SynthLanes::Sse2, SynthLanes::Avx2}) {
        if (!chooseSynthLanes(lanes))
            continue;
        Synth a = makeSynth();
        Synth b = makeSynth();
        std::vector<double> rendered(960);
        int drawn = 0;
        for (const Step& step : steps) {
            for (Synth* synth : {&a, &b})
                synth->set(step.amplitude, step.phase, step.frequency, step.rampLength, false, false, step.harmonics);
            for (int block = 0; block < 3; ++block) {
                a.render(rendered.data(), rendered.size());
                for (std::size_t k = 0; k < rendered.size(); ++k, ++drawn) {
                    const double expected = b.next();
                    if (std::memcmp(&rendered[k], &expected, sizeof expected) != 0)
                        QFAIL(qPrintable(QStringLiteral("sample %1: %2 instead of %3").arg(drawn).arg(rendered[k], 0, 'g', 17).arg(expected, 0, 'g', 17)));
                }
            }
        }
    }
}

// A kind of step for every channel of a module: the setting before, played 100 samples, then
// the step's.
struct ChannelsStep {
    double frequencyBefore = 49.9;
    std::vector<int> ordersBefore{2, 3, 5, 7, 11};
    double frequency = 49.9;
    std::vector<int> orders{2, 3, 5, 7, 11};
    int rampLength = 0;
    double phaseShift = 0.0;
};

Q_DECLARE_METATYPE(ChannelsStep)

void TestSynth::renderSynthsMatchesNext_data()
{
    QTest::addColumn<ChannelsStep>("step");
    QTest::addColumn<SynthLanes>("lanes");
    const auto row = [](const char* name, const ChannelsStep& step) {
        QTest::addRow("%s, SSE2", name) << step << SynthLanes::Sse2;
        if (synthLanesAvailable(SynthLanes::Avx2))
            QTest::addRow("%s, AVX2", name) << step << SynthLanes::Avx2;
    };
    ChannelsStep step;
    row("stepped, 49.9 Hz", step);
    step.rampLength = 7000;
    row("smooth, 49.9 Hz", step);
    ChannelsStep changing = step;
    changing.ordersBefore = {4, 6, 8, 9, 10};
    row("harmonics change order, 49.9 Hz", changing);
    ChannelsStep entering = step;
    entering.ordersBefore = {};
    row("harmonics enter, 49.9 Hz", entering);
    ChannelsStep leaving = step;
    leaving.orders = {};
    row("harmonics leave, 49.9 Hz", leaving);
    ChannelsStep turning = step;
    turning.phaseShift = 30.0;
    row("phases turning, 49.9 Hz", turning);
    turning.frequencyBefore = turning.frequency = 50.0;
    row("phases turning, 50 Hz", turning);
    ChannelsStep ramp = step;
    ramp.frequencyBefore = 50.0;
    ramp.frequency = 49.5;
    row("a frequency ramp, 50 to 49.5 Hz", ramp);
    ChannelsStep whole;
    whole.frequencyBefore = whole.frequency = 50.0;
    whole.rampLength = 7000;
    row("smooth, 50 Hz", whole);
    ChannelsStep above = step;
    above.orders = {2, 3, 600};
    row("a harmonic above half the rate, 49.9 Hz", above);
}

// A module's channels drawn together give, channel by channel, the bits of each synthesizer's
// next. The channels differ in level, phase, output (differentiated, inverted) and number of
// harmonics, one plays a whole frequency beside the others (it is drawn on its own), and the
// channels are listed out of the synthesizers' order, as a module's DAC channels are.
void TestSynth::renderSynthsMatchesNext()
{
    QFETCH(ChannelsStep, step);
    QFETCH(SynthLanes, lanes);
    QVERIFY(chooseSynthLanes(lanes));

    constexpr int kChannels = 7;
    const std::vector<int> channels{3, 0, 6, 1, 5, 2, 4};
    std::vector<Synth> drawn(kChannels, makeSynth());
    const auto levels = [](const std::vector<int>& orders, int channel) {
        std::vector<HarmonicLevel> harmonics;
        // The last channel plays one harmonic fewer.
        const std::size_t count = orders.size() - (channel == kChannels - 1 && !orders.empty() ? 1 : 0);
        for (std::size_t j = 0; j < count; ++j)
            harmonics.push_back({orders[j], 0.2 / double(j + 2) + 0.01 * channel});
        return harmonics;
    };
    for (int c = 0; c < kChannels; ++c) {
        Synth& synth = drawn[std::size_t(c)];
        const bool differentiate = c % 3 == 1;
        const bool invert = c % 2 == 1;
        // Channel 5 stays at 60 Hz, the whole hertz, whatever the others play.
        const double before = c == 5 ? 60.0 : step.frequencyBefore;
        const double frequency = c == 5 ? 60.0 : step.frequency;
        const double phase = 40.0 * c - 100.0;
        synth.set(0.3 + 0.05 * c, phase, before, 0, differentiate, invert, levels(step.ordersBefore, c));
        for (int k = 0; k < 100; ++k)
            synth.next();
        synth.set(0.9 - 0.05 * c, phase + step.phaseShift, frequency, step.rampLength, differentiate, invert,
                  levels(step.orders, c));
    }
    std::vector<Synth> expected = drawn;
    // Blocks of a run's sizes and odd ones, ending inside ramps and in stretches at rest.
    const std::vector<std::size_t> blocks{4800, 960, 1, 333, 4800, 2047, 4800};
    std::vector<double> out;
    std::size_t sample = 0;
    for (std::size_t block : blocks) {
        out.assign(block * channels.size(), 0.0);
        renderSynths(drawn, channels, out.data(), block);
        for (std::size_t i = 0; i < block; ++i, ++sample) {
            for (std::size_t k = 0; k < channels.size(); ++k) {
                const double wanted = expected[std::size_t(channels[k])].next();
                const double got = out[i * channels.size() + k];
                if (std::memcmp(&got, &wanted, sizeof wanted) != 0)
                    QFAIL(qPrintable(QStringLiteral("channel %1, sample %2: %3 instead of %4")
                                         .arg(channels[k]).arg(sample).arg(got, 0, 'g', 17).arg(wanted, 0, 'g', 17)));
            }
        }
    }
    for (int c = 0; c < kChannels; ++c) {
        compareStates(drawn[std::size_t(c)], expected[std::size_t(c)]);
        if (QTest::currentTestFailed())
            return;
    }
}

QTEST_APPLESS_MAIN(TestSynth)
#include "tst_synth.moc"
