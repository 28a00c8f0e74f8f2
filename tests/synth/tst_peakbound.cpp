#include "synth/peakbound.h"
#include "synth/sinetable.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Component {
    int order;
    double amplitude; // peak volts
};
using Components = std::vector<Component>;

// The largest |Σ a·g·sin(h·u + lead)| over a cycle of u, on a grid so fine that it is the
// peak to far better than the tolerances below; g is h·f/50 for a differentiating sensor.
double continuousPeak(const Components& components, bool differentiate, double frequency)
{
    constexpr int kPoints = 1 << 20;
    double peak = 0.0;
    for (int i = 0; i < kPoints; ++i) {
        const double u = 2.0 * M_PI * i / kPoints;
        double sum = 0.0;
        for (const Component& c : components) {
            const double gain = differentiate ? 0.02 * c.order * frequency : 1.0;
            sum += c.amplitude * gain * std::sin(c.order * u + (differentiate ? M_PI / 2 : 0.0));
        }
        peak = std::max(peak, std::fabs(sum));
    }
    return peak;
}

std::vector<HarmonicLevel> harmonicsOf(const Components& components)
{
    std::vector<HarmonicLevel> harmonics;
    for (std::size_t i = 1; i < components.size(); ++i)
        harmonics.push_back(HarmonicLevel{components[i].order, components[i].amplitude});
    return harmonics;
}

// The largest magnitude the synthesizer plays over `samples` samples from now.
double renderedPeak(Synth synth, std::size_t samples)
{
    std::vector<double> out(samples);
    synth.render(out.data(), out.size());
    double peak = 0.0;
    for (double v : out)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

} // namespace

Q_DECLARE_METATYPE(Components)

class TestPeakBound : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { buildSineTable(); }
    void boundsWhatPlays_data();
    void boundsWhatPlays();
    void partlySilentComponentCounts();
    void notANumberIsRefused();
};

void TestPeakBound::boundsWhatPlays_data()
{
    QTest::addColumn<Components>("before");    // the setting played first, at 50 Hz
    QTest::addColumn<Components>("after");     // the step's setting
    QTest::addColumn<double>("frequency");     // the step's frequency
    QTest::addColumn<int>("ramp");             // samples; 0 for a stepped step
    QTest::addColumn<bool>("differentiate");

    const Components none{{1, 0.0}};
    QTest::newRow("a lone fundamental") << none << Components{{1, 0.9}} << 50.0 << 0 << false;
    QTest::newRow("a fifth on the crest") << none << Components{{1, 0.891}, {5, 0.318}} << 50.0 << 0 << false;
    QTest::newRow("a third and a seventh") << none << Components{{1, 0.6}, {3, 0.2}, {7, 0.1}} << 50.0 << 0 << false;
    QTest::newRow("differentiated at 50 Hz") << none << Components{{1, 0.6}, {3, 0.1}, {7, 0.05}} << 50.0 << 0 << true;
    QTest::newRow("differentiated at 100 Hz") << none << Components{{1, 0.4}, {5, 0.02}} << 100.0 << 0 << true;
    QTest::newRow("an eleventh at 47 Hz") << none << Components{{1, 0.5}, {11, 0.45}} << 47.0 << 0 << false;
    QTest::newRow("ramp from one set of harmonics to another")
        << Components{{1, 1.0}, {3, 0.3}} << Components{{1, 0.5}, {5, 0.4}} << 50.0 << 24000 << false;
    QTest::newRow("ramp up from silence") << none << Components{{1, 0.7}, {2, 0.3}} << 50.0 << 9600 << false;
    QTest::newRow("differentiated ramp to 60 Hz")
        << Components{{1, 0.5}, {3, 0.1}} << Components{{1, 0.4}, {3, 0.15}} << 60.0 << 48000 << true;
}

// What the bound accepts plays within the limit, and it accepts every limit just above the
// peak the waveforms reach (for a ramp, the larger of its two ends).
void TestPeakBound::boundsWhatPlays()
{
    QFETCH(Components, before);
    QFETCH(Components, after);
    QFETCH(double, frequency);
    QFETCH(int, ramp);
    QFETCH(bool, differentiate);

    Synth synth;
    synth.allocateVoices(11);
    synth.set(before[0].amplitude, 20.0, 50.0, 0, differentiate, false, harmonicsOf(before));
    std::vector<double> settle(4800);
    synth.render(settle.data(), settle.size());
    synth.set(after[0].amplitude, -35.0, frequency, ramp, differentiate, false, harmonicsOf(after));

    const double played = renderedPeak(synth, std::size_t(std::max(ramp, 96000)));
    const double bound = ramp == 0
        ? continuousPeak(after, differentiate, frequency)
        : std::max(continuousPeak(before, differentiate, std::max(frequency, 50.0)),
                   continuousPeak(after, differentiate, std::max(frequency, 50.0)));
    QVERIFY2(played <= bound * (1.0 + 1e-8), qPrintable(QStringLiteral("%1 played against %2").arg(played).arg(bound)));
    QVERIFY(!peakWithin(synth, played * (1.0 - 1e-7), 4800 + ramp));
    QVERIFY(peakWithin(synth, bound * (1.0 + 2e-7), 4800 + ramp));
}

// A harmonic that crosses half the sample rate along a frequency ramp sounds for part of it:
// it counts at its full level on top of the rest.
void TestPeakBound::partlySilentComponentCounts()
{
    Synth synth;
    synth.allocateVoices(11);
    synth.set(0.5, 0.0, 47.0, 0, false, false, {{500, 0.2}});
    std::vector<double> settle(4800);
    synth.render(settle.data(), settle.size()); // 500 × 47 Hz = 23500 Hz: it sounds
    synth.set(0.5, 0.0, 55.0, 48000, false, false, {{500, 0.2}}); // 27500 Hz at the end
    QVERIFY(!peakWithin(synth, 0.69, 52800));
    QVERIFY(peakWithin(synth, 0.7 * (1.0 + 1e-7), 52800));

    // Silent at both ends, it is silent all along and bounds nothing.
    Synth high;
    high.allocateVoices(11);
    high.set(0.5, 0.0, 50.0, 0, false, false, {{500, 0.2}});
    QVERIFY(peakWithin(high, 0.5 * (1.0 + 1e-7), 4800));
}

void TestPeakBound::notANumberIsRefused()
{
    Synth synth;
    synth.allocateVoices(11);
    synth.set(std::nan(""), 0.0, 50.0, 0, false, false);
    QVERIFY(!peakWithin(synth, 10.0, 100));
    synth.set(0.5, 0.0, std::nan(""), 0, false, false);
    QVERIFY(!peakWithin(synth, 10.0, 100));
}

QTEST_APPLESS_MAIN(TestPeakBound)
#include "tst_peakbound.moc"
