// Costs of the simulator's per-sample work and of one block's trip through the module library.

#include "platform/common/dacword.h"
#include "platform/sim/crateserver.h"
#include "platform/sim/simcrate.h"
#include "platform/sim/deviceundertest.h"
#include "platform/sim/simlog.h"
#include "platform/sim/simmodule.h"
#include "platform/vmk70api/vmk70api.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void runDevice(benchmark::State& state, const vmksim::DeviceSpec& spec)
{
    vmksim::DeviceUnderTest device(spec, 48000.0);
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

// The default device on three phase currents: what the server computes for every sample.
void BM_DeviceStep(benchmark::State& state)
{
    runDevice(state, vmksim::defaultDevice());
}
BENCHMARK(BM_DeviceStep);

// An inverse-time element on each phase, all above their pickup (0.84 V RMS against 0.1 V) and
// changing from sample to sample, so that every sample computes the curve's time and closes a
// run of the count, and an overvoltage element beside them; a time multiplier of 10^12 keeps
// them counting rather than operated.
void BM_DeviceStepInverseTime(benchmark::State& state)
{
    vmksim::DeviceSpec spec = vmksim::defaultDevice();
    spec.elements.clear();
    for (const char* phase : {"IA", "IB", "IC"}) {
        vmksim::ProtectionElement e;
        e.inputs = {vmksim::signalIndex(phase)};
        e.pickup = 0.1;
        e.curve = vmksim::InverseCurve::IecNormal;
        e.tms = 1e12;
        spec.elements.push_back(e);
    }
    vmksim::ProtectionElement overvoltage;
    overvoltage.kind = vmksim::ElementKind::Overvoltage;
    overvoltage.inputs = {vmksim::signalIndex("UA"), vmksim::signalIndex("UB"), vmksim::signalIndex("UC")};
    spec.elements.push_back(overvoltage);
    runDevice(state, spec);
}
BENCHMARK(BM_DeviceStepInverseTime);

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

// One second of a run of the default crate as the engine plays it: the master's 7 channels and
// digital input, the slave's 3, the device model between them. What the server must spend per
// second of a run, whatever else it does; it reports the seconds of CPU per second played as
// "cpuPerSecond".
void BM_CrateSecond(benchmark::State& state)
{
    vmksim::SimCrate crate(vmksim::defaultBench().crates.front());
    vmksim::SimModule& master = *crate.module(1);
    vmksim::SimModule& slave = *crate.module(2);
    const auto configure = [](vmksim::SimModule& m, int channels, int role) {
        VMK70_Config config{};
        for (int ch = 0; ch < channels; ++ch)
            config.channel[ch].enabled = 1;
        config.outEnable = 1;
        config.role = static_cast<uint8_t>(role);
        config.diMode = role == VMK70_ROLE_MASTER ? 2 : 0;
        VMK70_FillOutFreq(&config, 48000.0, nullptr);
        config.diDivider = config.outDivider;
        double out, di, rate;
        m.configure(config, out, di, rate);
    };
    configure(master, 7, VMK70_ROLE_MASTER);
    configure(slave, 3, VMK70_ROLE_SLAVE);
    const auto second = [](int channels) {
        std::vector<uint32_t> words(static_cast<size_t>(48000 * channels));
        for (size_t i = 0; i < words.size(); ++i) {
            const auto n = static_cast<double>(i / static_cast<size_t>(channels));
            words[i] = vmk70::encodeDacWord(static_cast<int>(i % static_cast<size_t>(channels)), 0.7 * std::sin(n * 0.00654), 10.0);
        }
        return words;
    };
    const std::vector<uint32_t> masterSecond = second(7);
    const std::vector<uint32_t> slaveSecond = second(3);
    slave.armed = true;
    int64_t tick = 0;
    crate.start(master, tick, 1, vmksim::SimCrate::Recording{});
    for (auto _ : state) {
        master.accept(masterSecond.data(), static_cast<int>(masterSecond.size()));
        slave.accept(slaveSecond.data(), static_cast<int>(slaveSecond.size()));
        tick += vmk70::kModuleClockTicksPerSecond;
        crate.advance(tick);
        // Nobody reads the input here; a client takes it as it comes.
        master.diDelivered += master.diWords.size();
        master.diWords.clear();
    }
    state.counters["cpuPerSecond"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CrateSecond)->Unit(benchmark::kMillisecond);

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
    // The module holds 3 s of its 8 channels; configuring empties it, as the module is not
    // started and plays nothing.
    const vmksim::ModuleSpec module;
    const int fitting = static_cast<int>(module.bufferSeconds * 48000.0 * module.dacChannels) / static_cast<int>(block.size());
    int queued = 0;
    for (auto _ : state) {
        if (++queued > fitting) {
            state.PauseTiming();
            VMK70_Configure(&h);
            queued = 1;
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
