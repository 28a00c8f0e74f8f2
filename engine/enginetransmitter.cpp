/*
 * Streams a run's samples to the master and, when asked, the slave module, keeping just ahead of
 * playback. start sends the first blocks itself, starts the modules and, if samples remain, queues
 * dataTransmitter, which sends each later block when its turn comes. The loop ends when the maker
 * runs out, a send fails, a block comes too late or stop is called. mLock guards the loop's flags
 * and its failure. The maker is held by plain pointer, so it must outlive the loop.
 */
#include "engine/enginetransmitter.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace {

constexpr int kSendTimeoutMs = 3000;
constexpr int kStartTimeoutMs = 3000;

} // namespace

EngineTransmitter::EngineTransmitter(VMK70_Handle* master, VMK70_Handle* slave)
    : QObject(nullptr), mMaster(master), mSlave(slave)
{
}

RunResult EngineTransmitter::start(DacBlockMaker* maker, bool withSlave)
{
    {
        std::unique_lock<std::mutex> lock(mLock);
        // The engine stops every run it started before the next one; this only guards the order.
        mChanged.wait(lock, [this] { return !mLoopRunning; });
        // stop leaves this flag set; uncleared, it would end the new loop at its first wait.
        mStopAsked = false;
        mSendFailure.reset();
    }
    if (!maker || maker->totalSamples() <= 0)
        return RunFailure::start(withSlave);
    mMaker = maker;
    mWithSlave = withSlave;
    mRate = mMaster->outFreq;
    mSent.store(0);
    mPlayed.store(0);

    // The limit applies to a block's first sample, so the last block may reach past it: with a
    // limit of 24000 samples, one starting at 23900 is still sent whole.
    const auto withinPrefill = [this]() {
        const double seconds = mMaker->nextEndsOnContact() ? kContactLeadSeconds : kPrefillSeconds;
        return mMaker->nextFirst() < qint64(seconds * mRate);
    };
    while (withinPrefill() && mMaker->next(mBlock)) {
        if (RunResult failure = send(mBlock))
            return failure;
        mSent.store(mBlock.first + mBlock.samples, std::memory_order_release);
    }

    auto failStart = [this]() {
        stopRunningModules();
        return RunFailure::start(mWithSlave);
    };
    // The slave must report ready before the master starts.
    if (mWithSlave) {
        if (VMK70_StreamStartRequest(mSlave, 0) < 0
            || VMK70_StreamStartWaitSlaveReady(mSlave, kStartTimeoutMs) < 0)
            return failStart();
    }
    // Taken before the start is asked for: playback cannot be further on than this time says.
    mStartTime = std::chrono::steady_clock::now();
    if (VMK70_StreamStart(mMaster, 0) < 0)
        return failStart();
    if (mWithSlave && VMK70_StreamStartWaitDone(mSlave, kStartTimeoutMs) < 0)
        return failStart();

    // Set before the call is queued, so a stop arriving in between waits for the loop instead of
    // missing it.
    if (mSent.load() < mMaker->totalSamples()) {
        {
            std::lock_guard<std::mutex> lock(mLock);
            mLoopRunning = true;
        }
        QMetaObject::invokeMethod(this, "dataTransmitter", Qt::QueuedConnection);
    }
    return std::nullopt;
}

bool EngineTransmitter::isRunning() const
{
    std::lock_guard<std::mutex> lock(mLock);
    return mLoopRunning;
}

void EngineTransmitter::notePlayed(qint64 samples)
{
    // Playback shown further on than the clock says brings the next block's turn forward; the
    // store is made under the lock so that the loop cannot miss it between its look and its wait.
    std::lock_guard<std::mutex> lock(mLock);
    mPlayed.store(samples, std::memory_order_release);
    mChanged.notify_all();
}

// The larger of clock and report: 2 s at 48000 Hz gives 96000, but a report of 96500 wins.
double EngineTransmitter::playedNow() const
{
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - mStartTime;
    return std::max(elapsed.count() * mRate, double(mPlayed.load(std::memory_order_acquire)));
}

double EngineTransmitter::nextLead() const
{
    return (mMaker->nextEndsOnContact() ? kContactLeadSeconds : kLeadSeconds) * mRate;
}

bool EngineTransmitter::waitForTurn()
{
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
        if (mStopAsked)
            return false;
        // In samples: next block at 100000, played 90000, lead 4800 leaves 5200, about 0.11 s at
        // 48000 Hz. Every wake-up computes it afresh.
        const double early = double(mMaker->nextFirst()) - playedNow() - nextLead();
        if (early <= 0.0)
            return true;
        mChanged.wait_for(lock, std::chrono::duration<double>(early / mRate));
    }
}

void EngineTransmitter::dataTransmitter()
{
    if (!isRunning())
        return;
    // A block is made only at its turn, just before it is sent: an entry cut short on the
    // contact loses nothing that was made.
    while (waitForTurn() && mMaker->next(mBlock)) {
        if (RunResult failure = send(mBlock)) {
            finishLoop(std::move(failure));
            return;
        }
        // Checked after the send, which itself takes time: the block's first sample must still lie
        // at least the margin ahead of playback.
        if (playedNow() + kMarginSeconds * mRate > double(mBlock.first)) {
            finishLoop(RunFailure::notEnoughPerformance());
            return;
        }
        mSent.store(mBlock.first + mBlock.samples, std::memory_order_release);
    }
    finishLoop(std::nullopt);
}

// Must not run in the loop's own thread, where the wait would never end. The modules are stopped
// only after the loop has ended, so no send follows.
void EngineTransmitter::stop()
{
    {
        std::unique_lock<std::mutex> lock(mLock);
        mStopAsked = true;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return !mLoopRunning; });
    }
    stopRunningModules();
}

// Hands the failure over once; a second call returns nothing.
RunResult EngineTransmitter::takeSendFailure()
{
    std::lock_guard<std::mutex> lock(mLock);
    return std::exchange(mSendFailure, std::nullopt);
}

RunResult EngineTransmitter::send(const DacBlock& block)
{
    const int masterWords = int(block.masterWords.size());
    const int sentMaster = VMK70_Send(mMaster, block.masterWords.data(), masterWords, kSendTimeoutMs);
    // A partial count fails like an error code, and the slave then gets nothing.
    if (sentMaster != masterWords)
        return RunFailure::send("Master", sentMaster, masterWords);
    if (mWithSlave) {
        const int slaveWords = int(block.slaveWords.size());
        const int sentSlave = VMK70_Send(mSlave, block.slaveWords.data(), slaveWords, kSendTimeoutMs);
        if (sentSlave != slaveWords)
            return RunFailure::send("Slave", sentSlave, slaveWords);
    }
    return std::nullopt;
}

void EngineTransmitter::stopRunningModules()
{
    if (mSlave && mSlave->running)
        VMK70_Stop(mSlave, 0);
    if (mMaster && mMaster->running)
        VMK70_Stop(mMaster, 0);
}

void EngineTransmitter::finishLoop(RunResult failure)
{
    // Failure and flag change under one lock, so whoever sees the loop ended also finds its
    // failure.
    std::lock_guard<std::mutex> lock(mLock);
    mSendFailure = std::move(failure);
    mLoopRunning = false;
    mChanged.notify_all();
}
