// What one edit of a 200-step manual test costs until the window's step table has drawn it
// again: a value typed, a step inserted, a step moved, and the step a run plays highlighted. The
// step table is the window's: StepTable over one StepsModel in a StepsView, with the window's
// delegate, widths and frozen columns; every edit goes through the model as the window's do.
// Each edit ends with the event loop drawing what changed (offscreen, at 1366 × 600).
// Structural edits are undone outside the timing, so every iteration edits the same test. The
// table of per-step views it replaced was measured by the same bench before the change
// (docs/benchmarks.md).

#include "largetest.h"

#include "ui/steps/stepsmodel.h"
#include "ui/steps/stepsview.h"
#include "ui/steps/steptable.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kSteps = 200;
constexpr int kHarmonics = 1;
constexpr int kResults = 5;
constexpr int kWidth = 1366;
constexpr int kHeight = 600;
// Where the edits land: in the middle of the test, in view once selected.
constexpr int kEditedStep = kSteps / 2;

void drawn()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The window's step table, on a view of its own.
struct WindowSteps {
    Project project = largeProject(kSteps, kHarmonics, kResults);
    StepsView view;
    StepTable steps{&view, &project};

    WindowSteps()
    {
        view.resize(kWidth, kHeight);
        view.show();
        steps.reset();
        steps.selectRows({kEditedStep});
        drawn();
    }
    StepsModel& model() { return *steps.model(); }
};

void BM_Edit(benchmark::State& state)
{
    WindowSteps table;
    int value = 0;
    for (auto _ : state) {
        table.model().setData(table.model().index(kEditedStep, 1), 200 + (++value % 2));
        drawn();
    }
}

void BM_Insert(benchmark::State& state)
{
    WindowSteps table;
    for (auto _ : state) {
        table.model().insertRows(kEditedStep, 1);
        table.steps.selectRows({kEditedStep});
        drawn();
        state.PauseTiming();
        table.model().removeRows(kEditedStep, 1);
        drawn();
        state.ResumeTiming();
    }
}

// Moving a step down and back: each iteration is one move.
void BM_Move(benchmark::State& state)
{
    WindowSteps table;
    for (auto _ : state) {
        table.model().moveRows(QModelIndex(), kEditedStep, 1, QModelIndex(), kEditedStep + 2);
        table.steps.selectRows({kEditedStep + 1});
        drawn();
    }
}

// A run moving on to the next step: the step table selects it and brings it into view.
void BM_Highlight(benchmark::State& state)
{
    WindowSteps table;
    int step = 0;
    for (auto _ : state) {
        table.steps.selectRow(step);
        step = (step + 1) % kSteps;
        drawn();
    }
}

BENCHMARK(BM_Edit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Highlight)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
