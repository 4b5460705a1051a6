#pragma once
// MBTiles files in and out of the tile cache. An MBTiles file is an SQLite
// database with a `metadata` table (name/value) and a `tiles` table whose
// rows count from the south (TMS): row = 2^zoom - 1 - y.
//
// An import copies the tiles into the cache as a source of its own, named by
// the file's metadata `name` (the file name when it has none); importing the
// same file again refreshes that source. Its tiles are kept as an offline
// area, so the cache limit never removes them. Only 256 x 256 PNG and JPEG
// tiles are taken; the others are counted and skipped.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "store/cached_tiles.h"
#include "store/map_sources.h"

namespace sky {

struct GeoBounds {
    double south = 0, west = 0, north = 0, east = 0;
};

// The tiles a rectangle of the earth touches at one zoom level.
TileBox TilesCovering(const GeoBounds& bounds, int zoom);
// The rectangle one tile covers.
GeoBounds TileGeoBounds(TileAddress t);
// "S,W,N,E" in degrees; why not, when it is not four numbers in range with
// south below north and west of east.
std::variant<GeoBounds, std::string> ParseBounds(const std::string& text);

struct MbtilesImport {
    int64_t source = 0;
    std::string name;
    int64_t stored = 0;
    int64_t skipped = 0;  // not a 256 x 256 PNG or JPEG, or outside zoom 1..20
};

// Called now and then with the tiles done and the total; false stops the
// import (what was stored stays, as a source of its own).
using ImportProgress = std::function<bool(int64_t done, int64_t total)>;

std::variant<MbtilesImport, std::string> ImportMbtiles(SettingsStore& store,
                                                       const std::string& path,
                                                       const ImportProgress& progress = {});

// The cached places of a source inside the bounds at zoom levels from..to.
// The built-in source's places are those with a satellite tile.
std::vector<TileAddress> CachedPlaces(SettingsStore& store, int64_t source, const GeoBounds& bounds,
                                      int from_zoom, int to_zoom);

// Writes the cached tiles of the source at these places as an MBTiles file
// (the built-in source: its satellite layer, JPEG, named after the file,
// since "Built-in" names the importing station's own). The file is written
// beside its target and renamed into place when complete. The count of
// tiles written, or why nothing was.
std::variant<int64_t, std::string> ExportMbtiles(SettingsStore& store, int64_t source,
                                                 std::span<const TileAddress> places,
                                                 const std::string& out);

}  // namespace sky
