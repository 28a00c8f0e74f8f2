#pragma once

// What the default device of the simulated bench answers to a manual test of phase currents,
// worked out from the device's definition in docs/simulator.md and from what a step's values
// mean, using none of the program's own synthesis, conversion or detection:
// - a current of I amperes RMS leaves the sensor as a 50 Hz sine of I × √2 × coefficient / 1000
//   volts peak, its phase as typed (plus 90 degrees for a differentiating sensor, whose output
//   is the derivative, of the same amplitude at 50 Hz);
// - the oscillators run on from one step to the next; a stepped step changes amplitude and
//   phase at its first sample; when a sensor differentiates, the oscillators have already
//   moved one sample when the first step begins (the derivative needs a sample before it);
// - the device measures the RMS of each phase current over the last 960 samples (one period),
//   operates 4800 samples (100 ms) after any of them has stayed above 0.45 V, and resets 960
//   samples (20 ms) after all of them have stayed below 0.45 × 0.95 V; its contact reads 1
//   while operated and 0 otherwise;
// - every step records the contact's level at its first sample and each later change at the
//   time of the change's first sample, counted from the step's start, as a float and as the
//   sample.
// The input is a small table of what the test typed; every result is exact to the sample.

#include "model/project.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ExpectedTrip {

// One played step: RMS (A) and phase (degrees) of IA, IB, IC as typed, and the samples it
// plays at 48 kHz (its duration cut to whole blocks of 4800 samples: 1.5 s plays 72000).
struct Step {
    std::array<double, 3> amperes;
    std::array<double, 3> degrees;
    int samples;
};

// The project settings the currents pass through (a new project's are the defaults).
struct Sensors {
    double voltsPerKiloampere = 0.45;
    bool currentsDifferentiate = true;
    bool anySensorDifferentiates = true; // the first step starts one sample into the sine
};

// Per step, the records a run must show. Empty when two changes of the contact, or a change
// and the end of its step, lie so close that the 30 ms debounce would decide: the tests keep
// away from that, and an empty answer makes them fail instead of expecting something wrong.
inline std::vector<std::vector<BlockState>> records(const std::vector<Step>& steps, const Sensors& sensors = {})
{
    constexpr double kRate = 48000.0;
    constexpr double kPi = 3.14159265358979323846;
    constexpr int kWindow = 960;
    constexpr double kPickup = 0.45;
    constexpr double kResetLevel = 0.45 * 0.95;
    constexpr int kOperateDelay = 4800;
    constexpr int kResetDelay = 960;
    constexpr int kClearOfDebounce = 1500; // 31.25 ms, safely longer than 30 ms

    // The played output of every phase, in volts, sample by sample from the run's start.
    std::array<std::vector<double>, 3> volts;
    long long sample = sensors.anySensorDifferentiates ? 1 : 0;
    for (const Step& step : steps) {
        for (int k = 0; k < step.samples; ++k, ++sample) {
            const double angle = 2 * kPi * 50.0 * double(sample) / kRate;
            for (size_t phase = 0; phase < 3; ++phase) {
                const double peak = step.amperes[phase] * std::sqrt(2.0) * sensors.voltsPerKiloampere / 1000.0;
                const double degrees = step.degrees[phase] + (sensors.currentsDifferentiate ? 90.0 : 0.0);
                volts[phase].push_back(peak * std::sin(angle + degrees * kPi / 180.0));
            }
        }
    }

    // The device, sample by sample: the contact's level and the samples where it changed.
    const size_t total = volts[0].size();
    std::array<double, 3> squares{};
    bool operated = false;
    long long runStart = -1; // first sample of the unbroken run of the awaited condition
    std::vector<int> contact(total);
    for (size_t n = 0; n < total; ++n) {
        bool anyAbove = false;
        bool allBelowReset = true;
        for (size_t phase = 0; phase < 3; ++phase) {
            squares[phase] += volts[phase][n] * volts[phase][n];
            if (n >= kWindow)
                squares[phase] -= volts[phase][n - kWindow] * volts[phase][n - kWindow];
            const double rms = std::sqrt(std::max(squares[phase], 0.0) / kWindow);
            anyAbove = anyAbove || rms > kPickup;
            allBelowReset = allBelowReset && rms < kResetLevel;
        }
        const bool awaited = operated ? allBelowReset : anyAbove;
        if (!awaited) {
            runStart = -1;
        } else {
            if (runStart < 0)
                runStart = static_cast<long long>(n);
            if (static_cast<long long>(n) >= runStart + (operated ? kResetDelay : kOperateDelay)) {
                operated = !operated;
                runStart = -1;
            }
        }
        contact[n] = operated ? 1 : 0;
    }

    std::vector<std::vector<BlockState>> result;
    size_t first = 0;
    for (const Step& step : steps) {
        const size_t end = first + size_t(step.samples);
        std::vector<BlockState> stepRecords{{0.0f, first < end && contact[first] == 1, 0}};
        size_t lastChange = first;
        for (size_t n = first + 1; n < end; ++n) {
            if (contact[n] == contact[n - 1])
                continue;
            if (n - lastChange < kClearOfDebounce && lastChange != first)
                return {};
            if (end - n < kClearOfDebounce)
                return {};
            stepRecords.push_back({float(double(n - first) / kRate), contact[n] == 1, qint64(n - first)});
            lastChange = n;
        }
        result.push_back(stepRecords);
        first = end;
    }
    return result;
}

// The step table's texts of a list of records: times with three decimals, "Откл" for 1.
inline QString timesText(const std::vector<BlockState>& states)
{
    QStringList lines;
    for (const BlockState& state : states)
        lines << QString::number(state.seconds(), 'f', 3);
    return lines.join(QLatin1Char('\n'));
}

// The samples of a list of records, for messages: "0, 4945".
inline QString samplesText(const std::vector<BlockState>& states)
{
    QStringList samples;
    for (const BlockState& state : states)
        samples << QString::number(state.sample);
    return samples.join(QLatin1String(", "));
}

inline QString statesText(const std::vector<BlockState>& states)
{
    QStringList lines;
    for (const BlockState& state : states)
        lines << (state.state ? QStringLiteral("Откл") : QStringLiteral("Вкл"));
    return lines.join(QLatin1Char('\n'));
}

} // namespace ExpectedTrip
