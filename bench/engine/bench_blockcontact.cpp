// Throughput of the block-contact detection against what the master module delivers: 48000
// samples per second of one digital line.

#include "engine/blockcontact.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr size_t kSeconds = 10;

// A 10 s stretch of input: a steady level, a contact that changes every 250 ms, and a line that
// chatters all the time (the worst case: every byte holds edges).
std::vector<uint8_t> input(int pattern)
{
    std::vector<uint8_t> bytes(size_t(kRate) * kSeconds / 8, 0);
    std::mt19937 random(7);
    for (size_t i = 0; i < bytes.size(); ++i) {
        switch (pattern) {
        case 0: bytes[i] = 0x00; break;
        case 1: bytes[i] = ((i * 8 / 12000) % 2) ? 0xFF : 0x00; break;
        default: bytes[i] = static_cast<uint8_t>(random()); break;
        }
    }
    return bytes;
}

void BM_Detection(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = input(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ManualStep step;
        detectBlockStates(bytes.data(), bytes.size(), kRate, 0.03, step);
        benchmark::DoNotOptimize(step.blockStatesCount);
    }
    const double samples = double(bytes.size()) * 8 * double(state.iterations());
    state.counters["samples/s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
    // How many times faster than the module delivers the samples.
    state.counters["x realtime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_Detection)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"pattern"})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
