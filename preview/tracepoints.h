#pragma once

#include <cstddef>
#include <vector>

// The points drawn of one signal: samples of the signal itself at their own times (seconds from
// the start of the test), in time order.
struct TracePoints {
    std::vector<double> times;
    std::vector<double> values;

    std::size_t size() const { return times.size(); }
    bool empty() const { return times.empty(); }
    void append(double time, double value)
    {
        times.push_back(time);
        values.push_back(value);
    }
    // The largest magnitude among the values; 0 when there are none.
    double peak() const;
};
