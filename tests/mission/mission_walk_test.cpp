/*
 * Checks the two walks over a mission's lines, ExpandPath and CheckAltitude, and the point
 * clean-up in NormalisePoint. ExpandPath starts at a home position, follows moves and repeats, and
 * yields the points, the line and altitude behind each, a total count and the distance flown.
 * CheckAltitude follows the same jumps but reports only whether the altitude gets too low. Both
 * count steps and stop at a limit, since repeats can keep a walk going far beyond the number of
 * lines.
 */
#include "mission/mission_walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sky::console {
namespace {

using namespace mission;
using Lines = std::vector<TMissionItem>;

const TLatLon kHome{55.0, 73.0};

// Rounds to the nearest 1e-7 degree, because a product such as 55.001 * 1e7 may fall just below
// the whole number and a plain cast would cut it down by one.
TMissionItem Goto(double lat, double lon, int16_t alt = 50) {
    return {.command = kGotoNavpoint,
            .p1 = static_cast<int32_t>(std::lround(lat * 1e7)),
            .p2 = static_cast<int32_t>(std::lround(lon * 1e7)),
            .p3 = alt};
}
// `jump_line` is an index from 0, and `times` counts the passes flown after the first one.
TMissionItem Repeat(uint8_t jump_line, int16_t times) {
    return {.command = kRepeat, .jump_line = jump_line, .p3 = times};
}
// p1 and p2 are metres north and east for the offset commands, but hundredths of a degree and
// metres for the bearing commands.
TMissionItem Relative(uint8_t command, int32_t p1, int32_t p2, int16_t climb) {
    return {.command = command, .p1 = p1, .p2 = p2, .p3 = climb};
}

TEST(MissionPath, EmptyMissionHasNoPointsAndNoDistance) {
    TMissionPath path = ExpandPath(Lines{EndMarker()}, kHome);
    EXPECT_EQ(path.point_count, 0u);
    EXPECT_TRUE(path.points.empty());
    EXPECT_EQ(path.distance_m, 0);
    EXPECT_FALSE(path.TooManyPoints());
}

TEST(MissionPath, NavpointsOneThousandthOfADegreeApartAre111Metres) {
    // The first point is measured from home, which it sits on.
    Lines lines = {Goto(55.0, 73.0), Goto(55.001, 73.0), EndMarker()};
    TMissionPath path = ExpandPath(lines, kHome);
    EXPECT_EQ(path.point_count, 2u);
    // The scale is 0.009 degrees of latitude per 1000 m, so 0.001 degrees is 111.111 m.
    EXPECT_NEAR(path.distance_m, 111.111, 1e-3);
}

TEST(MissionPath, BearingNinetyDegreesThousandMetresIsEastOfHome) {
    TMissionPath path =
        ExpandPath(Lines{Relative(kGotoBaseBearing, 9000, 1000, 50), EndMarker()}, kHome);
    ASSERT_EQ(path.points.size(), 1u);
    EXPECT_NEAR(path.points[0].lat, kHome.lat, 1e-9);
    // 1000 m is 0.009 degrees along a meridian; dividing by cos(55°), about 0.574, gives about
    // 0.0157 degrees of longitude.
    EXPECT_NEAR(path.points[0].lon, kHome.lon + 0.009 / std::fabs(std::cos(55.0 * M_PI / 180)),
                1e-9);
    EXPECT_NEAR(path.distance_m, 1000, 0.01);
}

TEST(MissionPath, PointsTellTheirLineAndTheAltitudeReached) {
    // A climb adds to the altitude; "land at" keeps it (its P3 is a heading).
    Lines lines = {{.command = kTakeoff},
                   Goto(55.0, 73.0, 50),
                   Relative(kGotoCurrentOffset, 100, 0, 20),
                   {.command = kLandAt, .p1 = 550010000, .p2 = 730000000, .p3 = 9000, .p4 = 5},
                   EndMarker()};
    TMissionPath path = ExpandPath(lines, kHome);
    EXPECT_EQ(path.origins, (std::vector<TPointOrigin>{{1, 50}, {2, 70}, {3, 70}}));
}

TEST(MissionPath, RelativeCommandsStartFromTheCurrentPoint) {
    Lines lines = {Relative(kGotoBaseOffset, 1000, 0, 50), Relative(kGotoCurrentOffset, 1000, 0, 0),
                   Relative(kGotoCurrentBearing, 18000, 2000, 0), EndMarker()};
    TMissionPath path = ExpandPath(lines, kHome);
    ASSERT_EQ(path.points.size(), 3u);
    // 1000 m north of home adds 0.009 degrees, and the next 1000 m start from there. Bearing 18000
    // is due south, so 2000 m lead back to 55.0; the distance is 1000 + 1000 + 2000.
    EXPECT_NEAR(path.points[0].lat, 55.009, 1e-9);
    EXPECT_NEAR(path.points[1].lat, 55.018, 1e-9);
    EXPECT_NEAR(path.points[2].lat, 55.0, 1e-9);
    EXPECT_NEAR(path.distance_m, 4000, 0.1);
}

TEST(MissionPath, RepeatCounts) {
    struct Case {
        int16_t times;
        uint32_t points;
    };
    // Lines 0 and 1 fly once, then N more times (once more for N <= 0).
    const Case cases[] = {{3, 8}, {1, 4}, {0, 4}, {-5, 4}, {99, 200}, {100, 202}};
    for (const auto& c : cases) {
        Lines lines = {Goto(55.0, 73.0), Goto(55.001, 73.0), Repeat(0, c.times), EndMarker()};
        TMissionPath path = ExpandPath(lines, kHome);
        EXPECT_EQ(path.point_count, c.points) << c.times;
        // Points past kMaxLines are counted but not stored. With 99 repeats the count is 2 + 2 *
        // 99 = 200, which still fits; 100 repeats give 202, and only then does TooManyPoints()
        // hold.
        EXPECT_EQ(path.points.size(), std::min<size_t>(c.points, kMaxLines)) << c.times;
        EXPECT_EQ(path.TooManyPoints(), c.points > kMaxLines) << c.times;
        EXPECT_FALSE(path.step_limit_reached);
    }
}

TEST(MissionPath, ReArmingRepeatsStopAtTheStepLimit) {
    // Line 3 jumps back over line 1, which re-arms the shared loop state.
    Lines lines = {Goto(55.0, 73.0), Repeat(0, 2), Goto(55.001, 73.0), Repeat(1, 2), EndMarker()};
    TMissionPath path = ExpandPath(lines, kHome);
    EXPECT_TRUE(path.step_limit_reached);
    EXPECT_TRUE(path.TooManyPoints());
    // Filling the point store does not end the walk; it goes on counting until the step limit
    // stops it.
    EXPECT_EQ(path.points.size(), kMaxLines);
    EXPECT_TRUE(CheckAltitude(lines).step_limit_reached);
}

TEST(MissionPath, ACallerMayLimitTheWalkToFewerSteps) {
    // Four lines, the end marker included, are four steps.
    const Lines straight = {Goto(55.0, 73.0), Goto(55.001, 73.0), Goto(55.002, 73.0), EndMarker()};
    struct Case {
        uint32_t max_steps;
        bool stopped;
    };
    // Reaching the end marker costs a step too: a limit of 3 covers the navpoints but stops before
    // the marker, and 0 stops before the first line.
    for (const Case& c : {Case{4, false}, Case{3, true}, Case{0, true}}) {
        EXPECT_EQ(ExpandPath(straight, kHome, c.max_steps).step_limit_reached, c.stopped)
            << c.max_steps;
        EXPECT_EQ(CheckAltitude(straight, c.max_steps).step_limit_reached, c.stopped)
            << c.max_steps;
    }
    const Lines endless = {Goto(55.0, 73.0), Repeat(0, 2), Goto(55.001, 73.0), Repeat(1, 2),
                           EndMarker()};
    const TMissionPath path = ExpandPath(endless, kHome, 1000);
    EXPECT_TRUE(path.step_limit_reached);
    // A step handles one line and adds at most one point, so the step limit also bounds the count.
    EXPECT_LE(path.point_count, 1000u);
}

TEST(MissionPath, PointsAreNormalised) {
    struct Case {
        TLatLon in, out;
    };
    // Latitude is clamped to 84.999 either way, while longitude wraps by whole turns and is then
    // held within 179.999: 190 - 360 = -170, and 180 wraps to -180, which becomes -179.999. The
    // 1e300 case takes its expected longitude from the function itself, so what it checks is that
    // the call returns and stays in range.
    const Case cases[] = {
        {{90, 0}, {84.999, 0}},
        {{-95, 10}, {-84.999, 10}},
        {{0, 190}, {0, -170}},
        {{0, -190}, {0, 170}},
        {{0, 180}, {0, -179.999}},
        {{0, 720.5}, {0, 0.5}},
        {{0, 1e300}, {0, NormalisePoint({0, 1e300}).lon}},
    };
    for (const auto& c : cases) {
        TLatLon p = NormalisePoint(c.in);
        EXPECT_NEAR(p.lat, c.out.lat, 1e-9);
        EXPECT_NEAR(p.lon, c.out.lon, 1e-9) << c.in.lon;
        // A NaN longitude would fail here as well, since comparisons with NaN are false.
        EXPECT_LE(std::fabs(p.lon), 179.999);
    }
    // A point 2000 km north of home near the pole: clamped, and the walk ends.
    TMissionPath path =
        ExpandPath(Lines{Relative(kGotoBaseOffset, 2000000000, 5, 0), EndMarker()}, {84.9, 0});
    // At 0.009 degrees per 1000 m the offset comes to 18000 degrees, so the clamp alone decides
    // the latitude. at() throws if the walk made no point, which fails the test.
    EXPECT_NEAR(path.points.at(0).lat, 84.999, 1e-9);
}

TEST(AltitudeCheck, Cases) {
    struct Case {
        const char* name;
        Lines lines;
        bool warning;
    };
    const Case cases[] = {
        {"empty", {EndMarker()}, false},
        {"all high",
         {Goto(55, 73, 20), Relative(1, 0, 10, 30), Relative(2, 0, 0, 100), EndMarker()},
         false},
        {"navpoint at 15", {Goto(55, 73, 15), EndMarker()}, true},
        {"climb down to 15", {Goto(55, 73, 30), Relative(3, 0, 10, -15), EndMarker()}, true},
        {"climb up", {Goto(55, 73, 30), Relative(4, 0, 10, 5), EndMarker()}, false},
        {"relative from zero", {Relative(4, 0, 10, 19), EndMarker()}, true},
        {"repeated descent",
         {Goto(55, 73, 50), Relative(4, 0, 0, -10), Repeat(1, 3), EndMarker()},
         true},
        {"repeat count of 8 bits",
         {Goto(55, 73, 50), Relative(4, 0, 0, -10), Repeat(1, 256), EndMarker()},
         false},
        {"takeoff and land only", {{.command = kTakeoff}, {.command = kLand}, EndMarker()}, false},
    };
    for (const auto& c : cases) {
        TAltitudeCheck check = CheckAltitude(c.lines);
        EXPECT_EQ(check.warning, c.warning) << c.name;
        EXPECT_FALSE(check.step_limit_reached) << c.name;
    }
}

}  // namespace
}  // namespace sky::console
