#pragma once
// The picture size a tile file claims in its header, read without decoding:
// from the first frame header (SOF) of a JPEG and the IHDR chunk of a PNG.
// Tiles are 256 x 256; a file that claims anything else is refused before a
// decoder sees it, since a few kilobytes can claim a picture of gigabytes.

#include <cstdint>
#include <optional>
#include <span>

#include "store/tile_cache.h"

namespace sky {

struct PictureSize {
    uint32_t width = 0, height = 0;
    bool operator==(const PictureSize&) const = default;
};

constexpr uint32_t kTilePixels = 256;

// Nothing unless the bytes start a JPEG whose segments lead, whole and in
// order, to a frame header.
std::optional<PictureSize> JpegPictureSize(std::span<const uint8_t> bytes);
// Nothing unless the bytes start with the PNG signature and an IHDR chunk.
std::optional<PictureSize> PngPictureSize(std::span<const uint8_t> bytes);
// A JPEG (satellite) or PNG (overlay) whose header says 256 x 256.
bool HasTileSize(TileLayer layer, std::span<const uint8_t> bytes);

}  // namespace sky
