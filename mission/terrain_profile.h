#pragma once
// The mission's path over the terrain: samples along the path the map draws
// (home, each point, and home again after a "return home" end marker), with
// the planned height above sea level (the terrain at home plus the altitude
// above home, taken linearly along each leg) and the clearance over the
// terrain. The climb-out is not judged (home is taken at the first point's
// altitude) nor the descent home (the last point's altitude). A leg is named
// by the 1-based line it flies to.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mission/mission_item.h"
#include "mission/mission_walk.h"
#include "mission/terrain_tiles.h"

namespace sky::console {

namespace terrain {
constexpr double kDefaultStepM = 30;       // sample at least this often
constexpr int kSamplesPerLeg = 10;         // and at least this many times per leg
constexpr size_t kMaxSamples = 1'000'000;  // a longer path is sampled less often
constexpr int32_t kDefaultClearanceM = 30;
inline constexpr const char* kClearanceKey = "Terrain clearance";
inline constexpr const char* kFolderKey = "Elevation folder";
}  // namespace terrain

struct TProfileSample {
    double distance_m = 0;  // along the path from home
    TLatLon at;
    double planned_m = 0;  // above sea level
    std::optional<double> terrain_m;
    int line = 0;  // 1-based line of the leg

    std::optional<double> clearance_m() const {
        if (!terrain_m) return std::nullopt;
        return planned_m - *terrain_m;
    }
};

struct TLegClearance {
    int line = 0;
    std::optional<double> lowest_m;  // nullopt: no elevation data along the leg
};

struct TLowestClearance {
    double clearance_m = 0;
    int line = 0;
    double distance_m = 0;
};

struct TTerrainProfile {
    std::optional<double> home_terrain_m;  // nullopt: nothing could be judged
    std::vector<TProfileSample> samples;
    // The legs in flying order: from home to the first point, between the
    // points, and back home when the mission ends so.
    std::vector<TLegClearance> legs;
    bool returns_home = false;
    std::optional<TLowestClearance> lowest;
    double length_m = 0;
    double uncovered_m = 0;  // path length over ground without elevation data
    std::vector<std::string> tile_errors;

    // One flag per leg: its clearance is under limit_m somewhere.
    std::vector<bool> LowLegs(int32_t limit_m) const;
};

TTerrainProfile BuildTerrainProfile(std::span<const TMissionItem> lines, TLatLon home,
                                    TElevationFolder& terrain,
                                    double step_m = terrain::kDefaultStepM,
                                    uint32_t max_steps = mission::kMaxWalkSteps);

// The question before a write, or nullopt when the terrain gives no reason
// to ask: the lowest clearance under the limit, ground without elevation
// data, tiles that were refused, no data at home.
std::optional<std::string> TerrainWarningText(const TTerrainProfile& profile, int32_t limit_m);

// The part of the path over ground without elevation data, as the warning
// and the summary give it: whole metres (at least 1 when there is any) and
// per cent of the path. nullopt when all of the path was judged, or none.
struct TUncoveredShare {
    int64_t metres = 0;
    int64_t percent = 0;
};
std::optional<TUncoveredShare> UncoveredShare(const TTerrainProfile& profile);

// Whole metres as the warning and the summary show them: a clearance of
// 29.6 m is under a 30 m limit and shown as 29.
int64_t WholeMetres(double metres);
// A clearance under the limit in whole metres, as the warning says it.
bool UnderLimit(double clearance_m, int32_t limit_m);

}  // namespace sky::console
