#pragma once
// Value axis ticks at round numbers: a step of 1, 2 or 5 times a power of
// ten and an axis widened to whole steps, so the axis reads 11.5, 12, 12.5
// volts rather than 11.43, 11.82, 12.21.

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

}  // namespace sky::trace
