// Makes the picture of the main window shown in the documentation: a project with a manual
// test of three steps with harmonics and results, the window reopening it from a settings store
// of its own and finding the simulated crate. Run it under a real X server:
//
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1680x900x24"
//       build/tests/ui/screenshot_mainwindow docs/screenshots/mainwindow.png

#include "app/identity.h"
#include "buildconfig.h"
#include "platform/sim/benchconfig.h"
#include "platform/sim/crateserver.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"
#include "storage/workspace.h"
#include "ui/steps/stepsview.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

ManualStep step(qint32 current, qint16 phaseB, int harmonics, std::initializer_list<BlockState> results)
{
    ManualStep s;
    s.currentARms = current;
    s.currentBRms = current;
    s.currentBPhase = phaseB;
    s.currentCRms = current;
    s.currentCPhase = static_cast<qint16>(-phaseB);
    s.voltageARms = 5774;
    s.voltageBRms = 5774;
    s.voltageBPhase = -120;
    s.voltageCRms = 5774;
    s.voltageCPhase = 120;
    s.frequency = 50.0f;
    s.timeout = 2.0f;
    for (int k = 0; k < harmonics; ++k) {
        Harmonic h;
        h.h = 2 * k + 3;
        h.currentARms = current / (5 * (k + 1));
        h.currentBRms = h.currentARms;
        h.currentCRms = h.currentARms;
        s.addHarmonic(h);
    }
    for (const BlockState& state : results)
        s.addBlockState(state);
    return s;
}

Project sampleProject()
{
    Test overcurrent("МТЗ, первая ступень");
    overcurrent.addStep(step(800, -120, 1, {{0.0f, false}}));
    overcurrent.addStep(step(1500, -120, 2, {{0.0f, false}, {0.112f, true}}));
    overcurrent.addStep(step(600, -120, 0, {{0.0f, true}, {0.025f, false}}));

    Test recording("Осциллограмма КЗ");
    ComtradeSignal signal;
    signal.fileName = "records/fault-2023-04-11.cfg";
    recording.setComtrade(signal);

    Project project("Ячейка 12");
    project.tests.push_back(overcurrent);
    project.tests.push_back(recording);
    project.tests.emplace_back("Новый тест 1");
    project.activeTestIndex = 0;
    return project;
}

int fail(const char* message)
{
    std::fprintf(stderr, "screenshot_mainwindow: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    Identity::apply();
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2)
        return fail("usage: screenshot_mainwindow OUTPUT.png");

    vmksim::CrateServer crate(vmksim::defaultBench());
    std::string error;
    if (!crate.start("127.0.0.1", 0, error))
        return fail(error.c_str());
    qputenv("VMK_SERVER", QStringLiteral("127.0.0.1:%1").arg(crate.port()).toLatin1());

    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const QString file = dir.filePath(QStringLiteral("Ячейка 12.prj"));
    if (ProjectFile::save(sampleProject(), ProjectCipher(BuildConfig::kProjectKey), file)
        != ProjectFile::SaveResult::Saved)
        return fail("the sample project was not written");
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                           QCoreApplication::applicationName());
        settings.setValue(QString::fromLatin1(Workspace::kProjectFileNameLast), file);
    }

    MainWindow window;
    // As a user arranges it to see the whole test with its results: a larger window, the empty
    // projects tree narrowed, most of the height for the step table.
    window.resize(1600, 800);
    window.show();
    const QLabel* status = window.statusBar()->findChild<QLabel*>();
    QElapsedTimer waited;
    waited.start();
    while ((!status || status->text().isEmpty()) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    auto* sides = window.findChild<QSplitter*>(QStringLiteral("splitter_2"));
    sides->setSizes({140, sides->width() - 140});
    auto* splitter = window.findChild<QSplitter*>(QStringLiteral("splitter"));
    const int height = splitter->height();
    splitter->setSizes({height * 2 / 3, height - height * 2 / 3});
    // The second step is the one the user is looking at.
    window.findChild<StepsView*>(QStringLiteral("tableWidgetMain"))->selectSteps({1});
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    if (!window.grab().save(arguments.at(1)))
        return fail("the picture was not written");
    QTextStream(stdout) << arguments.at(1) << '\n';
    return 0;
}
