/*
 * Stands between the window and an engine that works in its own thread. Commands go to the engine
 * directly or as queued calls, and its signals come back queued, so the handlers run in the
 * controller's thread and can change the project there. A run goes from start() through progress
 * reports to one with a negative step index, which settles the results and leaves the run state.
 * Between runs a timer asks for link checks; after a loss, single-shot searches repeat until a
 * master module is found.
 */
#include "ui/run/runcontroller.h"

#include "engine/resultreading.h"
#include "model/project.h"
#include "ui/run/runprogresstext.h"

#include <QMetaObject>

RunController::RunController(Project* openProject, QObject* parent)
    : QObject(parent), project(openProject), engine(new Engine(openProject, engineConfig))
{
}

RunController::~RunController()
{
    shutDown();
    // The thread's end deletes the engine; one whose thread never ran is deleted here.
    delete engine.data();
}

// The engine is moved before the thread starts, so its queued calls are handled there. The
// finished signal is tied to deleteLater, which lets the engine be deleted as its thread ends; the
// QPointer then turns null, which is why other methods test it. The first hardware search is only
// queued here, and its answer comes through onReadyCrate or onHardwareReport.
void RunController::startEngine()
{
    engine->moveToThread(&engineThread);
    connect(&engineThread, &QThread::finished, engine.data(), &QObject::deleteLater);
    connect(engine.data(), &Engine::readyCrate, this, &RunController::onReadyCrate, Qt::QueuedConnection);
    connect(engine.data(), &Engine::hardwareReport, this, &RunController::onHardwareReport, Qt::QueuedConnection);
    connect(engine.data(), &Engine::stepRecorded, this, &RunController::onStepRecorded, Qt::QueuedConnection);
    connect(engine.data(), &Engine::testStarted, this, &RunController::onTestStarted, Qt::QueuedConnection);
    connect(engine.data(), &Engine::testProgress, this, &RunController::onTestProgress, Qt::QueuedConnection);
    connect(engine.data(), &Engine::testTime, this, &RunController::onTestTime, Qt::QueuedConnection);
    connect(engine.data(), &Engine::recordingCheckProgress, this, &RunController::onRecordingCheck, Qt::QueuedConnection);
    connect(engine.data(), &Engine::testError, this, &RunController::onTestError, Qt::QueuedConnection);
    connect(engine.data(), &Engine::linkLost, this, &RunController::onLinkLost, Qt::QueuedConnection);
    engineThread.start(QThread::InheritPriority);
    refreshHardware();
    connect(&watchTimer, &QTimer::timeout, this, &RunController::watchLink);
    watchTimer.start(ReconnectSchedule::kWatchIntervalMs);
    searchTimer.setSingleShot(true);
    connect(&searchTimer, &QTimer::timeout, this, &RunController::refreshHardware);
}

// The value is stored here as well as given to the engine, because onTestProgress stamps the
// results of a finished run with it.
void RunController::setBlockStateIgnoreTime(double seconds)
{
    engineConfig.blockStateIgnoreTime = seconds;
    if (engine)
        engine->configure(engineConfig);
}

// The timers stop first so that no new check or search is queued. The run is stopped before
// quit(), and wait() returns only when the thread has ended. A second call, such as the
// destructor's after an explicit one, finds no running thread and returns.
void RunController::shutDown()
{
    watchTimer.stop();
    searchTimer.stop();
    if (!engineThread.isRunning())
        return;
    if (engine)
        engine->stopAndWait();
    engineThread.quit();
    engineThread.wait();
}

// Queued, so the search runs in the engine's thread and the caller does not wait for it.
void RunController::refreshHardware()
{
    if (engine)
        QMetaObject::invokeMethod(engine.data(), "refreshHardware", Qt::QueuedConnection);
}

// mRunning is tested besides the engine's own state because it stays true until the final progress
// report has been handled here, which can be later than the engine's return to idle.
void RunController::watchLink()
{
    if (engine && !mRunning && engine->runState() == Engine::RunState::Idle && engine->masterAvailable())
        QMetaObject::invokeMethod(engine.data(), "checkLink", Qt::QueuedConnection);
}

// The timer fires once, so each search that fails has to come back here for the next. With a pause
// of 5000 ms at 12:00:00 the status text is given 12:00:05 as the time of the next search.
void RunController::scheduleSearch(const QString& lastSearch)
{
    const int pause = reconnect.nextRetryMs();
    searchTimer.start(pause);
    emit statusTextChanged(HardwareReport::linkLostText(mLostCrate, lastSearch, QTime::currentTime().addMSecs(pause)));
}

// Run is disabled only when the engine is idle; during a run its state is left to the end of that
// run. The empty text passed on means that no search has been made since the loss.
void RunController::onLinkLost(const QString& crateSerial)
{
    mLostCrate = crateSerial;
    mCrateSerial.clear();
    mMasterSerial.clear();
    mSlaveSerial.clear();
    if (!isEngineRunning())
        setRunEnabled(false);
    reconnect.found();
    scheduleSearch(QString());
}

bool RunController::isEngineRunning() const
{
    return engine && engine->isRunning();
}

// A COMTRADE test passes even with no steps; a project without tests does not.
bool RunController::firstTestPlayable(const Project& openProject)
{
    if (openProject.tests.empty())
        return false;
    const Test& first = openProject.tests.front();
    return first.stepCount() > 0 || first.type() == TestType::Comtrade;
}

RunController::Start RunController::startFor(const Test* active) const
{
    if (!active || active->type() == TestType::None)
        return Start::Nothing;
    // Nothing can be played without a master module: no question, no run state.
    if (!engine || !engine->masterAvailable())
        return Start::Nothing;
    return active->hasAnyResult() ? Start::Overwriting : Start::Go;
}

void RunController::setRunEnabled(bool enabled)
{
    mRunEnabled = enabled;
    emit runEnabledChanged(enabled);
}

void RunController::setStopEnabled(bool enabled)
{
    mStopEnabled = enabled;
    emit stopEnabledChanged(enabled);
}

// The outcome is begun and the run state entered before the engine starts, so everything is in
// place for its first report. If nothing starts, both are undone here, since no final progress
// report will come to do it. The error box is for a missing master module only.
void RunController::start()
{
    mRunTest = project->activeTestIndex;
    mRunStart = QDateTime::currentDateTime();
    outcome.begin(*project, mRunTest);
    enterRunState();
    if (!engine || !engine->startTest()) {
        outcome.end(*project);
        leaveRunState();
        // Said plainly, rather than a Run that does nothing.
        if (engine && !engine->masterAvailable() && !engine->isRunning()) {
            const RunFailure missing = RunFailure::noCrate();
            emit testError(missing.message, missing.details);
        }
    }
}

// Stop is disabled at once and the outcome told before the engine, but mRunning stays true until
// the last progress report arrives.
void RunController::requestStop()
{
    setStopEnabled(false);
    outcome.stopRequested();
    if (engine)
        engine->requestStop();
}

void RunController::enterRunState()
{
    mRunning = true;
    setRunEnabled(false);
    emit runStateChanged(true);
}

void RunController::leaveRunState()
{
    mRunning = false;
    setRunEnabled(true);
    setStopEnabled(false);
    emit runStateChanged(false);
}

void RunController::projectReplaced()
{
    // The hardware report may have come while another project was open.
    if (engine && engine->masterAvailable() && !engine->isRunning())
        setRunEnabled(firstTestPlayable(*project));
}

void RunController::signalAdded()
{
    if (engine && engine->masterAvailable())
        setRunEnabled(true);
}

// The serials are stored in every case, even during a run, when the status text and Run are left
// alone. The checks go from no crate to no master to a usable crate, and a missing slave still
// allows a run.
void RunController::onReadyCrate(const QString& crateSerial, const Engine::Slot& master, const Engine::Slot& slave)
{
    mCrateSerial = crateSerial;
    mMasterSerial = master.serial;
    mSlaveSerial = slave.serial;
    HardwareReport report;
    report.crateSerial = crateSerial;
    report.masterSerial = master.serial;
    report.slaveSerial = slave.serial;
    // While the lost crate is searched for, a search that finds no master says so in the lost
    // link's status (onHardwareReport).
    if (reconnect.retrying() && master.serial.isEmpty())
        return;
    if (crateSerial.isEmpty()) {
        report.outcome = HardwareReport::Outcome::NoCrate;
        emit statusTextChanged(report.statusText());
        return;
    }
    if (isEngineRunning())
        return;
    if (master.serial.isEmpty()) {
        // Without a master module nothing can be played; a Run left enabled by an earlier report
        // would start nothing.
        setRunEnabled(false);
        report.outcome = HardwareReport::Outcome::NoModules;
        emit statusTextChanged(report.statusText());
        return;
    }
    setRunEnabled(firstTestPlayable(*project));
    report.outcome = slave.serial.isEmpty() ? HardwareReport::Outcome::MasterOnly
                                            : HardwareReport::Outcome::MasterAndSlave;
    emit statusTextChanged(report.statusText());
}

// While a lost crate is searched for, each report either ends the search or schedules the next
// one. A found master ends it without a status text, as onReadyCrate writes that. Otherwise the
// report's text becomes part of the lost link's status.
void RunController::onHardwareReport(const HardwareReport& report)
{
    if (reconnect.retrying()) {
        if (report.masterFound()) {
            reconnect.found();
            searchTimer.stop();
            mLostCrate.clear();
            return;
        }
        if (!isEngineRunning())
            setRunEnabled(false);
        scheduleSearch(report.statusText());
        return;
    }
    if (report.describedBySlots())
        return;
    // No usable modules were found, whatever crate was tried.
    mCrateSerial.clear();
    mMasterSerial.clear();
    mSlaveSerial.clear();
    if (!isEngineRunning())
        setRunEnabled(false);
    emit statusTextChanged(report.statusText());
}

void RunController::onStepRecorded(const StepRecords& records)
{
    if (storeStepRecords(*project, records))
        emit stepStored(records.testIndex, records.stepIndex);
}

void RunController::onTestStarted()
{
    setStopEnabled(true);
    emit testStarted();
}

// Index 0 or above is a step being played; a negative one ends the run. Reports for steps 0, 0, 1
// emit stepPlaying twice, for 0 and for 1. At the end the order matters: the outcome is settled
// first, the results are stamped before resultsKept, and runFinished comes after the run state is
// left. mRunTest is cleared last because those signals carry it.
void RunController::onTestProgress(int activeStepIndex, int percentageComplete)
{
    bool played = false;
    if (activeStepIndex >= 0)
        outcome.stepStarted(activeStepIndex);
    else
        played = outcome.end(*project);
    emit testProgress(activeStepIndex, percentageComplete);
    if (activeStepIndex >= 0) {
        if (activeStepIndex != mPlayingStep) {
            mPlayingStep = activeStepIndex;
            emit stepPlaying(activeStepIndex);
        }
        return;
    }
    mPlayingStep = -1;
    // Guards the index into the tests, which is -1 when no run is noted.
    const bool known = mRunTest >= 0 && mRunTest < static_cast<int>(project->tests.size());
    emit runTimeChanged(QString());
    if (played && known) {
        // The run's results, and the mark of a step an error cut short before any record, hold
        // on what the test and the settings are now.
        project->tests[static_cast<size_t>(mRunTest)].stampAllResults(project->settings, resultContextReadWith(engineConfig.blockStateIgnoreTime));
        emit resultsKept(mRunTest);
    }
    leaveRunState();
    // A run that played nothing has nothing to record.
    if (known && played)
        emit runFinished(mRunTest, mRunStart);
    mRunTest = -1;
}

void RunController::onTestTime(qint64 playedMs, qint64 totalMs, bool totalIsLimit)
{
    emit runTimeChanged(RunProgressText::of(playedMs, totalMs, totalIsLimit));
}

void RunController::onRecordingCheck(int percent)
{
    emit runTimeChanged(RunProgressText::ofCheck(percent));
}

// Only marks the run as failed and passes the message on. The run state is left later, by the
// progress report with a negative index.
void RunController::onTestError(const QString& errorMessage, const QString& details)
{
    outcome.failed();
    emit testError(errorMessage, details);
}
