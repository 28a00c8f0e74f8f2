#pragma once

#include "record/runrecord.h"

#include <QObject>
#include <QThreadPool>

// Writes the records of runs away from the GUI thread, one at a time in the order the runs
// ended, so the window answers while a long test's record is made and written. Each record is
// taken from a copy of its test made when the run ended. Destroying the keeper waits for the
// records still being written: none is lost to the window closing.
class RunRecordKeeper : public QObject {
    Q_OBJECT

public:
    explicit RunRecordKeeper(QObject* parent = nullptr);
    ~RunRecordKeeper() override;

    // A record the job declines (NotWanted, NoProjectFile) is reported at once.
    void keep(RunRecord::Job job);

signals:
    // In the thread the keeper belongs to, once the record is written or has failed.
    void kept(const RunRecord::Kept& kept);

private:
    QThreadPool mPool;
};
