#pragma once

// Playing signals through a module and reading its digital input back, as the tests of the
// simulated crate do it against a server in their own process or in another one.

#include "platform/vmk70api/vmk70api.h"

#include <functional>
#include <vector>

namespace streamio {

using Signal = std::function<double(int channel, int sample)>;

std::vector<int> enabledChannels(const VMK70_Handle& h);

// Samples from..from+count-1 of every enabled channel, interleaved, as DAC words.
std::vector<uint32_t> words(const VMK70_Handle& h, const Signal& signal, int from, int count);

bool sendAll(VMK70_Handle& h, const std::vector<uint32_t>& w);

// The input words, unpacked: one level per sample; empty when a read fails.
std::vector<int> receiveSamples(VMK70_Handle& h, int wordCount, int chunk);

// The first sample after `from` whose level differs from the one before it, or -1.
int firstChange(const std::vector<int>& levels, int from);

} // namespace streamio
