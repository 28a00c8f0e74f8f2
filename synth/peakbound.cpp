#include "synth/peakbound.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kHighestSoundingHz = 24000.0;
// Linear interpolation between sine table entries 2π/48000 apart departs from the sine by at
// most (2π/48000)²/8 = 2.14e-9 of the amplitude.
constexpr double kInterpolationError = 2.2e-9;
// An oscillator of order h adds h times the fundamental's step to its position each sample;
// both sums round by half a unit in the last place of 96000 table units (and the product h·f
// by its own), so the two drift apart by at most 9.1e-12·(h + 1) table units per sample,
// 1.2e-15·(h + 1) radians.
constexpr double kDriftPerSample = 1.5e-15;
// Everything else that rounds (the amplitude ramps, the grid's own rotations, the sum).
constexpr double kRounding = 1e-12;
// Grid points per cycle of the highest order: a first look, and the refinement where it decides.
constexpr int kCoarsePointsPerOrder = 64;
constexpr int kFinePointsPerOrder = 4096;
constexpr int kMaxPoints = 1 << 24;
// The rotations of the grid restart from the sine function this often.
constexpr int kRotationRestart = 256;

struct Component {
    double order;
    double start; // amplitude where the step starts
    double end;   // amplitude where its ramp ends
};

// The largest |Σ a_v·sin(order_v·u + lead)| over `points` evenly spaced angles u.
double gridPeak(const std::vector<Component>& components, bool atEnd, double lead, int points)
{
    const std::size_t n = components.size();
    std::vector<double> sine(n), cosine(n), stepSine(n), stepCosine(n), amplitude(n);
    const double step = 2.0 * M_PI / points;
    for (std::size_t v = 0; v < n; ++v) {
        stepSine[v] = std::sin(components[v].order * step);
        stepCosine[v] = std::cos(components[v].order * step);
        amplitude[v] = atEnd ? components[v].end : components[v].start;
    }
    double peak = 0.0;
    for (int i = 0; i < points; ++i) {
        if (i % kRotationRestart == 0) {
            for (std::size_t v = 0; v < n; ++v) {
                const double angle = components[v].order * step * i + lead;
                sine[v] = std::sin(angle);
                cosine[v] = std::cos(angle);
            }
        }
        double sum = 0.0;
        for (std::size_t v = 0; v < n; ++v) {
            sum += amplitude[v] * sine[v];
            const double s = sine[v] * stepCosine[v] + cosine[v] * stepSine[v];
            cosine[v] = cosine[v] * stepCosine[v] - sine[v] * stepSine[v];
            sine[v] = s;
        }
        peak = std::max(peak, std::fabs(sum));
    }
    return peak;
}

} // namespace

bool peakWithin(const Synth& synth, double limit, qint64 samplesFromRunStart)
{
    const double f0 = synth.frequencyRamp.value;
    const double f1 = synth.frequencyRamp.target;
    if (!std::isfinite(f0) || !std::isfinite(f1))
        return false;
    // For a differentiating sensor the components are kept here as a·h; the common factor
    // 0.02·f multiplies the whole sum.
    const double frequencyGain = synth.differentiate ? kDerivativeGainPerHz * std::max(std::fabs(f0), std::fabs(f1)) : 1.0;
    const double lead = synth.differentiate ? M_PI / 2.0 : 0.0;

    std::vector<Component> components;
    double partlySilent = 0.0; // components that cross half the rate, at their full amplitude
    double tolerance = 0.0;
    double total = 0.0;
    double curvature = 0.0; // Σ |a|·h², what the sum's second derivative can reach
    double highestOrder = 1.0;
    const double drift = kDriftPerSample * double(std::max<qint64>(samplesFromRunStart, 0));
    for (const Voice& voice : synth.voices) {
        const double h = voice.harmonic;
        const double scale = synth.differentiate ? std::fabs(h) : 1.0;
        const double start = voice.amplitudeRamp.value * scale;
        const double end = voice.amplitudeRamp.target * scale;
        if (!std::isfinite(start) || !std::isfinite(end))
            return false;
        const bool soundsAtStart = !(h * f0 > kHighestSoundingHz);
        const bool soundsAtEnd = !(h * f1 > kHighestSoundingHz);
        const double largest = std::max(std::fabs(start), std::fabs(end));
        if (!soundsAtStart && !soundsAtEnd)
            continue;
        if (soundsAtStart && soundsAtEnd) {
            if (largest != 0.0) {
                components.push_back(Component{h, start, end});
                curvature += largest * h * h;
                highestOrder = std::max(highestOrder, std::fabs(h));
            }
        } else {
            partlySilent += largest;
        }
        total += largest;
        tolerance += largest * (kInterpolationError + drift * (std::fabs(h) + 1.0));
    }
    tolerance += total * kRounding;

    const auto bound = [&](double peak, double slack) {
        return frequencyGain * (peak + slack + partlySilent + tolerance);
    };
    if (components.size() <= 1) {
        // A lone sine reaches its amplitude.
        const double peak = components.empty() ? 0.0
                                               : std::max(std::fabs(components[0].start), std::fabs(components[0].end));
        return bound(peak, 0.0) <= limit;
    }

    int points = int(std::min<double>(kMaxPoints, std::max(64.0, std::ceil(highestOrder) * kCoarsePointsPerOrder)));
    for (;;) {
        const double peak = std::max(gridPeak(components, false, lead, points), gridPeak(components, true, lead, points));
        const double spacing = 2.0 * M_PI / points;
        // Between grid points the sum rises above its grid value by at most spacing²/8 times
        // its largest second derivative.
        const double slack = spacing * spacing / 8.0 * curvature;
        if (bound(peak, slack) <= limit)
            return true;
        const int finer = int(std::min<double>(kMaxPoints, std::ceil(highestOrder) * kFinePointsPerOrder));
        if (bound(peak, 0.0) > limit || finer <= points)
            return false;
        points = finer;
    }
}
