// The records of runs written away from the calling thread: keep() returns before the record is
// written, each is reported once written, in the order asked for, and destroying the keeper
// waits for what it was still writing, which is then whole.

#include "tests/common/recordreadback.h"
#include "ui/run/runrecordkeeper.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A minute of load, recorded at 4000 per second: 240000 samples of the record.
Project minuteOfLoad()
{
    Project project(QByteArray("p"));
    project.settings.saveRunRecord = true;
    Test test(QByteArray("Нагрузка"));
    ManualStep load = RecordReadBack::loadStep();
    load.timeout = 60.0f;
    load.addBlockState({0.0f, false});
    test.addStep(load);
    project.tests.push_back(test);
    return project;
}

const QDateTime kStart(QDate(2024, 3, 5), QTime(9, 15, 30));

} // namespace

Q_DECLARE_METATYPE(RunRecord::Kept)

class TestRunRecordKeeper : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<RunRecord::Kept>(); }
    void declinedAtOnce();
    void writtenInOrderAwayFromTheCaller();
    void destroyingWaitsForTheRecord();
};

void TestRunRecordKeeper::declinedAtOnce()
{
    RunRecordKeeper keeper;
    QSignalSpy kept(&keeper, &RunRecordKeeper::kept);
    Project project = minuteOfLoad();
    keeper.keep(RunRecord::jobFor(project, 0, QString(), kStart));
    project.settings.saveRunRecord = false;
    keeper.keep(RunRecord::jobFor(project, 0, QStringLiteral("/tmp/p.prj"), kStart));
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept.at(0).at(0).value<RunRecord::Kept>().outcome, RunRecord::Kept::Outcome::NoProjectFile);
    QCOMPARE(kept.at(1).at(0).value<RunRecord::Kept>().outcome, RunRecord::Kept::Outcome::NotWanted);
}

void TestRunRecordKeeper::writtenInOrderAwayFromTheCaller()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString projectFile = dir.filePath(QStringLiteral("p.prj"));
    Project project = minuteOfLoad();
    RunRecordKeeper keeper;
    QSignalSpy kept(&keeper, &RunRecordKeeper::kept);
    keeper.keep(RunRecord::jobFor(project, 0, projectFile, kStart));
    // The project goes on changing; the record is of the test as the run left it.
    project.tests[0].step(0)->timeout = 1.0f;
    keeper.keep(RunRecord::jobFor(project, 0, projectFile, kStart.addSecs(1)));
    QCOMPARE(kept.size(), 0);
    QTRY_COMPARE(kept.size(), 2);
    const QStringList expected{dir.filePath(QStringLiteral("p-1-20240305-091530.cfg")),
                               dir.filePath(QStringLiteral("p-1-20240305-091531.cfg"))};
    const int samples[] = {240000, 4000};
    for (int k = 0; k < 2; ++k) {
        const RunRecord::Kept done = kept.at(k).at(0).value<RunRecord::Kept>();
        QCOMPARE(done.outcome, RunRecord::Kept::Outcome::Written);
        QCOMPARE(done.configurationPath, expected[k]);
        const RecordReadBack::Record record = RecordReadBack::read(done.configurationPath);
        QVERIFY(record.ok);
        QCOMPARE(record.samples, samples[k]);
    }
}

void TestRunRecordKeeper::destroyingWaitsForTheRecord()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString projectFile = dir.filePath(QStringLiteral("p.prj"));
    {
        RunRecordKeeper keeper;
        keeper.keep(RunRecord::jobFor(minuteOfLoad(), 0, projectFile, kStart));
    }
    const RecordReadBack::Record record = RecordReadBack::read(dir.filePath(QStringLiteral("p-1-20240305-091530.cfg")));
    QVERIFY(record.ok);
    QCOMPARE(record.samples, 240000);
}

QTEST_GUILESS_MAIN(TestRunRecordKeeper)
#include "tst_runrecordkeeper.moc"
