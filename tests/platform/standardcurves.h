#pragma once

// The inverse-time characteristics as the standards give them, and the sample at which an
// element timed by one operates, for the tests' expected values: computed here, in long double,
// never by the simulator's curve code.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace standardcurves {

// t = tms · (k / (M^alpha − 1) + b): IEC 60255-151 with b = 0, IEEE C37.112 with k = A, alpha = p, b = B.
struct Curve {
    const char* name;
    long double k;
    long double alpha;
    long double b;
};

inline const Curve kCurves[] = {
    {"iec-normal-inverse", 0.14L, 0.02L, 0.0L},
    {"iec-very-inverse", 13.5L, 1.0L, 0.0L},
    {"iec-extremely-inverse", 80.0L, 2.0L, 0.0L},
    {"iec-long-time-inverse", 120.0L, 1.0L, 0.0L},
    {"ieee-moderately-inverse", 0.0515L, 0.02L, 0.114L},
    {"ieee-very-inverse", 19.61L, 2.0L, 0.491L},
    {"ieee-extremely-inverse", 28.2L, 2.0L, 0.1217L},
};

inline const Curve* curveNamed(const char* name)
{
    for (const Curve& c : kCurves) {
        if (std::strcmp(c.name, name) == 0)
            return &c;
    }
    return nullptr;
}

inline long double operateSeconds(const Curve& c, long double tms, long double multiple)
{
    return tms * (c.k / (std::pow(multiple, c.alpha) - 1.0L) + c.b);
}

constexpr double kDacCodeMax = 8388607.0;

// The RMS in volts over the window ending at every sample, from exact integer sums of the
// squared codes; samples before the first count as 0 V.
inline std::vector<long double> windowRms(const std::vector<int32_t>& codes, int window, double range)
{
    std::vector<long double> rms(codes.size());
    int64_t sum = 0;
    for (size_t n = 0; n < codes.size(); ++n) {
        sum += int64_t(codes[n]) * codes[n];
        if (n >= size_t(window))
            sum -= int64_t(codes[n - window]) * codes[n - window];
        rms[n] = std::sqrt(static_cast<long double>(sum) / window) * range / kDacCodeMax;
    }
    return rms;
}

struct Element {
    const Curve* curve;
    long double tms;
    double pickup;        // volts RMS
    double resetRatio;
    int64_t resetDelay;   // samples
    double rate;          // samples per second
};

struct Trip {
    int64_t sample = -1;          // -1: it does not operate within the signal
    long double margin = 0.0L;    // how far the sums either side of the trip lie from 1
};

// The first sample at which the element operates: every sample above the pickup adds
// 1 / (t(M) · rate), M = RMS / pickup; it operates at the first sample at which the samples
// before it have added up to 1. Below pickup × reset ratio for more than the reset delay the
// sum is cleared; between the two it stays.
inline Trip inverseTrip(const Element& e, const std::vector<long double>& rms)
{
    long double sum = 0.0L;
    int64_t belowReset = 0;
    for (size_t n = 0; n < rms.size(); ++n) {
        if (rms[n] > e.pickup) {
            belowReset = 0;
            const long double before = sum;
            sum += 1.0L / (operateSeconds(*e.curve, e.tms, rms[n] / e.pickup) * e.rate);
            if (sum >= 1.0L)
                return Trip{int64_t(n) + 1, std::min(1.0L - before, sum - 1.0L)};
        } else if (rms[n] < e.pickup * e.resetRatio) {
            if (++belowReset > e.resetDelay) {
                sum = 0.0L;
                belowReset = 0;
            }
        } else {
            belowReset = 0;
        }
    }
    return Trip{};
}

} // namespace standardcurves
