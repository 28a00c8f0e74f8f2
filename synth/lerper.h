#pragma once

#include <QtGlobal>

// A value that moves linearly from where it is to a new target over a number of samples.
struct Lerper {
    double value = 0.0;   // the value most recently produced, or the value set directly
    double origin = 0.0;  // value at the start of the running ramp
    double target = 0.0;  // value at which the ramp ends
    quint32 length = 0;   // ramp length in samples
    quint32 counter = 0;  // position within the ramp, from 1
    bool running = false;
    double slope = 0.0;   // (target − origin) / length: a ramp step costs no division

    // A length of 0 jumps to the target at once; 1 reaches it with the next sample; longer
    // ramps reach it with their last sample. A negative length counts as 0.
    void set(double newTarget, qint32 rampLength);

    // Moves on by count samples as count calls of next() do, at the cost of one.
    void skip(quint64 count);

    // Advances by one sample and returns the new value.
    double next()
    {
        double v = target;
        if (running) {
            v = origin + slope * counter;
            if (++counter >= length)
                running = false;
        }
        value = v;
        return v;
    }
};
