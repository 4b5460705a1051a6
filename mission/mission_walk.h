#pragma once
// Walks of the mission as the board flies it, following the repeat lines:
// the path with its points and distance, and the low-altitude check.
//
// Two repeat lines can re-arm each other and walk forever, so every walk
// stops after max_steps lines (kMaxWalkSteps unless the caller needs a
// quicker answer) and says so.

#include <cstdint>
#include <span>
#include <vector>

#include "mission/lat_lon.h"
#include "mission/mission_item.h"

namespace sky::console {

namespace mission {
constexpr uint32_t kMaxWalkSteps = 1'000'000;
constexpr double kMinSafeAltitude = 20;  // metres above home
}  // namespace mission

// Where a path point comes from: its 0-based line and the altitude above
// home the board holds on reaching it (set by lines 0 to 2, changed by 3 and
// 4, kept by "land at").
struct TPointOrigin {
    uint8_t line = 0;
    int64_t altitude_m = 0;
    bool operator==(const TPointOrigin&) const = default;
};

struct TMissionPath {
    std::vector<TLatLon> points;        // the first 200 points, for the map
    std::vector<TPointOrigin> origins;  // one per stored point
    uint32_t point_count = 0;           // every point the walk reached
    double distance_m = 0;
    bool step_limit_reached = false;

    // The walk reached more points than the map shows, or did not end.
    bool TooManyPoints() const { return point_count > mission::kMaxLines || step_limit_reached; }
};

// The path points and distance of the mission lines, starting at home.
TMissionPath ExpandPath(std::span<const TMissionItem> lines, TLatLon home,
                        uint32_t max_steps = mission::kMaxWalkSteps);

// The flat-earth length of the leg that the path's distance adds up.
double LegLength(TLatLon from, TLatLon to);

// Brings the latitude into -84.999..84.999 and the longitude into
// -179.999..179.999 (whole turns of 360 first, then clamped).
TLatLon NormalisePoint(TLatLon p);

struct TAltitudeCheck {
    bool warning = false;  // some line may take the aircraft below 20 m
    bool step_limit_reached = false;
};

// The altitude profile from 0 m: absolute lines set it, relative ones add.
TAltitudeCheck CheckAltitude(std::span<const TMissionItem> lines,
                             uint32_t max_steps = mission::kMaxWalkSteps);

}  // namespace sky::console
