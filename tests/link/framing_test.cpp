/*
 * Checks the serial framing in both directions: bodies built by TPacketBuilder are compared byte
 * for byte with what reaches a port, and byte streams fed to TFrameReceiver are compared with the
 * frames that come out. A frame is 0xCB, a length, a type, a payload and a check byte; the length
 * counts everything after itself, and the check is the XOR of all bytes before it. On the
 * receiving side FeedReceiver passes chunks through one receiver, which keeps its place between
 * calls, while a sink collects frames, a tap collects raw bytes and the shared stats count both.
 */
#include <gtest/gtest.h>

#include <vector>

#include "link/capture_port.h"
#include "link/frame_receiver.h"
#include "link/packet_builder.h"

namespace sky {
namespace {

using Bytes = std::vector<uint8_t>;

// Length 3 covers type, one payload byte and check; the check is 0xCB ^ 3 ^ 3 ^ 1 = 0xCA.
TEST(PacketBuilder, ArmCommandOnTheWire) {
    TLinkStats stats;
    CapturePort port;
    TPacketBuilder b(stats, &port);
    b.BeginPacket();
    b.PutByte(3);
    b.PutByte(1);
    b.SendPacket();
    EXPECT_EQ(port.bytes, (Bytes{0xCB, 0x03, 0x03, 0x01, 0xCA}));
    EXPECT_EQ(stats.packets_sent, 1u);
}

TEST(PacketBuilder, WordsAndLongsHighByteFirst) {
    TLinkStats stats;
    CapturePort port;
    TPacketBuilder b(stats, &port);
    b.BeginPacket();
    b.PutByte(25);
    b.PutWord(0x1234);
    b.PutLong(0xA1B2C3D4);
    b.SendPacket();
    Bytes body = {25, 0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4};
    // The check covers sync and length too. Length 8 is 1 + 2 + 4 body bytes plus the check.
    uint8_t check = 0xCB ^ 8;
    for (uint8_t v : body) check ^= v;
    Bytes want = {0xCB, 8};
    want.insert(want.end(), body.begin(), body.end());
    want.push_back(check);
    EXPECT_EQ(port.bytes, want);
}

TEST(PacketBuilder, ClosedPortDropsButCounts) {
    TLinkStats stats;
    CapturePort port;
    port.open = false;
    TPacketBuilder b(stats, &port);
    for (int i = 0; i < 3; ++i) {
        b.BeginPacket();
        b.PutByte(0x81);
        b.SendPacket();
    }
    // A builder without a port still counts its packet, even with an empty body: 3 + 1 = 4.
    TPacketBuilder no_port(stats);
    no_port.BeginPacket();
    no_port.SendPacket();
    EXPECT_TRUE(port.bytes.empty());
    EXPECT_EQ(stats.packets_sent, 4u);
}

TEST(PacketBuilder, OversizedBodyIsNotSentCut) {
    TLinkStats stats;
    CapturePort port;
    TPacketBuilder b(stats, &port);
    b.BeginPacket();
    for (int i = 0; i < 247; ++i) b.PutByte(static_cast<uint8_t>(i));
    b.SendPacket();
    // 250 is sync, length, 247 body bytes and check.
    EXPECT_EQ(port.Take().size(), 250u);  // the largest body still goes out
    b.BeginPacket();
    for (int i = 0; i < 300; ++i) b.PutByte(1);
    b.SendPacket();
    EXPECT_TRUE(port.bytes.empty());
    // The dropped packet counts as well, so this counter tells of SendPacket calls, not of bytes
    // written.
    EXPECT_EQ(stats.packets_sent, 2u);
}

// Records every dispatched frame as its type byte followed by its payload.
struct RecordingSink : FrameSink {
    std::vector<Bytes> frames;
    void OnFrame(const TFrameReceiver& f) override {
        // Copied because the one receiver is reused for the next frame. The type is kept as
        // received, high bit included.
        Bytes b = {f.type};
        auto p = f.Payload();
        b.insert(b.end(), p.begin(), p.end());
        frames.push_back(b);
    }
};

struct RecordingTap : ByteTap {
    Bytes seen;
    void OfferBytes(std::span<const uint8_t> bytes) override {
        seen.insert(seen.end(), bytes.begin(), bytes.end());
    }
};

class Receiver : public ::testing::Test {
protected:
    void Feed(const Bytes& bytes) { FeedReceiver(rx, stats, bytes, sink, &tap); }
    void FeedByteByByte(const Bytes& bytes) {
        // Each span covers a single loop variable and is valid only during the call, so progress
        // through a frame must live in rx.
        for (uint8_t b : bytes) FeedReceiver(rx, stats, std::span<const uint8_t>(&b, 1), sink, &tap);
    }
    static Bytes Cat(std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }

    TFrameReceiver rx;
    TLinkStats stats;
    RecordingSink sink;
    RecordingTap tap;
    const Bytes attitude = EncodeFrame(32, {0, 10, 0xFF, 0xF6, 0x0E, 0x0F, 1, 44});
    const Bytes arm = EncodeFrame(3, {1});
};

TEST_F(Receiver, SplitByteByByteEqualsOneChunk) {
    FeedByteByByte(attitude);
    Feed(attitude);
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_EQ(sink.frames[0], sink.frames[1]);
    EXPECT_EQ(sink.frames[0], (Bytes{32, 0, 10, 0xFF, 0xF6, 0x0E, 0x0F, 1, 44}));
    EXPECT_EQ(stats.good_frames, 2u);
    EXPECT_EQ(stats.bytes_received, 2 * attitude.size());
}

TEST_F(Receiver, GarbageBeforeAndFramesBackToBack) {
    // None of the leading bytes is 0xCB, so they are skipped without counting as a bad frame.
    Feed(Cat({{0x00, 0x13, 0xFF, 0x7A}, attitude, arm}));
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_EQ(sink.frames[0][0], 32);
    EXPECT_EQ(sink.frames[1], (Bytes{3, 1}));
    EXPECT_EQ(stats.bad_frames, 0u);
}

TEST_F(Receiver, BadCheckCountsAndHuntsAfterTheCheckByte) {
    // A broken frame whose body holds a complete good frame: the inner frame
    // is not re-examined, the frame after the broken one is received.
    Bytes broken = {0xCB, static_cast<uint8_t>(arm.size() + 1), 0x07};
    broken.insert(broken.end(), arm.begin(), arm.end());
    broken.push_back(0x00);  // wrong check
    Feed(Cat({broken, attitude}));
    EXPECT_EQ(stats.bad_frames, 1u);
    // Re-examining the inner frame would make this 2.
    EXPECT_EQ(stats.good_frames, 1u);
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0][0], 32);
}

TEST_F(Receiver, LengthAboveLimitAbandonsSilently) {
    // 252 is the largest accepted length. The arm frame right behind each bad header must arrive,
    // so nothing after the length byte may be swallowed.
    for (uint8_t length : {253, 254, 255}) {
        Feed(Cat({{0xCB, length}, arm}));
    }
    EXPECT_EQ(sink.frames.size(), 3u);
    EXPECT_EQ(stats.bad_frames, 0u);
    EXPECT_EQ(stats.good_frames, 3u);
}

TEST_F(Receiver, LengthByteIsNotReexaminedAsSync) {
    // 0xCB as a length byte is valid (203); it is not a new sync.
    Bytes body(202, 0x11);
    Bytes frame = {0xCB, 0xCB};
    frame.insert(frame.end(), body.begin(), body.end());
    // Sync and length cancel to 0, and so do 202 equal body bytes, leaving a check of 0.
    uint8_t check = 0xCB ^ 0xCB;
    for (uint8_t b : body) check ^= b;
    frame.push_back(check);
    Feed(frame);
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0].size(), 202u);
}

TEST_F(Receiver, LengthZeroAndOneCarryTheCheckAsType) {
    // With no body the check is just 0xCB ^ length: 0xCB for 0 and 0xCA for 1. Length 0 still
    // consumes one byte, exactly as length 1 does.
    Feed({0xCB, 0x00, 0xCB, 0xCB, 0x01, 0xCA});
    ASSERT_EQ(sink.frames.size(), 2u);
    EXPECT_EQ(sink.frames[0], (Bytes{0xCB}));  // 75 once masked
    EXPECT_EQ(sink.frames[1], (Bytes{0xCA}));  // 74 once masked
    EXPECT_EQ(stats.good_frames, 2u);
}

TEST_F(Receiver, LongestFrameKeepsReceiverState) {
    Bytes payload(250);
    // Multiplying by 7 modulo 256 repeats no value within 250 bytes, so a shifted or overwritten
    // byte shows.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
    // Longer than the station ever sends, so built by hand.
    Bytes frame = {0xCB, 252, 55};
    frame.insert(frame.end(), payload.begin(), payload.end());
    uint8_t check = 0;
    for (uint8_t b : frame) check ^= b;
    frame.push_back(check);
    ASSERT_EQ(frame.size(), 254u);
    Feed(Cat({frame, arm}));
    FeedByteByByte(frame);
    ASSERT_EQ(sink.frames.size(), 3u);
    EXPECT_EQ(sink.frames[0].size(), 251u);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), sink.frames[0].begin() + 1));
    EXPECT_EQ(sink.frames[1], (Bytes{3, 1}));
    EXPECT_EQ(sink.frames[2], sink.frames[0]);
    // Back at 0 after the longest frame, ready for the next sync.
    EXPECT_EQ(rx.position, 0);
}

TEST_F(Receiver, SyncInsideBodyIsData) {
    // The payload even contains 0xCB 0x03, which looks like a frame header; only the length
    // decides where the body ends.
    Bytes frame = EncodeFrame(55, {0xCB, 0xCB, 0x03, 0xCB});
    Feed(frame);
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0], (Bytes{55, 0xCB, 0xCB, 0x03, 0xCB}));
}

TEST_F(Receiver, RecorderSeesEveryByteFirst) {
    // Includes garbage and an abandoned header, bytes that never become a frame but must still
    // reach the tap and the byte count.
    Bytes stream = Cat({{1, 2, 3}, attitude, {0xCB, 0xFF}, arm});
    FeedByteByByte(stream);
    EXPECT_EQ(tap.seen, stream);
    EXPECT_EQ(stats.bytes_received, stream.size());
}

}  // namespace
}  // namespace sky
