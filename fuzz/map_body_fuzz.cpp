// Arbitrary HTTP bodies through the downloader's checks: the tile body tests,
// the picture sizes read from JPEG and PNG headers, and the imagery version
// parse, with the default marker and with a marker taken from the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/tile_downloader.h"
#include "store/tile_image.h"

namespace {

// A parsed version is a plain decimal number found after the marker.
void CheckVersion(std::string_view page, std::string_view marker) {
    const auto version = sky::ParseMapVersion(page, marker);
    if (!version) {
        if (!marker.empty() && page.find(marker) != std::string_view::npos) __builtin_trap();
        return;
    }
    if (version->empty() || version->size() > 11) __builtin_trap();
    for (size_t i = 0; i < version->size(); ++i) {
        const char c = (*version)[i];
        if (!(c >= '0' && c <= '9') && !(i == 0 && c == '-')) __builtin_trap();
    }
}

uint32_t Big32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A size is read only from a header that is there in full.
void CheckSizes(std::span<const uint8_t> body) {
    if (const auto png = sky::PngPictureSize(body)) {
        if (body.size() < 24 || png->width != Big32(&body[16]) || png->height != Big32(&body[20])) {
            __builtin_trap();
        }
    }
    if (const auto jpeg = sky::JpegPictureSize(body)) {
        if (body.size() < 11 || body[0] != 0xFF || body[1] != 0xD8) __builtin_trap();
    }
    for (sky::TileLayer layer : {sky::TileLayer::kSatellite, sky::TileLayer::kOverlay}) {
        if (!sky::AcceptableTile(layer, body)) continue;
        const auto size = layer == sky::TileLayer::kSatellite ? sky::JpegPictureSize(body)
                                                              : sky::PngPictureSize(body);
        if (!size || size->width != 256 || size->height != 256) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> body(data, size);
    const bool jfif = sky::LooksLikeJfif(body);
    const bool png = sky::LooksLikePng(body);
    if (jfif && (size <= 100 || std::memcmp(data + 6, "JFI", 3) != 0)) __builtin_trap();
    if (png && (size <= 100 || std::memcmp(data + 1, "PNG", 3) != 0)) __builtin_trap();
    CheckSizes(body);

    const std::string_view page(reinterpret_cast<const char*>(data), size);
    CheckVersion(page, "khms0.google.com/kh?v=");
    if (size > 0) {
        const size_t marker_size = std::min<size_t>(data[0] % 16, size - 1);
        CheckVersion(page.substr(1 + marker_size), page.substr(1, marker_size));
    }
    return 0;
}
