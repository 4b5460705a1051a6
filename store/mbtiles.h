#pragma once
// MBTiles files in and out of the tile cache. An MBTiles file is an SQLite
// database with a `metadata` table (name/value) and a `tiles` table whose
// rows count from the south (TMS): row = 2^zoom - 1 - y.
//
// An import copies the tiles into the cache as a source of its own, named by
// the file's metadata `name` (the file name when it has none); importing the
// same file again replaces that source. Its tiles are kept as an offline
// area, so the cache limit never removes them. Only 256 x 256 PNG and JPEG
// tiles at whole-number places are taken; the others are counted and skipped.
//
// An import is all or nothing: the tiles go to a hidden source, which takes
// the place of the old one only once every tile is in. Any error, a stop or a
// kill leaves the old source as it was (a hidden source left by a kill is
// removed by the next import).

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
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
    int64_t skipped = 0;    // not a 256 x 256 PNG or JPEG
    int64_t misplaced = 0;  // zoom, column or row not a whole number in range
};

// "; N skipped (why)" for each kind of tile skipped, or nothing.
std::string SkippedText(const MbtilesImport& r);

// Called now and then with the tiles done and the total; false stops the
// import.
using ImportProgress = std::function<bool(int64_t done, int64_t total)>;

// What a hostile file may cost before its import is stopped.
struct ImportLimits {
    int64_t max_tiles = 10'000'000;
    // A query on the file that gives no row for this long is stopped (a view
    // without end).
    int64_t stall_ms = 5000;
    // Any one value the file's queries make: a tile, a metadata text.
    int max_value_bytes = 4 << 20;
    // The temporary files of the file's queries together.
    int64_t max_temp_bytes = int64_t{256} << 20;
};

struct ImportOptions {
    ImportProgress progress;  // called on the importing thread
    // Set from any thread: the import stops at once, even inside a query.
    const std::atomic<bool>* stop = nullptr;
    ImportLimits limits;
};

struct ImportFailure {
    std::string message;  // names the file and the cause
    // The file was opened and found unusable while importing (damaged,
    // hostile, stopped, or the settings file could not take it), as
    // opposed to no MBTiles file at all or a name that is taken.
    bool during_import = false;
};

std::variant<MbtilesImport, ImportFailure> ImportMbtiles(SettingsStore& store,
                                                         const std::string& path,
                                                         const ImportOptions& options = {});

// The cached places of a source inside the bounds at zoom levels from..to.
// The built-in source's places are those with a satellite tile.
std::vector<TileAddress> CachedPlaces(SettingsStore& store, int64_t source, const GeoBounds& bounds,
                                      int from_zoom, int to_zoom);

// Writes the cached tiles of the source at these places as an MBTiles file
// (the built-in source: its satellite layer, JPEG, named after the file,
// since "Built-in" names the importing station's own). Its bounds are the
// area asked for, cut to the tiles of the highest zoom written (readers
// place the picture by them at that zoom); without an area, those tiles'
// extent. The file is written beside its target and renamed into place when
// complete. The count of tiles written, or why nothing was.
std::variant<int64_t, std::string> ExportMbtiles(SettingsStore& store, int64_t source,
                                                 std::span<const TileAddress> places,
                                                 const std::string& out,
                                                 const std::optional<GeoBounds>& area = {});

}  // namespace sky
