#pragma once

#include "engine/engine.h"

#include <QObject>
#include <QThread>

// The engine as the program runs it, for the command line: in its own thread, its signals
// collected here, with blocking waits for discovery and for the end of a run. The records of
// each step are stored into the project here, in the caller's thread, as the window stores them.
class EngineSession : public QObject {
    Q_OBJECT

public:
    struct StepProgress {
        int step;
        int percent;
    };

    EngineSession(Project* project, const EngineConfig& config);
    ~EngineSession() override;

    // What the command line runs with: the local crate server (VMK_SERVER may point the
    // libraries elsewhere) and the window's debounce preference, read from its settings store
    // without writing to it, so that a test runs here as it runs in the window.
    static EngineConfig programConfig();

    // False when the crate server did not answer.
    bool discover();
    // What the last search ended with.
    const HardwareReport& report() const { return mReport; }
    // Why the last search found no master module, in the command line's words ("crate C refused
    // to open"); empty when it found one.
    QString hardwareProblem() const;
    // Runs the project's active test to its end; false when no run could be queued. The run's
    // error, if any, is in error(): the Russian message and, on the line below, the library's
    // text where there is one.
    bool run();

    Engine& engine() { return *mEngine; }
    const QString& crateSerial() const { return mCrateSerial; }
    const Engine::Slot& master() const { return mMaster; }
    const Engine::Slot& slave() const { return mSlave; }
    const QString& error() const { return mError; }

signals:
    void progress(int step, int percent);
    // How far the check of a COMTRADE recording has gone before it plays, in percent.
    void recordingCheck(int percent);
    void discoveryDone();
    void runDone();

private slots:
    void onReady(const QString& crateSerial, const Engine::Slot& master, const Engine::Slot& slave);
    void onReport(const HardwareReport& report);
    void onProgress(int step, int percent);
    void onError(QString message, QString details);
    void onStepRecorded(const StepRecords& records);

private:
    Project* mProject;
    QThread mThread;
    Engine* mEngine;
    HardwareReport mReport;
    QString mCrateSerial;
    Engine::Slot mMaster;
    Engine::Slot mSlave;
    QString mError;
};
