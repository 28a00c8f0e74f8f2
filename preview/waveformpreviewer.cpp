/*
 * Runs waveform building on a single worker thread and brings results back to the object's own
 * thread. A show request cancels what is pending, raises mGeneration and starts a job on a
 * waveform object held by shared pointer; the job then posts a queued call that takes the result
 * into mPlot and emits a signal. setWindow does the same for detail of the waveform in view, with
 * a flag and counter of its own. Because the members are touched in the posted calls and not in
 * the worker's part of a job, they need no lock.
 */
#include "preview/waveformpreviewer.h"

#include "preview/comtradewaveform.h"
#include "preview/manualwaveform.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <exception>
#include <new>

namespace {

std::shared_ptr<std::atomic<bool>> freshFlag()
{
    return std::make_shared<std::atomic<bool>>(false);
}

// Runs a job of the pool's thread, where an exception would end the program: a failure comes
// back as the message to show instead.
template <typename Job>
bool guarded(Job job, QString* problem)
{
    // False with an empty problem means the job itself returned false, as opposed to an exception,
    // which fills in the problem; showManual tells the two apart by that.
    try {
        return job();
    } catch (const std::bad_alloc&) {
        *problem = QCoreApplication::translate("WaveformPreviewer", "Недостаточно памяти для просмотра");
    } catch (const std::exception& e) {
        *problem = QCoreApplication::translate("WaveformPreviewer", "Просмотр не удался: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        *problem = QCoreApplication::translate("WaveformPreviewer", "Просмотр не удался");
    }
    return false;
}

} // namespace

WaveformPreviewer::WaveformPreviewer(QObject* parent)
    : QObject(parent)
    , mCancelShow(freshFlag())
    , mCancelDetail(freshFlag())
    , mMemoryLimit(ComtradeWaveform::kDefaultMemoryLimit)
{
    // One job at a time: a preview never takes both cores from a run or the window.
    mPool.setMaxThreadCount(1);
}

WaveformPreviewer::~WaveformPreviewer()
{
    // Jobs capture this, so the pool has to be idle before the members go. Cancelling first keeps
    // the wait short.
    cancelAll();
    mPool.waitForDone();
}

void WaveformPreviewer::cancelAll()
{
    // Running jobs hold their own pointer to the old flags and see them turn true. New flags are
    // then put in place, since resetting the old ones could revive a job that has not looked yet.
    mCancelShow->store(true);
    mCancelDetail->store(true);
    mCancelShow = freshFlag();
    mCancelDetail = freshFlag();
}

int WaveformPreviewer::overviewBuckets() const
{
    // A view 3000 points wide gets 3000 buckets, one of 800 still gets 2048.
    return std::max(kOverviewBuckets, mViewBuckets);
}

void WaveformPreviewer::beginJob()
{
    // Counts jobs, not requests that still matter: busyChanged is emitted only on the change from
    // 0 to 1 and, in finishJob, from 1 to 0, however many jobs queue up between.
    if (mBusy++ == 0)
        emit busyChanged(true);
}

void WaveformPreviewer::finishJob()
{
    if (--mBusy == 0)
        emit busyChanged(false);
}

void WaveformPreviewer::showManual(const Test& test)
{
    cancelAll();
    const quint64 generation = ++mGeneration;
    std::vector<ManualStep> steps;
    for (quint16 i = 0; i < test.stepCount(); ++i)
        steps.push_back(*test.step(i));
    auto waveform = std::make_shared<ManualWaveform>(steps, test.interrupted, test.interruptedStep);
    const int buckets = overviewBuckets();
    std::shared_ptr<std::atomic<bool>> cancel = mCancelShow;
    beginJob();
    // The generation is captured by value, so the posted call can compare the number of its own
    // request with the latest one.
    mPool.start([this, waveform, buckets, cancel, generation] {
        QString problem;
        const bool built = guarded([&] { return waveform->build(buckets, *cancel); }, &problem);
        QMetaObject::invokeMethod(this, [this, waveform, built, problem, generation] {
            // Comes before any return: a dropped result must lower the count too, or waitForDone
            // would never end.
            finishJob();
            if (generation != mGeneration)
                return;
            if (!problem.isEmpty()) {
                showMessage(problem);
                return;
            }
            // Not built and nothing to report: the picture shown before stays.
            if (!built)
                return;
            mRecording.reset();
            mRecordingOutcome.reset();
            mRecordingOddities.clear();
            mManual = waveform;
            mPlot = WaveformPlot::ofManual(*waveform);
            emit plotReplaced();
        }, Qt::QueuedConnection);
    });
}

void WaveformPreviewer::showRecording(const ComtradeSignal& signal, std::optional<ComtradeEncoding> encoding)
{
    cancelAll();
    const quint64 generation = ++mGeneration;
    QStringList chosen;
    for (const QByteArray& channel : signal.channels)
        chosen << QString::fromUtf8(channel);
    auto waveform = std::make_shared<ComtradeWaveform>(QString::fromUtf8(signal.fileName), mMemoryLimit, encoding, chosen);
    const int buckets = overviewBuckets();
    std::shared_ptr<std::atomic<bool>> cancel = mCancelShow;
    beginJob();
    mPool.start([this, waveform, buckets, cancel, generation, signal] {
        const bool built = waveform->build(buckets, *cancel);
        QMetaObject::invokeMethod(this, [this, waveform, built, generation, signal] {
            finishJob();
            // A failed build that names a problem goes on, so its outcome and plot are shown.
            // mRecording is then null, which makes updateChosen and setWindow return early.
            if (generation != mGeneration || (!built && waveform->problem().isEmpty()))
                return;
            mManual.reset();
            mRecording = built ? waveform : nullptr;
            mRecordingOutcome = waveform->outcome();
            mRecordingOddities = waveform->timeOddities();
            mPlot = WaveformPlot::ofRecording(*waveform, signal);
            emit plotReplaced();
        }, Qt::QueuedConnection);
    });
}

void WaveformPreviewer::updateChosen(const ComtradeSignal& signal)
{
    if (!mRecording)
        return;
    mPlot.setChosen(signal);
    emit plotUpdated();
}

void WaveformPreviewer::showMessage(const QString& message)
{
    cancelAll();
    // Makes results already posted to the event queue stale; the cancel flags alone can't stop
    // those.
    ++mGeneration;
    mManual.reset();
    mRecording.reset();
    mRecordingOutcome.reset();
    mRecordingOddities.clear();
    mPlot = WaveformPlot::withMessage(message);
    emit plotReplaced();
}

void WaveformPreviewer::setWindow(double from, double to, int buckets)
{
    // Stored before the early return, because the next test's overview takes its bucket count from
    // here even if this window needs no detail.
    mViewBuckets = std::max(1, buckets);
    if (mPlot.hasDetailFor(from, to) || (!mManual && !mRecording))
        return;
    // Only the detail flag is raised, so a whole test being built in the meantime goes on.
    mCancelDetail->store(true);
    mCancelDetail = freshFlag();
    // The whole test in view: its reduced copy is what there is to draw.
    if (from <= 0.0 && to >= mPlot.duration()) {
        mPlot.clearDetail();
        emit plotUpdated();
        return;
    }
    const quint64 generation = mGeneration;
    const quint64 detail = ++mDetailGeneration;
    std::shared_ptr<std::atomic<bool>> cancel = mCancelDetail;
    // These copies keep the waveform alive while the job reads it, even if a newer picture resets
    // the members.
    std::shared_ptr<const ManualWaveform> manual = mManual;
    std::shared_ptr<const ComtradeWaveform> recording = mRecording;
    beginJob();
    mPool.start([this, manual, recording, from, to, buckets, cancel, generation, detail] {
        std::vector<TracePoints> points;
        // Detail that fails leaves the overview in view: there is nothing more to say.
        QString problem;
        guarded([&] {
            if (manual) {
                if (std::optional<ManualWaveform::Traces> traces = manual->stretch(from, to, buckets, *cancel))
                    points.assign(traces->begin(), traces->end());
            } else if (recording) {
                if (std::optional<std::vector<TracePoints>> traces = recording->stretch(from, to, buckets, *cancel))
                    points = std::move(*traces);
            }
            return true;
        }, &problem);
        // The lambda is mutable so that the points can be moved on into the plot instead of
        // copied.
        QMetaObject::invokeMethod(this, [this, points = std::move(points), from, to, generation, detail]() mutable {
            finishJob();
            // Empty points stand for a stretch that was cancelled or failed; the plot then keeps
            // what it has.
            if (generation != mGeneration || detail != mDetailGeneration || points.empty())
                return;
            mPlot.setDetail(from, to, std::move(points));
            emit plotUpdated();
        }, Qt::QueuedConnection);
    });
}

void WaveformPreviewer::setTraceVisible(int trace, bool visible)
{
    mPlot.setTraceVisible(trace, visible);
    emit plotUpdated();
}

void WaveformPreviewer::waitForDone()
{
    // A result may start the next job (the view asks for detail when a test is shown).
    while (mBusy > 0) {
        // The pool being idle is not enough: mBusy falls in the posted calls, which are delivered
        // here without an event loop. Call it on the thread this object lives in.
        mPool.waitForDone();
        QCoreApplication::sendPostedEvents(this);
    }
}
