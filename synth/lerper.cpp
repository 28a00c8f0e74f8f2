#include "synth/lerper.h"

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
