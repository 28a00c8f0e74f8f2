#pragma once

// The engine as the window runs it: in a worker thread of its own, its signals queued to an
// object of the test's thread that records them in order.

#include "engine/engine.h"

#include <QObject>
#include <QThread>

#include <memory>

class EngineRecorder : public QObject {
    Q_OBJECT

public:
    struct Event {
        enum Kind { Started, Progress, Error } kind;
        int step = 0;
        int percent = 0;
        QString text;
    };

    QList<Event> events;
    int readyCount = 0;
    QString crateSerial;
    Engine::Slot master;
    Engine::Slot slave;

    bool runEnded() const
    {
        return !events.isEmpty() && events.last().kind == Event::Progress && events.last().step == -1;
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

public slots:
    void onReady(const QString& crate, const Engine::Slot& slotMaster, const Engine::Slot& slotSlave)
    {
        ++readyCount;
        crateSerial = crate;
        master = slotMaster;
        slave = slotSlave;
    }
    void onStarted() { events.append({Event::Started, 0, 0, QString()}); }
    void onProgress(int step, int percent) { events.append({Event::Progress, step, percent, QString()}); }
    void onError(QString text) { events.append({Event::Error, 0, 0, text}); }
};

class EngineRig {
public:
    explicit EngineRig(Project* project)
    {
        engine = new Engine(project);
        engine->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, engine, &QObject::deleteLater);
        QObject::connect(engine, &Engine::readyCrate, &recorder, &EngineRecorder::onReady, Qt::QueuedConnection);
        QObject::connect(engine, &Engine::testStarted, &recorder, &EngineRecorder::onStarted, Qt::QueuedConnection);
        QObject::connect(engine, &Engine::testProgress, &recorder, &EngineRecorder::onProgress, Qt::QueuedConnection);
        QObject::connect(engine, &Engine::testError, &recorder, &EngineRecorder::onError, Qt::QueuedConnection);
        thread.start();
    }
    ~EngineRig()
    {
        engine->stopAndWait();
        thread.quit();
        thread.wait();
    }

    void refresh() { QMetaObject::invokeMethod(engine, "refreshHardware", Qt::QueuedConnection); }

    QThread thread;
    Engine* engine;
    EngineRecorder recorder;
};
