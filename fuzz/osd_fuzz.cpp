// Arbitrary bytes as OSD capture pieces and as one compressed picture: the
// station's decoder stays inside its buffers, leaves the picture bytes it does
// not reach as they were, and undoes the board's compression exactly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "boardsim/osd_picture.h"
#include "terminal/osd_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);

    // Pieces: a length byte, then that many payload bytes (offset first).
    sky::console::OsdCapture capture;
    for (size_t at = 0; at < size;) {
        const size_t n = std::min<size_t>(bytes[at] % 64, size - at - 1);
        capture.AddPiece(bytes.subspan(at + 1, n));
        at += 1 + n;
    }
    const sky::console::OsdFrame frame = capture.Finish();
    if (frame.check_ok && frame.bytes < 2) __builtin_trap();
    if (sky::console::OsdPixelLit(capture.picture(), sky::console::kOsdSide, 0)) __builtin_trap();

    // The whole input as one compressed picture.
    sky::console::OsdPicture picture;
    picture.fill(0x5A);
    const size_t written = sky::console::DecodeOsdPicture(bytes, picture);
    if (written > picture.size()) __builtin_trap();
    if (std::any_of(picture.begin() + static_cast<std::ptrdiff_t>(written), picture.end(),
                    [](uint8_t b) { return b != 0x5A; }))
        __builtin_trap();
    if (sky::console::OsdCheckOk(bytes) && size < 2) __builtin_trap();

    // The input as a picture: the board compresses it and sends it in pieces;
    // when it fits the station's buffer, the station restores it exactly.
    sky::sim::OsdPicture drawn{};
    std::copy_n(data, std::min(size, drawn.size()), drawn.begin());
    const std::vector<uint8_t> compressed = sky::sim::CompressOsd(drawn);
    if (compressed.size() > sky::console::kOsdCaptureBytes) return 0;
    sky::console::OsdCapture station;
    for (size_t at = 0; at < compressed.size(); at += 200) {
        std::vector<uint8_t> piece = {static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at)};
        const auto from = compressed.begin() + static_cast<std::ptrdiff_t>(at);
        piece.insert(piece.end(), from,
                     from + std::min<std::ptrdiff_t>(200, compressed.end() - from));
        station.AddPiece(piece);
    }
    const sky::console::OsdFrame shown = station.Finish();
    if (!shown.check_ok || shown.bytes != compressed.size() ||
        !std::equal(drawn.begin(), drawn.end(), station.picture().begin()))
        __builtin_trap();
    return 0;
}
