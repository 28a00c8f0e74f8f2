#pragma once

#include "platform/vmk70api/vmk70api.h"

#include <QString>

#include <optional>

// What a configured VMK70 module may report and still be played: the module library fills the
// rates and the channel count from what the crate server answers, and the engine sizes its
// blocks, its input buffers and every recorded time from them. A server that answers a rate or
// a count no module has must end in a configuration error, not in a run that allocates without
// bound or records nothing and says it succeeded.
namespace ModuleLimits {

// The engine plays no module that reports a lower version number.
constexpr int kMinimumVersion = 24;

// How far a rate may lie from the one asked for: the module makes its rates by dividing its
// clock, so it comes close to the request, not always to the hertz.
constexpr double kRateTolerance = 0.01;

// Nothing when the handle, after VMK70_Configure, plays at `rate` on every channel its
// configuration enables and, with `withInput`, delivers its digital input at `rate` in words of
// VMK70_DI_SAMPLES_PER_WORD samples. Otherwise what does not fit, for the configuration error.
std::optional<QString> runProblem(const VMK70_Handle& handle, double rate, bool withInput);

} // namespace ModuleLimits
