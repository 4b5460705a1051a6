/*
 * Tracks, for each of the nine tiles around the map centre, whether its two layers are loaded, due
 * for reload or missing. A composition passes its centre to EnterView, then runs CheckTile on a
 * slot and, per layer, BeginLayer, the lookup and LayerLoaded. MarkArrived may cut in from the
 * worker thread, so these steps change states by compare-exchange.
 */
#include "mission/view_slots.h"

namespace sky::console {

void TViewSlot::SetTile(TileAddress t) {
    tile_x = t.x;
    tile_y = t.y;
    tile_z = t.z;
}

std::array<TViewTile, kViewSlots> ViewTiles(TPixel centre, int zoom) {
    const int32_t cx = WrapTileIndex(centre.x / kTileSize, zoom);
    const int32_t cy = WrapTileIndex(centre.y / kTileSize, zoom);
    const int32_t off_x = centre.x % kTileSize;
    const int32_t off_y = centre.y % kTileSize;
    std::array<TViewTile, kViewSlots> tiles;
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            TViewTile& v = tiles[3 * (i + 1) + (j + 1)];
            v.slot = 3 * (i + 1) + (j + 1);
            v.tile = {WrapTileIndex(int64_t{cx} + i, zoom), WrapTileIndex(int64_t{cy} + j, zoom),
                      zoom};
            // For centre.x = 700, off_x is 188: the middle column starts 188 pixels left of
            // kViewCentre, which puts the centre pixel exactly there.
            v.at = {map::kViewCentre + kTileSize * i - off_x,
                    map::kViewCentre + kTileSize * j - off_y};
        }
    }
    return tiles;
}

void TViewSlots::ReloadAll() {
    for (TViewSlot& s : slots_) {
        s.satellite_state = slot_state::kReload;
        s.overlay_state = slot_state::kReload;
    }
}

void TViewSlots::MarkArrived(TileLayer layer, TileAddress t) {
    for (TViewSlot& s : slots_) {
        if (s.tile() == t) s.state(layer) = slot_state::kReload;
    }
}

bool TViewSlots::Missing(TileLayer layer, TileAddress t) {
    for (TViewSlot& s : slots_) {
        if (s.tile() == t && s.state(layer) == slot_state::kMissing) return true;
    }
    return false;
}

void TViewSlots::EnterView(TileAddress centre) {
    // last_view_ is not atomic, so calls must stay on one thread.
    if (!(centre == last_view_)) ReloadAll();
    last_view_ = centre;
}

void TViewSlots::CheckTile(int slot, TileAddress t) {
    TViewSlot& s = slots_[slot];
    if (s.tile() == t) return;
    for (TileLayer layer : {TileLayer::kSatellite, TileLayer::kOverlay}) {
        uint8_t loaded = slot_state::kLoaded;
        // Only a loaded layer changes; a missing one stays missing until ReloadAll or MarkArrived.
        s.state(layer).compare_exchange_strong(loaded, slot_state::kReload);
    }
}

uint8_t TViewSlots::BeginLayer(int slot, TileLayer layer, TileAddress t) {
    TViewSlot& s = slots_[slot];
    uint8_t reload = slot_state::kReload;
    // A failed exchange writes the actual state into reload, so this returns kLoaded or kMissing
    // and leaves the slot's tile alone.
    if (!s.state(layer).compare_exchange_strong(reload, slot_state::kMissing)) return reload;
    s.SetTile(t);
    return slot_state::kReload;
}

void TViewSlots::LayerLoaded(int slot, TileLayer layer) {
    uint8_t missing = slot_state::kMissing;
    slots_[slot].state(layer).compare_exchange_strong(missing, slot_state::kLoaded);
}

}  // namespace sky::console
