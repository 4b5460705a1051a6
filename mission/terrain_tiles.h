#pragma once
// Elevation tiles as pilots download them: one square degree of big-endian
// signed 16-bit heights in metres, 1201 x 1201 (3 arc-seconds) or 3601 x
// 3601 (1 arc-second) posts, rows from north to south, -32768 where the
// survey has no value. A tile is named after its south-west corner
// ("N55E037.hgt") and may come as a zip holding the one .hgt file.
//
// Plain .hgt files are mapped, never read whole; a zipped tile is inflated
// into memory once, refused unless it holds exactly one tile's bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "mission/lat_lon.h"

namespace sky::console {

namespace terrain {
constexpr int16_t kNoData = -32768;
constexpr size_t kSmallSide = 1201;  // 3 arc-seconds
constexpr size_t kLargeSide = 3601;  // 1 arc-second
// Zipped tiles are kept inflated up to this many bytes (ten large tiles).
constexpr size_t kMaxInflatedBytes = size_t{256} << 20;
}  // namespace terrain

// The south-west corner of a tile, whole degrees.
struct TTileKey {
    int lat = 0;
    int lon = 0;
    auto operator<=>(const TTileKey&) const = default;
};

// "N55E037", "S12W077": the tile's name without extension.
std::string TileName(TTileKey key);

// The posts of one tile, over a mapping or an inflated copy.
class TElevationTile {
public:
    virtual ~TElevationTile() = default;
    size_t side() const { return side_; }
    // The post at row (0 = north) and column (0 = west); kNoData where unknown.
    int16_t Post(size_t row, size_t col) const {
        const uint8_t* p = posts_ + 2 * (row * side_ + col);
        return static_cast<int16_t>(static_cast<uint16_t>(p[0] << 8 | p[1]));
    }
    // Bilinear between the four posts around the point (lat and lon as
    // fractions of the tile from its south-west corner, each 0..1); nullopt
    // when a post that counts is unknown.
    std::optional<double> HeightAt(double north, double east) const;

protected:
    TElevationTile(const uint8_t* posts, size_t side) : posts_(posts), side_(side) {}

private:
    const uint8_t* posts_;
    size_t side_;
};

using TTileOpen = std::variant<std::unique_ptr<TElevationTile>, std::string>;

// The tile in the open file descriptor (which is closed in any case); name is
// the file's name for errors. A zipped tile is inflated, a plain one mapped.
TTileOpen OpenTileDescriptor(int fd, const std::string& name, bool zipped);
// The tile at path (".hgt" or ".hgt.zip"); only regular files are opened.
TTileOpen OpenTileFile(const std::string& path);

// The tiles of one folder, opened on first use and kept. Missing tiles are
// remembered as missing; damaged ones as errors naming the file.
class TElevationFolder {
public:
    explicit TElevationFolder(std::string folder,
                              size_t max_inflated_bytes = terrain::kMaxInflatedBytes);
    TElevationFolder(const TElevationFolder&) = delete;
    TElevationFolder& operator=(const TElevationFolder&) = delete;
    ~TElevationFolder();

    const std::string& folder() const { return folder_; }
    // Metres above sea level at the point, or nullopt where no tile covers it
    // or the posts around it have no data. A point on the border of two
    // tiles is answered by either.
    std::optional<double> HeightAt(TLatLon at);
    // One text per tile file that was refused, naming it and why.
    const std::vector<std::string>& errors() const { return errors_; }
    // Tiles held open now, mapped or inflated; of the zipped ones, inflated
    // in memory, the oldest are let go beyond max_inflated_bytes.
    size_t open_tiles() const {
        return static_cast<size_t>(std::count_if(
            tiles_.begin(), tiles_.end(), [](const auto& t) { return t.second != nullptr; }));
    }

private:
    const TElevationTile* Tile(TTileKey key);
    const TElevationTile* Load(TTileKey key);

    std::string folder_;
    std::map<TTileKey, std::unique_ptr<TElevationTile>> tiles_;  // null: none usable
    std::vector<std::string> errors_;
    // Zipped tiles in the order they were inflated: a path across many of
    // them would otherwise keep 25 MB for each.
    std::deque<TTileKey> inflated_;
    size_t inflated_bytes_ = 0;
    size_t max_inflated_bytes_;
    // The tile asked for last: a path stays on one tile for many samples.
    static constexpr TTileKey kNoTile{1000, 1000};
    TTileKey last_key_ = kNoTile;
    const TElevationTile* last_tile_ = nullptr;
};

}  // namespace sky::console
