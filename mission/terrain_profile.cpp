/*
 * Turns mission lines into a sampled height profile and judges it against the clearance limit.
 * Legs expands the lines into straight stretches; BuildTerrainProfile walks them in flying order,
 * asks the elevation folder for the ground at each sample and gathers the lowest clearance per leg
 * and overall. LowLegs, UncoveredShare and TerrainWarningText then read the finished profile
 * without touching the tiles. Clearances are compared through UnderLimit, so the flags and the
 * text agree.
 */
#include "mission/terrain_profile.h"

#include <algorithm>
#include <cmath>

namespace sky::console {
namespace {

struct Leg {
    TLatLon from, to;
    double altitude_from = 0, altitude_to = 0;  // above home
    int line = 0;
    double length_m = 0;
};

std::vector<Leg> Legs(std::span<const TMissionItem> lines, TLatLon home, uint32_t max_steps,
                      bool* returns_home) {
    const TMissionPath path = ExpandPath(lines, home, max_steps);
    std::vector<Leg> legs;
    *returns_home = false;
    if (path.points.empty()) return legs;
    TLatLon from = home;
    // The first leg starts at its end altitude, so it is level. With points at 50 m and 80 m the
    // legs run 50 to 50, then 50 to 80.
    double altitude = static_cast<double>(path.origins.front().altitude_m);
    for (size_t i = 0; i < path.points.size(); ++i) {
        const double to_altitude = static_cast<double>(path.origins[i].altitude_m);
        legs.push_back({from, path.points[i], altitude, to_altitude, path.origins[i].line + 1, 0});
        from = path.points[i];
        altitude = to_altitude;
    }
    // A path cut off at the step limit has not reached its end marker, so no way home is added.
    // The added leg is level and carries the number of the last line.
    if (!path.step_limit_reached && lines.back().command == mission::kEndReturnHome) {
        legs.push_back({from, home, altitude, altitude, static_cast<int>(lines.size()), 0});
        *returns_home = true;
    }
    for (Leg& leg : legs) leg.length_m = LegLength(leg.from, leg.to);
    return legs;
}

}  // namespace

// Within a micrometre of a whole metre is that metre: sums of weighted posts
// land a hair under it.
int64_t WholeMetres(double metres) { return static_cast<int64_t>(std::floor(metres + 1e-6)); }

// A clearance equal to the limit passes: with a limit of 30, 29.9999999 counts as 30 and is not
// low.
bool UnderLimit(double clearance_m, int32_t limit_m) { return WholeMetres(clearance_m) < limit_m; }

std::vector<bool> TTerrainProfile::LowLegs(int32_t limit_m) const {
    std::vector<bool> low;
    for (const TLegClearance& leg : legs)
        low.push_back(leg.lowest_m && UnderLimit(*leg.lowest_m, limit_m));
    return low;
}

TTerrainProfile BuildTerrainProfile(std::span<const TMissionItem> lines, TLatLon home,
                                    TElevationFolder& terrain, double step_m, uint32_t max_steps) {
    TTerrainProfile profile;
    profile.home_terrain_m = terrain.HeightAt(home);
    const std::vector<Leg> legs = Legs(lines, home, max_steps, &profile.returns_home);
    for (const Leg& leg : legs) profile.length_m += leg.length_m;
    // Planned heights are built on the terrain at home; without it the profile keeps its length
    // but gets no samples or legs.
    if (!profile.home_terrain_m) {
        profile.tile_errors = terrain.errors();
        return profile;
    }
    // A path of thousands of kilometres would take gigabytes at 30 m.
    const double step = std::max({step_m, 1.0, profile.length_m / terrain::kMaxSamples});
    double start = 0;
    for (const Leg& leg : legs) {
        // A 1000 m leg at a 30 m step gets 34 intervals of about 29.4 m; a 100 m leg would need 4
        // but gets 10.
        const int n =
            std::max(terrain::kSamplesPerLeg, static_cast<int>(std::ceil(leg.length_m / step)));
        TLegClearance clearance{leg.line, std::nullopt};
        std::optional<double> previous_terrain;
        for (int j = 0; j <= n; ++j) {
            const double t = static_cast<double>(j) / n;
            TProfileSample s;
            s.distance_m = start + t * leg.length_m;
            s.at = {leg.from.lat + t * (leg.to.lat - leg.from.lat),
                    leg.from.lon + t * (leg.to.lon - leg.from.lon)};
            // With home at 400 m and a leg climbing from 50 to 100 m, the middle is planned at 475
            // m; ground at 440 m there leaves 35 m.
            s.planned_m = *profile.home_terrain_m + leg.altitude_from +
                          t * (leg.altitude_to - leg.altitude_from);
            s.terrain_m = terrain.HeightAt(s.at);
            s.line = leg.line;
            // An interval counts as uncovered when either end lacks data, so one bare sample
            // between covered ones costs two intervals.
            if (j > 0 && (!s.terrain_m || !previous_terrain)) {
                profile.uncovered_m += leg.length_m / n;
            }
            previous_terrain = s.terrain_m;
            // Done before the skip below: a shared point counts for both legs it joins, though it
            // is stored just once and, as the overall lowest, names the earlier leg.
            if (const auto c = s.clearance_m()) {
                if (!clearance.lowest_m || *c < *clearance.lowest_m) clearance.lowest_m = c;
            }
            // The first sample of a leg is the last of the one before.
            if (j == 0 && &leg != &legs.front()) continue;
            if (const auto c = s.clearance_m()) {
                if (!profile.lowest || *c < profile.lowest->clearance_m) {
                    profile.lowest = TLowestClearance{*c, s.line, s.distance_m};
                }
            }
            profile.samples.push_back(s);
        }
        profile.legs.push_back(clearance);
        start += leg.length_m;
    }
    profile.tile_errors = terrain.errors();
    return profile;
}

std::optional<TUncoveredShare> UncoveredShare(const TTerrainProfile& profile) {
    if (!profile.home_terrain_m || profile.uncovered_m <= 0 || profile.length_m <= 0) {
        return std::nullopt;
    }
    return TUncoveredShare{
        std::max<int64_t>(1, std::lround(profile.uncovered_m)),
        std::lround(std::min(100.0, 100 * profile.uncovered_m / profile.length_m))};
}

std::optional<std::string> TerrainWarningText(const TTerrainProfile& profile, int32_t limit_m) {
    std::vector<std::string> notes;
    if (profile.length_m == 0) return std::nullopt;  // nothing is flown
    if (!profile.home_terrain_m) {
        notes.push_back(
            "There is no elevation data at home, so the terrain clearance was not checked.");
    } else if (profile.lowest && UnderLimit(profile.lowest->clearance_m, limit_m)) {
        // Rounding is downward, so -3.2 becomes -4 and reads as 4 m below.
        const int64_t c = WholeMetres(profile.lowest->clearance_m);
        notes.push_back("Line " + std::to_string(profile.lowest->line) + " passes " +
                        (c < 0 ? std::to_string(-c) + " m below" : std::to_string(c) + " m above") +
                        " the terrain (limit " + std::to_string(limit_m) + " m).");
    }
    if (const auto uncovered = UncoveredShare(profile)) {
        notes.push_back(std::to_string(uncovered->metres) + " m of the path (" +
                        std::to_string(uncovered->percent) +
                        " %) crosses ground without elevation data.");
    }
    for (const std::string& error : profile.tile_errors) {
        notes.push_back("Elevation tile refused: " + error + ".");
    }
    if (notes.empty()) return std::nullopt;
    std::string text;
    for (const std::string& note : notes) text += note + (&note == &notes.back() ? " " : "\n");
    return text + "Write anyway?";
}

}  // namespace sky::console
