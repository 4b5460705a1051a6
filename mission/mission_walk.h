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

struct TMissionPath {
    std::vector<TLatLon> points;  // the first 200 points, for the map
    uint32_t point_count = 0;     // every point the walk reached
    double distance_m = 0;
    bool step_limit_reached = false;

    // The walk reached more points than the map shows, or did not end.
    bool TooManyPoints() const { return point_count > mission::kMaxLines || step_limit_reached; }
};

// The path points and distance of the mission lines, starting at home.
TMissionPath ExpandPath(std::span<const TMissionItem> lines, TLatLon home,
                        uint32_t max_steps = mission::kMaxWalkSteps);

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
