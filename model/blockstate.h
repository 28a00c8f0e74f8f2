#pragma once

#include <QtGlobal>

// One record of the block-contact input: true is shown as "Откл", false as "Вкл". Its time from
// the step's start is held twice: as the 32-bit float that project files have always held, and
// as the sample at 48000 per second. Past 256 s a float no longer tells one sample from the
// next, so the sample decides wherever it is known; records of files written without it have
// only the float.
struct BlockState {
    static constexpr double kSampleRate = 48000.0;

    float time = 0.0f;
    bool state = false;
    qint64 sample = -1; // -1: not known

    // The record's time in seconds: sample / 48000 where the sample is known.
    double seconds() const { return sample >= 0 ? double(sample) / kSampleRate : double(time); }

    bool operator==(const BlockState& other) const
    {
        return time == other.time && state == other.state && sample == other.sample;
    }
};
