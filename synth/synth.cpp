#include "synth/synth.h"

#include "synth/sinetable.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define RELVEX_WIDE_LANES 1
#include <immintrin.h>
#endif

namespace {

// The longest period render keeps (a whole step's at 50 Hz), and the room each takes: three
// more sines for the lanes that reach into the next period.
constexpr std::size_t kLongestRepeatingPeriod = 960;
constexpr std::size_t kRepeatingRoom = kLongestRepeatingPeriod + 4;

constexpr double kTableUnits = kSineTableSize;
constexpr double kUnitsPerDegree = kTableUnits / 360.0;
// Half the sample rate: components above it would alias, so they are silenced.
constexpr double kHighestSoundingHz = 24000.0;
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
    const double* pair = SineSteps + 2 * whole;
    return pair[0] + (x - whole) * pair[1];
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

// tableSine of two positions at once, each lane with the operations and the order of tableSine.
inline __m128d tableSinePair(__m128d x)
{
    const __m128i whole = _mm_cvttpd_epi32(x);
    const __m128d fraction = _mm_sub_pd(x, _mm_cvtepi32_pd(whole));
    const __m128d first = _mm_load_pd(SineSteps + 2 * _mm_cvtsi128_si32(whole));
    const __m128d second = _mm_load_pd(SineSteps + 2 * _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 1)));
    return _mm_add_pd(_mm_unpacklo_pd(first, second), _mm_mul_pd(fraction, _mm_unpackhi_pd(first, second)));
}

// Two voices side by side in the lanes of a register, an odd last one beside a mute stand-in.
// Each lane does the operations of tableSine and of the oscillator step in the same order, and
// the sum takes the lanes in voice order, so the samples equal those of drawSample.
template <std::size_t N, bool Differentiate, bool Invert>
void renderSounding(RestingVoice* voices, double* out, std::size_t count, std::size_t stride)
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

    for (std::size_t k = 0; k < count; ++k) {
        double sum = 0.0;
#pragma GCC unroll 4
        for (std::size_t p = 0; p < kPairs; ++p) {
            __m128d value = _mm_mul_pd(amplitude[p], tableSinePair(_mm_add_pd(offset[p], position[p])));
            if (Differentiate)
                value = _mm_mul_pd(value, gain[p]);
            sum += _mm_cvtsd_f64(value);
            if (2 * p + 1 < N)
                sum += _mm_cvtsd_f64(_mm_unpackhi_pd(value, value));
            const __m128d next = _mm_add_pd(position[p], step[p]);
            position[p] = _mm_sub_pd(next, _mm_and_pd(_mm_cmpge_pd(next, cycle), cycle));
        }
        out[k * stride] = Invert ? -sum : sum;
    }
    for (std::size_t p = 0; p < kPairs; ++p) {
        voices[2 * p].position = _mm_cvtsd_f64(position[p]);
        if (2 * p + 1 < N)
            voices[2 * p + 1].position = _mm_cvtsd_f64(_mm_unpackhi_pd(position[p], position[p]));
    }
}

#else

template <std::size_t N, bool Differentiate, bool Invert>
void renderSounding(RestingVoice* voices, double* out, std::size_t count, std::size_t stride)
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
        out[k * stride] = Invert ? -sum : sum;
    }
    for (std::size_t i = 0; i < N; ++i)
        voices[i].position = position[i];
}

#endif

template <std::size_t N>
void renderSounding(RestingVoice* voices, bool differentiate, bool invert, double* out, std::size_t count,
                    std::size_t stride)
{
    if (differentiate) {
        if (invert)
            renderSounding<N, true, true>(voices, out, count, stride);
        else
            renderSounding<N, true, false>(voices, out, count, stride);
    } else if (invert) {
        renderSounding<N, false, true>(voices, out, count, stride);
    } else {
        renderSounding<N, false, false>(voices, out, count, stride);
    }
}

void renderSounding(std::size_t n, RestingVoice* voices, bool differentiate, bool invert, double* out,
                    std::size_t count, std::size_t stride)
{
    switch (n) {
    case 0: return renderSounding<0>(voices, differentiate, invert, out, count, stride);
    case 1: return renderSounding<1>(voices, differentiate, invert, out, count, stride);
    case 2: return renderSounding<2>(voices, differentiate, invert, out, count, stride);
    case 3: return renderSounding<3>(voices, differentiate, invert, out, count, stride);
    case 4: return renderSounding<4>(voices, differentiate, invert, out, count, stride);
    case 5: return renderSounding<5>(voices, differentiate, invert, out, count, stride);
    case 6: return renderSounding<6>(voices, differentiate, invert, out, count, stride);
    case 7: return renderSounding<7>(voices, differentiate, invert, out, count, stride);
    default: return renderSounding<kMaxRestingVoices>(voices, differentiate, invert, out, count, stride);
    }
}

// Where every sounding oscillator sits on a whole table unit and steps by whole units (a whole
// frequency, 50 or 60 Hz, from a whole start), its additions are exact: the oscillators are all
// back where they started after `period` samples, and so are the samples. The period, or 0
// when the steps are not all whole.
std::size_t exactPeriod(const RestingVoice* voices, std::size_t count)
{
    const auto whole = static_cast<std::uint64_t>(kSineTableSize);
    std::uint64_t period = 1;
    for (std::size_t i = 0; i < count; ++i) {
        const double position = voices[i].position;
        const double step = voices[i].step;
        if (position != std::floor(position) || step != std::floor(step))
            return 0;
        const auto units = static_cast<std::uint64_t>(step);
        const std::uint64_t cycle = whole / std::gcd(whole, units);
        period = std::lcm(period, cycle);
    }
    return std::size_t(period);
}

// Whether renderAtRest draws count samples of a synthesizer at rest as a period repeated.
bool repeatsAtRest(const Synth& synth, std::size_t count)
{
    const double frequency = synth.frequencyRamp.target;
    RestingVoice audible[kMaxRestingVoices];
    std::size_t audibleCount = 0;
    for (const Voice& voice : synth.voices) {
        const double hf = voice.harmonic * frequency;
        if (!(hf >= 0.0 && hf < kTableUnits))
            return false;
        if (soundsAtRest(voice, hf)) {
            if (audibleCount == kMaxRestingVoices)
                return false;
            audible[audibleCount++] = RestingVoice{voice.position, hf, 0.0, 0.0, 0.0};
        }
    }
    const std::size_t period = exactPeriod(audible, audibleCount);
    return period > 0 && period < count;
}

// Draws count samples of a synthesizer at rest; false (and nothing drawn) when a voice's
// oscillator steps by a cycle or more per sample or backwards, which the loop does not wrap, or
// when more voices sound than the loop holds.
bool renderAtRest(Synth& synth, double* out, std::size_t count, std::size_t stride)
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

    const std::size_t period = exactPeriod(audible, audibleCount);
    if (period > 0 && period < count) {
        renderSounding(audibleCount, audible, synth.differentiate, synth.invert, out, period, stride);
        for (std::size_t k = period; k < count; ++k)
            out[k * stride] = out[(k - period) * stride];
        // A whole period brought every oscillator back to its start; the rest of the count moves
        // it on by whole units, exactly as that many additions would.
        const std::uint64_t left = (count - period) % period;
        for (std::size_t i = 0; i < audibleCount; ++i) {
            const auto start = static_cast<std::uint64_t>(audible[i].position);
            const auto step = static_cast<std::uint64_t>(audible[i].step);
            audible[i].position = double((start + left * step) % std::uint64_t(kSineTableSize));
        }
    } else {
        renderSounding(audibleCount, audible, synth.differentiate, synth.invert, out, count, stride);
    }
    audibleCount = 0;
    for (Voice& voice : synth.voices) {
        if (soundsAtRest(voice, voice.harmonic * frequency))
            voice.position = audible[audibleCount++].position;
    }
    return true;
}

// While ramps run, every sample moves the amplitudes, and perhaps the phase and the frequency.
// A stretch in which no ramp ends is drawn in SSE2 lanes, two voices side by side, with the
// operations of drawSample in its order: each amplitude is origin + slope × counter, the phase
// offsets are redone on the samples where the phase moved, the oscillator steps wrap once at
// most, and the sum takes the voices in order; the samples are drawSample's, bit for bit.
constexpr std::size_t kMaxRampVoices = 12;

// Draws until the first running ramp ends; none when nothing runs.
std::size_t drawsLeft(const Lerper& lerper)
{
    return lerper.running ? std::size_t(lerper.length - lerper.counter) : std::numeric_limits<std::size_t>::max();
}

// The value the lerper gives at the draw `ahead` samples from now, while it keeps running.
double valueAhead(const Lerper& lerper, std::size_t ahead)
{
    return lerper.running ? lerper.origin + lerper.slope * double(lerper.counter + ahead) : lerper.target;
}

std::size_t rampStretch(const Synth& synth, std::size_t count)
{
    std::size_t n = std::min({count, drawsLeft(synth.frequencyRamp), drawsLeft(synth.phaseRamp)});
    for (const Voice& voice : synth.voices)
        n = std::min(n, drawsLeft(voice.amplitudeRamp));
    return n;
}

#if defined(__SSE2__)

// Whether n samples from now fit the lanes: few enough voices, every oscillator stepping forward
// by less than a cycle, and every phase small enough to be cut to whole turns through a 32-bit
// integer. A lerper's values are monotonic, so its first and last value bound all of them.
bool fitsLanes(const Synth& synth, std::size_t n)
{
    if (synth.voices.empty() || synth.voices.size() > kMaxRampVoices)
        return false;
    const double frequencies[] = {valueAhead(synth.frequencyRamp, 0), valueAhead(synth.frequencyRamp, n - 1)};
    const double phases[] = {valueAhead(synth.phaseRamp, 0), valueAhead(synth.phaseRamp, n - 1)};
    constexpr double kLargestTurns = double(1 << 30);
    for (const Voice& voice : synth.voices) {
        for (double frequency : frequencies) {
            const double hf = voice.harmonic * frequency;
            if (!(hf >= 0.0 && hf < kTableUnits))
                return false;
        }
        for (double phase : phases) {
            if (!(std::fabs((voice.harmonic * phase + leadDegrees(synth)) / 360.0) < kLargestTurns))
                return false;
        }
    }
    return true;
}

// Whether a lerper gives the same value at every one of the next n draws.
bool steadyAhead(const Lerper& lerper)
{
    return !lerper.running || lerper.slope == 0.0;
}

// The lerper as n draws leave it.
void skipDraws(Lerper& lerper, std::size_t n)
{
    lerper.value = valueAhead(lerper, n - 1);
    if (lerper.running) {
        lerper.counter += quint32(n);
        lerper.running = lerper.counter < lerper.length;
    }
}

// Steady: the frequency and the phase stay as they are while the amplitudes ramp, so the
// oscillator steps, the silencing above half the rate and the derivative's gains are worked out
// once for the stretch, and the phase offsets not at all.
template <std::size_t P, bool Differentiate, bool Steady>
void renderRampLanes(Synth& synth, double* out, std::size_t n, std::size_t stride)
{
    const std::size_t count = synth.voices.size();
    Voice* voices = synth.voices.data();
    __m128d harmonic[P];
    __m128d position[P];
    __m128d offset[P];
    __m128d wrapped[P];
    __m128d origin[P];
    __m128d slope[P];
    __m128d counter[P];
    __m128d amplitude[P];
    // A lane beyond the voices plays nothing and is left out of the sum.
    const Voice mute = [] {
        Voice v;
        v.harmonic = 0.0;
        return v;
    }();
    for (std::size_t p = 0; p < P; ++p) {
        const Voice& a = voices[2 * p];
        const Voice& b = 2 * p + 1 < count ? voices[2 * p + 1] : mute;
        harmonic[p] = _mm_setr_pd(a.harmonic, b.harmonic);
        position[p] = _mm_setr_pd(a.position, b.position);
        offset[p] = _mm_setr_pd(a.phaseOffset, b.phaseOffset);
        wrapped[p] = _mm_setr_pd(a.wrappedPhase, b.wrappedPhase);
        // A lerper at rest gives its target: target + 0 × 0.
        const auto originOf = [](const Lerper& l) { return l.running ? l.origin : l.target; };
        const auto slopeOf = [](const Lerper& l) { return l.running ? l.slope : 0.0; };
        const auto counterOf = [](const Lerper& l) { return l.running ? double(l.counter) : 0.0; };
        origin[p] = _mm_setr_pd(originOf(a.amplitudeRamp), originOf(b.amplitudeRamp));
        slope[p] = _mm_setr_pd(slopeOf(a.amplitudeRamp), slopeOf(b.amplitudeRamp));
        counter[p] = _mm_setr_pd(counterOf(a.amplitudeRamp), counterOf(b.amplitudeRamp));
        amplitude[p] = _mm_setzero_pd();
    }
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d cycle = _mm_set1_pd(kTableUnits);
    const __m128d highest = _mm_set1_pd(kHighestSoundingHz);
    const __m128d gainPerHz = _mm_set1_pd(kDerivativeGainPerHz);
    const __m128d turn = _mm_set1_pd(360.0);
    const __m128d unitsPerDegree = _mm_set1_pd(kUnitsPerDegree);
    const __m128d lead = _mm_set1_pd(leadDegrees(synth));
    const __m128d zero = _mm_setzero_pd();
    __m128d steadyStep[P];
    __m128d steadySilence[P];
    __m128d steadyGain[P];
    if (Steady) {
        const __m128d frequency = _mm_set1_pd(valueAhead(synth.frequencyRamp, 0));
        for (std::size_t p = 0; p < P; ++p) {
            steadyStep[p] = _mm_mul_pd(harmonic[p], frequency);
            steadySilence[p] = _mm_cmpgt_pd(steadyStep[p], highest);
            steadyGain[p] = _mm_mul_pd(gainPerHz, steadyStep[p]);
        }
    }

    for (std::size_t k = 0; k < n; ++k) {
        const __m128d frequency = Steady ? zero : _mm_set1_pd(synth.frequencyRamp.next());
        const double previousPhase = synth.phaseRamp.value;
        const double phase = Steady ? previousPhase : synth.phaseRamp.next();
        const bool phaseMoved = phase != previousPhase;
        const __m128d phaseLanes = _mm_set1_pd(phase);
        double sum = 0.0;
#pragma GCC unroll 6
        for (std::size_t p = 0; p < P; ++p) {
            const __m128d hf = Steady ? steadyStep[p] : _mm_mul_pd(harmonic[p], frequency);
            amplitude[p] = _mm_add_pd(origin[p], _mm_mul_pd(slope[p], counter[p]));
            counter[p] = _mm_add_pd(counter[p], one);
            if (!Steady && phaseMoved) {
                const __m128d turns = _mm_div_pd(_mm_add_pd(_mm_mul_pd(harmonic[p], phaseLanes), lead), turn);
                __m128d w = _mm_mul_pd(_mm_sub_pd(turns, _mm_cvtepi32_pd(_mm_cvttpd_epi32(turns))), turn);
                w = _mm_add_pd(w, _mm_and_pd(_mm_cmplt_pd(w, zero), turn));
                wrapped[p] = w;
                offset[p] = _mm_mul_pd(w, unitsPerDegree);
            }
            __m128d value = _mm_mul_pd(amplitude[p], tableSinePair(_mm_add_pd(offset[p], position[p])));
            const __m128d next = _mm_add_pd(position[p], hf);
            position[p] = _mm_sub_pd(next, _mm_and_pd(_mm_cmpge_pd(next, cycle), cycle));
            value = _mm_andnot_pd(Steady ? steadySilence[p] : _mm_cmpgt_pd(hf, highest), value);
            if (Differentiate)
                value = _mm_mul_pd(value, Steady ? steadyGain[p] : _mm_mul_pd(gainPerHz, hf));
            sum += _mm_cvtsd_f64(value);
            if (2 * p + 1 < count)
                sum += _mm_cvtsd_f64(_mm_unpackhi_pd(value, value));
        }
        out[k * stride] = synth.invert ? -sum : sum;
    }
    if (Steady) {
        skipDraws(synth.frequencyRamp, n);
        skipDraws(synth.phaseRamp, n);
    }

    const auto lane = [](__m128d v, std::size_t i) { return i == 0 ? _mm_cvtsd_f64(v) : _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); };
    for (std::size_t i = 0; i < count; ++i) {
        Voice& voice = voices[i];
        const std::size_t p = i / 2;
        voice.position = lane(position[p], i % 2);
        voice.phaseOffset = lane(offset[p], i % 2);
        voice.wrappedPhase = lane(wrapped[p], i % 2);
        Lerper& ramp = voice.amplitudeRamp;
        if (ramp.running) {
            ramp.value = lane(amplitude[p], i % 2);
            ramp.counter += quint32(n);
            ramp.running = ramp.counter < ramp.length;
        } else {
            ramp.value = ramp.target;
        }
    }
}

template <std::size_t P>
void renderRampLanes(Synth& synth, double* out, std::size_t n, std::size_t stride)
{
    const bool steady = steadyAhead(synth.frequencyRamp) && steadyAhead(synth.phaseRamp)
        && valueAhead(synth.phaseRamp, 0) == synth.phaseRamp.value;
    if (synth.differentiate) {
        if (steady)
            renderRampLanes<P, true, true>(synth, out, n, stride);
        else
            renderRampLanes<P, true, false>(synth, out, n, stride);
    } else if (steady) {
        renderRampLanes<P, false, true>(synth, out, n, stride);
    } else {
        renderRampLanes<P, false, false>(synth, out, n, stride);
    }
}

// Draws n samples in which no ramp ends; false (and nothing drawn) when they do not fit the lanes.
bool renderRamp(Synth& synth, double* out, std::size_t n, std::size_t stride)
{
    if (!fitsLanes(synth, n))
        return false;
    switch ((synth.voices.size() + 1) / 2) {
    case 1: renderRampLanes<1>(synth, out, n, stride); break;
    case 2: renderRampLanes<2>(synth, out, n, stride); break;
    case 3: renderRampLanes<3>(synth, out, n, stride); break;
    case 4: renderRampLanes<4>(synth, out, n, stride); break;
    case 5: renderRampLanes<5>(synth, out, n, stride); break;
    default: renderRampLanes<6>(synth, out, n, stride); break;
    }
    return true;
}

#else

bool renderRamp(Synth&, double*, std::size_t, std::size_t)
{
    return false;
}

#endif

#if defined(RELVEX_WIDE_LANES)

// AVX2, four samples of one voice side by side, for a steady frequency. The lanes above draw
// voices side by side and pay for every sample's sum across them; these draw one voice at a time
// along the samples, into a sum that takes the voices in order, so that each sample gets
// drawSample's operations in drawSample's order and the same bits. Where an oscillator sits on a
// whole table unit and steps by whole units (50 or 60 Hz, and their harmonics) its additions are
// exact: its position at any sample is its start plus that many steps, less whole cycles, with no
// walk from sample to sample; and while its phase stays, its sines repeat after its period, which
// is drawn once and kept from call to call, however its amplitude ramps. While the phases turn,
// each sample's offsets are worked out in the lanes, and an oscillator off the whole steps is
// walked as next walks it. Off the whole steps with the phases steady, and along a frequency ramp,
// the lanes above are as fast as these (every sample of every voice needs its own look-up in the
// table either way), so they draw there.
#define RELVEX_WIDE __attribute__((target("avx2")))

constexpr std::size_t kMaxWideVoices = 16;
// Samples summed at a time: the sum stays in the first-level cache.
constexpr std::size_t kWideChunk = 512;

std::atomic<bool>& wideLanesChosen()
{
    static std::atomic<bool> chosen{synthLanesAvailable(SynthLanes::Avx2)};
    return chosen;
}

// Whether the phase offsets stay as they are over the stretch.
bool phaseStays(const Synth& synth)
{
    return steadyAhead(synth.phaseRamp) && valueAhead(synth.phaseRamp, 0) == synth.phaseRamp.value;
}

bool isWhole(double x)
{
    return x == std::floor(x);
}

// Whether n samples from now fit: few enough voices, the frequency steady, every oscillator
// stepping forward by less than a cycle, and, where one is not at a whole step from a whole
// position (its walk and look-ups cost here what they cost in the SSE2 lanes), phases that turn.
bool wideFits(const Synth& synth, std::size_t n)
{
    if (synth.voices.empty() || synth.voices.size() > kMaxWideVoices || !steadyAhead(synth.frequencyRamp))
        return false;
    const double frequency = valueAhead(synth.frequencyRamp, 0);
    bool walked = false;
    for (const Voice& voice : synth.voices) {
        const double hf = voice.harmonic * frequency;
        if (!(hf >= 0.0 && hf < kTableUnits))
            return false;
        walked = walked || !isWhole(hf) || !isWhole(voice.position);
    }
    if (walked && phaseStays(synth))
        return false;
    return std::isfinite(valueAhead(synth.phaseRamp, 0)) && std::isfinite(valueAhead(synth.phaseRamp, n - 1));
}

// The lerper's values at draws i … i + 3 from now.
RELVEX_WIDE inline __m256d lerperAhead(const Lerper& lerper, std::size_t i)
{
    if (!lerper.running)
        return _mm256_set1_pd(lerper.target);
    const __m256d counter = _mm256_add_pd(_mm256_set1_pd(double(lerper.counter) + double(i)), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
    return _mm256_add_pd(_mm256_set1_pd(lerper.origin), _mm256_mul_pd(_mm256_set1_pd(lerper.slope), counter));
}

// tableSine of four positions, each lane with its operations in its order (x − trunc(x) is
// tableSine's x − whole). The indices are taken from the bits of trunc(x) + 2^52, whose low word
// is the whole part, doubled in the lanes and read back from memory: the loads cost less than
// taking each lane out of the register.
RELVEX_WIDE inline __m256d tableSine4(__m256d x)
{
    const __m256d whole = _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d fraction = _mm256_sub_pd(x, whole);
    const __m256i bits = _mm256_castpd_si256(_mm256_add_pd(whole, _mm256_set1_pd(4503599627370496.0)));
    alignas(32) std::uint32_t index[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_add_epi64(bits, bits));
    // Left to itself the compiler takes the words out of the register lane by lane again.
    asm("" : "+m"(index));
    const __m256d even = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(SineSteps + index[0])),
                                              _mm_load_pd(SineSteps + index[4]), 1);
    const __m256d odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(SineSteps + index[2])),
                                             _mm_load_pd(SineSteps + index[6]), 1);
    return _mm256_add_pd(_mm256_unpacklo_pd(even, odd), _mm256_mul_pd(fraction, _mm256_unpackhi_pd(even, odd)));
}

// placePhase's offsets in table units for four phases.
RELVEX_WIDE inline __m256d phaseOffsets(__m256d phase, __m256d harmonic, __m256d lead)
{
    const __m256d turn = _mm256_set1_pd(360.0);
    const __m256d turns = _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(harmonic, phase), lead), turn);
    __m256d wrapped = _mm256_mul_pd(_mm256_sub_pd(turns, _mm256_round_pd(turns, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)), turn);
    wrapped = _mm256_add_pd(wrapped, _mm256_and_pd(_mm256_cmp_pd(wrapped, _mm256_setzero_pd(), _CMP_LT_OQ), turn));
    return _mm256_mul_pd(wrapped, _mm256_set1_pd(kUnitsPerDegree));
}

// Positions start + i × step, i … i + 3: the sum less whole cycles, all of it exact.
RELVEX_WIDE inline __m256d wholePositions(double start, double step, std::size_t i)
{
    const __m256d cycle = _mm256_set1_pd(kTableUnits);
    const __m256d index = _mm256_add_pd(_mm256_set1_pd(double(i)), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
    const __m256d sum = _mm256_add_pd(_mm256_set1_pd(start), _mm256_mul_pd(index, _mm256_set1_pd(step)));
    const __m256d cycles = _mm256_round_pd(_mm256_mul_pd(sum, _mm256_set1_pd(1.0 / kTableUnits)), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    __m256d rest = _mm256_sub_pd(sum, _mm256_mul_pd(cycles, cycle));
    // The quotient's rounding may leave one cycle too many or too few.
    rest = _mm256_add_pd(rest, _mm256_and_pd(_mm256_cmp_pd(rest, _mm256_setzero_pd(), _CMP_LT_OQ), cycle));
    return _mm256_sub_pd(rest, _mm256_and_pd(_mm256_cmp_pd(rest, cycle, _CMP_GE_OQ), cycle));
}

double wholePositionAfter(double start, double step, std::size_t count)
{
    const auto cycle = std::uint64_t(kSineTableSize);
    return double((std::uint64_t(start) + (count % cycle) * std::uint64_t(step)) % cycle);
}

// One step of four oscillators, as advancePosition makes it for a step below a cycle.
RELVEX_WIDE inline __m256d stepOscillators(__m256d position, __m256d step)
{
    const __m256d cycle = _mm256_set1_pd(kTableUnits);
    const __m256d next = _mm256_add_pd(position, step);
    return _mm256_sub_pd(next, _mm256_and_pd(_mm256_cmp_pd(next, cycle, _CMP_GE_OQ), cycle));
}

// The positions of four oscillators before each of `padded` samples (a multiple of 4), walked
// step by step as next walks them, into rows[v][0 … padded], the last one the position after
// them all.
RELVEX_WIDE void walkOscillators(__m256d position, __m256d step, double* const* rows, std::size_t padded)
{
    const __m256d cycle = _mm256_set1_pd(kTableUnits);
    for (std::size_t i = 0; i < padded; i += 4) {
        const __m256d p0 = position;
        __m256d p1 = _mm256_add_pd(p0, step);
        __m256d p2 = _mm256_add_pd(p1, step);
        __m256d p3 = _mm256_add_pd(p2, step);
        position = _mm256_add_pd(p3, step);
        // The positions only grow until one wraps: where the last has not reached a cycle, none
        // has, and the four additions were the steps.
        if (__builtin_expect(_mm256_movemask_pd(_mm256_cmp_pd(position, cycle, _CMP_GE_OQ)) != 0, 0)) {
            p1 = stepOscillators(p0, step);
            p2 = stepOscillators(p1, step);
            p3 = stepOscillators(p2, step);
            position = stepOscillators(p3, step);
        }
        const __m256d t0 = _mm256_unpacklo_pd(p0, p1);
        const __m256d t1 = _mm256_unpackhi_pd(p0, p1);
        const __m256d t2 = _mm256_unpacklo_pd(p2, p3);
        const __m256d t3 = _mm256_unpackhi_pd(p2, p3);
        _mm256_storeu_pd(rows[0] + i, _mm256_permute2f128_pd(t0, t2, 0x20));
        _mm256_storeu_pd(rows[1] + i, _mm256_permute2f128_pd(t1, t3, 0x20));
        _mm256_storeu_pd(rows[2] + i, _mm256_permute2f128_pd(t0, t2, 0x31));
        _mm256_storeu_pd(rows[3] + i, _mm256_permute2f128_pd(t1, t3, 0x31));
    }
    alignas(32) double last[4];
    _mm256_store_pd(last, position);
    for (std::size_t v = 0; v < 4; ++v)
        rows[v][padded] = last[v];
}

// A voice as the lanes draw it over a stretch.
struct WideVoice {
    const Voice* voice = nullptr;
    double step = 0.0;              // its step per sample
    double start = 0.0;             // its position where the stretch starts
    bool whole = false;             // a whole step from a whole position: positions in closed form
    const double* positions = nullptr; // the chunk's positions, walked, where not whole
    bool sounds = false;            // whether it adds anything to the samples
    const double* period = nullptr; // the sines of one period and three more, where they repeat
    std::size_t periodLength = 0;
    std::size_t periodAt = 0;       // where the chunk starts in the period
};

// The table's sines for a voice at a whole step and a steady phase at samples i … i + 3 of the
// stretch.
RELVEX_WIDE inline __m256d periodSines(const WideVoice& wide, std::size_t i)
{
    return tableSine4(_mm256_add_pd(_mm256_set1_pd(wide.voice->phaseOffset), wholePositions(wide.start, wide.step, i)));
}

// amplitude × sine, times the derivative's gain, for one voice on four samples.
template <bool Differentiate, bool Ramping>
struct VoiceValues {
    __m256d origin;
    __m256d slope;
    __m256d counter;
    __m256d gain;

    RELVEX_WIDE inline __attribute__((always_inline)) __m256d operator()(__m256d sines)
    {
        __m256d value;
        if (Ramping) {
            value = _mm256_mul_pd(_mm256_add_pd(origin, _mm256_mul_pd(slope, counter)), sines);
            counter = _mm256_add_pd(counter, _mm256_set1_pd(4.0));
        } else {
            value = _mm256_mul_pd(origin, sines);
        }
        return Differentiate ? _mm256_mul_pd(value, gain) : value;
    }
};

// The sum after a voice: the first starts from 0 as drawSample's sum does.
template <bool First>
RELVEX_WIDE inline __attribute__((always_inline)) void addInto(double* sum, __m256d value)
{
    _mm256_storeu_pd(sum, _mm256_add_pd(First ? _mm256_setzero_pd() : _mm256_loadu_pd(sum), value));
}

// Adds a voice's values for samples base … base + padded of the stretch into the chunk's sum.
template <bool Differentiate, bool Ramping, bool First>
RELVEX_WIDE void addVoice(const Synth& synth, WideVoice& wide, std::size_t base, std::size_t count, std::size_t padded,
                          bool steadyPhase, const double* phases, double* sum)
{
    const Lerper& amplitude = wide.voice->amplitudeRamp;
    VoiceValues<Differentiate, Ramping> values{
        _mm256_set1_pd(Ramping ? amplitude.origin : amplitude.target), _mm256_set1_pd(amplitude.slope),
        _mm256_add_pd(_mm256_set1_pd(double(amplitude.counter) + double(base)), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0)),
        _mm256_set1_pd(kDerivativeGainPerHz * wide.step)};
    if (!wide.period) {
        // A whole step moves each position by four steps from sample to sample four on, wrapped
        // once at most where they are less than a cycle; exact, as every sum is whole. Other
        // positions were walked.
        const __m256d cycle = _mm256_set1_pd(kTableUnits);
        const __m256d advance = _mm256_set1_pd(4.0 * wide.step);
        const __m256d harmonic = _mm256_set1_pd(wide.voice->harmonic);
        const __m256d lead = _mm256_set1_pd(leadDegrees(synth));
        const bool stepping = wide.whole && 4.0 * wide.step < kTableUnits;
        __m256d positions = wide.whole ? wholePositions(wide.start, wide.step, base) : _mm256_setzero_pd();
        for (std::size_t local = 0; local < padded; local += 4) {
            const __m256d offset = steadyPhase ? _mm256_set1_pd(wide.voice->phaseOffset)
                                               : phaseOffsets(_mm256_load_pd(phases + local), harmonic, lead);
            const __m256d at = !wide.whole ? _mm256_loadu_pd(wide.positions + local)
                : stepping                 ? positions
                                           : wholePositions(wide.start, wide.step, base + local);
            addInto<First>(sum + local, values(tableSine4(_mm256_add_pd(offset, at))));
            if (stepping) {
                positions = _mm256_add_pd(positions, advance);
                positions = _mm256_sub_pd(positions, _mm256_and_pd(_mm256_cmp_pd(positions, cycle, _CMP_GE_OQ), cycle));
            }
        }
        return;
    }
    // Along the period, in runs that do not reach past its end (the table holds three more).
    const std::size_t length = wide.periodLength;
    std::size_t j = wide.periodAt;
    for (std::size_t local = 0; local < padded;) {
        const double* sines = wide.period + j;
        const std::size_t run = std::min(padded - local, (length - j + 3) & ~std::size_t(3));
        for (std::size_t k = 0; k < run; k += 4)
            addInto<First>(sum + local + k, values(_mm256_loadu_pd(sines + k)));
        local += run;
        j = (j + run) % length;
    }
    wide.periodAt = (wide.periodAt + count) % length;
}

template <bool First>
RELVEX_WIDE void addVoiceAs(const Synth& synth, WideVoice& wide, std::size_t base, std::size_t count,
                            std::size_t padded, bool steadyPhase, const double* phases, double* sum)
{
    const bool ramping = wide.voice->amplitudeRamp.running;
    if (synth.differentiate)
        ramping ? addVoice<true, true, First>(synth, wide, base, count, padded, steadyPhase, phases, sum)
                : addVoice<true, false, First>(synth, wide, base, count, padded, steadyPhase, phases, sum);
    else
        ramping ? addVoice<false, true, First>(synth, wide, base, count, padded, steadyPhase, phases, sum)
                : addVoice<false, false, First>(synth, wide, base, count, padded, steadyPhase, phases, sum);
}

RELVEX_WIDE bool renderWideLanes(Synth& synth, double* out, std::size_t n, std::size_t stride)
{
    const bool steadyPhase = phaseStays(synth);
    const double frequency = valueAhead(synth.frequencyRamp, 0);
    const std::size_t voiceCount = synth.voices.size();
    Synth::KeptPeriods& kept = synth.keptPeriods;
    if (steadyPhase && kept.periods.size() < voiceCount) {
        const std::size_t room = std::max(voiceCount, synth.voices.capacity());
        kept.periods.assign(room, Synth::KeptPeriods::Period{});
        kept.room.assign(room * kRepeatingRoom, 0.0);
    }
    WideVoice wide[kMaxWideVoices];
    for (std::size_t v = 0; v < voiceCount; ++v) {
        const Voice& voice = synth.voices[v];
        WideVoice& w = wide[v];
        w.voice = &voice;
        w.step = voice.harmonic * frequency;
        w.start = voice.position;
        w.whole = isWhole(w.step) && isWhole(voice.position);
        // Above half the rate a component adds 0, as does one at amplitude 0, and the sum, never
        // −0, stays as it is.
        w.sounds = (voice.amplitudeRamp.running || voice.amplitudeRamp.target != 0.0) && w.step <= kHighestSoundingHz;
        const auto units = std::uint64_t(w.step);
        const std::size_t period = std::size_t(std::uint64_t(kSineTableSize) / std::gcd(std::uint64_t(kSineTableSize), units));
        if (!w.whole || !w.sounds || !steadyPhase || period > kLongestRepeatingPeriod)
            continue;
        // The sines of a period and three more, for the lanes that reach into the next, drawn
        // unless the last call left them for this step, offset and position.
        Synth::KeptPeriods::Period& known = kept.periods[v];
        double* sines = kept.room.data() + v * kRepeatingRoom;
        if (!(known.step == w.step && known.offset == voice.phaseOffset && known.nextPosition == voice.position
              && known.length == period)) {
            for (std::size_t i = 0; i < period + 3; i += 4)
                _mm256_storeu_pd(sines + i, periodSines(w, i));
            known = Synth::KeptPeriods::Period{w.step, voice.phaseOffset, voice.position, 0, period};
        }
        w.period = sines;
        w.periodLength = period;
        w.periodAt = known.nextIndex;
    }

    for (std::size_t base = 0; base < n;) {
        const std::size_t count = std::min(n - base, kWideChunk);
        const std::size_t padded = (count + 3) & ~std::size_t(3);
        alignas(32) double sum[kWideChunk];
        // Positions that are not whole are walked, four voices at a time; lanes beyond them
        // write to the spare row.
        alignas(32) double walkedRows[kMaxWideVoices + 1][kWideChunk + 1];
        std::size_t walked[kMaxWideVoices];
        std::size_t walkedCount = 0;
        for (std::size_t v = 0; v < voiceCount; ++v) {
            if (!wide[v].whole)
                walked[walkedCount++] = v;
        }
        for (std::size_t first = 0; first < walkedCount; first += 4) {
            alignas(32) double starts[4] = {};
            alignas(32) double steps[4] = {};
            double* rows[4];
            for (std::size_t j = 0; j < 4; ++j) {
                const bool lane = first + j < walkedCount;
                rows[j] = walkedRows[lane ? first + j : kMaxWideVoices];
                if (lane) {
                    starts[j] = synth.voices[walked[first + j]].position;
                    steps[j] = wide[walked[first + j]].step;
                }
            }
            walkOscillators(_mm256_load_pd(starts), _mm256_load_pd(steps), rows, padded);
            for (std::size_t j = 0; j < 4 && first + j < walkedCount; ++j) {
                wide[walked[first + j]].positions = rows[j];
                synth.voices[walked[first + j]].position = rows[j][count];
            }
        }
        // The phase of every sample of the chunk, the same for every voice.
        alignas(32) double phases[kWideChunk];
        if (!steadyPhase) {
            for (std::size_t i = 0; i < padded; i += 4)
                _mm256_store_pd(phases + i, lerperAhead(synth.phaseRamp, base + i));
        }
        bool first = true;
        for (std::size_t v = 0; v < voiceCount; ++v) {
            if (!wide[v].sounds)
                continue;
            first ? addVoiceAs<true>(synth, wide[v], base, count, padded, steadyPhase, phases, sum)
                  : addVoiceAs<false>(synth, wide[v], base, count, padded, steadyPhase, phases, sum);
            first = false;
        }
        if (first)
            std::fill(sum, sum + padded, 0.0);
        double* to = out + base * stride;
        if (synth.invert) {
            for (std::size_t i = 0; i < count; ++i)
                to[i * stride] = -sum[i];
        } else {
            for (std::size_t i = 0; i < count; ++i)
                to[i * stride] = sum[i];
        }
        base += count;
    }

    skipDraws(synth.frequencyRamp, n);
    skipDraws(synth.phaseRamp, n);
    for (std::size_t v = 0; v < voiceCount; ++v) {
        Voice& voice = synth.voices[v];
        if (wide[v].whole)
            voice.position = wholePositionAfter(wide[v].start, wide[v].step, n);
        skipDraws(voice.amplitudeRamp, n);
        if (!steadyPhase)
            placePhase(voice, synth.phaseRamp.value, leadDegrees(synth));
        if (wide[v].period) {
            kept.periods[v].nextPosition = voice.position;
            kept.periods[v].nextIndex = wide[v].periodAt;
        }
    }
    return true;
}

// Several synthesizers side by side, one in each of four lanes, for the stretches the lanes
// above would walk sample by sample (positions off the whole steps) or that a frequency ramp
// runs through. Within one synthesizer every sample waits for the last one's positions; four
// synthesizers' walks go on at once. Each lane does drawSample's operations on its own
// synthesizer in drawSample's order, voice after voice into its sum, so every sample keeps its
// bits. A lane beyond the synthesizers, or a voice beyond a synthesizer's, plays at amplitude 0
// and adds a zero, which leaves a sum (never −0) as it is.
constexpr std::size_t kMaxTogetherVoices = 12;
// Samples summed at a time: the sums, the frequencies and phases stay in the first-level cache.
constexpr std::size_t kTogetherChunk = 256;

// Whether the synthesizer's next n samples fit these lanes and are faster here: every
// oscillator stepping forward by less than a cycle at both ends of the stretch (the frequency
// moves straight between them), finite phases, and an oscillator that would be walked or a
// frequency that ramps.
bool togetherFits(const Synth& synth, std::size_t n)
{
    if (synth.voices.empty() || synth.voices.size() > kMaxTogetherVoices)
        return false;
    const double frequencies[] = {valueAhead(synth.frequencyRamp, 0), valueAhead(synth.frequencyRamp, n - 1)};
    bool walked = !steadyAhead(synth.frequencyRamp);
    for (const Voice& voice : synth.voices) {
        for (double frequency : frequencies) {
            const double hf = voice.harmonic * frequency;
            if (!(hf >= 0.0 && hf < kTableUnits))
                return false;
        }
        walked = walked || !isWhole(voice.harmonic * frequencies[0]) || !isWhole(voice.position);
    }
    return walked && std::isfinite(valueAhead(synth.phaseRamp, 0)) && std::isfinite(valueAhead(synth.phaseRamp, n - 1));
}

// A lerper as four lanes draw it: origin + slope × counter, or its target at rest (+ 0 × 0).
struct LerperLanes {
    alignas(32) double origin[4] = {};
    alignas(32) double slope[4] = {};
    alignas(32) double counter[4] = {};

    void take(std::size_t lane, const Lerper& lerper)
    {
        origin[lane] = lerper.running ? lerper.origin : lerper.target;
        slope[lane] = lerper.running ? lerper.slope : 0.0;
        counter[lane] = lerper.running ? double(lerper.counter) : 0.0;
    }

    // The values at draws i … of the stretch, one per lane.
    RELVEX_WIDE __m256d at(std::size_t i) const
    {
        return _mm256_add_pd(_mm256_load_pd(origin),
                             _mm256_mul_pd(_mm256_load_pd(slope), _mm256_add_pd(_mm256_load_pd(counter), _mm256_set1_pd(double(i)))));
    }
};

// Up to four synthesizers, their voices lane by lane.
struct TogetherLanes {
    Synth* synths[4] = {};
    std::size_t columns[4] = {};
    std::size_t lanes = 0;
    std::size_t voices = 0;
    LerperLanes frequency;
    LerperLanes phase;
    alignas(32) double lastPhase[4] = {};
    alignas(32) double lead[4] = {};
    alignas(32) double differentiates[4] = {}; // all bits set where the lane's synthesizer differentiates
    alignas(32) double sign[4] = {};           // the sign bit where it inverts
    alignas(32) double harmonic[kMaxTogetherVoices][4] = {};
    alignas(32) double position[kMaxTogetherVoices][4] = {};
    alignas(32) double offset[kMaxTogetherVoices][4] = {};
    LerperLanes amplitude[kMaxTogetherVoices];
};

RELVEX_WIDE inline double allBits()
{
    return _mm256_cvtsd_f64(_mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
}

// One voice of the four lanes along a chunk: drawSample's operations for it, sample by sample.
template <bool SteadyFrequency, bool SteadyPhase, bool Ramping, bool Differentiate>
struct TogetherVoice {
    __m256d harmonic;
    __m256d position;
    __m256d offset;
    __m256d origin;
    __m256d slope;
    __m256d counter;
    __m256d steadyStep;
    __m256d steadySilence;
    __m256d steadyGain;
    __m256d differentiates;
    __m256d lead;

    RELVEX_WIDE inline __attribute__((always_inline)) void load(const TogetherLanes& t, std::size_t v, std::size_t base,
                                                                 __m256d frequency)
    {
        harmonic = _mm256_load_pd(t.harmonic[v]);
        position = _mm256_load_pd(t.position[v]);
        offset = _mm256_load_pd(t.offset[v]);
        const LerperLanes& amplitudes = t.amplitude[v];
        origin = _mm256_load_pd(amplitudes.origin);
        slope = _mm256_load_pd(amplitudes.slope);
        counter = _mm256_add_pd(_mm256_load_pd(amplitudes.counter), _mm256_set1_pd(double(base)));
        differentiates = _mm256_load_pd(t.differentiates);
        lead = _mm256_load_pd(t.lead);
        steadyStep = _mm256_mul_pd(harmonic, frequency);
        steadySilence = _mm256_cmp_pd(steadyStep, _mm256_set1_pd(kHighestSoundingHz), _CMP_GT_OQ);
        steadyGain = _mm256_blendv_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(_mm256_set1_pd(kDerivativeGainPerHz), steadyStep),
                                      differentiates);
        // At a steady frequency a silenced lane plays at amplitude 0: its value, ±0, leaves the
        // sum as the 0 of drawSample does.
        if (SteadyFrequency) {
            origin = _mm256_andnot_pd(steadySilence, origin);
            slope = _mm256_andnot_pd(steadySilence, slope);
        }
    }

    RELVEX_WIDE inline __attribute__((always_inline)) void store(TogetherLanes& t, std::size_t v) const
    {
        _mm256_store_pd(t.position[v], position);
        _mm256_store_pd(t.offset[v], offset);
    }

    RELVEX_WIDE inline __attribute__((always_inline)) __m256d draw(__m256d frequency, __m256d phase, __m256d moved)
    {
        const __m256d hf = SteadyFrequency ? steadyStep : _mm256_mul_pd(harmonic, frequency);
        __m256d amplitude = origin;
        if (Ramping) {
            amplitude = _mm256_add_pd(origin, _mm256_mul_pd(slope, counter));
            counter = _mm256_add_pd(counter, _mm256_set1_pd(1.0));
        }
        if (!SteadyPhase)
            offset = _mm256_blendv_pd(offset, phaseOffsets(phase, harmonic, lead), moved);
        __m256d value = _mm256_mul_pd(amplitude, tableSine4(_mm256_add_pd(offset, position)));
        position = stepOscillators(position, hf);
        const __m256d highest = _mm256_set1_pd(kHighestSoundingHz);
        if (!SteadyFrequency)
            value = _mm256_andnot_pd(_mm256_cmp_pd(hf, highest, _CMP_GT_OQ), value);
        if (Differentiate) {
            const __m256d gain = SteadyFrequency
                ? steadyGain
                : _mm256_blendv_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(_mm256_set1_pd(kDerivativeGainPerHz), hf), differentiates);
            value = _mm256_mul_pd(value, gain);
        }
        return value;
    }
};

// Two voices at a time, so that two oscillators' walks overlap; the sum still takes them in
// order.
template <bool SteadyFrequency, bool SteadyPhase, bool Ramping, bool Differentiate>
RELVEX_WIDE void drawTogether(TogetherLanes& t, double* out, std::size_t stride, std::size_t n)
{
    using Lane = TogetherVoice<SteadyFrequency, SteadyPhase, Ramping, Differentiate>;
    const __m256d steadyFrequency = t.frequency.at(0);
    const __m256d zero = _mm256_setzero_pd();
    __m256d lastPhase = _mm256_load_pd(t.lastPhase);
    for (std::size_t base = 0; base < n; base += kTogetherChunk) {
        const std::size_t count = std::min(n - base, kTogetherChunk);
        __m256d sum[kTogetherChunk];
        __m256d frequencies[SteadyFrequency ? 1 : kTogetherChunk];
        __m256d phases[SteadyPhase ? 1 : kTogetherChunk];
        __m256d moved[SteadyPhase ? 1 : kTogetherChunk];
        // Steady, one entry stands for every sample.
        frequencies[0] = steadyFrequency;
        phases[0] = moved[0] = zero;
        if (!SteadyFrequency) {
            for (std::size_t i = 0; i < count; ++i)
                frequencies[i] = t.frequency.at(base + i);
        }
        if (!SteadyPhase) {
            for (std::size_t i = 0; i < count; ++i) {
                phases[i] = t.phase.at(base + i);
                moved[i] = _mm256_cmp_pd(phases[i], lastPhase, _CMP_NEQ_UQ);
                lastPhase = phases[i];
            }
        }
        for (std::size_t v = 0; v < t.voices; v += 2) {
            Lane a;
            a.load(t, v, base, steadyFrequency);
            if (v + 1 < t.voices) {
                Lane b;
                b.load(t, v + 1, base, steadyFrequency);
                for (std::size_t i = 0; i < count; ++i) {
                    const std::size_t f = SteadyFrequency ? 0 : i;
                    const std::size_t p = SteadyPhase ? 0 : i;
                    const __m256d first = a.draw(frequencies[f], phases[p], moved[p]);
                    const __m256d second = b.draw(frequencies[f], phases[p], moved[p]);
                    sum[i] = _mm256_add_pd(_mm256_add_pd(v == 0 ? zero : sum[i], first), second);
                }
                b.store(t, v + 1);
            } else {
                for (std::size_t i = 0; i < count; ++i) {
                    const std::size_t f = SteadyFrequency ? 0 : i;
                    const std::size_t p = SteadyPhase ? 0 : i;
                    sum[i] = _mm256_add_pd(v == 0 ? zero : sum[i], a.draw(frequencies[f], phases[p], moved[p]));
                }
            }
            a.store(t, v);
        }
        const __m256d sign = _mm256_load_pd(t.sign);
        for (std::size_t i = 0; i < count; ++i) {
            alignas(32) double lanes[4];
            _mm256_store_pd(lanes, _mm256_xor_pd(sum[i], sign));
            double* row = out + (base + i) * stride;
            for (std::size_t j = 0; j < t.lanes; ++j)
                row[t.columns[j]] = lanes[j];
        }
    }
}

RELVEX_WIDE void drawTogether(TogetherLanes& t, double* out, std::size_t stride, std::size_t n)
{
    bool steadyFrequency = true;
    bool steadyPhase = true;
    bool ramping = false;
    bool differentiate = false;
    const double bits = allBits();
    const double signBit = -0.0;
    t.voices = 0;
    for (std::size_t j = 0; j < t.lanes; ++j) {
        const Synth& synth = *t.synths[j];
        steadyFrequency = steadyFrequency && steadyAhead(synth.frequencyRamp);
        steadyPhase = steadyPhase && phaseStays(synth);
        differentiate = differentiate || synth.differentiate;
        t.frequency.take(j, synth.frequencyRamp);
        t.phase.take(j, synth.phaseRamp);
        t.lastPhase[j] = synth.phaseRamp.value;
        t.lead[j] = leadDegrees(synth);
        t.differentiates[j] = synth.differentiate ? bits : 0.0;
        t.sign[j] = synth.invert ? signBit : 0.0;
        t.voices = std::max(t.voices, synth.voices.size());
        for (std::size_t v = 0; v < synth.voices.size(); ++v) {
            const Voice& voice = synth.voices[v];
            ramping = ramping || voice.amplitudeRamp.running;
            t.harmonic[v][j] = voice.harmonic;
            t.position[v][j] = voice.position;
            t.offset[v][j] = voice.phaseOffset;
            t.amplitude[v].take(j, voice.amplitudeRamp);
        }
    }
    // Lanes and voices beyond: order 0 at amplitude 0, phase 0, frequency 0.
    for (std::size_t j = 0; j < 4; ++j) {
        const std::size_t from = j < t.lanes ? t.synths[j]->voices.size() : 0;
        if (j >= t.lanes) {
            t.frequency.take(j, Lerper{});
            t.phase.take(j, Lerper{});
            t.lastPhase[j] = t.lead[j] = t.differentiates[j] = t.sign[j] = 0.0;
        }
        for (std::size_t v = from; v < t.voices; ++v) {
            t.harmonic[v][j] = t.position[v][j] = t.offset[v][j] = 0.0;
            t.amplitude[v].take(j, Lerper{});
        }
    }
    using Draw = void (*)(TogetherLanes&, double*, std::size_t, std::size_t);
    static constexpr Draw draws[16] = {
        drawTogether<false, false, false, false>, drawTogether<false, false, false, true>,
        drawTogether<false, false, true, false>,  drawTogether<false, false, true, true>,
        drawTogether<false, true, false, false>,  drawTogether<false, true, false, true>,
        drawTogether<false, true, true, false>,   drawTogether<false, true, true, true>,
        drawTogether<true, false, false, false>,  drawTogether<true, false, false, true>,
        drawTogether<true, false, true, false>,   drawTogether<true, false, true, true>,
        drawTogether<true, true, false, false>,   drawTogether<true, true, false, true>,
        drawTogether<true, true, true, false>,    drawTogether<true, true, true, true>,
    };
    draws[(steadyFrequency ? 8 : 0) + (steadyPhase ? 4 : 0) + (ramping ? 2 : 0) + (differentiate ? 1 : 0)](t, out, stride, n);

    for (std::size_t j = 0; j < t.lanes; ++j) {
        Synth& synth = *t.synths[j];
        skipDraws(synth.frequencyRamp, n);
        skipDraws(synth.phaseRamp, n);
        for (std::size_t v = 0; v < synth.voices.size(); ++v) {
            Voice& voice = synth.voices[v];
            voice.position = t.position[v][j];
            skipDraws(voice.amplitudeRamp, n);
            // The offsets of the last phase that moved, the phase the ramp now holds.
            if (!steadyPhase)
                placePhase(voice, synth.phaseRamp.value, leadDegrees(synth));
        }
    }
}

// Draws n samples of the synthesizers that fit the lanes side by side, four at a time, the
// others each by render; no ramp ends within them.
RELVEX_WIDE void renderTogetherStretch(std::vector<Synth>& synths, const std::vector<int>& channels, double* out,
                                       std::size_t n)
{
    const std::size_t stride = channels.size();
    TogetherLanes lanes;
    for (std::size_t k = 0; k < stride; ++k) {
        Synth& synth = synths[std::size_t(channels[k])];
        if (!togetherFits(synth, n)) {
            synth.render(out + k, n, stride);
            continue;
        }
        lanes.synths[lanes.lanes] = &synth;
        lanes.columns[lanes.lanes++] = k;
        if (lanes.lanes == 4) {
            drawTogether(lanes, out, stride, n);
            lanes.lanes = 0;
        }
    }
    if (lanes.lanes > 0)
        drawTogether(lanes, out, stride, n);
}

bool renderTogether(std::vector<Synth>& synths, const std::vector<int>& channels, double* out, std::size_t count)
{
    if (!wideLanesChosen().load(std::memory_order_relaxed) || channels.size() < 2)
        return false;
    for (std::size_t k = 0; k < count;) {
        std::size_t n = count - k;
        for (int channel : channels)
            n = rampStretch(synths[std::size_t(channel)], n);
        renderTogetherStretch(synths, channels, out + k * channels.size(), n);
        k += n;
    }
    return true;
}

// Draws n samples in which no ramp ends; false (and nothing drawn) where the lanes are not
// chosen or the samples do not fit them.
bool renderWide(Synth& synth, double* out, std::size_t n, std::size_t stride)
{
    if (!wideLanesChosen().load(std::memory_order_relaxed) || !wideFits(synth, n))
        return false;
    return renderWideLanes(synth, out, n, stride);
}

#else

bool renderWide(Synth&, double*, std::size_t, std::size_t)
{
    return false;
}

bool renderTogether(std::vector<Synth>&, const std::vector<int>&, double*, std::size_t)
{
    return false;
}

#endif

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

void Synth::render(double* out, std::size_t count, std::size_t stride)
{
    std::size_t k = 0;
    while (k < count) {
        if (atRest(*this)) {
            // A period drawn once and repeated is faster than any drawing.
            if (!repeatsAtRest(*this, count - k) && renderWide(*this, out + k * stride, count - k, stride))
                return;
            if (renderAtRest(*this, out + k * stride, count - k, stride))
                return;
            break;
        }
        const std::size_t n = rampStretch(*this, count - k);
        if (!renderWide(*this, out + k * stride, n, stride) && !renderRamp(*this, out + k * stride, n, stride)) {
            for (std::size_t i = 0; i < n; ++i)
                out[(k + i) * stride] = drawSample(*this);
        }
        k += n;
    }
    for (; k < count; ++k)
        out[k * stride] = drawSample(*this);
}

void renderSynths(std::vector<Synth>& synths, const std::vector<int>& channels, double* out, std::size_t count)
{
    if (renderTogether(synths, channels, out, count))
        return;
    for (std::size_t k = 0; k < channels.size(); ++k)
        synths[std::size_t(channels[k])].render(out + k, count, channels.size());
}

bool synthLanesAvailable(SynthLanes lanes)
{
    if (lanes == SynthLanes::Sse2)
        return true;
#if defined(RELVEX_WIDE_LANES)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

bool chooseSynthLanes(SynthLanes lanes)
{
    if (!synthLanesAvailable(lanes))
        return false;
#if defined(RELVEX_WIDE_LANES)
    wideLanesChosen().store(lanes == SynthLanes::Avx2);
#endif
    return true;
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
