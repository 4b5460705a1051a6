#include "store/tile_image.h"

#include "base/byte_io.h"

namespace sky {
namespace {

constexpr uint8_t kMarkerStart = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;

// The frame headers of every coding process; C4 (Huffman tables), C8
// (reserved) and CC (arithmetic conditioning) share the range but are not.
bool IsFrameHeader(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length: restarts and TEM.
bool StandsAlone(uint8_t marker) { return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01; }

}  // namespace

std::optional<PictureSize> JpegPictureSize(std::span<const uint8_t> bytes) {
    ByteReader in(bytes);
    if (in.U8() != kMarkerStart || in.U8() != kStartOfImage) return std::nullopt;
    // Each step takes at least one byte, so the walk ends at the end of the bytes.
    while (in.ok()) {
        if (in.U8() != kMarkerStart) return std::nullopt;  // bytes between segments
        uint8_t marker = in.U8();
        while (marker == kMarkerStart && in.ok()) marker = in.U8();  // fill bytes
        if (!in.ok() || marker == 0x00) return std::nullopt;
        if (StandsAlone(marker)) continue;
        // The image data, or its end, before any frame header: no size.
        if (marker == kStartOfImage || marker == kEndOfImage || marker == kStartOfScan) {
            return std::nullopt;
        }
        const size_t segment_start = in.position();
        const uint16_t length = in.U16BE();  // counts itself
        if (!in.ok() || length < 2 || bytes.size() - segment_start < length) return std::nullopt;
        if (IsFrameHeader(marker)) {
            // Precision, then the number of lines and the samples per line.
            if (length < 7) return std::nullopt;
            in.Skip(1);
            const uint16_t height = in.U16BE();
            const uint16_t width = in.U16BE();
            return PictureSize{width, height};
        }
        in.Skip(length - 2);
    }
    return std::nullopt;
}

std::optional<PictureSize> PngPictureSize(std::span<const uint8_t> bytes) {
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr uint8_t kHeaderChunk[] = {'I', 'H', 'D', 'R'};
    constexpr uint32_t kHeaderLength = 13;
    ByteReader in(bytes);
    for (uint8_t expected : kSignature) {
        if (in.U8() != expected) return std::nullopt;
    }
    if (in.U32BE() != kHeaderLength) return std::nullopt;
    for (uint8_t expected : kHeaderChunk) {
        if (in.U8() != expected) return std::nullopt;
    }
    const uint32_t width = in.U32BE();
    const uint32_t height = in.U32BE();
    if (!in.ok()) return std::nullopt;
    return PictureSize{width, height};
}

bool HasTileSize(TileLayer layer, std::span<const uint8_t> bytes) {
    const std::optional<PictureSize> size =
        layer == TileLayer::kSatellite ? JpegPictureSize(bytes) : PngPictureSize(bytes);
    return size == PictureSize{kTilePixels, kTilePixels};
}

}  // namespace sky
