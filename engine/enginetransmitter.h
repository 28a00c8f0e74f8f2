#pragma once

#include "platform/vmk70api/vmk70api.h"
#include "synth/dacblockmaker.h"

#include <QObject>
#include <QSemaphore>
#include <QString>

#include <atomic>
#include <chrono>

// Streams a run's signal to the master module, and in step to the slave, from a thread of its
// own. About two seconds are made and preloaded, both modules are started on the same sample,
// and then the send loop makes each block just before it sends it, keeping its lead over what
// the modules have played within a fixed window: the playback position is worked out from the
// start time and the output rate (never from sums of sleeps, so errors do not accumulate), and
// the engine passes on how far the input stream has shown the modules to be. A block that is
// sent later than its turn to play is a failure, "Not enough performance".
//
// The two semaphores serve as thread-safe flags: mRunning holds a permit from the start of
// start() until the send loop has ended, mStopRequest asks the loop to end.
class EngineTransmitter : public QObject {
    Q_OBJECT

public:
    // Signal made and sent before the modules start, and the lead kept over playback after.
    static constexpr double kPrefillSeconds = 2.0;
    static constexpr double kLeadSeconds = 2.2;
    // A block must be with the modules this long before its first sample plays.
    static constexpr double kMarginSeconds = 0.016;

    EngineTransmitter(VMK70_Handle* master, VMK70_Handle* slave);

    VMK70_Handle* masterHandle() const { return mMaster; }
    VMK70_Handle* slaveHandle() const { return mSlave; }

    // Preloads, starts the modules and queues the send loop. False when nothing was started: a
    // failed synchronous start (no message), or an error while preloading (its text in *error).
    // True also when the whole run fitted into the preload. The maker is used until the loop
    // has ended.
    bool start(DacBlockMaker* maker, bool withSlave, QString* error);
    bool isRunning() const;
    // Ends the send loop if it runs and waits for it, then stops the modules that run.
    void stop();
    // The error that ended the preload or the send loop, once; empty when there is none.
    QString takeSendError();

    // Samples of the run sent in full and in time, from any thread.
    qint64 samplesSent() const { return mSent.load(std::memory_order_acquire); }
    // How many samples the modules have certainly played, as the input stream shows it.
    void notePlayed(qint64 samples) { mPlayed.store(samples, std::memory_order_release); }

public slots:
    void dataTransmitter();

private:
    // Sends the block; an empty result on success.
    QString send(const DacBlock& block);
    // Output samples the modules have played by now, at least.
    double playedNow() const;
    // Waits until the block's turn within the lead; false when a stop was asked for meanwhile.
    bool waitForTurn(const DacBlock& block);
    void stopRunningModules();
    void finishWithError(const QString& message);

    VMK70_Handle* mMaster;
    VMK70_Handle* mSlave;
    bool mWithSlave = false;
    QSemaphore mRunning;
    QSemaphore mStopRequest;
    DacBlockMaker* mMaker = nullptr;
    DacBlock mBlock;
    double mRate = 0.0;
    std::chrono::steady_clock::time_point mStartTime;
    std::atomic<qint64> mSent{0};
    std::atomic<qint64> mPlayed{0};
    // Carries an error to the engine thread: the text is written before the permit is given
    // and read after it is taken.
    QSemaphore mSendErrorReady;
    QString mSendError;
};
