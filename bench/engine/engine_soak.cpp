// Endurance of the engine against a crate server: a long manual test of many steps with all ten
// signals and harmonics, then many short runs in a row. It reports what a bench would suffer
// from: run errors ("Not enough performance" among them), underruns the server counted, and
// whether threads, file handles and heap memory come back to where they were.
//
// usage: engine_soak [--server HOST:PORT] [--steps N] [--step-seconds S] [--runs N]
//        (defaults 127.0.0.1:11111, 30 steps of 10 s, then 50 runs of 1 s)

#include "engine/engine.h"
#include "platform/sim/simcontrol.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

namespace {

struct Usage {
    int threads = 0;
    int handles = 0;
    size_t heapBytes = 0;
};

Usage usage()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    Usage u;
    u.threads = int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    u.handles = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
    u.heapBytes = info.uordblks + info.hblkhd;
    return u;
}

void print(const char* what, const Usage& u)
{
    std::printf("%-28s threads %3d  handles %3d  heap in use %8.1f MiB\n", what, u.threads, u.handles,
                double(u.heapBytes) / (1024.0 * 1024.0));
    std::fflush(stdout);
}

Test longTest(int steps, float seconds)
{
    Test test(QByteArray("endurance"));
    for (int i = 0; i < steps; ++i) {
        ManualStep step;
        step.timeout = seconds;
        step.isInterpolated = i % 3 == 1;
        // Every signal, within its output; the currents alternate below and above the pickup.
        for (OutputSignal s : kAllOutputSignals) {
            if (s == OutputSignal::CurrentNull)
                step.setRms(s, 5.0 + i % 5);
            else if (isVoltage(s))
                step.setRms(s, 20000.0 + 100.0 * i);
            else
                step.setRms(s, i % 2 ? 1500.0 : 500.0);
        }
        step.currentBPhase = -120;
        step.currentCPhase = 120;
        step.voltageBPhase = step.voltageSPhase = -120;
        step.voltageCPhase = step.voltageTPhase = 120;
        step.harmonicsCount = 2;
        step.harmonics[0].h = 3;
        step.harmonics[0].currentARms = 50;
        step.harmonics[1].h = 5;
        step.harmonics[1].voltageARms = 1000;
        test.addStep(step);
    }
    return test;
}

class Soak : public QObject {
public:
    explicit Soak(Project* project) : mEngine(new Engine(project, EngineConfig()))
    {
        connect(mEngine, &Engine::stepRecorded, this,
                [project](const StepRecords& records) { storeStepRecords(*project, records); }, Qt::QueuedConnection);
        mEngine->moveToThread(&mThread);
        connect(&mThread, &QThread::finished, mEngine, &QObject::deleteLater);
        connect(mEngine, &Engine::testError, this, [this](QString message) { mErrors.append(message); },
                Qt::QueuedConnection);
        connect(mEngine, &Engine::testProgress, this, [this](int step, int) {
            if (step < 0)
                mLoop.quit();
        }, Qt::QueuedConnection);
        connect(mEngine, &Engine::readyCrate, this,
                [this](const QString&, const Engine::Slot&, const Engine::Slot&) { mLoop.quit(); }, Qt::QueuedConnection);
        mThread.start();
    }
    ~Soak() override
    {
        mEngine->stopAndWait();
        mThread.quit();
        mThread.wait();
    }

    bool discover()
    {
        QMetaObject::invokeMethod(mEngine, "refreshHardware", Qt::QueuedConnection);
        // Without a server nothing answers: give up after a while, and make sure the timer does
        // not end a later wait.
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &mLoop, &QEventLoop::quit);
        timeout.start(10000);
        mLoop.exec();
        return mEngine->masterAvailable();
    }

    bool run()
    {
        if (!mEngine->startTest())
            return false;
        mLoop.exec();
        return true;
    }

    QStringList mErrors;

private:
    QThread mThread;
    Engine* mEngine;
    QEventLoop mLoop;
};

// Stretches of silence the server played for want of data in the last run, over all modules.
// Once the last block has played, the modules run dry until the engine has read the last input
// and stops them: that one stretch per module and run is the end of the signal, not an underrun.
int64_t underrunStretches(vmksim::SimControl& control)
{
    int64_t total = 0;
    const QJsonArray crates = control.status().value("crates").toArray();
    for (const QJsonValue& crate : crates) {
        for (const QJsonValue& module : crate.toObject().value("modules").toArray())
            total += int64_t(module.toObject().value("underruns").toDouble());
    }
    return total;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString server = QStringLiteral("127.0.0.1:11111");
    int steps = 30;
    double stepSeconds = 10.0;
    int runs = 50;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--server"))
            server = args[i + 1];
        else if (args[i] == QLatin1String("--steps"))
            steps = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--step-seconds"))
            stepSeconds = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
    }
    qputenv("VMK_SERVER", server.toLatin1());
    vmksim::SimControl control;
    if (!control.connectTo(server.section(':', 0, 0).toStdString(), server.section(':', 1).toInt())) {
        std::fprintf(stderr, "engine_soak: no crate server at %s\n", qPrintable(server));
        return 1;
    }

    Project project(QByteArray("soak"));
    project.tests.push_back(longTest(steps, float(stepSeconds)));
    Test shortTest(QByteArray("short"));
    ManualStep shortStep;
    shortStep.currentARms = 2000;
    shortTest.addStep(shortStep);
    project.tests.push_back(shortTest);
    project.activeTestIndex = 0;

    int failures = 0;
    Soak soak(&project);
    if (!soak.discover()) {
        std::fprintf(stderr, "engine_soak: no master module found\n");
        return 1;
    }
    const Usage start = usage();
    print("after discovery", start);

    std::printf("long run: %d steps of %.1f s, all ten signals, harmonics\n", steps, stepSeconds);
    soak.run();
    // Master and slave each end with one stretch after their last block.
    const int64_t longUnderruns = underrunStretches(control) - 2;
    const Usage afterLong = usage();
    print("after the long run", afterLong);
    std::printf("  errors: %s\n", soak.mErrors.isEmpty() ? "none" : qPrintable(soak.mErrors.join("; ")));
    std::printf("  underruns while the signal played: %lld\n", static_cast<long long>(longUnderruns));
    int recorded = 0;
    for (quint16 i = 0; i < project.tests[0].stepCount(); ++i)
        recorded += project.tests[0].step(i)->blockStatesCount > 0 ? 1 : 0;
    std::printf("  steps with results: %d of %d\n", recorded, steps);
    failures += !soak.mErrors.isEmpty() || longUnderruns > 0 || recorded != steps;
    if (afterLong.heapBytes > start.heapBytes + 1024 * 1024) {
        std::printf("  heap did not return to its start level\n");
        ++failures;
    }

    soak.mErrors.clear();
    project.activeTestIndex = 1;
    // The first runs fill caches of the allocator and the toolkit once; what counts is that
    // nothing grows from then on.
    const int settled = std::max(1, runs / 5);
    Usage afterSettled;
    for (int r = 0; r < runs; ++r) {
        project.tests[1].step(0)->blockStatesCount = 0;
        soak.run();
        if (r + 1 == settled)
            afterSettled = usage();
    }
    const Usage afterRuns = usage();
    print(qPrintable(QStringLiteral("after %1 short runs").arg(settled)), afterSettled);
    print(qPrintable(QStringLiteral("after %1 short runs").arg(runs)), afterRuns);
    std::printf("  errors: %s\n", soak.mErrors.isEmpty() ? "none" : qPrintable(soak.mErrors.join("; ")));
    const bool leak = afterRuns.threads != afterSettled.threads || afterRuns.handles != afterSettled.handles
        || afterRuns.heapBytes > afterSettled.heapBytes + 256 * 1024
        || afterRuns.threads != start.threads || afterRuns.handles != start.handles;
    if (leak)
        std::printf("  threads, handles or memory were left behind\n");
    failures += leak || !soak.mErrors.isEmpty();
    std::printf("%s\n", failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}
