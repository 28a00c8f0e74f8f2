// Cost of writing and reading a project file, split into the envelope and the whole file
// (document and model included), for projects of one manual test with a growing number of
// steps, each step with full harmonics and results.
#include "storage/projectcipher.h"
#include "storage/projectdocument.h"
#include "storage/projectfile.h"

#include <benchmark/benchmark.h>

namespace {

// Shared by all four benchmarks, so that an envelope is opened with the key it was made with.
constexpr quint64 kKey = 0x0123456789ABCDEFULL;

// Fills one step and adds it `steps` times, so projects of different sizes differ only in the
// number of identical steps.
Project projectWithSteps(int steps)
{
    ManualStep step;
    for (OutputSignal signal : kAllOutputSignals) {
        step.setRms(signal, signal == OutputSignal::CurrentNull ? 0.25 : 1000.0 + signalIndex(signal));
        // Gives 0, -120 and -240 degrees in turn.
        step.setPhase(signal, static_cast<qint16>(-120 * (signalIndex(signal) % 3)));
    }
    // Orders start at 2, since 1 is the fundamental.
    for (int h = 0; h < kMaxHarmonics; ++h) {
        Harmonic harmonic;
        harmonic.h = h + 2;
        harmonic.voltageARms = 10 * h;
        step.addHarmonic(harmonic);
    }
    // Times rise by 13 ms per state and the level alternates, beginning with true at 0.
    for (int i = 0; i < kMaxBlockStates; ++i)
        step.addBlockState(BlockState{0.013f * static_cast<float>(i), i % 2 == 0});

    Project project(QByteArray("bench"));
    project.tests.emplace_back(QByteArray("manual"));
    for (int i = 0; i < steps; ++i)
        project.tests.back().addStep(step);
    return project;
}

// The document text is made before the loop, so only the cipher is timed.
void BM_Encrypt(benchmark::State& state)
{
    const ProjectCipher cipher(kKey);
    const QByteArray text = ProjectDocument::toText(projectWithSteps(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(cipher.encrypt(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}

// The rate counts bytes of plain text, not of the envelope, which keeps it comparable with
// BM_Encrypt.
void BM_Decrypt(benchmark::State& state)
{
    const ProjectCipher cipher(kKey);
    const QByteArray text = ProjectDocument::toText(projectWithSteps(static_cast<int>(state.range(0))));
    const QByteArray envelope = cipher.encrypt(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(cipher.decrypt(envelope));
    state.SetBytesProcessed(state.iterations() * text.size());
}

// Times the way from model to envelope; items are steps, so the rate shows the cost per step.
void BM_Encode(benchmark::State& state)
{
    const ProjectCipher cipher(kKey);
    const Project project = projectWithSteps(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectFile::encode(project, cipher));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Decode(benchmark::State& state)
{
    const ProjectCipher cipher(kKey);
    const QByteArray envelope = ProjectFile::encode(projectWithSteps(static_cast<int>(state.range(0))), cipher);
    // Each pass decodes into a new Project, so its construction and destruction are timed as well.
    for (auto _ : state) {
        Project project;
        if (!ProjectFile::decode(envelope, cipher, project))
            state.SkipWithError("the envelope did not decode");
        benchmark::DoNotOptimize(project);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// Sizes grow tenfold, so a time that grows by much more than ten reveals a cost that is not linear
// in the steps.
BENCHMARK(BM_Encrypt)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decrypt)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
