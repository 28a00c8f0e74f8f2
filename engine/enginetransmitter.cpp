/*
 * Sends a run to one or two modules in two phases. The caller's thread preloads the first blocks
 * in start and starts the modules, then queues dataTransmitter, which sends the rest on the thread
 * this object lives in. The block, maker and rate are plain members passed from one phase to the
 * other, so the running flag guards them: a second start is refused while it is set, and each
 * phase clears it only when done with them. The end of the send loop leaves the modules running;
 * stop halts them.
 */
#include "engine/enginetransmitter.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <thread>

namespace {

constexpr int kSendTimeoutMs = 3000;
constexpr int kStartTimeoutMs = 3000;
// The longest the send loop sleeps before it looks for a stop request again.
constexpr std::chrono::milliseconds kLongestNap(20);

void yieldUntilFree(const QSemaphore& semaphore)
{
    while (semaphore.available() > 0)
        QThread::yieldCurrentThread();
}

QString sendResultError(const char* module, int result, int requested)
{
    // A negative result is an error code; a smaller count means only part of the block was taken.
    if (result < 0)
        return QStringLiteral("%1 data send error %2").arg(QLatin1String(module)).arg(result);
    return QStringLiteral("%1 too long pack, sent %2 of %3")
        .arg(QLatin1String(module))
        .arg(result)
        .arg(requested);
}

} // namespace

EngineTransmitter::EngineTransmitter(VMK70_Handle* master, VMK70_Handle* slave)
    : QObject(nullptr), mMaster(master), mSlave(slave)
{
}

bool EngineTransmitter::start(DacBlockMaker* maker, bool withSlave, QString* error)
{
    // A pending stop means an earlier run may still be winding down, so it is waited for; without
    // one, a run in progress makes this call fail at once.
    if (mStopRequest.available() > 0)
        yieldUntilFree(mRunning);
    if (mRunning.available() > 0 || !maker || maker->totalSamples() <= 0)
        return false;
    // A stop that arrived after the previous run's last block would end this run at once.
    mStopRequest.tryAcquire(mStopRequest.available());
    mSendErrorReady.tryAcquire(mSendErrorReady.available());

    mRunning.release();
    mMaker = maker;
    mWithSlave = withSlave;
    mRate = mMaster->outFreq;
    mSent.store(0);
    mPlayed.store(0);

    const qint64 prefill = qint64(kPrefillSeconds * mRate);
    // Only whole blocks are sent, so the preload may pass its mark, which is 96000 samples at 48
    // kHz.
    while (mSent.load() < prefill && mMaker->next(mBlock)) {
        const QString sendError = send(mBlock);
        if (!sendError.isEmpty()) {
            mRunning.acquire();
            if (error)
                *error = sendError;
            return false;
        }
        mSent.store(mBlock.first + mBlock.samples, std::memory_order_release);
    }

    auto failStart = [this]() {
        stopRunningModules();
        mRunning.acquire();
        return false;
    };
    if (mWithSlave) {
        // The slave has to report ready before the master starts, or the two would not begin
        // together.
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

    // A run of 1.5 s at 48 kHz has 72000 samples and is fully sent by now, so the flag drops
    // although the modules are still playing.
    if (mSent.load() < mMaker->totalSamples())
        QMetaObject::invokeMethod(this, "dataTransmitter", Qt::QueuedConnection);
    else
        mRunning.acquire();
    return true;
}

bool EngineTransmitter::isRunning() const
{
    return mRunning.available() > 0;
}

double EngineTransmitter::playedNow() const
{
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - mStartTime;
    // The clock fills the gaps between reports from the input stream, and a report wins when it is
    // further on. Taking the larger figure errs towards calling a block late.
    return std::max(elapsed.count() * mRate, double(mPlayed.load(std::memory_order_acquire)));
}

bool EngineTransmitter::waitForTurn(const DacBlock& block)
{
    for (;;) {
        if (mStopRequest.tryAcquire())
            return false;
        // At 48 kHz the lead is 105600 samples. With 12000 played, a block at 120000 is 2400
        // samples or 50 ms early, so the loop naps 20 ms and measures again.
        const double early = double(block.first) - playedNow() - kLeadSeconds * mRate;
        if (early <= 0.0)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::duration<double>>(
            std::chrono::duration<double>(early / mRate), kLongestNap));
    }
}

void EngineTransmitter::dataTransmitter()
{
    if (mRunning.available() == 0)
        return;
    // The next block is made only when the previous one has gone, just before its turn.
    while (mMaker->next(mBlock) && waitForTurn(mBlock)) {
        const QString sendError = send(mBlock);
        if (!sendError.isEmpty()) {
            finishWithError(sendError);
            return;
        }
        // Checked after the send, so that time spent sending counts. The margin is 768 samples at
        // 48 kHz: a block at 120000 fails once more than 119232 have played.
        if (playedNow() + kMarginSeconds * mRate > double(mBlock.first)) {
            finishWithError(QStringLiteral("Not enough performance"));
            return;
        }
        mSent.store(mBlock.first + mBlock.samples, std::memory_order_release);
    }
    mRunning.acquire();
}

void EngineTransmitter::stop()
{
    if (mRunning.available() > 0) {
        if (mStopRequest.available() == 0)
            mStopRequest.release();
        yieldUntilFree(mRunning);
    }
    stopRunningModules();
}

QString EngineTransmitter::takeSendError()
{
    if (!mSendErrorReady.tryAcquire())
        return QString();
    return mSendError;
}

QString EngineTransmitter::send(const DacBlock& block)
{
    const int masterWords = int(block.masterWords.size());
    const int sentMaster = VMK70_Send(mMaster, block.masterWords.data(), masterWords, kSendTimeoutMs);
    if (sentMaster != masterWords)
        return sendResultError("Master", sentMaster, masterWords);
    if (mWithSlave) {
        const int slaveWords = int(block.slaveWords.size());
        const int sentSlave = VMK70_Send(mSlave, block.slaveWords.data(), slaveWords, kSendTimeoutMs);
        if (sentSlave != slaveWords)
            return sendResultError("Slave", sentSlave, slaveWords);
    }
    return QString();
}

void EngineTransmitter::stopRunningModules()
{
    if (mSlave && mSlave->running)
        VMK70_Stop(mSlave, 0);
    if (mMaster && mMaster->running)
        VMK70_Stop(mMaster, 0);
}

// The running flag drops last, so whoever waits for it finds the message ready to take.
void EngineTransmitter::finishWithError(const QString& message)
{
    mSendError = message;
    mSendErrorReady.release();
    mRunning.acquire();
}
