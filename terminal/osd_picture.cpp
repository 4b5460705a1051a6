/*
 * Turns compressed pieces from the board into a one-bit picture. AddPiece stores each piece at its
 * own offset and counts its bytes; a piece at offset 0 makes Finish check and decode the bytes
 * counted so far, before the new piece overwrites them. OsdPixelLit then reads single pixels from
 * the result.
 */
#include "terminal/osd_picture.h"

#include <algorithm>

namespace sky::console {
namespace {

constexpr uint8_t kRunMark = 0xFE;
constexpr uint16_t kCheckStart = 0xCB35;

}  // namespace

// For the input 00 96 6B the one data byte leaves 0xCB35 as it is, the shift makes it 0x966B, and
// the two check bytes cancel that to 0.
uint16_t OsdCheckRemainder(std::span<const uint8_t> compressed) {
    uint16_t c = kCheckStart;
    const size_t n = compressed.size();
    if (n < 2) return c;
    for (size_t i = 0; i + 2 < n; ++i) {
        c ^= compressed[i];
        c = static_cast<uint16_t>((c << 1) | (c & 1));  // bit 15 drops out, bit 0 stays
    }
    c ^= static_cast<uint16_t>(compressed[n - 2] << 8);
    c ^= compressed[n - 1];
    return c;
}

bool OsdCheckOk(std::span<const uint8_t> compressed) {
    return compressed.size() >= 2 && OsdCheckRemainder(compressed) == 0;
}

// The byte after the current one decides: 41 FE 03 gives four 41s, FE FE gives one FE, and 41 FE
// FE 42 gives 41 FE 42.
size_t DecodeOsdPicture(std::span<const uint8_t> compressed, OsdPicture& picture) {
    // -1 stands for a byte past the end of the input.
    auto at = [&](size_t i) -> int { return i < compressed.size() ? compressed[i] : -1; };
    const size_t input_end = std::min(compressed.size(), kOsdPictureBytes);
    size_t written = 0;
    size_t p = 0;
    while (written < picture.size() && p < input_end) {
        const uint8_t c = compressed[p];
        if (at(p + 1) != kRunMark) {
            picture[written++] = c;
            p += 1;
        } else if (c == kRunMark) {  // a doubled mark is one 0xFE data byte
            picture[written++] = kRunMark;
            p += 2;
        } else if (at(p + 2) == kRunMark) {  // c, then a doubled mark
            // A repeat count of 0xFE would look just like this, so no single run can be 255 bytes
            // long.
            picture[written++] = c;
            p += 1;
        } else {
            const size_t repeats = std::max(at(p + 2), 0);
            const size_t run = std::min(repeats + 1, picture.size() - written);
            std::fill_n(picture.begin() + static_cast<std::ptrdiff_t>(written), run, c);
            written += run;
            p += 3;
        }
    }
    return written;
}

bool OsdPixelLit(const OsdPicture& picture, int x, int y) {
    if (x < 0 || y < 0 || x >= kOsdSide || y >= kOsdSide) return false;
    const uint8_t byte =
        picture[static_cast<size_t>(y) * kOsdRowBytes + static_cast<size_t>(x) / 8];
    // Pixel x = 10 lies in byte 1 of its row and is shifted down by 7 - 2 = 5.
    return (byte >> (7 - x % 8)) & 1;
}

std::string OsdCaptureCaption(const OsdFrame& frame) {
    return std::string(kOsdCaptureTitle) + ": " + std::to_string(frame.bytes) + " bytes, CRC " +
           (frame.check_ok ? "OK" : "fail");
}

std::optional<OsdFrame> OsdCapture::AddPiece(std::span<const uint8_t> payload) {
    if (payload.size() < 2) return std::nullopt;
    const size_t offset = static_cast<size_t>(payload[0] << 8 | payload[1]);
    const std::span<const uint8_t> bytes = payload.subspan(2);
    std::optional<OsdFrame> finished;
    if (offset == 0) finished = Finish();
    if (offset < buffer_.size()) {
        const size_t kept = std::min(bytes.size(), buffer_.size() - offset);
        std::copy_n(bytes.begin(), kept, buffer_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    // The whole piece is counted whatever its offset, so a piece that arrives twice counts twice.
    received_ = static_cast<uint16_t>(received_ + bytes.size());
    return finished;
}

OsdFrame OsdCapture::Finish() {
    const size_t kept = std::min<size_t>(received_, buffer_.size());
    const std::span<const uint8_t> bytes(buffer_.data(), kept);
    // With nothing counted the span is empty: the check fails and picture_ stays as it was.
    const OsdFrame frame{received_, kept == received_ && OsdCheckOk(bytes)};
    DecodeOsdPicture(bytes, picture_);
    received_ = 0;
    return frame;
}

}  // namespace sky::console
