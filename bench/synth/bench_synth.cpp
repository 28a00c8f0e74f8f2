// One 10-second manual step as a run makes it: ten signals on seven master and three slave
// channels, each a fundamental and five harmonics, synthesized block by block and converted
// into DAC words, for every kind of step (stepped, smooth, harmonics changing, entering or
// leaving, phases turning, a frequency ramp; at 50 Hz and off it). "realtime" is seconds of signal
// made per second of computing on one core. BM_RotationReference makes the stepped signals with
// one complex-rotation oscillator per component, the plain way to make sines fast, through the
// same blocks and the same DAC conversion: every kind of step is held against it.
// BM_ManualStepWithStdSin makes them with one sine call per component and sample.

#include "hardware/signalassignment.h"
#include "synth/dacblockmaker.h"
#include "synth/manualsignal.h"
#include "synth/synth.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr float kStepSeconds = 10.0f;
constexpr int kSampleRate = 48000;
const std::vector<int> kOrders = {2, 3, 5, 7, 11};
const std::vector<int> kOtherOrders = {4, 6, 8, 9, 10};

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
// level (none with `orders` empty); `level` scales them all.
ManualStep stepWith(double level, const std::vector<int>& orders, float frequency, qint16 phaseShift = 0)
{
    ManualStep step;
    step.timeout = kStepSeconds;
    step.frequency = frequency;
    for (OutputSignal signal : kAllOutputSignals)
        step.setRms(signal, level * (isVoltage(signal) ? 10000 : (signal == OutputSignal::CurrentNull ? 20 : 500)));
    for (std::size_t j = 0; j < orders.size(); ++j) {
        Harmonic harmonic;
        harmonic.h = orders[j];
        for (OutputSignal signal : kAllOutputSignals)
            harmonic.setRms(signal, step.rms(signal) / (4 * (int(j) + 2)));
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

// A kind of step: the 10-s step measured and the 0.1-s step before it, from which a smooth step
// ramps.
struct StepKind {
    float frequencyBefore = 50.0f;
    float frequency = 50.0f;
    bool smooth = false;
    std::vector<int> ordersBefore = kOrders;
    std::vector<int> orders = kOrders;
    double levelBefore = 0.5;
    qint16 phaseShift = 0;
};

void BM_Step(benchmark::State& state, const StepKind& kind)
{
    Modules modules;
    ManualStep before = stepWith(kind.levelBefore, kind.ordersBefore, kind.frequencyBefore);
    before.timeout = 0.1f;
    ManualStep step = stepWith(1.0, kind.orders, kind.frequency, kind.phaseShift);
    step.isInterpolated = kind.smooth;
    Test test(QByteArray("bench"));
    test.addStep(before);
    test.addStep(step);
    makeLastStep(state, modules, test);
}

StepKind stepped(float frequency)
{
    StepKind kind;
    kind.frequencyBefore = kind.frequency = frequency;
    return kind;
}

// Every amplitude ramps for the whole step.
StepKind smooth(float frequency)
{
    StepKind kind = stepped(frequency);
    kind.smooth = true;
    return kind;
}

// All five harmonics change order from the step before: for the whole step ten harmonics ramp
// at once, five fading out and five coming in.
StepKind harmonicsChanging(float frequency)
{
    StepKind kind = smooth(frequency);
    kind.ordersBefore = kOtherOrders;
    kind.levelBefore = 1.0;
    return kind;
}

StepKind harmonicsEntering(float frequency)
{
    StepKind kind = smooth(frequency);
    kind.ordersBefore = {};
    return kind;
}

StepKind harmonicsLeaving(float frequency)
{
    StepKind kind = smooth(frequency);
    kind.orders = {};
    return kind;
}

// Every phase turns by 30° as well: the components' phases are worked out afresh on every sample.
StepKind phasesTurning(float frequency)
{
    StepKind kind = smooth(frequency);
    kind.phaseShift = 30;
    return kind;
}

// The frequency ramps from the step before's to the step's along with the amplitudes.
StepKind frequencyRamp(float from, float to)
{
    StepKind kind = smooth(to);
    kind.frequencyBefore = from;
    return kind;
}

BENCHMARK_CAPTURE(BM_Step, Stepped/50Hz, stepped(50.0f))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, Stepped/49.9Hz, stepped(49.9f))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, Smooth/50Hz, smooth(50.0f))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, Smooth/49.9Hz, smooth(49.9f))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, HarmonicsChanging/50Hz, harmonicsChanging(50.0f))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, HarmonicsEntering/50Hz, harmonicsEntering(50.0f))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, HarmonicsLeaving/50Hz, harmonicsLeaving(50.0f))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, PhasesTurning/50Hz, phasesTurning(50.0f))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, PhasesTurning/49.9Hz, phasesTurning(49.9f))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Step, FrequencyRamp/50to49.5Hz, frequencyRamp(50.0f, 49.5f))->Unit(benchmark::kMillisecond);

// The per-component amplitudes and orders of every channel's signal, in ascending channel order
// on each module, as the modules take their words.
struct PlainSignals {
    struct Signal {
        double phase = 0.0;
        double amplitudes[6] = {};
        double orders[6] = {1.0};
    };

    PlainSignals(const ManualStep& step, const ProjectSettings& settings)
    {
        std::map<int, Signal> masterByChannel;
        std::map<int, Signal> slaveByChannel;
        for (const SignalAssignment& row : kSignalAssignments) {
            Signal signal;
            const double scale = M_SQRT2 * double(settings.coefficient(row.signal)) / 1000.0;
            signal.phase = step.phase(row.signal) * M_PI / 180.0;
            signal.amplitudes[0] = step.rms(row.signal) * scale;
            for (int j = 0; j < 5; ++j) {
                signal.amplitudes[j + 1] = step.harmonics[j].rms(row.signal) * scale;
                signal.orders[j + 1] = step.harmonics[j].h;
            }
            (row.module == Module::Master ? masterByChannel : slaveByChannel).emplace(row.dacChannel(8), signal);
        }
        for (const auto& [channel, signal] : masterByChannel) {
            masterChannels.push_back(channel);
            master.push_back(signal);
        }
        for (const auto& [channel, signal] : slaveByChannel) {
            slaveChannels.push_back(channel);
            slave.push_back(signal);
        }
    }

    std::vector<int> masterChannels;
    std::vector<Signal> master;
    std::vector<int> slaveChannels;
    std::vector<Signal> slave;
};

// The peer: one complex-rotation oscillator per component, each sample a complex multiplication
// per component and the sum of the imaginary parts.
class RotationOscillators : public SignalSource {
public:
    RotationOscillators(const ManualStep& step, const ProjectSettings& settings)
    {
        const PlainSignals signals(step, settings);
        mEntries.push_back(Entry{0, qint64(double(step.timeout) * kSampleRate)});
        mMasterChannels = signals.masterChannels;
        mSlaveChannels = signals.slaveChannels;
        const double omega = 2.0 * M_PI * step.frequency / kSampleRate;
        for (const auto* from : {&signals.master, &signals.slave}) {
            auto& to = from == &signals.master ? mMaster : mSlave;
            for (const PlainSignals::Signal& s : *from) {
                Oscillators o;
                for (int v = 0; v < 6; ++v) {
                    o.amplitude[v] = s.amplitudes[v];
                    o.re[v] = std::cos(s.orders[v] * s.phase);
                    o.im[v] = std::sin(s.orders[v] * s.phase);
                    o.cosStep[v] = std::cos(s.orders[v] * omega);
                    o.sinStep[v] = std::sin(s.orders[v] * omega);
                }
                to.push_back(o);
            }
        }
    }

    void render(std::size_t, qint64, int count, double* master, double* slave) override
    {
        draw(mMaster, count, master);
        draw(mSlave, count, slave);
    }

private:
    struct Oscillators {
        double amplitude[6];
        double re[6];
        double im[6];
        double cosStep[6];
        double sinStep[6];
    };

    static void draw(std::vector<Oscillators>& channels, int count, double* out)
    {
        const std::size_t stride = channels.size();
        for (std::size_t c = 0; c < stride; ++c) {
            Oscillators& o = channels[c];
            for (int i = 0; i < count; ++i) {
                double sum = 0.0;
                for (int v = 0; v < 6; ++v) {
                    sum += o.amplitude[v] * o.im[v];
                    const double re = o.re[v] * o.cosStep[v] - o.im[v] * o.sinStep[v];
                    o.im[v] = o.re[v] * o.sinStep[v] + o.im[v] * o.cosStep[v];
                    o.re[v] = re;
                }
                out[std::size_t(i) * stride + c] = sum;
            }
        }
    }

    std::vector<Oscillators> mMaster;
    std::vector<Oscillators> mSlave;
};

// The measure every kind of step is held against: the stepped step's signals made by the peer,
// block by block and converted into DAC words as ours are.
void BM_RotationReference(benchmark::State& state)
{
    Modules modules;
    const ManualStep step = stepWith(1.0, kOrders, 50.0f);
    for (auto _ : state) {
        state.PauseTiming();
        RotationOscillators source(step, modules.settings);
        DacBlockMaker maker(source, modules.master, modules.slave);
        DacBlock block;
        state.ResumeTiming();
        while (maker.next(block))
            benchmark::DoNotOptimize(block.masterWords.data());
    }
    reportRealTime(state);
}
BENCHMARK(BM_RotationReference)->Unit(benchmark::kMillisecond);

// The same signals with one sine call per component and sample.
class SineCalls : public SignalSource {
public:
    SineCalls(const ManualStep& step, const ProjectSettings& settings) : mSignals(step, settings)
    {
        mEntries.push_back(Entry{0, qint64(double(step.timeout) * kSampleRate)});
        mMasterChannels = mSignals.masterChannels;
        mSlaveChannels = mSignals.slaveChannels;
        mOmega = 2.0 * M_PI * step.frequency / kSampleRate;
    }

    void render(std::size_t, qint64 from, int count, double* master, double* slave) override
    {
        draw(mSignals.master, from, count, master);
        draw(mSignals.slave, from, count, slave);
    }

private:
    void draw(const std::vector<PlainSignals::Signal>& signals, qint64 from, int count, double* out) const
    {
        for (std::size_t c = 0; c < signals.size(); ++c) {
            const PlainSignals::Signal& s = signals[c];
            for (int i = 0; i < count; ++i) {
                double sum = 0.0;
                for (int v = 0; v < 6; ++v)
                    sum += s.amplitudes[v] * std::sin(s.orders[v] * (mOmega * double(from + i) + s.phase));
                out[std::size_t(i) * signals.size() + c] = sum;
            }
        }
    }

    PlainSignals mSignals;
    double mOmega = 0.0;
};

void BM_ManualStepWithStdSin(benchmark::State& state)
{
    Modules modules;
    const ManualStep step = stepWith(1.0, kOrders, 50.0f);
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

// --lanes=sse2 measures the synthesizer's SSE2 lanes alone, as a processor without AVX2 draws.
int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lanes=sse2") == 0)
            chooseSynthLanes(SynthLanes::Sse2);
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
