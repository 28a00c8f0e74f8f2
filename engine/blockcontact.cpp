#include "engine/blockcontact.h"

namespace {

void append(BlockState (&states)[kMaxBlockStates], qint32& count, float time, bool state)
{
    if (count >= 0 && count < kMaxBlockStates)
        states[count++] = BlockState{time, state};
}

} // namespace

void detectBlockStates(const uint8_t* bytes, size_t size, double inputRate, double ignoreTime,
                       BlockState (&states)[kMaxBlockStates], qint32& count)
{
    if (size == 0 || !bytes)
        return;

    bool current = (bytes[0] & 0x80) != 0;
    append(states, count, 0.0f, current);
    bool pending = false;
    bool pendingState = false;
    float pendingTime = 0.0f;

    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = bytes[i];
        // A whole byte at the settled level cannot start or confirm anything.
        if (!pending && byte == (current ? 0xFF : 0x00))
            continue;
        for (int bit = 7; bit >= 0; --bit) {
            const size_t n = i * 8 + static_cast<size_t>(7 - bit);
            if (n == 0)
                continue;
            const bool sample = (byte >> bit) & 1;
            const double t = static_cast<double>(n) / inputRate;
            if (!pending) {
                if (sample != current) {
                    pending = true;
                    pendingState = sample;
                    pendingTime = static_cast<float>(t);
                }
            } else if (sample == pendingState) {
                if (t - static_cast<double>(pendingTime) > ignoreTime) {
                    append(states, count, pendingTime, pendingState);
                    current = pendingState;
                    pending = false;
                }
            } else {
                pending = false; // the line went back before the change was confirmed
            }
        }
    }
}
