#pragma once
// The map tile cache: satellite (JPEG) and overlay (PNG) tiles kept in the
// settings database, looked up by column, row and zoom. It works on the store's
// one connection, which the window thread and download threads share in
// SQLite's serialized mode; the statements it keeps prepared follow the
// connection across a close and a reopen of the store.

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "store/settings_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace sky {

// Equal to the download kinds of the two layers.
enum class TileLayer : uint8_t { kSatellite = 1, kOverlay = 2 };

struct TileAddress {
    int32_t x = 0, y = 0, z = 0;
    bool operator==(const TileAddress&) const = default;
};

// Brings a tile column/row into 0 .. 2^zoom - 1 (adding or subtracting 2^zoom).
int32_t WrapTileIndex(int64_t index, int zoom);
// "gmap_sat" / "gmap_tiles".
const char* TileTable(TileLayer layer);

class TileCache {
public:
    // Uses store.Connection() at each call: while the store is closed nothing
    // is found and nothing is stored. The cache must not outlive the store.
    explicit TileCache(SettingsStore& store);
    ~TileCache();
    TileCache(const TileCache&) = delete;
    TileCache& operator=(const TileCache&) = delete;

    // Row id of the tile, or -1.
    int64_t FindTile(TileLayer layer, TileAddress t);
    // The image bytes, read incrementally from the BLOB; empty when the row
    // cannot be opened.
    std::vector<uint8_t> ReadTile(TileLayer layer, int64_t row_id);
    // Inserts one row; any thread. False when nothing was stored.
    bool StoreTile(TileLayer layer, TileAddress t, std::span<const uint8_t> image);
    bool HasTile(TileLayer layer, TileAddress t) { return FindTile(layer, t) >= 0; }

    // The 3 x 3 tiles around the centre pixel, columns and rows wrapped (at
    // zoom 1 the same tile comes up more than once), from both tables.
    void DeleteViewTiles(int64_t centre_x, int64_t centre_y, int zoom);
    void DeleteZoomTiles(int zoom);
    void DeleteAllTiles();

    struct Usage {
        int64_t tiles = 0;
        int64_t bytes = 0;
    };
    // Both tables together.
    Usage CountUsage();

    // One read transaction around a batch of lookups (the nine of a redraw):
    // a lookup then skips taking and dropping the file lock. The transaction
    // is always ended by the destructor. When it cannot begin (another thread
    // has a transaction open on the shared connection) the lookups simply run
    // one by one.
    class ReadBatch {
    public:
        explicit ReadBatch(TileCache& cache);
        ~ReadBatch();
        ReadBatch(const ReadBatch&) = delete;
        ReadBatch& operator=(const ReadBatch&) = delete;

    private:
        TileCache& cache_;
        sqlite3* began_on_ = nullptr;  // the connection whose transaction this batch began
    };

private:
    enum Query { kFindSat, kFindOverlay, kInsertSat, kInsertOverlay, kBegin, kCommit, kQueryCount };

    // Prepared statements of the current connection, under mutex_. Returns null
    // when the store is closed or the statement cannot be prepared.
    sqlite3_stmt* Prepared(Query query);
    void FinalizeAll();
    void DeleteTile(TileAddress t);

    SettingsStore& store_;
    int close_hook_ = 0;
    std::mutex mutex_;
    sqlite3* prepared_on_ = nullptr;
    sqlite3_stmt* statements_[kQueryCount] = {};
};

}  // namespace sky
