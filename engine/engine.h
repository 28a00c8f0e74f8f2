#pragma once

#include "model/project.h"
#include "platform/vmk70api/vmk70api.h"
#include "platform/vmkapi/vmkapi.h"
#include "synth/stepblocks.h"

#include <QMetaType>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <atomic>
#include <vector>

class EngineTransmitter;

// The program's only owner of the crate: finds the modules through the crate server, configures
// them for 48 kHz streaming, runs the active test of the project and reports to the window.
// It lives in a worker thread of its own; refreshHardware and stepper run there as queued calls.
// The window calls startTest, isRunning, requestStop and stopAndWait directly; they touch the
// engine only through the semaphores and flags.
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

    // Writes the project's output dividers into the modules and queues the run. False when no
    // run was queued: no master module, a run in progress, or a configuration that the modules
    // refused (reported through testError and testProgress(-1, 0)).
    bool startTest();
    bool isRunning() const;
    void requestStop();
    void stopAndWait();

    // The debounce of the block contact, for the whole process.
    static void setBlockStateIgnoreTime(double seconds);
    static double blockStateIgnoreTime();

    bool masterAvailable() const { return mMasterAvailable; }
    bool allChannelsAvailable() const { return mAllChannelsAvailable; }

signals:
    void readyCrate(const QString& crateSerial, const Engine::Slot& slotMaster, const Engine::Slot& slotSlave);
    void testStarted();
    void testProgress(int activeStepIndex = -1, int percentageComplete = 0);
    void testError(QString errorMessage);

public slots:
    void refreshHardware();
    void stepper();

private:
    void discover();
    bool openModule(VMK_Handle& crate, VMK70_Handle& handle, int slot);
    void configureMaster();
    void configureSlave();
    QString configureForRun();
    // Applies the handle's configuration and checks the rates and the channel count the module
    // reports; the configuration error of that module, or empty.
    QString configureModule(VMK70_Handle& handle, const char* role, bool withInput);
    // Prepares, streams and captures the active test; the run's error, or empty.
    QString runActiveTest();
    // Prepares mStepBlocks for the active test; an error message, or empty on success. A test
    // that cannot be played at all leaves mStepBlocks empty without a message.
    QString prepareManual(Test& test);
    QString prepareComtrade(Test& test);
    QString capture(Test& test);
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
    QSemaphore mTestRunning;
    QSemaphore mStopRequested;
    QThread mTransmitterThread;
    EngineTransmitter* transmitter = nullptr;
    std::vector<StepBlocks> mStepBlocks;
};

Q_DECLARE_METATYPE(Engine::Slot)
