/*
 * Produces the DAC words of a step or a recording, cut into blocks of equal length for both
 * modules. generateSamples() draws the samples from synthesizers or holds an offset, while
 * fromSamples() takes samples that already exist. Both check the signal lists, derive the block
 * length from the master's rate, and hand over to EngineTransmitter::prepareDacData(), which
 * sorts, interleaves and converts block by block. Refusals and exhausted memory come back as a
 * SynthError in the result.
 */
#include "synth/sampleblocks.h"

#include "engine/enginetransmitter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr int kSampleRate = 48000;

SynthError runtimeError(const char* message)
{
    return SynthError{SynthError::Kind::Runtime, QString::fromLatin1(message)};
}

// ceil(x) as an int, 0 for a value that is not a finite number and saturated beyond the range.
qint32 ceilToInt(double x)
{
    if (!std::isfinite(x))
        return 0;
    const double c = std::ceil(x);
    // The limits are compared as doubles before the cast, because converting an out-of-range
    // double to an integer is undefined.
    if (c >= std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (c <= std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(c);
}

// A block lasts 4800 samples at the master's output rate. A module without a usable rate
// (never configured) would make every later division meaningless.
std::optional<qint32> blockDurationMs(const VMK70_Handle& master)
{
    // The negated comparison also turns away a rate that is not a number; infinity needs its own
    // test.
    if (!(master.outFreq > 0.0) || !std::isfinite(master.outFreq))
        return std::nullopt;
    // At 48000 samples per second this is 4800000 / 48000 = 100 ms; at 44100 it is 108.84, rounded
    // up to 109. Rounding up also keeps a very fast rate from giving 0 ms, by which the callers
    // would then divide.
    return ceilToInt(kBlockSamples * 1000.0 / master.outFreq);
}

std::optional<SynthError> signalCountError(const EngineTransmitter& transmitter,
                                           const std::vector<ChannelSignal>& masterSignals,
                                           const std::vector<ChannelSignal>& slaveSignals)
{
    if (masterSignals.size() > transmitter.masterHandle()->dacChannels
        || slaveSignals.size() > transmitter.slaveHandle()->dacChannels)
        return runtimeError("Incorrect signal array size");
    return std::nullopt;
}

// Valid channels run from 0 to channelCount - 1, and an empty list fits any count.
bool channelsFit(const std::vector<ChannelSignal>& list, int channelCount)
{
    return std::all_of(list.begin(), list.end(), [channelCount](const ChannelSignal& s) {
        return s.channel >= 0 && s.channel < channelCount;
    });
}

} // namespace

// The limit is 4194304 words, so 873 signals (4190400 words) fit and 874 (4195200 words) are
// refused. Each module is measured on its own.
std::optional<SynthError> blockBufferError(qint64 masterSignalCount, qint64 slaveSignalCount)
{
    if (masterSignalCount * kBlockSamples > kMaxBlockWords
        || slaveSignalCount * kBlockSamples > kMaxBlockWords)
        return SynthError{SynthError::Kind::OutOfRange,
                          QStringLiteral("Samples count larger than internal buffer in generateSamples")};
    return std::nullopt;
}

// Every refusal other than exhausted memory comes before the first sample is drawn, so it leaves
// the synthesizers and the signal lists as they were. On success the synthesizers that were drawn
// from have moved on by the whole step, ready for the next one.
StepBlocksResult generateSamples(const EngineTransmitter& transmitter,
                                 std::vector<ChannelSignal>& masterSignals,
                                 std::vector<ChannelSignal>& slaveSignals, double frequency,
                                 std::vector<Synth>& masterSynths, std::vector<Synth>& slaveSynths,
                                 qint32 durationMs)
{
    const VMK70_Handle& master = *transmitter.masterHandle();
    const VMK70_Handle& slave = *transmitter.slaveHandle();

    if (auto error = signalCountError(transmitter, masterSignals, slaveSignals))
        return *error;
    // Written so that a rate that is not a number differs from every rate, itself included.
    if (transmitter.withSlave() && !(master.outFreq == slave.outFreq))
        return runtimeError("Different out frequencies of modules");
    // A channel is fed by the synthesizer of the same index, so it needs one as well.
    const int masterChannels = std::min<int>(master.dacChannels, int(masterSynths.size()));
    const int slaveChannels = std::min<int>(slave.dacChannels, int(slaveSynths.size()));
    if (!channelsFit(masterSignals, masterChannels) || !channelsFit(slaveSignals, slaveChannels))
        return runtimeError("Wrong channel");

    // One block length serves both modules; the rate comparison above has made sure that a
    // participating slave runs at the master's rate.
    const std::optional<qint32> blockMs = blockDurationMs(master);
    if (!blockMs)
        return runtimeError("Bad frequency");
    StepBlocks blocks;
    blocks.blockMs = *blockMs;
    // A negative duration is shorter than any block: nothing is played.
    blocks.blockCount = std::max(0, durationMs / *blockMs);
    // With 100 ms blocks, a 250 ms step gives 250 / 100 = 2 blocks and 9600 samples per channel;
    // the last 50 ms are dropped.
    const std::size_t sampleCount = std::size_t(blocks.blockCount) * kBlockSamples;

    try {
        // The master's rate must exceed twice the frequency: at 48000 samples per second, 24000 Hz
        // is already refused. At exactly 0 the synthesizers are left untouched and each signal
        // holds its offset instead.
        if (frequency != 0.0) {
            // Also refuses a frequency that is not a number.
            if (!(master.outFreq > 2.0 * frequency))
                return runtimeError("Bad frequency");
            if (auto error = blockBufferError(qint64(masterSignals.size()), qint64(slaveSignals.size())))
                return *error;
            for (ChannelSignal& signal : masterSignals) {
                signal.samples.resize(sampleCount);
                signal.peak = masterSynths[std::size_t(signal.channel)].render(signal.samples.data(), sampleCount);
            }
            for (ChannelSignal& signal : slaveSignals) {
                signal.samples.resize(sampleCount);
                signal.peak = slaveSynths[std::size_t(signal.channel)].render(signal.samples.data(), sampleCount);
            }
        } else {
            for (auto* list : {&masterSignals, &slaveSignals}) {
                for (ChannelSignal& signal : *list) {
                    signal.samples.assign(sampleCount, signal.offset);
                    // A step too short for one block plays nothing, so its peak is 0 whatever the
                    // offset.
                    signal.peak = sampleCount > 0 ? std::fabs(signal.offset) : 0.0;
                }
            }
        }
        transmitter.prepareDacData(blocks, masterSignals, slaveSignals);
    } catch (const std::bad_alloc&) {
        // This covers the sample buffers as well as the block buffers of prepareDacData(). By then
        // some synthesizers may already have advanced.
        return runtimeError("Not enough memory");
    }
    return blocks;
}

StepBlocksResult fromSamples(const EngineTransmitter& transmitter,
                             std::vector<ChannelSignal>& masterSignals,
                             std::vector<ChannelSignal>& slaveSignals)
{
    const VMK70_Handle& master = *transmitter.masterHandle();
    const VMK70_Handle& slave = *transmitter.slaveHandle();

    if (auto error = signalCountError(transmitter, masterSignals, slaveSignals))
        return *error;
    if (!channelsFit(masterSignals, master.dacChannels) || !channelsFit(slaveSignals, slave.dacChannels))
        return runtimeError("Wrong channel");

    // The longest signal is sought across both modules, so that master and slave blocks cover the
    // same time.
    std::size_t longest = 0;
    for (const auto* list : {&masterSignals, &slaveSignals}) {
        for (const ChannelSignal& signal : *list)
            longest = std::max(longest, signal.samples.size());
    }
    // Nothing to play counts as success with zero blocks. It is settled before the rate is looked
    // at, so it succeeds even on a master without a usable rate.
    if (longest == 0)
        return StepBlocks{};

    const std::optional<qint32> blockMs = blockDurationMs(master);
    if (!blockMs)
        return runtimeError("Bad frequency");
    StepBlocks blocks;
    blocks.blockMs = *blockMs;
    // With the master at 48000 samples per second, 12000 samples last 250 ms, which gives 2 blocks
    // of 100 ms and leaves the last 2400 samples out.
    const double playedMs = double(longest) * 1000.0 / kSampleRate;
    // The cap is applied while the count is still a double, so the cast cannot overflow.
    blocks.blockCount = static_cast<qint32>(std::min<double>(
        std::trunc(playedMs / *blockMs), std::numeric_limits<qint32>::max()));

    try {
        for (auto* list : {&masterSignals, &slaveSignals}) {
            for (ChannelSignal& signal : *list)
                signal.samples.resize(longest, 0.0);
        }
        transmitter.prepareDacData(blocks, masterSignals, slaveSignals);
    } catch (const std::bad_alloc&) {
        return runtimeError("Not enough memory");
    }
    return blocks;
}

// The caller sets blockCount first and supplies at least blockCount × 4800 samples in each signal;
// the reads below do not check the length. The word counts, the blocks and inWords are filled in
// here.
void EngineTransmitter::prepareDacData(StepBlocks& blocks, std::vector<ChannelSignal>& masterSignals,
                                       std::vector<ChannelSignal>& slaveSignals) const
{
    const auto byChannel = [](const ChannelSignal& a, const ChannelSignal& b) {
        return a.channel < b.channel;
    };
    // A signal's place in the list becomes its place in every interleaved frame, so the lists must
    // be in channel order before any block is built. Signals of equal channel keep their relative
    // order.
    std::stable_sort(masterSignals.begin(), masterSignals.end(), byChannel);
    std::stable_sort(slaveSignals.begin(), slaveSignals.end(), byChannel);

    blocks.masterWords = qint32(masterSignals.size()) * kBlockSamples;
    blocks.slaveWords = qint32(slaveSignals.size()) * kBlockSamples;
    const std::size_t blockCount = std::size_t(std::max(0, blocks.blockCount));

    // One volt buffer per module, refilled for every block: the step's samples are never
    // copied whole.
    std::vector<double> masterVolts(std::size_t(blocks.masterWords));
    std::vector<double> slaveVolts(std::size_t(blocks.slaveWords));
    std::vector<const double*> sources;
    // With two signals, sample s of signal k lands at volts[2 · s + k], and block 1 starts reading
    // at sample 4800 of each signal. The shared sources vector keeps its capacity between calls.
    const auto interleave = [&sources](const std::vector<ChannelSignal>& list, std::size_t block,
                                       std::vector<double>& volts) {
        const std::size_t n = list.size();
        sources.clear();
        for (const ChannelSignal& signal : list)
            sources.push_back(signal.samples.data() + block * kBlockSamples);
        double* target = volts.data();
        for (std::size_t s = 0; s < kBlockSamples; ++s) {
            for (std::size_t k = 0; k < n; ++k)
                *target++ = sources[k][s];
        }
    };

    blocks.masterBlocks.reserve(blockCount);
    blocks.slaveBlocks.reserve(blockCount);
    for (std::size_t b = 0; b < blockCount; ++b) {
        interleave(masterSignals, b, masterVolts);
        std::vector<quint32>& masterBlock = blocks.masterBlocks.emplace_back(masterVolts.size());
        VMK70_PrepareDacData(mMaster, masterVolts.data(), blocks.masterWords, VMK70_DAC_VOLTS,
                             masterBlock.data(), nullptr);
        interleave(slaveSignals, b, slaveVolts);
        // A slave without signals still gets an empty block here, so that block k of both lists
        // stays paired.
        std::vector<quint32>& slaveBlock = blocks.slaveBlocks.emplace_back(slaveVolts.size());
        VMK70_PrepareDacData(mSlave, slaveVolts.data(), blocks.slaveWords, VMK70_DAC_VOLTS,
                             slaveBlock.data(), nullptr);
    }
    // A fraction of a word counts as a whole one: a quotient of 100.1 gives 101.
    blocks.inWords = ceilToInt(kBlockSamples * mMaster->inWordRate / mMaster->outFreq);
}
