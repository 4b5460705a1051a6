// Value axes tick at round numbers and cover the whole range; the time axis
// ticks at round times with room for every label.
#include "tracecaster/axis_ticks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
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

TEST(TimeTicks, RoundTimesWithRoomForTheirLabels) {
    struct Case {
        double start, end, width;
        double step;
        double first;  // seconds
        int count;
        const char* second_label;
    };
    constexpr double kGap = 70;  // pixels a label takes, with its space
    const Case cases[] = {
        {0, 62, 1000, 5, 0, 13, "0:00:05"},  // not 0:00:10, 0:00:21, 0:00:31
        {0, 30, 600, 5, 0, 7, "5 s"},
        {0, 180, 1000, 15, 0, 13, "0:00:15"},
        {0, 3599.9, 1000, 300, 0, 12, "0:05:00"},  // an hour
        {0, 7200, 900, 600, 0, 13, "0:10:00"},
        {0, 36000, 300, 18000, 0, 3, "5:00:00"},       // ten hours on a narrow plot
        {0, 3.6e6, 1000, 360000, 0, 11, "100:00:00"},  // beyond the table, round hours
        {12.3, 12.8, 1000, 0.1, 12.3, 6, "12.4 s"},    // the closest zoom
        {3600.2, 3601.3, 250, 0.5, 3600.5, 2, "1:00:01.0"},
        {-3, 57, 800, 10, 0, 6, "10 s"},  // zoomed out past the start: no tick before 0
        {1234, 1294, 400, 15, 1245, 4, "0:21:00"},
    };
    for (const Case& c : cases) {
        const TimeTicks t = RoundTimeTicks(c.start, c.end, c.width, kGap);
        SCOPED_TRACE(testing::Message() << c.start << " to " << c.end << " on " << c.width);
        EXPECT_DOUBLE_EQ(t.step, c.step);
        EXPECT_NEAR(t.at(0), c.first, 1e-9);
        ASSERT_EQ(t.count, c.count);
        // Every tick lies inside the span and the labels do not touch.
        EXPECT_GE(t.at(0), std::max(0.0, c.start) - 1e-9);
        EXPECT_LE(t.at(t.count - 1), c.end + 1e-9);
        EXPECT_GE(t.step * c.width / (c.end - c.start), kGap);
        ASSERT_GE(t.count, 2);
        EXPECT_EQ(TimeTickLabel(t.at(1), t.step, c.end), c.second_label);
    }
}

TEST(TimeTicks, NothingToTickOnAnEmptyAxis) {
    for (const auto& [start, end, width] :
         {std::tuple{5.0, 5.0, 500.0}, std::tuple{7.0, 3.0, 500.0}, std::tuple{0.0, 60.0, 0.0},
          std::tuple{0.0, HUGE_VAL, 500.0}}) {
        EXPECT_EQ(RoundTimeTicks(start, end, width, 70).count, 0);
    }
}

}  // namespace
}  // namespace sky::trace
