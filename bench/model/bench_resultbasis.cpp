// Cost of judging which results still hold (Test::keepResultsThatHold), which the window does
// after every edit, for one manual test with a growing number of steps, every step with results
// and every fourth ending on the contact; and of stamping a run's results.
#include "model/project.h"
#include "model/resultbasis.h"

#include <benchmark/benchmark.h>

namespace {

Test testWithSteps(int steps)
{
    Test test(QByteArray("bench"));
    for (int i = 0; i < steps; ++i) {
        ManualStep step;
        step.currentARms = 1000 + i;
        step.voltageARms = 5774;
        step.timeout = 0.25f;
        step.isInterpolated = i % 3 == 1;
        if (i % 4 == 3) {
            step.expectedChange = ExpectedChange::Trip;
            step.endOnContact = true;
        }
        step.addBlockState({0.0f, false});
        step.addBlockState({0.103f, true});
        test.addStep(step);
    }
    return test;
}

void BM_KeepResultsThatHold(benchmark::State& state)
{
    const ProjectSettings settings;
    const ResultContext context;
    Test test = testWithSteps(static_cast<int>(state.range(0)));
    test.stampAllResults(settings, context);
    for (auto _ : state)
        benchmark::DoNotOptimize(test.keepResultsThatHold(settings, context));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StampRunResults(benchmark::State& state)
{
    const ProjectSettings settings;
    const ResultContext context;
    const Test played = testWithSteps(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        Test test = played;
        state.ResumeTiming();
        test.stampAllResults(settings, context);
        benchmark::DoNotOptimize(test.resultBasis(0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_KeepResultsThatHold)->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StampRunResults)->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
