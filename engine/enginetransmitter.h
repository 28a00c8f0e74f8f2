#pragma once

#include "engine/runfailure.h"
#include "platform/vmk70api/vmk70api.h"
#include "synth/dacblockmaker.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// Streams a run's signal to the master module, and in step to the slave, from a thread of its
// own. About two seconds are made and preloaded, both modules are started on the same sample,
// and then the send loop makes each block just before it sends it, keeping its lead over what
// the modules have played within a fixed window (a short one for an entry that may end on the
// block contact): the playback position is worked out from the
// start time and the output rate (never from sums of sleeps, so errors do not accumulate), and
// the engine passes on how far the input stream has shown the modules to be. A block that is
// sent later than its turn to play is a failure, "Not enough performance".
//
// Whether the send loop runs, a stop asked of it and the failure that ended it are guarded by
// one mutex; the loop waits for its turn on a condition that a stop and the input's progress
// wake, and stop() blocks on it until the loop has ended.
class EngineTransmitter : public QObject {
    Q_OBJECT

public:
    // Signal made and sent before the modules start, and the lead kept over playback after.
    static constexpr double kPrefillSeconds = 2.0;
    static constexpr double kLeadSeconds = 2.2;
    // The lead while an entry that ends on the block contact is sent: what is sent of it plays
    // on after the contact has changed, so it is kept short (with its 5-ms blocks, at most
    // 45 ms is made of it ahead of playback). It still leaves the loop 24 ms over the margin
    // below for a turn the machine delays.
    static constexpr double kContactLeadSeconds = 0.04;
    // A block must be with the modules this long before its first sample plays.
    static constexpr double kMarginSeconds = 0.016;

    EngineTransmitter(VMK70_Handle* master, VMK70_Handle* slave);

    VMK70_Handle* masterHandle() const { return mMaster; }
    VMK70_Handle* slaveHandle() const { return mSlave; }

    // Preloads, starts the modules and queues the send loop; nothing when they started, also
    // when the whole run fitted into the preload. Otherwise nothing was started: a send that
    // failed while preloading, or the start's failure. The maker is used until the loop has
    // ended.
    RunResult start(DacBlockMaker* maker, bool withSlave);
    bool isRunning() const;
    // Ends the send loop if it runs and blocks until it has, then stops the modules that run.
    void stop();
    // The failure that ended the send loop, once; nothing when there is none.
    RunResult takeSendFailure();

    // Samples of the run sent in full and in time, from any thread.
    qint64 samplesSent() const { return mSent.load(std::memory_order_acquire); }
    // How many samples the modules have certainly played, as the input stream shows it.
    void notePlayed(qint64 samples);

public slots:
    void dataTransmitter();

private:
    RunResult send(const DacBlock& block);
    // Output samples the modules have played by now, at least.
    double playedNow() const;
    // How far ahead of playback the next block may be made and sent, in samples.
    double nextLead() const;
    // Blocks until the next block's turn within its lead; false when a stop was asked for
    // meanwhile.
    bool waitForTurn();
    void stopRunningModules();
    // The send loop has ended, with its failure or without.
    void finishLoop(RunResult failure);

    VMK70_Handle* mMaster;
    VMK70_Handle* mSlave;
    bool mWithSlave = false;
    DacBlockMaker* mMaker = nullptr;
    DacBlock mBlock;
    double mRate = 0.0;
    std::chrono::steady_clock::time_point mStartTime;
    std::atomic<qint64> mSent{0};
    std::atomic<qint64> mPlayed{0};

    mutable std::mutex mLock;
    std::condition_variable mChanged;
    // From the start of the modules until the send loop has ended.
    bool mLoopRunning = false;
    bool mStopAsked = false;
    RunResult mSendFailure;
};
