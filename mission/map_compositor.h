#pragma once
// Composes the 512 x 512 map picture from the nine view slots: satellite
// tiles (JPEG) with the hybrid overlay (PNG with transparency) drawn over
// them, or the blue "No data" tile where a satellite tile is missing. A tile
// is read from the cache and decoded only when its slot reloads; otherwise
// the slot's composite from an earlier redraw is drawn again.

#include <QImage>
#include <array>
#include <functional>

#include "mission/view_slots.h"
#include "store/tile_cache.h"

namespace sky::console {

class TMapCompositor {
public:
    // Asked for every layer that is missing from the cache, in scan order.
    using TileRequest = std::function<void(TileLayer, TileAddress)>;

    TMapCompositor(TileCache& cache, TViewSlots& view_slots);

    // ComposeView onto the canvas for this centre pixel and zoom.
    void ComposeView(QImage& canvas, TPixel centre, int zoom, const TileRequest& request);

    // The "No data" tile shown in place of a missing satellite tile.
    const QImage& no_data_tile() const { return no_data_; }

private:
    struct SlotPictures {
        QImage satellite;  // the decoded tile or the "No data" tile
        QImage overlay;    // the decoded overlay while it is loaded
        QImage composite;  // satellite with the overlay over it: what is drawn
        bool satellite_changed = true;
    };

    void ComposeSatellite(const TViewTile& v, const TileRequest& request);
    void ComposeOverlay(const TViewTile& v, const TileRequest& request);
    struct CachedTile {
        bool cached = false;
        QImage image;  // null when not cached or not a picture
    };
    CachedTile LoadTile(TileLayer layer, TileAddress t);

    TileCache& cache_;
    TViewSlots& slots_;
    std::array<SlotPictures, kViewSlots> pictures_;
    QImage no_data_;
};

}  // namespace sky::console
