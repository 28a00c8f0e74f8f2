#include "synth/lerper.h"

#include <algorithm>

void Lerper::set(double newTarget, qint32 rampLength)
{
    target = newTarget;
    if (rampLength <= 0) {
        running = false;
        value = newTarget;
        return;
    }
    origin = value;
    length = static_cast<quint32>(rampLength);
    counter = 1;
    slope = (newTarget - origin) / length;
    running = rampLength != 1;
}

void Lerper::skip(quint64 count)
{
    if (count == 0)
        return;
    if (!running) {
        value = target;
        return;
    }
    // The k-th call from here draws origin + slope * (counter + k) while the ramp runs, and
    // the ramp runs on after a call as long as the counter it leaves is below the length.
    const quint64 last = quint64(counter) + count - 1;
    if (count == 1 || last < length) {
        value = origin + slope * static_cast<quint32>(last);
        counter = static_cast<quint32>(last + 1);
        running = counter < length;
        return;
    }
    value = target;
    counter = std::max(counter + 1, length);
    running = false;
}
