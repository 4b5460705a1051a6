#pragma once
// The map sources the user added or imported, and their tiles, in the
// settings database beside the built-in tile tables (which stay as they are):
// every tile row holds its source's id. The cache also remembers when each
// tile was last shown (for all sources, the built-in one as source 0), so the
// least recently shown go first when the cache outgrows its limit.
//
// Tables are created on first use; a read-only store reads what is there and
// refuses every change. Every call is one statement or a short series on the
// shared connection, so the window thread, the download threads and the
// cache trimmer may call it side by side.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/settings_store.h"
#include "store/tile_source.h"

struct sqlite3;

namespace sky {

// Creates the tables of sources, source tiles, shown marks and offline
// areas when missing. False when they cannot be (store closed or read-only
// and never created).
bool EnsureMapSourceTables(sqlite3* db);

// Seconds since the epoch: the default clock of the shown marks.
int64_t WallSeconds();

struct CacheUsage {
    int64_t source = 0;  // kBuiltInSource or an added source's id
    int zoom = 0;
    int64_t tiles = 0;
    int64_t bytes = 0;
};

class MapSources {
public:
    using Clock = std::function<int64_t()>;

    explicit MapSources(SettingsStore& store, Clock clock = WallSeconds);
    MapSources(const MapSources&) = delete;
    MapSources& operator=(const MapSources&) = delete;

    // Added and imported sources, by name (not those an import is filling).
    std::vector<TileSource> List();
    // The built-in source too, by its name.
    std::optional<TileSource> Find(std::string_view name);
    std::optional<TileSource> FindId(int64_t id);
    // The new source's id, or why it cannot be added (checked, and its name
    // is not taken).
    std::variant<int64_t, std::string> Add(const TileSource& source);
    // The source with its tiles, shown marks and offline areas.
    bool Remove(int64_t id);

    // The tile's row, or -1.
    int64_t FindTile(int64_t source, TileAddress t);
    // The row's image bytes; empty when the row is gone.
    std::vector<uint8_t> ReadTile(int64_t row);
    // Stores or replaces the tile; any thread.
    bool StoreTile(int64_t source, TileAddress t, std::span<const uint8_t> image);

    // The tiles were shown now.
    void MarkShown(int64_t source, std::span<const TileAddress> tiles);

    // Tiles and bytes per source and zoom level, the built-in source's two
    // tables together.
    std::vector<CacheUsage> Usage();
    // Every tile byte of every source.
    int64_t TotalBytes();
    // The tiles of a source, of one zoom level or all; the built-in tables
    // for kBuiltInSource.
    void DeleteTiles(int64_t source, std::optional<int> zoom);

    SettingsStore& store() { return store_; }

private:
    SettingsStore& store_;
    Clock clock_;
};

}  // namespace sky
