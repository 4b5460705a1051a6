#pragma once
// Composes the 512 x 512 map picture from the nine view slots: satellite
// tiles (JPEG) with the hybrid overlay (PNG with transparency) drawn over
// them, or the blue "No data" tile where a satellite tile is missing. A tile
// is read from the cache and decoded only when its slot reloads; otherwise
// the slot's composite from an earlier redraw is drawn again.

#include <QImage>
#include <QThreadPool>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "mission/view_slots.h"
#include "store/map_sources.h"
#include "store/tile_cache.h"

namespace sky::console {

class TMapCompositor {
public:
    // Asked for every layer that is missing from the cache, in scan order.
    using TileRequest = std::function<void(TileLayer, TileAddress)>;

    TMapCompositor(TileCache& cache, TViewSlots& view_slots);

    // ComposeView onto the canvas for this centre pixel and zoom.
    void ComposeView(QImage& canvas, TPixel centre, int zoom, const TileRequest& request);

    // The source whose tiles are shown: the built-in one (its two layers), or
    // an added one, whose single layer (PNG or JPEG) takes the satellite
    // layer's place, without an overlay. The caller reloads the slots.
    void SetSource(int64_t source, MapSources* tiles);
    int64_t source() const { return source_; }
    // The tiles read from the cache since the last call (for the shown marks).
    std::vector<TileAddress> TakeLoaded() { return std::exchange(loaded_, {}); }

private:
    // A slot's pictures keep their buffers from one tile to the next: a
    // picture of the same size and format is decoded into the memory it
    // already has, so a cold redraw allocates next to nothing.
    struct SlotPictures {
        QImage satellite;     // the decoded satellite tile
        bool no_data = true;  // the "No data" tile shows instead of it
        QImage overlay_file;  // the overlay as its file holds it
        QImage overlay;       // the overlay, premultiplied, while it is loaded
        QImage composite;     // satellite with the overlay over it: what is drawn
    };
    // One layer of a slot as this redraw found it: its state and, when it
    // reloads and is cached, the stored bytes (empty when not cached).
    struct LayerWork {
        uint8_t state = slot_state::kLoaded;
        std::vector<uint8_t> bytes;
    };
    struct SlotWork {
        int slot = 0;
        LayerWork satellite;
        LayerWork overlay;
    };

    LayerWork BeginLayer(const TViewTile& v, TileLayer layer,
                         std::vector<std::pair<TileLayer, TileAddress>>& missing);
    void UpdatePictures(const SlotWork& work);
    void Compose(SlotPictures& pictures) const;

    TileCache& cache_;
    TViewSlots& slots_;
    std::array<SlotPictures, kViewSlots> pictures_;
    QImage no_data_;
    int64_t source_ = kBuiltInSource;
    MapSources* source_tiles_ = nullptr;
    std::vector<TileAddress> loaded_;
    // Decodes the tiles of the slots that reload side by side: decoding is
    // most of a redraw after the view moves to new tiles.
    QThreadPool decoders_;
};

}  // namespace sky::console
