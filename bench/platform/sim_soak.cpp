// A sustained run against a crate server, paced exactly as the engine paces a test: about two
// seconds preloaded, a synchronous start of master and slave, one block pair per period from a
// sending thread, 200 input words per block from a receiving thread. Every input sample is
// compared with what the device under test must answer to the signals sent, computed here
// with the simulator's own device model, so a lost, late or reordered word shows.
//
// usage: sim_soak [--server HOST:PORT] [--seconds N]     (default 127.0.0.1:11111, 60 s)

#include "hardware/signalassignment.h"
#include "platform/common/dacword.h"
#include "platform/common/socketio.h"
#include "platform/sim/benchconfig.h"
#include "platform/sim/deviceundertest.h"
#include "platform/sim/simcontrol.h"
#include "platform/vmk70api/vmk70api.h"
#include "platform/vmkapi/vmkapi.h"

#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// 4800 samples at 48 kHz last exactly 100 ms, so this and kBlockMs have to change together, along
// with the 48000.0 written out further down.
constexpr int kBlockSamples = 4800;
constexpr int kBlockMs = 100;
// 20 blocks of 100 ms put 2 s of signal in each module before the start.
constexpr int kPrefillBlocks = 20;

// Each entry of `blocks` holds one block's DAC words, interleaved sample by sample in the order of
// `channels`. Slots count from 1, so slot 0 means that no module has been accepted yet.
struct SoakModule {
    VMK70_Handle handle;
    int slot = 0;
    std::vector<int> channels;
    std::vector<std::vector<uint32_t>> blocks;
};

// The test signal: the phase currents switch between 0.9 V and 0.1 V peak every half second
// (0.64 and 0.07 V RMS around the default pickup of 0.45 V), the other outputs carry steady sines.
double signalVolts(bool master, int channel, int64_t n)
{
    // n counts samples from the start of the run, not of the block, so the sines run on unbroken
    // across block boundaries.
    const double t = static_cast<double>(n) / 48000.0;
    // 2.0944 rad is 120°, which makes channels 0, 1 and 2 a three-phase set.
    const double phase = 2 * M_PI * 50.0 * t + channel * 2.0944;
    // Integer division numbers the half seconds: samples 0 to 23999 give 0 and the low level,
    // 24000 to 47999 give 1 and the high one.
    if (master && channel <= 2)
        return ((n / 24000) % 2 == 0 ? 0.1 : 0.9) * std::sin(phase);
    return 0.3 * std::sin(phase);
}

// Walks the crates and their slots in order. The first VMK70 that opens with version 24 or later
// becomes the master, the next one the slave, and both searches end once the slave has its slot.
bool openLikeTheEngine(const std::string& host, int port, std::string& crate, SoakModule& master, SoakModule& slave)
{
    VMK_Handle service;
    VMK_Init(&service);
    if (VMK_OpenSvcControl(&service, host.c_str(), port) != VMK_OK)
        return false;
    char serials[VMK_MAX_CRATES][VMK_SERIAL_SIZE] = {};
    const int crates = VMK_GetCrates(&service, serials);
    for (int c = 0; c < crates && slave.slot == 0; ++c) {
        // The length is bounded because a serial that fills its whole field would leave no
        // terminator to stop at.
        crate.assign(serials[c], strnlen(serials[c], VMK_SERIAL_SIZE));
        VMK_Handle handle;
        VMK_Init(&handle);
        if (VMK_OpenCrate(&handle, host.c_str(), port, 0, crate.c_str()) != VMK_OK)
            continue;
        uint16_t types[VMK_MAX_SLOTS];
        VMK_GetCrateModules(&handle, types);
        for (int s = 1; s <= VMK_MAX_SLOTS && slave.slot == 0; ++s) {
            if (types[s - 1] != VMK_MODULE_VMK70)
                continue;
            // A module that fails to open or is too old leaves the slot at 0, so the next
            // candidate takes over the same SoakModule.
            SoakModule& m = master.slot == 0 ? master : slave;
            VMK70_Init(&m.handle);
            if (VMK70_Open(&m.handle, host.c_str(), port, crate.c_str(), s) == VMK70_OK && m.handle.version >= 24)
                m.slot = s;
        }
        // The crate handle serves only to list the modules; the module handles stay open until the
        // end of main.
        VMK_Close(&handle);
    }
    VMK_Close(&service);
    // The slave is filled only after the master, so its slot alone tells whether both were found.
    return slave.slot != 0;
}

// Edits the configuration inside the handle and hands it over at the end with VMK70_Configure. It
// must run after the module is opened and before prepare, which converts with the same handle.
void configure(SoakModule& m, bool isMaster)
{
    VMK70_Config& c = m.handle.config;
    if (isMaster) {
        m.channels = {0, 1, 2, 3, 4, 5, 6};
    } else {
        // A slave with four outputs or fewer has no channels 4 and 5, so its signals sit on 0 to
        // 2. This choice has to agree with what dacChannel() returns in expectedContact, or the
        // model would be fed zeros.
        m.channels = m.handle.dacChannels <= 4 ? std::vector<int>{0, 1, 2} : std::vector<int>{3, 4, 5};
    }
    for (int ch : m.channels) {
        c.channel[ch].enabled = 1;
        // expectedContact reads this setting back to find the volts that a channel's full range
        // stands for.
        c.channel[ch].output = (isMaster && ch <= 2) ? VMK70_OUTPUT_DIRECT : VMK70_OUTPUT_DIV10;
    }
    c.outEnable = 1;
    c.syncEnable = 1;
    c.role = isMaster ? VMK70_ROLE_MASTER : VMK70_ROLE_SLAVE;
    VMK70_FillOutFreq(&c, 48000.0, nullptr);
    // Only the master samples the contact, which is why main reads input words from its handle
    // alone.
    if (isMaster) {
        c.diMode = 2;
        c.diSource = 1;
        VMK70_FillDIAcqFreq(&c, 48000.0, nullptr);
    }
    VMK70_Configure(&m.handle);
}

// Converts the whole run in advance, so that the sending thread spends its time on sending only. A
// master block is 7 * 4800 = 33600 words, a slave block 3 * 4800 = 14400.
void prepare(SoakModule& m, bool isMaster, int blocks)
{
    std::vector<double> volts(m.channels.size() * kBlockSamples);
    for (int b = 0; b < blocks; ++b) {
        size_t i = 0;
        // Samples outside, channels inside: expectedContact finds channel k of sample s at s *
        // channels.size() + k and relies on this order.
        for (int s = 0; s < kBlockSamples; ++s) {
            for (int ch : m.channels)
                volts[i++] = signalVolts(isMaster, ch, static_cast<int64_t>(b) * kBlockSamples + s);
        }
        std::vector<uint32_t> words(volts.size());
        VMK70_PrepareDacData(&m.handle, volts.data(), static_cast<int>(volts.size()), VMK70_DAC_VOLTS, words.data(), nullptr);
        m.blocks.push_back(std::move(words));
    }
}

// The contact level of every sample, from the codes as sent.
std::vector<uint8_t> expectedContact(const SoakModule& master, const SoakModule& slave, int blocks)
{
    // One device takes all samples in order from the first, so its state carries over from block
    // to block as it does in a continuous run.
    vmksim::DeviceUnderTest device(vmksim::defaultDevice(), 48000.0);
    std::vector<uint8_t> levels;
    levels.reserve(static_cast<size_t>(blocks) * kBlockSamples);
    // Indexed by channel number, not by position in `channels`; a channel that is not sent stays
    // at 0.
    std::array<int32_t, VMK70_MAX_CHANNELS> masterCodes{}, slaveCodes{};
    std::array<int32_t, vmksim::kSignalCount> codes{};
    std::array<double, vmksim::kSignalCount> ranges{};
    for (int b = 0; b < blocks; ++b) {
        for (int s = 0; s < kBlockSamples; ++s) {
            // The codes come out of the finished words rather than from signalVolts, so the
            // rounding of the conversion is part of the expectation.
            for (size_t k = 0; k < master.channels.size(); ++k)
                masterCodes[master.channels[k]] = vmk70::dacWordCode(master.blocks[b][s * master.channels.size() + k]);
            for (size_t k = 0; k < slave.channels.size(); ++k)
                slaveCodes[slave.channels[k]] = vmk70::dacWordCode(slave.blocks[b][s * slave.channels.size() + k]);
            // Row i of the assignment table supplies input i of the device, taken from whichever
            // module and channel carries that signal.
            for (size_t i = 0; i < kSignalAssignments.size(); ++i) {
                const SignalAssignment& a = kSignalAssignments[i];
                const bool onMaster = a.module == Module::Master;
                const int ch = a.dacChannel(slave.handle.dacChannels);
                const VMK70_Handle& h = onMaster ? master.handle : slave.handle;
                codes[i] = onMaster ? masterCodes[ch] : slaveCodes[ch];
                ranges[i] = vmk70::outputRangeVolts(h.config.channel[ch].output);
            }
            levels.push_back(static_cast<uint8_t>(device.step(codes, ranges)));
        }
    }
    return levels;
}

} // namespace

int main(int argc, char** argv)
{
    std::string server = "127.0.0.1:11111";
    int seconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--server") == 0)
            server = argv[i + 1];
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);
    }
    std::string host;
    int port = 0;
    if (!vmkproto::splitHostPort(server, host, port) || seconds < 3) {
        std::fprintf(stderr, "usage: sim_soak [--server HOST:PORT] [--seconds N>=3]\n");
        return 2;
    }
    std::string crate;
    SoakModule master, slave;
    if (!openLikeTheEngine(host, port, crate, master, slave)) {
        std::fprintf(stderr, "sim_soak: no crate with two VMK70 modules at %s\n", server.c_str());
        return 1;
    }
    configure(master, true);
    configure(slave, false);
    const int received = seconds * 1000 / kBlockMs;
    // The sender keeps the preloaded blocks queued ahead of playback to the end, and goes on a
    // little beyond what is received, so that the stop finds data still queued: the receiving
    // loop sleeps a whole block period before each read, so it falls behind playback by its
    // own running time, about 1 % here.
    const int blocks = kPrefillBlocks + received + received / 20 + 3;
    prepare(master, true, blocks);
    prepare(slave, false, blocks);
    const std::vector<uint8_t> expected = expectedContact(master, slave, received);
    const int inWords = static_cast<int>(std::ceil(kBlockSamples * master.handle.inWordRate / master.handle.outFreq));
    std::printf("crate %s: master slot %d (%zu channels), slave slot %d (%zu channels), %d s, %d input words per block\n",
                crate.c_str(), master.slot, master.channels.size(), slave.slot, slave.channels.size(), seconds, inWords);

    auto sendPair = [&](int b) {
        const int m = VMK70_Send(&master.handle, master.blocks[b].data(), static_cast<int>(master.blocks[b].size()), 3000);
        const int s = VMK70_Send(&slave.handle, slave.blocks[b].data(), static_cast<int>(slave.blocks[b].size()), 3000);
        return m == static_cast<int>(master.blocks[b].size()) && s == static_cast<int>(slave.blocks[b].size());
    };
    for (int b = 0; b < kPrefillBlocks; ++b) {
        if (!sendPair(b)) {
            std::fprintf(stderr, "sim_soak: prefill send failed\n");
            return 1;
        }
    }
    if (VMK70_StreamStartRequest(&slave.handle, 0) != 0 || VMK70_StreamStartWaitSlaveReady(&slave.handle, 3000) != 0
        || VMK70_StreamStart(&master.handle, 0) != 0 || VMK70_StreamStartWaitDone(&slave.handle, 3000) != 0) {
        std::fprintf(stderr, "sim_soak: synchronous start failed\n");
        return 1;
    }
    const auto started = Clock::now();

    std::atomic<int> sendErrors{0}, lateBlocks{0};
    std::atomic<long long> maxSendMs{0};
    // Each pair has its turn one block period after the one before, counted from the start, as
    // the engine sends a block when playback has come within its lead of it: the buffer holds
    // the preloaded two seconds all along. A fixed pause after each send would run ahead of
    // playback until the modules' 3-s buffers were full, and every send from then on would wait
    // a whole period for room.
    std::thread sender([&] {
        for (int b = kPrefillBlocks; b < blocks; ++b) {
            const auto turn = started + std::chrono::milliseconds(kBlockMs) * (b - kPrefillBlocks);
            std::this_thread::sleep_until(turn);
            const auto t0 = Clock::now();
            if (!sendPair(b))
                ++sendErrors;
            const auto now = Clock::now();
            const long long sent = std::chrono::duration_cast<std::chrono::milliseconds>(now - t0).count();
            maxSendMs = std::max<long long>(maxSendMs, sent);
            if (sent > 50) {
                std::printf("block %d: the pair took %lld ms to send, %.3f s after the start\n", b, sent,
                            std::chrono::duration<double>(t0 - started).count());
                std::fflush(stdout);
            }
            const long long remaining = kBlockMs - std::chrono::duration_cast<std::chrono::milliseconds>(now - turn).count();
            if (remaining <= 16)
                ++lateBlocks; // the engine would stop here with "Not enough performance"
        }
    });

    long long mismatches = 0, firstMismatch = -1, shortReads = 0, changes = 0;
    std::vector<uint32_t> words(static_cast<size_t>(inWords));
    int previous = -1;
    for (int b = 0; b < received; ++b) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kBlockMs));
        int got = 0;
        if (VMK70_RecvInStreamData(&master.handle, words.data(), &got, inWords, 3000) != inWords) {
            ++shortReads;
            continue;
        }
        for (int w = 0; w < inWords; ++w) {
            for (int bit = 0; bit < VMK70_DI_SAMPLES_PER_WORD; ++bit) {
                const long long n = (static_cast<long long>(b) * inWords + w) * VMK70_DI_SAMPLES_PER_WORD + bit;
                const int level = (words[w] >> (23 - bit)) & 1;
                if (n < static_cast<long long>(expected.size()) && level != expected[static_cast<size_t>(n)]) {
                    if (firstMismatch < 0)
                        firstMismatch = n;
                    ++mismatches;
                }
                changes += previous >= 0 && level != previous;
                previous = level;
            }
        }
    }
    sender.join();

    vmksim::SimControl control;
    long long underruns[2] = {-1, -1};
    if (control.connectTo(host, port)) {
        underruns[0] = static_cast<long long>(control.moduleStatus(crate, master.slot).value("underrunSamples").toDouble(-1));
        underruns[1] = static_cast<long long>(control.moduleStatus(crate, slave.slot).value("underrunSamples").toDouble(-1));
    }
    VMK70_Stop(&slave.handle, 0);
    VMK70_Stop(&master.handle, 0);
    VMK70_Close(&slave.handle);
    VMK70_Close(&master.handle);

    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("blocks received %d of %d in %.2f s; contact changes %lld; samples differing from the device model %lld",
                received - static_cast<int>(shortReads), received, wall, changes, mismatches);
    if (firstMismatch >= 0)
        std::printf(" (first at sample %lld)", firstMismatch);
    std::printf("\nsend errors %d; slowest block pair sent in %lld ms; blocks with 16 ms or less to spare %d\n",
                sendErrors.load(), maxSendMs.load(), lateBlocks.load());
    std::printf("underrun samples: master %lld, slave %lld\n", underruns[0], underruns[1]);
    const bool ok = shortReads == 0 && mismatches == 0 && sendErrors == 0 && lateBlocks == 0 && underruns[0] == 0
        && underruns[1] == 0 && changes > 0;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
