#pragma once
// Axis ticks at round numbers. Value axes step by 1, 2 or 5 times a power of
// ten and are widened to whole steps, so the axis reads 11.5, 12, 12.5 volts
// rather than 11.43, 11.82, 12.21. The time axis keeps the span shown and
// ticks at round times (10 s, 15 s, 1 min, 5 min, 1 h) inside it.

#include <string>

namespace sky::trace {

struct AxisTicks {
    double first = 0;  // the lowest tick: the bottom of the axis
    double step = 1;
    int intervals = 1;  // ticks at first + k * step for k = 0 .. intervals

    double at(int k) const { return first + step * k; }
    double last() const { return at(intervals); }
};

// Round ticks from at or below `min` to at or above `max` with at most
// `most` intervals (at least 2). A range that is empty or not finite gets
// one interval from `min`.
AxisTicks NiceTicks(double min, double max, int most);

struct TimeTicks {
    double step = 1;      // seconds
    long long first = 0;  // the first tick is at first * step seconds
    int count = 0;

    double at(int k) const { return static_cast<double>(first + k) * step; }
};

// Ticks at the smallest round step (0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30 s,
// 1, 2, 5, 10, 15, 30 min, 1, 2, 5, 10 h, ...) that keeps neighbouring
// ticks at least `min_gap` pixels apart on an axis of `width` pixels showing
// `start` to `end` seconds. Only ticks from 0 on, inside the span, are given.
TimeTicks RoundTimeTicks(double start, double end, double width, double min_gap);

// A tick's label: "12.5 s" while the span shown ends before a minute,
// otherwise H:MM:SS; tenths are added when the step is below a second.
std::string TimeTickLabel(double seconds, double step, double end);

}  // namespace sky::trace
