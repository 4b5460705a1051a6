#pragma once
// A real tile database for the map benchmarks: a square block of tiles of
// both layers at one zoom level, in "tq_data" in a temp folder, with the
// images the caller gives (decodable ones for redraws, marked bytes for
// lookups).

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "store/settings_store.h"
#include "store/tile_cache.h"
#include "tests/support/temp_folder.h"

namespace sky::bench {

struct TileDbOptions {
    int tiles_per_table = 10000;  // rounded up to a square block
    int zoom = 18;
    int32_t first_x = 184450;  // top-left tile of the block, near the default map home
    int32_t first_y = 82870;
    std::vector<uint8_t> satellite_image;  // empty: 4 KB of bytes with the JFIF marker
    std::vector<uint8_t> overlay_image;    // empty: 1 KB of bytes with the PNG marker
};

class TileDbFixture {
public:
    explicit TileDbFixture(TileDbOptions options = {}) : options_(std::move(options)) {
        if (options_.satellite_image.empty()) options_.satellite_image = Marked(4096, 6, "JFIF");
        if (options_.overlay_image.empty()) options_.overlay_image = Marked(1024, 1, "PNG");
        side_ = static_cast<int>(std::ceil(std::sqrt(options_.tiles_per_table)));
        store_.OpenStore();
        // One transaction for the whole fill; one per tile would take minutes.
        store_.ExecStatement("BEGIN");
        for (int i = 0; i < side_; ++i) {
            for (int j = 0; j < side_; ++j) {
                const TileAddress t = At(i, j);
                cache_.StoreTile(TileLayer::kSatellite, t, options_.satellite_image);
                cache_.StoreTile(TileLayer::kOverlay, t, options_.overlay_image);
            }
        }
        store_.ExecStatement("COMMIT");
    }

    SettingsStore& store() { return store_; }
    TileCache& cache() { return cache_; }
    int side() const { return side_; }
    // The tile in column i, row j of the block.
    TileAddress At(int i, int j) const {
        return {options_.first_x + i, options_.first_y + j, options_.zoom};
    }
    // The middle of the block, where a view's nine tiles are all stored.
    TileAddress Centre() const { return At(side_ / 2, side_ / 2); }
    // World pixel of the centre tile's middle, for views centred there.
    int64_t CentrePixelX() const { return int64_t{Centre().x} * 256 + 128; }
    int64_t CentrePixelY() const { return int64_t{Centre().y} * 256 + 128; }

private:
    static std::vector<uint8_t> Marked(size_t size, size_t at, const std::string& marker) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
        for (size_t i = 0; i < marker.size(); ++i) bytes[at + i] = marker[i];
        return bytes;
    }

    TileDbOptions options_;
    int side_ = 0;
    test::TempFolder folder_;
    SettingsStore store_{folder_.File("tq_data")};
    TileCache cache_{store_};
};

}  // namespace sky::bench
