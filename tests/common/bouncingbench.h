#pragma once

// A crate file for the simulated bench whose block contact bounces: one crate "C" with a VMK70
// in slot 1, and a device that trips on IA above 0.45 V RMS after 100 ms and, after every
// change, shows the new level for 2 ms, the old one for 1 ms, then the new one for good. With a
// 30-ms debounce the trip and the reset count once each; without one every bounce counts.
constexpr char kBouncingBench[] = R"({"crates": [{"serial": "C", "slots": [{"slot": 1}],
    "device": {"elements": [{"type": "overcurrent", "signals": ["IA"], "pickup": 0.45,
                             "operateDelayMs": 100}], "bounceMs": [2, 1]}}]})";
