#include "synth/synth.h"

#include "synth/sinetable.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kTableUnits = kSineTableSize;
constexpr double kUnitsPerDegree = kTableUnits / 360.0;
// Half the sample rate: components above it would alias, so they are silenced.
constexpr double kHighestSoundingHz = 24000.0;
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

double wrapTableUnits(double units)
{
    const double turns = units / kTableUnits;
    double wrapped = (turns - std::trunc(turns)) * kTableUnits;
    if (wrapped < 0.0)
        wrapped += kTableUnits;
    return wrapped;
}

double advancePosition(double position, double step)
{
    // One wrap at most is the usual case; subtracting the cycle is then exact.
    if (step >= 0.0 && step < kTableUnits) {
        position += step;
        return position >= kTableUnits ? position - kTableUnits : position;
    }
    return wrapTableUnits(position + step);
}

// Moves an oscillator by count whole steps, each as advancePosition makes it. A sum of the
// position and a step is exact once the position is a multiple of the spacing of doubles at the
// largest sum, the table's size plus the step: from there the whole part runs through the
// remainders and the fraction stays. Until then (a position with finer bits, as entering
// harmonics get), the steps are taken one by one; within a cycle a sum reaches that spacing.
void skipPosition(double& position, double step, quint64 count)
{
    const double spacing = std::ldexp(1.0, std::ilogb(kTableUnits + step) - 52);
    for (; count > 0 && std::fmod(position, spacing) != 0.0; --count)
        position = advancePosition(position, step);
    const double whole = std::floor(position);
    const quint64 cycle = quint64(kSineTableSize);
    const quint64 moved = (quint64(whole) + (count % cycle) * quint64(step)) % cycle;
    position = double(moved) + (position - whole);
}

double leadDegrees(const Synth& synth)
{
    return synth.differentiate ? kDerivativeLeadDegrees : 0.0;
}

// A component's phase follows the synthesizer's: its order times the phase, and the
// derivative's lead of a quarter of its own cycle.
void placePhase(Voice& voice, double phase, double lead)
{
    voice.wrappedPhase = wrapDegrees(voice.harmonic * phase + lead);
    voice.phaseOffset = voice.wrappedPhase * kUnitsPerDegree;
}

// The sine at x table units, 0 <= x <= 2 cycles (a position and a phase offset, each within a
// cycle, or at a full cycle where rounding put it), interpolated linearly between entries.
inline double tableSine(double x)
{
    const int whole = static_cast<int>(x);
    const double* pair = SineTable + (whole >= kSineTableSize ? whole - kSineTableSize : whole);
    return pair[0] + (x - whole) * (pair[1] - pair[0]);
}

inline __attribute__((always_inline)) double drawSample(Synth& synth)
{
    const double frequency = synth.frequencyRamp.next();
    // The phase offsets always follow phaseRamp.value, so they only need redoing when it moved.
    const double previousPhase = synth.phaseRamp.value;
    const double phase = synth.phaseRamp.next();
    const bool phaseMoved = phase != previousPhase;
    const double lead = leadDegrees(synth);
    const std::size_t count = synth.voices.size();
    Voice* voices = synth.voices.data();
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        Voice& voice = voices[i];
        const double hf = voice.harmonic * frequency;
        const double amplitude = voice.amplitudeRamp.next();
        if (phaseMoved)
            placePhase(voice, phase, lead);

        double value = amplitude * tableSine(voice.phaseOffset + voice.position);

        voice.position = advancePosition(voice.position, hf);
        if (hf > kHighestSoundingHz)
            value = 0.0;
        if (synth.differentiate)
            value *= kDerivativeGainPerHz * hf;
        // Each component plays at its own amplitude: the sum is what the entered values ask for.
        sum += value;
    }
    return synth.invert ? -sum : sum;
}


// Once every ramp has reached its target, amplitudes, phase and frequency stay put and only
// the oscillators move. Drawing then needs none of the per-voice ramp work, and the voices that
// sound are summed in a loop of fixed length. The results equal those of drawSample: a voice
// left out adds nothing there either (its amplitude is 0, or it is above half the rate).
constexpr std::size_t kMaxRestingVoices = 8;

bool atRest(const Synth& synth)
{
    if (synth.frequencyRamp.running || synth.phaseRamp.running)
        return false;
    return std::none_of(synth.voices.begin(), synth.voices.end(),
                        [](const Voice& v) { return v.amplitudeRamp.running; });
}

bool soundsAtRest(const Voice& voice, double hf)
{
    return voice.amplitudeRamp.target != 0.0 && hf <= kHighestSoundingHz;
}

struct RestingVoice {
    double position;
    double step;
    double offset;
    double amplitude;
    double gain;
};

#if defined(__SSE2__)

// Two voices side by side in the lanes of a register, an odd last one beside a mute stand-in.
// Each lane does the operations of tableSine and of the oscillator step in the same order, and
// the sum takes the lanes in voice order, so the samples equal those of drawSample.
template <std::size_t N, bool Differentiate, bool Invert>
double renderSounding(RestingVoice* voices, double* out, std::size_t count)
{
    constexpr std::size_t kPairs = (N + 1) / 2;
    __m128d position[kPairs ? kPairs : 1];
    __m128d step[kPairs ? kPairs : 1];
    __m128d offset[kPairs ? kPairs : 1];
    __m128d amplitude[kPairs ? kPairs : 1];
    __m128d gain[kPairs ? kPairs : 1];
    const RestingVoice mute{0.0, 0.0, 0.0, 0.0, 0.0};
    for (std::size_t p = 0; p < kPairs; ++p) {
        const RestingVoice& a = voices[2 * p];
        const RestingVoice& b = 2 * p + 1 < N ? voices[2 * p + 1] : mute;
        position[p] = _mm_setr_pd(a.position, b.position);
        step[p] = _mm_setr_pd(a.step, b.step);
        offset[p] = _mm_setr_pd(a.offset, b.offset);
        amplitude[p] = _mm_setr_pd(a.amplitude, b.amplitude);
        gain[p] = _mm_setr_pd(a.gain, b.gain);
    }
    const __m128d cycle = _mm_set1_pd(kTableUnits);
    const __m128i lastIndex = _mm_set1_epi32(kSineTableSize - 1);
    const __m128i tableSize = _mm_set1_epi32(kSineTableSize);

    double peak = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        double sum = 0.0;
#pragma GCC unroll 4
        for (std::size_t p = 0; p < kPairs; ++p) {
            const __m128d x = _mm_add_pd(offset[p], position[p]);
            const __m128i whole = _mm_cvttpd_epi32(x);
            const __m128d fraction = _mm_sub_pd(x, _mm_cvtepi32_pd(whole));
            const __m128i index = _mm_sub_epi32(whole, _mm_and_si128(_mm_cmpgt_epi32(whole, lastIndex), tableSize));
            const __m128d first = _mm_loadu_pd(SineTable + _mm_cvtsi128_si32(index));
            const __m128d second = _mm_loadu_pd(SineTable + _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1)));
            const __m128d low = _mm_unpacklo_pd(first, second);
            const __m128d table = _mm_add_pd(low, _mm_mul_pd(fraction, _mm_sub_pd(_mm_unpackhi_pd(first, second), low)));
            __m128d value = _mm_mul_pd(amplitude[p], table);
            if (Differentiate)
                value = _mm_mul_pd(value, gain[p]);
            sum += _mm_cvtsd_f64(value);
            if (2 * p + 1 < N)
                sum += _mm_cvtsd_f64(_mm_unpackhi_pd(value, value));
            const __m128d next = _mm_add_pd(position[p], step[p]);
            position[p] = _mm_sub_pd(next, _mm_and_pd(_mm_cmpge_pd(next, cycle), cycle));
        }
        const double sample = Invert ? -sum : sum;
        out[k] = sample;
        peak = std::max(peak, std::fabs(sample));
    }
    for (std::size_t p = 0; p < kPairs; ++p) {
        voices[2 * p].position = _mm_cvtsd_f64(position[p]);
        if (2 * p + 1 < N)
            voices[2 * p + 1].position = _mm_cvtsd_f64(_mm_unpackhi_pd(position[p], position[p]));
    }
    return peak;
}

#else

template <std::size_t N, bool Differentiate, bool Invert>
double renderSounding(RestingVoice* voices, double* out, std::size_t count)
{
    // Local copies let the compiler keep the oscillators in registers across the loop.
    double position[N ? N : 1];
    double step[N ? N : 1];
    double offset[N ? N : 1];
    double amplitude[N ? N : 1];
    double gain[N ? N : 1];
    for (std::size_t i = 0; i < N; ++i) {
        position[i] = voices[i].position;
        step[i] = voices[i].step;
        offset[i] = voices[i].offset;
        amplitude[i] = voices[i].amplitude;
        gain[i] = voices[i].gain;
    }
    double peak = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        double sum = 0.0;
#pragma GCC unroll 8
        for (std::size_t i = 0; i < N; ++i) {
            double value = amplitude[i] * tableSine(offset[i] + position[i]);
            if (Differentiate)
                value *= gain[i];
            sum += value;
            const double next = position[i] + step[i];
            position[i] = next >= kTableUnits ? next - kTableUnits : next;
        }
        const double sample = Invert ? -sum : sum;
        out[k] = sample;
        peak = std::max(peak, std::fabs(sample));
    }
    for (std::size_t i = 0; i < N; ++i)
        voices[i].position = position[i];
    return peak;
}

#endif

template <std::size_t N>
double renderSounding(RestingVoice* voices, bool differentiate, bool invert, double* out,
                      std::size_t count)
{
    if (differentiate)
        return invert ? renderSounding<N, true, true>(voices, out, count)
                      : renderSounding<N, true, false>(voices, out, count);
    return invert ? renderSounding<N, false, true>(voices, out, count)
                  : renderSounding<N, false, false>(voices, out, count);
}

double renderSounding(std::size_t n, RestingVoice* voices, bool differentiate, bool invert,
                      double* out, std::size_t count)
{
    switch (n) {
    case 0: return renderSounding<0>(voices, differentiate, invert, out, count);
    case 1: return renderSounding<1>(voices, differentiate, invert, out, count);
    case 2: return renderSounding<2>(voices, differentiate, invert, out, count);
    case 3: return renderSounding<3>(voices, differentiate, invert, out, count);
    case 4: return renderSounding<4>(voices, differentiate, invert, out, count);
    case 5: return renderSounding<5>(voices, differentiate, invert, out, count);
    case 6: return renderSounding<6>(voices, differentiate, invert, out, count);
    case 7: return renderSounding<7>(voices, differentiate, invert, out, count);
    default: return renderSounding<kMaxRestingVoices>(voices, differentiate, invert, out, count);
    }
}

// Draws count samples of a synthesizer at rest; false (and nothing drawn) when a voice's
// oscillator steps by a cycle or more per sample or backwards, which the loop does not wrap, or
// when more voices sound than the loop holds.
bool renderAtRest(Synth& synth, double* out, std::size_t count, double& peak)
{
    const double frequency = synth.frequencyRamp.target;
    std::size_t audibleCount = 0;
    for (const Voice& voice : synth.voices) {
        const double hf = voice.harmonic * frequency;
        if (!(hf >= 0.0 && hf < kTableUnits))
            return false;
        if (soundsAtRest(voice, hf) && ++audibleCount > kMaxRestingVoices)
            return false;
    }
    const double phase = synth.phaseRamp.target;
    if (synth.phaseRamp.value != phase) {
        for (Voice& voice : synth.voices)
            placePhase(voice, phase, leadDegrees(synth));
    }
    synth.phaseRamp.value = phase;
    synth.frequencyRamp.value = frequency;

    RestingVoice audible[kMaxRestingVoices];
    audibleCount = 0;
    for (Voice& voice : synth.voices) {
        const double hf = voice.harmonic * frequency;
        voice.amplitudeRamp.value = voice.amplitudeRamp.target;
        if (soundsAtRest(voice, hf)) {
            audible[audibleCount++] = RestingVoice{voice.position, hf, voice.phaseOffset,
                                                   voice.amplitudeRamp.target, kDerivativeGainPerHz * hf};
            continue;
        }
        // A silent oscillator still runs on, so that it is in step when it sounds again.
        for (std::size_t k = 0; k < count; ++k)
            voice.position = advancePosition(voice.position, hf);
    }

    peak = std::max(peak, renderSounding(audibleCount, audible, synth.differentiate, synth.invert, out, count));
    audibleCount = 0;
    for (Voice& voice : synth.voices) {
        if (soundsAtRest(voice, voice.harmonic * frequency))
            voice.position = audible[audibleCount++].position;
    }
    return true;
}

// The amplitude a setting gives the harmonic of an order: the sum over its entries of that order.
double levelOf(const std::vector<HarmonicLevel>& harmonics, double order)
{
    double level = 0.0;
    for (const HarmonicLevel& harmonic : harmonics) {
        if (double(harmonic.order) == order)
            level += harmonic.amplitude;
    }
    return level;
}

} // namespace

void Synth::allocateVoices(quint32 count)
{
    std::vector<Voice> fresh;
    fresh.reserve(count);
    if (count > 0)
        fresh.emplace_back();
    voices.swap(fresh);
}

void Synth::set(double amplitude, double phase, double frequency, qint32 rampLength,
                bool differentiateOutput, bool invertOutput, const std::vector<HarmonicLevel>& harmonics)
{
    differentiate = differentiateOutput;
    invert = invertOutput;
    frequencyRamp.set(frequency, rampLength);
    phaseRamp.set(phase, rampLength);
    if (!voices.empty()) {
        voices[0].amplitudeRamp.set(amplitude, rampLength);
        for (auto it = voices.begin() + 1; it != voices.end(); ++it)
            it->amplitudeRamp.set(levelOf(harmonics, it->harmonic), rampLength);
        // A harmonic that is silent and stays silent gives up its voice.
        voices.erase(std::remove_if(voices.begin() + 1, voices.end(),
                                    [](const Voice& v) {
                                        return v.amplitudeRamp.value == 0.0 && v.amplitudeRamp.target == 0.0;
                                    }),
                     voices.end());
        for (const HarmonicLevel& harmonic : harmonics) {
            const double order = harmonic.order;
            const double level = levelOf(harmonics, order);
            auto place = voices.begin() + 1;
            while (place != voices.end() && place->harmonic < order)
                ++place;
            if (level == 0.0 || (place != voices.end() && place->harmonic == order))
                continue;
            // An entering harmonic starts from silence, its oscillator where the fundamental's
            // puts it: order times the fundamental's position.
            Voice entering;
            entering.harmonic = order;
            entering.position = wrapTableUnits(order * voices[0].position);
            entering.amplitudeRamp.set(level, rampLength);
            voices.insert(place, entering);
        }
    }
    for (Voice& voice : voices)
        placePhase(voice, phaseRamp.value, leadDegrees(*this));
}

double Synth::next()
{
    return drawSample(*this);
}

double Synth::render(double* out, std::size_t count)
{
    double peak = 0.0;
    std::size_t k = 0;
    for (; k < count && !atRest(*this); ++k) {
        out[k] = drawSample(*this);
        peak = std::max(peak, std::fabs(out[k]));
    }
    if (k < count && renderAtRest(*this, out + k, count - k, peak))
        return peak;
    for (; k < count; ++k) {
        out[k] = drawSample(*this);
        peak = std::max(peak, std::fabs(out[k]));
    }
    return peak;
}

bool Synth::skip(quint64 count)
{
    if (count == 0)
        return true;
    // A ramp from a frequency to the same one keeps it all along.
    if (frequencyRamp.running && frequencyRamp.origin != frequencyRamp.target)
        return false;
    const double frequency = frequencyRamp.target;
    for (const Voice& voice : voices) {
        const double hf = voice.harmonic * frequency;
        if (!(hf >= 0.0 && hf < kTableUnits) || hf != std::floor(hf))
            return false;
    }
    const double previousPhase = phaseRamp.value;
    frequencyRamp.skip(count);
    phaseRamp.skip(count);
    for (Voice& voice : voices) {
        skipPosition(voice.position, voice.harmonic * frequency, count);
        voice.amplitudeRamp.skip(count);
        if (phaseRamp.value != previousPhase)
            placePhase(voice, phaseRamp.value, leadDegrees(*this));
    }
    return true;
}
