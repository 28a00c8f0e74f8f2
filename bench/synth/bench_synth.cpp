// One 10-second manual step as a test run prepares it: ten signals on seven master and three
// slave channels, each a fundamental and five harmonics, synthesized and converted into DAC
// words. "realtime" is seconds of signal made per second of computing on one core; the two
// references show what a sine call per component costs and how fast memory alone can be filled.

#include "engine/enginetransmitter.h"
#include "hardware/signalassignment.h"
#include "synth/manualrun.h"
#include "synth/sampleblocks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kStepSeconds = 10.0;
constexpr int kSampleRate = 48000;
constexpr std::size_t kStepSamples = std::size_t(kStepSeconds * kSampleRate);
constexpr int kOrders[] = {2, 3, 5, 7, 11};

class Bench {
public:
    Bench()
    {
        for (VMK70_Handle* handle : {&master, &slave}) {
            std::memset(handle, 0, sizeof *handle);
            handle->outFreq = kSampleRate;
            handle->inWordRate = kSampleRate / 24.0;
        }
        master.dacChannels = 8;
        slave.dacChannels = 8;
        for (const SignalAssignment& row : kSignalAssignments) {
            VMK70_Handle& handle = row.module == Module::Master ? master : slave;
            VMK70_ChannelConfig& c = handle.config.channel[row.dacChannel(slave.dacChannels)];
            c.enabled = 1;
            c.output = settings.outDiv(row.signal) ? VMK70_OUTPUT_DIV10 : VMK70_OUTPUT_DIRECT;
        }
        transmitter.setWithSlave(true);

        step.timeout = float(kStepSeconds);
        step.frequency = 50.0f;
        for (OutputSignal signal : kAllOutputSignals)
            step.setRms(signal, isVoltage(signal) ? 10000 : (signal == OutputSignal::CurrentNull ? 20 : 500));
        for (int j = 0; j < 5; ++j) {
            Harmonic harmonic;
            harmonic.h = kOrders[j];
            for (OutputSignal signal : kAllOutputSignals)
                harmonic.setRms(signal, step.rms(signal) / (4 * (j + 2)));
            step.addHarmonic(harmonic);
        }
        for (OutputSignal signal : kAllOutputSignals)
            step.setPhase(signal, qint16(signalIndex(signal) * 40));
    }

    VMK70_Handle master;
    VMK70_Handle slave;
    EngineTransmitter transmitter{&master, &slave};
    ProjectSettings settings;
    ManualStep step;
};

void reportRealTime(benchmark::State& state)
{
    state.counters["realtime"] = benchmark::Counter(kStepSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// Argument 1 makes the step smooth: its ramps then last the whole step, the slow path.
void BM_ManualStep(benchmark::State& state)
{
    Bench bench;
    bench.step.isInterpolated = state.range(0) != 0;
    ManualRun run;
    quint16 index = 0;
    for (auto _ : state) {
        StepBlocksResult result = run.buildManualStep(bench.step, index++, bench.settings, true,
                                                      bench.slave.dacChannels, bench.transmitter);
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.error().message));
            break;
        }
        benchmark::DoNotOptimize(result.blocks().masterBlocks.data());
    }
    reportRealTime(state);
}
BENCHMARK(BM_ManualStep)->ArgName("smooth")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Smooth steps whose five harmonics all change order from one step to the next: for the whole
// step ten harmonics ramp at once, five fading out and five coming in.
void BM_ManualStepChangingHarmonics(benchmark::State& state)
{
    Bench bench;
    bench.step.isInterpolated = true;
    constexpr int kOtherOrders[] = {4, 6, 8, 9, 10};
    ManualRun run;
    quint16 index = 0;
    const auto buildStep = [&]() {
        for (int j = 0; j < 5; ++j)
            bench.step.harmonics[j].h = index % 2 ? kOtherOrders[j] : kOrders[j];
        return run.buildManualStep(bench.step, index++, bench.settings, true, bench.slave.dacChannels,
                                   bench.transmitter);
    };
    // Every measured step starts from one that played the other orders.
    if (!buildStep().ok()) {
        state.SkipWithError("the first step failed");
        return;
    }
    for (auto _ : state) {
        StepBlocksResult result = buildStep();
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.error().message));
            break;
        }
        benchmark::DoNotOptimize(result.blocks().masterBlocks.data());
    }
    reportRealTime(state);
}
BENCHMARK(BM_ManualStepChangingHarmonics)->Unit(benchmark::kMillisecond);

// The same signals with one sine call per component and sample, and the same conversion.
void BM_ManualStepWithStdSin(benchmark::State& state)
{
    Bench bench;
    const double omega = 2.0 * M_PI * bench.step.frequency / kSampleRate;
    for (auto _ : state) {
        std::vector<ChannelSignal> masterSignals;
        std::vector<ChannelSignal> slaveSignals;
        for (const SignalAssignment& row : kSignalAssignments) {
            const double scale = M_SQRT2 * double(bench.settings.coefficient(row.signal)) / 1000.0;
            const double phase = bench.step.phase(row.signal) * M_PI / 180.0;
            double amplitudes[6] = {bench.step.rms(row.signal) * scale};
            double orders[6] = {1.0};
            for (int j = 0; j < 5; ++j) {
                amplitudes[j + 1] = bench.step.harmonics[j].rms(row.signal) * scale;
                orders[j + 1] = bench.step.harmonics[j].h;
            }
            ChannelSignal signal;
            signal.channel = row.dacChannel(bench.slave.dacChannels);
            signal.samples.resize(kStepSamples);
            for (std::size_t i = 0; i < kStepSamples; ++i) {
                double sum = 0.0;
                for (int v = 0; v < 6; ++v)
                    sum += amplitudes[v] * std::sin(orders[v] * (omega * double(i) + phase));
                signal.samples[i] = sum;
            }
            (row.module == Module::Master ? masterSignals : slaveSignals).push_back(std::move(signal));
        }
        StepBlocksResult result = fromSamples(bench.transmitter, masterSignals, slaveSignals);
        benchmark::DoNotOptimize(result.blocks().masterBlocks.data());
    }
    reportRealTime(state);
}
BENCHMARK(BM_ManualStepWithStdSin)->Unit(benchmark::kMillisecond);

// Writing as many samples and words as the step holds, computing nothing: the ceiling that
// memory sets.
void BM_MemoryBound(benchmark::State& state)
{
    constexpr std::size_t kChannels = 10;
    constexpr std::size_t kBlocks = kStepSamples / kBlockSamples;
    for (auto _ : state) {
        std::vector<std::vector<double>> samples(kChannels);
        for (auto& channel : samples) {
            channel.resize(kStepSamples);
            benchmark::DoNotOptimize(channel.data());
        }
        std::vector<std::vector<quint32>> words;
        words.reserve(2 * kBlocks);
        for (std::size_t b = 0; b < kBlocks; ++b) {
            words.emplace_back(7 * kBlockSamples);
            words.emplace_back(3 * kBlockSamples);
        }
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    reportRealTime(state);
}
BENCHMARK(BM_MemoryBound)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
