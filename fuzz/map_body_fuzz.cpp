// Arbitrary HTTP bodies through the downloader's checks: the tile body tests
// and the imagery version parse, with the default marker and with a marker
// taken from the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/tile_downloader.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> body(data, size);
    const bool jfif = sky::LooksLikeJfif(body);
    const bool png = sky::LooksLikePng(body);
    if (jfif && (size <= 100 || std::memcmp(data + 6, "JFI", 3) != 0)) __builtin_trap();
    if (png && (size <= 100 || std::memcmp(data + 1, "PNG", 3) != 0)) __builtin_trap();

    const std::string_view page(reinterpret_cast<const char*>(data), size);
    CheckVersion(page, "khms0.google.com/kh?v=");
    if (size > 0) {
        const size_t marker_size = std::min<size_t>(data[0] % 16, size - 1);
        CheckVersion(page.substr(1 + marker_size), page.substr(1, marker_size));
    }
    return 0;
}
