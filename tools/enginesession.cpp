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
    connect(&mThread, &QThread::finished, mEngine, &QObject::deleteLater);
    connect(mEngine, &Engine::readyCrate, this, &EngineSession::onReady, Qt::QueuedConnection);
    connect(mEngine, &Engine::testProgress, this, &EngineSession::onProgress, Qt::QueuedConnection);
    connect(mEngine, &Engine::testError, this, &EngineSession::onError, Qt::QueuedConnection);
    connect(mEngine, &Engine::stepRecorded, this, &EngineSession::onStepRecorded, Qt::QueuedConnection);
    mThread.start();
}

EngineSession::~EngineSession()
{
    mEngine->stopAndWait();
    mThread.quit();
    mThread.wait();
}

bool EngineSession::discover()
{
    QEventLoop loop;
    connect(this, &EngineSession::discoveryDone, &loop, &QEventLoop::quit);
    QMetaObject::invokeMethod(mEngine, "refreshHardware", Qt::QueuedConnection);
    // Discovery emits nothing when the server does not answer; a call queued behind it tells
    // when it has returned either way, and the queued answer has arrived before this one.
    QMetaObject::invokeMethod(mEngine, [this]() {
        QMetaObject::invokeMethod(this, &EngineSession::discoveryDone, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    loop.exec();
    return mAnswered;
}

bool EngineSession::run()
{
    QEventLoop loop;
    connect(this, &EngineSession::runDone, &loop, &QEventLoop::quit);
    mError.clear();
    // A queued run always ends with the end of the run, whatever goes wrong on the way.
    const bool queued = mEngine->startTest();
    if (queued)
        loop.exec();
    return queued;
}

void EngineSession::onReady(const QString& crateSerial, const Engine::Slot& master, const Engine::Slot& slave)
{
    mAnswered = true;
    mCrateSerial = crateSerial;
    mMaster = master;
    mSlave = slave;
}

void EngineSession::onProgress(int step, int percent)
{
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
