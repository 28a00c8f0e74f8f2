// The main window's step table showing every step's results again: the hide-results switch,
// whose handler once rebuilt a view and a model per step and now tells the one model of the
// active test that every step's results changed, keeping the place the user was at. On a manual
// test of 100 steps with two harmonics and 20 results each. Runs offscreen with its own
// settings store.

#include "largetest.h"

#include "app/identity.h"
#include "buildconfig.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"
#include "storage/workspace.h"
#include "ui/window/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QSettings>
#include <QAbstractItemView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kSteps = 100;
constexpr int kHarmonics = 2;
constexpr int kResults = 20;

// A window that has reopened the large project from its own settings store.
struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    QAction* rebuild = nullptr;
    QAbstractItemView* table = nullptr;

    bool open()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        const QString file = dir.filePath(QStringLiteral("large.prj"));
        if (ProjectFile::save(largeProject(kSteps, kHarmonics, kResults), ProjectCipher(BuildConfig::kProjectKey), file)
            != ProjectFile::SaveResult::Saved)
            return false;
        {
            QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                               QCoreApplication::applicationName());
            settings.setValue(QString::fromLatin1(Workspace::kProjectFileNameLast), file);
        }
        window = std::make_unique<MainWindow>();
        window->show();
        QCoreApplication::processEvents();
        rebuild = window->findChild<QAction*>(QStringLiteral("actionHideSomeResults"));
        table = window->findChild<QAbstractItemView*>(QStringLiteral("tableWidgetMain"));
        return rebuild && table && table->model()->rowCount() == kSteps;
    }
};

void BM_StepTableRebuild(benchmark::State& state)
{
    Bench bench;
    if (!bench.open()) {
        state.SkipWithError("the large project did not open");
        return;
    }
    for (auto _ : state) {
        bench.rebuild->trigger();
        // What the event loop does next is part of every switch: the rows are laid out and
        // painted again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    if (bench.table->model()->rowCount() != kSteps)
        state.SkipWithError("the rebuilt table lost steps");
    state.SetItemsProcessed(state.iterations() * kSteps);
    state.counters["steps"] = kSteps;
}
BENCHMARK(BM_StepTableRebuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No crate server is asked: the engine's look for hardware fails at once.
    qputenv("VMK_SERVER", "127.0.0.1:1");
    QApplication application(argc, argv);
    Identity::apply();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
