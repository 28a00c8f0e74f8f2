#pragma once

// The DAC word format and the module clock, shared by the module library (which encodes words
// and computes rates) and the crate server (which decodes what it plays).

#include "platform/vmk70api/vmk70api.h"

#include <cmath>
#include <cstdint>

namespace vmk70 {

// Every rate a VMK70 makes is its clock divided by a whole number, from 192 kHz (divider 128)
// down to about 1.5 Hz; the crate's tick counts run at the same clock.
constexpr int64_t kModuleClockTicksPerSecond = 24576000;
constexpr double kModuleClockHz = static_cast<double>(kModuleClockTicksPerSecond);
constexpr uint32_t kMinDivider = 128;
constexpr uint32_t kMaxDivider = 1u << 24;

// The divider of the nearest rate the module makes.
inline uint32_t dividerFor(double frequency)
{
    if (!(frequency > 0.0))
        return 0;
    const double divider = std::round(kModuleClockHz / frequency);
    if (divider < kMinDivider)
        return kMinDivider;
    return divider > kMaxDivider ? kMaxDivider : static_cast<uint32_t>(divider);
}

inline double rateFor(uint32_t divider)
{
    return divider == 0 ? 0.0 : kModuleClockHz / divider;
}

inline double outputRangeVolts(uint8_t output)
{
    return output == VMK70_OUTPUT_DIV10 ? 1.0 : 10.0;
}

inline uint32_t encodeDacWord(int channel, double volts, double rangeVolts)
{
    double scaled = std::isnan(volts) ? 0.0 : volts / rangeVolts * VMK70_DAC_CODE_MAX;
    if (scaled > VMK70_DAC_CODE_MAX)
        scaled = VMK70_DAC_CODE_MAX;
    else if (scaled < -VMK70_DAC_CODE_MAX)
        scaled = -VMK70_DAC_CODE_MAX;
    // Rounds half away from zero like std::lround, without its library call: this runs for every
    // sample of every channel.
    const auto code = static_cast<int32_t>(scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5);
    return (static_cast<uint32_t>(channel & 0xF) << 28) | (static_cast<uint32_t>(code) & 0xFFFFFFu);
}

inline int dacWordChannel(uint32_t word)
{
    return static_cast<int>(word >> 28);
}

inline int32_t dacWordCode(uint32_t word)
{
    // Sign-extend the 24-bit code.
    return static_cast<int32_t>((word & 0xFFFFFFu) << 8) >> 8;
}

inline double decodeDacWord(uint32_t word, double rangeVolts)
{
    return static_cast<double>(dacWordCode(word)) * rangeVolts / VMK70_DAC_CODE_MAX;
}

} // namespace vmk70
