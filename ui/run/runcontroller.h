#pragma once

#include "engine/engine.h"
#include "engine/reconnectschedule.h"
#include "model/runoutcome.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>

class Project;
class Test;

// Decides when a test may run or stop, what the hardware status says, and what a run keeps out of reach.
class RunController : public QObject {
    Q_OBJECT

public:
    // What Run does with the active test.
    enum class Start {
        Nothing,        // no signal, or no master module to play it on
        Overwriting,    // a run would overwrite results: the user is asked first
        Go,
    };

    explicit RunController(Project* project, QObject* parent = nullptr);
    ~RunController() override;

    // Moves the engine into its thread, starts it and asks for the hardware.
    void startEngine();
    // What the engine is given: the crate server it searches, the debounce of its runs.
    const EngineConfig& config() const { return engineConfig; }
    // The debounce of the block contact for the runs started from now on, in seconds.
    void setBlockStateIgnoreTime(double seconds);
    // Stops a run, waits for it and ends the engine's thread.
    void shutDown();
    void refreshHardware();
    bool isEngineRunning() const;

    // Run is offered with a master module when the project's first test holds steps or is a
    // COMTRADE test.
    static bool firstTestPlayable(const Project& project);

    Start startFor(const Test* active) const;
    bool isRunning() const { return mRunning; }
    // What the last hardware report found; empty serials for what it did not.
    const QString& crateSerial() const { return mCrateSerial; }
    const QString& masterSerial() const { return mMasterSerial; }
    const QString& slaveSerial() const { return mSlaveSerial; }
    bool runEnabled() const { return mRunEnabled; }
    bool stopEnabled() const { return mStopEnabled; }

    // Enters the run state and starts the engine on the active test, whose earlier results are
    // kept aside until something plays; leaves it again when the engine started nothing.
    void start();
    // Acts at once; the run's end still arrives with the engine's last progress report.
    void requestStop();
    void enterRunState();
    void leaveRunState();
    // A project was opened or made after the hardware report: Run follows its first test.
    void projectReplaced();
    // The active test has just got a signal.
    void signalAdded();

    // The engine's reports.
    void onReadyCrate(const QString& crateSerial, const Engine::Slot& master, const Engine::Slot& slave);
    // A search that ended without a crate list, or with crates or modules that would not open.
    void onHardwareReport(const HardwareReport& report);
    // The engine's status call found the modules gone: the status line says so, and searches
    // follow by themselves (ReconnectSchedule) until one finds them.
    void onLinkLost(const QString& crateSerial);
    // A step's records, stored into the project in this thread.
    void onStepRecorded(const StepRecords& records);
    void onTestStarted();
    void onTestProgress(int activeStepIndex, int percentageComplete);
    void onTestTime(qint64 playedMs, qint64 totalMs, bool totalIsLimit);
    void onRecordingCheck(int percent);
    void onTestError(const QString& errorMessage, const QString& details = QString());

signals:
    void statusTextChanged(const QString& text);
    void runEnabledChanged(bool enabled);
    void stopEnabledChanged(bool enabled);
    void runStateChanged(bool running);
    void testStarted();
    // activeStepIndex -1: the run is over.
    void testProgress(int activeStepIndex, int percentageComplete);
    // The run's first progress report of the step at stepIndex: the step has begun to play.
    void stepPlaying(int stepIndex);
    // The records of the step at stepIndex of the test at testIndex are stored in the project.
    void stepStored(int testIndex, int stepIndex);
    // The status line's text of the time played and the run's length; empty once the run is over.
    void runTimeChanged(const QString& text);
    // The message the user reads and the technical text for the box's «Подробности» (RunFailure).
    void testError(const QString& errorMessage, const QString& details);
    // A run that played is over, before the run state is left: the test at testIndex holds its
    // results (a run is not an edit: the edit history takes them as they are).
    void resultsKept(int testIndex);
    // After the run state was left at the end of a run of the test at testIndex, started at
    // `start`, that played something: its results are stored, and a run that was stopped or
    // failed is marked.
    void runFinished(int testIndex, const QDateTime& start);

private:
    void setRunEnabled(bool enabled);
    // Asks the engine for a status call when nothing runs and there are modules to ask.
    void watchLink();
    // The next search after a loss, with the status line saying when it comes.
    void scheduleSearch(const QString& lastSearch);
    void setStopEnabled(bool enabled);

    Project* project;
    RunOutcome outcome;
    // The window's crate server is the local one; the libraries' VMK_SERVER may point elsewhere.
    EngineConfig engineConfig;
    QThread engineThread;
    QPointer<Engine> engine;
    bool mRunning = false;
    bool mRunEnabled = false;
    bool mStopEnabled = false;
    QString mCrateSerial;
    QString mMasterSerial;
    QString mSlaveSerial;
    // The run in progress: its test and its start.
    int mRunTest = -1;
    QDateTime mRunStart;
    int mPlayingStep = -1;
    ReconnectSchedule reconnect;
    QTimer watchTimer;
    QTimer searchTimer;
    // The crate whose link was lost, while searches try to find it again.
    QString mLostCrate;
};
