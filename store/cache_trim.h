#pragma once
// Keeps the tile cache under its size limit: while all tiles of all sources
// together take more than the limit, the least recently shown tile places
// go first (never shown counts as longest ago), except the places of an
// offline area. It reads the cache row by row (never one long statement)
// and deletes a few places per transaction, so the map's lookups on the
// shared connection never wait long; a stop flag ends it between two steps.

#include <atomic>
#include <cstdint>

#include "store/map_sources.h"
#include "store/settings_access.h"

namespace sky {

// The setting, in megabytes (of 1,000,000 bytes, as sizes are shown); 2 GB
// by default.
constexpr const char* kCacheLimitSetting = "Map_cache_limit_mb";
constexpr int32_t kDefaultCacheLimitMb = 2000;
constexpr int64_t kBytesPerMb = 1000000;
int64_t CacheLimitBytes(SettingsAccess& settings);

struct TrimOptions {
    int places_per_transaction = 16;
};

struct TrimResult {
    int64_t removed_places = 0;
    int64_t removed_bytes = 0;
    int64_t total_bytes = 0;  // after trimming
    bool under_limit = false;
};

TrimResult TrimCache(SettingsStore& store, int64_t limit_bytes, const std::atomic<bool>& stop,
                     TrimOptions options = {});

}  // namespace sky
