#pragma once
// The tiles an offline area download still has to fetch, kept in the settings
// database so that a download cut short (cancelled, crashed, power lost)
// resumes where it stopped. The connection is shared with other threads, so
// every operation is a single statement and no transaction spans two calls.
// The table is created when tiles are first queued.

#include <cstdint>
#include <span>
#include <vector>

#include "store/tile_cache.h"
#include "store/tile_source.h"

namespace sky {

struct OfflineTile {
    TileLayer layer = TileLayer::kSatellite;
    TileAddress tile;
    bool operator==(const OfflineTile&) const = default;
};

struct QueuedTile {
    int64_t id = 0;  // order of queuing
    OfflineTile tile;
    int tries = 0;  // failed attempts so far
};

// The built-in source's tiles queue in offline_queue (both layers); an added
// source's in offline_source_queue under its id (one layer, satellite).
class OfflineQueue {
public:
    explicit OfflineQueue(SettingsStore& store, int64_t source = kBuiltInSource)
        : store_(store), source_(source) {}
    int64_t source() const { return source_; }

    // Appends the tiles that are not queued yet. False when the queue cannot
    // be written (store closed or read-only); some tiles may then be queued.
    bool Add(std::span<const OfflineTile> tiles);
    // Every queued tile, in the order queued.
    std::vector<QueuedTile> Load();
    int64_t Count();
    void Remove(int64_t id);
    void SetTries(int64_t id, int tries);
    void Clear();

private:
    bool Run(const std::string& sql, int64_t id = 0, int value = 0);
    // The statement for the built-in queue, or the added sources' one.
    std::string Sql(const char* builtin, const char* added) const;

    SettingsStore& store_;
    const int64_t source_;
};

}  // namespace sky
