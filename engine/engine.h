#pragma once

#include "engine/engineconfig.h"
#include "engine/hardwarereport.h"
#include "engine/moduleuse.h"
#include "engine/runfailure.h"
#include "engine/steprecords.h"
#include "model/project.h"
#include "platform/vmk70api/vmk70api.h"
#include "platform/vmkapi/vmkapi.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class EngineTransmitter;
class SignalSource;
class DacBlockMaker;

// The program's only owner of the crate: finds the modules through the crate server, configures
// them for 48 kHz streaming, runs a test and reports to the window. It lives in a worker thread
// of its own; refreshHardware and stepper run there as queued calls, one after the other, so
// only that thread ever touches the module handles outside a run's transmitter. The window
// calls startTest, runState, isRunning, requestStop and stopAndWait directly; they touch the
// engine only through its run state, which one mutex guards, and startTest hands the run a copy
// of the test, the settings and the debounce, so nothing the window does later reaches a run in
// progress.
class Engine : public QObject {
    Q_OBJECT

public:
    // What the engine is doing, as any thread may read it. A search for the hardware and a run
    // follow each other in the engine thread's queue; a run asked for during a search is Queued
    // until the search has ended.
    enum class RunState {
        Idle,        // no search runs and no run is asked for
        Searching,   // a search for the hardware runs, no run is asked for
        Queued,      // a run is asked for and waits for its turn in the engine thread
        Configuring, // the run configures the modules and checks its signal
        Playing,     // the modules play the run and its input is read
        Stopping,    // a stop was asked for: the run ends where it is, or plays nothing
    };
    Q_ENUM(RunState)

    struct Slot {
        int slot = 0;    // 1-based slot of the module in the crate; 0 when there is none
        QString name;
        QString serial;  // empty when there is no module
    };

    Engine(Project* project, const EngineConfig& config);
    ~Engine() override;

    // Taken by the searches and the runs asked for from now on.
    void configure(const EngineConfig& config);

    // Queues a run of the project's active test, taken as it is now with the project's settings.
    // False when no run was queued: a run is already queued or in progress, or there is no
    // master module and no search for one under way. The modules are configured for the run in
    // the engine thread, after any search queued before; what goes wrong from there on is
    // reported through testError and the run's end.
    bool startTest();
    RunState runState() const;
    // From startTest until the run has ended (Queued, Configuring, Playing, Stopping).
    bool isRunning() const;
    // A run that is asked for or in progress goes to Stopping; otherwise nothing changes.
    void requestStop();
    // As requestStop, then blocks until the run has ended; at once when there is none. Not to
    // be called from the engine thread.
    void stopAndWait();

    bool masterAvailable() const { return mMasterAvailable; }
    bool allChannelsAvailable() const { return mAllChannelsAvailable; }

signals:
    // After every search that found no crate, or a crate with its modules or without any.
    void readyCrate(const QString& crateSerial, const Engine::Slot& slotMaster, const Engine::Slot& slotSlave);
    // After every search, whatever it ended with.
    void hardwareReport(const HardwareReport& report);
    // checkLink found the modules of the crate no longer answering (the server restarted, the
    // crate went away, another client reset or took the modules): they are closed, and nothing
    // plays until a search finds them again.
    void linkLost(const QString& crateSerial);
    void testStarted();
    // While the run plays: the step playing and the whole percent of the run's samples the
    // modules have played, whenever either changes. A step that ends early on the contact
    // shortens the run, and the percentage jumps. (-1, 0) ends every run that was queued.
    void testProgress(int activeStepIndex = -1, int percentageComplete = 0);
    // How far the check of a COMTRADE recording has gone through its data before it plays.
    void recordingCheckProgress(int percent);
    // While the run plays: the time the modules have played and the run's length, in
    // milliseconds, whenever another tenth of a second has played, the length has changed or
    // the run has played to its end. totalIsLimit: a step still to end may end earlier on the
    // contact, so the length is what the run lasts at most.
    void testTime(qint64 playedMs, qint64 totalMs, bool totalIsLimit);
    // Why the run failed: the Russian message the user reads and the technical text behind it
    // (RunFailure), empty where the message says it all.
    void testError(QString errorMessage, QString details);
    // Every change of the run state, in the order of the changes. It is emitted with the state's
    // lock held, from the thread that made the change: connect it queued.
    void runStateChanged(Engine::RunState state);
    // The records of a step, once it has played (or the run was stopped during it).
    void stepRecorded(const StepRecords& records);

public slots:
    void refreshHardware();
    void stepper();
    // A cheap status call to each module found, only while Idle: never during a search or a run,
    // nor while one waits in the queue.
    void checkLink();

private:
    // What a run plays: copies taken when it was asked for.
    struct RunRequest {
        Test test;
        ProjectSettings settings;
        qint32 testIndex = -1;
        double blockStateIgnoreTime = 0.0;
    };

    HardwareReport::Outcome searchCrates();
    bool openModule(VMK_Handle& crate, VMK70_Handle& handle, int slot);
    // The search passed over the module in the slot: version -1 when it did not open.
    void noteRefused(int slot, int version);
    void configureMaster();
    void configureSlave();
    RunResult configureForRun(const ProjectSettings& settings);
    // Applies the handle's configuration and checks the rates and the channel count the module
    // reports.
    RunResult configureModule(VMK70_Handle& handle, const char* role, bool withInput);
    // Configures the modules, prepares, streams and captures the run.
    RunResult play(const RunRequest& run);
    // The run's signal, checked whole: a source with its entries, or why the test cannot play.
    RunResult prepare(const RunRequest& run, std::unique_ptr<SignalSource>& source);
    RunResult capture(const RunRequest& run, const SignalSource& source, DacBlockMaker& maker);
    int slaveChannelCount() const;

    // The run state's changes; each also tells the waiting threads and emits runStateChanged.
    // `from` lists the states the change leaves; in any other state nothing changes, and false
    // is returned.
    bool changeState(std::initializer_list<RunState> from, RunState to);
    void setState(RunState to, std::unique_lock<std::mutex>& lock);
    bool stopAsked() const;
    static bool isRunState(RunState state);

    Project* mProject;
    VMK_Handle mServiceHandle;
    // The server's address and port of the search under way, copied from the configuration as
    // it began.
    QByteArray mServerHost;
    int mServerPort = 0;
    QString crateSerial;
    Slot slotMaster;
    Slot slotSlave;
    VMK70_Handle mMasterHandle;
    VMK70_Handle mSlaveHandle;
    std::atomic<bool> mMasterAvailable{false};
    std::atomic<bool> mAllChannelsAvailable{false};
    // Why there is no slave, for a run that needs it; written by the search, read by the run,
    // both in the engine thread.
    ModuleUse::SlaveAbsence mSlaveAbsence;
    QThread mTransmitterThread;
    EngineTransmitter* transmitter = nullptr;

    // Guards the run state, the configuration and the request.
    mutable std::mutex mStateLock;
    std::condition_variable mStateChanged;
    RunState mState = RunState::Idle;
    EngineConfig mConfig;
    // Written by startTest before the run is queued, taken by stepper.
    RunRequest mRequest;
};

Q_DECLARE_METATYPE(Engine::Slot)
