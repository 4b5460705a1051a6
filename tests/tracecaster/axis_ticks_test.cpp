// Value axes tick at round numbers and cover the whole range.
#include "tracecaster/axis_ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace sky::trace {
namespace {

TEST(AxisTicks, RoundStepsCoverTheRange) {
    struct Case {
        double min, max;
        double first, step;
        int intervals;
    };
    const Case cases[] = {
        {0.3, 9.7, 0, 2, 5},         // 0, 2 .. 10
        {11.04, 12.61, 11, 0.5, 4},  // a battery: 11, 11.5 .. 13
        {4, 6, 4, 0.5, 4},           // a flat series, padded to one unit either side
        {-1.23, 1.23, -2, 1, 4},
        {-50, 1234, -500, 500, 4},
        {0.0012, 0.0049, 0.001, 0.001, 4},
        {-3e38, 3e38, -4e38, 2e38, 4},  // debug values near the float limits
    };
    for (const Case& c : cases) {
        const AxisTicks t = NiceTicks(c.min, c.max, 5);
        EXPECT_DOUBLE_EQ(t.first, c.first) << c.min << " " << c.max;
        EXPECT_DOUBLE_EQ(t.step, c.step) << c.min << " " << c.max;
        EXPECT_EQ(t.intervals, c.intervals) << c.min << " " << c.max;
        EXPECT_LE(t.first, c.min);
        EXPECT_GE(t.last(), c.max);
    }
    // A tick at zero is zero, not a rounding error printed as -2.2e-16.
    EXPECT_EQ(NiceTicks(-0.7, 0.9, 5).at(2), 0.0);
}

TEST(AxisTicks, EmptyOrEndlessRangesGetOneInterval) {
    for (const auto& [min, max] :
         {std::pair{5.0, 5.0}, std::pair{7.0, 3.0}, std::pair{0.0, HUGE_VAL}}) {
        const AxisTicks t = NiceTicks(min, max, 5);
        EXPECT_EQ(t.first, min);
        EXPECT_EQ(t.intervals, 1);
    }
}

}  // namespace
}  // namespace sky::trace
