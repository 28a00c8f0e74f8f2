// Costs of the simulator's per-sample work and of one block's trip through the module library.

#include "platform/sim/crateserver.h"
#include "platform/sim/deviceundertest.h"
#include "platform/sim/simlog.h"
#include "platform/sim/simmodule.h"
#include "platform/vmk70api/vmk70api.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// The default device on three phase currents: what the server computes for every sample.
void BM_DeviceStep(benchmark::State& state)
{
    vmksim::DeviceUnderTest device(vmksim::defaultDevice(), 48000.0);
    std::array<double, vmksim::kSignalCount> ranges;
    ranges.fill(10.0);
    std::vector<std::array<int32_t, vmksim::kSignalCount>> samples(4800);
    for (size_t n = 0; n < samples.size(); ++n) {
        for (int s = 0; s < vmksim::kSignalCount; ++s)
            samples[n][static_cast<size_t>(s)] = static_cast<int32_t>(1e6 * std::sin(n * 0.0654 + s));
    }
    for (auto _ : state) {
        for (const auto& codes : samples)
            benchmark::DoNotOptimize(device.step(codes, ranges));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samples.size()));
}
BENCHMARK(BM_DeviceStep);

// Queueing a block of 7 channels and playing it back sample by sample.
void BM_QueueAndPlayBlock(benchmark::State& state)
{
    vmksim::ModuleSpec spec;
    vmksim::SimModule module(spec);
    VMK70_Config config{};
    for (int ch = 0; ch < 7; ++ch)
        config.channel[ch].enabled = 1;
    config.outEnable = 1;
    VMK70_FillOutFreq(&config, 48000.0, nullptr);
    double out, di, rate;
    module.configure(config, out, di, rate);
    std::vector<uint32_t> block(4800 * 7);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint32_t>(i % 7) << 28;
    for (auto _ : state) {
        module.accept(block.data(), static_cast<int>(block.size()));
        for (int n = 0; n < 4800; ++n)
            benchmark::DoNotOptimize(module.playSample());
    }
    state.SetItemsProcessed(state.iterations() * 4800);
}
BENCHMARK(BM_QueueAndPlayBlock);

// VMK70_Send of one 100 ms block of 7 channels to a server in this process: the time the
// engine's send loop spends per master block.
void BM_SendBlock(benchmark::State& state)
{
    vmksim::setSimLogEnabled(false);
    vmksim::CrateServer server(vmksim::defaultBench());
    std::string error;
    if (!server.start("127.0.0.1", 0, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    VMK70_Handle h;
    VMK70_Init(&h);
    VMK70_Open(&h, "127.0.0.1", server.port(), "SIM-CRATE-01", 1);
    for (int ch = 0; ch < 7; ++ch)
        h.config.channel[ch].enabled = 1;
    h.config.outEnable = 1;
    VMK70_FillOutFreq(&h.config, 48000.0, nullptr);
    VMK70_Configure(&h);
    std::vector<double> volts(4800 * 7, 0.5);
    std::vector<uint32_t> block(volts.size());
    VMK70_PrepareDacData(&h, volts.data(), static_cast<int>(volts.size()), VMK70_DAC_VOLTS, block.data(), nullptr);
    int queued = 0;
    for (auto _ : state) {
        if (++queued == 1000) {
            // Configuring empties the buffer, which would otherwise fill up over 10 minutes of signal.
            state.PauseTiming();
            VMK70_Configure(&h);
            queued = 0;
            state.ResumeTiming();
        }
        if (VMK70_Send(&h, block.data(), static_cast<int>(block.size()), 3000) != static_cast<int>(block.size()))
            state.SkipWithError("send refused");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block.size() * 4));
    VMK70_Close(&h);
}
BENCHMARK(BM_SendBlock)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
