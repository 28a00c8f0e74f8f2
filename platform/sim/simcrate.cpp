/*
 * Plays the modules of one crate in step with the device under test. advance() first plays every
 * running module except the one that drives the device, keeping the slave's samples, and then
 * plays the driving module sample by sample: its codes and the slave's codes of the same instant
 * go into the device, whose output level becomes the module's input. start() and stop() call
 * advance() first, so that everything before their tick is played under the old state. The device
 * lives only as long as a module drives it.
 */
#include "platform/sim/simcrate.h"

#include "platform/common/dacword.h"
#include "platform/sim/simlog.h"
#include "platform/sim/simsignals.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace vmksim {

// advance() fills arrays of kSignalCount entries by index into kSimSignals, so a different size
// would leave entries unset or write beyond them.
static_assert(kSimSignals.size() == kSignalCount, "the device under test watches every signal");

namespace {

// Makes a serial usable as part of a file name: "A/7 b" becomes "A_7_b". It works byte by byte, so
// a character of several UTF-8 bytes gives several underscores.
std::string fileSafe(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        if (!plain)
            c = '_';
    }
    return out;
}

// Formats a UTC time either for a file name, to the second, or for the recording's own time stamp,
// to the microsecond. For example, 1000000500 gives 19700101-001640 or 01/01/1970,00:16:40.000500.
std::string comtradeTime(int64_t micros, bool forFileName)
{
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    if (forFileName) {
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
        return text;
    }
    std::snprintf(text, sizeof text, "%02d/%02d/%04d,%02d:%02d:%02d.%06lld", parts.tm_mday, parts.tm_mon + 1,
                  parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<long long>(micros % 1000000));
    return text;
}

} // namespace

SimCrate::SimCrate(CrateSpec s)
    : spec(std::move(s))
{
    // Sorted before the modules are made, so that the searches below, which take the first match,
    // prefer the lowest slot.
    std::sort(spec.modules.begin(), spec.modules.end(), [](const ModuleSpec& a, const ModuleSpec& b) { return a.slot < b.slot; });
    for (const ModuleSpec& m : spec.modules)
        modules.push_back(std::make_unique<SimModule>(m));
}

SimModule* SimCrate::module(int slot)
{
    for (auto& m : modules) {
        if (m->spec.slot == slot)
            return m.get();
    }
    return nullptr;
}

// Picks the running module that drives the device: a master if there is one, otherwise a module
// that runs alone. Further modules running alone are played without the device.
SimModule* SimCrate::deviceMaster() const
{
    for (int role : {VMK70_ROLE_MASTER, VMK70_ROLE_ALONE}) {
        for (const auto& m : modules) {
            if (m->running && m->config.role == role)
                return m.get();
        }
    }
    return nullptr;
}

// Unlike the master, the slave need not be running: its channel count and output ranges matter as
// soon as it is configured.
SimModule* SimCrate::deviceSlave() const
{
    for (const auto& m : modules) {
        if (m->configured && m->config.role == VMK70_ROLE_SLAVE)
            return m.get();
    }
    return nullptr;
}

// Called for each sample before played is incremented, so both ends of a stretch are sample
// numbers. An underrun from sample 500 whose first good sample is 512 lasted 12 samples. Only the
// first and last steps of a stretch are logged.
void SimCrate::noteUnderrun(SimModule& m, bool underrun)
{
    if (underrun) {
        ++m.underrunSamples;
        if (!m.inUnderrun) {
            m.inUnderrun = true;
            m.underrunSince = m.played;
            ++m.underrunStretches;
            simLog("crate %s slot %d: underrun from sample %lld, playing 0 V", spec.serial.c_str(), m.spec.slot,
                   static_cast<long long>(m.played));
        }
    } else if (m.inUnderrun) {
        m.inUnderrun = false;
        simLog("crate %s slot %d: underrun ended after %lld samples", spec.serial.c_str(), m.spec.slot,
               static_cast<long long>(m.played - m.underrunSince));
    }
}

void SimCrate::noteOverrun(SimModule& m)
{
    simLog("crate %s slot %d: input overrun at sample %lld: %d words were not read; the input of this run is lost "
           "from here on",
           spec.serial.c_str(), m.spec.slot, static_cast<long long>(m.played), m.spec.inputBufferWords);
}

// Plays a module that does not drive the device, so its input stays at the idle level. With
// keepChunk each sample's codes are also kept for advance() to match with the master's.
void SimCrate::playModule(SimModule& m, int64_t target, bool keepChunk)
{
    const int idle = spec.device.model == DeviceModel::Protection ? spec.device.idleLevel : 0;
    std::vector<int32_t> recorded(m.enabled.size());
    for (; m.played < target; ++m.played) {
        noteUnderrun(m, !m.playSample());
        if (keepChunk)
            mSlaveChunk.push_back(m.codes);
        if (m.produceInput(m.played, idle))
            noteOverrun(m);
        if (m.recorder) {
            for (size_t k = 0; k < m.enabled.size(); ++k)
                recorded[k] = m.codes[static_cast<size_t>(m.enabled[k])];
            m.recorder->append(recorded.data(), idle);
        }
    }
}

bool SimCrate::anyRunning() const
{
    return std::any_of(modules.begin(), modules.end(), [](const auto& m) { return m->running; });
}

void SimCrate::advance(int64_t tick)
{
    // An earlier tick does not move the recorded time back.
    mAdvancedTo = std::max(mAdvancedTo, tick);
    SimModule* master = deviceMaster();
    SimModule* slave = deviceSlave();
    mSlaveChunk.clear();
    if (slave && slave->running) {
        // Taken before the slave plays on: these are the codes of its last sample from earlier
        // steps, which may still be on the output when the master's next samples play.
        mSlaveBefore = slave->codes;
        mSlaveChunkStart = slave->played;
    }
    for (auto& m : modules) {
        // The slave has to be played before the master, whose loop below looks up the slave's
        // codes for each instant.
        if (m->running && m.get() != master)
            playModule(*m, m->samplesDue(tick), m.get() == slave);
    }
    if (!master)
        return;
    // Needed when a module becomes the driving one without a start, for example when another
    // module that ran alone before it in slot order has stopped.
    if (!mDevice)
        mDevice = std::make_unique<DeviceUnderTest>(spec.device, master->outRate());

    const int slaveChannels = slave ? slave->spec.dacChannels : 0;
    std::array<int32_t, kSignalCount> signalCodes{};
    std::array<double, kSignalCount> ranges{};
    std::vector<int32_t> recorded(master->enabled.size());
    const int64_t target = master->samplesDue(tick);
    for (; master->played < target; ++master->played) {
        const int64_t n = master->played;
        noteUnderrun(*master, !master->playSample());
        const std::array<int32_t, VMK70_MAX_CHANNELS>* slaveCodes = nullptr;
        if (slave && slave->running) {
            // Converts the master's sample number to a tick and that tick to the slave's sample
            // number. With dividers 100 and 250 and a common start at tick 0, master sample 7
            // plays at tick 700 and meets slave sample 2, which lasts from 500 to 749.
            const int64_t at = master->startTick + n * static_cast<int64_t>(master->config.outDivider);
            if (at >= slave->startTick) {
                const int64_t j = (at - slave->startTick) / static_cast<int64_t>(slave->config.outDivider);
                if (j < mSlaveChunkStart)
                    slaveCodes = &mSlaveBefore;
                else if (j - mSlaveChunkStart < static_cast<int64_t>(mSlaveChunk.size()))
                    slaveCodes = &mSlaveChunk[static_cast<size_t>(j - mSlaveChunkStart)];
                else
                    slaveCodes = &slave->codes;
            }
        }
        for (size_t s = 0; s < kSimSignals.size(); ++s) {
            const SimSignal& a = kSimSignals[s];
            const int channel = a.dacChannel(slaveChannels);
            if (a.onMaster) {
                signalCodes[s] = master->codes[static_cast<size_t>(channel)];
                ranges[s] = master->rangeVolts[static_cast<size_t>(channel)];
            } else {
                // A slave that is missing, stopped or not yet at its start tick contributes code
                // 0. The 10 V range only fills the entry when there is no slave.
                signalCodes[s] = slaveCodes ? (*slaveCodes)[static_cast<size_t>(channel)] : 0;
                ranges[s] = slave ? slave->rangeVolts[static_cast<size_t>(channel)] : 10.0;
            }
        }
        const int level = mDevice->step(signalCodes, ranges);
        // The level computed from output sample n is fed back as the input of that same sample.
        if (master->produceInput(n, level))
            noteOverrun(*master);
        if (master->recorder) {
            for (size_t k = 0; k < master->enabled.size(); ++k)
                recorded[k] = master->codes[static_cast<size_t>(master->enabled[k])];
            master->recorder->append(recorded.data(), level);
        }
    }
}

void SimCrate::openRecorder(SimModule& m, const Recording& recording)
{
    if (recording.dir.empty())
        return;
    // The product is formed in 128 bits because it can exceed 64: a tick of 10^13 times 10^6 is
    // 10^19, above the limit of about 9.2 × 10^18.
    const int64_t micros = recording.wallMicrosAtTickZero
        + static_cast<int64_t>(static_cast<__int128>(m.startTick) * 1000000 / vmk70::kModuleClockTicksPerSecond);
    char runText[32];
    std::snprintf(runText, sizeof runText, "run%04u", m.runNumber);
    const std::string base = recording.dir + "/" + comtradeTime(micros, true) + "_" + runText + "_" + fileSafe(spec.serial)
        + "_slot" + std::to_string(m.spec.slot);
    std::vector<ComtradeRecorder::Channel> channels;
    // The channels are listed in the order of enabled, the order in which the playback loops fill
    // each recorded frame.
    for (int ch : m.enabled)
        channels.push_back({"DAC" + std::to_string(ch), m.rangeVolts[static_cast<size_t>(ch)]});
    m.recorder = std::make_unique<ComtradeRecorder>(base, fileSafe(spec.serial), fileSafe(m.spec.serial), channels,
                                                    m.streamsInput(), m.outRate(), comtradeTime(micros, false));
    if (!m.recorder->isOpen()) {
        simLog("crate %s slot %d: cannot write the recording %s.dat", spec.serial.c_str(), m.spec.slot, base.c_str());
        // Without a recorder the run goes on unrecorded.
        m.recorder.reset();
    }
}

std::vector<SimModule*> SimCrate::start(SimModule& master, int64_t tick, uint32_t run, const Recording& recording)
{
    // Modules already running are played up to the start tick before the device can change.
    advance(tick);
    std::vector<SimModule*> started{&master};
    if (master.config.role == VMK70_ROLE_MASTER) {
        for (auto& m : modules) {
            if (m.get() != &master && m->armed)
                started.push_back(m.get());
        }
    }
    for (SimModule* m : started) {
        // beginRun() comes first because the recording's name and date use the start tick and run
        // number it sets.
        m->beginRun(tick, run);
        openRecorder(*m, recording);
    }
    // A new run of the driving module starts with a fresh device. A start that does not change who
    // drives leaves the present device and its history alone.
    if (deviceMaster() == &master)
        mDevice = std::make_unique<DeviceUnderTest>(spec.device, master.outRate());
    return started;
}

void SimCrate::stop(SimModule& module, int64_t tick)
{
    advance(tick);
    // Asked before endRun(), which clears the running flag that deviceMaster() looks for.
    const bool wasDeviceMaster = deviceMaster() == &module;
    module.endRun();
    if (wasDeviceMaster)
        mDevice.reset();
}

void SimCrate::setDevice(const DeviceSpec& device)
{
    spec.device = device;
    SimModule* master = deviceMaster();
    // With no device in use, storing the specification is enough: the next one is built from it.
    if (!master || !mDevice)
        return;
    auto replacement = std::make_unique<DeviceUnderTest>(device, master->outRate());
    // The history is taken over while the old device still exists, so a change during a run does
    // not start from nothing.
    replacement->adoptHistory(*mDevice);
    mDevice = std::move(replacement);
}

} // namespace vmksim
