// The step table's per-cell work: what a view asks of the model of the active test and its
// delegate when it paints and when it lays out its rows. The step table's view asks for the
// size hint of every cell of every line it lays out.

#include "ui/run/resultstext.h"
#include "ui/steps/stepitemdelegate.h"
#include "ui/steps/stepcells.h"
#include "ui/steps/stepsmodel.h"
#include "ui/steps/stepsview.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

ManualStep busyStep()
{
    ManualStep step;
    step.currentARms = 400;
    step.currentBRms = 390;
    step.currentBPhase = -118;
    step.currentCRms = 410;
    step.currentCPhase = 121;
    step.voltageARms = step.voltageBRms = step.voltageCRms = 5774;
    step.voltageBPhase = -120;
    step.voltageCPhase = 120;
    step.voltageRRms = 6000;
    for (int k = 0; k < 5; ++k) {
        Harmonic h;
        h.currentARms = 20;
        h.h = k + 2;
        step.addHarmonic(h);
    }
    for (int k = 0; k < kMaxBlockStates; ++k)
        step.addBlockState({0.013f * k, k % 2 == 0});
    return step;
}

// The busy step as the only step of the active test, shown by the model of that test.
struct OneBusyStep {
    explicit OneBusyStep(int resultsLimit = -1) : project(projectOf(busyStep())), model(&project)
    {
        model.setResultsLimit(resultsLimit);
    }
    static Project projectOf(const ManualStep& step)
    {
        Test test("Тест");
        test.addStep(step);
        Project project("Проект");
        project.tests.push_back(test);
        project.activeTestIndex = 0;
        return project;
    }
    int lineCount() const { return 1 + model.rowCount(model.index(0, 0)); }

    Project project;
    StepsModel model;
};

// Every cell's display text, alignment and background: one paint of a step view.
void BM_ModelPaintPass(benchmark::State& state)
{
    OneBusyStep shown;
    const StepsModel& model = shown.model;
    for (auto _ : state) {
        for (int line = 0; line < shown.lineCount(); ++line) {
            for (int column = 0; column < model.columnCount(); ++column) {
                const QModelIndex index = model.lineIndex(0, line, column);
                benchmark::DoNotOptimize(index.data(Qt::DisplayRole));
                benchmark::DoNotOptimize(index.data(Qt::TextAlignmentRole));
                benchmark::DoNotOptimize(index.data(Qt::BackgroundRole));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * shown.lineCount() * model.columnCount());
}
BENCHMARK(BM_ModelPaintPass);

void BM_ResultsText(benchmark::State& state)
{
    const ManualStep step = busyStep();
    const int limit = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(resultsText(step.blockStates, step.blockStatesCount, limit));
}
BENCHMARK(BM_ResultsText)->Arg(-1)->Arg(10);

// The size hint of a cell that is not a results cell: the measured spin box height.
void BM_SizeHintPlainCell(benchmark::State& state)
{
    OneBusyStep shown;
    StepItemDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 64, 20);
    const QModelIndex index = shown.model.index(0, 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(delegate.sizeHint(option, index));
}
BENCHMARK(BM_SizeHintPlainCell);

// What laying out the rows of one step costs: every cell of every line asked for its size hint,
// as the step table's view asks when it lays out its rows.
void BM_ResizeRowsToContents(benchmark::State& state)
{
    OneBusyStep shown(int(state.range(0)));
    StepItemDelegate delegate;
    StepsView view;
    view.setModel(&shown.model);
    view.setCellDelegate(&delegate);
    for (auto _ : state) {
        view.doItemsLayout();
        benchmark::DoNotOptimize(view.visualRect(shown.model.lineIndex(0, shown.lineCount() - 1, 1)));
    }
    state.SetItemsProcessed(state.iterations() * shown.lineCount() * shown.model.columnCount());
}
BENCHMARK(BM_ResizeRowsToContents)->Arg(-1)->Arg(10)->Unit(benchmark::kMicrosecond);

// One edit of a value: stored, the cells it changed found and reported. A step of five
// harmonics and full results, so that every cell's text is made twice.
void BM_SetDataValue(benchmark::State& state)
{
    OneBusyStep shown;
    StepsModel& model = shown.model;
    const QModelIndex current = model.index(0, 2);
    int amperes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.setData(current, ++amperes % 1000, Qt::EditRole));
}
BENCHMARK(BM_SetDataValue)->Unit(benchmark::kMicrosecond);

void BM_HarmonicOrders(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(StepCells::harmonicOrders(50.0));
}
BENCHMARK(BM_HarmonicOrders);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
