#pragma once
// The OSD capture stream (message 37): the board sends its 240 x 240 one-bit
// OSD picture run-length compressed and cut into pieces, each with its offset
// in the compressed picture. OsdCapture collects the pieces; the first piece
// of the next picture finishes the one collected so far, which is checked and
// decompressed into the picture the capture window shows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sky::console {

inline constexpr int kOsdSide = 240;
inline constexpr size_t kOsdRowBytes = kOsdSide / 8;
inline constexpr size_t kOsdPictureBytes = kOsdRowBytes * kOsdSide;
inline constexpr size_t kOsdCaptureBytes = 4096;  // compressed bytes kept per picture
inline constexpr const char* kOsdCaptureTitle = "Talvane Q OSD capture";

// Rows of 30 bytes, top row first; the high bit of a byte is its leftmost pixel.
using OsdPicture = std::array<uint8_t, kOsdPictureBytes>;

// The check over compressed bytes whose last two carry the check value, high
// byte first: 0 when they match. Fewer than two bytes carry no check value;
// the result is then the start value 0xCB35.
uint16_t OsdCheckRemainder(std::span<const uint8_t> compressed);
bool OsdCheckOk(std::span<const uint8_t> compressed);

// Decompresses into the start of picture and returns the count of bytes
// written; the bytes after them keep their values. A run is cut off at the
// end of the picture and a run count missing at the end of the input counts
// as no repeats.
size_t DecodeOsdPicture(std::span<const uint8_t> compressed, OsdPicture& picture);

// Whether pixel (x, y) is lit; false outside the picture.
bool OsdPixelLit(const OsdPicture& picture, int x, int y);

// One finished picture as the window reports it.
struct OsdFrame {
    uint16_t bytes = 0;  // compressed bytes received for it
    bool check_ok = false;

    bool operator==(const OsdFrame&) const = default;
};

// The window caption for a shown picture.
std::string OsdCaptureCaption(const OsdFrame& frame);

class OsdCapture {
public:
    // One message-37 payload: the offset (high byte first), then the piece's
    // bytes. A piece at offset 0 first finishes the picture collected so far
    // and returns it. Bytes beyond the 4096 kept are dropped but counted;
    // a payload without a whole offset is ignored.
    std::optional<OsdFrame> AddPiece(std::span<const uint8_t> payload);

    // Checks and decompresses what was collected into picture(), then starts
    // a new picture. When more bytes were counted than kept, the tail is lost
    // and the check fails; the kept bytes are still decompressed.
    OsdFrame Finish();

    const OsdPicture& picture() const { return picture_; }
    uint16_t received() const { return received_; }

private:
    std::array<uint8_t, kOsdCaptureBytes> buffer_{};
    uint16_t received_ = 0;  // a 16-bit count: wraps rather than grows
    OsdPicture picture_{};   // not cleared: a shorter picture leaves old bytes
};

}  // namespace sky::console
