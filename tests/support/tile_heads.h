#pragma once
// Tile bodies for download tests that never decode them: a JPEG (JFIF) or a
// PNG whose header says how large the picture is, padded to a size.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace sky::test {

inline void AppendBig(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

inline std::vector<uint8_t> JpegHead(uint32_t width, uint32_t height, size_t size = 2000) {
    std::vector<uint8_t> body = {0xFF, 0xD8};  // start of image
    // APP0 with the JFIF marker, then a baseline frame header.
    body.insert(body.end(), {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    body.insert(body.end(), {0xFF, 0xC0, 0, 17, 8});
    AppendBig(body, height, 2);
    AppendBig(body, width, 2);
    body.insert(body.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});  // three components
    while (body.size() < size) body.push_back(static_cast<uint8_t>(body.size() * 13));
    return body;
}

inline std::vector<uint8_t> PngHead(uint32_t width, uint32_t height, size_t size = 900) {
    std::vector<uint8_t> body = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                 0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    AppendBig(body, width, 4);
    AppendBig(body, height, 4);
    body.insert(body.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    while (body.size() < size) body.push_back(static_cast<uint8_t>(body.size() * 31));
    return body;
}

}  // namespace sky::test
