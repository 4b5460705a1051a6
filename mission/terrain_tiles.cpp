/*
 * Gives the ground height at a point from a folder of one-degree elevation tiles.
 * TElevationFolder::HeightAt turns the point into a tile key, Tile looks in the cache, and Load
 * opens the file through OpenTileFile and OpenTileDescriptor. A plain tile stays mapped from disk,
 * a zipped one is unpacked into memory by OpenZip; both end as a TElevationTile, which weighs the
 * four posts around the point. tiles_, inflated_ and the last_ pair must change together: a
 * pointer to an unpacked tile holds only until a later Load evicts it.
 */
#include "mission/terrain_tiles.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/file_io.h"

namespace sky::console {
namespace {

using namespace terrain;

constexpr size_t TileBytes(size_t side) { return 2 * side * side; }
// A zip of one tile is never much larger than the tile stored as it is.
constexpr size_t kMaxZipBytes = TileBytes(kLargeSide) + (1u << 20);

class MappedTile : public TElevationTile {
public:
    MappedTile(void* base, size_t length, const uint8_t* posts, size_t side)
        : TElevationTile(posts, side), base_(base), length_(length) {}
    ~MappedTile() override { munmap(base_, length_); }

private:
    void* base_;
    size_t length_;
};

class InflatedTile : public TElevationTile {
public:
    // The base class is set up first and takes the buffer's address; moving the vector afterwards
    // hands over that same buffer, so the address still holds.
    InflatedTile(std::vector<uint8_t> bytes, size_t side)
        : TElevationTile(bytes.data(), side), bytes_(std::move(bytes)) {}

private:
    std::vector<uint8_t> bytes_;  // never resized: the posts point into it
};

// The side of a tile of this many bytes, or 0.
size_t SideOfSize(uint64_t bytes) {
    for (size_t side : {kSmallSide, kLargeSide}) {
        if (bytes == TileBytes(side)) return side;
    }
    return 0;
}

std::string SizeError(const std::string& name, uint64_t bytes) {
    return name + ": not an elevation tile (" + std::to_string(bytes) + " bytes; a tile has " +
           std::to_string(TileBytes(kSmallSide)) + " or " + std::to_string(TileBytes(kLargeSide)) +
           ")";
}

// Owner of a mapping until Release: an early return with an error unmaps it, and after Release the
// destructor does nothing.
class Mapping {
public:
    Mapping(void* base, size_t length) : base_(base), length_(length) {}
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (base_ != nullptr) munmap(base_, length_);
    }
    const uint8_t* bytes() const { return static_cast<const uint8_t*>(base_); }
    size_t length() const { return length_; }
    // Hands the mapping over to a tile.
    void* Release() { return std::exchange(base_, nullptr); }

private:
    void* base_;
    size_t length_;
};

// Put together byte by byte, since zip fields are little-endian and need not be aligned.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The name in a zip has no closing zero, hence the length; upper and lower case both match.
bool EndsWithHgt(const uint8_t* name, size_t length) {
    static constexpr char kHgt[] = ".hgt";
    if (length < 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        if (std::tolower(name[length - 4 + i]) != kHgt[i]) return false;
    }
    return true;
}

// Filled from the central directory, as a local header may leave the sizes and check sum at zero.
struct ZipEntry {
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressed = 0;
    uint32_t size = 0;
    uint32_t local_offset = 0;
};

// The one .hgt entry of the zip, or an error text (without the name).
std::variant<ZipEntry, std::string> FindTileEntry(std::span<const uint8_t> zip) {
    constexpr size_t kEndSize = 22, kCentralSize = 46;
    if (zip.size() < kEndSize) return std::string("not a zip file");
    // The end record may be followed by a comment of up to 0xFFFF bytes, so the search steps back
    // from the last place it fits. In a 100-byte zip with a 10-byte comment it starts at 78 and
    // stops at 68.
    size_t end = zip.size() - kEndSize;
    const size_t lowest = zip.size() > kEndSize + 0xFFFF ? zip.size() - kEndSize - 0xFFFF : 0;
    while (Le32(&zip[end]) != 0x06054b50) {
        if (end == lowest) return std::string("not a zip file");
        --end;
    }
    const uint16_t entries = Le16(&zip[end + 10]);
    const uint64_t directory_size = Le32(&zip[end + 12]);
    const uint64_t directory = Le32(&zip[end + 16]);
    // Added in 64 bits, so two large 32-bit values cannot wrap past the test.
    if (directory + directory_size > end) return std::string("damaged zip directory");
    std::optional<ZipEntry> found;
    size_t at = directory;
    for (uint16_t i = 0; i < entries; ++i) {
        // The bound is tested before the signature is read; the variable fields are tested below
        // before the name is read.
        if (at + kCentralSize > directory + directory_size || Le32(&zip[at]) != 0x02014b50) {
            return std::string("damaged zip directory");
        }
        const uint8_t* e = &zip[at];
        const size_t name_length = Le16(e + 28);
        const size_t next = at + kCentralSize + name_length + Le16(e + 30) + Le16(e + 32);
        if (next > directory + directory_size) return std::string("damaged zip directory");
        if (EndsWithHgt(e + kCentralSize, name_length)) {
            if (found) return std::string("more than one .hgt file in the zip");
            found = ZipEntry{Le16(e + 8),  Le16(e + 10), Le32(e + 16),
                             Le32(e + 20), Le32(e + 24), Le32(e + 42)};
        }
        at = next;
    }
    if (!found) return std::string("no .hgt file in the zip");
    return *found;
}

// The entry's bytes inside the zip: after its local header.
std::optional<std::span<const uint8_t>> EntryData(std::span<const uint8_t> zip,
                                                  const ZipEntry& entry) {
    constexpr size_t kLocalSize = 30;
    const uint64_t local = entry.local_offset;
    if (local + kLocalSize > zip.size() || Le32(&zip[local]) != 0x04034b50) return std::nullopt;
    // The local header's own name and extra lengths are used, because its extra field may differ
    // from the directory's.
    const uint64_t data = local + kLocalSize + Le16(&zip[local + 26]) + Le16(&zip[local + 28]);
    if (data + entry.compressed > zip.size()) return std::nullopt;
    return zip.subspan(data, entry.compressed);
}

// Raw deflate into exactly size bytes; anything more or less is damage.
std::optional<std::vector<uint8_t>> Inflate(std::span<const uint8_t> in, size_t size) {
    std::vector<uint8_t> out(size);
    z_stream z{};
    // Negative window bits tell zlib to expect bare deflate data without its header and trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    const bool whole = status == Z_STREAM_END && z.total_out == size;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return out;
}

TTileOpen OpenZip(const Mapping& mapping, const std::string& name) {
    const std::span<const uint8_t> zip(mapping.bytes(), mapping.length());
    auto entry_or_error = FindTileEntry(zip);
    if (auto* error = std::get_if<std::string>(&entry_or_error)) return name + ": " + *error;
    const ZipEntry& entry = std::get<ZipEntry>(entry_or_error);
    // The claimed size must be a tile's before a buffer of that size is made, which bounds what
    // Inflate allocates.
    const size_t side = SideOfSize(entry.size);
    if (side == 0) return SizeError(name, entry.size);
    if ((entry.flags & 1) != 0) return name + ": the tile in the zip is encrypted";
    const auto data = EntryData(zip, entry);
    if (!data) return name + ": damaged or truncated zip";
    std::vector<uint8_t> bytes;
    if (entry.method == 0) {
        if (entry.compressed != entry.size) return name + ": damaged or truncated zip";
        bytes.assign(data->begin(), data->end());
    } else if (entry.method == 8) {
        auto inflated = Inflate(*data, entry.size);
        if (!inflated) return name + ": damaged or truncated zip";
        bytes = std::move(*inflated);
    } else {
        return name + ": the zip uses a compression method other than deflate";
    }
    if (crc32(0, bytes.data(), static_cast<uInt>(bytes.size())) != entry.crc) {
        return name + ": damaged zip (check sum differs)";
    }
    return std::make_unique<InflatedTile>(std::move(bytes), side);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Named after the south-west corner: key 47, 8 gives N47E008 and key -1, -72 gives S01W072.
std::string TileName(TTileKey key) {
    char name[32];
    std::snprintf(name, sizeof name, "%c%02d%c%03d", key.lat < 0 ? 'S' : 'N', std::abs(key.lat),
                  key.lon < 0 ? 'W' : 'E', std::abs(key.lon));
    return name;
}

// north and east are fractions from the tile's south-west corner, while row 0 is the north edge.
// With 5 posts a side, north 0.9 and east 0.5 give row 0.4 and column 2; posts of 100 and 110 m in
// rows 0 and 1 weigh 0.6 and 0.4, making 104 m.
std::optional<double> TElevationTile::HeightAt(double north, double east) const {
    const double span = static_cast<double>(side_ - 1);
    // A point given in degrees lands a hair beside the post it names.
    auto snap = [span](double at) {
        at = std::clamp(at, 0.0, span);
        const double post = std::round(at);
        return std::fabs(at - post) < 1e-6 ? post : at;
    };
    const double row = snap((1 - north) * span);
    const double col = snap(east * span);
    // Stops one short so that r0 + 1 exists: on the last row the fraction becomes 1 instead.
    const size_t r0 = std::min(static_cast<size_t>(row), side_ - 2);
    const size_t c0 = std::min(static_cast<size_t>(col), side_ - 2);
    const double fr = row - static_cast<double>(r0), fc = col - static_cast<double>(c0);
    const double weights[4] = {(1 - fr) * (1 - fc), (1 - fr) * fc, fr * (1 - fc), fr * fc};
    const int16_t posts[4] = {Post(r0, c0), Post(r0, c0 + 1), Post(r0 + 1, c0),
                              Post(r0 + 1, c0 + 1)};
    double height = 0;
    for (int i = 0; i < 4; ++i) {
        // A post without weight is passed over first, so a gap beside an exactly hit post does not
        // spoil its height.
        if (weights[i] == 0) continue;
        if (posts[i] == kNoData) return std::nullopt;
        height += weights[i] * posts[i];
    }
    return height;
}

// Takes over fd and closes it on every way out; the mapping outlives the descriptor.
TTileOpen OpenTileDescriptor(int fd, const std::string& name, bool zipped) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return name + ": not a regular file";
    }
    const uint64_t bytes = static_cast<uint64_t>(st.st_size);
    const size_t side = SideOfSize(bytes);
    if (!zipped && side == 0) {
        close(fd);
        return SizeError(name, bytes);
    }
    if (zipped && (bytes == 0 || bytes > kMaxZipBytes)) {
        close(fd);
        return name + ": not a zipped elevation tile (" + std::to_string(bytes) + " bytes)";
    }
    void* base = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
    // Kept at once, since close may change errno.
    const int mmap_errno = errno;
    close(fd);
    if (base == MAP_FAILED) return name + ": " + std::strerror(mmap_errno);
    Mapping mapping(base, bytes);
    if (zipped) return OpenZip(mapping, name);
    // Fetched before the call below: Release empties the mapping, and the order in which arguments
    // are evaluated is not fixed.
    const auto* posts = mapping.bytes();
    return std::make_unique<MappedTile>(mapping.Release(), bytes, posts, side);
}

TTileOpen OpenTileFile(const std::string& path) {
    std::string error;
    const int fd = OpenRegularFile(path, &error);
    if (fd < 0) return error;
    const bool zipped = Lower(path).ends_with(".zip");
    return OpenTileDescriptor(fd, path, zipped);
}

TElevationFolder::TElevationFolder(std::string folder, size_t max_inflated_bytes)
    : folder_(std::move(folder)), max_inflated_bytes_(max_inflated_bytes) {
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

TElevationFolder::~TElevationFolder() = default;

// The first name that exists decides, plain before zipped. A refused file ends the search with an
// error instead of falling back to the next name.
const TElevationTile* TElevationFolder::Load(TTileKey key) {
    const std::string name = TileName(key);
    for (const std::string& file :
         {name + ".hgt", Lower(name) + ".hgt", name + ".hgt.zip", Lower(name) + ".hgt.zip"}) {
        const std::string path = folder_ + file;
        // Only a name that is not there at all is a missing tile: a link
        // that loops or leads nowhere is refused with the others.
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        TTileOpen opened = OpenTileFile(path);
        if (auto* error = std::get_if<std::string>(&opened)) {
            errors_.push_back(*error);
            return nullptr;
        }
        auto& tile = std::get<0>(opened);
        if (file.ends_with(".zip")) {
            // Let the oldest go: they are inflated again if the path comes back.
            const size_t bytes = TileBytes(tile->side());
            // With room for two tiles, the third pushes out the first loaded. A tile larger than
            // the limit is still kept, once the queue is empty.
            while (!inflated_.empty() && inflated_bytes_ + bytes > max_inflated_bytes_) {
                // The shortcut in Tile must be cleared before the erase, or last_tile_ would point
                // to a deleted tile.
                if (inflated_.front() == last_key_) {
                    last_key_ = kNoTile;
                    last_tile_ = nullptr;
                }
                inflated_bytes_ -= TileBytes(tiles_[inflated_.front()]->side());
                tiles_.erase(inflated_.front());
                inflated_.pop_front();
            }
            inflated_.push_back(key);
            inflated_bytes_ += bytes;
        }
        return (tiles_[key] = std::move(tile)).get();
    }
    return nullptr;
}

const TElevationTile* TElevationFolder::Tile(TTileKey key) {
    if (key == last_key_) return last_tile_;
    const TElevationTile* tile = nullptr;
    if (auto it = tiles_.find(key); it != tiles_.end()) {
        tile = it->second.get();
    } else {
        tile = Load(key);
        // Remembered as null, so a missing file is not looked for again and a refused one is
        // reported once per folder object.
        if (tile == nullptr) tiles_[key] = nullptr;
    }
    last_key_ = key;
    last_tile_ = tile;
    return tile;
}

std::optional<double> TElevationFolder::HeightAt(TLatLon at) {
    // Written as a negated test so that NaN is refused too.
    if (!(std::fabs(at.lat) <= 90 && std::fabs(at.lon) <= 180)) return std::nullopt;
    // floor, not a cast alone: latitude -0.5 belongs to tile -1, at 0.5 from its south edge.
    const TTileKey key{static_cast<int>(std::floor(at.lat)), static_cast<int>(std::floor(at.lon))};
    if (const TElevationTile* tile = Tile(key)) {
        return tile->HeightAt(at.lat - key.lat, at.lon - key.lon);
    }
    // A point on a tile's south or west border is also on its neighbour's.
    const bool south = at.lat == key.lat, west = at.lon == key.lon;
    // At 48.0, 8.5 without tile N48E008, N47E008 answers from its top row; the diagonal neighbour
    // needs a point on both borders. Latitude 90 and longitude 180 can reach the tiles below and
    // beside them this way.
    for (const auto& [dlat, dlon] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
        if ((dlat != 0 && !south) || (dlon != 0 && !west)) continue;
        const TTileKey next{key.lat - dlat, key.lon - dlon};
        if (const TElevationTile* tile = Tile(next)) {
            return tile->HeightAt(at.lat - next.lat, at.lon - next.lon);
        }
    }
    return std::nullopt;
}

}  // namespace sky::console
