// One long manual step against a crate server, as a test of a thermal-overload protection
// plays it: ten signals with five harmonics each, for many minutes; or, with --comtrade, a long
// recording played as a COMTRADE test (each output its own channel, bench/common/streamedplay.h).
// It reports what a bench would suffer from: the delay from Run to the first sample, run
// errors, underruns the server counted while the signal played, and block-contact times other
// than the device model's. Its memory is measured from outside (scripts/engine-endurance.sh
// runs it under /usr/bin/time -v).
//
// usage: engine_endurance [--server HOST:PORT] [--seconds S] [--smooth] [--comtrade CFG]
//        (defaults 127.0.0.1:11111, 600 s, a stepped step; with --comtrade, S is the recording's
//        duration and the first sample may come later than 0.5 s: the check goes through the
//        whole recording before it)

#include "bench/common/streamedplay.h"
#include "engine/engine.h"
#include "platform/sim/simcontrol.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

const char kCrate[] = "SIM-CRATE-01";

// The contact the device under test gives: levels from these moments of the run on.
struct Event {
    double seconds;
    int level;
};

ManualStep longStep(float seconds, bool smooth)
{
    ManualStep step;
    step.timeout = seconds;
    step.isInterpolated = smooth;
    // Every signal within its output, each with five harmonics.
    for (OutputSignal s : kAllOutputSignals)
        step.setRms(s, isVoltage(s) ? 20000.0 : (s == OutputSignal::CurrentNull ? 5.0 : 900.0));
    step.currentBPhase = step.voltageBPhase = step.voltageSPhase = -120;
    step.currentCPhase = step.voltageCPhase = step.voltageTPhase = 120;
    const int orders[] = {2, 3, 5, 7, 11};
    for (int j = 0; j < 5; ++j) {
        Harmonic harmonic;
        harmonic.h = orders[j];
        for (OutputSignal s : kAllOutputSignals)
            harmonic.setRms(s, step.rms(s) / (4 * (j + 2)));
        step.addHarmonic(harmonic);
    }
    return step;
}

class Run : public QObject {
public:
    Run(Project* project, const EngineConfig& config) : mEngine(new Engine(project, config))
    {
        mEngine->moveToThread(&mThread);
        connect(&mThread, &QThread::finished, mEngine, &QObject::deleteLater);
        connect(mEngine, &Engine::testError, this, [this](QString message) { errors.append(message); },
                Qt::QueuedConnection);
        connect(mEngine, &Engine::stepRecorded, this,
                [project](const StepRecords& records) { storeStepRecords(*project, records); }, Qt::QueuedConnection);
        connect(mEngine, &Engine::testProgress, this, [this](int step, int) {
            if (step < 0)
                mLoop.quit();
        }, Qt::QueuedConnection);
        connect(mEngine, &Engine::hardwareReport, this, [this](const HardwareReport&) { mLoop.quit(); },
                Qt::QueuedConnection);
        mThread.start();
    }
    ~Run() override
    {
        mEngine->stopAndWait();
        mThread.quit();
        mThread.wait();
    }

    bool discover()
    {
        QMetaObject::invokeMethod(mEngine, "refreshHardware", Qt::QueuedConnection);
        mLoop.exec();
        return mEngine->masterAvailable();
    }

    // Runs the active test; the seconds from Run until the modules played.
    double play(vmksim::SimControl& control)
    {
        const auto asked = std::chrono::steady_clock::now();
        if (!mEngine->startTest())
            return -1.0;
        double firstSample = -1.0;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&]() {
            if (firstSample < 0.0 && control.moduleStatus(kCrate, 1).value("running").toBool()) {
                firstSample = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
                poll.stop();
            }
        });
        poll.start(2);
        mLoop.exec();
        return firstSample;
    }

    QStringList errors;

private:
    QThread mThread;
    Engine* mEngine;
    QEventLoop mLoop;
};

QJsonObject statusOf(vmksim::SimControl& control, int slot)
{
    return control.moduleStatus(kCrate, slot);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString server = QStringLiteral("127.0.0.1:11111");
    double seconds = 600.0;
    bool smooth = false;
    QString recording;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--server") && i + 1 < args.size())
            server = args[++i];
        else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args[++i].toDouble();
        else if (args[i] == QLatin1String("--smooth"))
            smooth = true;
        else if (args[i] == QLatin1String("--comtrade") && i + 1 < args.size())
            recording = args[++i];
    }
    qputenv("VMK_SERVER", server.toLatin1());
    vmksim::SimControl control;
    if (!control.connectTo(server.section(':', 0, 0).toStdString(), server.section(':', 1).toInt())) {
        std::fprintf(stderr, "engine_endurance: no crate server at %s\n", qPrintable(server));
        return 1;
    }
    // A device whose contact changes at known moments from the first second to the last: the
    // recorded times must be those moments, to the sample.
    const std::vector<Event> events = {{0.5, 1}, {seconds * 0.25, 0}, {seconds * 0.5, 1}, {seconds * 0.75 + 0.125, 0},
                                       {seconds - 0.5, 1}};
    QJsonArray eventsJson;
    for (const Event& e : events)
        eventsJson.append(QJsonObject{{"ms", e.seconds * 1000.0}, {"level", e.level}});
    if (!control.setDevice(kCrate, QJsonObject{{"model", "pattern"}, {"level", 0}, {"events", eventsJson}})) {
        std::fprintf(stderr, "engine_endurance: the device could not be set: %s\n", qPrintable(control.lastError()));
        return 1;
    }

    Project project(QByteArray("endurance"));
    Test test(QByteArray("long step"));
    if (recording.isEmpty()) {
        test.addStep(longStep(float(seconds), smooth));
    } else {
        ComtradeSignal signal;
        signal.fileName = recording.toUtf8();
        chooseStreamedPlay(&signal, &project.settings);
        test.setComtrade(signal);
    }
    project.tests.push_back(test);
    project.activeTestIndex = 0;
    EngineConfig config;
    config.blockStateIgnoreTime = 0.03;
    Run run(&project, config);
    if (!run.discover()) {
        std::fprintf(stderr, "engine_endurance: no master module found\n");
        return 1;
    }
    const double capacity = statusOf(control, 1).value("capacityWords").toDouble() / (8 * 48000.0);
    if (recording.isEmpty())
        std::printf("a %s step of %.0f s, ten signals with five harmonics; module buffers of %.1f s\n",
                    smooth ? "smooth" : "stepped", seconds, capacity);
    else
        std::printf("the recording %s, %.0f s, ten outputs; module buffers of %.1f s\n", qPrintable(recording),
                    seconds, capacity);
    std::fflush(stdout);
    const double firstSample = run.play(control);

    int failures = 0;
    std::printf("first sample %.3f s after Run\n", firstSample);
    failures += !(firstSample >= 0.0 && (firstSample <= 0.5 || !recording.isEmpty()));
    std::printf("errors: %s\n", run.errors.isEmpty() ? "none" : qPrintable(run.errors.join("; ")));
    failures += !run.errors.isEmpty();

    // Once the last sample has played the modules run dry until they are stopped: one stretch
    // each from the sample after the signal on. Anything else is an underrun while it played.
    const auto samples = static_cast<long long>(std::llround(seconds * 48000.0));
    for (int slot : {1, 2}) {
        const QJsonObject status = statusOf(control, slot);
        const auto played = static_cast<long long>(status.value("playedSamples").toDouble());
        const auto underrunSamples = static_cast<long long>(status.value("underrunSamples").toDouble());
        const auto stretches = static_cast<long long>(status.value("underruns").toDouble());
        const long long whilePlaying = underrunSamples - (played - samples);
        std::printf("slot %d: %lld samples played, %lld underrun stretches, %lld underrun samples while the signal played\n",
                    slot, played, stretches, whilePlaying);
        failures += played < samples || stretches != 1 || whilePlaying != 0;
    }

    // The device model's changes, as the debounced detection records them: the level at the start,
    // then each change at the time of its first sample.
    const Test& played = project.tests[0];
    const qint32 count = recording.isEmpty() ? played.step(0)->blockStatesCount : played.comtrade()->blockStatesCount;
    const BlockState* states = recording.isEmpty() ? played.step(0)->blockStates : played.comtrade()->blockStates;
    std::vector<BlockState> expected = {{0.0f, false}};
    for (const Event& e : events)
        expected.push_back({float(double(std::llround(e.seconds * 48000.0)) / 48000.0), e.level != 0});
    bool same = count == int(expected.size());
    std::printf("block contact:");
    for (int i = 0; i < count; ++i) {
        std::printf(" %.6f %s", double(states[i].time), states[i].state ? "Откл" : "Вкл");
        // By time and level: a recording's records also carry their sample, a step's may not.
        same = same && i < int(expected.size()) && states[i].state == expected[size_t(i)].state
            && float(states[i].seconds()) == expected[size_t(i)].time;
    }
    std::printf("\n  %s the device model's\n", same ? "equal to" : "NOT equal to");
    failures += !same;
    std::printf("%s\n", failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}
