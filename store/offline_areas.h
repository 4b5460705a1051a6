#pragma once
// The offline areas the user downloaded, each with the tile places it took
// (one place: a column, row and zoom of one source; for the built-in source
// both layers). The cache trimmer never removes a tile of an area; removing
// the area lets its tiles age out like any other.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "store/map_sources.h"

namespace sky {

struct OfflineArea {
    int64_t id = 0;
    int64_t source = kBuiltInSource;
    std::string name;
    int64_t created = 0;  // seconds since the epoch
    int64_t places = 0;
};

class OfflineAreas {
public:
    explicit OfflineAreas(SettingsStore& store) : store_(store) {}

    // The new area's id, or -1 when it cannot be written.
    int64_t Add(int64_t source, const std::string& name, std::span<const TileAddress> places);
    // Newest first; not those of a source an import is filling.
    std::vector<OfflineArea> List();
    std::vector<TileAddress> Places(int64_t area);
    void Remove(int64_t area);

private:
    SettingsStore& store_;
};

}  // namespace sky
