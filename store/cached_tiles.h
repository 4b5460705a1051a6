#pragma once
// Which tiles of a rectangle of one zoom level the cache holds, in one query
// (planning an offline download looks at thousands of places at once).

#include <cstdint>
#include <vector>

#include "store/tile_cache.h"

namespace sky {

// Columns x0 .. x1 and rows y0 .. y1, inclusive.
struct TileBox {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The cached tiles of the layer inside the box at that zoom; empty while the
// store is closed.
std::vector<TileAddress> CachedTilesIn(SettingsStore& store, TileLayer layer, int zoom,
                                       TileBox box);

}  // namespace sky
