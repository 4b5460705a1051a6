// Arbitrary bytes as a zipped elevation tile, and as the posts of a plain
// one (padded or cut to a tile's size), then looked up at points taken from
// the same bytes.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <variant>
#include <vector>

#include "fuzz/memory_file.h"
#include "mission/terrain_tiles.h"

namespace {

using sky::console::OpenTileDescriptor;
using sky::console::TElevationTile;

void LookUp(const TElevationTile& tile, const uint8_t* data, size_t size) {
    for (size_t at = 0; at + 4 <= size && at < 64; at += 4) {
        const double north = (data[at] << 8 | data[at + 1]) / 65535.0;
        const double east = (data[at + 2] << 8 | data[at + 3]) / 65535.0;
        if (auto h = tile.HeightAt(north, east); h && (*h < -32768 || *h > 32767)) __builtin_trap();
    }
    // The corners, which clamp to the last row and column.
    for (double corner : {0.0, 1.0}) {
        if (auto h = tile.HeightAt(corner, corner); h && (*h < -32768 || *h > 32767)) {
            __builtin_trap();
        }
    }
}

void Open(const uint8_t* data, size_t size, bool zipped, const uint8_t* points,
          size_t points_size) {
    const int fd = MemoryFile("tile", data, size);
    if (fd < 0) return;
    auto opened = OpenTileDescriptor(fd, zipped ? "fuzz.hgt.zip" : "fuzz.hgt", zipped);
    if (auto* tile = std::get_if<0>(&opened)) LookUp(**tile, points, points_size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Open(data, size, true, data, size);
    if (size > 0 && (data[0] & 1) != 0) {
        std::vector<uint8_t> posts(2 * sky::console::terrain::kSmallSide *
                                   sky::console::terrain::kSmallSide);
        std::memcpy(posts.data(), data, std::min(size, posts.size()));
        Open(posts.data(), posts.size(), false, data, size);
    }
    return 0;
}
