#pragma once
// The nine tiles of the 3 x 3 map view: which tile each slot holds and the
// state of its two layers. The download worker marks a layer for reload when
// it has stored a tile the slot shows, so the tile and the states are atomics;
// the pictures themselves live with the window (TMapCompositor).

#include <array>
#include <atomic>
#include <cstdint>

#include "mission/map_view.h"
#include "store/tile_cache.h"

namespace sky::console {

namespace slot_state {
constexpr uint8_t kLoaded = 0;
constexpr uint8_t kReload = 1;
constexpr uint8_t kMissing = 2;
}  // namespace slot_state

struct TViewSlot {
    std::atomic<int32_t> tile_x{-1};
    std::atomic<int32_t> tile_y{-1};
    std::atomic<int32_t> tile_z{-1};
    std::atomic<uint8_t> satellite_state{slot_state::kReload};
    std::atomic<uint8_t> overlay_state{slot_state::kReload};

    TileAddress tile() const { return {tile_x, tile_y, tile_z}; }
    void SetTile(TileAddress t);
    std::atomic<uint8_t>& state(TileLayer layer) {
        return layer == TileLayer::kSatellite ? satellite_state : overlay_state;
    }
};

// One slot of a composition: its index, the tile it should show and where
// the tile's top-left corner lands in the 512 x 512 area.
struct TViewTile {
    int slot = 0;
    TileAddress tile;
    TPixel at;
};

constexpr int kViewSlots = 9;
constexpr int kTileSize = 256;

// The nine tiles around a centre pixel in scan order: column offset -1, 0, 1
// and, inside, row offset -1, 0, 1; slot = 3 * (column + 1) + (row + 1).
std::array<TViewTile, kViewSlots> ViewTiles(TPixel centre, int zoom);

class TViewSlots {
public:
    TViewSlot& operator[](int slot) { return slots_[slot]; }

    // Both layers of all nine slots to reload.
    void ReloadAll();
    // Worker thread: a tile of this layer was stored; every slot showing it
    // reloads that layer.
    void MarkArrived(TileLayer layer, TileAddress t);
    // The centre tile of this composition; when it differs from the previous
    // one every slot reloads.
    void EnterView(TileAddress centre);

    // True while some slot shows tile t with that layer missing.
    bool Missing(TileLayer layer, TileAddress t);
    // Step one of both layers: a loaded layer whose slot holds another tile
    // than t turns to reload.
    void CheckTile(int slot, TileAddress t);
    // A layer to reload takes tile t and is set to missing before it is
    // looked up, so a worker that stores the tile meanwhile turns it back to
    // reload and nothing is lost. Returns the state the layer had.
    uint8_t BeginLayer(int slot, TileLayer layer, TileAddress t);
    // The lookup of that layer found and decoded the tile; a reload the
    // worker asked for since BeginLayer stays.
    void LayerLoaded(int slot, TileLayer layer);

private:
    std::array<TViewSlot, kViewSlots> slots_;
    TileAddress last_view_{-1, -1, -1};
};

}  // namespace sky::console
