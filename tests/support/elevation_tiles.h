#pragma once
// Elevation tiles made on the spot: the posts from a function of row and
// column, written as a plain .hgt file or as a zip holding one.

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace sky::test {

// Big-endian posts, row 0 north.
inline std::vector<uint8_t> ElevationTileBytes(size_t side,
                                               const std::function<int16_t(size_t, size_t)>& post) {
    std::vector<uint8_t> bytes(2 * side * side);
    for (size_t r = 0; r < side; ++r) {
        for (size_t c = 0; c < side; ++c) {
            const auto v = static_cast<uint16_t>(post(r, c));
            bytes[2 * (r * side + c)] = static_cast<uint8_t>(v >> 8);
            bytes[2 * (r * side + c) + 1] = static_cast<uint8_t>(v);
        }
    }
    return bytes;
}

// The tile N55E073 (3 arc-seconds): flat ground 100 m high with a hill on
// 55.5 N, 73.5 E, a 300 m plateau 5 posts around the top falling evenly to
// the ground 60 posts out.
inline std::vector<uint8_t> HillTileBytes() {
    return ElevationTileBytes(1201, [](size_t r, size_t c) {
        const double d = std::hypot(static_cast<double>(r) - 600, static_cast<double>(c) - 600);
        if (d <= 5) return int16_t{300};
        if (d >= 60) return int16_t{100};
        return static_cast<int16_t>(std::lround(300 - 200 * (d - 5) / 55));
    });
}

inline void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A zip with one entry called name: deflated, or stored.
inline std::vector<uint8_t> ZipOf(const std::string& name, const std::vector<uint8_t>& data,
                                  bool deflated = true) {
    std::vector<uint8_t> body = data;
    if (deflated) {
        z_stream z{};
        deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        body.resize(deflateBound(&z, static_cast<uLong>(data.size())));
        z.next_in = const_cast<Bytef*>(data.data());
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = body.data();
        z.avail_out = static_cast<uInt>(body.size());
        deflate(&z, Z_FINISH);
        body.resize(z.total_out);
        deflateEnd(&z);
    }
    const uint32_t crc = crc32(0, data.data(), static_cast<uInt>(data.size()));
    const uint16_t method = deflated ? 8 : 0;
    std::vector<uint8_t> zip;
    PutLe(zip, 0x04034b50, 4);
    PutLe(zip, 20, 2);
    PutLe(zip, 0, 2);
    PutLe(zip, method, 2);
    PutLe(zip, 0, 4);  // time and date
    PutLe(zip, crc, 4);
    PutLe(zip, static_cast<uint32_t>(body.size()), 4);
    PutLe(zip, static_cast<uint32_t>(data.size()), 4);
    PutLe(zip, static_cast<uint32_t>(name.size()), 2);
    PutLe(zip, 0, 2);
    zip.insert(zip.end(), name.begin(), name.end());
    zip.insert(zip.end(), body.begin(), body.end());
    const auto directory = static_cast<uint32_t>(zip.size());
    PutLe(zip, 0x02014b50, 4);
    PutLe(zip, 20, 2);
    PutLe(zip, 20, 2);
    PutLe(zip, 0, 2);
    PutLe(zip, method, 2);
    PutLe(zip, 0, 4);
    PutLe(zip, crc, 4);
    PutLe(zip, static_cast<uint32_t>(body.size()), 4);
    PutLe(zip, static_cast<uint32_t>(data.size()), 4);
    PutLe(zip, static_cast<uint32_t>(name.size()), 2);
    for (int i = 0; i < 4; ++i) PutLe(zip, 0, 2);  // extra, comment, disk, internal
    PutLe(zip, 0, 4);                              // external attributes
    PutLe(zip, 0, 4);                              // local header offset
    zip.insert(zip.end(), name.begin(), name.end());
    const auto directory_size = static_cast<uint32_t>(zip.size()) - directory;
    PutLe(zip, 0x06054b50, 4);
    PutLe(zip, 0, 4);
    PutLe(zip, 1, 2);
    PutLe(zip, 1, 2);
    PutLe(zip, directory_size, 4);
    PutLe(zip, directory, 4);
    PutLe(zip, 0, 2);
    return zip;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace sky::test
