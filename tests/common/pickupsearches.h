#pragma once

// The pickup search the tests start from: the phase currents from 900 to 1100 A in steps of
// 10 A held 0.3 s, judged against a pickup of 1000 A ± 5 % and a reset ratio of 0.95 ± 5 %, the
// default simulated device's overcurrent stage at the default coefficient.

#include "model/pickupsearch.h"

inline PickupSearch overcurrentSearch()
{
    PickupSearch search;
    search.ramped = {OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC};
    search.start = 900;
    search.end = 1100;
    search.stepSize = 10;
    search.holdSeconds = 0.3;
    search.expectedPickup = 1000;
    search.pickupTolerancePercent = 5;
    search.expectedResetRatio = 0.95;
    search.resetRatioTolerancePercent = 5;
    return search;
}
