#include "engine/engine.h"

#include "comtrade/comtradeconditioning.h"
#include "engine/blockcontact.h"
#include "engine/enginetransmitter.h"
#include "hardware/errortext.h"
#include "hardware/modulelimits.h"
#include "hardware/signalassignment.h"
#include "synth/manualrun.h"

#include <QMetaObject>
#include <QPointer>
#include <QtDebug>

#include <cmath>
#include <cstring>
#include <exception>
#include <new>

namespace {

constexpr const char kServerAddress[] = "127.0.0.1";
constexpr int kServerPort = 11111;
constexpr int kRetryPauseMs = 250;
constexpr uint16_t kMinimumModuleVersion = 24;
constexpr double kRequestedRate = 48000.0;
constexpr int kReceiveTimeoutMs = 3000;

std::atomic<double> gBlockStateIgnoreTime{0.0};

QString serialText(const char (&serial)[VMK_SERIAL_SIZE])
{
    return QString::fromLatin1(serial, static_cast<int>(strnlen(serial, VMK_SERIAL_SIZE)));
}

void enableChannel(VMK70_Config& config, int channel, uint8_t output)
{
    VMK70_ChannelConfig& record = config.channel[channel];
    record = VMK70_ChannelConfig{};
    record.enabled = 1;
    record.output = output;
}

// Fills the parts of a configuration that master and slave share: the two flags and the rate.
void fillCommonConfig(VMK70_Config& config)
{
    config.outEnable = 1;
    config.syncEnable = 1;
    double obtained = 0.0;
    VMK70_FillOutFreq(&config, kRequestedRate, &obtained);
    qDebug() << "FillOUtFreq return" << obtained;
}

// What was thrown, for the run's error; called inside a catch block.
QString thrownText()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Not enough memory");
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unexpected failure");
    }
}

} // namespace

Engine::Engine(Project* project) : QObject(nullptr), mProject(project)
{
    qRegisterMetaType<Engine::Slot>();

    VMK_Init(&mServiceHandle);
    VMK70_Init(&mMasterHandle);
    VMK70_Init(&mSlaveHandle);

    transmitter = new EngineTransmitter(&mMasterHandle, &mSlaveHandle);
    transmitter->moveToThread(&mTransmitterThread);
    connect(&mTransmitterThread, &QThread::finished, transmitter, &QObject::deleteLater,
            Qt::QueuedConnection);
    mTransmitterThread.start(QThread::InheritPriority);
    mTransmitterThread.setPriority(QThread::TimeCriticalPriority);
}

Engine::~Engine()
{
    QPointer<EngineTransmitter> guard(transmitter);
    mTransmitterThread.quit();
    mTransmitterThread.wait();
    std::vector<StepBlocks>().swap(mStepBlocks);
    delete guard.data();
}

void Engine::setBlockStateIgnoreTime(double seconds)
{
    gBlockStateIgnoreTime = seconds;
}

double Engine::blockStateIgnoreTime()
{
    return gBlockStateIgnoreTime;
}

bool Engine::isRunning() const
{
    return mMasterAvailable && mTestRunning.available() > 0;
}

void Engine::requestStop()
{
    if (mMasterAvailable && mTestRunning.available() > 0 && mStopRequested.available() == 0)
        mStopRequested.release();
}

void Engine::stopAndWait()
{
    requestStop();
    while (mTestRunning.available() > 0)
        QThread::yieldCurrentThread();
}

// --- discovery ---

void Engine::refreshHardware()
{
    // Nothing thrown may leave the engine's thread: the toolkit would end the program for it.
    try {
        discover();
    } catch (...) {
        qCritical("Hardware discovery failed: %s", qUtf8Printable(thrownText()));
    }
}

void Engine::discover()
{
    if (VMK70_IsOpened(&mMasterHandle) == 0) {
        if (transmitter->isRunning())
            transmitter->stop();
        VMK70_Close(&mMasterHandle);
    }
    if (VMK70_IsOpened(&mSlaveHandle) == 0)
        VMK70_Close(&mSlaveHandle);

    mMasterAvailable = false;
    mAllChannelsAvailable = false;
    crateSerial.clear();
    slotMaster = Slot();
    slotSlave = Slot();

    if (VMK_IsOpened(&mServiceHandle) != 0)
        VMK_OpenSvcControl(&mServiceHandle, kServerAddress, kServerPort);
    if (VMK_IsOpened(&mServiceHandle) != 0)
        return;

    char serials[VMK_MAX_CRATES][VMK_SERIAL_SIZE];
    std::memset(serials, 0, sizeof serials);
    if (VMK_GetCrates(&mServiceHandle, serials) < 0) {
        // The server went away since the service connection was made, or closed it after a long
        // silence: one new connection is tried before the next refresh is left to try again.
        VMK_Close(&mServiceHandle);
        if (VMK_OpenSvcControl(&mServiceHandle, kServerAddress, kServerPort) != 0
            || VMK_GetCrates(&mServiceHandle, serials) < 0) {
            VMK_Close(&mServiceHandle);
            return;
        }
    }

    for (const auto& entry : serials) {
        const QString serial = serialText(entry);
        if (serial.isEmpty())
            continue;
        const QByteArray serialBytes = serial.toLatin1();
        VMK_Handle crate;
        VMK_Init(&crate);
        crateSerial = serial;
        if (VMK_OpenCrate(&crate, kServerAddress, kServerPort, 0, serialBytes.constData()) != 0)
            continue;

        uint16_t types[VMK_MAX_SLOTS] = {};
        VMK_GetCrateModules(&crate, types);
        for (int slot = 1; slot <= VMK_MAX_SLOTS; ++slot) {
            if (types[slot - 1] != VMK_MODULE_VMK70)
                continue;
            if (!mMasterAvailable) {
                if (!openModule(crate, mMasterHandle, slot))
                    continue;
                configureMaster();
                slotMaster = Slot{slot, QString::fromUtf8(mMasterHandle.name),
                                  QString::fromUtf8(mMasterHandle.serial)};
                mMasterAvailable = true;
            } else if (!mAllChannelsAvailable) {
                if (!openModule(crate, mSlaveHandle, slot))
                    continue;
                configureSlave();
                slotSlave = Slot{slot, QString::fromUtf8(mSlaveHandle.name),
                                 QString::fromUtf8(mSlaveHandle.serial)};
                mAllChannelsAvailable = true;
            } else {
                break;
            }
        }
        VMK_Close(&crate);
        if (mMasterAvailable)
            break;
    }

    emit readyCrate(crateSerial, slotMaster, slotSlave);
}

bool Engine::openModule(VMK_Handle& crate, VMK70_Handle& handle, int slot)
{
    const QByteArray serial = crateSerial.toLatin1();
    VMK70_Init(&handle);
    if (VMK70_Open(&handle, kServerAddress, kServerPort, serial.constData(), slot) != 0) {
        VMK_ResetModule(&crate, 0, serial.constData(), slot, 0);
        QThread::msleep(kRetryPauseMs);
        VMK70_Init(&handle);
        if (VMK70_Open(&handle, kServerAddress, kServerPort, serial.constData(), slot) != 0)
            return false;
    }
    if (handle.version < kMinimumModuleVersion) {
        VMK70_Close(&handle);
        return false;
    }
    return true;
}

void Engine::configureMaster()
{
    VMK70_Config& config = mMasterHandle.config;
    config = VMK70_Config{};
    for (int channel = 0; channel <= 2; ++channel)
        enableChannel(config, channel, VMK70_OUTPUT_DIRECT);
    for (int channel = 3; channel <= 6; ++channel)
        enableChannel(config, channel, VMK70_OUTPUT_DIV10);
    fillCommonConfig(config);
    config.role = VMK70_ROLE_MASTER;
    config.diMode = 2;
    config.diSource = 1;
    VMK70_FillDIAcqFreq(&config, kRequestedRate, nullptr);
    VMK70_Configure(&mMasterHandle);
}

void Engine::configureSlave()
{
    VMK70_Config& config = mSlaveHandle.config;
    config = VMK70_Config{};
    const int first = mSlaveHandle.dacChannels <= 4 ? 0 : 3;
    for (int channel = first; channel < first + 3; ++channel)
        enableChannel(config, channel, VMK70_OUTPUT_DIV10);
    fillCommonConfig(config);
    config.role = VMK70_ROLE_SLAVE;
    VMK70_Configure(&mSlaveHandle);
}

int Engine::slaveChannelCount() const
{
    return mSlaveHandle.dacChannels;
}

// --- a run ---

QString Engine::configureForRun()
{
    const ProjectSettings& settings = mProject->settings;
    for (const SignalAssignment& assignment : kSignalAssignments) {
        const uint8_t output = settings.outDiv(assignment.signal) ? VMK70_OUTPUT_DIV10 : VMK70_OUTPUT_DIRECT;
        if (assignment.module == Module::Master)
            mMasterHandle.config.channel[assignment.masterChannel].output = output;
        else if (mAllChannelsAvailable)
            mSlaveHandle.config.channel[assignment.dacChannel(slaveChannelCount())].output = output;
    }
    QString error = configureModule(mMasterHandle, "master", true);
    if (error.isEmpty() && mAllChannelsAvailable)
        error = configureModule(mSlaveHandle, "slave", false);
    return error;
}

QString Engine::configureModule(VMK70_Handle& handle, const char* role, bool withInput)
{
    const int result = VMK70_Configure(&handle);
    QString problem;
    if (result != 0)
        problem = errorText(CrateLibrary::Vmk70api, result);
    else
        problem = ModuleLimits::runProblem(handle, kRequestedRate, withInput);
    if (problem.isEmpty())
        return QString();
    return QStringLiteral("Configure error (Vmk70 module, %1): %2").arg(QLatin1String(role), problem);
}

bool Engine::startTest()
{
    if (!mMasterAvailable || mTestRunning.available() > 0)
        return false;
    const QString error = configureForRun();
    if (!error.isEmpty()) {
        qCritical("%s", qUtf8Printable(error));
        emit testError(error);
        emit testProgress(-1, 0);
        return false;
    }
    mStopRequested.tryAcquire(mStopRequested.available());
    QMetaObject::invokeMethod(this, "stepper", Qt::QueuedConnection);
    return true;
}

void Engine::stepper()
{
    mTestRunning.release();
    emit testStarted();
    QString error;
    // Nothing thrown may leave the engine's thread: the toolkit would end the program for it.
    try {
        error = runActiveTest();
    } catch (...) {
        error = thrownText();
        qCritical("%s", qUtf8Printable(error));
        transmitter->stop();
    }
    if (!error.isEmpty())
        emit testError(error);

    std::vector<StepBlocks>().swap(mStepBlocks);
    mTestRunning.acquire();
    emit testProgress(-1, 0);
}

QString Engine::runActiveTest()
{
    mStepBlocks.clear();
    transmitter->setWithSlave(mAllChannelsAvailable);

    Test* test = mProject->activeTest();
    QString error;
    if (test && test->type() == TestType::Manual)
        error = prepareManual(*test);
    else if (test && test->type() == TestType::Comtrade)
        error = prepareComtrade(*test);

    if (error.isEmpty()) {
        QString startError;
        if (!transmitter->start(&mStepBlocks, mAllChannelsAvailable, &startError)) {
            if (startError.isEmpty()) {
                error = mAllChannelsAvailable ? QStringLiteral("Невозможен синхронный запуск модулей")
                                              : QStringLiteral("Невозможно запустить модуль");
            } else {
                error = startError;
                transmitter->stop();
            }
        } else {
            error = capture(*test);
            transmitter->stop();
        }
    }
    return error;
}

QString Engine::prepareManual(Test& test)
{
    ManualRun run;
    run.beginManualRun();
    const quint16 count = test.stepCount();
    for (quint16 i = 0; i < count; ++i) {
        const ManualStep& step = *test.step(i);
        if (!step.used || step.timeout == 0.0f)
            continue;
        StepBlocksResult result = run.buildManualStep(step, i, mProject->settings, mAllChannelsAvailable,
                                                      slaveChannelCount(), *transmitter);
        if (!result.ok()) {
            qCritical("%s", qUtf8Printable(result.error().message));
            mStepBlocks.clear();
            return result.error().message;
        }
        // A step shorter than one block cannot be streamed; it is not played.
        if (result.blocks().blockCount <= 0)
            continue;
        result.blocks().stepIndex = i;
        mStepBlocks.push_back(std::move(result.blocks()));
    }
    qCritical("%s", qUtf8Printable(QStringLiteral("About to transmitter->start. mAllChannelsAvailable: %1")
                                       .arg(mAllChannelsAvailable ? QStringLiteral("true")
                                                                  : QStringLiteral("false"))));
    return QString();
}

QString Engine::prepareComtrade(Test& test)
{
    StepBlocksResult result = buildComtradeTest(*test.comtrade(), mProject->settings, mAllChannelsAvailable,
                                                slaveChannelCount(), *transmitter);
    if (!result.ok()) {
        qCritical("%s", qUtf8Printable(result.error().message));
        return result.error().message;
    }
    // A recording shorter than one block has nothing to stream: the start reports it.
    if (result.blocks().blockCount > 0) {
        result.blocks().stepIndex = 0;
        mStepBlocks.push_back(std::move(result.blocks()));
    }
    return QString();
}

QString Engine::capture(Test& test)
{
    const bool manual = test.type() == TestType::Manual;
    const int entries = static_cast<int>(mStepBlocks.size());
    const double inputRate = mMasterHandle.diFreq;
    std::vector<uint32_t> words;
    QString error;

    for (int k = 0; k < entries && error.isEmpty(); ++k) {
        if (mStopRequested.available() > 0)
            break;
        StepBlocks& entry = mStepBlocks[static_cast<size_t>(k)];
        if (manual) {
            const double share = (entry.stepIndex + 1) / static_cast<double>(test.stepCount());
            emit testProgress(entry.stepIndex, static_cast<int>(std::trunc(share * 100.0)));
        } else {
            emit testProgress(k, static_cast<int>(std::trunc((k + 1) / static_cast<double>(entries) * 100.0)));
        }

        words.resize(static_cast<size_t>(entry.inWords));
        entry.inBytes.reserve(entry.blockCount * entry.inWords * 3);
        for (int b = 0; b < entry.blockCount; ++b) {
            if (mStopRequested.available() > 0)
                break;
            QThread::msleep(static_cast<unsigned long>(entry.blockMs));
            error = transmitter->takeSendError();
            if (!error.isEmpty())
                break;
            const int received = VMK70_RecvInStreamData(&mMasterHandle, words.data(), nullptr,
                                                         entry.inWords, kReceiveTimeoutMs);
            if (received != entry.inWords) {
                error = QStringLiteral("Input data not ready");
                break;
            }
            for (uint32_t word : words) {
                entry.inBytes.append(static_cast<char>((word >> 16) & 0xFF));
                entry.inBytes.append(static_cast<char>((word >> 8) & 0xFF));
                entry.inBytes.append(static_cast<char>(word & 0xFF));
            }
        }

        const auto* bytes = reinterpret_cast<const uint8_t*>(entry.inBytes.constData());
        const auto size = static_cast<size_t>(entry.inBytes.size());
        if (manual) {
            if (ManualStep* step = test.step(static_cast<quint16>(entry.stepIndex)))
                detectBlockStates(bytes, size, inputRate, gBlockStateIgnoreTime, *step);
        } else if (ComtradeSignal* signal = test.comtrade()) {
            detectBlockStates(bytes, size, inputRate, gBlockStateIgnoreTime, *signal);
        }
    }
    if (!error.isEmpty())
        qCritical("%s", qUtf8Printable(error));
    return error;
}
