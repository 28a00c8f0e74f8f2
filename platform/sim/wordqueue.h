#pragma once

// The words queued for a module's playback: one contiguous ring, grown as needed and kept
// from run to run, so that queueing a block is a copy and playing a sample reads on where the
// last one ended, without the allocation per few hundred words a deque makes.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vmksim {

class WordQueue {
public:
    size_t size() const { return mCount; }
    bool empty() const { return mCount == 0; }
    void clear() { mHead = mCount = 0; }
    // Back to no storage at all.
    void release() { std::vector<uint32_t>().swap(mRing); clear(); }

    uint32_t operator[](size_t i) const { return mRing[(mHead + i) & mMask]; }
    uint32_t front() const { return mRing[mHead]; }
    void pop() { mHead = (mHead + 1) & mMask; --mCount; }

    void push(const uint32_t* words, size_t count)
    {
        if (mCount + count > mRing.size())
            grow(mCount + count);
        const size_t tail = (mHead + mCount) & mMask;
        const size_t first = std::min(count, mRing.size() - tail);
        std::memcpy(mRing.data() + tail, words, first * sizeof *words);
        std::memcpy(mRing.data(), words + first, (count - first) * sizeof *words);
        mCount += count;
    }

private:
    void grow(size_t needed)
    {
        size_t capacity = std::max<size_t>(mRing.size() * 2, 4096);
        while (capacity < needed)
            capacity *= 2;
        std::vector<uint32_t> ring(capacity);
        for (size_t i = 0; i < mCount; ++i)
            ring[i] = (*this)[i];
        mRing.swap(ring);
        mHead = 0;
        mMask = capacity - 1;
    }

    std::vector<uint32_t> mRing;
    size_t mMask = 0;
    size_t mHead = 0;
    size_t mCount = 0;
};

} // namespace vmksim
