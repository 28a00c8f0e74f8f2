/*
 * Works out the contact changes of a manual test by playing its output words through the device
 * model. For each step, ManualRun builds the blocks, codesAt picks one code per signal for each
 * sample, and the device answers with a contact level whose changes become records. The run, the
 * device and the level live across steps, so steps must be played in order from the first.
 */
#include "expectedcontact.h"

#include "engine/enginetransmitter.h"
#include "hardware/signalassignment.h"
#include "platform/common/dacword.h"
#include "platform/sim/deviceundertest.h"
#include "synth/manualrun.h"
#include "tests/platform/simbench.h"

#include <QStringList>

#include <array>

namespace ExpectedContact {

namespace {

constexpr double kRate = 48000.0;
// A tenth of a second at kRate.
constexpr int kSamplesPerBlock = 4800;
constexpr int kDacChannels = 8;

// The handles as the engine leaves them after discovery on the default bench.
struct Modules {
    // VMK70_Init comes first, so that the fields set afterwards, and then the bench configuration,
    // are not overwritten by it.
    Modules()
    {
        VMK70_Init(&master);
        VMK70_Init(&slave);
        for (VMK70_Handle* handle : {&master, &slave}) {
            handle->dacChannels = kDacChannels;
            handle->outFreq = kRate;
            handle->diFreq = kRate;
            handle->inWordRate = kRate / 24;
        }
        SimBench::configureMaster(master);
        SimBench::configureSlave(slave);
    }
    VMK70_Handle master;
    VMK70_Handle slave;
};

// The DAC code every signal has at one sample of a block.
std::array<int32_t, vmksim::kSignalCount> codesAt(const StepBlocks& blocks, int block, int sample)
{
    std::array<int32_t, vmksim::kSignalCount> codes{};
    for (size_t a = 0; a < kSignalAssignments.size(); ++a) {
        const SignalAssignment& assignment = kSignalAssignments[a];
        const bool onMaster = assignment.module == Module::Master;
        const auto& words = onMaster ? blocks.masterBlocks[size_t(block)] : blocks.slaveBlocks[size_t(block)];
        // Master frames carry channels 0..6, slave frames channels 3..5 of an 8-channel module.
        const int width = onMaster ? 7 : 3;
        // Words are interleaved by sample, and the first carried channel is subtracted. A slave
        // signal on channel 4 at sample 10 is word 10 * 3 + 4 - 3 = 31.
        const int first = onMaster ? 0 : 3;
        codes[a] = vmk70::dacWordCode(words[size_t(sample * width + assignment.dacChannel(kDacChannels) - first)]);
    }
    return codes;
}

} // namespace

std::vector<std::vector<BlockState>> manualTest(const Project& project, int testIndex)
{
    // Declared before the transmitter, which is given pointers to its handles, and so destroyed
    // after it.
    Modules modules;
    EngineTransmitter transmitter(&modules.master, &modules.slave);
    transmitter.setWithSlave(true);
    vmksim::DeviceUnderTest device(vmksim::defaultDevice(), kRate);
    // Indexed like the codes, by position in kSignalAssignments, so each code meets its own
    // signal's range.
    std::array<double, vmksim::kSignalCount> ranges{};
    for (size_t s = 0; s < kSignalAssignments.size(); ++s)
        ranges[s] = project.settings.outDiv(kSignalAssignments[s].signal) ? 1.0 : 10.0;

    const Test& test = project.tests[size_t(testIndex)];
    ManualRun run;
    run.beginManualRun();
    std::vector<std::vector<BlockState>> steps;
    // Carried over from step to step: a step opens with the level the previous one ended on.
    int level = 0;
    for (quint16 i = 0; i < test.stepCount(); ++i) {
        StepBlocksResult result = run.buildManualStep(*test.step(i), i, project.settings, true, kDacChannels, transmitter);
        // One step that cannot be built discards the whole result, including the steps already
        // played.
        if (!result.ok())
            return {};
        const StepBlocks& blocks = result.blocks();
        std::vector<BlockState> records{{0.0f, level == 1}};
        // Runs on through all blocks of the step: the first sample of the second block is number
        // 4800, at 0.1 s.
        int64_t sample = 0;
        for (int b = 0; b < blocks.blockCount; ++b) {
            for (int s = 0; s < kSamplesPerBlock; ++s, ++sample) {
                const int contact = device.step(codesAt(blocks, b, s), ranges);
                if (contact == level)
                    continue;
                level = contact;
                // A change on the very first sample corrects the opening record, so a step has
                // just one record at time 0. A change at sample 2400 adds one at 0.05 s.
                if (sample > 0)
                    records.push_back({float(double(sample) / kRate), level == 1});
                else
                    records.front().state = level == 1;
            }
        }
        steps.push_back(records);
    }
    return steps;
}

QString timesText(const std::vector<BlockState>& states)
{
    QStringList lines;
    for (const BlockState& state : states)
        lines << QString::number(double(state.time), 'f', 3);
    return lines.join(QLatin1Char('\n'));
}

// A true state reads "Откл" and a false one "Вкл". Lines follow the order of the records, so line
// n here belongs to line n of timesText.
QString statesText(const std::vector<BlockState>& states)
{
    QStringList lines;
    for (const BlockState& state : states)
        lines << (state.state ? QStringLiteral("Откл") : QStringLiteral("Вкл"));
    return lines.join(QLatin1Char('\n'));
}

} // namespace ExpectedContact
