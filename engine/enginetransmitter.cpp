#include "engine/enginetransmitter.h"

#include "synth/stepblocks.h"

#include <QMetaObject>
#include <QThread>

namespace {

constexpr int kSendTimeoutMs = 3000;
constexpr int kStartTimeoutMs = 3000;
// Signal preloaded before the start: the prefill stops once it exceeds this.
constexpr int kPrefillLimitMs = 1999;
// Time of each block period left for the rest of the system; less than this is a failure.
constexpr int kMarginMs = 16;

void yieldUntilFree(const QSemaphore& semaphore)
{
    while (semaphore.available() > 0)
        QThread::yieldCurrentThread();
}

QString sendResultError(const char* module, int result, int requested)
{
    if (result < 0)
        return QStringLiteral("%1 data send error %2").arg(QLatin1String(module)).arg(result);
    return QStringLiteral("%1 too long pack, sent %2 of %3")
        .arg(QLatin1String(module))
        .arg(result)
        .arg(requested);
}

int millisecondsSince(std::chrono::steady_clock::time_point from)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - from)
                                .count());
}

} // namespace

EngineTransmitter::EngineTransmitter(VMK70_Handle* master, VMK70_Handle* slave)
    : QObject(nullptr), mMaster(master), mSlave(slave)
{
}

bool EngineTransmitter::start(std::vector<StepBlocks>* steps, bool withSlave, QString* error)
{
    if (mStopRequest.available() > 0)
        yieldUntilFree(mRunning);
    if (mRunning.available() > 0 || !steps || steps->empty())
        return false;
    // A stop that arrived after the previous run's last block would end this run at once.
    mStopRequest.tryAcquire(mStopRequest.available());
    mSendErrorReady.tryAcquire(mSendErrorReady.available());

    mRunning.release();
    mSteps = steps;
    mWithSlave = withSlave;

    mPrefillMs = 0;
    mStepIndex = 0;
    mBlockIndex = 0;
    while (mStepIndex < static_cast<int>(mSteps->size())) {
        const QString sendError = sendCurrentBlocks();
        if (!sendError.isEmpty()) {
            mRunning.acquire();
            if (error)
                *error = sendError;
            return false;
        }
        mPrefillMs += (*mSteps)[static_cast<size_t>(mStepIndex)].blockMs;
        advanceBlock();
        if (mPrefillMs > kPrefillLimitMs)
            break;
    }

    auto failStart = [this]() {
        stopRunningModules();
        mRunning.acquire();
        return false;
    };
    if (mWithSlave) {
        if (VMK70_StreamStartRequest(mSlave, 0) < 0
            || VMK70_StreamStartWaitSlaveReady(mSlave, kStartTimeoutMs) < 0)
            return failStart();
    }
    if (VMK70_StreamStart(mMaster, 0) < 0)
        return failStart();
    if (mWithSlave && VMK70_StreamStartWaitDone(mSlave, kStartTimeoutMs) < 0)
        return failStart();

    if (mStepIndex < static_cast<int>(mSteps->size())) {
        mFirstBlock = true;
        mStartTime = std::chrono::steady_clock::now();
        QMetaObject::invokeMethod(this, "dataTransmitter", Qt::QueuedConnection);
    } else {
        mRunning.acquire();
    }
    return true;
}

bool EngineTransmitter::isRunning() const
{
    return mRunning.available() > 0;
}

void EngineTransmitter::dataTransmitter()
{
    if (mRunning.available() == 0)
        return;
    while (!mStopRequest.tryAcquire() && mStepIndex < static_cast<int>(mSteps->size())) {
        const auto passStart = std::chrono::steady_clock::now();
        const QString sendError = sendCurrentBlocks();
        if (!sendError.isEmpty()) {
            finishWithError(sendError);
            return;
        }
        const int blockMs = (*mSteps)[static_cast<size_t>(mStepIndex)].blockMs;
        int elapsed;
        if (mFirstBlock) {
            mFirstBlock = false;
            elapsed = millisecondsSince(mStartTime);
        } else {
            elapsed = millisecondsSince(passStart);
        }
        const int remaining = blockMs - elapsed;
        if (remaining <= kMarginMs) {
            finishWithError(QStringLiteral("Not enough performance"));
            return;
        }
        QThread::msleep(static_cast<unsigned long>(remaining - kMarginMs));
        advanceBlock();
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

QString EngineTransmitter::sendCurrentBlocks()
{
    const StepBlocks& entry = (*mSteps)[static_cast<size_t>(mStepIndex)];
    const auto& masterBlock = entry.masterBlocks[static_cast<size_t>(mBlockIndex)];
    const int sentMaster = VMK70_Send(mMaster, masterBlock.data(), entry.masterWords, kSendTimeoutMs);
    if (sentMaster != entry.masterWords)
        return sendResultError("Master", sentMaster, entry.masterWords);
    if (mWithSlave) {
        const auto& slaveBlock = entry.slaveBlocks[static_cast<size_t>(mBlockIndex)];
        const int sentSlave = VMK70_Send(mSlave, slaveBlock.data(), entry.slaveWords, kSendTimeoutMs);
        if (sentSlave != entry.slaveWords)
            return sendResultError("Slave", sentSlave, entry.slaveWords);
    }
    return QString();
}

void EngineTransmitter::advanceBlock()
{
    if (++mBlockIndex >= (*mSteps)[static_cast<size_t>(mStepIndex)].blockCount) {
        mBlockIndex = 0;
        ++mStepIndex;
    }
}

void EngineTransmitter::stopRunningModules()
{
    if (mSlave && mSlave->running)
        VMK70_Stop(mSlave, 0);
    if (mMaster && mMaster->running)
        VMK70_Stop(mMaster, 0);
}

void EngineTransmitter::finishWithError(const QString& message)
{
    mSendError = message;
    mSendErrorReady.release();
    mRunning.acquire();
}
