// The picture size read from tile headers: the JPEG frame header found by
// walking the segments, the PNG IHDR chunk, and the 256 x 256 rule; headers
// cut short or malformed give no size and are never read past their end.
#include "store/tile_image.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/support/tile_heads.h"

namespace sky {
namespace {

using Bytes = std::vector<uint8_t>;
using test::JpegHead;
using test::PngHead;

// Concatenates the parts in order, so a malformed file is made by adding, dropping or swapping one
// segment.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A frame header (SOF) with its marker, for one component.
Bytes Frame(uint8_t marker, uint16_t width, uint16_t height) {
    // The length field counts itself but not the marker: 2 length bytes, 1 for precision, 2 for
    // height, 2 for width, 1 for the component count and 3 for the component make 11. Height goes
    // before width, as JPEG stores them, so swapping the two appends would turn 512 x 256 into 256
    // x 512.
    Bytes frame = {0xFF, marker, 0, 11, 8};
    test::AppendBig(frame, height, 2);
    test::AppendBig(frame, width, 2);
    frame.insert(frame.end(), {1, 1, 0x11, 0});
    return frame;
}

const Bytes kSoi = {0xFF, 0xD8};
// Length 6 is its own 2 bytes plus the 4 letters, so a walker lands exactly on the next marker.
const Bytes kApp1 = {0xFF, 0xE1, 0, 6, 'E', 'x', 'i', 'f'};
const Bytes kTables = {0xFF, 0xC4, 0, 4, 0, 0};  // C4 is in the frame range but is no frame

TEST(JpegPictureSize, WalksTheSegmentsToTheFirstFrameHeader) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<PictureSize> size;
    };
    Bytes cut = JpegHead(256, 256, 0);
    cut.resize(cut.size() - 3);  // the frame header ends early
    // The length claims 0x4000 (16384) bytes while only four follow it, so skipping the segment
    // would leave the buffer.
    Bytes long_segment = Join({kSoi, {0xFF, 0xE0, 0x40, 0x00, 'J', 'F', 'I', 'F'}});
    // The frames placed after a fault are well formed, so a walker that skipped the fault would
    // return their size and fail the case. In "frame header too short", length 6 leaves 4 bytes
    // after itself: precision, height and only half of the width.
    const Case cases[] = {
        {"JFIF tile", JpegHead(256, 256), PictureSize{256, 256}},
        {"huge", JpegHead(5000, 5000), PictureSize{5000, 5000}},
        {"wide", JpegHead(65535, 1), PictureSize{65535, 1}},
        {"after Exif and tables", Join({kSoi, kApp1, kTables, Frame(0xC0, 256, 256)}),
         PictureSize{256, 256}},
        {"progressive", Join({kSoi, Frame(0xC2, 512, 256)}), PictureSize{512, 256}},
        {"fill bytes before a marker", Join({kSoi, {0xFF, 0xFF}, Frame(0xC1, 256, 256)}),
         PictureSize{256, 256}},
        {"first frame wins", Join({kSoi, Frame(0xC0, 300, 200), Frame(0xC0, 256, 256)}),
         PictureSize{300, 200}},
        {"frame header cut short", cut, std::nullopt},
        {"segment longer than the file", long_segment, std::nullopt},
        {"scan before any frame", Join({kSoi, {0xFF, 0xDA, 0, 2}, Frame(0xC0, 256, 256)}),
         std::nullopt},
        {"end of image first", Join({kSoi, {0xFF, 0xD9}, Frame(0xC0, 256, 256)}), std::nullopt},
        {"bytes between segments", Join({kSoi, kApp1, {0}, Frame(0xC0, 256, 256)}), std::nullopt},
        {"segment length below two", Join({kSoi, {0xFF, 0xE0, 0, 1}, Frame(0xC0, 9, 9)}),
         std::nullopt},
        {"frame header too short", Join({kSoi, {0xFF, 0xC0, 0, 6, 8, 1, 0, 1}}), std::nullopt},
        {"no start of image", Frame(0xC0, 256, 256), std::nullopt},
        {"only fill bytes", Join({kSoi, Bytes(50, 0xFF)}), std::nullopt},
        {"empty", {}, std::nullopt},
        {"a PNG", PngHead(256, 256), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JpegPictureSize(c.bytes), c.size) << c.what;
        // Every shorter prefix of a header is refused, never read beyond.
        if (c.size) {
            // In a file of just SOI and frame, the width ends at byte 11 (2 + 2 + 2 + 1 + 2 + 2).
            // The prefixes of 11 and 12 bytes therefore hold both dimensions and must still be
            // refused, because the frame segment is not complete.
            for (size_t n = 0; n < 13; ++n) {
                // The span shares the full buffer, so a reader that ignored its end would find the
                // real size and fail here.
                const std::span<const uint8_t> head(c.bytes.data(), std::min(n, c.bytes.size()));
                EXPECT_EQ(JpegPictureSize(head), std::nullopt) << c.what << " cut to " << n;
            }
        }
    }
}

TEST(PngPictureSize, ReadsTheHeaderChunk) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<PictureSize> size;
    };
    Bytes other_chunk = PngHead(256, 256);
    // Bytes 0 to 7 are the signature, 8 to 11 the chunk length, 12 to 15 the chunk type, 16 to 19
    // the width and 20 to 23 the height.
    other_chunk[12] = 'g';  // gAMA first: IHDR must come first
    Bytes wrong_length = PngHead(256, 256);
    // The low byte of the chunk length; IHDR always has 13.
    wrong_length[11] = 14;
    Bytes cut = PngHead(256, 256);
    // One byte short of the 24 that reach the end of the height.
    cut.resize(23);
    Bytes bad_signature = PngHead(256, 256);
    bad_signature[6] = 0;
    const Case cases[] = {
        {"tile", PngHead(256, 256), PictureSize{256, 256}},
        {"huge", PngHead(5000, 5000), PictureSize{5000, 5000}},
        {"beyond 31 bits", PngHead(0xFFFFFFFF, 2), PictureSize{0xFFFFFFFF, 2}},
        {"just the header", PngHead(256, 256, 24), PictureSize{256, 256}},
        {"header cut short", cut, std::nullopt},
        {"other chunk first", other_chunk, std::nullopt},
        {"header chunk of another length", wrong_length, std::nullopt},
        {"signature damaged", bad_signature, std::nullopt},
        {"a JPEG", JpegHead(256, 256), std::nullopt},
    };
    for (const Case& c : cases) {
        Bytes bytes = c.bytes;
        // Only accepted cases are shortened; a refused one is checked twice with the same bytes,
        // so its refusal can't come from the cut.
        if (bytes.size() > 24 && c.size) bytes.resize(24);  // nothing beyond IHDR is needed
        EXPECT_EQ(PngPictureSize(c.bytes), c.size) << c.what;
        EXPECT_EQ(PngPictureSize(bytes), c.size) << c.what;
    }
}

TEST(HasTileSize, OnlyTheLayersFormatAt256By256) {
    EXPECT_TRUE(HasTileSize(TileLayer::kSatellite, JpegHead(256, 256)));
    EXPECT_TRUE(HasTileSize(TileLayer::kOverlay, PngHead(256, 256)));
    // The explicit first pair fixes the type of the list, which lets the others be plain braces.
    // The sizes cover one side wrong, both wrong, zero and one pixel short.
    for (const auto& [width, height] :
         {std::pair{5000u, 5000u}, {256u, 257u}, {512u, 256u}, {0u, 0u}, {255u, 256u}}) {
        EXPECT_FALSE(HasTileSize(TileLayer::kSatellite, JpegHead(width, height))) << width;
        EXPECT_FALSE(HasTileSize(TileLayer::kOverlay, PngHead(width, height))) << width;
    }
    // The size is right here and the format is not: satellite tiles must be JPEG and overlay tiles
    // PNG.
    EXPECT_FALSE(HasTileSize(TileLayer::kSatellite, PngHead(256, 256)));
    EXPECT_FALSE(HasTileSize(TileLayer::kOverlay, JpegHead(256, 256)));
    // 65536 + 256 in a PNG must not pass as 256 by wrapping.
    EXPECT_FALSE(HasTileSize(TileLayer::kOverlay, PngHead(65536 + 256, 256)));
}

}  // namespace
}  // namespace sky
