/*
 * Runs an Engine in a thread of its own and turns its queued signals into blocking calls. The
 * constructor moves the engine to that thread and connects its signals before the thread starts.
 * discover() and run() then spin a local event loop, during which the private slots run in the
 * session's own thread and fill the state that the accessors return. What they return therefore
 * belongs to the last blocking call that has come back.
 */
#include "tools/enginesession.h"

#include "app/identity.h"
#include "storage/workspace.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QSettings>

EngineConfig EngineSession::programConfig()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(Identity::kOrganizationName),
                             QString::fromLatin1(Identity::kApplicationName));
    EngineConfig config;
    config.blockStateIgnoreTime =
        settings.value(QLatin1String(Workspace::kBlockStateIgnoreTime), Workspace::kDefaultBlockStateIgnoreTime).toDouble();
    return config;
}

EngineSession::EngineSession(Project* project, const EngineConfig& config)
    : mProject(project), mEngine(new Engine(project, config))
{
    mEngine->moveToThread(&mThread);
    // Deferred deletions are still carried out while a thread ends, so the engine goes once its
    // event loop has stopped; that is why the destructor has no delete for it.
    connect(&mThread, &QThread::finished, mEngine, &QObject::deleteLater);
    // Queued delivery runs the slots in the session's thread, in the order the engine emitted the
    // signals; discover() relies on that order.
    connect(mEngine, &Engine::readyCrate, this, &EngineSession::onReady, Qt::QueuedConnection);
    connect(mEngine, &Engine::hardwareReport, this, &EngineSession::onReport, Qt::QueuedConnection);
    connect(mEngine, &Engine::testProgress, this, &EngineSession::onProgress, Qt::QueuedConnection);
    connect(mEngine, &Engine::recordingCheckProgress, this, &EngineSession::recordingCheck, Qt::QueuedConnection);
    connect(mEngine, &Engine::testError, this, &EngineSession::onError, Qt::QueuedConnection);
    connect(mEngine, &Engine::stepRecorded, this, &EngineSession::onStepRecorded, Qt::QueuedConnection);
    mThread.start();
}

EngineSession::~EngineSession()
{
    // The order matters: the engine stops its work, then the event loop ends, then wait() lets the
    // thread finish. Destroying mThread while it still runs would abort the program.
    mEngine->stopAndWait();
    mThread.quit();
    mThread.wait();
}

bool EngineSession::discover()
{
    QEventLoop loop;
    connect(this, &EngineSession::discoveryDone, &loop, &QEventLoop::quit);
    // Cleared so that this search is not judged by the report of an earlier one.
    mReport = HardwareReport();
    QMetaObject::invokeMethod(mEngine, "refreshHardware", Qt::QueuedConnection);
    // A call queued behind the search tells when it has returned, and the queued report has
    // arrived before this one.
    QMetaObject::invokeMethod(mEngine, [this]() {
        QMetaObject::invokeMethod(this, &EngineSession::discoveryDone, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    loop.exec();
    // A search that found no usable module still returns true; hardwareProblem() tells the reason.
    return mReport.outcome != HardwareReport::Outcome::ServerUnreachable;
}

QString EngineSession::hardwareProblem() const
{
    using Outcome = HardwareReport::Outcome;
    switch (mReport.outcome) {
    case Outcome::ServerUnreachable:
        return QStringLiteral("the crate server is unreachable");
    case Outcome::CrateListUnreadable:
        return QStringLiteral("the crate server did not give its list of crates");
    case Outcome::CrateRefused:
        return QStringLiteral("crate %1 refused to open").arg(mReport.crateSerial);
    case Outcome::ModulesUnusable:
        return QStringLiteral("crate %1: its VMK70 modules did not open or are too old").arg(mReport.crateSerial);
    case Outcome::NoCrate:
    case Outcome::NoModules:
        return QStringLiteral("no VMK70 module found");
    case Outcome::MasterOnly:
    case Outcome::MasterAndSlave:
        break;
    }
    return QString();
}

bool EngineSession::run()
{
    QEventLoop loop;
    connect(this, &EngineSession::runDone, &loop, &QEventLoop::quit);
    mError.clear();
    // A queued run always ends with the end of the run, whatever goes wrong on the way.
    const bool queued = mEngine->startTest();
    // The end of the run is queued to this thread, so even one reached before exec() waits there
    // and then quits the loop. Without a queued run nothing would end it.
    if (queued)
        loop.exec();
    return queued;
}

void EngineSession::onReady(const QString& crateSerial, const Engine::Slot& master, const Engine::Slot& slave)
{
    mCrateSerial = crateSerial;
    mMaster = master;
    mSlave = slave;
}

void EngineSession::onReport(const HardwareReport& report)
{
    mReport = report;
}

void EngineSession::onProgress(int step, int percent)
{
    // A negative step marks the end of the run and is not passed on as progress.
    if (step < 0) {
        emit runDone();
        return;
    }
    emit progress(step, percent);
}

void EngineSession::onError(QString message, QString details)
{
    mError = RunFailure::fullText(message, details);
}

void EngineSession::onStepRecorded(const StepRecords& records)
{
    storeStepRecords(*mProject, records);
}
