#include "synth/synth.h"

#include "synth/sinetable.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTableUnits = kSineTableSize;
constexpr double kUnitsPerDegree = kTableUnits / 360.0;
// Half the sample rate: components above it would alias, so they are silenced.
constexpr double kHighestSoundingHz = 24000.0;
constexpr double kQuarterCycle = kTableUnits / 4.0;
// A differentiating sensor's output grows with frequency; it is scaled to gain 1 at 50 Hz.
constexpr double kDerivativeGainPerHz = 0.02;
constexpr double kDerivativeLeadDegrees = 90.0;

double wrapDegrees(double degrees)
{
    const double turns = degrees / 360.0;
    double wrapped = (turns - std::trunc(turns)) * 360.0;
    if (wrapped < 0.0)
        wrapped += 360.0;
    return wrapped;
}

double advancePosition(double position, double step)
{
    // One wrap at most is the usual case; subtracting the cycle is then exact.
    if (step >= 0.0 && step < kTableUnits) {
        position += step;
        return position >= kTableUnits ? position - kTableUnits : position;
    }
    const double turns = (position + step) / kTableUnits;
    double wrapped = (turns - std::trunc(turns)) * kTableUnits;
    if (wrapped < 0.0)
        wrapped += kTableUnits;
    return wrapped;
}

// Rounding can leave a position or an offset at exactly a full cycle, so an index may reach
// twice the table size.
int tableIndex(int j)
{
    if (j >= kSineTableSize)
        j -= kSineTableSize;
    if (j >= kSineTableSize)
        j -= kSineTableSize;
    return j;
}

inline double drawSample(Synth& synth)
{
    const double frequency = synth.frequencyRamp.next();
    const std::size_t count = synth.voices.size();
    const std::size_t sounding = std::min<std::size_t>(synth.harmonicsCount, count);
    Voice* voices = synth.voices.data();
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        Voice& voice = voices[i];
        const double hf = voice.harmonic * frequency;
        const double amplitude = voice.amplitudeRamp.next();
        voice.wrappedPhase = wrapDegrees(voice.phaseRamp.next());
        voice.phaseOffset = voice.wrappedPhase * kUnitsPerDegree;

        const double x = voice.phaseOffset + voice.position;
        const int whole = static_cast<int>(x);
        const int j = tableIndex(whole);
        const double table = SineTable[j] + (x - whole) * (SineTable[j + 1] - SineTable[j]);
        double value = amplitude * table;

        voice.position = advancePosition(voice.position, hf);
        if (hf > kHighestSoundingHz)
            value = 0.0;
        if (synth.differentiate)
            value *= kDerivativeGainPerHz * hf;
        // Each component plays at its own amplitude: the sum is what the entered values ask for.
        if (i < sounding)
            sum += value;
    }
    return synth.invert ? -sum : sum;
}

} // namespace

void Synth::allocateVoices(quint32 count)
{
    std::vector<Voice> fresh(count);
    for (quint32 i = 0; i < count; ++i)
        fresh[i].harmonic = i + 1;
    voices.swap(fresh);
    harmonicsCount = 0;
}

void Synth::set(double amplitude, double phase, double frequency, qint32 rampLength,
                bool differentiateOutput, bool invertOutput)
{
    differentiate = differentiateOutput;
    if (differentiate && harmonicsCount == 1)
        phase += kDerivativeLeadDegrees;
    invert = invertOutput;
    for (Voice& voice : voices)
        voice.amplitudeRamp.set(amplitude, rampLength);
    // With harmonics the lead cannot be one phase shift: every component restarts a quarter
    // cycle ahead instead.
    if (differentiate && harmonicsCount > 1) {
        for (Voice& voice : voices)
            voice.position = kQuarterCycle;
    }
    frequencyRamp.set(frequency, rampLength);
    for (Voice& voice : voices) {
        voice.phaseRamp.set(voice.harmonic * phase, rampLength);
        voice.wrappedPhase = wrapDegrees(voice.phaseRamp.value);
        voice.phaseOffset = voice.wrappedPhase * kUnitsPerDegree;
    }
}

void Synth::setVoiceAmplitude(double amplitude, qint32 rampLength, qint32 voiceIndex)
{
    if (voiceIndex == -1) {
        for (Voice& voice : voices)
            voice.amplitudeRamp.set(amplitude, rampLength);
        return;
    }
    if (voiceIndex < 0 || static_cast<std::size_t>(voiceIndex) >= voices.size())
        return;
    voices[static_cast<std::size_t>(voiceIndex)].amplitudeRamp.set(amplitude, rampLength);
}

double Synth::next()
{
    return drawSample(*this);
}

double Synth::render(double* out, std::size_t count)
{
    double peak = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const double sample = drawSample(*this);
        out[k] = sample;
        peak = std::max(peak, std::fabs(sample));
    }
    return peak;
}
