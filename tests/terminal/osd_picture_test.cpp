/*
 * Checks the OSD picture code from single functions up to whole transfers. The first tests call
 * the run decoder, the check value, the pixel lookup and the caption directly with small tables.
 * The capture tests then feed payloads built by Piece() into OsdCapture, which gathers them in one
 * buffer and, at a piece with offset 0 or at Finish(), checks and decodes what it has. Buffer and
 * picture both outlive a frame, so several tests look for bytes left over from the one before.
 */
#include "terminal/osd_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Repeated(const Bytes& part, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The written part of a decode into a picture that held 0x77 everywhere.
Bytes Decoded(const Bytes& compressed, OsdPicture& picture) {
    // The filler makes untouched bytes recognisable: the caller checks that everything behind the
    // expected length is still 0x77, so the decoder may neither clear nor pad the rest.
    picture.fill(0x77);
    const size_t written = DecodeOsdPicture(compressed, picture);
    return Bytes(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(written));
}

// 0xFE after a byte repeats that byte as many more times as the next byte says: 00 FE 09 gives 1 +
// 9 = 10 zeros, and a count of FF gives 256. FE FE stands for one literal 0xFE. A mark that ends
// the input without its count writes nothing, unless it is the only byte, which is then taken
// literally.
TEST(OsdDecode, RunsMarksAndTruncatedInput) {
    const struct {
        const char* name;
        Bytes compressed;
        Bytes expected;
    } cases[] = {
        {"empty", {}, {}},
        {"plain bytes", {1, 2, 3}, {1, 2, 3}},
        {"run of ten", {0x00, 0xFE, 0x09}, Bytes(10, 0)},
        {"run without repeats", {0x12, 0xFE, 0x00, 0x34}, {0x12, 0x34}},
        {"byte then doubled mark", {0x55, 0xFE, 0xFE}, {0x55, 0xFE}},
        {"doubled mark", {0xFE, 0xFE}, {0xFE}},
        {"doubled mark then byte", {0xFE, 0xFE, 0x05}, {0xFE, 0x05}},
        {"lone mark", {0xFE}, {0xFE}},
        {"mark at the end starts a run", {0x01, 0x02, 0xFE}, {0x01, 0x02}},
        {"run count missing", {0x11, 0xFE}, {0x11}},
        {"longest run", {0x3C, 0xFE, 0xFF}, Bytes(256, 0x3C)},
        {"runs past the picture end", Repeated({0xAA, 0xFE, 0xFF}, 40), Bytes(7200, 0xAA)},
        {"more plain bytes than the picture", Bytes(8000, 0x01), Bytes(7200, 0x01)},
        {"run cut at the end",
         [] {
             Bytes b(7194, 0x02);
             // 7190 plain bytes come first, then 09 FE 20 asks for 1 + 32 = 33 bytes where only
             // 7200 - 7190 = 10 are left. The run is cut there, and the closing 05 finds no place.
             std::copy_n(Bytes{0x09, 0xFE, 0x20, 0x05}.begin(), 4, b.begin() + 7190);
             return b;
         }(),
         [] {
             Bytes b(7200, 0x02);
             std::fill(b.begin() + 7190, b.end(), 0x09);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OsdPicture picture;
        EXPECT_EQ(Decoded(c.compressed, picture), c.expected);
        // Bytes a shorter picture does not reach keep their old values.
        EXPECT_TRUE(std::all_of(picture.begin() + static_cast<std::ptrdiff_t>(c.expected.size()),
                                picture.end(), [](uint8_t b) { return b == 0x77; }));
    }
}

// The check covers the compressed bytes, not the decoded ones, and its value stands at the end,
// high byte first. For one zero byte, 0xCB35 XOR 0x00 is shifted left to 0x966A within 16 bits,
// then its old lowest bit, 1, is put back: 0x966B, hence 96 6B.
TEST(OsdCheck, GoodAndDamagedPictures) {
    const struct {
        const char* name;
        Bytes compressed;
        bool ok;
    } cases[] = {
        {"nothing but the check value", {0xCB, 0x35}, true},
        {"one zero byte", {0x00, 0x96, 0x6B}, true},
        {"one 0xFF byte", {0xFF, 0x97, 0x94}, true},
        {"two bytes", {0x01, 0x02, 0x2C, 0xD4}, true},
        {"a run", {0x00, 0xFE, 0x09, 0x5A, 0x44}, true},
        {"marks", {0x55, 0xFE, 0xFE, 0x12, 0xB2, 0x2C}, true},
        {"data byte changed", {0x00, 0xFE, 0x08, 0x5A, 0x44}, false},
        {"check bytes swapped", {0x01, 0x02, 0xD4, 0x2C}, false},
        {"low check byte changed", {0x01, 0x02, 0x2C, 0xD5}, false},
        {"last byte lost", {0x00, 0xFE, 0x09, 0x5A}, false},
        {"one byte", {0xCB}, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OsdCheckOk(c.compressed), c.ok);
        EXPECT_EQ(OsdCheckRemainder(c.compressed) == 0, c.ok);
    }
    // Fewer than two bytes cannot hold a check value. The remainder is then the start value, which
    // is not zero, so short input fails.
    EXPECT_EQ(OsdCheckRemainder(Bytes{}), 0xCB35);
    EXPECT_EQ(OsdCheckRemainder(Bytes{0x00}), 0xCB35);
}

TEST(OsdPixels, HighBitIsTheLeftmostPixel) {
    OsdPicture picture{};
    picture[0] = 0x80;
    picture[31] = 0x01;                    // row 1, pixels 8..15
    picture[kOsdPictureBytes - 1] = 0x01;  // the bottom right corner
    // Coordinates outside 0..239 count as dark. By arithmetic alone x = 240 in row 0 would land on
    // byte 30, the start of row 1.
    const struct {
        int x, y;
        bool lit;
    } cases[] = {
        {0, 0, true},     {1, 0, false},     {15, 1, true},     {14, 1, false},
        {239, 239, true}, {238, 239, false}, {-1, 0, false},    {0, -1, false},
        {240, 0, false},  {0, 240, false},   {240, 240, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OsdPixelLit(picture, c.x, c.y), c.lit) << c.x << "," << c.y;
    }
}

TEST(OsdCaption, NamesTheByteCountAndTheCheck) {
    EXPECT_EQ(OsdCaptureCaption({1234, true}), "Talvane Q OSD capture: 1234 bytes, CRC OK");
    EXPECT_EQ(OsdCaptureCaption({0, false}), "Talvane Q OSD capture: 0 bytes, CRC fail");
}

// A payload of message 37: the offset, high byte first, then the bytes.
Bytes Piece(uint16_t offset, const Bytes& bytes) {
    Bytes p{static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)};
    p.insert(p.end(), bytes.begin(), bytes.end());
    return p;
}

// Feeds the pieces and returns every finished picture in order.
std::vector<OsdFrame> Feed(OsdCapture& capture, const std::vector<Bytes>& pieces) {
    std::vector<OsdFrame> frames;
    for (const Bytes& p : pieces) {
        if (auto frame = capture.AddPiece(p)) frames.push_back(*frame);
    }
    return frames;
}

// A piece at offset 0 closes what was collected before its own bytes are stored, so a frame shows
// up one piece late and the very first piece yields {0, false}. Later pieces go to their own
// offsets in any order. The check bytes are decoded with the rest: 01 02 2C D4 fills four picture
// bytes. In the lost piece case two bytes were counted, so only 07 and the stale 02 are decoded;
// 08 lies beyond the count, and 2C D4 remain from the earlier picture.
TEST(OsdCapture, PiecesBecomeAPictureWhenTheNextOneStarts) {
    const Bytes run = {0x00, 0xFE, 0x09, 0x5A, 0x44};  // ten dark bytes, good check
    const struct {
        const char* name;
        std::vector<Bytes> pieces;
        std::vector<OsdFrame> frames;
        Bytes picture_start;  // the first bytes of the picture afterwards
    } cases[] = {
        {"nothing collected before the first piece", {Piece(0, {0xFF})}, {{0, false}}, {0, 0}},
        {"two pieces",
         {Piece(0, {0x01, 0x02}), Piece(2, {0x2C, 0xD4}), Piece(0, {})},
         {{0, false}, {4, true}},
         {0x01, 0x02, 0x2C, 0xD4, 0}},
        {"bad check is still drawn",
         {Piece(0, {0x01, 0x02, 0x2C}), Piece(3, {0xD5}), Piece(0, {})},
         {{0, false}, {4, false}},
         {0x01, 0x02, 0x2C, 0xD5, 0}},
        {"pieces out of order",
         {Piece(0, {0x55}), Piece(4, {0xB2, 0x2C}), Piece(1, {0xFE, 0xFE, 0x12}), Piece(0, {})},
         {{0, false}, {6, true}},
         {0x55, 0xFE, 0x12, 0xB2, 0x2C, 0}},
        {"short payloads ignored",
         {Piece(0, run), {}, {0x00}, Piece(0, {})},
         {{0, false}, {5, true}},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5A, 0x44, 0}},
        {"a lost piece leaves the old bytes in its place",
         {Piece(0, {0x01, 0x02}), Piece(2, {0x2C, 0xD4}), Piece(0, {0x07}), Piece(2, {0x08}),
          Piece(0, {})},
         {{0, false}, {4, true}, {2, false}},
         {0x07, 0x02, 0x2C, 0xD4, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OsdCapture capture;
        EXPECT_EQ(Feed(capture, c.pieces), c.frames);
        EXPECT_EQ(
            Bytes(capture.picture().begin(),
                  capture.picture().begin() + static_cast<std::ptrdiff_t>(c.picture_start.size())),
            c.picture_start);
    }
}

TEST(OsdCapture, ShorterPictureKeepsTheRestOfTheLastOne) {
    OsdCapture capture;
    Feed(capture, {Piece(0, {0x07, 0xFE, 0x13}), Piece(3, {0xFF, 0xFF})});  // 20 x 0x07, 0xFF, 0xFF
    EXPECT_EQ(capture.received(), 5);
    EXPECT_EQ(capture.Finish(), (OsdFrame{5, false}));
    EXPECT_EQ(capture.received(), 0);
    // With the count at 0, this piece first closes an empty picture. Feed() returns that {0,
    // false} frame, which is dropped here, and no picture byte is written for it.
    Feed(capture, {Piece(0, {0x01, 0x02, 0x2C, 0xD4})});
    EXPECT_EQ(capture.Finish(), (OsdFrame{4, true}));
    const OsdPicture& p = capture.picture();
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 5), (Bytes{0x01, 0x02, 0x2C, 0xD4, 0x07}));
    EXPECT_EQ(Bytes(p.begin() + 19, p.begin() + 23), (Bytes{0x07, 0xFF, 0xFF, 0x00}));
}

// count bytes of value followed by the check value that makes them good.
Bytes Checked(size_t count, uint8_t value) {
    Bytes out(count, value);
    uint16_t c = 0xCB35;
    for (uint8_t b : out) {
        c ^= b;
        c = static_cast<uint16_t>((c << 1) | (c & 1));
    }
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c));
    return out;
}

// The compressed bytes as the board sends them, in pieces of 200.
void Send(OsdCapture& capture, const Bytes& compressed) {
    // The piece at offset 0 also closes whatever was collected before; its frame is ignored. 4096
    // bytes make 20 pieces of 200 and one of 96.
    for (size_t at = 0; at < compressed.size(); at += 200) {
        const auto from = compressed.begin() + static_cast<std::ptrdiff_t>(at);
        const size_t n = std::min<size_t>(200, compressed.size() - at);
        capture.AddPiece(Piece(static_cast<uint16_t>(at), Bytes(from, from + n)));
    }
}

TEST(OsdCapture, AFullBufferIsGoodAndOneByteMoreFails) {
    OsdCapture capture;
    Send(capture, Checked(4094, 0x01));
    EXPECT_EQ(capture.Finish(), (OsdFrame{4096, true}));
    EXPECT_EQ(capture.picture()[0], 0x01);
    EXPECT_EQ(capture.picture()[4096], 0x00);

    // The same size again, then a byte the buffer cannot keep: the kept
    // bytes would pass the check, but the picture lost its tail.
    Send(capture, Checked(4094, 0x03));
    // Offset 0xFFFF lies outside the buffer, so this byte is counted but not stored: 4096 + 1 =
    // 4097.
    capture.AddPiece(Piece(0xFFFF, {0x09}));
    EXPECT_EQ(capture.Finish(), (OsdFrame{4097, false}));
    EXPECT_EQ(capture.picture()[0], 0x03);  // still drawn
    EXPECT_EQ(capture.picture()[4096], 0x00);
}

TEST(OsdCapture, TheCountWrapsAt16Bits) {
    OsdCapture capture;
    // 300 pieces of 250 bytes at one offset: 75000 counted, kept as its low 16 bits.
    for (int i = 0; i < 300; ++i) capture.AddPiece(Piece(100, Bytes(250, 0x02)));
    // 75000 - 65536 = 9464. At offset 0 each piece would close the picture and restart the count
    // instead.
    EXPECT_EQ(capture.received(), static_cast<uint16_t>(75000));
    EXPECT_EQ(capture.Finish(), (OsdFrame{static_cast<uint16_t>(75000), false}));
}

}  // namespace
}  // namespace sky::console
