#pragma once
// Which tiles an offline download takes: the 3 x 3 view area or the mission's
// path with a margin, at the current zoom and a few levels deeper, less what
// the cache already holds; and whether the path is fully cached at one zoom.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mission/map_view.h"
#include "store/map_sources.h"
#include "store/offline_queue.h"
#include "store/tile_cache.h"

namespace sky {
class SettingsStore;
}

namespace sky::console {

namespace offline {
constexpr int kMaxExtraLevels = 4;       // the current zoom and up to four deeper
constexpr int64_t kMaxTiles = 20000;     // one download takes at most this many tiles
constexpr int64_t kMaxPlaces = 1000000;  // planning stops counting beyond this
constexpr int kPathMargin = 1;           // tiles kept around the path on each side
}  // namespace offline

// Tile places of an area (one place holds a satellite and an overlay tile):
// unique, ordered by zoom, then x, then y.
struct TAreaTiles {
    std::vector<TileAddress> places;
    bool beyond_limit = false;  // more than offline::kMaxPlaces; `places` is incomplete
};

// The 3 x 3 tiles around the centre pixel at `zoom` (wrapped as the view
// wraps them) and the same ground at every level down to `deepest`.
TAreaTiles ViewAreaTiles(TPixel centre, int zoom, int deepest);

// The tiles under the path (points joined in order, the short way across
// the 180th meridian) and `margin` tiles around them, at zoom .. deepest.
TAreaTiles PathAreaTiles(std::span<const TLatLon> path, int zoom, int deepest, int margin);

struct TAreaPlan {
    std::vector<OfflineTile> tiles;  // both layers, to download
    int64_t cached = 0;              // tiles of the area the cache already holds
    bool beyond_limit = false;
    bool Refused() const {
        return beyond_limit || static_cast<int64_t>(tiles.size()) > offline::kMaxTiles;
    }
};

// Both layers of every place, less the tiles the store has cached.
TAreaPlan PlanDownload(const TAreaTiles& area, SettingsStore& store);

// An added source's one layer at every place it serves, less its cached tiles.
TAreaPlan PlanSourceDownload(const TAreaTiles& area, SettingsStore& store, int64_t source);

// The count shown before a download starts, or why it is refused.
std::string AreaPlanText(const TAreaPlan& plan);

struct TCoverage {
    int zoom = 0;
    int64_t places = 0;  // tiles under the path at that zoom, per layer
    int64_t missing_satellite = 0;
    int64_t missing_overlay = 0;
    bool Covered() const { return missing_satellite == 0 && missing_overlay == 0; }
};

// Whether both layers of every tile under the path are cached at `zoom`.
TCoverage CheckCoverage(std::span<const TLatLon> path, int zoom, SettingsStore& store);
std::string CoverageText(const TCoverage& coverage);

// 12345 as "12,345".
std::string GroupedNumber(int64_t n);

}  // namespace sky::console
