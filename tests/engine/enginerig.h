#pragma once

// The engine as the window runs it: in a worker thread of its own, its signals queued to an
// object of the test's thread that records them in order and stores each step's records into
// the project, as the window does.

#include "engine/engine.h"

#include <QObject>
#include <QThread>

#include <memory>

class EngineRecorder : public QObject {
    Q_OBJECT

public:
    struct Event {
        enum Kind { Started, Progress, Error, Records, Time } kind;
        int step = 0;
        int percent = 0;
        // Error: what failed, as the log names it: the technical text where the failure has one
        // ("Input data not ready"), otherwise the message (which then says it all).
        QString text;
        // Time: what has played of the run and its length, the length maybe an upper bound.
        qint64 playedMs = 0;
        qint64 totalMs = 0;
        bool totalIsLimit = false;
        // Error: the Russian message the user is shown.
        QString message{};
    };
    struct RunTime {
        qint64 playedMs;
        qint64 totalMs;
        bool totalIsLimit;
        bool operator==(const RunTime& other) const
        {
            return playedMs == other.playedMs && totalMs == other.totalMs && totalIsLimit == other.totalIsLimit;
        }
    };

    explicit EngineRecorder(Project* project) : project(project) {}

    Project* project;
    // Whether each step's records go into the project, as the window stores them.
    bool store = true;
    QList<Event> events;
    int readyCount = 0;
    QString crateSerial;
    Engine::Slot master;
    Engine::Slot slave;
    QList<HardwareReport> reports;
    QList<int> reportsAfter; // how many run events had come before each report
    // Every change of the engine's run state, in order.
    QList<Engine::RunState> states;
    // The percentages of a recording's check before it plays, in order.
    QList<int> checkProgress;

    bool runEnded() const
    {
        return !events.isEmpty() && events.last().kind == Event::Progress && events.last().step == -1;
    }
    // The messages alone, without their details.
    QStringList messages() const
    {
        QStringList list;
        for (const Event& e : events) {
            if (e.kind == Event::Error)
                list.append(e.message);
        }
        return list;
    }
    QStringList errors() const
    {
        QStringList list;
        for (const Event& e : events) {
            if (e.kind == Event::Error)
                list.append(e.text);
        }
        return list;
    }
    QList<QPair<int, int>> progress() const
    {
        QList<QPair<int, int>> list;
        for (const Event& e : events) {
            if (e.kind == Event::Progress)
                list.append({e.step, e.percent});
        }
        return list;
    }
    QList<RunTime> times() const
    {
        QList<RunTime> list;
        for (const Event& e : events) {
            if (e.kind == Event::Time)
                list.append({e.playedMs, e.totalMs, e.totalIsLimit});
        }
        return list;
    }
    // The steps whose records arrived, in order.
    QList<int> recordedSteps() const
    {
        QList<int> list;
        for (const Event& e : events) {
            if (e.kind == Event::Records)
                list.append(e.step);
        }
        return list;
    }

public slots:
    void onReady(const QString& crate, const Engine::Slot& slotMaster, const Engine::Slot& slotSlave)
    {
        ++readyCount;
        crateSerial = crate;
        master = slotMaster;
        slave = slotSlave;
    }
    void onReport(const HardwareReport& report)
    {
        reports.append(report);
        reportsAfter.append(events.size());
    }
    void onState(Engine::RunState state) { states.append(state); }
    void onCheck(int percent) { checkProgress.append(percent); }
    void onStarted() { events.append({Event::Started, 0, 0, QString()}); }
    void onProgress(int step, int percent) { events.append({Event::Progress, step, percent, QString()}); }
    void onError(QString message, QString details)
    {
        Event event{Event::Error, 0, 0, QString()};
        event.text = details.isEmpty() ? message : details;
        event.message = message;
        events.append(event);
    }
    void onTime(qint64 playedMs, qint64 totalMs, bool totalIsLimit)
    {
        events.append({Event::Time, 0, 0, QString(), playedMs, totalMs, totalIsLimit});
    }
    void onRecords(const StepRecords& records)
    {
        events.append({Event::Records, records.stepIndex, int(records.states.size()), QString()});
        if (store)
            storeStepRecords(*project, records);
    }
};

class EngineRig {
public:
    // The debounce the window uses by default.
    static EngineConfig defaultConfig()
    {
        EngineConfig config;
        config.blockStateIgnoreTime = 0.03;
        return config;
    }

    explicit EngineRig(Project* project, const EngineConfig& config = defaultConfig()) : recorder(project)
    {
        engine = new Engine(project, config);
        engine->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, engine, &QObject::deleteLater);
        QObject::connect(engine, &Engine::readyCrate, &recorder, &EngineRecorder::onReady, Qt::QueuedConnection);
        QObject::connect(engine, &Engine::hardwareReport, &recorder, &EngineRecorder::onReport, Qt::QueuedConnection);
        QObject::connect(engine, &Engine::testStarted, &recorder, &EngineRecorder::onStarted, Qt::QueuedConnection);
        QObject::connect(engine, &Engine::testProgress, &recorder, &EngineRecorder::onProgress, Qt::QueuedConnection);
        QObject::connect(engine, &Engine::testError, &recorder, &EngineRecorder::onError, Qt::QueuedConnection);
        QObject::connect(engine, &Engine::testTime, &recorder, &EngineRecorder::onTime, Qt::QueuedConnection);
        QObject::connect(engine, &Engine::stepRecorded, &recorder, &EngineRecorder::onRecords, Qt::QueuedConnection);
        QObject::connect(engine, &Engine::runStateChanged, &recorder, &EngineRecorder::onState, Qt::QueuedConnection);
        QObject::connect(engine, &Engine::recordingCheckProgress, &recorder, &EngineRecorder::onCheck,
                         Qt::QueuedConnection);
        thread.start();
    }
    ~EngineRig()
    {
        engine->stopAndWait();
        thread.quit();
        thread.wait();
    }

    // Returns without waiting for the engine. The method is looked up by name at run time, so a
    // renamed one would still compile.
    void refresh() { QMetaObject::invokeMethod(engine, "refreshHardware", Qt::QueuedConnection); }

    QThread thread;
    Engine* engine;
    EngineRecorder recorder;
};
