// One 10-second manual step as a run makes it: ten signals on seven master and three slave
// channels, each a fundamental and five harmonics, synthesized block by block and converted
// into DAC words. "realtime" is seconds of signal made per second of computing on one core; the
// reference makes the same signals with one sine call per component and sample and converts
// them the same way.

#include "hardware/signalassignment.h"
#include "synth/dacblockmaker.h"
#include "synth/manualsignal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr float kStepSeconds = 10.0f;
constexpr int kSampleRate = 48000;
constexpr int kOrders[] = {2, 3, 5, 7, 11};
constexpr int kOtherOrders[] = {4, 6, 8, 9, 10};

class Modules {
public:
    Modules()
    {
        for (VMK70_Handle* handle : {&master, &slave}) {
            std::memset(handle, 0, sizeof *handle);
            handle->outFreq = kSampleRate;
            handle->inWordRate = kSampleRate / 24.0;
            handle->dacChannels = 8;
        }
        for (const SignalAssignment& row : kSignalAssignments) {
            VMK70_Handle& handle = row.module == Module::Master ? master : slave;
            VMK70_ChannelConfig& c = handle.config.channel[row.dacChannel(slave.dacChannels)];
            c.enabled = 1;
            c.output = settings.outDiv(row.signal) ? VMK70_OUTPUT_DIV10 : VMK70_OUTPUT_DIRECT;
        }
    }

    ModuleLayout layout() const { return ModuleLayout::of(master, slave, true); }

    VMK70_Handle master;
    VMK70_Handle slave;
    ProjectSettings settings;
};

// Every signal within its output, each with five harmonics of a quarter to a twelfth of its
// level; `level` scales them all.
ManualStep stepWith(double level, const int (&orders)[5], qint16 phaseShift = 0)
{
    ManualStep step;
    step.timeout = kStepSeconds;
    step.frequency = 50.0f;
    for (OutputSignal signal : kAllOutputSignals)
        step.setRms(signal, level * (isVoltage(signal) ? 10000 : (signal == OutputSignal::CurrentNull ? 20 : 500)));
    for (int j = 0; j < 5; ++j) {
        Harmonic harmonic;
        harmonic.h = orders[j];
        for (OutputSignal signal : kAllOutputSignals)
            harmonic.setRms(signal, step.rms(signal) / (4 * (j + 2)));
        step.addHarmonic(harmonic);
    }
    for (OutputSignal signal : kAllOutputSignals)
        step.setPhase(signal, qint16(signalIndex(signal) * 40 + phaseShift));
    return step;
}

void reportRealTime(benchmark::State& state)
{
    state.counters["realtime"] = benchmark::Counter(kStepSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// Makes every block of the test's last step; the steps before it are made untimed.
void makeLastStep(benchmark::State& state, const Modules& modules, const Test& test)
{
    for (auto _ : state) {
        state.PauseTiming();
        ManualSignal signal(test, modules.settings, modules.layout());
        if (auto error = signal.prepare()) {
            state.SkipWithError(qPrintable(error->message));
            return;
        }
        DacBlockMaker maker(signal, modules.master, modules.slave);
        DacBlock block;
        const std::size_t last = signal.entries().size() - 1;
        while (maker.next(block) && block.entry < last) {
        }
        state.ResumeTiming();
        do {
            benchmark::DoNotOptimize(block.masterWords.data());
        } while (maker.next(block));
    }
    reportRealTime(state);
}

// A stepped step after another level; with argument 1 a smooth one, whose every amplitude
// ramps for the whole step.
void BM_ManualStep(benchmark::State& state)
{
    Modules modules;
    ManualStep before = stepWith(0.5, kOrders);
    before.timeout = 0.1f;
    ManualStep step = stepWith(1.0, kOrders);
    step.isInterpolated = state.range(0) != 0;
    Test test(QByteArray("bench"));
    test.addStep(before);
    test.addStep(step);
    makeLastStep(state, modules, test);
}
BENCHMARK(BM_ManualStep)->ArgName("smooth")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A smooth step whose five harmonics all change order from the step before: for the whole
// step ten harmonics ramp at once, five fading out and five coming in.
void BM_ManualStepChangingHarmonics(benchmark::State& state)
{
    Modules modules;
    ManualStep before = stepWith(1.0, kOtherOrders);
    before.timeout = 0.1f;
    ManualStep step = stepWith(1.0, kOrders);
    step.isInterpolated = true;
    Test test(QByteArray("bench"));
    test.addStep(before);
    test.addStep(step);
    makeLastStep(state, modules, test);
}
BENCHMARK(BM_ManualStepChangingHarmonics)->Unit(benchmark::kMillisecond);

// A smooth step that turns every phase by 30° as well: the components' phases are worked out
// afresh on every sample.
void BM_ManualStepTurningPhases(benchmark::State& state)
{
    Modules modules;
    ManualStep before = stepWith(0.5, kOrders);
    before.timeout = 0.1f;
    ManualStep step = stepWith(1.0, kOrders, 30);
    step.isInterpolated = true;
    Test test(QByteArray("bench"));
    test.addStep(before);
    test.addStep(step);
    makeLastStep(state, modules, test);
}
BENCHMARK(BM_ManualStepTurningPhases)->Unit(benchmark::kMillisecond);

// The same signals with one sine call per component and sample.
class SineCalls : public SignalSource {
public:
    SineCalls(const ManualStep& step, const ProjectSettings& settings)
    {
        std::map<int, Signal> master;
        std::map<int, Signal> slave;
        mEntries.push_back(Entry{0, qint64(double(step.timeout) * kSampleRate)});
        for (const SignalAssignment& row : kSignalAssignments) {
            Signal signal;
            const double scale = M_SQRT2 * double(settings.coefficient(row.signal)) / 1000.0;
            signal.phase = step.phase(row.signal) * M_PI / 180.0;
            signal.amplitudes[0] = step.rms(row.signal) * scale;
            for (int j = 0; j < 5; ++j) {
                signal.amplitudes[j + 1] = step.harmonics[j].rms(row.signal) * scale;
                signal.orders[j + 1] = step.harmonics[j].h;
            }
            (row.module == Module::Master ? master : slave).emplace(row.dacChannel(8), signal);
        }
        // In ascending channel order, as the modules take their words.
        for (const auto& [channel, signal] : master) {
            mMasterChannels.push_back(channel);
            mMaster.push_back(signal);
        }
        for (const auto& [channel, signal] : slave) {
            mSlaveChannels.push_back(channel);
            mSlave.push_back(signal);
        }
        mOmega = 2.0 * M_PI * step.frequency / kSampleRate;
    }

    void render(std::size_t, qint64 from, int count, double* master, double* slave) override
    {
        draw(mMaster, from, count, master);
        draw(mSlave, from, count, slave);
    }

private:
    struct Signal {
        double phase = 0.0;
        double amplitudes[6] = {};
        double orders[6] = {1.0};
    };

    void draw(const std::vector<Signal>& signals, qint64 from, int count, double* out) const
    {
        for (std::size_t c = 0; c < signals.size(); ++c) {
            const Signal& s = signals[c];
            for (int i = 0; i < count; ++i) {
                double sum = 0.0;
                for (int v = 0; v < 6; ++v)
                    sum += s.amplitudes[v] * std::sin(s.orders[v] * (mOmega * double(from + i) + s.phase));
                out[std::size_t(i) * signals.size() + c] = sum;
            }
        }
    }

    std::vector<Signal> mMaster;
    std::vector<Signal> mSlave;
    double mOmega = 0.0;
};

void BM_ManualStepWithStdSin(benchmark::State& state)
{
    Modules modules;
    const ManualStep step = stepWith(1.0, kOrders);
    for (auto _ : state) {
        SineCalls source(step, modules.settings);
        DacBlockMaker maker(source, modules.master, modules.slave);
        DacBlock block;
        while (maker.next(block))
            benchmark::DoNotOptimize(block.masterWords.data());
    }
    reportRealTime(state);
}
BENCHMARK(BM_ManualStepWithStdSin)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
