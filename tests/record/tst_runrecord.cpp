// The record of a run, made from a test and its results without a crate, and read back with
// the program's own COMTRADE reader: what the steps say must come back.

#include "comtrade/comtradechannelmatch.h"
#include "record/runrecord.h"
#include "tests/common/recordreadback.h"
#include "tests/storage/filebytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <cmath>

#include <sys/stat.h>

namespace {

constexpr double kPlayedRate = 48000.0;

float sampleTime(int n)
{
    return float(n / kPlayedRate);
}

// Load, a fault of 1.05 s with a fifth harmonic (as a 32-bit float 1.0499999523 s, so the run
// plays 50399 samples of it), a smooth return, a step that is not used, and load again.
Test recordedTest()
{
    Test test(QByteArray("КЗ"));
    ManualStep load = RecordReadBack::loadStep();
    load.addBlockState({0.0f, false});
    test.addStep(load);

    ManualStep fault = RecordReadBack::loadStep();
    fault.currentARms = 2400;
    fault.currentAPhase = -75;
    fault.voltageARms = 1900;
    fault.timeout = 1.05f;
    Harmonic fifth;
    fifth.h = 5;
    fifth.currentARms = 120;
    fault.addHarmonic(fifth);
    fault.addBlockState({0.0f, false});
    fault.addBlockState({sampleTime(4944), true});
    test.addStep(fault);

    ManualStep back = RecordReadBack::loadStep();
    back.isInterpolated = true;
    back.timeout = 1.5f;
    back.addBlockState({0.0f, true});
    back.addBlockState({sampleTime(53712), false});
    test.addStep(back);

    ManualStep unused = RecordReadBack::loadStep();
    unused.used = false;
    unused.currentARms = 9000;
    test.addStep(unused);

    ManualStep last = RecordReadBack::loadStep();
    last.currentARms = 500;
    last.timeout = 0.5f;
    last.addBlockState({0.0f, false});
    test.addStep(last);
    return test;
}

// Where each played step starts, in samples at 48 kHz: 1 s, 50399 samples, 1.5 s, 0.5 s.
const int kStepStarts[] = {0, 48000, 98399, 170399};
const int kStepIndex[] = {0, 1, 2, 4};
const int kPlayedSamples = 194399;

const char* const kChannels[] = {"IA", "IB", "IC", "I0", "UA", "UB", "UC", "UR", "US", "UT"};

} // namespace

// Played steps as (index, samples).
using Played = QList<QPair<int, qint64>>;
Q_DECLARE_METATYPE(Test)
Q_DECLARE_METATYPE(Played)

class TestRunRecord : public QObject {
    Q_OBJECT

private slots:
    void readBackGivesTheSteps_data();
    void readBackGivesTheSteps();
    void harmonicsComeBack();
    void playedSteps();
    void playedStepsFollowWhatPlayed_data();
    void playedStepsFollowWhatPlayed();
    void recordOfAStepThatEndedOnTheContact();
    void nothingPlayedNoRecord();
    void keepFollowsTheSetting();
    void recordsOfOneSecondNeverReplaceEachOther();
    void failedWriteLeavesNoHalfRecord_data();
    void failedWriteLeavesNoHalfRecord();
};

void TestRunRecord::readBackGivesTheSteps_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("4000 per second") << 4000;
    QTest::newRow("1000 per second") << 1000;
    QTest::newRow("every sample played") << 48000;
}

void TestRunRecord::readBackGivesTheSteps()
{
    QFETCH(int, rate);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Test test = recordedTest();
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 15, 30, 250));
    const QString base = dir.filePath(QStringLiteral("r"));
    QCOMPARE(RunRecord::write(test, 0, rate, start, RunRecord::playedSteps(test), base).outcome,
             RunRecord::Kept::Outcome::Written);
    QFile cfg(base + QStringLiteral(".cfg"));
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    const QByteArray configuration = cfg.readAll();

    const RecordReadBack::Record record = RecordReadBack::read(base + QStringLiteral(".cfg"));
    QVERIFY(record.ok);
    QCOMPARE(record.format, int(ComtradeRecord::BINARY));
    QCOMPARE(record.rate, double(rate));
    // Every (48000 / rate)-th sample played, from the first.
    const int every = 48000 / rate;
    QCOMPARE(record.samples, (kPlayedSamples + every - 1) / every);
    QStringList names;
    for (const char* name : kChannels)
        names << QString::fromLatin1(name);
    QCOMPARE(record.analogNames, names);
    QCOMPARE(record.units, QStringList({"A", "A", "A", "A", "V", "V", "V", "V", "V", "V"}));
    QCOMPARE(record.digitalNames, QStringList({"contact"}));
    // Opened as a COMTRADE test, every output is offered the channel it played.
    std::array<int, kOutputSignalCount> ownChannels;
    for (int k = 0; k < kOutputSignalCount; ++k)
        ownChannels[std::size_t(k)] = k;
    QVERIFY(ComtradeChannelMatch::suggest(record.analogNames, record.units) == ownChannels);
    // The run's start is the first sample and the trigger.
    QVERIFY(configuration.contains("\r\n05/03/2024,09:15:30.250000\r\n05/03/2024,09:15:30.250000\r\nBINARY\r\n1\r\n"));
    QVERIFY(configuration.startsWith("Relvex,test1,1999\r\n11,10A,1D\r\n"));

    // Every stepped step over whole periods, clear of its edges: each signal's RMS within 0.5 %
    // and its phase within 0.5° of what the step table says.
    const double period = rate / 50.0;
    for (int played : {0, 1, 3}) {
        const ManualStep& step = *test.step(quint16(kStepIndex[played]));
        const int first = int(std::ceil(kStepStarts[played] * (rate / kPlayedRate) + period));
        const int end = int((played == 3 ? kPlayedSamples : kStepStarts[played + 1]) * (rate / kPlayedRate));
        const int count = int((end - first - period) / period) * int(period);
        for (OutputSignal signal : kAllOutputSignals) {
            const RecordReadBack::Phasor p = RecordReadBack::component(record.analog[std::size_t(signalIndex(signal))],
                                                                       first, count, rate, 50.0);
            const QString where = QStringLiteral("step %1, %2: %3 ∠ %4")
                                      .arg(kStepIndex[played] + 1)
                                      .arg(kChannels[signalIndex(signal)])
                                      .arg(p.rms)
                                      .arg(p.degrees);
            QVERIFY2(std::fabs(p.rms - step.rms(signal)) <= 0.005 * step.rms(signal), qPrintable(where));
            QVERIFY2(std::fabs(RecordReadBack::angleBetween(p.degrees, step.phase(signal))) <= 0.5, qPrintable(where));
        }
    }

    // The contact changes where the results put them, to a sample of the record: the trip in
    // the fault and the reset in the return.
    const std::vector<int> changes = RecordReadBack::contactChanges(record);
    QCOMPARE(int(changes.size()), 2);
    const double expected[] = {(kStepStarts[1] + 4944) / kPlayedRate, (kStepStarts[2] + 53712) / kPlayedRate};
    for (int k = 0; k < 2; ++k) {
        const double time = changes[std::size_t(k)] / double(rate);
        QVERIFY2(time >= expected[k] && time - expected[k] < 1.0 / rate, qPrintable(QString::number(time, 'g', 10)));
    }
    QCOMPARE(record.contact.front(), 0);
    QCOMPARE(record.contact.back(), 0);
    QCOMPARE(record.contact[std::size_t(changes[0])], 1);
}

void TestRunRecord::harmonicsComeBack()
{
    const Test test = recordedTest();
    const int rate = 4000;
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("h"));
    QCOMPARE(RunRecord::write(test, 0, rate, QDateTime::currentDateTime(), RunRecord::playedSteps(test), base).outcome,
             RunRecord::Kept::Outcome::Written);
    const RecordReadBack::Record record = RecordReadBack::read(base + QStringLiteral(".cfg"));
    QVERIFY(record.ok);
    // The fault's fifth harmonic: 120 A at 250 Hz on phase A, at five times the fundamental's
    // phase; nothing of it on phase B.
    const int first = 4000 + 80;
    const int count = 3600;
    const RecordReadBack::Phasor a = RecordReadBack::component(record.analog[0], first, count, rate, 250.0);
    QVERIFY2(std::fabs(a.rms - 120.0) <= 0.6, qPrintable(QString::number(a.rms)));
    QVERIFY2(std::fabs(RecordReadBack::angleBetween(a.degrees, 5 * -75)) <= 0.5, qPrintable(QString::number(a.degrees)));
    QVERIFY(RecordReadBack::component(record.analog[1], first, count, rate, 250.0).rms < 0.5);
    // The largest value of the record is the fault on phase A: 2400 A and 120 A at their peaks
    // add up to the channel's full scale, so nothing is clipped and nothing is lost to a scale
    // too coarse.
    const auto& ia = record.analog[0];
    const double largest = std::fabs(*std::max_element(ia.begin(), ia.end(), [](double x, double y) {
        return std::fabs(x) < std::fabs(y);
    }));
    QVERIFY2(largest <= 2520.0 * std::sqrt(2.0) + 1e-6 && largest > 2400.0 * std::sqrt(2.0), qPrintable(QString::number(largest)));
}

void TestRunRecord::playedSteps()
{
    Test test = recordedTest();
    const auto list = [](const std::vector<RunRecord::PlayedStep>& steps) {
        QList<QPair<int, qint64>> result;
        for (const RunRecord::PlayedStep& s : steps)
            result << qMakePair(int(s.index), s.samples);
        return result;
    };
        QCOMPARE(list(RunRecord::playedSteps(test)),
             Played({{0, 48000}, {1, 50399}, {2, 72000}, {4, 24000}}));

    // Stopped in the return: up to its last contact record, and nothing later.
    test.markInterrupted(2);
    QCOMPARE(list(RunRecord::playedSteps(test)), Played({{0, 48000}, {1, 50399}, {2, 53713}}));
    test.step(2)->blockStatesCount = 1;
    QCOMPARE(list(RunRecord::playedSteps(test)), Played({{0, 48000}, {1, 50399}, {2, 1}}));
    test.step(2)->blockStatesCount = 0;
    QCOMPARE(list(RunRecord::playedSteps(test)), Played({{0, 48000}, {1, 50399}, {2, 0}}));

    // A step shorter than a block plays its own length; one shorter than a sample is not set up
    // at all.
    Test shortSteps(QByteArray("s"));
    ManualStep brief = RecordReadBack::loadStep();
    brief.timeout = 0.05f;
    shortSteps.addStep(brief);
    brief.timeout = 1e-5f;
    shortSteps.addStep(brief);
    QCOMPARE(list(RunRecord::playedSteps(shortSteps)), Played({{0, 2400}}));

    // A 600-s step stopped after a record at sample 28799881: its float, 599.9974976 s, lies
    // nearer sample 28799880; the record's own sample says how far it played.
    Test stopped(QByteArray("l"));
    ManualStep long600 = RecordReadBack::loadStep();
    long600.timeout = 600.0f;
    long600.addBlockState(BlockState{0.0f, false, 0});
    long600.addBlockState(BlockState{float(28799881 / 48000.0), true, 28799881});
    stopped.addStep(long600);
    stopped.markInterrupted(0);
    QCOMPARE(list(RunRecord::playedSteps(stopped)), Played({{0, 28799882}}));
}

namespace {

// The fault of recordedTest marked to end on its trip, which it did: it played 12504 samples
// of its 50399.
Test endedOnContact()
{
    Test test = recordedTest();
    ManualStep& fault = *test.step(1);
    fault.expectedChange = ExpectedChange::Trip;
    fault.endOnContact = true;
    fault.playedDuration = 12504 / kPlayedRate;
    return test;
}

} // namespace

void TestRunRecord::playedStepsFollowWhatPlayed_data()
{
    QTest::addColumn<Test>("test");
    QTest::addColumn<Played>("played");

    QTest::newRow("a step that ended on the contact") << endedOnContact()
                                                      << Played({{0, 48000}, {1, 12504}, {2, 72000}, {4, 24000}});
    Test before = endedOnContact();
    before.step(1)->playedDuration = 0.0;
    QTest::newRow("marked, without a played length: its limit")
        << before << Played({{0, 48000}, {1, 50399}, {2, 72000}, {4, 24000}});
    // A mark without an expected change is no mark: the step played its length.
    Test unmarked = endedOnContact();
    unmarked.step(1)->expectedChange = ExpectedChange::Unassessed;
    QTest::newRow("a mark not in force") << unmarked << Played({{0, 48000}, {1, 50399}, {2, 72000}, {4, 24000}});
    // Stopped 0.9 s into the return, after its reset at 53712 samples was recorded... or not.
    Test stopped = recordedTest();
    stopped.step(2)->playedDuration = 64800 / kPlayedRate;
    stopped.markInterrupted(2);
    QTest::newRow("stopped where the input showed") << stopped << Played({{0, 48000}, {1, 50399}, {2, 64800}});
    Test stoppedInTheFault = endedOnContact();
    stoppedInTheFault.step(1)->playedDuration = 2400 / kPlayedRate;
    stoppedInTheFault.markInterrupted(1);
    QTest::newRow("stopped in a step waiting for the contact") << stoppedInTheFault << Played({{0, 48000}, {1, 2400}});
    Test afterTheContact = endedOnContact();
    afterTheContact.step(2)->playedDuration = 24000 / kPlayedRate;
    afterTheContact.markInterrupted(2);
    QTest::newRow("stopped after a step that ended on the contact")
        << afterTheContact << Played({{0, 48000}, {1, 12504}, {2, 24000}});
    // The step the run was stopped in was removed since: the steps with records played whole.
    Test removed = endedOnContact();
    removed.step(4)->blockStatesCount = 0;
    removed.markInterrupted(-1);
    QTest::newRow("stopped in a step since removed") << removed << Played({{0, 48000}, {1, 12504}, {2, 72000}, {4, 0}});
}

void TestRunRecord::playedStepsFollowWhatPlayed()
{
    QFETCH(Test, test);
    QFETCH(Played, played);
    Played found;
    for (const RunRecord::PlayedStep& s : RunRecord::playedSteps(test))
        found << qMakePair(int(s.index), s.samples);
    QCOMPARE(found, played);
}

// Every sample played: the return starts where the fault ended, 48000 + 12504, and the contact
// changes at the trip (4944 into the fault) and the reset (53712 into the return).
void TestRunRecord::recordOfAStepThatEndedOnTheContact()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.filePath(QStringLiteral("c"));
    const Test test = endedOnContact();
    QCOMPARE(RunRecord::write(test, 0, 48000, QDateTime::currentDateTime(), RunRecord::playedSteps(test), base).outcome,
             RunRecord::Kept::Outcome::Written);
    const RecordReadBack::Record record = RecordReadBack::read(base + QStringLiteral(".cfg"));
    QVERIFY(record.ok);
    QCOMPARE(record.samples, 48000 + 12504 + 72000 + 24000);
    QCOMPARE(RecordReadBack::contactChanges(record), std::vector<int>({48000 + 4944, 48000 + 12504 + 53712}));
    // Phase A's current is the fault's up to its last played sample and the return's (which
    // ramps from the fault's 2400 A toward 400 A) after it: 2400 A ∠ −75° at the fault's end.
    const RecordReadBack::Phasor fault = RecordReadBack::component(record.analog[0], 48000 + 12504 - 960, 960, 48000, 50.0);
    QVERIFY2(std::fabs(fault.rms - 2400.0) < 12.0, qPrintable(QString::number(fault.rms)));
}

void TestRunRecord::nothingPlayedNoRecord()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.filePath(QStringLiteral("n"));
    const QDateTime now = QDateTime::currentDateTime();
    Test test = recordedTest();
    QCOMPARE(RunRecord::write(test, 0, 4000, now, {}, base).outcome, RunRecord::Kept::Outcome::NothingPlayed);
    QCOMPARE(RunRecord::write(test, 0, 4500, now, RunRecord::playedSteps(test), base).outcome,
             RunRecord::Kept::Outcome::NotWanted);
    ComtradeSignal signal;
    signal.fileName = "r.cfg";
    Test recording(QByteArray("r"));
    recording.setComtrade(signal);
    QCOMPARE(RunRecord::write(recording, 0, 4000, now, {{0, 48000}}, base).outcome, RunRecord::Kept::Outcome::NotWanted);
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

void TestRunRecord::keepFollowsTheSetting()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Project project(QByteArray("p"));
    project.tests.push_back(Test(QByteArray("none")));
    project.tests.push_back(recordedTest());
    const QString projectFile = dir.filePath(QStringLiteral("подстанция.prj"));
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 15, 30));

    QCOMPARE(RunRecord::keep(project, 1, projectFile, start).outcome, RunRecord::Kept::Outcome::NotWanted);
    project.settings.saveRunRecord = true;
    QCOMPARE(RunRecord::keep(project, 1, QString(), start).outcome, RunRecord::Kept::Outcome::NoProjectFile);
    QCOMPARE(RunRecord::keep(project, 0, projectFile, start).outcome, RunRecord::Kept::Outcome::NotWanted);
    QCOMPARE(RunRecord::keep(project, 7, projectFile, start).outcome, RunRecord::Kept::Outcome::NotWanted);

    const RunRecord::Kept kept = RunRecord::keep(project, 1, projectFile, start);
    QCOMPARE(kept.outcome, RunRecord::Kept::Outcome::Written);
    QCOMPARE(kept.configurationPath, dir.filePath(QStringLiteral("подстанция-2-20240305-091530.cfg")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             QStringList({"подстанция-2-20240305-091530.cfg", "подстанция-2-20240305-091530.dat"}));

    const RunRecord::Kept failed = RunRecord::keep(project, 1, dir.filePath(QStringLiteral("gone/p.prj")), start);
    QCOMPARE(failed.outcome, RunRecord::Kept::Outcome::Failed);
    QCOMPARE(failed.failure, RegularFile::WriteResult::CannotOpen);

    // A pipe where the data would go is left as it is: its name is taken, so the record goes
    // under the next free one.
    const QDateTime later = start.addSecs(1);
    const QString pipe = RunRecord::basePath(projectFile, 1, later) + QStringLiteral(".dat");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const RunRecord::Kept beside = RunRecord::keep(project, 1, projectFile, later);
    QCOMPARE(beside.outcome, RunRecord::Kept::Outcome::Written);
    QCOMPARE(beside.configurationPath, dir.filePath(QStringLiteral("подстанция-2-20240305-091531-2.cfg")));
    QVERIFY(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("подстанция-2-20240305-091531.cfg"))));
}

// Two runs started in the same second (a second run right after a refused one) each keep their
// own record; a name taken by anything, a link included, is passed over.
void TestRunRecord::recordsOfOneSecondNeverReplaceEachOther()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Project project(QByteArray("p"));
    project.settings.saveRunRecord = true;
    project.tests.push_back(recordedTest());
    const QString projectFile = dir.filePath(QStringLiteral("p.prj"));
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 15, 30));

    const RunRecord::Kept first = RunRecord::keep(project, 0, projectFile, start);
    QCOMPARE(first.configurationPath, dir.filePath(QStringLiteral("p-1-20240305-091530.cfg")));
    const QByteArray firstData = FileBytes::read(dir.filePath(QStringLiteral("p-1-20240305-091530.dat")));
    QVERIFY(!firstData.isEmpty());

    project.tests[0].step(1)->currentARms = 3000;
    const RunRecord::Kept second = RunRecord::keep(project, 0, projectFile, start);
    QCOMPARE(second.outcome, RunRecord::Kept::Outcome::Written);
    QCOMPARE(second.configurationPath, dir.filePath(QStringLiteral("p-1-20240305-091530-2.cfg")));
    QCOMPARE(FileBytes::read(dir.filePath(QStringLiteral("p-1-20240305-091530.dat"))), firstData);
    QVERIFY(FileBytes::read(dir.filePath(QStringLiteral("p-1-20240305-091530-2.dat"))) != firstData);

    // Only a data file of the third name is there, and a link that leads nowhere holds the fourth.
    QVERIFY(FileBytes::write(dir.filePath(QStringLiteral("p-1-20240305-091530-3.dat")), "someone's"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("p-1-20240305-091530-4.cfg"))));
    QCOMPARE(RunRecord::keep(project, 0, projectFile, start).configurationPath,
             dir.filePath(QStringLiteral("p-1-20240305-091530-5.cfg")));
    QCOMPARE(FileBytes::read(dir.filePath(QStringLiteral("p-1-20240305-091530-3.dat"))), QByteArray("someone's"));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));

    // Records of two runs waiting their turn to be written take their names as they are
    // written, not as they were asked for, so neither replaces the other.
    const QDateTime later = start.addSecs(1);
    const RunRecord::Job earlier = RunRecord::jobFor(project, 0, projectFile, later);
    const RunRecord::Job next = RunRecord::jobFor(project, 0, projectFile, later);
    QCOMPARE(RunRecord::keep(earlier).configurationPath, dir.filePath(QStringLiteral("p-1-20240305-091531.cfg")));
    QCOMPARE(RunRecord::keep(next).configurationPath, dir.filePath(QStringLiteral("p-1-20240305-091531-2.cfg")));
}

void TestRunRecord::failedWriteLeavesNoHalfRecord_data()
{
    QTest::addColumn<int>("stage");
    QTest::newRow("open") << int(RegularFile::Stage::Open);
    QTest::newRow("write") << int(RegularFile::Stage::Write);
    QTest::newRow("flush") << int(RegularFile::Stage::Flush);
    QTest::newRow("commit") << int(RegularFile::Stage::Commit);
}

void TestRunRecord::failedWriteLeavesNoHalfRecord()
{
    QFETCH(int, stage);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Project project(QByteArray("p"));
    project.settings.saveRunRecord = true;
    project.tests.push_back(recordedTest());
    RegularFile::failWritesAt(RegularFile::Stage(stage));
    const RunRecord::Kept kept = RunRecord::keep(project, 0, dir.filePath(QStringLiteral("p.prj")), QDateTime::currentDateTime());
    RegularFile::failWritesAt(std::nullopt);
    QCOMPARE(kept.outcome, RunRecord::Kept::Outcome::Failed);
    QCOMPARE(kept.reason, QStringLiteral("No space left on device"));
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

QTEST_GUILESS_MAIN(TestRunRecord)
#include "tst_runrecord.moc"
