/*
 * Turns a signal function into interleaved DAC words for a module's enabled channels, sends them,
 * and unpacks the digital-input words that come back into one level per sample. The handle's
 * channel configuration must be set before words are built, because it decides which channels
 * appear and in what order.
 */
#include "streamio.h"

#include <algorithm>

namespace streamio {

std::vector<int> enabledChannels(const VMK70_Handle& h)
{
    std::vector<int> channels;
    for (int ch = 0; ch < VMK70_MAX_CHANNELS; ++ch) {
        if (h.config.channel[ch].enabled)
            channels.push_back(ch);
    }
    return channels;
}

std::vector<uint32_t> words(const VMK70_Handle& h, const Signal& signal, int from, int count)
{
    const std::vector<int> channels = enabledChannels(h);
    std::vector<double> volts;
    for (int n = from; n < from + count; ++n) {
        for (int ch : channels)
            volts.push_back(signal(ch, n));
    }
    std::vector<uint32_t> out(volts.size());
    VMK70_PrepareDacData(&h, volts.data(), int(volts.size()), VMK70_DAC_VOLTS, out.data(), nullptr);
    return out;
}

bool sendAll(VMK70_Handle& h, const std::vector<uint32_t>& w)
{
    return VMK70_Send(&h, w.data(), int(w.size()), 3000) == int(w.size());
}

std::vector<int> receiveSamples(VMK70_Handle& h, int wordCount, int chunk)
{
    std::vector<int> samples;
    std::vector<uint32_t> buffer(static_cast<size_t>(chunk));
    for (int got = 0; got < wordCount;) {
        const int want = std::min(chunk, wordCount - got);
        int received = -1;
        const int rc = VMK70_RecvInStreamData(&h, buffer.data(), &received, want, 3000);
        // A short read drops everything received so far, so a caller sees failure as an empty
        // result.
        if (rc != want || received != want)
            return {};
        for (int i = 0; i < want; ++i) {
            // Bit 23 is the earliest sample of a word: 200 words unpack to 4800 levels in time
            // order.
            for (int bit = 23; bit >= 0; --bit)
                samples.push_back((buffer[i] >> bit) & 1);
        }
        got += want;
    }
    return samples;
}

int firstChange(const std::vector<int>& levels, int from)
{
    for (int n = from + 1; n < int(levels.size()); ++n) {
        if (levels[n] != levels[n - 1])
            return n;
    }
    return -1;
}

} // namespace streamio
