/*
 * Checks the link between the station and the board below the window: opening and closing the
 * port, the polling until the firmware version is known, and the path of received bytes into the
 * decoder. A pseudo-terminal plays the board, so what the station sends is read there byte for
 * byte. The supervisor's polls are called directly, while received bytes need the event loop to
 * run. Packets can only leave while a port is attached to the builder, so several tests check that
 * it is gone after a disconnect.
 */
#include "console/gcs_link.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "tests/console/gcs_link_fixture.h"

namespace sky::console {
namespace {

// gcs keeps references to link and pty, so both are declared before it and outlive it.
class GcsLinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()); }

    void Connect() {
        QString error;
        ASSERT_TRUE(gcs.Connect(pty.path(), &error)) << error.toStdString();
    }
    // Board bytes reach the link through the port's receive event.
    void BoardSends(const std::vector<uint8_t>& bytes) {
        // The counter runs on over the whole test, so the wait compares against its value before
        // the write. All bytes have been taken in when this returns.
        const uint32_t before = link.stats.bytes_received;
        pty.BoardWrite(bytes);
        ASSERT_TRUE(
            test::ProcessUntil([&] { return link.stats.bytes_received - before >= bytes.size(); }));
    }

    test::PtyPair pty;
    TLink link;
    GcsLink gcs{link, test::PtyFactory(pty)};
};

TEST_F(GcsLinkTest, ConnectClearsVersionAndRoutesPacketsToThePort) {
    // Stands for a version left over from an earlier board; connecting has to forget it, or the
    // new board would never be asked for its own.
    link.flags.version_ok = true;
    Connect();
    EXPECT_TRUE(gcs.connected());
    EXPECT_TRUE(link.flags.connected);
    EXPECT_FALSE(link.flags.version_ok);
    link.builder.BeginPacket();
    // The first byte put into a packet is its message type and the next its payload, so this makes
    // the frame of type 3 with the single byte 1, five bytes on the wire.
    link.builder.PutByte(3);
    link.builder.PutByte(1);
    link.builder.SendPacket();
    EXPECT_EQ(test::BoardReadAtLeast(pty, 5), EncodeFrame(3, {1}));
}

TEST_F(GcsLinkTest, PollBurstRepeatsUntilTheVersionArrives) {
    Connect();
    const std::vector<uint8_t> burst = test::DefaultPollBurst();
    gcs.supervisor().HandshakePoll();
    EXPECT_EQ(test::BoardReadAtLeast(pty, burst.size()), burst);
    gcs.supervisor().SecondTick();
    EXPECT_EQ(test::BoardReadAtLeast(pty, burst.size()), burst);

    BoardSends(test::VersionFrame());
    ASSERT_TRUE(link.flags.version_ok);
    // From here the board is known, so neither the packet count nor the board's side may show
    // another request.
    const uint32_t sent = link.stats.packets_sent;
    gcs.supervisor().SecondTick();
    EXPECT_EQ(link.stats.packets_sent, sent);
    EXPECT_TRUE(pty.BoardRead().empty());
}

TEST_F(GcsLinkTest, NoPollWhileDisconnectedOrDuringFirmwareUpdate) {
    gcs.supervisor().HandshakePoll();
    EXPECT_EQ(link.stats.packets_sent, 0u);
    Connect();
    // While the firmware is being updated the line belongs to the update, and a poll in between
    // would mix into its data.
    link.flags.fw_busy = true;
    gcs.supervisor().SecondTick();
    EXPECT_EQ(link.stats.packets_sent, 0u);
    EXPECT_TRUE(pty.BoardRead().empty());
}

// The board behind the port may have changed while it was closed, so the version has to be asked
// for again with the full burst.
TEST_F(GcsLinkTest, ReconnectClearsVersionOk) {
    Connect();
    BoardSends(test::VersionFrame());
    ASSERT_TRUE(link.flags.version_ok);
    gcs.Disconnect();
    EXPECT_FALSE(gcs.connected());
    EXPECT_EQ(link.builder.port(), nullptr);
    Connect();
    EXPECT_FALSE(link.flags.version_ok);
    gcs.supervisor().HandshakePoll();
    EXPECT_EQ(test::BoardReadAtLeast(pty, test::DefaultPollBurst().size()),
              test::DefaultPollBurst());
}

TEST_F(GcsLinkTest, ReceiveDrainsLargeBurstsInChunks) {
    Connect();
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 100; ++i) {
        // The state alternates between 0 and 1. The last frame, for i = 99, carries 1, so the
        // final value shows that the frames were handled in order to the end. In all, 100 frames
        // of five bytes arrive.
        auto f = EncodeFrame(msg::kArmState, {static_cast<uint8_t>(i & 1)});
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    BoardSends(bytes);
    EXPECT_EQ(link.stats.good_frames, 100u);
    EXPECT_EQ(link.telemetry.armed, 1);
}

TEST_F(GcsLinkTest, ReplayedLogKeepsLiveBytesFromTheReceiver) {
    bool replaying = true;
    int chunks_read = 0;  // the gate is asked once for every chunk read off the port
    gcs.SetReplayGate([&] {
        ++chunks_read;
        return replaying;
    });
    Connect();
    pty.BoardWrite(test::VersionFrame());
    // An empty port alone would also be true before the bytes have arrived, so the wait asks for a
    // read as well. After that the bytes are known to have been taken off the port and dropped.
    ASSERT_TRUE(
        test::ProcessUntil([&] { return chunks_read > 0 && gcs.port()->BytesAvailable() == 0; }));
    EXPECT_EQ(link.stats.bytes_received, 0u);
    EXPECT_FALSE(link.flags.version_ok);

    // The bytes dropped during the replay are not delivered later; the version has to come in a
    // new frame.
    replaying = false;
    BoardSends(test::VersionFrame());
    EXPECT_TRUE(link.flags.version_ok);
}

TEST_F(GcsLinkTest, PortThatCannotOpenLeavesTheLinkDisconnected) {
    // Two ways to fail: the first name gives a port that cannot be opened, the second makes the
    // factory return no port at all. Both must name the port in the error and leave nothing
    // attached.
    for (const char* name : {"/dev/no-such-board", "missing"}) {
        SCOPED_TRACE(name);
        QString error;
        EXPECT_FALSE(gcs.Connect(name, &error));
        EXPECT_TRUE(error.contains(name)) << error.toStdString();
        EXPECT_FALSE(gcs.connected());
        EXPECT_EQ(link.builder.port(), nullptr);
    }
}

TEST_F(GcsLinkTest, UnpluggedDeviceDisconnectsWithAMessage) {
    QSignalSpy lost(&gcs, &GcsLink::LinkLost);
    Connect();
    pty.CloseBoard();
    ASSERT_TRUE(test::ProcessUntil([&] { return lost.count() == 1; }));
    EXPECT_FALSE(gcs.connected());
    // The port object is gone as well, from the link and from the builder, so no later packet can
    // be written to a dead device.
    EXPECT_EQ(gcs.port(), nullptr);
    EXPECT_EQ(link.builder.port(), nullptr);
    EXPECT_EQ(lost.at(0).at(0).toString().toStdString(),
              "The port " + pty.path().toStdString() +
                  " stopped working: the device was unplugged or switched off");
    gcs.supervisor().HandshakePoll();  // disconnected: nothing is sent
    EXPECT_EQ(link.stats.packets_sent, 0u);
}

}  // namespace
}  // namespace sky::console
