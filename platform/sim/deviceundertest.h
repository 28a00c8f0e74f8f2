#pragma once

// The protection device wired to a crate: it sees the ten outputs as played, sample by sample,
// and gives the level of its block contact for the same sample. Everything counts samples, so
// the contact's changes depend on the signals alone, never on when the server ran.

#include "platform/sim/benchconfig.h"
#include "platform/sim/inversetime.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vmksim {

constexpr int kSignalCount = 10;

class DeviceUnderTest {
public:
    DeviceUnderTest(const DeviceSpec& spec, double sampleRate);

    // One output sample: the DAC code of each signal (0 where nothing drives it) and the full
    // scale of its output in volts. Returns the contact level at this sample.
    int step(const std::array<int32_t, kSignalCount>& codes, const std::array<double, kSignalCount>& rangeVolts);

    // Takes over the measurement windows of the device this one replaces while a run plays.
    void adoptHistory(const DeviceUnderTest& previous);

    int64_t samplesSeen() const { return mSample; }
    int windowLength() const { return mWindow; }

private:
    struct ElementState {
        ProtectionElement spec;
        int64_t operateDelay = 0;
        int64_t resetDelay = 0;
        bool operated = false;
        int64_t held = 0; // consecutive samples the awaited condition has held
        InverseTimeIntegral integral;
    };

    void stepDefiniteTime(ElementState& e, const std::array<double, kSignalCount>& rms);
    void stepInverseTime(ElementState& e, const std::array<double, kSignalCount>& rms);

    int64_t toSamples(double value, bool inSamples) const;
    bool logicalState(const std::array<double, kSignalCount>& rms);

    DeviceSpec mSpec;
    double mRate;
    int mWindow;
    int64_t mSample = 0;
    // Sliding sums of squared codes over the last mWindow samples: exact integers.
    std::array<std::vector<int64_t>, kSignalCount> mSquares;
    std::array<int64_t, kSignalCount> mSums{};
    int mWindowPos = 0;
    std::vector<ElementState> mElements;
    std::vector<std::pair<int64_t, int>> mEvents; // sample, level; sorted
    size_t mNextEvent = 0;
    std::vector<int64_t> mBounce;
    bool mLogical = false;
    int mPatternLevel = 0;
    size_t mBouncePhase = 0;
    int64_t mBounceLeft = 0;
};

} // namespace vmksim
