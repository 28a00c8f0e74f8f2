#pragma once

#include "platform/vmk70api/vmk70api.h"

#include <QObject>
#include <QSemaphore>
#include <QString>

#include <chrono>
#include <vector>

struct ChannelSignal;
struct StepBlocks;

// Streams the prepared DAC blocks of a run to the master module, and in step to the slave, from
// a thread of its own: about two seconds are preloaded, both modules are started on the same
// sample, and then one block pair is sent per block period. It also converts a step's samples
// into DAC words with its module handles.
//
// The two semaphores serve as thread-safe flags: mRunning holds a permit from the start of
// start() until the send loop has ended, mStopRequest asks the loop to end.
class EngineTransmitter : public QObject {
    Q_OBJECT

public:
    EngineTransmitter(VMK70_Handle* master, VMK70_Handle* slave);

    VMK70_Handle* masterHandle() const { return mMaster; }
    VMK70_Handle* slaveHandle() const { return mSlave; }
    // Whether the slave takes part in the current run.
    bool withSlave() const { return mWithSlave; }
    void setWithSlave(bool withSlave) { mWithSlave = withSlave; }

    // Preloads, starts the modules and queues the send loop. False when nothing was started: a
    // failed synchronous start (no message), or an error while preloading (its text in *error).
    // True also when the whole run fitted into the preload.
    bool start(std::vector<StepBlocks>* steps, bool withSlave, QString* error);
    bool isRunning() const;
    // Ends the send loop if it runs and waits for it, then stops the modules that run.
    void stop();
    // The error that ended the send loop, once; empty when there is none.
    QString takeSendError();

    // Interleaves the samples of each module's signals block by block and converts them into DAC
    // words with the module library; sorts both lists by channel. Defined with the sample blocks.
    void prepareDacData(StepBlocks& blocks, std::vector<ChannelSignal>& masterSignals,
                        std::vector<ChannelSignal>& slaveSignals) const;

public slots:
    void dataTransmitter();

private:
    // Sends the block pair at the current indices; an empty result on success.
    QString sendCurrentBlocks();
    void advanceBlock();
    void stopRunningModules();
    void finishWithError(const QString& message);

    VMK70_Handle* mMaster;
    VMK70_Handle* mSlave;
    bool mWithSlave = false;
    QSemaphore mRunning;
    QSemaphore mStopRequest;
    std::vector<StepBlocks>* mSteps = nullptr;
    int mPrefillMs = 0;
    int mStepIndex = 0;
    int mBlockIndex = 0;
    bool mFirstBlock = false;
    std::chrono::steady_clock::time_point mStartTime;
    // Carries a send-loop error to the engine thread: the text is written before the permit is
    // given and read after it is taken.
    QSemaphore mSendErrorReady;
    QString mSendError;
};
