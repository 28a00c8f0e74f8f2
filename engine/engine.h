#pragma once

#include "engine/hardwarereport.h"
#include "engine/moduleuse.h"
#include "engine/steprecords.h"
#include "model/project.h"
#include "platform/vmk70api/vmk70api.h"
#include "platform/vmkapi/vmkapi.h"

#include <QMetaType>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class EngineTransmitter;
class SignalSource;
class DacBlockMaker;

// The program's only owner of the crate: finds the modules through the crate server, configures
// them for 48 kHz streaming, runs a test and reports to the window. It lives in a worker thread
// of its own; refreshHardware and stepper run there as queued calls, one after the other, so
// only that thread ever touches the module handles outside a run's transmitter. The window
// calls startTest, isRunning, requestStop and stopAndWait directly; they touch the engine only
// through the semaphores and flags, and startTest hands the run a copy of the test and the
// settings, so nothing the window does later reaches a run in progress.
class Engine : public QObject {
    Q_OBJECT

public:
    struct Slot {
        int slot = 0;    // 1-based slot of the module in the crate; 0 when there is none
        QString name;
        QString serial;  // empty when there is no module
    };

    explicit Engine(Project* project);
    ~Engine() override;

    // Queues a run of the project's active test, taken as it is now with the project's settings.
    // False when no run was queued: a run is already queued or in progress, or there is no
    // master module and no search for one under way. The modules are configured for the run in
    // the engine thread, after any search queued before; what goes wrong from there on is
    // reported through testError and the run's end.
    bool startTest();
    // From startTest until the run's end has been reported.
    bool isRunning() const;
    void requestStop();
    void stopAndWait();

    // The debounce of the block contact, for the whole process.
    static void setBlockStateIgnoreTime(double seconds);
    static double blockStateIgnoreTime();

    bool masterAvailable() const { return mMasterAvailable; }
    bool allChannelsAvailable() const { return mAllChannelsAvailable; }

signals:
    // After every search that found no crate, or a crate with its modules or without any.
    void readyCrate(const QString& crateSerial, const Engine::Slot& slotMaster, const Engine::Slot& slotSlave);
    // After every search, whatever it ended with.
    void hardwareReport(const HardwareReport& report);
    void testStarted();
    // While the run plays: the step playing and the whole percent of the run's samples the
    // modules have played, whenever either changes. A step that ends early on the contact
    // shortens the run, and the percentage jumps. (-1, 0) ends every run that was queued.
    void testProgress(int activeStepIndex = -1, int percentageComplete = 0);
    // While the run plays: the time the modules have played and the run's length, in
    // milliseconds, whenever another tenth of a second has played, the length has changed or
    // the run has played to its end. totalIsLimit: a step still to end may end earlier on the
    // contact, so the length is what the run lasts at most.
    void testTime(qint64 playedMs, qint64 totalMs, bool totalIsLimit);
    void testError(QString errorMessage);
    // The records of a step, once it has played (or the run was stopped during it).
    void stepRecorded(const StepRecords& records);

public slots:
    void refreshHardware();
    void stepper();

private:
    // What a run plays: copies taken when it was asked for.
    struct RunRequest {
        Test test;
        ProjectSettings settings;
        qint32 testIndex = -1;
    };

    HardwareReport::Outcome searchCrates();
    bool openModule(VMK_Handle& crate, VMK70_Handle& handle, int slot);
    // The search passed over the module in the slot: version -1 when it did not open.
    void noteRefused(int slot, int version);
    void configureMaster();
    void configureSlave();
    QString configureForRun(const ProjectSettings& settings);
    // Applies the handle's configuration and checks the rates and the channel count the module
    // reports; the configuration error of that module, or empty.
    QString configureModule(VMK70_Handle& handle, const char* role, bool withInput);
    QString startFailure() const;
    // Configures the modules, prepares, streams and captures the run; the run's error, or empty.
    QString play(const RunRequest& run);
    // The run's signal, checked whole; an error message instead when the test cannot play.
    std::unique_ptr<SignalSource> prepare(const RunRequest& run, QString& error);
    QString capture(const RunRequest& run, const SignalSource& source, DacBlockMaker& maker);
    int slaveChannelCount() const;

    Project* mProject;
    VMK_Handle mServiceHandle;
    QString crateSerial;
    Slot slotMaster;
    Slot slotSlave;
    VMK70_Handle mMasterHandle;
    VMK70_Handle mSlaveHandle;
    std::atomic<bool> mMasterAvailable{false};
    std::atomic<bool> mAllChannelsAvailable{false};
    std::atomic<bool> mSearching{false};
    // Why there is no slave, for a run that needs it; written by the search, read by the run,
    // both in the engine thread.
    ModuleUse::SlaveAbsence mSlaveAbsence;
    QSemaphore mTestRunning;
    QSemaphore mStopRequested;
    QThread mTransmitterThread;
    EngineTransmitter* transmitter = nullptr;
    // Written by startTest before the run is queued, taken by stepper.
    RunRequest mRequest;
};

Q_DECLARE_METATYPE(Engine::Slot)
