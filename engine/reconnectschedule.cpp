/*
 * Doubles the pause between searches: 1000, 2000, 4000, then 8000 ms each time.
 */
#include "engine/reconnectschedule.h"

#include <algorithm>

int ReconnectSchedule::nextRetryMs()
{
    const int pause = mNextMs == 0 ? kFirstRetryMs : mNextMs;
    mNextMs = std::min(pause * 2, kLongestRetryMs);
    return pause;
}
