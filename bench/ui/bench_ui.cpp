// The step table's per-cell work: what a view asks of a step model and its delegate when it
// paints and when it resizes its rows. A rebuild of the step table makes one view per step and
// resizes every row, so the size hint is asked for every cell of every step.

#include "ui/steps/manualmodel.h"
#include "ui/steps/manualmodelitemdelegate.h"
#include "ui/run/resultstext.h"

#include <QApplication>
#include <QTableView>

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

// Every cell's display text, alignment and background: one paint of a step view.
void BM_ModelPaintPass(benchmark::State& state)
{
    ManualStep step = busyStep();
    ManualModel model(0, &step, -1);
    for (auto _ : state) {
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int column = 0; column < model.columnCount(); ++column) {
                const QModelIndex index = model.index(row, column);
                benchmark::DoNotOptimize(index.data(Qt::DisplayRole));
                benchmark::DoNotOptimize(index.data(Qt::TextAlignmentRole));
                benchmark::DoNotOptimize(index.data(Qt::BackgroundRole));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * model.rowCount() * model.columnCount());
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
    ManualStep step = busyStep();
    ManualModel model(0, &step, -1);
    ManualModelItemDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 64, 20);
    const QModelIndex index = model.index(0, 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(delegate.sizeHint(option, index));
}
BENCHMARK(BM_SizeHintPlainCell);

// What a row resize of one step view costs: every cell asked for its size hint.
void BM_ResizeRowsToContents(benchmark::State& state)
{
    ManualStep step = busyStep();
    ManualModel model(0, &step, int(state.range(0)));
    ManualModelItemDelegate delegate;
    QTableView view;
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    for (auto _ : state)
        view.resizeRowsToContents();
    state.SetItemsProcessed(state.iterations() * model.rowCount() * model.columnCount());
}
BENCHMARK(BM_ResizeRowsToContents)->Arg(-1)->Arg(10)->Unit(benchmark::kMicrosecond);

// One edit of a value: stored, the cells it changed found and reported. A step of five
// harmonics and full results, so that every cell's text is made twice.
void BM_SetDataValue(benchmark::State& state)
{
    ManualStep step = busyStep();
    ManualModel model(0, &step, -1);
    const QModelIndex current = model.index(0, 2);
    int amperes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.setData(current, ++amperes % 1000, Qt::EditRole));
}
BENCHMARK(BM_SetDataValue)->Unit(benchmark::kMicrosecond);

void BM_HarmonicOrders(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ManualModel::harmonicOrders(50.0));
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
