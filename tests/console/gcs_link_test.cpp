#include "console/gcs_link.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "tests/console/gcs_link_fixture.h"

namespace sky::console {
namespace {

class GcsLinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()); }

    void Connect() {
        QString error;
        ASSERT_TRUE(gcs.Connect(pty.path(), &error)) << error.toStdString();
    }
    // Board bytes reach the link through the port's receive event.
    void BoardSends(const std::vector<uint8_t>& bytes) {
        const uint32_t before = link.stats.bytes_received;
        pty.BoardWrite(bytes);
        ASSERT_TRUE(
            test::ProcessUntil([&] { return link.stats.bytes_received - before >= bytes.size(); }));
    }

    test::PtyPair pty;
    TLink link;
    GcsLink gcs{link, test::PtyFactory(pty)};
    int64_t bytes_read = 0;
    QMetaObject::Connection rx =
        QObject::connect(&gcs, &GcsLink::RxChar, [this] { bytes_read += gcs.ReceiveWaiting(); });
};

TEST_F(GcsLinkTest, ConnectClearsVersionAndRoutesPacketsToThePort) {
    link.flags.version_ok = true;
    Connect();
    EXPECT_TRUE(gcs.connected());
    EXPECT_TRUE(link.flags.connected);
    EXPECT_FALSE(link.flags.version_ok);
    link.builder.BeginPacket();
    link.builder.PutByte(3);
    link.builder.PutByte(1);
    link.builder.SendPacket();
    EXPECT_EQ(test::BoardReadAtLeast(pty, 5), EncodeFrame(3, {1}));
}

TEST_F(GcsLinkTest, PollBurstRepeatsUntilTheVersionArrives) {
    Connect();
    const std::vector<uint8_t> burst = test::DefaultPollBurst();
    gcs.HandshakePoll();
    EXPECT_EQ(test::BoardReadAtLeast(pty, burst.size()), burst);
    gcs.SecondTick();
    EXPECT_EQ(test::BoardReadAtLeast(pty, burst.size()), burst);

    BoardSends(test::VersionFrame());
    ASSERT_TRUE(link.flags.version_ok);
    const uint32_t sent = link.stats.packets_sent;
    gcs.SecondTick();
    EXPECT_EQ(link.stats.packets_sent, sent);
    EXPECT_TRUE(pty.BoardRead().empty());
}

TEST_F(GcsLinkTest, PollFollowsTheRateSelectors) {
    gcs.SetRateSource([] {
        TelemetryRateItems rates;
        rates.attitude = 4;    // "10"
        rates.radio_in = 0;    // "off"
        rates.servo_out = -1;  // no selection: not sent
        return rates;
    });
    Connect();
    gcs.HandshakePoll();
    std::vector<uint8_t> got = test::BoardReadAtLeast(pty, 3 * 4 + 4 * 5 + 4);
    std::vector<uint8_t> want;
    for (auto frame : {EncodeFrame(0xA8, {}), EncodeFrame(0x98, {}), EncodeFrame(0x81, {}),
                       EncodeFrame(32, {0}), EncodeFrame(30, {20}), EncodeFrame(33, {4}),
                       EncodeFrame(34, {4}), EncodeFrame(36, {9}), EncodeFrame(42, {})}) {
        want.insert(want.end(), frame.begin(), frame.end());
    }
    EXPECT_EQ(got, want);
}

TEST_F(GcsLinkTest, NoPollWhileDisconnectedOrDuringFirmwareUpdate) {
    gcs.HandshakePoll();
    EXPECT_EQ(link.stats.packets_sent, 0u);
    Connect();
    link.flags.fw_busy = true;
    gcs.SecondTick();
    EXPECT_EQ(link.stats.packets_sent, 0u);
    EXPECT_TRUE(pty.BoardRead().empty());
}

TEST_F(GcsLinkTest, ReconnectClearsVersionOk) {
    Connect();
    BoardSends(test::VersionFrame());
    ASSERT_TRUE(link.flags.version_ok);
    gcs.Disconnect();
    EXPECT_FALSE(gcs.connected());
    EXPECT_EQ(link.builder.port(), nullptr);
    Connect();
    EXPECT_FALSE(link.flags.version_ok);
    gcs.HandshakePoll();
    EXPECT_EQ(test::BoardReadAtLeast(pty, test::DefaultPollBurst().size()),
              test::DefaultPollBurst());
}

TEST_F(GcsLinkTest, SecondTickGivesTheStatisticsTexts) {
    Connect();
    link.flags.version_ok = true;  // keep the poll out of the packet count
    std::vector<uint8_t> frames;
    for (int i = 0; i < 3; ++i) {
        auto f = EncodeFrame(msg::kAttitude, {0, 10, 0, 20, 0, 30, 0, 0});
        frames.insert(frames.end(), f.begin(), f.end());
    }
    BoardSends(frames);
    for (int i = 0; i < 2; ++i) {
        link.builder.BeginPacket();
        link.builder.PutByte(42);
        link.builder.SendPacket();
    }
    LinkRateTexts texts = gcs.SecondTick();
    EXPECT_EQ(texts.bitrate.toStdString(), "Bitrate " + std::to_string(frames.size() * 8) + " bps");
    EXPECT_EQ(texts.packets.toStdString(), "IN 3pps OUT 2pps");
    EXPECT_EQ(gcs.total_bytes(), frames.size());
    EXPECT_EQ(link.telemetry.pitch, 20);

    texts = gcs.SecondTick();
    EXPECT_EQ(texts.bitrate.toStdString(), "Bitrate 0 bps");
    EXPECT_EQ(texts.packets.toStdString(), "IN 0pps OUT 0pps");
}

TEST_F(GcsLinkTest, ReceiveDrainsLargeBurstsInChunks) {
    Connect();
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 100; ++i) {
        auto f = EncodeFrame(msg::kArmState, {static_cast<uint8_t>(i & 1)});
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    BoardSends(bytes);
    EXPECT_EQ(link.stats.good_frames, 100u);
    EXPECT_EQ(link.telemetry.armed, 1);
}

TEST_F(GcsLinkTest, ReplayedLogKeepsLiveBytesFromTheReceiver) {
    bool replaying = true;
    gcs.SetReplayGate([&replaying] { return replaying; });
    Connect();
    pty.BoardWrite(test::VersionFrame());
    ASSERT_TRUE(test::ProcessUntil(
        [&] { return bytes_read == static_cast<int64_t>(test::VersionFrame().size()); }));
    EXPECT_EQ(link.stats.bytes_received, 0u);
    EXPECT_FALSE(link.flags.version_ok);

    replaying = false;
    BoardSends(test::VersionFrame());
    EXPECT_TRUE(link.flags.version_ok);
}

TEST_F(GcsLinkTest, PortThatCannotOpenLeavesTheLinkDisconnected) {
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
    EXPECT_EQ(gcs.port(), nullptr);
    EXPECT_EQ(link.builder.port(), nullptr);
    EXPECT_TRUE(lost.at(0).at(0).toString().contains(pty.path()));
    gcs.HandshakePoll();  // disconnected: nothing is sent
    EXPECT_EQ(link.stats.packets_sent, 0u);
}


}  // namespace
}  // namespace sky::console
