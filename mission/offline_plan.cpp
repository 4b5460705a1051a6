/*
 * Works out which map tiles an area needs and which of them the cache already holds. The view and
 * path functions expand an area level by level into a PlaceSet, which delivers unique places
 * sorted by zoom; the grouping into levels depends on that order. The plan functions then split
 * the places into cached tiles and tiles to fetch, and the text functions word the result. An area
 * past the place limit carries a flag through all of this and is never compared with the cache for
 * a plan.
 */
#include "mission/offline_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "store/cached_tiles.h"

namespace sky::console {
namespace {

constexpr int kTileSize = 256;
constexpr TileLayer kLayers[] = {TileLayer::kSatellite, TileLayer::kOverlay};

// Packs a place into one number with 24 bits each for row and column and the zoom above them, so
// sorting keys orders by zoom, then column, then row. Both indices must be non-negative and below
// 2^24, or they would spill into the neighbouring field.
uint64_t PlaceKey(int zoom, int64_t x, int64_t y) {
    return (uint64_t(zoom) << 48) | (uint64_t(x) << 24) | uint64_t(y);
}

TileAddress FromKey(uint64_t key) {
    return {int32_t((key >> 24) & 0xFFFFFF), int32_t(key & 0xFFFFFF), int32_t(key >> 48)};
}

// C++ division rounds toward zero, which would put pixel -1 in tile 0. Here -1 / 256 gives 0 with
// a remainder and differing signs, so 1 is taken off and the result is tile -1; -256 divides
// evenly and stays -1.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The zoom must already be within the map's limits, as both callers ensure, because clamp needs
// its lower bound not to exceed the upper one.
int DeepestLevel(int zoom, int deepest) {
    return std::clamp(deepest, zoom, std::min(zoom + offline::kMaxExtraLevels, map::kMaxZoom));
}

// Unique places, kept within bounds: duplicates are dropped whenever the
// list has doubled, and counting stops past offline::kMaxPlaces.
class PlaceSet {
public:
    // x wraps around the world; a row outside it is no place.
    void Add(int zoom, int64_t x, int64_t y) {
        // At zoom 2 the rows 0 to 3 exist, so row 4 is dropped. Once the set is full, further
        // places are ignored.
        if (full_ || y < 0 || y >= (int64_t{1} << zoom)) return;
        keys_.push_back(PlaceKey(zoom, WrapTileIndex(x, zoom), y));
        if (keys_.size() >= next_compaction_) Compact();
    }
    // Set only by Compact, so it can lag behind the additions. Finish compacts once more, which
    // makes beyond_limit exact.
    bool full() const { return full_; }

    TAreaTiles Finish() {
        Compact();
        TAreaTiles area;
        area.beyond_limit = full_;
        area.places.reserve(keys_.size());
        for (uint64_t key : keys_) area.places.push_back(FromKey(key));
        return area;
    }

private:
    void Compact() {
        std::sort(keys_.begin(), keys_.end());
        keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
        full_ = full_ || static_cast<int64_t>(keys_.size()) > offline::kMaxPlaces;
        // Waiting for the list to double keeps the sorting cheap per added place: with 1,000
        // unique keys left, the next pass comes at 6,096.
        next_compaction_ = 2 * keys_.size() + 4096;
    }

    std::vector<uint64_t> keys_;
    size_t next_compaction_ = 4096;
    bool full_ = false;
};

// Visits every tile a straight segment between two world pixels crosses, in
// order, stepping one tile column or row at a time.
template <typename Visit>
void WalkSegment(double x0, double y0, double dx, double dy, Visit visit) {
    int64_t tx = static_cast<int64_t>(std::floor(x0 / kTileSize));
    int64_t ty = static_cast<int64_t>(std::floor(y0 / kTileSize));
    const int64_t end_x = static_cast<int64_t>(std::floor((x0 + dx) / kTileSize));
    const int64_t end_y = static_cast<int64_t>(std::floor((y0 + dy) / kTileSize));
    const int step_x = dx > 0 ? 1 : -1;
    const int step_y = dy > 0 ? 1 : -1;
    constexpr double kNever = std::numeric_limits<double>::infinity();
    // Fraction of the segment at which the next column or row edge is crossed.
    double next_x = dx != 0 ? ((tx + (step_x > 0)) * kTileSize - x0) / dx : kNever;
    double next_y = dy != 0 ? ((ty + (step_y > 0)) * kTileSize - y0) / dy : kNever;
    // The part of the segment that one tile takes up. With x0 = 200 and dx = 200, the first column
    // edge, at pixel 256, comes at 56 / 200 = 0.28 and the next one 1.28 later, beyond the end of
    // the segment.
    const double per_x = dx != 0 ? kTileSize / std::fabs(dx) : kNever;
    const double per_y = dy != 0 ? kTileSize / std::fabs(dy) : kNever;
    visit(tx, ty);
    // Exactly as many steps as columns and rows to cross, so rounding never
    // overshoots the end tile.
    for (int64_t left = std::abs(end_x - tx) + std::abs(end_y - ty); left > 0; --left) {
        // The nearer edge is crossed first, but an axis that has reached its end tile takes no
        // more steps. On a tie, where the segment passes through a corner, the row changes first.
        const bool along_x = ty == end_y || (tx != end_x && next_x < next_y);
        if (along_x) {
            tx += step_x;
            next_x += per_x;
        } else {
            ty += step_y;
            next_y += per_y;
        }
        // The visitor ends the walk early by returning false, as the path's does once the set is
        // full.
        if (!visit(tx, ty)) return;
    }
}

}  // namespace

TAreaTiles ViewAreaTiles(TPixel centre, int zoom, int deepest) {
    zoom = std::clamp(zoom, map::kMinZoom, map::kMaxZoom);
    deepest = DeepestLevel(zoom, deepest);
    const int64_t cx = FloorDiv(centre.x, kTileSize);
    const int64_t cy = FloorDiv(centre.y, kTileSize);
    PlaceSet set;
    for (int level = zoom; level <= deepest; ++level) {
        // Two levels deeper this is 4, so each view tile has 16 descendants and the nine together
        // 144.
        const int64_t n = int64_t{1} << (level - zoom);  // a view tile's children per side
        for (int i = -1; i <= 1; ++i) {
            for (int j = -1; j <= 1; ++j) {
                // Wrapped at the view's zoom, before scaling to the deeper level. In a world fewer
                // than three tiles wide some of the nine coincide, and the set drops the
                // duplicates.
                const int64_t bx = WrapTileIndex(cx + i, zoom);
                const int64_t by = WrapTileIndex(cy + j, zoom);
                for (int64_t a = 0; a < n; ++a) {
                    for (int64_t b = 0; b < n; ++b) set.Add(level, bx * n + a, by * n + b);
                }
            }
        }
    }
    return set.Finish();
}

TAreaTiles PathAreaTiles(std::span<const TLatLon> path, int zoom, int deepest, int margin) {
    zoom = std::clamp(zoom, map::kMinZoom, map::kMaxZoom);
    deepest = DeepestLevel(zoom, deepest);
    PlaceSet set;
    for (int level = zoom; level <= deepest && !path.empty(); ++level) {
        const int64_t world = WorldSize(level);
        auto around = [&](int64_t tx, int64_t ty) {
            // The margin is counted in tiles of the level at hand: 1 adds a 3 x 3 block around
            // each tile crossed, 0 just the tile itself.
            for (int64_t j = -margin; j <= margin; ++j) {
                for (int64_t i = -margin; i <= margin; ++i) set.Add(level, tx + i, ty + j);
            }
            return !set.full();
        };
        TPixel last = LatLonToPixel(path[0].lat, path[0].lon, level);
        // Added on its own, so a path of a single point still yields the tiles around it.
        around(last.x / kTileSize, last.y / kTileSize);
        for (const TLatLon& point : path.subspan(1)) {
            const TPixel next = LatLonToPixel(point.lat, point.lon, level);
            // Takes the shorter way round the world. In a world 1,024 pixels wide, going from
            // 1,000 to 20 gives -980, which becomes 44: a short hop east across the date line. The
            // walk may then leave the world's edge, and PlaceSet wraps the columns back.
            int64_t dx = int64_t{next.x} - last.x;
            if (dx > world / 2) dx -= world;
            if (dx < -world / 2) dx += world;
            WalkSegment(last.x, last.y, double(dx), double(int64_t{next.y} - last.y), around);
            if (set.full()) break;
            last = next;
        }
    }
    return set.Finish();
}

namespace {

// Calls `level_run` with each run of places of one zoom level.
template <typename LevelRun>
void ForEachLevel(std::span<const TileAddress> places, LevelRun level_run) {
    while (!places.empty()) {
        // Relies on places of one zoom standing next to each other, as PlaceSet::Finish returns
        // them.
        const int zoom = places.front().z;
        auto end = std::find_if(places.begin(), places.end(),
                                [zoom](const TileAddress& t) { return t.z != zoom; });
        const size_t n = static_cast<size_t>(end - places.begin());
        level_run(places.first(n));
        places = places.subspan(n);
    }
}

// For each place of one zoom level, whether the layer's tile is cached.
std::vector<bool> CachedFlags(std::span<const TileAddress> level, TileLayer layer,
                              SettingsStore& store) {
    // The level must not be empty, since its first place starts the box. One query for the
    // bounding box replaces a lookup per place; extra tiles it returns do no harm, because only
    // the listed places are looked up.
    TileBox box{level.front().x, level.front().y, level.front().x, level.front().y};
    for (const TileAddress& t : level) {
        box.x0 = std::min(box.x0, t.x);
        box.x1 = std::max(box.x1, t.x);
        box.y0 = std::min(box.y0, t.y);
        box.y1 = std::max(box.y1, t.y);
    }
    std::vector<uint64_t> cached;
    for (const TileAddress& t : CachedTilesIn(store, layer, level.front().z, box)) {
        cached.push_back(PlaceKey(t.z, t.x, t.y));
    }
    // The binary search below needs sorted keys.
    std::sort(cached.begin(), cached.end());
    std::vector<bool> flags;
    flags.reserve(level.size());
    for (const TileAddress& t : level) {
        flags.push_back(std::binary_search(cached.begin(), cached.end(), PlaceKey(t.z, t.x, t.y)));
    }
    return flags;
}

}  // namespace

TAreaPlan PlanDownload(const TAreaTiles& area, SettingsStore& store) {
    TAreaPlan plan;
    plan.beyond_limit = area.beyond_limit;
    // Leaves the tile list empty, so callers must look at the flag before the count.
    if (plan.beyond_limit) return plan;
    // Level by level, both layers of a place together: the current zoom is
    // complete first.
    ForEachLevel(area.places, [&](std::span<const TileAddress> level) {
        const std::vector<bool> satellite = CachedFlags(level, TileLayer::kSatellite, store);
        const std::vector<bool> overlay = CachedFlags(level, TileLayer::kOverlay, store);
        // Each place counts twice, once per layer: 10 places with 4 satellite tiles and no overlay
        // tiles cached give 4 cached and 16 to download.
        for (size_t i = 0; i < level.size(); ++i) {
            for (TileLayer layer : kLayers) {
                const bool cached = layer == TileLayer::kSatellite ? satellite[i] : overlay[i];
                if (cached) {
                    ++plan.cached;
                } else {
                    plan.tiles.push_back({layer, level[i]});
                }
            }
        }
    });
    return plan;
}

// An added source has one tile per place, filed under the satellite layer. If the source is not
// found, no zoom level is left out.
TAreaPlan PlanSourceDownload(const TAreaTiles& area, SettingsStore& store, int64_t source) {
    TAreaPlan plan;
    plan.beyond_limit = area.beyond_limit;
    if (plan.beyond_limit) return plan;
    MapSources sources(store);
    const std::optional<TileSource> s = sources.FindId(source);
    for (const TileAddress& t : area.places) {
        // Zoom levels the source does not serve are left out.
        if (s && !s->Covers(t.z)) continue;
        if (sources.FindTile(source, t) >= 0) {
            ++plan.cached;
        } else {
            plan.tiles.push_back({TileLayer::kSatellite, t});
        }
    }
    return plan;
}

std::string AreaPlanText(const TAreaPlan& plan) {
    const std::string limit = "; at most " + GroupedNumber(offline::kMaxTiles) +
                              " can be downloaded at once. Choose a smaller area or fewer zoom "
                              "levels.";
    // Has to come before the count, which would read 0 for such a plan. The limit is kept in
    // places, hence the doubling for two layers.
    if (plan.beyond_limit) {
        return "This area would take more than " + GroupedNumber(2 * offline::kMaxPlaces) +
               " tiles" + limit;
    }
    const int64_t count = static_cast<int64_t>(plan.tiles.size());
    if (plan.Refused()) return "This area would take " + GroupedNumber(count) + " tiles" + limit;
    if (count == 0) return "Every tile of this area is already cached.";
    return GroupedNumber(count) + (count == 1 ? " tile" : " tiles") + " to download (" +
           GroupedNumber(plan.cached) + " already cached).";
}

TCoverage CheckCoverage(std::span<const TLatLon> path, int zoom, SettingsStore& store) {
    TCoverage coverage;
    coverage.zoom = std::clamp(zoom, map::kMinZoom, map::kMaxZoom);
    // Equal zooms and no margin give just the tiles the path crosses, all of one level as
    // CachedFlags requires.
    const TAreaTiles under = PathAreaTiles(path, coverage.zoom, coverage.zoom, 0);
    coverage.places = static_cast<int64_t>(under.places.size());
    // CachedFlags reads the first place, so an empty path has to return here.
    if (under.places.empty()) return coverage;
    const std::vector<bool> satellite = CachedFlags(under.places, TileLayer::kSatellite, store);
    const std::vector<bool> overlay = CachedFlags(under.places, TileLayer::kOverlay, store);
    coverage.missing_satellite = std::count(satellite.begin(), satellite.end(), false);
    coverage.missing_overlay = std::count(overlay.begin(), overlay.end(), false);
    return coverage;
}

std::string CoverageText(const TCoverage& c) {
    const std::string zoom = std::to_string(c.zoom);
    // Two layers per place: 50 places are reported as 100 tiles.
    const std::string all = GroupedNumber(2 * c.places);
    if (c.Covered()) {
        return "The mission path is covered for offline use at zoom " + zoom + ": all " + all +
               " tiles under it are cached.";
    }
    return "At zoom " + zoom + ", " + GroupedNumber(c.missing_satellite + c.missing_overlay) +
           " of the " + all + " tiles under the mission path are not cached (" +
           GroupedNumber(c.missing_satellite) + " satellite, " + GroupedNumber(c.missing_overlay) +
           " overlay).";
}

std::string GroupedNumber(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    // Works from the right so that earlier positions stay valid: 1234567 gets a comma at 4, then
    // at 1, giving 1,234,567. With 123456 the position reaches 0 and the loop stops, so no comma
    // leads the number. The minus sign is added afterwards, so it does not count as a digit.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
    return n < 0 ? "-" + digits : digits;
}

}  // namespace sky::console
