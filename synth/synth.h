#pragma once

#include "synth/lerper.h"
#include "synth/voice.h"

#include <QtGlobal>

#include <cstddef>
#include <vector>

// The instructions Synth::render draws with: SSE2, which every x86-64 processor has, or AVX2 with
// FMA where the processor has them (the default there). Both give next()'s samples bit for bit.
enum class SynthLanes { Sse2, Avx2 };

bool synthLanesAvailable(SynthLanes lanes);
// Makes every synthesizer draw with these lanes from now on; false, and nothing changed, where the
// processor lacks them. For tests and benchmarks, which check and measure each.
bool chooseSynthLanes(SynthLanes lanes);

// A differentiating sensor's output grows with frequency; it is scaled to gain 1 at 50 Hz.
inline constexpr double kDerivativeGainPerHz = 0.02;

// One harmonic of a setting: its order, a whole multiple of the frequency, and its peak
// amplitude in output volts.
struct HarmonicLevel {
    qint32 order = 0;
    double amplitude = 0.0;
};

// The sample stream of one analog output at 48000 samples per second: a fundamental and its
// harmonics, with ramps between settings, optionally as a differentiating sensor would deliver
// it (the time derivative, gain 1 at 50 Hz) and optionally negated.
//
// A harmonic is identified by its order. Whatever orders earlier settings used, the component
// of order h runs at h times the fundamental's phase, and a differentiating sensor's lead of a
// quarter of its own cycle is added to every component alike: a setting plays the same waveform
// after any history, apart from where the fundamental's own phase has got to.
struct Synth {
    bool differentiate = false;
    bool invert = false;
    Lerper frequencyRamp;       // frequency of the fundamental in Hz
    Lerper phaseRamp;           // phase of the fundamental in degrees, as handed to set
    // Voice 0 is the fundamental; then the harmonics that sound or are fading out, by rising
    // order.
    std::vector<Voice> voices;

    // The sines of one period per voice at a whole step and a steady phase, as the AVX2 lanes of
    // render draw them, kept from call to call. A period is used again only for the same step and
    // phase offset, from the position at which the last call left it. Made when render first
    // needs it; a copy of the synthesizer starts without (copies are made to be put back or
    // kept, as the preview's checkpoints are, and the room is 85 kB for a run's 11 voices).
    struct KeptPeriods {
        struct Period {
            double step = -1.0;
            double offset = 0.0;
            double nextPosition = -1.0;
            std::size_t nextIndex = 0;
            std::size_t length = 0;
        };
        std::vector<Period> periods;
        std::vector<double> room;

        KeptPeriods() = default;
        KeptPeriods(const KeptPeriods&) {}
        KeptPeriods(KeptPeriods&&) = default;
        KeptPeriods& operator=(const KeptPeriods&)
        {
            periods.assign(periods.size(), Period{});
            return *this;
        }
        KeptPeriods& operator=(KeptPeriods&&) = default;
    };
    KeptPeriods keptPeriods;

    // Starts from silence with the fundamental alone, at amplitude 0, and room for count
    // voices in all: harmonics that come and go then need no allocation up to that number.
    void allocateVoices(quint32 count);

    // The fundamental's amplitude (volts), the phase (degrees) and the frequency (Hz), and the
    // amplitude of every harmonic, at once or along ramps of rampLength samples. Each harmonic
    // moves from the amplitude it has to the one given here; one left out moves to 0 and is
    // heard until its ramp ends; one that was silent enters from 0. Harmonics of the same
    // order add up.
    void set(double amplitude, double phase, double frequency, qint32 rampLength,
             bool differentiateOutput, bool invertOutput,
             const std::vector<HarmonicLevel>& harmonics = {});

    // Advances every voice by one sample and returns the output sample in volts.
    double next();

    // Moves on by count samples without drawing them, leaving the synthesizer exactly as count
    // calls of next() would. Only where that is exact: the frequency stays as it is and every
    // oscillator steps by a whole number of table units per sample (a whole frequency in Hz times
    // a whole order); false, and nothing moved, otherwise.
    bool skip(quint64 count);

    // count successive samples of next(), bit for bit, in far less time: sample k into
    // out[k · stride].
    void render(double* out, std::size_t count, std::size_t stride = 1);
};

// count samples of the synthesizers of the channels, each bit for bit as its render gives them:
// synths[channels[k]]'s sample i into out[i · channels.size() + k]. Where the AVX2 lanes are
// chosen, the synthesizers that would walk their oscillators sample by sample are drawn side by
// side, four at a time.
void renderSynths(std::vector<Synth>& synths, const std::vector<int>& channels, double* out, std::size_t count);
