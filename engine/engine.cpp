#include "engine/engine.h"

#include "engine/comtradeconditioning.h"
#include "engine/blockcontact.h"
#include "engine/enginetransmitter.h"
#include "engine/moduleuse.h"
#include "hardware/errortext.h"
#include "hardware/modulelimits.h"
#include "hardware/signalassignment.h"
#include "synth/dacblockmaker.h"
#include "synth/manualsignal.h"
#include "synth/searchsignal.h"
#include "synth/timesignal.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QPointer>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int kRetryPauseMs = 250;
constexpr double kRequestedRate = 48000.0;
constexpr int kReceiveTimeoutMs = 3000;
// How long a short answer's cause is given to show: a server going away closes its connections
// within this, while a server that is still there answers a silent module with nothing.
constexpr int kLinkLossGraceMs = 500;
constexpr unsigned long kLinkLossPollMs = 20;

QString serialText(const char (&serial)[VMK_SERIAL_SIZE])
{
    // strnlen stops at the array's end, so a serial that fills the array without a terminating
    // zero is still read correctly.
    return QString::fromLatin1(serial, static_cast<int>(strnlen(serial, VMK_SERIAL_SIZE)));
}

void enableChannel(VMK70_Config& config, int channel, uint8_t output)
{
    VMK70_ChannelConfig& record = config.channel[channel];
    // Clearing the record first means that no setting of an earlier configuration survives in the
    // fields not set here.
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

// The connection to the crate server is gone, rather than the module late or refusing.
bool isLinkLost(int code)
{
    return code == VMK70_E_IO || code == VMK70_E_NOT_OPEN || code == VMK70_E_CONNECT;
}

// A short answer may be the server's last before it went away, or that of a module that fell
// silent. A server in the middle of closing still answers for a moment, with what words it had,
// with nothing or with a stopped module's refusal, so the input is asked again until the link
// shows broken or the grace runs out (a stalled module then stays a stall).
int codeAfterAShortAnswer(VMK70_Handle& master, uint32_t* word)
{
    QElapsedTimer waited;
    waited.start();
    int code = 0;
    for (;;) {
        const qint64 left = kLinkLossGraceMs - waited.elapsed();
        if (left <= 0)
            return code;
        code = VMK70_RecvInStreamData(&master, word, nullptr, 1, int(left));
        if (isLinkLost(code))
            return code;
        QThread::msleep(kLinkLossPollMs);
    }
}

} // namespace

Engine::Engine(Project* project, const EngineConfig& config) : QObject(nullptr), mProject(project), mConfig(config)
{
    qRegisterMetaType<Engine::Slot>();
    qRegisterMetaType<Engine::RunState>();
    qRegisterMetaType<HardwareReport>();
    qRegisterMetaType<StepRecords>();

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
    // The thread's finish may already have deleted the transmitter through deleteLater. The guard
    // then reads null and the delete below does nothing; otherwise the object is deleted here,
    // once its thread has ended.
    QPointer<EngineTransmitter> guard(transmitter);
    mTransmitterThread.quit();
    mTransmitterThread.wait();
    delete guard.data();
}

void Engine::configure(const EngineConfig& config)
{
    std::lock_guard<std::mutex> lock(mStateLock);
    mConfig = config;
}

bool Engine::isRunState(RunState state)
{
    return state == RunState::Queued || state == RunState::Configuring || state == RunState::Playing
           || state == RunState::Stopping;
}

Engine::RunState Engine::runState() const
{
    std::lock_guard<std::mutex> lock(mStateLock);
    return mState;
}

bool Engine::isRunning() const
{
    return isRunState(runState());
}

bool Engine::stopAsked() const
{
    return runState() == RunState::Stopping;
}

void Engine::setState(RunState to, std::unique_lock<std::mutex>& lock)
{
    Q_ASSERT(lock.owns_lock());
    if (mState == to)
        return;
    mState = to;
    mStateChanged.notify_all();
    emit runStateChanged(to);
}

bool Engine::changeState(std::initializer_list<RunState> from, RunState to)
{
    std::unique_lock<std::mutex> lock(mStateLock);
    if (std::find(from.begin(), from.end(), mState) == from.end())
        return false;
    setState(to, lock);
    return true;
}

void Engine::requestStop()
{
    changeState({RunState::Queued, RunState::Configuring, RunState::Playing}, RunState::Stopping);
}

void Engine::stopAndWait()
{
    requestStop();
    std::unique_lock<std::mutex> lock(mStateLock);
    mStateChanged.wait(lock, [this] { return !isRunState(mState); });
}

// --- discovery ---

void Engine::refreshHardware()
{
    {
        std::unique_lock<std::mutex> lock(mStateLock);
        mServerHost = mConfig.serverHost;
        mServerPort = mConfig.serverPort;
        // A run asked for before the search began waits for it and keeps its state.
        if (mState == RunState::Idle)
            setState(RunState::Searching, lock);
    }
    HardwareReport report;
    // Nothing thrown may leave the engine's thread: the toolkit would end the program for it.
    try {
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
        mSlaveAbsence = ModuleUse::SlaveAbsence();
        report.outcome = searchCrates();
    } catch (...) {
        qCritical("Hardware discovery failed: %s", qUtf8Printable(RunFailure::thrown().details));
        mMasterAvailable = false;
        mAllChannelsAvailable = false;
        report.outcome = HardwareReport::Outcome::CrateListUnreadable;
    }
    report.crateSerial = crateSerial;
    report.masterSerial = slotMaster.serial;
    report.slaveSerial = slotSlave.serial;
    changeState({RunState::Searching}, RunState::Idle);
    if (report.describedBySlots())
        emit readyCrate(crateSerial, slotMaster, slotSlave);
    emit hardwareReport(report);
}

void Engine::checkLink()
{
    if (runState() != RunState::Idle || !mMasterAvailable)
        return;
    // Stop answers at once on a module that plays nothing, and changes nothing there.
    bool answered = VMK70_Stop(&mMasterHandle, 0) == VMK70_OK;
    if (answered && mAllChannelsAvailable)
        answered = VMK70_Stop(&mSlaveHandle, 0) == VMK70_OK;
    if (answered)
        return;
    qWarning("%s", qUtf8Printable(QStringLiteral("The modules of crate %1 no longer answer").arg(crateSerial)));
    // A run asked for meanwhile waits behind this call and finds no master.
    mMasterAvailable = false;
    mAllChannelsAvailable = false;
    VMK70_Close(&mMasterHandle);
    VMK70_Close(&mSlaveHandle);
    emit linkLost(crateSerial);
}

HardwareReport::Outcome Engine::searchCrates()
{
    using Outcome = HardwareReport::Outcome;
    if (VMK_IsOpened(&mServiceHandle) != 0)
        VMK_OpenSvcControl(&mServiceHandle, mServerHost.constData(), mServerPort);
    if (VMK_IsOpened(&mServiceHandle) != 0)
        return Outcome::ServerUnreachable;

    char serials[VMK_MAX_CRATES][VMK_SERIAL_SIZE];
    std::memset(serials, 0, sizeof serials);
    if (VMK_GetCrates(&mServiceHandle, serials) < 0) {
        // The server went away since the service connection was made, or closed it after a long
        // silence: one new connection is tried before the next refresh is left to try again.
        VMK_Close(&mServiceHandle);
        if (VMK_OpenSvcControl(&mServiceHandle, mServerHost.constData(), mServerPort) != 0) {
            VMK_Close(&mServiceHandle);
            return Outcome::ServerUnreachable;
        }
        if (VMK_GetCrates(&mServiceHandle, serials) < 0) {
            VMK_Close(&mServiceHandle);
            return Outcome::CrateListUnreadable;
        }
    }

    // What became of the last crate tried, when none has a master.
    Outcome last = Outcome::NoCrate;
    for (const auto& entry : serials) {
        const QString serial = serialText(entry);
        if (serial.isEmpty())
            continue;
        const QByteArray serialBytes = serial.toLatin1();
        VMK_Handle crate;
        VMK_Init(&crate);
        crateSerial = serial;
        if (VMK_OpenCrate(&crate, mServerHost.constData(), mServerPort, 0, serialBytes.constData()) != 0) {
            last = Outcome::CrateRefused;
            continue;
        }
        last = Outcome::NoModules;
        mSlaveAbsence = ModuleUse::SlaveAbsence();

        uint16_t types[VMK_MAX_SLOTS] = {};
        VMK_GetCrateModules(&crate, types);
        for (int slot = 1; slot <= VMK_MAX_SLOTS; ++slot) {
            if (types[slot - 1] != VMK_MODULE_VMK70)
                continue;
            if (!mMasterAvailable) {
                last = Outcome::ModulesUnusable;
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
            return mAllChannelsAvailable ? Outcome::MasterAndSlave : Outcome::MasterOnly;
    }
    return last;
}

bool Engine::openModule(VMK_Handle& crate, VMK70_Handle& handle, int slot)
{
    const QByteArray serial = crateSerial.toLatin1();
    VMK70_Init(&handle);
    if (VMK70_Open(&handle, mServerHost.constData(), mServerPort, serial.constData(), slot) != 0) {
        VMK_ResetModule(&crate, 0, serial.constData(), slot, 0);
        QThread::msleep(kRetryPauseMs);
        VMK70_Init(&handle);
        if (VMK70_Open(&handle, mServerHost.constData(), mServerPort, serial.constData(), slot) != 0) {
            noteRefused(slot, -1);
            return false;
        }
    }
    if (handle.version < ModuleLimits::kMinimumVersion) {
        noteRefused(slot, handle.version);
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
    // These output choices hold until a run: configureForRun() sets the output of the channels in
    // kSignalAssignments anew from the project's settings.
    for (int channel = 3; channel <= 6; ++channel)
        enableChannel(config, channel, VMK70_OUTPUT_DIV10);
    fillCommonConfig(config);
    config.role = VMK70_ROLE_MASTER;
    config.diMode = 2;
    config.diSource = 1;
    // Both rates have to be in the configuration before VMK70_Configure() hands it to the module.
    // The slave has no such call, since input is read from the master alone.
    VMK70_FillDIAcqFreq(&config, kRequestedRate, nullptr);
    VMK70_Configure(&mMasterHandle);
}

void Engine::configureSlave()
{
    VMK70_Config& config = mSlaveHandle.config;
    config = VMK70_Config{};
    // The three channels start at 0 on a module with up to 4 outputs and at 3 on a larger one, so
    // 8 outputs give channels 3 to 5. The lookup by slaveChannelCount() in configureForRun() has
    // to agree with this.
    const int first = mSlaveHandle.dacChannels <= 4 ? 0 : 3;
    for (int channel = first; channel < first + 3; ++channel)
        enableChannel(config, channel, VMK70_OUTPUT_DIV10);
    fillCommonConfig(config);
    config.role = VMK70_ROLE_SLAVE;
    VMK70_Configure(&mSlaveHandle);
}

void Engine::noteRefused(int slot, int version)
{
    if (mSlaveAbsence.refusedSlot == 0)
        mSlaveAbsence = ModuleUse::SlaveAbsence{slot, version};
}

int Engine::slaveChannelCount() const
{
    return mSlaveHandle.dacChannels;
}

// --- a run ---

bool Engine::startTest()
{
    {
        std::unique_lock<std::mutex> lock(mStateLock);
        if (isRunState(mState))
            return false;
        // A search clears the modules before it finds them again; a run asked for meanwhile
        // waits for it in the engine thread's queue.
        if (mState != RunState::Searching && !mMasterAvailable)
            return false;
        const Test* test = mProject->activeTest();
        mRequest = RunRequest{test ? *test : Test(), mProject->settings, test ? mProject->activeTestIndex : -1,
                              mConfig.blockStateIgnoreTime};
        setState(RunState::Queued, lock);
    }
    QMetaObject::invokeMethod(this, "stepper", Qt::QueuedConnection);
    return true;
}

RunResult Engine::configureForRun(const ProjectSettings& settings)
{
    for (const SignalAssignment& assignment : kSignalAssignments) {
        const uint8_t output = settings.outDiv(assignment.signal) ? VMK70_OUTPUT_DIV10 : VMK70_OUTPUT_DIRECT;
        if (assignment.module == Module::Master)
            mMasterHandle.config.channel[assignment.masterChannel].output = output;
        else if (mAllChannelsAvailable)
            mSlaveHandle.config.channel[assignment.dacChannel(slaveChannelCount())].output = output;
    }
    RunResult failure = configureModule(mMasterHandle, "master", true);
    if (!failure && mAllChannelsAvailable)
        failure = configureModule(mSlaveHandle, "slave", false);
    return failure;
}

RunResult Engine::configureModule(VMK70_Handle& handle, const char* role, bool withInput)
{
    const int result = VMK70_Configure(&handle);
    if (result != 0)
        return RunFailure::configuration(role, result);
    if (const std::optional<QString> problem = ModuleLimits::runProblem(handle, kRequestedRate, withInput))
        return RunFailure::configuration(role, *problem);
    return std::nullopt;
}

void Engine::stepper()
{
    RunRequest run;
    {
        std::unique_lock<std::mutex> lock(mStateLock);
        run = std::move(mRequest);
        mRequest = RunRequest();
        // A run stopped while it waited still checks what it would have played, and plays nothing.
        if (mState == RunState::Queued)
            setState(RunState::Configuring, lock);
    }
    emit testStarted();
    RunResult failure;
    // Nothing thrown may leave the engine's thread: the toolkit would end the program for it.
    try {
        failure = play(run);
    } catch (...) {
        failure = RunFailure::thrown();
        transmitter->stop();
    }
    if (failure) {
        qCritical("%s", qUtf8Printable(failure->fullText()));
        emit testError(failure->message, failure->details);
    }
    {
        std::unique_lock<std::mutex> lock(mStateLock);
        setState(RunState::Idle, lock);
    }
    emit testProgress(-1, 0);
}

RunResult Engine::play(const RunRequest& run)
{
    if (!mMasterAvailable)
        return RunFailure::noCrate();
    if (RunResult failure = configureForRun(run.settings))
        return failure;
    // Without the slave the run would play the master's outputs alone.
    if (!mAllChannelsAvailable) {
        const QString missing = ModuleUse::missingSlave(run.test, mSlaveAbsence);
        if (!missing.isEmpty())
            return RunFailure::missingModule(missing);
    }
    std::unique_ptr<SignalSource> source;
    if (RunResult failure = prepare(run, source))
        return failure;
    // A stop during the recording's check leaves nothing to play.
    if (!source)
        return std::nullopt;
    if (source->entries().empty())
        return RunFailure::start(mAllChannelsAvailable);
    // A stop asked for while the run waited in the queue plays nothing.
    if (!changeState({RunState::Configuring}, RunState::Playing))
        return std::nullopt;

    DacBlockMaker maker(*source, mMasterHandle, mSlaveHandle);
    RunResult failure = transmitter->start(&maker, mAllChannelsAvailable);
    if (!failure)
        failure = capture(run, *source, maker);
    transmitter->stop();
    // A send that failed while the modules were being stopped, or that the capture did not
    // wait for, still ends the run with its message.
    RunResult sendFailure = transmitter->takeSendFailure();
    return failure ? failure : sendFailure;
}

RunResult Engine::prepare(const RunRequest& run, std::unique_ptr<SignalSource>& source)
{
    const ModuleLayout modules = ModuleLayout::of(mMasterHandle, mSlaveHandle, mAllChannelsAvailable);
    std::optional<SynthError> failure;
    if (run.test.type() == TestType::Manual) {
        auto manual = std::make_unique<ManualSignal>(run.test, run.settings, modules);
        failure = manual->prepare();
        source = std::move(manual);
        // A note for developers, not an error: info is the lowest level the log handler writes.
        if (!failure)
            qInfo("%s", qUtf8Printable(QStringLiteral("About to transmitter->start. mAllChannelsAvailable: %1")
                                               .arg(mAllChannelsAvailable ? QStringLiteral("true")
                                                                          : QStringLiteral("false"))));
    } else if (const PickupSearch* search = run.test.search()) {
        auto searching = std::make_unique<SearchSignal>(*search, run.settings, modules);
        failure = searching->prepare();
        source = std::move(searching);
    } else if (const TimeCharacteristic* timed = run.test.timeCharacteristic()) {
        auto points = std::make_unique<TimeSignal>(*timed, run.settings, modules);
        failure = points->prepare();
        source = std::move(points);
    } else if (run.test.type() == TestType::Comtrade) {
        auto recording = std::make_unique<ComtradeSignalSource>(*run.test.comtrade(), run.settings, modules);
        // The check goes through the whole recording before it plays: its progress is shown, and
        // the run's stop ends it.
        int shown = -1;
        RunResult refused = recording->prepare([this, &shown](qint64 done, qint64 total) {
            const int percent = total > 0 ? int(done * 100 / total) : 100;
            if (percent != shown) {
                shown = percent;
                emit recordingCheckProgress(percent);
            }
            return runState() != RunState::Stopping;
        });
        if (refused)
            return refused;
        if (recording->stopped())
            return std::nullopt;
        source = std::move(recording);
    } else {
        return RunFailure::start(mAllChannelsAvailable);
    }
    if (failure) {
        source.reset();
        return RunFailure::signal(*failure);
    }
    return std::nullopt;
}

RunResult Engine::capture(const RunRequest& run, const SignalSource& source, DacBlockMaker& maker)
{
    const std::vector<SignalSource::Entry>& entries = source.entries();
    const double outputRate = mMasterHandle.outFreq;
    const double inputRate = mMasterHandle.diFreq;
    // Input sample n goes with the output sample playing at its instant; each entry's input
    // ends where its output does. An entry cut short on the contact moves the ends after it.
    std::vector<qint64> ends(entries.size());
    qint64 totalWords = 0;
    const auto findEnds = [&](std::size_t from) {
        for (std::size_t e = from; e < entries.size(); ++e)
            ends[e] = std::llround(double(maker.entryStart(e + 1)) * inputRate / outputRate);
        totalWords = (ends.back() + VMK70_DI_SAMPLES_PER_WORD - 1) / VMK70_DI_SAMPLES_PER_WORD;
    };
    findEnds(0);
    // One block's worth of input per read, a short one while an entry may end on the contact.
    const auto wordsFor = [&](int samples) {
        return std::max(1, int(std::ceil(samples * mMasterHandle.inWordRate / outputRate)));
    };
    const int blockChunk = wordsFor(kBlockSamples);
    const int contactChunk = wordsFor(kContactBlockSamples);
    std::vector<uint32_t> words(static_cast<size_t>(blockChunk));
    const double ignoreTime = run.blockStateIgnoreTime;

    std::size_t k = 0;
    qint64 taken = 0; // input samples handed to the detectors: they have certainly played
    std::optional<BlockContactDetector> detector;
    bool cutAsked = false;
    // The playback as the window was last told it.
    int shownStep = -1;
    int shownPercent = -1;
    qint64 shownMs = -1;
    qint64 shownTenth = -1;
    qint64 shownTotalMs = -1;
    bool shownLimit = false;
    const auto reportPlayback = [&]() {
        const qint64 total = ends.back();
        const int step = entries[std::min(k, entries.size() - 1)].stepIndex;
        const int percent = total > 0 ? int(taken * 100 / total) : 100;
        if (step != shownStep || percent != shownPercent) {
            shownStep = step;
            shownPercent = percent;
            emit testProgress(step, percent);
        }
        // A step still to end that may end on the contact makes the length an upper bound; the
        // step playing stops being one once its end has been set.
        bool limit = false;
        for (std::size_t e = k; e < entries.size(); ++e)
            limit = limit || (entries[e].endsOnContact && !(e == k && cutAsked));
        const qint64 playedMs = qint64(double(taken) * 1000.0 / inputRate);
        const qint64 totalMs = qint64(double(total) * 1000.0 / inputRate);
        if (playedMs / 100 != shownTenth || totalMs != shownTotalMs || limit != shownLimit
            || (taken == total && playedMs != shownMs)) {
            shownMs = playedMs;
            shownTenth = playedMs / 100;
            shownTotalMs = totalMs;
            shownLimit = limit;
            emit testTime(playedMs, totalMs, limit);
        }
    };
    const auto beginEntry = [&]() {
        detector.emplace(inputRate, ignoreTime);
        cutAsked = false;
        reportPlayback();
    };
    const auto recordEntry = [&](bool stopped) {
        emit stepRecorded(StepRecords{run.testIndex, entries[k].stepIndex, detector->records(),
                                      double(detector->samples()) / inputRate, stopped});
    };
    // Once the expected change has been seen, the entry ends after the delay, or as soon after
    // as what was sent of it has played; the source may then decide what follows.
    const auto endOnContact = [&]() {
        const SignalSource::Entry& entry = entries[k];
        const qint64 change = detector->firstChangeTo(entry.contactState);
        if (cutAsked || !entry.endsOnContact || change < 0)
            return;
        cutAsked = true;
        maker.endEntryAt(k, std::llround(double(change) * outputRate / inputRate) + entry.delaySamples);
        // A source that decides as it plays may put other entries after this one now.
        if (maker.contactChanged(k))
            ends.resize(entries.size());
        findEnds(k);
        // What was read has played: the end cannot lie before it, whatever the rates round to.
        ends[k] = std::max(ends[k], taken);
    };

    beginEntry();
    qint64 wordsRead = 0;
    while (k < entries.size()) {
        if (stopAsked()) {
            // The step being played keeps what was read of it.
            if (detector->started())
                recordEntry(true);
            break;
        }
        const int chunk = entries[k].madeShort() ? contactChunk : blockChunk;
        const int count = int(std::min<qint64>(chunk, totalWords - wordsRead));
        const int received = VMK70_RecvInStreamData(&mMasterHandle, words.data(), nullptr, count, kReceiveTimeoutMs);
        if (received != count) {
            RunResult sendFailure = transmitter->takeSendFailure();
            if (sendFailure)
                return sendFailure;
            const int code = received < 0 ? received : codeAfterAShortAnswer(mMasterHandle, words.data());
            return isLinkLost(code) ? RunFailure::linkLost(code) : RunFailure::inputNotReady();
        }
        wordsRead += count;
        // A word arrives once its last sample has played: this much has certainly played.
        const qint64 played = qint64(double(wordsRead * VMK70_DI_SAMPLES_PER_WORD) * outputRate / inputRate);
        transmitter->notePlayed(played);
        if (RunResult sendFailure = transmitter->takeSendFailure())
            return sendFailure;
        // A recording that no longer reads as it was checked plays silence from there: the run
        // ends with the reason rather than pass as played.
        const QString playFailure = source.playFailure();
        if (!playFailure.isEmpty())
            return RunFailure::signal(SynthError{SynthError::Kind::Runtime, playFailure});
        // The modules played what was never sent.
        if (transmitter->samplesSent() < maker.totalSamples() && played > transmitter->samplesSent())
            return RunFailure::notEnoughPerformance();

        for (int w = 0; w < count && k < entries.size(); ++w) {
            const uint32_t word = words[size_t(w)];
            int left = VMK70_DI_SAMPLES_PER_WORD;
            while (left > 0 && k < entries.size()) {
                const int take = int(std::min<qint64>(left, ends[k] - taken));
                if (take > 0) {
                    detector->feed((word >> (left - take)) & ((1u << take) - 1u), take);
                    taken += take;
                    left -= take;
                    endOnContact();
                }
                if (taken == ends[k]) {
                    recordEntry(false);
                    if (++k < entries.size())
                        beginEntry();
                }
            }
        }
        reportPlayback();
    }
    return std::nullopt;
}
