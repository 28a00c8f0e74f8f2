#include "ui/run/runrecordkeeper.h"

RunRecordKeeper::RunRecordKeeper(QObject* parent) : QObject(parent)
{
    // One at a time: records end in the order their runs did.
    mPool.setMaxThreadCount(1);
    // A thread kept waiting for the next run would only hold its stack.
    mPool.setExpiryTimeout(1000);
}

RunRecordKeeper::~RunRecordKeeper()
{
    mPool.waitForDone();
}

void RunRecordKeeper::keep(RunRecord::Job job)
{
    if (job.declined) {
        emit kept(RunRecord::keep(job));
        return;
    }
    mPool.start([this, job = std::move(job)] {
        const RunRecord::Kept done = RunRecord::keep(job);
        QMetaObject::invokeMethod(this, [this, done] { emit kept(done); }, Qt::QueuedConnection);
    });
}
