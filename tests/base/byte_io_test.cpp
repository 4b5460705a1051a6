/*
 * Checks that the byte reader and writer handle both byte orders in one buffer and stay within its
 * bounds, failing once an access goes past the end.
 */
#include "base/byte_io.h"

#include <gtest/gtest.h>

#include <array>

namespace sky {
namespace {

TEST(ByteReader, ReadsBothByteOrders) {
    const std::array<uint8_t, 10> data = {0x12, 0x34, 0xFF, 0xFE, 0x00, 0x00, 0x80, 0x3F, 0x01, 0x02};
    ByteReader r(data);
    EXPECT_EQ(r.U16BE(), 0x1234);
    EXPECT_EQ(r.S16BE(), -2);
    // Taken low byte first, 00 00 80 3F is 0x3F800000, the IEEE single for 1.0.
    EXPECT_FLOAT_EQ(r.F32LE(), 1.0f);
    EXPECT_EQ(r.U16LE(), 0x0201);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteReader, ReadPastTheEndYieldsZeroAndFails) {
    const std::array<uint8_t, 3> data = {1, 2, 3};
    ByteReader r(data);
    EXPECT_EQ(r.U16BE(), 0x0102);
    EXPECT_EQ(r.U32BE(), 0u);  // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.U8(), 0);  // stays failed
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(r.Bytes(out, 4));
    // A refused read leaves the destination as it was.
    EXPECT_EQ(out[0], 9);
}

TEST(ByteWriter, WritesAndRefusesOverflow) {
    std::array<uint8_t, 6> buf{};
    ByteWriter w(buf);
    w.U16BE(0xABCD);
    w.U32LE(0x01020304);
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(buf, (std::array<uint8_t, 6>{0xAB, 0xCD, 0x04, 0x03, 0x02, 0x01}));
    w.U8(1);
    EXPECT_FALSE(w.ok());
    // The refused byte is not counted.
    EXPECT_EQ(w.size(), 6u);
}

}  // namespace
}  // namespace sky
