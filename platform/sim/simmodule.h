#pragma once

// The state of one simulated module: who holds it open, its configuration, the playback
// buffer, the sample clock of its current run and the digital-input words it produced. It is
// not thread-safe on its own: the crate server guards every module with its one lock.

#include "platform/sim/benchconfig.h"
#include "platform/sim/comtraderecorder.h"
#include "platform/sim/wordqueue.h"
#include "platform/vmk70api/vmk70api.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace vmksim {

class SimModule {
public:
    explicit SimModule(ModuleSpec spec);

    ModuleSpec spec;

    // Ownership: the session of the client that opened it (0 = free) and its two sockets.
    uint32_t session = 0;
    int ctrlFd = -1;
    int streamFd = -1;
    bool awaitingReset = false; // an "untilReset" open fault has not been cleared by a reset yet

    bool configured = false;
    VMK70_Config config{};
    std::vector<int> enabled;              // enabled DAC channels, ascending
    std::array<double, VMK70_MAX_CHANNELS> rangeVolts{};

    bool armed = false;
    bool running = false;
    int64_t startTick = 0;                 // module clock ticks of the server's time base
    int64_t played = 0;                    // output samples played in this run
    uint32_t runNumber = 0;
    std::array<int32_t, VMK70_MAX_CHANNELS> codes{}; // what each DAC channel outputs now

    // Underruns and overruns of the current run (or of the last one, once it has stopped).
    int64_t underrunSamples = 0;
    int64_t underrunStretches = 0;
    bool inUnderrun = false;
    int64_t underrunSince = 0;

    uint64_t wordsAccepted = 0;            // since the configuration or the last stop
    // The largest lead the sender has had in this run (or the last one, once it has stopped):
    // the words it preloaded count, from the configuration on.
    int64_t peakLeadSamples = 0;
    int sendCalls = 0;

    std::deque<uint32_t> diWords;
    uint32_t diPartial = 0;
    int diBits = 0;
    int64_t diSamples = 0;
    uint64_t diDelivered = 0;
    // The input buffer was full when a word was due: the words from there on are lost, and the
    // client is told so once it has read what came before.
    bool inputOverrun = false;
    uint64_t inputOverrunWords = 0;

    std::unique_ptr<ComtradeRecorder> recorder;

    bool isVmk70() const { return spec.type == 0x2323; }
    double outRate() const;
    double diRate() const;
    size_t capacityWords() const;
    size_t bufferedWords() const { return mBuffer.size(); }
    bool streamsInput() const { return configured && config.diMode == 2; }

    // Returns an error code, or 0 with the rates the module runs at.
    int configure(const VMK70_Config& c, double& outFreq, double& diFreq, double& inWordRate);
    // The position of the first word whose channel does not follow the enabled-channel
    // interleave, or -1.
    int interleaveMismatch(const uint32_t* words, int count) const;
    // Queues as many words as there is room for; returns how many.
    int accept(const uint32_t* words, int count);
    // The first count queued words, decoded to volts for their channels.
    std::vector<double> pendingVolts(int count) const;
    // Plays the next output sample into codes: a whole frame of the enabled channels when one is
    // queued; otherwise every channel plays 0 V and false is returned.
    bool playSample();
    // Digital-input samples up to the one that goes with output sample n are set to level.
    // True when the input buffer overran in this call.
    bool produceInput(int64_t outputSample, int level);
    // How many input words a client may take now.
    size_t deliverableWords() const;

    // When a waiting call can go on, in the output samples of the run (the value of played
    // then): the playback has made room for `words` more words (or emptied the buffer, if it
    // holds fewer), or has produced `words` more input words than are queued now. -1 when
    // playing alone never brings it: the module does not run, or its input stalls.
    int64_t playedWhenRoomFor(size_t words) const;
    int64_t playedWhenInputQueued(size_t words) const;
    // Output samples of the run due by the tick.
    int64_t samplesDue(int64_t tick) const
    {
        if (tick < startTick || config.outDivider == 0)
            return 0;
        return (tick - startTick) / static_cast<int64_t>(config.outDivider);
    }
    // Whether words queued now could change nothing that is due by the tick: the buffer holds
    // every frame due, or the module does not run. Playback need not be brought up to the tick
    // before they are queued.
    bool queuedCovers(int64_t tick) const
    {
        if (!running || enabled.empty())
            return true;
        return static_cast<int64_t>(mBuffer.size() / enabled.size()) >= samplesDue(tick) - played;
    }
    // How far what the client has sent reaches beyond the sample due by the tick, in output
    // samples: the sender's lead over playback (all it sent, before the start). Negative when
    // playback has overtaken it. Worked out from the clock, not from what the lazily played
    // buffer holds.
    int64_t leadSamples(int64_t tick) const;
    // Keeps the largest lead seen; called after every send.
    void noteLead(int64_t tick) { peakLeadSamples = std::max(peakLeadSamples, leadSamples(tick)); }
    // The module clock tick at which the run has played `count` output samples.
    int64_t tickOfPlayed(int64_t count) const { return startTick + count * static_cast<int64_t>(config.outDivider); }

    void beginRun(int64_t tick, uint32_t run);
    void endRun();
    // Back to the state of a module nobody has opened.
    void release();

private:
    WordQueue mBuffer;
};

} // namespace vmksim
