/*
 * Models one module as a state machine with two word queues. configure() fixes channels and rates,
 * accept() queues output words, and beginRun() starts a run that keeps what was preloaded. For
 * each output sample the crate calls playSample() and then produceInput(), which packs the
 * device's level into input words. The counters of accepted words and played samples give the
 * position in the channel order, the lead and the waiting times; endRun() and release() put the
 * module back.
 */
#include "platform/sim/simmodule.h"

#include "platform/common/dacword.h"

#include <algorithm>

namespace vmksim {

SimModule::SimModule(ModuleSpec s)
    : spec(std::move(s))
{
    awaitingReset = spec.faults.open == OpenFault::UntilReset;
}

double SimModule::outRate() const
{
    return vmk70::rateFor(config.outDivider);
}

double SimModule::diRate() const
{
    return vmk70::rateFor(config.diDivider);
}

// Sized for all channels of the module, not only the enabled ones: with 4 of 8 enabled the buffer
// holds twice bufferSeconds. The cast drops a fraction of a sample first, so the capacity is a
// whole number of full frames.
size_t SimModule::capacityWords() const
{
    return static_cast<size_t>(spec.bufferSeconds * outRate()) * static_cast<size_t>(spec.dacChannels);
}

// Every check comes before the first assignment, so a refused configuration leaves the previous
// one in force and the output arguments untouched.
int SimModule::configure(const VMK70_Config& c, double& outFreq, double& diFreq, double& inWordRate)
{
    if (running || armed)
        return VMK70_E_STATE;
    if (spec.faults.configure)
        return VMK70_E_CONFIG;
    // Rates beyond what the module's clock makes are refused, as the module does: playing them
    // in real time is not possible for it, nor for the server.
    const auto dividerFits = [](uint32_t divider) {
        return divider >= vmk70::kMinDivider && divider <= vmk70::kMaxDivider;
    };
    // The input divider is checked only in mode 2, the one mode for which an input rate is
    // reported.
    if (!dividerFits(c.outDivider) || c.role > VMK70_ROLE_SLAVE || (c.diMode == 2 && !dividerFits(c.diDivider))
        || c.diMode < 0 || c.diMode > 2)
        return VMK70_E_CONFIG;
    std::vector<int> channels;
    for (int ch = 0; ch < VMK70_MAX_CHANNELS; ++ch) {
        if (!c.channel[ch].enabled)
            continue;
        if (ch >= spec.dacChannels || c.channel[ch].output > VMK70_OUTPUT_DIV10)
            return VMK70_E_CONFIG;
        channels.push_back(ch);
    }
    config = c;
    enabled = channels;
    for (int ch = 0; ch < VMK70_MAX_CHANNELS; ++ch)
        rangeVolts[ch] = vmk70::outputRangeVolts(c.channel[ch].output);
    configured = true;
    // Old words were laid out for the old channels. Clearing the count as well makes the next word
    // belong to the first enabled channel.
    mBuffer.clear();
    wordsAccepted = 0;
    peakLeadSamples = 0;
    outFreq = outRate();
    diFreq = c.diMode == 2 ? diRate() : 0.0;
    inWordRate = diFreq / VMK70_DI_SAMPLES_PER_WORD;
    return VMK70_OK;
}

// Returns the index of the first word that carries the wrong channel, or -1. With channels 0, 2
// and 5 enabled and 4 words accepted, the position is 4 % 3 = 1, so the next word must be for
// channel 2.
int SimModule::interleaveMismatch(const uint32_t* words, int count) const
{
    if (enabled.empty())
        return count > 0 ? 0 : -1;
    size_t position = wordsAccepted % enabled.size();
    for (int i = 0; i < count; ++i) {
        if (vmk70::dacWordChannel(words[i]) != enabled[position])
            return i;
        if (++position == enabled.size())
            position = 0;
    }
    return -1;
}

// Takes as many words as fit and returns that number; the caller keeps the rest. The cut may fall
// inside a frame, since wordsAccepted remembers the position.
int SimModule::accept(const uint32_t* words, int count)
{
    const size_t capacity = capacityWords();
    const size_t room = mBuffer.size() < capacity ? capacity - mBuffer.size() : 0;
    const int taken = static_cast<int>(std::min<size_t>(room, static_cast<size_t>(count)));
    mBuffer.push(words, static_cast<size_t>(taken));
    wordsAccepted += static_cast<uint64_t>(taken);
    return taken;
}

std::vector<double> SimModule::pendingVolts(int count) const
{
    std::vector<double> volts;
    for (size_t i = 0; i < mBuffer.size() && static_cast<int>(i) < count; ++i) {
        const uint32_t word = mBuffer[i];
        volts.push_back(vmk70::decodeDacWord(word, rangeVolts[static_cast<size_t>(vmk70::dacWordChannel(word))]));
    }
    return volts;
}

bool SimModule::playSample()
{
    if (enabled.empty())
        return true;
    // An incomplete frame is left in the buffer rather than played in part, which keeps the words
    // aligned with the channels.
    if (mBuffer.size() < enabled.size()) {
        codes.fill(0);
        return false;
    }
    for (int ch : enabled) {
        // With the outputs disabled the word is still consumed, so playback keeps its pace at 0 V.
        codes[static_cast<size_t>(ch)] = config.outEnable ? vmk70::dacWordCode(mBuffer.front()) : 0;
        mBuffer.pop();
    }
    return true;
}

bool SimModule::produceInput(int64_t outputSample, int level)
{
    if (!streamsInput())
        return false;
    const bool overrunBefore = inputOverrun;
    // Input sample k belongs to the output sample that plays at its instant.
    const auto od = static_cast<int64_t>(config.outDivider);
    const auto dd = static_cast<int64_t>(config.diDivider);
    // Rounds up to the number of input samples that fall before the end of this output sample.
    // With dividers 100 and 250, outputs 0, 1 and 2 give 1, 1 and 2: the second input sample, at
    // tick 250, comes with output 2.
    const int64_t end = ((outputSample + 1) * od + dd - 1) / dd;
    for (; diSamples < end; ++diSamples) {
        // The earliest sample takes the highest bit of the word.
        if (level)
            diPartial |= 1u << (VMK70_DI_SAMPLES_PER_WORD - 1 - diBits);
        if (++diBits == VMK70_DI_SAMPLES_PER_WORD) {
            // Once set, the overrun lasts for the run: later words are only counted, even if the
            // queue has been read in the meantime.
            if (!inputOverrun && diWords.size() >= static_cast<size_t>(spec.inputBufferWords))
                inputOverrun = true;
            if (inputOverrun)
                ++inputOverrunWords;
            else
                diWords.push_back(diPartial);
            diPartial = 0;
            diBits = 0;
        }
    }
    // True only for the call in which the overrun began, so it is logged once.
    return inputOverrun && !overrunBefore;
}

// A stall limit of 100 with 90 words delivered and 30 queued leaves 10; a negative limit means no
// stall.
size_t SimModule::deliverableWords() const
{
    if (spec.faults.inputStallAfterWords < 0)
        return diWords.size();
    const auto limit = static_cast<uint64_t>(spec.faults.inputStallAfterWords);
    const uint64_t left = diDelivered < limit ? limit - diDelivered : 0;
    return static_cast<size_t>(std::min<uint64_t>(left, diWords.size()));
}

int64_t SimModule::playedWhenRoomFor(size_t words) const
{
    if (!running || enabled.empty())
        return -1;
    const size_t capacity = capacityWords();
    const size_t room = mBuffer.size() < capacity ? capacity - mBuffer.size() : 0;
    if (room >= words)
        return played;
    // Each sample takes one word per enabled channel from the front of the buffer.
    const size_t frames = (std::min(words - room, mBuffer.size()) + enabled.size() - 1) / enabled.size();
    return played + static_cast<int64_t>(std::max<size_t>(frames, 1));
}

int64_t SimModule::playedWhenInputQueued(size_t words) const
{
    if (!running || !streamsInput() || spec.faults.inputStallAfterWords >= 0)
        return -1;
    if (words == 0)
        return played;
    // Input sample k is produced with the first output sample n for which
    // (n + 1) × outDivider > k × diDivider (see produceInput).
    const int64_t lastInput = diSamples - diBits + static_cast<int64_t>(words) * VMK70_DI_SAMPLES_PER_WORD - 1;
    const auto od = static_cast<int64_t>(config.outDivider);
    const auto dd = static_cast<int64_t>(config.diDivider);
    return std::max(played, lastInput * dd / od + 1);
}

int64_t SimModule::leadSamples(int64_t tick) const
{
    if (enabled.empty())
        return 0;
    // An incomplete frame does not count: 820 words on 8 channels are 102 samples.
    const auto sent = static_cast<int64_t>(wordsAccepted / enabled.size());
    return running ? sent - samplesDue(tick) : sent;
}

void SimModule::beginRun(int64_t tick, uint32_t run)
{
    armed = false;
    running = true;
    startTick = tick;
    played = 0;
    runNumber = run;
    codes.fill(0);
    // What was preloaded is the run's first lead; a lead of an earlier run does not count.
    peakLeadSamples = leadSamples(tick);
    inUnderrun = false;
    underrunSamples = 0;
    underrunStretches = 0;
    inputOverrun = false;
    inputOverrunWords = 0;
    diWords.clear();
    diPartial = 0;
    diBits = 0;
    diSamples = 0;
    diDelivered = 0;
}

// Input words already queued stay readable after the stop; beginRun() or release() discards them.
void SimModule::endRun()
{
    running = false;
    armed = false;
    codes.fill(0);
    mBuffer.clear();
    wordsAccepted = 0;
    inUnderrun = false;
    if (recorder) {
        recorder->finish();
        recorder.reset();
    }
}

// Ends the run first, so that a recording is finished before the configuration is dropped. The
// descriptors are only forgotten here, not closed.
void SimModule::release()
{
    endRun();
    session = 0;
    ctrlFd = -1;
    streamFd = -1;
    configured = false;
    config = VMK70_Config{};
    enabled.clear();
    sendCalls = 0;
    diWords.clear();
    diDelivered = 0;
    // A module nobody holds keeps no playback storage.
    mBuffer.release();
}

} // namespace vmksim
