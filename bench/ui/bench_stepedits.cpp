// What one edit of a 200-step manual test costs until the step table has drawn it again: a value
// typed, a step inserted, a step moved, and the step a run plays highlighted. Measured twice in
// the same run: on the window's step table as it is (a table of per-step views, rebuilt by
// clear and fill for every structural edit) and on the one model of the active test (StepsModel)
// in a single tree view, the view the step table is to become. Each edit ends with the event
// loop drawing what changed (offscreen, at 1366 × 600). Structural edits are undone outside the
// timing, so every iteration edits the same test.

#include "largetest.h"

#include "ui/steps/steptable.h"
#include "ui/steps/stepsmodel.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <numeric>

namespace {

constexpr int kSteps = 200;
constexpr int kHarmonics = 1;
constexpr int kResults = 5;
constexpr int kWidth = 1366;
constexpr int kHeight = 600;
// Where the edits land: in the middle of the test, in view once selected.
constexpr int kEditedStep = kSteps / 2;

// The step at `at` and the one below it change places.
std::vector<int> swapped(int at)
{
    std::vector<int> order(kSteps);
    std::iota(order.begin(), order.end(), 0);
    std::swap(order[static_cast<size_t>(at)], order[static_cast<size_t>(at) + 1]);
    return order;
}

void drawn()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The window's step table as it is, on a table of its own.
struct PerStepViews {
    Project project = largeProject(kSteps, kHarmonics, kResults);
    QTableWidget table;
    StepTable steps{&table, &project};

    PerStepViews()
    {
        table.resize(kWidth, kHeight);
        table.show();
        steps.fill();
        steps.selectRows({kEditedStep});
        drawn();
    }
    Test& test() { return project.tests[0]; }
    // What the tests list does for a structural edit today.
    template <typename Edit>
    void rebuildAround(Edit edit)
    {
        steps.clear();
        edit();
        steps.fill();
        steps.selectRows({kEditedStep});
    }
};

// The one model in one view.
struct OneModel {
    Project project = largeProject(kSteps, kHarmonics, kResults);
    StepsModel model{&project};
    QTreeView view;

    OneModel()
    {
        view.setRootIsDecorated(false);
        view.setIndentation(0);
        view.setUniformRowHeights(false);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setModel(&model);
        view.expandAll();
        // A step inserted or moved shows its lines as every other step does.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &view,
                         [this](const QModelIndex& parent, int first, int last) {
                             for (int row = first; row <= last && !parent.isValid(); ++row)
                                 view.expand(model.index(row, 0));
                         });
        view.resize(kWidth, kHeight);
        view.show();
        highlight(kEditedStep);
        drawn();
    }
    void highlight(int step)
    {
        const QModelIndex index = model.index(step, 0);
        view.selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view.scrollTo(index);
    }
};

void BM_Edit_PerStepViews(benchmark::State& state)
{
    PerStepViews table;
    auto* view = qobject_cast<QTableView*>(table.table.cellWidget(kEditedStep, 0));
    int value = 0;
    for (auto _ : state) {
        view->model()->setData(view->model()->index(0, 1), 200 + (++value % 2));
        drawn();
    }
}

void BM_Edit_OneModel(benchmark::State& state)
{
    OneModel shown;
    int value = 0;
    for (auto _ : state) {
        shown.model.setData(shown.model.index(kEditedStep, 1), 200 + (++value % 2));
        drawn();
    }
}

void BM_Insert_PerStepViews(benchmark::State& state)
{
    PerStepViews table;
    for (auto _ : state) {
        table.rebuildAround([&table] { table.test().insertStep(kEditedStep, ManualStep()); });
        drawn();
        state.PauseTiming();
        table.rebuildAround([&table] { table.test().removeStep(kEditedStep); });
        drawn();
        state.ResumeTiming();
    }
}

void BM_Insert_OneModel(benchmark::State& state)
{
    OneModel shown;
    for (auto _ : state) {
        shown.model.insertRows(kEditedStep, 1);
        shown.highlight(kEditedStep);
        drawn();
        state.PauseTiming();
        shown.model.removeRows(kEditedStep, 1);
        drawn();
        state.ResumeTiming();
    }
}

// Moving a step down and back: each iteration is one move.
void BM_Move_PerStepViews(benchmark::State& state)
{
    PerStepViews table;
    for (auto _ : state) {
        table.rebuildAround([&table] { table.test().reorderSteps(swapped(kEditedStep)); });
        drawn();
    }
}

void BM_Move_OneModel(benchmark::State& state)
{
    OneModel shown;
    for (auto _ : state) {
        shown.model.moveRows(QModelIndex(), kEditedStep, 1, QModelIndex(), kEditedStep + 2);
        shown.highlight(kEditedStep + 1);
        drawn();
    }
}

// A run moving on to the next step: the step table selects it and brings it into view.
void BM_Highlight_PerStepViews(benchmark::State& state)
{
    PerStepViews table;
    int step = 0;
    for (auto _ : state) {
        table.steps.selectRow(step);
        step = (step + 1) % kSteps;
        drawn();
    }
}

void BM_Highlight_OneModel(benchmark::State& state)
{
    OneModel shown;
    int step = 0;
    for (auto _ : state) {
        shown.highlight(step);
        step = (step + 1) % kSteps;
        drawn();
    }
}

BENCHMARK(BM_Edit_PerStepViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Edit_OneModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_PerStepViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert_OneModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move_PerStepViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move_OneModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Highlight_PerStepViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Highlight_OneModel)->Unit(benchmark::kMillisecond);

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
